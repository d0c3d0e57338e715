// The controls of a form: components that the form reader creates and sets by name,
// shown through Win32 once the whole form has been read. Positions and sizes are in
// client pixels of the form, and nothing is scaled.
//
// Two kinds: graphic controls (TImage, TBevel, TLabel) paint themselves in windows of
// our own that never take the focus or the mouse; windowed controls (TBitBtn,
// TRichEdit, TProgressBar) are system controls that take part in the dialog keyboard
// handling in the order of their TabOrder.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Classes.h"
#include "Filer.h"
#include "Graphics.h"
#include "WindowProc.h"

class TForm;

class TControl : public TComponent, public TParentedComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  // Controls are placed on a form only; anything else raises EFilerError.
  void SetParentComponent(TComponent* parent) override;
  void Published(TPropertyVisitor& v) override;

  TForm* Parent() const { return FParent; }
  HWND Handle() const { return FHandle; }

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetBounds(int left, int top, int width, int height);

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
  // Lets a control that follows its content (AutoSize) set its own size.
  virtual void AdjustSize() {}
  void DestroyHandle();
  void ForgetHandle() { FHandle = nullptr; }
  HFONT ParentFontHandle() const;
  void FillWithParentColor(HDC dc) const;

  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;

 private:
  friend class TForm;
  void PassFocusOn();

  TForm* FParent = nullptr;
  HWND FHandle = nullptr;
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

// A system control that can take the keyboard focus.
class TWinControl : public TControl {
 public:
  bool IsWindowed() const override { return true; }
  void Published(TPropertyVisitor& v) override;

  // -1: after the controls that have one, in the order of creation.
  int TabOrder() const { return FTabOrder; }
  bool TabStop() const { return FTabStop; }
  // A notification (BN_CLICKED ...) that the control sent to its form.
  virtual void Command(WORD) {}

 protected:
  TWinControl(TComponent* AOwner, bool tabStopByDefault);
  HWND CreateWindowHandle(DWORD style, const RECT& bounds, int id) override;
  virtual const char* WindowClass() const = 0;
  virtual DWORD WindowStyle() const { return 0; }
  virtual DWORD WindowExStyle() const { return 0; }

 private:
  int32_t FTabOrder = -1;
  bool FTabStopByDefault;
  bool FTabStop;
};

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

enum class TBevelShape {
  bsBox,
  bsFrame,
  bsTopLine,
  bsBottomLine,
  bsLeftLine,
  bsRightLine,
  bsSpacer
};
enum class TBevelStyle { bsLowered, bsRaised };

// An etched box, frame or line.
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
  TBevelShape FShape = TBevelShape::bsBox;
  TBevelStyle FStyle = TBevelStyle::bsLowered;
};

// A text on the form's colour, in the form's font unless ParentFont is False.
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
  void AdjustSize() override;  // takes the size of its text
  void Paint(HDC dc) override;

 private:
  HFONT FontHandle();

  bool FAutoSize = true;
  bool FParentFont = true;
  TFont FFont;
};

// A push button showing a glyph left of its caption, the pair centred. The colour of
// the glyph's bottom-left pixel is transparent.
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
  void DrawItem(const DRAWITEMSTRUCT& item);

  TNotifyEvent OnClick;

 protected:
  const char* WindowClass() const override { return "BUTTON"; }
  DWORD WindowStyle() const override { return BS_OWNERDRAW; }

 private:
  void DrawGlyph(TDibCanvas& canvas, int x, int y, bool disabled);

  TBitmapData FGlyph;
  int32_t FSpacing = 4;
};

enum class TBorderStyle { bsNone, bsSingle };
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Rich text whose Lines are joined with CR LF. The rich-edit library is loaded from the
// system folder only. Tab and Enter are left to the dialog keyboard handling.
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

 private:
  std::vector<std::string> FLines;
  bool FReadOnly = false;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  TColor FColor = clWindow;
  TScrollStyle FScrollBars = TScrollStyle::ssNone;
  bool FWordWrap = true;
  bool FPlainText = false;
};

class TProgressBar : public TWinControl {
 public:
  static constexpr const char* StaticClassName = "TProgressBar";
  explicit TProgressBar(TComponent* AOwner) : TWinControl(AOwner, false) {}
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  // Clamps to Min..Max and shows the new position at once.
  void SetPosition(int position);

 protected:
  const char* WindowClass() const override { return PROGRESS_CLASSA; }
  void HandleCreated() override;

 private:
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
};
