// A seam for what only a system can make fail: a function that a program imports from a
// system DLL is replaced by the program's own, in its import address table, through which
// the loader gives the program (and the libraries linked into it) every imported
// function, on Windows and under Wine alike. The table is found as the loader finds it,
// with the project's own reader of PE images (PeImports.h).
#pragma once

#include <windows.h>

#include <string_view>

#include "PeImage.h"
#include "PeImports.h"

class TImportReplaced {
 public:
  // Replaces function, imported from dll (its name in any letter case), by replacement,
  // a function of the same type, for the life of the scope.
  template <class F>
  TImportReplaced(std::string_view dll, std::string_view function, F* replacement) {
    auto* const module = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    const uint32_t size = TPeImage(module, 4096, TPeLayout::Loaded).SizeOfImage();
    const auto dlls = ReadPeImports(TPeImage(module, size, TPeLayout::Loaded));
    if (!dlls) return;
    for (const TPeImportedDll& imported : *dlls) {
      if (imported.Name.size() != dll.size() ||
          _strnicmp(imported.Name.data(), dll.data(), dll.size()) != 0) {
        continue;
      }
      for (size_t i = 0; i < imported.Functions.size(); ++i) {
        if (imported.Functions[i].Name != function) continue;
        FSlot = reinterpret_cast<void**>(module + imported.AddressTable) + i;
        FFormer = *FSlot;
        Write(reinterpret_cast<void*>(replacement));
        return;
      }
    }
  }
  ~TImportReplaced() {
    if (FSlot) Write(FFormer);
  }
  TImportReplaced(const TImportReplaced&) = delete;
  TImportReplaced& operator=(const TImportReplaced&) = delete;

  // Whether the program imports the function, and it is replaced.
  bool Replaced() const { return FSlot != nullptr; }
  // The system's function that the replacement stands in for, as a pointer of type F.
  template <class F>
  F Former() const {
    return reinterpret_cast<F>(FFormer);
  }

 private:
  void Write(void* value) {
    DWORD protection = 0;
    VirtualProtect(FSlot, sizeof *FSlot, PAGE_READWRITE, &protection);
    *FSlot = value;
    VirtualProtect(FSlot, sizeof *FSlot, protection, &protection);
  }

  void** FSlot = nullptr;
  void* FFormer = nullptr;
};
