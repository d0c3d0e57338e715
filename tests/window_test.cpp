// The updater's window as the program builds it: TFormServicePack read from the form
// resource linked into this test, checked through Win32 under Wine on a display; and
// ServicePack.exe itself, started as a process of its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Application.h"
#include "FileStorage.h"
#include "GuiApplication.h"
#include "GuiDriver.h"
#include "KitFiles.h"
#include "LittleEndian.h"
#include "PeResources.h"
#include "TestFiles.h"
#include "UnderWine.h"
#include "Unit1.h"

namespace {

const char* const kCaption = "Stelvane 4.0 Service Pack 3";

// Records the message boxes that the application shows and passes them on to
// MessageBoxA: Wine shows no trace of some flags (MB_TOPMOST) on the box itself.
class TMessageBoxRecorder {
 public:
  struct TCall {
    HWND Owner;
    std::string Text, Caption;
    UINT Flags;
  };

  TMessageBoxRecorder() : FPrevious(Application.SetMessageBoxFunction(Record)) { Calls().clear(); }
  ~TMessageBoxRecorder() { Application.SetMessageBoxFunction(FPrevious); }
  TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
  TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

  static std::vector<TCall>& Calls() {
    static std::vector<TCall> calls;
    return calls;
  }

 private:
  static int WINAPI Record(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    Calls().push_back({owner, text, caption, flags});
    return MessageBoxA(owner, text, caption, flags);
  }

  const TApplication::TMessageBoxFunction FPrevious;
};

// The window read from the executable's own form resource, as the application creates it.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TFormServicePack>(nullptr);
    ReadFormResource(*Form, "TFORMSERVICEPACK");
    Form->CreateHandle();
  }
  void ShowForm() {
    Form->Show();
    gui::PumpMessages();
  }

  std::unique_ptr<TFormServicePack> Form;
};

TEST_F(WindowTest, DialogFrameOfTheClientSizeWithoutIconCentredOnTheScreen) {
  ShowForm();
  HWND window = Form->Handle();
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  for (const WPARAM kind : {ICON_SMALL, ICON_BIG, ICON_SMALL2}) {
    EXPECT_EQ(SendMessageA(window, WM_GETICON, kind, 0), 0) << kind;
  }
  EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICON), 0u);

  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 452);
  EXPECT_EQ(client.bottom, 328);
  RECT frame;
  GetWindowRect(window, &frame);
  EXPECT_NEAR(frame.left + frame.right, GetSystemMetrics(SM_CXSCREEN), 1);
  EXPECT_NEAR(frame.top + frame.bottom, GetSystemMetrics(SM_CYSCREEN), 1);

  EXPECT_EQ(gui::WindowText(window), kCaption);
  EXPECT_EQ(GetWindow(window, GW_OWNER), Application.Handle());
  EXPECT_EQ(gui::WindowText(Application.Handle()), gui::kApplicationTitle);
}

