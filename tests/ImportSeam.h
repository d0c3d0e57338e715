// A seam for what only a system can make fail: for the life of the scope, a function that
// the test program imports from a system DLL is replaced by the test's own, in the
// program's import address table, through which the loader gives the program (and the
// libraries linked into it) every imported function, on Windows and under Wine alike.
#pragma once

#include <windows.h>

#include <cstring>

class TImportReplaced {
 public:
  // Replaces function, imported from dll (its name in any letter case), by replacement,
  // a function of the same type.
  template <class F>
  TImportReplaced(const char* dll, const char* function, F* replacement) {
    auto* const base = reinterpret_cast<uint8_t*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name; ++module) {
      if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), dll) != 0) continue;
      const auto* names =
          reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
      for (; names->u1.AddressOfData; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
        FSlot = &slots->u1.Function;
        FFormer = *FSlot;
        Write(reinterpret_cast<TSlot>(reinterpret_cast<void (*)()>(replacement)));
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

 private:
  using TSlot = decltype(IMAGE_THUNK_DATA{}.u1.Function);

  void Write(TSlot value) {
    DWORD protection = 0;
    VirtualProtect(FSlot, sizeof *FSlot, PAGE_READWRITE, &protection);
    *FSlot = value;
    VirtualProtect(FSlot, sizeof *FSlot, protection, &protection);
  }

  TSlot* FSlot = nullptr;
  TSlot FFormer = 0;
};
