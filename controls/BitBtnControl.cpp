#include "BitBtnControl.h"

#include <algorithm>

#include "DeviceContexts.h"

namespace {

int Luminance(uint32_t pixel) {
  return (((pixel >> 16) & 0xFF) * 30 + ((pixel >> 8) & 0xFF) * 59 + (pixel & 0xFF) * 11) / 100;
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

void TBitBtn::DrawItem(const DRAWITEMSTRUCT& item) {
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
  const int glyphWidth = FGlyph.Width();
  const int gap = glyphWidth && text.right ? std::max(FSpacing, 0) : 0;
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
  DrawGlyph(canvas, left, (height - FGlyph.Height() + 1) / 2 + shift, disabled);
  if (focused) {
    RECT focus = {0, 0, width, height};
    InflateRect(&focus, -4, -4);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    DrawFocusRect(dc, &focus);
  }
  BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, dc, 0, 0, SRCCOPY);
}

void TBitBtn::DrawGlyph(TDibCanvas& canvas, int x, int y, bool disabled) {
  if (FGlyph.Empty()) return;
  const std::vector<uint32_t> glyph = FGlyph.Pixels();
  const int width = FGlyph.Width();
  const int height = FGlyph.Height();
  const uint32_t transparent = glyph[(height - 1) * width];
  uint32_t* target = canvas.Pixels();
  const auto put = [&](int px, int py, uint32_t pixel) {
    if (px >= 0 && py >= 0 && px < canvas.Width() && py < canvas.Height()) {
      target[py * canvas.Width() + px] = pixel;
    }
  };
  if (!disabled) {
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const uint32_t pixel = glyph[row * width + col];
        if (pixel != transparent) put(x + col, y + row, pixel);
      }
    }
    return;
  }
  // Disabled: the dark parts of the glyph, engraved like the caption.
  const uint32_t colors[2] = {RGBToPixel(GetSysColor(COLOR_BTNHIGHLIGHT)),
                              RGBToPixel(GetSysColor(COLOR_BTNSHADOW))};
  for (int pass = 0; pass < 2; ++pass) {
    const int offset = pass == 0 ? 1 : 0;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const uint32_t pixel = glyph[row * width + col];
        if (pixel != transparent && Luminance(pixel) < 192) {
          put(x + col + offset, y + row + offset, colors[pass]);
        }
      }
    }
  }
}
