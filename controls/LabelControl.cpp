/*
 * Lays out and paints a label's caption, in the parent's font or its own at the form's resolution,
 * on the parent's colour.
 */
#include "LabelControl.h"

#include "DeviceContexts.h"
#include "Forms.h"

void TLabel::Published(TPropertyVisitor& v) {
  TGraphicControl::Published(v);
  v.Boolean("AutoSize", FAutoSize, true);
  v.String("Caption", FCaption);
  v.Object("Font", FFont);
  v.Boolean("ParentFont", FParentFont, true);
}

HFONT TLabel::FontHandle() {
  return FParentFont ? ParentFontHandle() : FFont.Handle(PixelsPerInch());
}

std::optional<SIZE> TLabel::ContentSize() {
  if (!FAutoSize) return std::nullopt;
  // Measured on a screen DC with the font selected, since no paint DC exists when the layout asks
  // for a size.
  TScreenDC screen;
  TSelectScope font(screen.DC(), FontHandle());
  // An empty caption keeps the height of a line.
  const std::string text = FCaption.empty() ? " " : FCaption;
  RECT extent = {0, 0, 0, 0};
  DrawTextA(screen.DC(), text.c_str(), -1, &extent, DT_CALCRECT | DT_EXPANDTABS);
  return SIZE{extent.right, extent.bottom};
}

void TLabel::Paint(HDC dc) {
  FillWithParentColor(dc);
  RECT client;
  GetClientRect(Handle(), &client);
  const TColor color = Parent()->ShownText(FParentFont ? Parent()->Font().Color() : FFont.Color());
  // A disabled label draws in the system's grey text colour, whatever its font colour.
  SetTextColor(dc, FEnabled ? ColorToRGB(color) : GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  TSelectScope font(dc, FontHandle());
  DrawTextA(dc, FCaption.c_str(), -1, &client, DT_EXPANDTABS);
}
