// TLabel: a text on the form's colour, in the form's font unless ParentFont is False.
#pragma once

#include "Control.h"
#include "Graphics.h"

class TLabel : public TGraphicControl {
 public:
  static constexpr const char* StaticClassName = "TLabel";
  using TGraphicControl::TGraphicControl;
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  bool AutoSize() const { return FAutoSize; }
  bool ParentFont() const { return FParentFont; }
  TFont& Font() { return FFont; }

 protected:
  std::optional<SIZE> ContentSize() override;  // with AutoSize, the size of its text
  void Paint(HDC dc) override;

 private:
  HFONT FontHandle();

  bool FAutoSize = true;
  bool FParentFont = true;
  TFont FFont;
};
