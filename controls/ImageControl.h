// TImage: a picture at the control's top-left corner, on the form's colour; with AutoSize
// the control takes the picture's size.
#pragma once

#include "Control.h"
#include "Graphics.h"

class TImage : public TGraphicControl {
 public:
  static constexpr const char* StaticClassName = "TImage";
  using TGraphicControl::TGraphicControl;
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  TBitmapData& Picture() { return FPicture; }
  bool AutoSize() const { return FAutoSize; }

 protected:
  void AdjustSize() override;  // takes the picture's size
  void Paint(HDC dc) override;

 private:
  bool FAutoSize = false;
  TBitmapData FPicture;
};
