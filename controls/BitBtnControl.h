// TBitBtn: a push button showing a glyph left of its caption, the pair centred, drawn
// for its form's WM_DRAWITEM. The colour of the glyph's bottom-left pixel is transparent.
#pragma once

#include "Control.h"
#include "Graphics.h"

class TBitBtn : public TWinControl {
 public:
  static constexpr const char* StaticClassName = "TBitBtn";
  explicit TBitBtn(TComponent* AOwner) : TWinControl(AOwner, true) {}
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  TBitmapData& Glyph() { return FGlyph; }
  int Spacing() const { return FSpacing; }
  // Runs OnClick with the button as Sender.
  void Click();
  void Command(WORD code) override;
  // Paints the button for its form's WM_DRAWITEM.
  bool DrawItem(const DRAWITEMSTRUCT& item) override;
  bool PressedByEnter() const override { return Enabled(); }

  TNotifyEvent OnClick;

 protected:
  const char* WindowClass() const override { return "BUTTON"; }
  DWORD WindowStyle() const override { return BS_OWNERDRAW; }

 private:
  void DrawGlyph(TDibCanvas& canvas, int x, int y, bool disabled);

  TBitmapData FGlyph;
  int32_t FSpacing = 4;
};
