#include "BitBtnControl.h"

#include <algorithm>

#include "DeviceContexts.h"
#include "PictureScaling.h"

namespace {

int Luminance(uint32_t pixel) {
  return (((pixel >> 16) & 0xFF) * 30 + ((pixel >> 8) & 0xFF) * 59 + (pixel & 0xFF) * 11) / 100;
}

// The colour of a premultiplied pixel that is not transparent.
uint32_t Unpremultiplied(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24;
  uint32_t value = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    value |= std::min<uint32_t>(((pixel >> shift) & 0xFF) * 255 / alpha, 255) << shift;
  }
  return value;
}

}  // namespace

void TBitBtn::Published(TPropertyVisitor& v) {
  TWinControl::Published(v);
  v.String("Caption", FCaption);
  v.Object("Glyph", FGlyph);
  v.Integer("Spacing", FSpacing, 4);
  v.Event("OnClick", OnClick);
}

void TBitBtn::Click() {
  if (OnClick) OnClick(this);
}

void TBitBtn::Command(WORD code) {
  if (code == BN_CLICKED) Click();
}

bool TBitBtn::DrawItem(const DRAWITEMSTRUCT& item) {
  const int width = item.rcItem.right - item.rcItem.left;
  const int height = item.rcItem.bottom - item.rcItem.top;
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool focused = item.itemState & ODS_FOCUS;
  const bool disabled = item.itemState & ODS_DISABLED;
  // Drawn off-screen first: the glyph is put in pixel by pixel.
  TDibCanvas canvas(width, height);
  HDC dc = canvas.DC();
  RECT frame = {0, 0, width, height};
  FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
  if (focused) {
    // The focused button is the one Enter presses: it gets the default button's outline.
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&frame, -1, -1);
  }
  if (pressed) {
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    DrawFrameControl(dc, &frame, DFC_BUTTON, DFCS_BUTTONPUSH);
  }

  TSelectScope font(dc, ParentFontHandle());
  RECT text = {0, 0, 0, 0};
  if (!FCaption.empty()) DrawTextA(dc, FCaption.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
  const int glyphWidth = Scaled(FGlyph.Width());
  const int glyphHeight = Scaled(FGlyph.Height());
  const int gap = glyphWidth && text.right ? Scaled(std::max(FSpacing, 0)) : 0;
  const int shift = pressed ? 1 : 0;
  const int left = (width - (glyphWidth + gap + text.right) + 1) / 2 + shift;
  OffsetRect(&text, left + glyphWidth + gap, (height - text.bottom + 1) / 2 + shift);
  SetBkMode(dc, TRANSPARENT);
  if (disabled) {
    // Engraved: a highlight copy one pixel down and right, the shadow copy on top.
    RECT highlight = text;
    OffsetRect(&highlight, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextA(dc, FCaption.c_str(), -1, &highlight, DT_SINGLELINE);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  } else {
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  }
  DrawTextA(dc, FCaption.c_str(), -1, &text, DT_SINGLELINE);
  DrawGlyph(canvas, left, (height - glyphHeight + 1) / 2 + shift, disabled);
  if (focused) {
    RECT focus = {0, 0, width, height};
    InflateRect(&focus, -Scaled(4), -Scaled(4));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
  BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, dc, 0, 0, SRCCOPY);
  return true;
}

void TBitBtn::DrawGlyph(TDibCanvas& canvas, int x, int y, bool disabled) {
  if (FGlyph.Empty()) return;
  const std::vector<uint32_t> original = FGlyph.Pixels();
  const int width = Scaled(FGlyph.Width());
  const int height = Scaled(FGlyph.Height());
  // At the design's resolution every pixel is the glyph's, opaque or transparent.
  const std::vector<uint32_t> glyph =
      ScalePixels(original, FGlyph.Width(), FGlyph.Height(), width, height,
                  original[(FGlyph.Height() - 1) * FGlyph.Width()]);
  uint32_t* target = canvas.Pixels();
  // Disabled: the parts of the glyph that are mostly covered and dark, engraved like the
  // caption: a highlight copy one pixel down and right, the shadow copy on top.
  const uint32_t engraved[2] = {RGBToPixel(GetSysColor(COLOR_BTNHIGHLIGHT)),
                                RGBToPixel(GetSysColor(COLOR_BTNSHADOW))};
  for (int pass = disabled ? 0 : 1; pass < 2; ++pass) {
    const int offset = disabled && pass == 0 ? 1 : 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const int px = x + col + offset, py = y + row + offset;
        if (px < 0 || py < 0 || px >= canvas.Width() || py >= canvas.Height()) continue;
        const uint32_t pixel = glyph[row * width + col];
        uint32_t& put = target[py * canvas.Width() + px];
        if (!disabled) {
          put = BlendOver(pixel, put);
        } else if ((pixel >> 24) >= 128 && Luminance(Unpremultiplied(pixel)) < 192) {
          put = engraved[pass];
        }
      }
    }
  }
}
