#include "ImageControl.h"

void TImage::Published(TPropertyVisitor& v) {
  TGraphicControl::Published(v);
  v.Boolean("AutoSize", FAutoSize, false);
  v.Object("Picture", FPicture);
}

void TImage::AdjustSize() {
  if (!FAutoSize || FPicture.Empty()) return;
  FWidth = FPicture.Width();
  FHeight = FPicture.Height();
}

void TImage::Paint(HDC dc) {
  FPicture.Draw(dc, 0, 0);
  ExcludeClipRect(dc, 0, 0, FPicture.Width(), FPicture.Height());
  FillWithParentColor(dc);
}
