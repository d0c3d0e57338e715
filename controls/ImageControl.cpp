/*
 * Sizes and paints an image control: the picture is scaled to the form's resolution.
 */
#include "ImageControl.h"

void TImage::Published(TPropertyVisitor& v) {
  TGraphicControl::Published(v);
  v.Boolean("AutoSize", FAutoSize, false);
  v.Object("Picture", FPicture);
}

SIZE TImage::PictureSize() const {
  return {Scaled(FPicture.Width()), Scaled(FPicture.Height())};
}

std::optional<SIZE> TImage::ContentSize() {
  if (!FAutoSize || FPicture.Empty()) return std::nullopt;
  return PictureSize();
}

void TImage::Paint(HDC dc) {
  const SIZE size = PictureSize();
  FPicture.DrawScaled(dc, 0, 0, size.cx, size.cy);
  // Keeps the parent colour off the picture, so that colour fills only the space around it.
  ExcludeClipRect(dc, 0, 0, size.cx, size.cy);
  FillWithParentColor(dc);
}
