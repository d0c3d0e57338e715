/*
 * Lets the form resource set a TBevel's Shape and Style, and paints it. Each name table lists the
 * names in the order of its enum's values. Paint first fills the whole window with the form's
 * background, because the graphic control's window procedure skips erasing. It then draws either a
 * one-line box, or an etched or bumped two-line edge around the rectangle or along one side.
 * bsSpacer draws nothing past the fill.
 */
#include "BevelControl.h"

namespace {

constexpr const char* BevelShapeNames[] = {"bsBox",      "bsFrame",     "bsTopLine", "bsBottomLine",
                                           "bsLeftLine", "bsRightLine", "bsSpacer"};
constexpr const char* BevelStyleNames[] = {"bsLowered", "bsRaised"};

}  // namespace

void TBevel::Published(TPropertyVisitor& v) {
  TGraphicControl::Published(v);
  // These defaults match the field initializers in the header, so a bevel that is read and never
  // set keeps the same look.
  v.Enum<TBevelShape>("Shape", FShape, BevelShapeNames, TBevelShape::bsBox);
  v.Enum<TBevelStyle>("Style", FStyle, BevelStyleNames, TBevelStyle::bsLowered);
}

void TBevel::Paint(HDC dc) {
  // The window procedure answers WM_ERASEBKGND with 1, so this fill is the only background;
  // without it a bsSpacer would show stale pixels.
  FillWithParentColor(dc);
  RECT box;
  GetClientRect(Handle(), &box);
  const bool lowered = FStyle == TBevelStyle::bsLowered;
  // An etched line is a shadow line beside a highlight line; a bump is the reverse.
  const UINT line = lowered ? EDGE_ETCHED : EDGE_BUMP;
  switch (FShape) {
    case TBevelShape::bsBox:
      // Unlike the other shapes, the box is a single one-pixel edge: the outer sunken line, or the
      // inner raised one.
      DrawEdge(dc, &box, lowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      break;
    case TBevelShape::bsFrame:
      DrawEdge(dc, &box, line, BF_RECT);
      break;
    case TBevelShape::bsTopLine:
      DrawEdge(dc, &box, line, BF_TOP);
      break;
    case TBevelShape::bsBottomLine:
      DrawEdge(dc, &box, line, BF_BOTTOM);
      break;
    case TBevelShape::bsLeftLine:
      DrawEdge(dc, &box, line, BF_LEFT);
      break;
    case TBevelShape::bsRightLine:
      DrawEdge(dc, &box, line, BF_RIGHT);
      break;
    case TBevelShape::bsSpacer:
      break;
  }
}
