// The form: the root component of a form resource and the window its controls stand
// on. FormResource.h reads it. Its window is owned by the window that SetFormOwnerWindow
// names when the window is made (the application's), and the form tells that owner when
// it becomes active or closes. The window shows the design (in pixels at 96 pixels per
// inch) at the resolution of its monitor (Resolution.h); moved to a monitor of another
// resolution, it lays itself out again from the design. Where the design's colours would
// hide its texts (a contrast theme), it shows the system's window colours instead
// (ColorContrast.h), and decides again whenever the system's colours or high contrast
// change.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Classes.h"
#include "Control.h"
#include "Errors.h"
#include "Graphics.h"
#include "Resolution.h"
#include "WindowProc.h"

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
enum class TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum class TCursor { crDefault, crHourGlass };

// The owner of the windows of forms made from now on, and of the dialogs of a form that
// has no window: a window owned by another has no task-bar entry of its own. The
// application names its window; without one, forms and dialogs have no owner.
void SetFormOwnerWindow(HWND owner);
HWND FormOwnerWindow();

// What a form sends to the window that owns its window: wParam is the form's window,
// lParam the TForm. Messages below WM_APP + 0x100 are left to the owner's own use.
enum : UINT {
  kFormActivated = WM_APP + 0x100,  // the form became the active window
  kFormClosed                       // the form was closed (Close, the close box, Alt+F4)
};

class TForm : public TComponent, private TMessageHandler {
 public:
  static constexpr const char* StaticClassName = "TForm";
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  // Makes the window, hidden, with the windows of its controls, owned by
  // FormOwnerWindow. The form reader calls it once the whole form has been read.
  void CreateHandle();
  HWND Handle() const { return FHandle; }

  // Shows the window and activates it; the first tab stop takes the focus.
  void Show();
  // Hides the window and tells its owner (kFormClosed): closing the application's main
  // form ends its message loop.
  void Close();
  bool Visible() const;
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // The cursor while the mouse is over the window, its controls included.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);

  // The client size of the design, at 96 pixels per inch.
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  // The resolution at which the window shows the design; the design's own before the
  // window is made.
  int PixelsPerInch() const { return FPixelsPerInch; }
  TColor Color() const { return FColor; }
  TFont& Font() { return FFont; }
  // Whether the window shows the system's window colours in place of the design's.
  bool UsesSystemColors() const { return FSystemColors; }
  // The colour that the window shows for a background, or a text, that the design gives
  // this colour.
  TColor ShownBackground(TColor designed) const { return FSystemColors ? clWindow : designed; }
  TColor ShownText(TColor designed) const { return FSystemColors ? clWindowText : designed; }
  // The brush of the background's shown colour; the one of the former colours is deleted
  // when they change.
  HBRUSH BackgroundBrush() const { return FBrush.get(); }
  const std::vector<TControl*>& Controls() const { return FControls; }

  // The component of that name and class; EFilerError when the form has none.
  template <class T>
  T& Find(const std::string& name) const {
    T* component = dynamic_cast<T*>(FindComponent(name));
    if (!component) RaiseMissing(name);
    return *component;
  }

 private:
  friend class TControl;
  [[noreturn]] static void RaiseMissing(const std::string& name);
  void AddControl(TControl* control) { FControls.push_back(control); }
  void RemoveControl(TControl* control);
  TControl* ControlOf(HWND window) const;

  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void FrameStyle(DWORD& style, DWORD& exStyle) const;
  POINT InitialOrigin(int width, int height) const;
  // The window's size for the design's client size at pixelsPerInch.
  SIZE WindowSizeAt(int pixelsPerInch) const;
  // Makes the fonts anew and places the controls for pixelsPerInch, from the design.
  void LayOutAt(int pixelsPerInch);
  // Decides between the design's colours and the system's, and makes the brush.
  void ChooseColors();
  // Decides again, tells the controls and paints everything anew; the brush of the
  // former colours goes only once the new one is made.
  void ColorsChanged();
  void RememberFocus();
  void RestoreFocus();
  void TellOwner(UINT notification);

  std::string FCaption;
  int32_t FLeft = 0, FTop = 0;
  int32_t FClientWidth = 0, FClientHeight = 0;
  TColor FColor = clBtnFace;
  TFont FFont;
  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  uint32_t FBorderIcons = 1u << biSystemMenu | 1u << biMinimize | 1u << biMaximize;
  TPosition FPosition = TPosition::poDesigned;
  bool FScaled = true;
  TCursor FCursor = TCursor::crDefault;
  int FPixelsPerInch = kDesignPixelsPerInch;
  bool FSystemColors = false;

  HWND FHandle = nullptr;
  HWND FOwnerWindow = nullptr;  // as it was when the window was made
  TGdiObject<HBRUSH> FBrush;
  std::vector<TControl*> FControls;  // in the order of creation; the form owns none
  HWND FFocus = nullptr;             // the control that had the focus last
};
