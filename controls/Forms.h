// The form: the root component of a form resource and the window its controls stand
// on. FormResource.h reads it. Its window is owned by the window that SetFormOwnerWindow
// names when the window is made (the application's), and the form tells that owner when
// it becomes active or closes. The window shows the design (in pixels at 96 pixels per
// inch) at the resolution of its monitor (Resolution.h), or at the largest lower one at
// which it fits the monitor's work area; moved to a monitor of another resolution, it lays
// itself out again from the design. Where the design's colours would hide its texts (a
// contrast theme), it shows the system's window colours instead (ColorContrast.h), and
// decides again whenever the system's colours or high contrast change.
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

class TForm : public TWinControl, private TMessageHandler {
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
  void SetCaption(const std::string& caption);

  // The client size of the design, at 96 pixels per inch.
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  // The resolution at which the window shows the design; the design's own before the
  // window is made.
  int PixelsPerInch() const override { return FPixelsPerInch; }
  TColor Color() const { return FColor; }
  TFont& Font() override { return FFont; }
  // Whether the window shows the system's window colours in place of the design's.
  bool UsesSystemColors() const { return FSystemColors; }
  // The colour that the window shows for a background, or a text, that the design gives
  // this colour.
  TColor ShownBackground(TColor designed) const override {
    return FSystemColors ? clWindow : designed;
  }
  TColor ShownText(TColor designed) const override {
    return FSystemColors ? clWindowText : designed;
  }
  // The brush of the background's shown colour; the one of the former colours is deleted
  // when they change.
  HBRUSH BackgroundBrush() const override { return FBrush.get(); }

  // The component of that name and class; EFilerError when the form has none.
  template <class T>
  T& Find(const std::string& name) const {
    T* component = dynamic_cast<T*>(FindComponent(name));
    if (!component) RaiseMissing(name);
    return *component;
  }

 protected:
  // Its window is of the class of its own name, which CreateHandle makes.
  const char* WindowClass() const override { return ClassName(); }

 private:
  [[noreturn]] static void RaiseMissing(const std::string& name);
  TControl* ControlOf(HWND window) const;

  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void FrameStyle(DWORD& style, DWORD& exStyle) const;
  // Whether the window is centred in its monitor's work area rather than placed where the
  // design or Windows puts it.
  bool Centred() const;
  // Where the window is made, at the design's resolution, before it knows its monitor.
  POINT InitialOrigin(int width, int height) const;
  // The window's size for the design's client size at pixelsPerInch.
  SIZE WindowSizeAt(int pixelsPerInch) const;
  // The window on the monitor nearest to nearTo, of monitorPixelsPerInch (FitWindow), with
  // the frame that it measures there, or that its styles give at that resolution.
  TWindowFit FitOnMonitor(int monitorPixelsPerInch, const RECT& nearTo, TExtent frame) const;
  TWindowFit FitOnMonitor(int monitorPixelsPerInch, const RECT& nearTo) const;
  // Moves the window to origin with the size of fit, its client area the design's at the
  // form's resolution whatever its frame measures.
  void Place(POINT origin, const TWindowFit& fit);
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

  HWND FOwnerWindow = nullptr;  // as it was when the window was made
  TGdiObject<HBRUSH> FBrush;
  HWND FFocus = nullptr;  // the control that had the focus last
};
