// Scopes over device contexts for painting and measuring: each gives back what it took
// when it ends, also when painting raises.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

struct TDeleteDC {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
// A memory device context of its own (CreateCompatibleDC), deleted with its owner.
using TOwnedDC = std::unique_ptr<std::remove_pointer_t<HDC>, TDeleteDC>;

// Brackets BeginPaint and EndPaint.
class TPaintScope {
 public:
  explicit TPaintScope(HWND window) : FWindow(window) { FDC = BeginPaint(window, &FPaint); }
  ~TPaintScope() { EndPaint(FWindow, &FPaint); }
  TPaintScope(const TPaintScope&) = delete;
  TPaintScope& operator=(const TPaintScope&) = delete;
  HDC DC() const { return FDC; }

 private:
  HWND FWindow;
  PAINTSTRUCT FPaint;
  HDC FDC;
};

// The screen's device context.
class TScreenDC {
 public:
  TScreenDC() : FDC(GetDC(nullptr)) {}
  ~TScreenDC() { ReleaseDC(nullptr, FDC); }
  TScreenDC(const TScreenDC&) = delete;
  TScreenDC& operator=(const TScreenDC&) = delete;
  HDC DC() const { return FDC; }

 private:
  HDC FDC;
};

// Selects a GDI object into a device context.
class TSelectScope {
 public:
  TSelectScope(HDC dc, HGDIOBJ object) : FDC(dc), FOld(SelectObject(dc, object)) {}
  ~TSelectScope() { SelectObject(FDC, FOld); }
  TSelectScope(const TSelectScope&) = delete;
  TSelectScope& operator=(const TSelectScope&) = delete;

 private:
  HDC FDC;
  HGDIOBJ FOld;
};
