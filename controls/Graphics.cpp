/*
 * Converts the form's colours to GDI values, makes GDI fonts from a TFont at a given resolution,
 * and checks and draws .bmp pictures. A TBitmapData picture comes in through the Data property or
 * SetData, where CheckBitmapFile checks it. SetData then copies the header and the pixels into
 * word-aligned buffers, which Draw hands to StretchDIBits. Pixels and DrawScaled first draw the
 * picture onto a TDibCanvas to get 32-bit pixels to scale. A TDibCanvas pairs a top-down DIB
 * section with a memory DC selected on it.
 */
#include "Graphics.h"

#include <cstdlib>
#include <cstring>

#include "Errors.h"
#include "LittleEndian.h"
#include "PackedPicture.h"
#include "PictureScaling.h"
#include "Resolution.h"
#include "Streams.h"

namespace {

// In the order of TFontStyle, whose values HasStyle uses as bit numbers in FStyle.
constexpr const char* FontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

}  // namespace

COLORREF ColorToRGB(TColor color) {
  const uint32_t value = static_cast<uint32_t>(color);
  // With the high bit set, the low byte is a system colour index: clBtnFace becomes
  // GetSysColor(COLOR_BTNFACE); otherwise the top byte is dropped.
  if (value & 0x80000000u) return GetSysColor(static_cast<int>(value & 0xFF));
  return value & 0x00FFFFFFu;
}

uint32_t RGBToPixel(COLORREF color) {
  // Swaps the byte order: 0x00332211 (red 0x11, blue 0x33) becomes the pixel 0x00112233.
  return GetRValue(color) << 16 | GetGValue(color) << 8 | GetBValue(color);
}

void TFont::Published(TPropertyVisitor& v) {
  v.Integer("Charset", FCharset, DEFAULT_CHARSET);
  v.Integer("Color", FColor, std::nullopt);
  v.Integer("Height", FHeight, std::nullopt);
  v.String("Name", FName);
  v.Set("Style", FStyle, FontStyleNames, std::nullopt);
}

HFONT TFont::Handle(int pixelsPerInch) {
  // The font is made again only on the first call or when the resolution differs from the one it
  // was made for.
  if (!FHandle || FHandlePixelsPerInch != pixelsPerInch) {
    FHandle.reset(CreateFontA(ScaleFontHeight(FHeight, pixelsPerInch), 0, 0, 0,
                              HasStyle(fsBold) ? FW_BOLD : FW_NORMAL, HasStyle(fsItalic),
                              HasStyle(fsUnderline), HasStyle(fsStrikeOut),
                              static_cast<BYTE>(FCharset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FName.c_str()));
    // FHandlePixelsPerInch stays unchanged on failure, so the next call tries again; reset has
    // already deleted the old font.
    if (!FHandle) throw Exception("Cannot create the font " + FName);
    FHandlePixelsPerInch = pixelsPerInch;
  }
  return FHandle.get();
}

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr int32_t kMaxSide = 32768;  // keeps every size computation far from overflow

[[noreturn]] void BadBitmap(const char* what) {
  throw EFilerError(std::string("The picture is not a bitmap this program can show (") + what +
                    ")");
}

// Where the parts of a .bmp file lie, after every size has been checked against the file.
struct TBitmapLayout {
  size_t InfoSize;  // header and colour table
  size_t BitsOffset;
  size_t BitsSize;
};

TBitmapLayout CheckBitmapFile(const std::vector<uint8_t>& file) {
  // At least 14 + 40 = 54 bytes, which keeps the subtractions from file.size() below from
  // wrapping.
  if (file.size() < kFileHeaderSize + sizeof(BITMAPINFOHEADER)) BadBitmap("too short");
  if (file[0] != 'B' || file[1] != 'M') BadBitmap("no BM signature");
  BITMAPINFOHEADER header;
  std::memcpy(&header, file.data() + kFileHeaderSize, sizeof header);
  // Larger headers are accepted if they fit in the file, and the colour table follows them.
  if (header.biSize < sizeof header || header.biSize > file.size() - kFileHeaderSize) {
    BadBitmap("header size");
  }
  // A negative height marks a top-down picture, so only its magnitude is bounded; the width must
  // be positive.
  if (header.biWidth <= 0 || header.biWidth > kMaxSide || header.biHeight == 0 ||
      std::abs(header.biHeight) > kMaxSide || header.biPlanes != 1) {
    BadBitmap("dimensions");
  }
  const int bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) BadBitmap("bits per pixel");
  if (header.biCompression != BI_RGB) BadBitmap("compressed");
  // Up to 8 bits a pixel indexes the colour table; above, a table is optional.
  const size_t maxColors = bits <= 8 ? size_t{1} << bits : 256;
  // An 8-bit file with biClrUsed 0 gets 256 entries, a 24-bit one none, and a 4-bit one claiming
  // 20 is refused since 20 > 16.
  const size_t colors = header.biClrUsed ? header.biClrUsed : bits <= 8 ? maxColors : 0;
  if (colors > maxColors) BadBitmap("colour table");
  const size_t infoSize = header.biSize + colors * sizeof(RGBQUAD);
  // The pixel data's offset, stored in bytes 10 to 13 of the file header.
  const size_t bitsOffset = GetLE32(file.data() + 10);
  // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes, so a
  // height of -5 needs 160.
  const size_t stride = (static_cast<size_t>(header.biWidth) * bits + 31) / 32 * 4;
  const size_t bitsSize = stride * std::abs(header.biHeight);
  // Each subtraction comes after a check that its right side is no larger than the file.
  if (kFileHeaderSize + infoSize > file.size() || bitsOffset < kFileHeaderSize + infoSize ||
      bitsOffset > file.size() || bitsSize > file.size() - bitsOffset) {
    BadBitmap("pixel data");
  }
  return {infoSize, bitsOffset, bitsSize};
}

}  // namespace

