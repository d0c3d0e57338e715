// TImage: a picture at the control's top-left corner, on the form's colour, drawn at the
// form's resolution (scaled smoothly from its design at 96 pixels per inch); with
// AutoSize the control takes the picture's size at that resolution.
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
  std::optional<SIZE> ContentSize() override;  // with AutoSize, the picture's size
  void Paint(HDC dc) override;

 private:
  SIZE PictureSize() const;  // at the form's resolution

  bool FAutoSize = false;
  TBitmapData FPicture;
};
