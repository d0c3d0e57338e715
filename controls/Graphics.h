// Colours, fonts and pictures of the controls: the persistent objects a form holds
// (TFont, TBitmapData) and the GDI objects made from them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Classes.h"
#include "DeviceContexts.h"

// 0x00BBGGRR, or 0x80000000 | a system colour index.
using TColor = int32_t;
constexpr TColor clWindowText = static_cast<TColor>(0x80000000u | COLOR_WINDOWTEXT);
constexpr TColor clBtnFace = static_cast<TColor>(0x80000000u | COLOR_BTNFACE);
constexpr TColor clWindow = static_cast<TColor>(0x80000000u | COLOR_WINDOW);

COLORREF ColorToRGB(TColor color);

// Owns a GDI object (font, brush, bitmap) and deletes it.
struct TGdiObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
template <class Handle>
using TGdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, TGdiObjectDeleter>;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A font as the form describes it, its height in pixels at 96 pixels per inch. Its GDI
// font is made from the values when it is first asked for at a resolution.
class TFont : public TPersistent {
 public:
  static constexpr const char* StaticClassName = "TFont";
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  const std::string& Name() const { return FName; }
  // Negative: the character height in pixels; positive: the cell height.
  int32_t Height() const { return FHeight; }
  bool HasStyle(TFontStyle style) const { return FStyle & (1u << style); }
  TColor Color() const { return FColor; }
  // The GDI font at pixelsPerInch, its height scaled by ScaleFontHeight. The font made
  // for another resolution before is deleted: whoever was given it takes the new one.
  HFONT Handle(int pixelsPerInch);

 private:
  std::string FName = "Tahoma";
  int32_t FHeight = -11;
  uint32_t FStyle = 0;
  TColor FColor = clWindowText;
  int32_t FCharset = DEFAULT_CHARSET;
  TGdiObject<HFONT> FHandle;
  int FHandlePixelsPerInch = 0;
};

// A picture held as the whole .bmp file in the binary property "Data", which the form
// stores as it is or packed (PackedPicture.h); it is written as it is. Uncompressed
// bitmaps of 1, 4, 8, 24 or 32 bits per pixel are accepted; anything else, a file whose
// parts do not fit together, or damaged packed data raises EFilerError when it is read.
class TBitmapData : public TPersistent {
 public:
  static constexpr const char* StaticClassName = "TBitmapData";
  const char* ClassName() const override { return StaticClassName; }
  void DefineProperties(TFiler& filer) override;

  void SetData(std::vector<uint8_t> file);
  bool Empty() const { return FFile.empty(); }
  int Width() const;
  int Height() const;
  // Draws the picture with its top-left corner at x, y.
  void Draw(HDC dc, int x, int y) const;
  // Draws the picture at x, y at width x height, smoothly scaled (PictureScaling.h).
  void DrawScaled(HDC dc, int x, int y, int width, int height) const;
  // The pixels as 0x00RRGGBB, row by row from the top.
  std::vector<uint32_t> Pixels() const;

 private:
  const BITMAPINFO& Info() const;

  std::vector<uint8_t> FFile;
  std::vector<uint32_t> FInfo;  // header and colour table
  std::vector<uint32_t> FBits;
};

// A 32-bit top-down bitmap with a memory device context selected on it: GDI draws
// into it, and its pixels (0x00RRGGBB) can be read and written directly.
class TDibCanvas {
 public:
  TDibCanvas(int width, int height);
  TDibCanvas(const TDibCanvas&) = delete;
  TDibCanvas& operator=(const TDibCanvas&) = delete;

  HDC DC() const { return FDC.get(); }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Direct access; waits for GDI to finish drawing first.
  uint32_t* Pixels();

 private:
  int FWidth, FHeight;
  // In this order, so that the bitmap is deselected before the context goes, and the
  // context before the bitmap.
  TGdiObject<HBITMAP> FBitmap;
  TOwnedDC FDC;
  std::optional<TSelectScope> FSelected;
  uint32_t* FBits = nullptr;
};

// A system colour or COLORREF as a pixel of a TDibCanvas.
uint32_t RGBToPixel(COLORREF color);

// Draws width x height pixels 0x00RRGGBB, row by row from the top, at x, y.
void DrawPixels(HDC dc, int x, int y, int width, int height, const uint32_t* pixels);