TEST_F(WindowTest, ControlsStandWhereTheFormPutsThemWithTheirTexts) {
  ShowForm();
  const SIZE title = gui::MeasureText("Arial", -16, true, kCaption);
  const struct {
    TControl* control;
    RECT rect;  // left, top, right, bottom in the window's client area
    const char* text;
    bool visible;
  } cases[] = {
      {Form->Imasplash, {10, 12, 10 + 120, 12 + 256}, "", true},
      {Form->Bevel1, {12, 280, 12 + 429, 280 + 9}, "", true},
      {Form->Label1, {144, 12, 144 + title.cx, 12 + title.cy}, kCaption, true},
      {Form->butstart, {271, 291, 271 + 81, 291 + 30}, "Install", true},
      {Form->butquit, {361, 291, 361 + 81, 291 + 30}, "Quit", true},
      {Form->RichEdit1, {144, 40, 144 + 297, 40 + 229}, nullptr, true},
      {Form->pbar, {12, 293, 12 + 205, 293 + 24}, "", false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.control);
    SCOPED_TRACE(c.control->Name());
    HWND control = c.control->Handle();
    ASSERT_TRUE(control);
    EXPECT_EQ(GetParent(control), Form->Handle());
    const RECT rect = gui::ClientRectOf(control);
    EXPECT_EQ(rect.left, c.rect.left);
    EXPECT_EQ(rect.top, c.rect.top);
    EXPECT_EQ(rect.right, c.rect.right);
    EXPECT_EQ(rect.bottom, c.rect.bottom);
    if (c.text) {
      EXPECT_EQ(gui::WindowText(control), c.text);
    }
    EXPECT_EQ(IsWindowVisible(control) != FALSE, c.visible);
  }
  const RECT progress = gui::ClientRectOf(Form->Labprog->Handle());
  EXPECT_EQ(progress.left, 220);
  EXPECT_EQ(progress.top, 300);
  EXPECT_FALSE(IsWindowVisible(Form->Labprog->Handle()));

  PBRANGE range;
  SendMessageA(Form->pbar->Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
  EXPECT_EQ(SendMessageA(Form->pbar->Handle(), PBM_GETPOS, 0, 0), 0);
  EXPECT_TRUE(IsWindowEnabled(Form->butstart->Handle()));
  EXPECT_TRUE(IsWindowEnabled(Form->butquit->Handle()));
}

TEST_F(WindowTest, InstallHasTheFocusAndTabMovesBetweenInstallAndQuitOnly) {
  ShowForm();
  HWND install = Form->butstart->Handle();
  HWND quit = Form->butquit->Handle();
  EXPECT_EQ(GetFocus(), install);
  // Shown while installing, the bar must not join the tab order then either.
  Form->pbar->SetVisible(true);
  const struct {
    bool shift;
    HWND focus;
  } steps[] = {{false, quit}, {false, install}, {false, quit}, {true, install}, {true, quit}};
  for (const auto& step : steps) {
    gui::PressKey(Form->Handle(), VK_TAB, step.shift);
    EXPECT_EQ(GetFocus(), step.focus) << (step.shift ? "shift+tab" : "tab");
  }
  EXPECT_FALSE(GetWindowLongA(Form->RichEdit1->Handle(), GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(GetWindowLongA(Form->pbar->Handle(), GWL_STYLE) & WS_TABSTOP);
}

// What a screen reader asks of a control through MSAA: its accessible object, as
// AccessibleObjectFromWindow gives it, with its role, name and state.
struct TAnnounced {
  long Role = 0;
  std::wstring Name;
  long State = 0;
};

struct TRelease {
  void operator()(IUnknown* object) const { object->Release(); }
};

// COM for the test's thread, as long as it is in scope.
class TComApartment {
 public:
  TComApartment() { EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  ~TComApartment() { CoUninitialize(); }
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;
};

TAnnounced Announced(HWND control) {
  TAnnounced announced;
  IAccessible* got = nullptr;
  // __uuidof, not IID_IAccessible, which MinGW's 64-bit oleacc library gives as code.
  EXPECT_EQ(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                       __uuidof(IAccessible), reinterpret_cast<void**>(&got)),
            S_OK);
  const std::unique_ptr<IAccessible, TRelease> accessible(got);
  if (!accessible) return announced;
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  VARIANT value;
  VariantInit(&value);
  if (accessible->get_accRole(self, &value) == S_OK && value.vt == VT_I4) {
    announced.Role = value.lVal;
  }
  VariantClear(&value);
  if (accessible->get_accState(self, &value) == S_OK && value.vt == VT_I4) {
    announced.State = value.lVal;
  }
  VariantClear(&value);
  BSTR name = nullptr;
  if (accessible->get_accName(self, &name) == S_OK && name) announced.Name = name;
  SysFreeString(name);
  return announced;
}

// Screen readers announce Install and Quit by their captions, and Install as the focused
// control when the window comes up.
TEST_F(WindowTest, ScreenReadersHearTheButtonsCaptionsAndInstallFocused) {
  ShowForm();
  const TComApartment com;
  const TAnnounced install = Announced(Form->butstart->Handle());
  const TAnnounced quit = Announced(Form->butquit->Handle());
  EXPECT_TRUE(install.Name == L"Install");
  EXPECT_TRUE(quit.Name == L"Quit");
  EXPECT_TRUE(install.State & STATE_SYSTEM_FOCUSED);
  EXPECT_FALSE(quit.State & STATE_SYSTEM_FOCUSED);
  for (const long state : {install.State, quit.State}) {
    EXPECT_TRUE(state & STATE_SYSTEM_FOCUSABLE);
    EXPECT_FALSE(state & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE));
  }
}

// The buttons are drawn by the program (their glyphs): screen readers must still hear
// them as push buttons, which installers with such buttons have failed at.
TEST_F(WindowTest, ScreenReadersHearTheButtonsAsPushButtons) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine's oleacc answers every control with the role of a plain client area";
  }
  ShowForm();
  const TComApartment com;
  EXPECT_EQ(Announced(Form->butstart->Handle()).Role, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(Announced(Form->butquit->Handle()).Role, ROLE_SYSTEM_PUSHBUTTON);
}

TEST_F(WindowTest, WelcomeTextReadsBackLineByLineAndIsReadOnly) {
  const std::vector<std::string> expected = {
      "Welcome to the Stelvane Service Pack 3. This program ",
      "will update your Stelvane.exe 4.0 to version 4.0 SP3.",
      "It is strongly recommended to EXIT all Windows programs",
      "that are running. Stelvane must not be running.",
      "",
      "To install the Service Pack click the Start button and open the ",
      "file Stelvane.exe that is located on your harddisk in the ",
      "installation folder choosen during the CDROM setup.",
      "",
      "This Service Pack corrects some issues in Preprocessing",
      "(defect map, hot pixels, out of memory not reported),",
      "and adds the features: Save TIFF View, Instrumental",
      "magnitude, Ucac 3 catalog.",
      "",
      "Your settings and images are not changed. Keep this",
      "program: it can install Service Pack 3 again should",
      "Stelvane ever be installed anew.",
  };
  HWND rich = Form->RichEdit1->Handle();
  const std::string text = gui::WindowText(rich);
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\r', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  EXPECT_EQ(lines, expected);

  EXPECT_TRUE(GetWindowLongA(rich, GWL_STYLE) & ES_READONLY);
}

TEST_F(WindowTest, SetProgressShowsTheValueOnTheScreenBeforeItReturns) {
  ShowForm();
  HWND label = Form->Labprog->Handle();
  // As the Install command shows them.
  Form->pbar->SetVisible(true);
  Form->Labprog->SetCaption("0 %");
  Form->Labprog->SetVisible(true);
  gui::PumpMessages();

  Form->SetProgress(100);
  EXPECT_EQ(SendMessageA(Form->pbar->Handle(), PBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(Form->Labprog->Caption(), "100 %");
  EXPECT_EQ(gui::WindowText(label), "100 %");
  const SIZE size = gui::MeasureText("Tahoma", -11, false, "100 %");
  const RECT rect = gui::ClientRectOf(label);
  EXPECT_EQ(rect.left, 220);
  EXPECT_EQ(rect.top, 300);
  EXPECT_EQ(rect.right - rect.left, size.cx);
  EXPECT_EQ(rect.bottom - rect.top, size.cy);
  // Painted already: nothing left to paint, and text colour right of where "0 %" ended.
  EXPECT_FALSE(GetUpdateRect(label, nullptr, FALSE));
  const int oldWidth = gui::MeasureText("Tahoma", -11, false, "0 %").cx;
  HDC dc = GetDC(label);
  int textPixels = 0;
  for (int y = 0; y < size.cy; ++y) {
    for (int x = oldWidth; x < size.cx; ++x) {
      textPixels += GetPixel(dc, x, y) == GetSysColor(COLOR_WINDOWTEXT);
    }
  }
  ReleaseDC(label, dc);
  EXPECT_GT(textPixels, 0);
  EXPECT_TRUE(IsWindowVisible(Form->pbar->Handle())) << "SetProgress leaves the visibility";
}

TEST_F(WindowTest, MessageBoxesShowTheirCaptionIconAndTextAndBlockTheWindow) {
  ShowForm();
  const struct {
    void (*show)(const std::string&);
    const char* caption;
    LPCSTR icon;
    UINT flags;
  } cases[] = {
      {ShowInfoMessage, "Stelvane 4 SP3", IDI_INFORMATION, 0x42040},
      {ShowErrorMessage, "Error", IDI_ERROR, 0x42010},
  };
  TMessageBoxRecorder recorder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    gui::TSeenBox seen;
    {
      gui::TDriverThread driver = gui::PressOkOnBox(c.caption, Form->Handle(), seen);
      c.show("First line\rSecond line");
    }
    ASSERT_TRUE(seen.Box);
    EXPECT_EQ(seen.Text, "First line\rSecond line");
    EXPECT_EQ(seen.TextLines, 2) << "the carriage return breaks the line";
    EXPECT_EQ(seen.Icon, LoadIconA(nullptr, c.icon));
    EXPECT_EQ(seen.Buttons, 1);
    EXPECT_FALSE(seen.WindowEnabled) << "the box blocks the window";
    EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
    EXPECT_FALSE(IsWindow(seen.Box));

    ASSERT_EQ(TMessageBoxRecorder::Calls().size(), 1u);
    const TMessageBoxRecorder::TCall call = TMessageBoxRecorder::Calls().front();
    TMessageBoxRecorder::Calls().clear();
    EXPECT_EQ(call.Owner, Application.Handle());
    EXPECT_EQ(call.Caption, c.caption);
    EXPECT_EQ(call.Text, "First line\rSecond line");
    EXPECT_EQ(call.Flags, c.flags);
  }
}

TEST_F(WindowTest, FileStorageCarriesTheNewStelvaneExe) {
  TFileStorage& storage = *Form->FileSto;
  EXPECT_EQ(storage.Owner(), Form.get());
  EXPECT_EQ(storage.Count(), 1);
  EXPECT_EQ(storage.DataSize(), 2388480);
  ASSERT_EQ(storage.Files().Count(), 1);
  const TStoredFile& file = *storage.Files().Items(0);
  EXPECT_EQ(file.Name(), "Stelvane.exe");
  const std::vector<uint8_t> payload = ReadBytes(CarriedStelvaneFile());
  ASSERT_EQ(payload.size(), 2388480u) << CarriedStelvaneFile();
  EXPECT_TRUE(file.Data().Bytes() == payload);
  EXPECT_EQ(storage.ExtractedFiles().Count(), 0) << "nothing is extracted on loading";
}

TEST(ApplicationMainForm, IsTheWindowFromItsResourceAndQuitEndsTheLoop) {
  Application.CreateForm(FormServicePack);
  ASSERT_TRUE(FormServicePack);
  EXPECT_EQ(Application.MainForm(), FormServicePack);
  // The components in the order the form creates them, all owned by the window.
  const char* const order[] = {"Imasplash", "Bevel1",    "Labprog", "Label1",  "butstart",
                               "butquit",   "RichEdit1", "pbar",    "opendlg", "FileSto"};
  ASSERT_EQ(FormServicePack->ComponentCount(), static_cast<int>(std::size(order)));
  for (int i = 0; i < FormServicePack->ComponentCount(); ++i) {
    EXPECT_EQ(FormServicePack->Components(i)->Name(), order[i]);
    EXPECT_EQ(FormServicePack->Components(i)->Owner(), FormServicePack);
  }
  HWND window = FormServicePack->Handle();
  PostMessageA(FormServicePack->butquit->Handle(), BM_CLICK, 0, 0);
  Application.Run();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Application.MainForm(), nullptr);
}

// How a test ends the program.
enum class TEnd { QuitButton, CloseBox, CloseMessage };

TEST(ServicePackExe, ShowsItsWindowAndEndsByQuitOrTheCloseBox) {
  const struct {
    TEnd end;
    const char* what;
  } cases[] = {
      {TEnd::QuitButton, "Quit"}, {TEnd::CloseBox, "close box"}, {TEnd::CloseMessage, "WM_CLOSE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gui::TProgram program(ServicePackFile());
    ASSERT_TRUE(program.Started()) << ServicePackFile();
    HWND window = gui::WaitForWindow(kCaption, nullptr, program.Id());
    ASSERT_TRUE(window);
    HWND application = GetWindow(window, GW_OWNER);
    EXPECT_EQ(gui::WindowText(application), gui::kApplicationTitle);
    HWND install = FindWindowExA(window, nullptr, "Button", "Install");
    HWND quit = FindWindowExA(window, nullptr, "Button", "Quit");
    ASSERT_TRUE(install && quit);
    EXPECT_TRUE(IsWindowVisible(install) && IsWindowEnabled(install));
    switch (c.end) {
      case TEnd::QuitButton:
        PostMessageA(quit, BM_CLICK, 0, 0);
        break;
      case TEnd::CloseBox:
        PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      case TEnd::CloseMessage:
        PostMessageA(window, WM_CLOSE, 0, 0);
        break;
    }
    EXPECT_EQ(program.WaitForExit(), 0u);
  }
}

// ServicePack.exe with its form resource damaged in one way, in a folder of its own:
// it shows the damaged box, captioned with the application's title, and ends with 1.
TEST(ServicePackExe, RefusesToRunWithADamagedFormResource) {
  const std::vector<uint8_t> program = ReadBytes(ServicePackFile());
  const TPeImage image(program.data(), program.size(), TPeLayout::File);
  const std::optional<TPeResource> form = FindPeResource(image, kPeRcData, "TFORMSERVICEPACK");
  ASSERT_TRUE(form);
  ASSERT_GT(form->Size, 1000u);
  // Where the resource's data entry and its bytes lie in the file.
  const size_t entry = static_cast<size_t>(form->Entry - program.data());
  const size_t bytes = static_cast<size_t>(form->Bytes - program.data());
  const uint64_t sectionEnd = image.SectionHolding(form->Address)->End();
  const uint32_t imageSize = image.SizeOfImage();
  const auto set = [](std::vector<uint8_t>& file, size_t at, uint64_t value) {
    PutLE32(file.data() + at, static_cast<uint32_t>(value));
  };
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      // Caught by the check value: a byte of the stored executable, check value unchanged.
      {"a byte of the form flipped", [&](auto& file) { file[bytes + form->Size / 2] ^= 1; }},
      // The resource directory's data entry claims bytes outside the image.
      {"size 0x7FFFFFFF", [&](auto& file) { set(file, entry + 4, 0x7FFFFFFF); }},
      {"address past the image", [&](auto& file) { set(file, entry, imageSize + 0x10000); }},
      {"address near 4 GiB", [&](auto& file) { set(file, entry, 0xFFFFF000); }},
      {"one byte past its section",
       [&](auto& file) { set(file, entry + 4, sectionEnd - form->Address + 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> damaged = program;
    c.damage(damaged);
    TempFolder temp;
    const std::string path = temp / "ServicePack.exe";
    WriteAll(path, damaged);
    gui::TProgram started(path);
    ASSERT_TRUE(started.Started());
    HWND box = gui::WaitForMessageBox(gui::kApplicationTitle, started.Id());
    if (!box) {
      ADD_FAILURE() << "no box; exit code " << started.WaitForExit(0);
      continue;
    }
    EXPECT_EQ(gui::MessageBoxText(box),
              "This service pack is damaged and cannot install anything.\r"
              "Please obtain Stelvane 4.0 Service Pack 3 again.");
    EXPECT_FALSE(gui::FindTopLevelWindow(kCaption, nullptr, started.Id()));
    gui::PressButton(box, IDOK);
    EXPECT_EQ(started.WaitForExit(), 6u);
  }
}

}  // namespace
