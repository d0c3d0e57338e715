// Forms and the application object. A form is the root component of a form
// resource and the window its controls stand on; the application owns the forms,
// runs the message loop with the dialog keyboard handling, and shows the errors that
// reach it in its default error box.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Controls.h"
#include "Errors.h"
#include "Graphics.h"
#include "Streams.h"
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

class TForm : public TComponent, private TMessageHandler {
 public:
  static constexpr const char* StaticClassName = "TForm";
  explicit TForm(TComponent* AOwner);
  ~TForm() override;
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  // Makes the window, hidden, with the windows of its controls. ReadFormStream calls it
  // once the whole form has been read.
  void CreateHandle();
  HWND Handle() const { return FHandle; }

  // Shows the window and activates it; the first tab stop takes the focus.
  void Show();
  // Hides the window; closing the application's main form ends its message loop.
  void Close();
  bool Visible() const;
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // The cursor while the mouse is over the window, its controls included.
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);

  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  TColor Color() const { return FColor; }
  TFont& Font() { return FFont; }
  HBRUSH BackgroundBrush() const { return FBrush.get(); }
  const std::vector<TControl*>& Controls() const { return FControls; }

  // The component of that name and class; EFilerError when the form has none.
  template <class T>
  T& Find(const std::string& name) const {
    T* component = dynamic_cast<T*>(FindComponent(name));
    if (!component) throw EFilerError("The form has no " + name);
    return *component;
  }

 private:
  friend class TControl;
  void AddControl(TControl* control) { FControls.push_back(control); }
  void RemoveControl(TControl* control);
  TControl* ControlOf(HWND window) const;

  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  void FrameStyle(DWORD& style, DWORD& exStyle) const;
  POINT InitialOrigin(int width, int height) const;
  void RememberFocus();
  void RestoreFocus();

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

  HWND FHandle = nullptr;
  TGdiObject<HBRUSH> FBrush;
  std::vector<TControl*> FControls;  // in the order of creation; the form owns none
  HWND FFocus = nullptr;             // the control that had the focus last
};

// The form resource is missing, its check value does not match, or it cannot be read.
class EFormDamaged : public Exception {
 public:
  explicit EFormDamaged(const std::string& what)
      : Exception("The form resource is damaged (" + what + ")") {}
};

// Reads a form into form (whose class name must be the form's) and creates its windows.
void ReadFormStream(TForm& form, TStream& stream);
// The same for the bytes of a form resource: the form stream followed by its CRC-32,
// little-endian. Raises EFormDamaged when the check value does not match or the form
// cannot be read.
void ReadFormData(TForm& form, const void* data, size_t size);
// The same for the RT_RCDATA resource of that name in the executable; EFormDamaged
// when there is none.
void ReadFormResource(TForm& form, const std::string& resourceName);
// The resource name of a form class: its class name in capitals.
std::string FormResourceName(const TForm& form);

// The default error box's text: the message, with a full stop appended when its last
// character comes after '.' in the character order.
std::string ErrorBoxText(const std::string& message);

class TApplication : private TMessageHandler {
 public:
  TApplication() = default;
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Restricts run-time DLL loading to the system folder, initialises the common
  // controls and makes the application window. Call it before anything else.
  void Initialize();

  // The text of the application window, which carries the task-bar entry, and the
  // caption of the default error box.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& title);
  // The application window: owner of the forms and of the message boxes.
  HWND Handle();

  // Creates a form of class T from its form resource (FormResourceName); the first form
  // becomes the main form. Raises EFormDamaged as ReadFormResource does.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>(nullptr);
    ReadFormResource(*form, FormResourceName(*form));
    reference = form.get();
    AddForm(std::move(form));
  }
  // Takes over a form whose windows exist; the first form becomes the main form.
  TForm& AddForm(std::unique_ptr<TForm> form);
  TForm* MainForm() const { return FMainForm; }

  // Shows the main form and processes messages until it closes; then frees the forms.
  void Run();
  // Ends the message loop.
  void Terminate();

  // A system message box owned by the application window. Every other window of the
  // program is disabled while it is up.
  int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags);
  // The default error display: an error box captioned Title with ErrorBoxText of the
  // error's text. The program goes on.
  void HandleException(const std::exception& error) noexcept;

 private:
  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool IsDialogMessageOfForm(MSG& message);
  void DestroyForms();

  friend class TForm;  // tells which form was active last
  std::string FTitle;
  HWND FHandle = nullptr;
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  HWND FActiveForm = nullptr;
};

extern TApplication Application;

// Registers the control classes (and TForm) for the form reader.
void RegisterControls();
