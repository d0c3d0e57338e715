// TBevel: an etched box, frame or line on the form.
#pragma once

#include "Control.h"

// bsBox and bsFrame outline the whole client rectangle, the four line shapes draw one side of it,
// and bsSpacer draws only the form's colour.
enum class TBevelShape {
  bsBox,
  bsFrame,
  bsTopLine,
  bsBottomLine,
  bsLeftLine,
  bsRightLine,
  bsSpacer
};
// bsLowered gives a sunken box and etched lines; bsRaised gives a raised box and bumped lines.
enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
 public:
  static constexpr const char* StaticClassName = "TBevel";
  using TGraphicControl::TGraphicControl;
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  TBevelShape Shape() const { return FShape; }
  TBevelStyle Style() const { return FStyle; }

 protected:
  void Paint(HDC dc) override;

 private:
  // These are the same defaults that Published passes to the visitor.
  TBevelShape FShape = TBevelShape::bsBox;
  TBevelStyle FStyle = TBevelStyle::bsLowered;
};
