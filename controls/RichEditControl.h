// TRichEdit: rich text whose Lines are joined with CR LF. The rich-edit library is loaded
// from the system folder only. Tab and Enter are left to the dialog keyboard handling.
#pragma once

#include <string>
#include <vector>

#include "Control.h"
#include "Graphics.h"

enum class TBorderStyle { bsNone, bsSingle };
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TRichEdit : public TWinControl {
 public:
  static constexpr const char* StaticClassName = "TRichEdit";
  explicit TRichEdit(TComponent* AOwner) : TWinControl(AOwner, true) {}
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  const std::vector<std::string>& Lines() const { return FLines; }

 protected:
  const char* WindowClass() const override;
  DWORD WindowStyle() const override;
  DWORD WindowExStyle() const override;
  void HandleCreated() override;
  void ResolutionChanged() override;
  void ColorsChanged() override;

 private:
  // Sets the lines in the form's font at its resolution, in the colours that it shows.
  void ShowText();
  // The background and the text in the colours that the form shows for the design's.
  void ShowColors();

  std::vector<std::string> FLines;
  bool FReadOnly = false;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  TColor FColor = clWindow;
  TScrollStyle FScrollBars = TScrollStyle::ssNone;
  bool FWordWrap = true;
  bool FPlainText = false;
};
