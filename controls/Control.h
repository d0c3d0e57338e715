// The bases of the controls of a form: components that the form reader creates and sets
// by name, shown through Win32 once the whole form has been read. Positions and sizes
// are the form's design, in client pixels at 96 pixels per inch; the window shows them
// at its own resolution (Resolution.h), and lays them out again from the design when it
// moves to a monitor of another one.
//
// Two kinds: graphic controls (TGraphicControl) paint themselves in windows of our own
// that never take the focus or the mouse; windowed controls (TWinControl) are system
// controls that take part in the dialog keyboard handling in the order of their
// TabOrder. A control stands on a windowed control, its parent: the form (Forms.h) is
// the windowed control that the others stand on.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Classes.h"
#include "Filer.h"
#include "Graphics.h"
#include "WindowProc.h"

class TWinControl;

class TControl : public TComponent, public TParentedComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // Controls are placed on a windowed control that stands on none, the form; anything
  // else raises EFilerError.
  void SetParentComponent(TComponent* parent) override;
  void Published(TPropertyVisitor& v) override;

  TWinControl* Parent() const { return FParent; }
  HWND Handle() const { return FHandle; }

  // The box of the design, at 96 pixels per inch.
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetBounds(int left, int top, int width, int height);
  // The resolution of the form's window; that of the design before it has one.
  virtual int PixelsPerInch() const;
  // The control's box on the form's window: the design's edges at its resolution, or, for
  // a control that follows its content, the design's left and top at its resolution and
  // the content's size.
  RECT BoundsOnWindow();

  // A control that is hidden or disabled passes the focus on to the next tab stop.
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  // Paints the control now instead of at the next paint message.
  void Repaint();

  virtual bool IsWindowed() const = 0;
  // Makes the window on the form's window; the form calls it once the form is read.
  void CreateHandle(int id);

 protected:
  // Creates the window with the given style bits and bounds.
  virtual HWND CreateWindowHandle(DWORD style, const RECT& bounds, int id) = 0;
  // Gives a new window the settings it needs beyond its style.
  virtual void HandleCreated() {}
  // The size of a control that follows its content (AutoSize), in pixels of the window;
  // none for one that keeps the box of the design.
  virtual std::optional<SIZE> ContentSize() { return std::nullopt; }
  // Tells the control that its form's resolution changed, before it is placed anew: a
  // window that was given a font takes the one of the new resolution, whose making
  // deletes the former.
  virtual void ResolutionChanged() {}
  // Tells the control that the colours that its parent shows changed (ShownText and
  // ShownBackground); its window is painted anew afterwards. A window that was given
  // colours takes the new ones.
  virtual void ColorsChanged() {}
  // A length of the design at the form's resolution.
  int Scaled(int length) const;
  // Moves the window to BoundsOnWindow and paints it anew.
  void UpdateBounds();
  void DestroyHandle();
  void ForgetHandle() { FHandle = nullptr; }
  // The form's font at the form's resolution.
  HFONT ParentFontHandle() const;
  void FillWithParentColor(HDC dc) const;

  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  HWND FHandle = nullptr;

 private:
  friend class TWinControl;  // places its controls, lays them out and lets them go
  void PassFocusOn();

  TWinControl* FParent = nullptr;
};

// A control that paints itself. Its window lets the mouse through to the form.
class TGraphicControl : public TControl, private TMessageHandler {
 public:
  using TControl::TControl;
  ~TGraphicControl() override;
  bool IsWindowed() const override { return false; }

 protected:
  HWND CreateWindowHandle(DWORD style, const RECT& bounds, int id) override;
  virtual void Paint(HDC dc) = 0;

 private:
  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A system control that can take the keyboard focus, or a window that controls stand on
// (the form).
class TWinControl : public TControl {
 public:
  bool IsWindowed() const override { return true; }
  void Published(TPropertyVisitor& v) override;

  // The controls that stand on it, in the order of creation; it owns none.
  const std::vector<TControl*>& Controls() const { return FControls; }
  // What the controls on it show: its font, the brush of its background, and the colour
  // shown for a background or a text that the design gives a colour. A windowed control
  // shows those of its parent; the form has its own.
  virtual TFont& Font() { return Parent()->Font(); }
  virtual HBRUSH BackgroundBrush() const { return Parent()->BackgroundBrush(); }
  virtual TColor ShownBackground(TColor designed) const {
    return Parent()->ShownBackground(designed);
  }
  virtual TColor ShownText(TColor designed) const { return Parent()->ShownText(designed); }

  // -1: after the controls that have one, in the order of creation.
  int TabOrder() const { return FTabOrder; }
  bool TabStop() const { return FTabStop; }
  // A notification (BN_CLICKED ...) that the control sent to its form.
  virtual void Command(WORD) {}
  // Paints an owner-drawn control for its form's WM_DRAWITEM; gives whether it did.
  virtual bool DrawItem(const DRAWITEMSTRUCT&) { return false; }
  // Whether Enter presses the control now, as it presses the focused push button.
  virtual bool PressedByEnter() const { return false; }

 protected:
  TWinControl(TComponent* AOwner, bool tabStopByDefault);
  HWND CreateWindowHandle(DWORD style, const RECT& bounds, int id) override;
  virtual const char* WindowClass() const = 0;
  virtual DWORD WindowStyle() const { return 0; }
  virtual DWORD WindowExStyle() const { return 0; }
  // Its controls, at its resolution once it has changed: their fonts made anew, their
  // windows placed anew from the design.
  void LayOutControls();
  // Tells its controls that have a window that the colours it shows changed.
  void RecolorControls();
  // Takes their windows and itself as their parent from its controls, before it goes:
  // their owner frees them after it.
  void ReleaseControls();

  std::vector<TControl*> FControls;

 private:
  friend class TControl;  // a control places itself on it, and leaves it
  void AddControl(TControl* control) { FControls.push_back(control); }
  void RemoveControl(TControl* control);

  int32_t FTabOrder = -1;
  bool FTabStopByDefault;
  bool FTabStop;
};
