// The application object: it owns the forms, runs the message loop with the dialog
// keyboard handling, shows the program's message boxes modal to the whole program, and
// shows the errors that reach it in its default error box. It is the one handler of
// the errors that reach the window procedures (WindowProc.h), and its window owns the
// forms (Forms.h SetFormOwnerWindow) and hears which of them is active and when the
// main form closes.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "FormResource.h"
#include "Forms.h"
#include "WindowProc.h"

// The default error box's text: the message, with a full stop appended when its last
// character comes after '.' in the character order.
std::string ErrorBoxText(const std::string& message);

// Whether a person can see this process's windows: false on a window station that is not
// visible (that of a service, or of a start-up script run as SYSTEM) and in session 0,
// where no user works. There no box and no window may be shown: nobody would answer it.
bool CanShowWindows();

class TApplication : private TMessageHandler, public TBoundaryErrorHandler {
 public:
  // Shows a system message box; MessageBoxA unless a test observes the calls.
  using TMessageBoxFunction = int(WINAPI*)(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);

  // Installs itself as the handler of the errors that reach the window procedures.
  TApplication();
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Loads and initialises the common controls and makes the application window; call
  // it before the first form. Raises Exception when the common controls cannot be loaded.
  void Initialize();

  // The text of the application window, which carries the task-bar entry, and the
  // caption of the default error box.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& title);
  // The application window, made at the first call: owner of the forms and of the
  // message boxes.
  HWND Handle();

  // Creates a form of class T from its form resource (FormResourceName) with its windows,
  // owned by the application window; the first form becomes the main form. Raises
  // EFormDamaged as ReadFormResource does.
  template <class T>
  void CreateForm(T*& reference) {
    Handle();  // the owner of the form's window must exist first
    auto form = std::make_unique<T>(nullptr);
    ReadFormResource(*form, FormResourceName(*form));
    form->CreateHandle();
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
  // Puts show in the place of MessageBoxA for ShowMessageBox; returns the one before.
  TMessageBoxFunction SetMessageBoxFunction(TMessageBoxFunction show);
  // The default error display: an error box captioned Title with ErrorBoxText of the
  // message. The program goes on.
  void ShowError(const std::string& message) noexcept;
  // The default error display of the error's text.
  void HandleException(const std::exception& error) noexcept override;

 private:
  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  bool IsDialogMessageOfForm(MSG& message);
  void DestroyForms();

  std::string FTitle;
  HWND FHandle = nullptr;
  std::vector<std::unique_ptr<TForm>> FForms;
  TForm* FMainForm = nullptr;
  HWND FActiveForm = nullptr;  // the form that was active last
  TMessageBoxFunction FMessageBox = MessageBoxA;
};

extern TApplication Application;