void TBitmapData::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "Data",
      [this](TStream& s) {
        std::vector<uint8_t> data(static_cast<size_t>(s.Remaining()));
        s.ReadBuffer(data.data(), static_cast<int32_t>(data.size()));
        // An unpacked file goes straight to SetData; a packed one is unpacked first, and both are
        // checked there.
        if (!IsPackedPicture(data.data(), data.size())) return SetData(std::move(data));
        auto file = UnpackPicture(data.data(), data.size());
        if (!file) BadBitmap("damaged packed data");
        SetData(std::move(*file));
      },
      [this](TStream& s) { s.WriteBuffer(FFile.data(), static_cast<int32_t>(FFile.size())); },
      !FFile.empty());
}

void TBitmapData::SetData(std::vector<uint8_t> file) {
  const TBitmapLayout layout = CheckBitmapFile(file);
  // GDI gets the header and the pixels from buffers of their own, aligned as it wants.
  FInfo.assign((layout.InfoSize + 3) / 4, 0);
  std::memcpy(FInfo.data(), file.data() + kFileHeaderSize, layout.InfoSize);
  FBits.assign((layout.BitsSize + 3) / 4, 0);
  std::memcpy(FBits.data(), file.data() + layout.BitsOffset, layout.BitsSize);
  // A bad file throws in CheckBitmapFile before any member changes; the file is kept as it came,
  // for writing back.
  FFile = std::move(file);
}

const BITMAPINFO& TBitmapData::Info() const {
  // Meaningful only for a picture that is not Empty, which Width, Height and Draw check first.
  return *reinterpret_cast<const BITMAPINFO*>(FInfo.data());
}

int TBitmapData::Width() const {
  return Empty() ? 0 : Info().bmiHeader.biWidth;
}

int TBitmapData::Height() const {
  return Empty() ? 0 : std::abs(Info().bmiHeader.biHeight);
}

void TBitmapData::Draw(HDC dc, int x, int y) const {
  if (Empty()) return;
  // A 1:1 copy of the whole picture at x, y.
  StretchDIBits(dc, x, y, Width(), Height(), 0, 0, Width(), Height(), FBits.data(), &Info(),
                DIB_RGB_COLORS, SRCCOPY);
}

void TBitmapData::DrawScaled(HDC dc, int x, int y, int width, int height) const {
  if (width == Width() && height == Height()) return Draw(dc, x, y);
  const std::vector<uint32_t> scaled = ScalePixels(Pixels(), Width(), Height(), width, height);
  // An empty picture yields no pixels, and nothing is drawn.
  if (!scaled.empty()) DrawPixels(dc, x, y, width, height, scaled.data());
}

std::vector<uint32_t> TBitmapData::Pixels() const {
  if (Empty()) return {};
  TDibCanvas canvas(Width(), Height());
  // Drawing onto the canvas turns every accepted bit depth into 0x00RRGGBB.
  Draw(canvas.DC(), 0, 0);
  const uint32_t* pixels = canvas.Pixels();
  // The canvas goes at return, so its pixels are copied out.
  return std::vector<uint32_t>(pixels, pixels + Width() * Height());
}

namespace {

// The header of a 32-bit top-down bitmap, which holds pixels 0x00RRGGBB row by row from
// the top.
BITMAPINFO TopDownInfo(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

void DrawPixels(HDC dc, int x, int y, int width, int height, const uint32_t* pixels) {
  const BITMAPINFO info = TopDownInfo(width, height);
  StretchDIBits(dc, x, y, width, height, 0, 0, width, height, pixels, &info, DIB_RGB_COLORS,
                SRCCOPY);
}

TDibCanvas::TDibCanvas(int width, int height) : FWidth(width), FHeight(height) {
  const BITMAPINFO info = TopDownInfo(width, height);
  void* bits = nullptr;
  FBitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  FDC.reset(CreateCompatibleDC(nullptr));
  // Any member made before a throw is released by its own owner.
  if (!FBitmap || !FDC) {
    throw Exception("Cannot create a bitmap of " + std::to_string(width) + " x " +
                    std::to_string(height) + " pixels");
  }
  FBits = static_cast<uint32_t*>(bits);
  // Made last, so it is undone first, before the DC and the bitmap go.
  FSelected.emplace(FDC.get(), FBitmap.get());
}

uint32_t* TDibCanvas::Pixels() {
  // GDI may batch drawing, so it is flushed before the memory is read.
  GdiFlush();
  return FBits;
}
