// The updater's window as the program builds it: TFormServicePack read from the form
// resource linked into this test, checked through Win32 under Wine on a display, also at
// the resolutions of scaled displays; and ServicePack.exe itself, started as a process of
// its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <richedit.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "ColorContrast.h"
#include "DeviceContexts.h"
#include "FileStorage.h"
#include "FormBytes.h"
#include "FormCheckValue.h"
#include "GuiApplication.h"
#include "GuiDriver.h"
#include "KitFiles.h"
#include "LittleEndian.h"
#include "PeResources.h"
#include "Resolution.h"
#include "StoredData.h"
#include "SysUtils.h"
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

// The work area (the screen without the task bar) of the monitor that window is on.
RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  EXPECT_TRUE(GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
  return monitor.rcWork;
}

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

TEST_F(WindowTest, DialogFrameOfTheClientSizeWithoutIconCentredInTheWorkArea) {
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
  const RECT work = WorkAreaOf(window);
  EXPECT_NEAR(frame.left + frame.right, work.left + work.right, 1);
  EXPECT_NEAR(frame.top + frame.bottom, work.top + work.bottom, 1);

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
  std::wstring Value;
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
  BSTR shown = nullptr;
  if (accessible->get_accValue(self, &shown) == S_OK && shown) announced.Value = shown;
  SysFreeString(shown);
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

// Screen readers read the welcome text as a read-only text, and hear the progress bar's
// value while the install runs.
TEST_F(WindowTest, ScreenReadersReadTheWelcomeTextAndTheProgress) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine's oleacc gives no control a value, and every one the role of a plain "
                    "client area";
  }
  ShowForm();
  const TComApartment com;
  const TAnnounced welcome = Announced(Form->RichEdit1->Handle());
  EXPECT_EQ(welcome.Role, ROLE_SYSTEM_TEXT);
  EXPECT_TRUE(welcome.State & STATE_SYSTEM_READONLY);
  EXPECT_EQ(welcome.Value.find(L"Welcome to the Stelvane Service Pack 3."), 0u);
  EXPECT_NE(welcome.Value.find(L"Stelvane ever be installed anew."), std::wstring::npos);

  Form->pbar->SetVisible(true);
  Form->SetProgress(42);
  const TAnnounced progress = Announced(Form->pbar->Handle());
  EXPECT_EQ(progress.Role, ROLE_SYSTEM_PROGRESSBAR);
  EXPECT_TRUE(progress.Value == L"42%");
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

// The window at a resolution, in pixels per inch: what it must show, worked out from the
// form's design at 96 pixels per inch without the program's own scaling.
class TExpectedLayout {
 public:
  explicit TExpectedLayout(int pixelsPerInch) : FPixelsPerInch(pixelsPerInch) {}

  // A position or edge of the design at this resolution, to the nearest pixel.
  int Edge(int designed) const {
    return static_cast<int>(std::lround(designed * FPixelsPerInch / 96.0));
  }
  // A font height of the design, never above the exact scale.
  int FontHeight(int designed) const {
    return -static_cast<int>(std::floor(-designed * FPixelsPerInch / 96.0));
  }
  // How far an edge may lie from the exact scale: none at the design's own resolution.
  int Tolerance() const { return FPixelsPerInch == 96 ? 0 : 1; }

  void ExpectEdges(const RECT& actual, const RECT& designed) const {
    EXPECT_NEAR(actual.left, Edge(designed.left), Tolerance());
    EXPECT_NEAR(actual.top, Edge(designed.top), Tolerance());
    EXPECT_NEAR(actual.right, Edge(designed.right), Tolerance());
    EXPECT_NEAR(actual.bottom, Edge(designed.bottom), Tolerance());
  }

 private:
  int FPixelsPerInch;
};

// The window's client size and the boxes of its controls at the resolution: the fixed
// ones the design's scaled, the self-sizing ones at their scaled left and top with the
// size of their scaled font or picture. The progress label shows "100 %".
void ExpectLayoutAt(TFormServicePack& form, int pixelsPerInch) {
  SCOPED_TRACE(std::to_string(pixelsPerInch) + " pixels per inch");
  const TExpectedLayout expected(pixelsPerInch);
  EXPECT_EQ(form.PixelsPerInch(), pixelsPerInch);
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_NEAR(client.right, expected.Edge(452), expected.Tolerance());
  EXPECT_NEAR(client.bottom, expected.Edge(328), expected.Tolerance());

  const struct {
    TControl* control;
    RECT design;
  } fixed[] = {
      {form.Bevel1, {12, 280, 12 + 429, 280 + 9}},
      {form.butstart, {271, 291, 271 + 81, 291 + 30}},
      {form.butquit, {361, 291, 361 + 81, 291 + 30}},
      {form.RichEdit1, {144, 40, 144 + 297, 40 + 229}},
      {form.pbar, {12, 293, 12 + 205, 293 + 24}},
  };
  for (const auto& c : fixed) {
    SCOPED_TRACE(c.control->Name());
    expected.ExpectEdges(gui::ClientRectOf(c.control->Handle()), c.design);
  }

  form.SetProgress(100);
  const SIZE title =
      gui::MeasureText("Arial", expected.FontHeight(-16), true, "Stelvane 4.0 Service Pack 3");
  const SIZE percent = gui::MeasureText("Tahoma", expected.FontHeight(-11), false, "100 %");
  const SIZE picture = {expected.Edge(120), expected.Edge(256)};
  const struct {
    TControl* control;
    POINT design;
    SIZE size;
    int sizeTolerance;
  } selfSizing[] = {
      {form.Label1, {144, 12}, title, 0},
      {form.Labprog, {220, 300}, percent, 0},
      {form.Imasplash, {10, 12}, picture, expected.Tolerance()},
  };
  for (const auto& c : selfSizing) {
    SCOPED_TRACE(c.control->Name());
    const RECT rect = gui::ClientRectOf(c.control->Handle());
    EXPECT_NEAR(rect.left, expected.Edge(c.design.x), expected.Tolerance());
    EXPECT_NEAR(rect.top, expected.Edge(c.design.y), expected.Tolerance());
    EXPECT_NEAR(rect.right - rect.left, c.size.cx, c.sizeTolerance);
    EXPECT_NEAR(rect.bottom - rect.top, c.size.cy, c.sizeTolerance);
  }
}

// The character positions at which the welcome text's lines begin as the control wraps
// it; each after a blank or a line's end, never within a word.
std::vector<LRESULT> WrappedLineStarts(HWND richEdit) {
  std::vector<LRESULT> starts;
  const LRESULT lines = SendMessageA(richEdit, EM_GETLINECOUNT, 0, 0);
  for (LRESULT line = 0; line < lines; ++line) {
    const LRESULT start = SendMessageA(richEdit, EM_LINEINDEX, line, 0);
    starts.push_back(start);
    if (start == 0) continue;
    char before[2] = {};
    TEXTRANGEA range = {{static_cast<LONG>(start - 1), static_cast<LONG>(start)}, before};
    SendMessageA(richEdit, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range));
    EXPECT_TRUE(std::strchr(" \r\n", before[0]) && before[0])
        << "a line begins inside a word at " << start;
  }
  return starts;
}

// Every caption and the welcome text fit their controls at the form's resolution.
void ExpectTextsFit(TFormServicePack& form) {
  const TExpectedLayout expected(form.PixelsPerInch());
  const int tahoma = expected.FontHeight(-11);
  // The buttons: glyph, spacing and caption side by side within the frame.
  for (TBitBtn* button : {form.butstart, form.butquit}) {
    SCOPED_TRACE(button->Caption());
    const SIZE caption = gui::MeasureText("Tahoma", tahoma, false, button->Caption());
    const RECT rect = gui::ClientRectOf(button->Handle());
    EXPECT_LE(expected.Edge(16) + expected.Edge(8) + caption.cx, rect.right - rect.left - 4);
    EXPECT_LE(caption.cy, rect.bottom - rect.top - 4);
  }
  // The title stays above the welcome text and within the window.
  const RECT title = gui::ClientRectOf(form.Label1->Handle());
  const RECT text = gui::ClientRectOf(form.RichEdit1->Handle());
  EXPECT_LE(title.bottom, text.top);
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_LE(title.right, client.right);
  // The welcome text's last line shows whole: its top, one line's height lower, still
  // within the control.
  HWND richEdit = form.RichEdit1->Handle();
  const LRESULT length = GetWindowTextLengthA(richEdit);
  POINTL last = {}, before = {};
  SendMessageA(richEdit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last), length - 1);
  const LRESULT lines = SendMessageA(richEdit, EM_GETLINECOUNT, 0, 0);
  ASSERT_GT(lines, 1);
  SendMessageA(richEdit, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&before),
               SendMessageA(richEdit, EM_LINEINDEX, lines - 2, 0));
  const int lineHeight = last.y - before.y;
  EXPECT_GT(lineHeight, 0);
  EXPECT_LE(last.y + lineHeight, text.bottom - text.top) << "the last line is cut";
}

// What a window shows in its client area, read back from the display.
std::unique_ptr<TDibCanvas> ClientArea(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  auto canvas = std::make_unique<TDibCanvas>(client.right, client.bottom);
  HDC dc = GetDC(window);
  BitBlt(canvas->DC(), 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  ReleaseDC(window, dc);
  return canvas;
}

// The splash picture shows at the form's resolution, smoothly: each pixel's colour lies
// between those of the picture's pixels around its centre, and away from 96 pixels per
// inch some are mixed from them.
void ExpectPictureScaledSmoothly(TFormServicePack& form) {
  TImage& image = *form.Imasplash;
  const std::vector<uint32_t> picture = image.Picture().Pixels();
  const int width = image.Picture().Width(), height = image.Picture().Height();
  const std::unique_ptr<TDibCanvas> shown = ClientArea(image.Handle());
  const int shownWidth = shown->Width(), shownHeight = shown->Height();
  const uint32_t* pixels = shown->Pixels();
  int outside = 0, mixed = 0;
  for (int y = 0; y < shownHeight; ++y) {
    for (int x = 0; x < shownWidth; ++x) {
      // The picture's pixels whose centres lie nearest around this pixel's centre.
      const double px = (x + 0.5) * width / shownWidth - 0.5;
      const double py = (y + 0.5) * height / shownHeight - 0.5;
      const int x0 = std::clamp(static_cast<int>(std::floor(px)), 0, width - 1);
      const int y0 = std::clamp(static_cast<int>(std::floor(py)), 0, height - 1);
      const uint32_t around[] = {
          picture[y0 * width + x0], picture[y0 * width + std::min(x0 + 1, width - 1)],
          picture[std::min(y0 + 1, height - 1) * width + x0],
          picture[std::min(y0 + 1, height - 1) * width + std::min(x0 + 1, width - 1)]};
      const uint32_t pixel = pixels[y * shownWidth + x] & 0xFFFFFF;
      bool between = true;
      for (int shift = 0; shift <= 16; shift += 8) {
        int low = 255, high = 0;
        for (uint32_t a : around) {
          low = std::min<int>(low, (a >> shift) & 0xFF);
          high = std::max<int>(high, (a >> shift) & 0xFF);
        }
        const int channel = (pixel >> shift) & 0xFF;
        between = between && channel >= low - 1 && channel <= high + 1;
      }
      outside += !between;
      mixed += std::find(std::begin(around), std::end(around), pixel) == std::end(around);
    }
  }
  EXPECT_EQ(outside, 0) << "pixels of a colour that the picture has not there";
  if (form.PixelsPerInch() == 96) {
    EXPECT_EQ(mixed, 0) << "at 96 pixels per inch the picture shows as it is";
  } else {
    EXPECT_GT(mixed, shownWidth) << "no smooth edges";
  }
}

// How many columns of the pixels hold the green of the Install glyph's disc.
int GreenColumns(const uint32_t* pixels, int width, int height) {
  int columns = 0;
  for (int x = 0; x < width; ++x) {
    bool green = false;
    for (int y = 0; y < height && !green; ++y) {
      const int r = (pixels[y * width + x] >> 16) & 0xFF, g = (pixels[y * width + x] >> 8) & 0xFF,
                b = pixels[y * width + x] & 0xFF;
      green = g > r + 60 && g > b + 60;
    }
    columns += green;
  }
  return columns;
}

// The Install button shows its glyph at the form's resolution.
void ExpectGlyphScaled(TFormServicePack& form) {
  TBitmapData& glyph = form.butstart->Glyph();
  const std::vector<uint32_t> designed = glyph.Pixels();
  const int designedColumns = GreenColumns(designed.data(), glyph.Width(), glyph.Height());
  ASSERT_GT(designedColumns, 8);
  const std::unique_ptr<TDibCanvas> shown = ClientArea(form.butstart->Handle());
  const TExpectedLayout expected(form.PixelsPerInch());
  EXPECT_NEAR(GreenColumns(shown->Pixels(), shown->Width(), shown->Height()),
              expected.Edge(designedColumns), 2);
}

// A window's client area, as ClientArea read it, as a .bmp file of 32 bits per pixel.
void WriteScreenshot(const std::unique_ptr<TDibCanvas>& canvas, const std::string& path) {
  const uint32_t pixelBytes = static_cast<uint32_t>(canvas->Width() * canvas->Height() * 4);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + pixelBytes;
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = canvas->Width();
  info.biHeight = -canvas->Height();  // top-down, as the canvas holds them
  info.biPlanes = 1;
  info.biBitCount = 32;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  bytes.append(reinterpret_cast<const char*>(canvas->Pixels()), pixelBytes);
  WriteAll(path, bytes);
}

// A colour scheme as HKCU\Control Panel\Colors holds it: a theme's window and text
// colours, which ButtonFace and ButtonText take too, and whether the window takes the
// system's colours in it while Windows' high contrast is off (as always under Wine).
struct TScheme {
  const char* Name;
  COLORREF Window, WindowText;
  bool TakenByTheWindow;
};

constexpr TScheme kSchemes[] = {
    {"High Contrast Black", RGB(0, 0, 0), RGB(255, 255, 255), true},
    {"High Contrast #1", RGB(0, 0, 0), RGB(255, 255, 0), true},
    {"High Contrast White", RGB(255, 255, 255), RGB(0, 0, 0), false},
    {"Aquatic", RGB(32, 32, 32), RGB(255, 255, 255), true},
    {"Dusk", RGB(45, 50, 54), RGB(182, 246, 240), true},
    {"Desert", RGB(255, 250, 239), RGB(61, 61, 61), false},
};

const TScheme* SchemeNamed(const std::string& name) {
  for (const TScheme& scheme : kSchemes) {
    if (name == scheme.Name) return &scheme;
  }
  return nullptr;
}

// The colours of a scheme for the life of the scope, set with SetSysColors and put back
// as they were, also when the test fails. Windows shows them at once in every program;
// Wine in this process and in the programs started afterwards, not in running ones.
class TSystemColors {
 public:
  TSystemColors() {
    for (int i = 0; i < kCount; ++i) FFormer[i] = GetSysColor(kElements[i]);
  }
  ~TSystemColors() { SetSysColors(kCount, kElements, FFormer); }
  TSystemColors(const TSystemColors&) = delete;
  TSystemColors& operator=(const TSystemColors&) = delete;

  void Set(const TScheme& scheme) {
    EXPECT_TRUE(SetSysColors(kCount, kElements, ColorsOf(scheme).data()))
        << "error " << GetLastError();
  }
  // Whether this process sees the scheme's colours.
  static bool Shown(const TScheme& scheme) {
    const std::array<COLORREF, kCount> colors = ColorsOf(scheme);
    for (int i = 0; i < kCount; ++i) {
      if (GetSysColor(kElements[i]) != colors[i]) return false;
    }
    return true;
  }

 private:
  static constexpr int kCount = 4;
  static constexpr INT kElements[kCount] = {COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE,
                                            COLOR_BTNTEXT};
  static std::array<COLORREF, kCount> ColorsOf(const TScheme& scheme) {
    return {scheme.Window, scheme.WindowText, scheme.Window, scheme.WindowText};
  }

  COLORREF FFormer[kCount];
};

// Windows' high contrast, as SPI_GETHIGHCONTRAST tells it.
bool HighContrastOn() {
  HIGHCONTRASTA contrast = {sizeof contrast, 0, nullptr};
  return SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON);
}

// Windows' high contrast on for the life of the scope, as a person turns it on for the
// session: not written to the profile (no SPIF_UPDATEINIFILE), and off again when the
// scope ends, also when a check fails. Where it was on already, it stays so.
class THighContrast {
 public:
  THighContrast() {
    if (HighContrastOn()) return;
    HIGHCONTRASTA contrast = {sizeof contrast, 0, nullptr};
    SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0);
    FFormerFlags = contrast.dwFlags;
    contrast = {sizeof contrast, FFormerFlags | HCF_HIGHCONTRASTON, nullptr};
    FTurnedOn =
        SystemParametersInfoA(SPI_SETHIGHCONTRAST, sizeof contrast, &contrast, SPIF_SENDCHANGE);
    FError = FTurnedOn ? 0 : GetLastError();
  }
  ~THighContrast() {
    if (!FTurnedOn) return;
    HIGHCONTRASTA contrast = {sizeof contrast, FFormerFlags & ~HCF_HIGHCONTRASTON, nullptr};
    SystemParametersInfoA(SPI_SETHIGHCONTRAST, sizeof contrast, &contrast, SPIF_SENDCHANGE);
  }
  THighContrast(const THighContrast&) = delete;
  THighContrast& operator=(const THighContrast&) = delete;

  // The system's error when it could not be turned on.
  DWORD Error() const { return FError; }

 private:
  DWORD FFormerFlags = 0;
  bool FTurnedOn = false;
  DWORD FError = 0;
};

// What the window must show: the colours of its design, or the system's window colours.
struct TShownColors {
  COLORREF Background;  // of the window, its labels and the welcome text
  COLORREF Title;
  COLORREF Text;  // of the welcome text and the percentage
};

TShownColors ColorsToShow(bool system) {
  const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  if (system) return {GetSysColor(COLOR_WINDOW), text, text};
  return {RGB(224, 224, 208), RGB(0, 0, 128), text};
}

TRgb RgbOfPixel(uint32_t pixel) {
  return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
          static_cast<uint8_t>(pixel)};
}

// Within a box of a screenshot: the most frequent colour, and the pixel farthest from it
// by contrast ratio.
struct TBoxColors {
  uint32_t Background = 0;
  uint32_t Text = 0;
  double Contrast = 1;
};

TBoxColors ColorsWithin(TDibCanvas& shot, const RECT& box) {
  std::map<uint32_t, int> counts;
  const uint32_t* pixels = shot.Pixels();
  for (int y = std::max<int>(box.top, 0); y < std::min<int>(box.bottom, shot.Height()); ++y) {
    for (int x = std::max<int>(box.left, 0); x < std::min<int>(box.right, shot.Width()); ++x) {
      ++counts[pixels[y * shot.Width() + x] & 0xFFFFFF];
    }
  }
  TBoxColors colors;
  int most = 0;
  for (const auto& [color, count] : counts) {
    if (count > most) {
      most = count;
      colors.Background = color;
    }
  }
  for (const auto& [color, count] : counts) {
    const double contrast = ContrastRatio(RgbOfPixel(color), RgbOfPixel(colors.Background));
    if (contrast > colors.Contrast) {
      colors.Contrast = contrast;
      colors.Text = color;
    }
  }
  return colors;
}

// The colours that the window chose, and what one screenshot of it shows: within the box
// of each text, the most frequent colour is the background that it chose, and the pixel
// farthest from that is the text colour that it chose, standing at 4.5:1 or more.
void ExpectColorsShown(TFormServicePack& form, bool system,
                       const std::unique_ptr<TDibCanvas>& shot) {
  EXPECT_EQ(form.UsesSystemColors(), system);
  const TShownColors expected = ColorsToShow(system);
  LOGBRUSH brush = {};
  EXPECT_EQ(GetObjectA(form.BackgroundBrush(), sizeof brush, &brush),
            static_cast<int>(sizeof brush));
  EXPECT_EQ(brush.lbColor, expected.Background) << "the background's brush";
  const struct {
    TControl* control;
    COLORREF text;
  } texts[] = {
      {form.Label1, expected.Title},
      {form.RichEdit1, expected.Text},
      {form.Labprog, expected.Text},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.control->Name());
    const TBoxColors shown = ColorsWithin(*shot, gui::ClientRectOf(t.control->Handle()));
    EXPECT_EQ(shown.Background, RGBToPixel(expected.Background)) << "the background";
    EXPECT_EQ(shown.Text, RGBToPixel(t.text)) << "the text";
    EXPECT_GE(shown.Contrast, kReadableContrast);
  }
}

// The resolution that Wine reads when a program starts: the current user's LogPixels and
// the current hardware profile's. Set for the life of the scope, and put back as it was
// (also when the test fails) once the program that needs it has started, so that suites
// running meanwhile in other processes see the prefix as it was.
class TDisplayResolution {
 public:
  explicit TDisplayResolution(DWORD pixelsPerInch) {
    for (TSetting& setting : FSettings) {
      DWORD size = sizeof setting.Former;
      setting.Existed = RegGetValueA(setting.Root, setting.Key, "LogPixels", RRF_RT_REG_DWORD,
                                     nullptr, &setting.Former, &size) == ERROR_SUCCESS;
      Write(setting, &pixelsPerInch);
    }
  }
  ~TDisplayResolution() { Restore(); }
  TDisplayResolution(const TDisplayResolution&) = delete;
  TDisplayResolution& operator=(const TDisplayResolution&) = delete;

  void Restore() {
    for (TSetting& setting : FSettings) Write(setting, setting.Existed ? &setting.Former : nullptr);
  }

 private:
  struct TSetting {
    HKEY Root;
    const char* Key;
    bool Existed = false;
    DWORD Former = 0;
  };
  // Sets the value, or removes it for none.
  static void Write(const TSetting& setting, const DWORD* value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(setting.Root, setting.Key, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS)
        << setting.Key;
    if (value) {
      EXPECT_EQ(RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(value),
                               sizeof *value),
                ERROR_SUCCESS);
    } else {
      RegDeleteValueA(key, "LogPixels");
    }
    RegCloseKey(key);
  }

  TSetting FSettings[2] = {
      {HKEY_CURRENT_USER, "Control Panel\\Desktop"},
      {HKEY_LOCAL_MACHINE,
       "System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts"}};
};

// The environment through which a run of this suite at a resolution learns it, and the
// event that it sets once it has started with it.
constexpr const char* kResolutionVariable = "WINDOW_TEST_PIXELS_PER_INCH";
constexpr const char* kStartedVariable = "WINDOW_TEST_STARTED";
constexpr const char* kSchemeVariable = "WINDOW_TEST_SCHEME";

// What a run of this suite in a process of its own printed, and how it ended.
struct TChildRun {
  DWORD ExitCode = STILL_ACTIVE;
  std::string Output;
};

// The switch with which this suite runs one check of the window at the display's
// resolution and nothing else, named after it: its entry for RunAtResolution.
constexpr const char* kAtResolutionSwitch = "--window-at-the-displays-resolution=";
constexpr const char* kDesignScaled = "design-scaled";
constexpr const char* kFitsTheWorkArea = "fits-the-work-area";

// Runs this suite with kAtResolutionSwitch and check in a new process with the display
// at pixelsPerInch and the system's colours of scheme, if one is given, which are put back
// as soon as the process has started with them.
TChildRun RunAtResolution(int pixelsPerInch, const std::string& check,
                          const TScheme* scheme = nullptr) {
  TChildRun run;
  const std::string started = "WindowTestStarted." + std::to_string(GetCurrentProcessId());
  const TOwnedHandle event(CreateEventA(nullptr, TRUE, FALSE, started.c_str()));
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!event || !CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
    ADD_FAILURE() << "no event or pipe: error " << GetLastError();
    return run;
  }
  const TOwnedHandle output(readEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = writeEnd;
  std::string commandLine = "\"" + ExecutablePath() + "\" " + kAtResolutionSwitch + check;
  PROCESS_INFORMATION process = {};
  BOOL created;
  {
    TDisplayResolution display(static_cast<DWORD>(pixelsPerInch));
    std::optional<TSystemColors> colors;
    if (scheme) {
      colors.emplace();
      colors->Set(*scheme);
      SetEnvironmentVariableA(kSchemeVariable, scheme->Name);
    }
    SetEnvironmentVariableA(kResolutionVariable, std::to_string(pixelsPerInch).c_str());
    SetEnvironmentVariableA(kStartedVariable, started.c_str());
    created = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process);
    SetEnvironmentVariableA(kResolutionVariable, nullptr);
    SetEnvironmentVariableA(kStartedVariable, nullptr);
    SetEnvironmentVariableA(kSchemeVariable, nullptr);
    CloseHandle(writeEnd);
    if (!created) {
      ADD_FAILURE() << "the suite does not start again: error " << GetLastError();
      return run;
    }
    // Until it has started with the resolution, or has ended without.
    const HANDLE either[] = {event.get(), process.hProcess};
    WaitForMultipleObjects(2, either, FALSE, 60000);
  }
  const TOwnedHandle child(process.hProcess);
  CloseHandle(process.hThread);
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(output.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    run.Output.append(buffer, read);
  }
  if (WaitForSingleObject(child.get(), 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(child.get(), &run.ExitCode);
  }
  return run;
}

// The numbers on the line of output that begins with label.
std::vector<LRESULT> NumbersAfter(const std::string& output, const std::string& label) {
  std::vector<LRESULT> numbers;
  const size_t at = output.find(label);
  if (at == std::string::npos) return numbers;
  std::istringstream line(output.substr(at + label.size(), output.find('\n', at) - at));
  for (LRESULT number; line >> number;) numbers.push_back(number);
  return numbers;
}

constexpr const char* kLineStartsLabel = "Welcome text lines start at:";
constexpr const char* kScreenshotLabel = "The window";

// Shows the line of a run's output that names its screenshot, if it has one.
void PassOnScreenshotLine(const std::string& output) {
  const size_t line = output.find(kScreenshotLabel);
  if (line != std::string::npos) {
    std::cout << output.substr(line, output.find('\n', line) - line) << std::endl;
  }
}

// Makes form from the resource and shows it, its bar and label visible as the Install
// command shows them.
void ShowFromResource(TFormServicePack& form) {
  ReadFormResource(form, "TFORMSERVICEPACK");
  form.CreateHandle();
  form.Show();
  gui::PumpMessages();
  form.pbar->SetVisible(true);
  form.Labprog->SetVisible(true);
}

// Checks that the form shows its design at pixelsPerInch: the boxes scaled from the
// design, the texts that fit, the pictures scaled smoothly.
void ExpectShownAsDesignedAt(TFormServicePack& form, int pixelsPerInch) {
  ExpectLayoutAt(form, pixelsPerInch);
  ExpectTextsFit(form);
  gui::PumpMessages();
  ExpectPictureScaledSmoothly(form);
  ExpectGlyphScaled(form);
}

// The frame of the window's styles at pixelsPerInch, as Windows foresees it.
SIZE FrameFor(HWND window, int pixelsPerInch) {
  using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  const auto adjust = ProcAddress<TAdjustWindowRectExForDpi>(GetModuleHandleA("user32.dll"),
                                                             "AdjustWindowRectExForDpi");
  RECT frame = {};
  const DWORD style = GetWindowLongA(window, GWL_STYLE);
  const DWORD exStyle = GetWindowLongA(window, GWL_EXSTYLE);
  if (!adjust || !adjust(&frame, style, FALSE, exStyle, pixelsPerInch)) {
    EXPECT_TRUE(AdjustWindowRectEx(&frame, style, FALSE, exStyle));
  }
  return {frame.right - frame.left, frame.bottom - frame.top};
}

// The frame of the window as it is drawn.
SIZE DrawnFrameOf(HWND window) {
  RECT frame, client;
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  return {frame.right - frame.left - client.right, frame.bottom - frame.top - client.bottom};
}

// The form on a monitor of monitorPixelsPerInch, whose frame adds frame to the client area,
// is laid out at the largest resolution, up to the monitor's, at which the whole window fits
// its work area: at the next larger one it would not. Nothing is below the design's own.
void ExpectLaidOutAtTheLargestThatFits(TFormServicePack& form, int monitorPixelsPerInch,
                                       SIZE frame) {
  const int pixelsPerInch = form.PixelsPerInch();
  EXPECT_LE(pixelsPerInch, monitorPixelsPerInch);
  EXPECT_GE(pixelsPerInch, 96);
  if (pixelsPerInch < monitorPixelsPerInch) {
    const TExpectedLayout larger(pixelsPerInch + 1);
    const RECT work = WorkAreaOf(form.Handle());
    EXPECT_TRUE(larger.Edge(452) + frame.cx > work.right - work.left ||
                larger.Edge(328) + frame.cy > work.bottom - work.top)
        << "the window would fit at " << pixelsPerInch + 1 << " pixels per inch";
  }
}

// The whole window lies in its monitor's work area, caption included, and Install and Quit
// can be clicked: what the screen shows at their centres is they.
void ExpectOnScreenWithItsButtonsReachable(TFormServicePack& form) {
  const RECT work = WorkAreaOf(form.Handle());
  RECT window;
  GetWindowRect(form.Handle(), &window);
  EXPECT_GE(window.left, work.left);
  EXPECT_GE(window.top, work.top);
  EXPECT_LE(window.right, work.right);
  EXPECT_LE(window.bottom, work.bottom);
  for (TBitBtn* button : {form.butstart, form.butquit}) {
    SCOPED_TRACE(button->Caption());
    RECT rect;
    GetWindowRect(button->Handle(), &rect);
    const POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    EXPECT_TRUE(PtInRect(&work, centre));
    EXPECT_EQ(WindowFromPoint(centre), button->Handle());
  }
}

// In a process that RunAtResolution started: checks that Wine took the display's
// resolution and the scheme of colours that it was started with, tells RunAtResolution
// so, and gives them (no scheme: the prefix's own colours).
void StartedAtTheDisplaysResolution(int& pixelsPerInch, const TScheme*& scheme) {
  const char* resolution = std::getenv(kResolutionVariable);
  ASSERT_TRUE(resolution) << "runs in a process that RunAtResolution starts";
  pixelsPerInch = std::atoi(resolution);
  {
    TScreenDC screen;
    ASSERT_EQ(GetDeviceCaps(screen.DC(), LOGPIXELSY), pixelsPerInch)
        << "Wine took another LogPixels";
  }
  scheme = nullptr;
  if (const char* name = std::getenv(kSchemeVariable)) {
    scheme = SchemeNamed(name);
    ASSERT_TRUE(scheme) << name;
    // Read before the colours are put back.
    ASSERT_TRUE(TSystemColors::Shown(*scheme)) << "Wine took other colours than " << name;
  }
  const TOwnedHandle started(OpenEventA(EVENT_MODIFY_STATE, FALSE, std::getenv(kStartedVariable)));
  ASSERT_TRUE(started);
  SetEvent(started.get());
}

// Runs in a process that RunAtResolution started: the window at the display's resolution,
// in the colours of the scheme that it names, or in the prefix's own.
void ShowWindowAtTheDisplaysResolution() {
  int pixelsPerInch = 0;
  const TScheme* scheme = nullptr;
  StartedAtTheDisplaysResolution(pixelsPerInch, scheme);
  if (testing::Test::HasFatalFailure()) return;

  TFormServicePack form(nullptr);
  ShowFromResource(form);
  ExpectShownAsDesignedAt(form, pixelsPerInch);
  std::cout << kLineStartsLabel;
  for (LRESULT start : WrappedLineStarts(form.RichEdit1->Handle())) std::cout << " " << start;
  std::cout << std::endl;
  const std::unique_ptr<TDibCanvas> shot = ClientArea(form.Handle());
  ExpectColorsShown(form, scheme && scheme->TakenByTheWindow, shot);
  if (scheme || pixelsPerInch == 144) {
    const std::string in = scheme ? std::string(" in ") + scheme->Name : "";
    std::string name = "window" + in + " at " + std::to_string(pixelsPerInch) + " dpi.bmp";
    name.erase(std::remove(name.begin(), name.end(), '#'), name.end());
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string screenshot = KitFile(name);
    WriteScreenshot(shot, screenshot);
    std::cout << kScreenshotLabel << in << " at " << pixelsPerInch
              << " pixels per inch: " << screenshot << std::endl;
  }
}

// Runs in a process that RunAtResolution started, at a resolution where the design may
// overflow the screen: the window laid out at the largest resolution at which it fits the
// work area, as designed there, on screen, Install and Quit within reach.
void FitWindowToTheWorkArea() {
  int pixelsPerInch = 0;
  const TScheme* scheme = nullptr;
  StartedAtTheDisplaysResolution(pixelsPerInch, scheme);
  if (testing::Test::HasFatalFailure()) return;

  TFormServicePack form(nullptr);
  ShowFromResource(form);
  EXPECT_EQ(PixelsPerInchOf(form.Handle()), pixelsPerInch);
  ExpectLaidOutAtTheLargestThatFits(form, pixelsPerInch, DrawnFrameOf(form.Handle()));
  ExpectOnScreenWithItsButtonsReachable(form);
  ExpectShownAsDesignedAt(form, form.PixelsPerInch());
  const RECT work = WorkAreaOf(form.Handle());
  std::cout << "[          ] at " << pixelsPerInch << " pixels per inch on a work area of "
            << work.right - work.left << " x " << work.bottom - work.top << ", laid out at "
            << form.PixelsPerInch() << std::endl;
}

// The one test of a run of this suite with kAtResolutionSwitch: the check it names.
class TWindowAtTheDisplaysResolution : public testing::Test {
 public:
  explicit TWindowAtTheDisplaysResolution(void (*check)()) : FCheck(check) {}

 private:
  void TestBody() override { FCheck(); }
  void (*FCheck)();
};

// Wine reads the display's resolution when a program starts: each resolution runs in a
// process of its own. The welcome text, in fonts never above the exact scale, breaks its
// lines at most where it breaks them at 96 pixels per inch.
TEST(WindowAtEachResolution, ShowsTheDesignScaledAndWrapsTheWelcomeTextAsAt96) {
  if (!UnderWine()) {
    GTEST_SKIP() << "Windows takes the display's resolution at sign-in, not when a program starts";
  }
  std::vector<LRESULT> linesAt96;
  for (const int pixelsPerInch : {96, 120, 144, 192}) {
    SCOPED_TRACE(std::to_string(pixelsPerInch) + " pixels per inch");
    const TChildRun run = RunAtResolution(pixelsPerInch, kDesignScaled);
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    PassOnScreenshotLine(run.Output);
    const std::vector<LRESULT> lines = NumbersAfter(run.Output, kLineStartsLabel);
    ASSERT_FALSE(lines.empty()) << run.Output;
    if (pixelsPerInch == 96) linesAt96 = lines;
    for (LRESULT start : lines) {
      EXPECT_TRUE(std::count(linesAt96.begin(), linesAt96.end(), start))
          << "a line of the welcome text begins at " << start << ", where none begins at 96";
    }
  }
}

// At 288 and 480 pixels per inch the design (1356 x 984 and 2260 x 1640 pixels) overflows
// the suite's display (1280 x 1024): the window is laid out at a lower resolution, at which
// it fits, and Install and Quit can be reached.
TEST(WindowAtEachResolution, WhereTheDesignOverflowsTheScreenItIsLaidOutToFitIt) {
  if (!UnderWine()) {
    GTEST_SKIP() << "Windows takes the display's resolution at sign-in, not when a program starts";
  }
  for (const int pixelsPerInch : {288, 480}) {
    SCOPED_TRACE(std::to_string(pixelsPerInch) + " pixels per inch");
    const TChildRun run = RunAtResolution(pixelsPerInch, kFitsTheWorkArea);
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    const size_t laidOut = run.Output.find("[          ] at ");
    if (laidOut != std::string::npos) {
      std::cout << run.Output.substr(laidOut, run.Output.find('\n', laidOut) - laidOut)
                << std::endl;
    }
  }
}

// On Windows, the window at the resolution that Windows gives it on this machine's display
// (the scale of its monitor), checked as each resolution is under Wine.
TEST(WindowAtTheMachinesResolution, ShowsTheDesignScaled) {
  if (UnderWine()) {
    GTEST_SKIP() << "under Wine, WindowAtEachResolution shows the window at each resolution";
  }
  TFormServicePack form(nullptr);
  ShowFromResource(form);
  const int pixelsPerInch = PixelsPerInchOf(form.Handle());
  std::cout << "[          ] the display's resolution: " << pixelsPerInch
            << " pixels per inch; the window's: " << form.PixelsPerInch() << std::endl;
  ExpectLaidOutAtTheLargestThatFits(form, pixelsPerInch, DrawnFrameOf(form.Handle()));
  ExpectOnScreenWithItsButtonsReachable(form);
  ExpectShownAsDesignedAt(form, form.PixelsPerInch());
  // In the machine's own colours, whichever the window chose.
  ExpectColorsShown(form, form.UsesSystemColors(), ClientArea(form.Handle()));
}

// Wine reads the system's colours when a program starts, as it reads the resolution: each
// scheme runs in a process of its own, started while SetSysColors has set it. There the
// window takes the system's colours, since its design's would hide its texts.
TEST(WindowInAContrastScheme, TakesTheSystemsColoursWhereTheDesignsWouldHideItsTexts) {
  if (!UnderWine()) {
    GTEST_SKIP() << "Windows shows new system colours in running programs at once: the live "
                    "test and the one in high contrast show the window there";
  }
  const struct {
    const char* scheme;
    int pixelsPerInch;
  } rows[] = {{"High Contrast Black", 96}, {"Dusk", 96}, {"High Contrast Black", 144}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.scheme) + " at " + std::to_string(row.pixelsPerInch));
    const TScheme* scheme = SchemeNamed(row.scheme);
    ASSERT_TRUE(scheme);
    ASSERT_TRUE(scheme->TakenByTheWindow);
    const TChildRun run = RunAtResolution(row.pixelsPerInch, kDesignScaled, scheme);
    EXPECT_EQ(run.ExitCode, 0u) << run.Output;
    PassOnScreenshotLine(run.Output);
  }
}

// The system's colours changed while the window is open, 20 times: after each change the
// window shows the new colours, or its design's where these hide no text, and the brush
// of the former colours is gone (asked of the brush itself: GetGuiResources, which would
// count it, is a stub under Wine). High contrast turned on or off makes it decide again
// too.
TEST_F(WindowTest, FollowsEachChangeOfTheSystemsColoursAndFreesTheFormerBrush) {
  ShowForm();
  Form->pbar->SetVisible(true);
  Form->Labprog->SetVisible(true);
  Form->SetProgress(50);
  const bool highContrast = HighContrastOn();
  TSystemColors colors;
  for (int change = 0; change < 20; ++change) {
    const TScheme& scheme = kSchemes[change % std::size(kSchemes)];
    SCOPED_TRACE("change " + std::to_string(change + 1) + " to " + scheme.Name);
    HBRUSH former = Form->BackgroundBrush();
    colors.Set(scheme);
    ASSERT_TRUE(TSystemColors::Shown(scheme));
    EXPECT_EQ(GetObjectType(former), 0u) << "the brush of the former colours is not freed";
    gui::PumpMessages();
    ExpectColorsShown(*Form, scheme.TakenByTheWindow || highContrast, ClientArea(Form->Handle()));

    former = Form->BackgroundBrush();
    SendMessageA(Form->Handle(), WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
    EXPECT_EQ(GetObjectType(former), 0u) << "the brush before high contrast changed is not freed";
    EXPECT_EQ(GetObjectType(Form->BackgroundBrush()), static_cast<DWORD>(OBJ_BRUSH));
    EXPECT_EQ(Form->UsesSystemColors(), scheme.TakenByTheWindow || highContrast);
  }
}

// Windows' own high contrast, turned on while the window is open, as a person does it:
// the window takes the system's colours, its texts readable in a screenshot that stays
// beside the suite (window_in_high_contrast.bmp). High contrast is off again afterwards.
TEST_F(WindowTest, InWindowsHighContrastTakesTheSystemsColours) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine's SPI_GETHIGHCONTRAST always answers off, and SPI_SETHIGHCONTRAST "
                    "fails there (1439)";
  }
  ShowForm();
  Form->pbar->SetVisible(true);
  Form->Labprog->SetVisible(true);
  Form->SetProgress(50);
  const THighContrast contrast;
  ASSERT_TRUE(HighContrastOn()) << "high contrast does not go on: error " << contrast.Error();
  // Windows changes the theme and its colours, and then tells the windows: until the
  // window shows the colours that the system has now.
  const auto shows = [&] {
    LOGBRUSH brush = {};
    return Form->UsesSystemColors() &&
           GetObjectA(Form->BackgroundBrush(), sizeof brush, &brush) ==
               static_cast<int>(sizeof brush) &&
           brush.lbColor == GetSysColor(COLOR_WINDOW);
  };
  const DWORD deadline = GetTickCount() + 60000;
  for (gui::PumpMessages(); !shows() && GetTickCount() < deadline; gui::PumpMessages()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, deadline - GetTickCount(), QS_ALLINPUT);
  }
  ASSERT_TRUE(shows()) << "the window did not take the colours of high contrast";
  const std::unique_ptr<TDibCanvas> shot = ClientArea(Form->Handle());
  const std::string screenshot = KitFile("window_in_high_contrast.bmp");
  WriteScreenshot(shot, screenshot);
  std::cout << kScreenshotLabel << " in high contrast: " << screenshot << std::endl;
  ExpectColorsShown(*Form, true, shot);
}

TEST_F(WindowTest, ChangingTheResolutionLaysTheDesignOutAgainAndFreesTheOldFonts) {
  ShowForm();
  ASSERT_EQ(Form->PixelsPerInch(), 96) << "the prefix's display is not at 96 pixels per inch";
  HWND window = Form->Handle();
  RECT designed, client;
  GetWindowRect(window, &designed);
  GetClientRect(window, &client);
  // Where the window stands, with the design's client area at 144 and the frame that
  // Wine draws: it keeps the frame of the system's resolution in a message sent by hand.
  const int frameWidth = designed.right - designed.left - client.right;
  const int frameHeight = designed.bottom - designed.top - client.bottom;
  const TExpectedLayout expected(144);
  const RECT at144 = {designed.left, designed.top, designed.left + expected.Edge(452) + frameWidth,
                      designed.top + expected.Edge(328) + frameHeight};
  SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&at144));
  RECT taken;
  GetWindowRect(window, &taken);
  EXPECT_TRUE(EqualRect(&taken, &at144)) << "the suggested rectangle";
  ExpectLayoutAt(*Form, 144);
  const HFONT fontsAt144[] = {Form->Font().Handle(144), Form->Label1->Font().Handle(144)};
  for (HFONT font : fontsAt144) EXPECT_EQ(GetObjectType(font), static_cast<DWORD>(OBJ_FONT));

  SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&designed));
  ExpectLayoutAt(*Form, 96);
  for (HFONT font : fontsAt144) EXPECT_EQ(GetObjectType(font), 0u) << "a font of 144 not freed";
}

// Under per-monitor awareness of version 1 (Windows 10 1607) Windows suggests the new size
// from the frame as it was, and draws the frame as it may: the client area is the design's
// at the new resolution all the same, where Windows suggests.
TEST_F(WindowTest, AtANewResolutionTheClientAreaIsTheDesignsWhateverTheFrameMeasures) {
  ShowForm();
  HWND window = Form->Handle();
  RECT designed;
  GetWindowRect(window, &designed);
  const SIZE frame = DrawnFrameOf(window);
  for (const int pixelsPerInch : {120, 144, 192}) {
    const TExpectedLayout expected(pixelsPerInch);
    for (const int shortBy : {4, -3, 0}) {
      SCOPED_TRACE(std::to_string(pixelsPerInch) + " pixels per inch, suggested " +
                   std::to_string(shortBy) + " pixels short");
      const RECT suggested = {designed.left + 10, designed.top + 5,
                              designed.left + 10 + expected.Edge(452) + frame.cx - shortBy,
                              designed.top + 5 + expected.Edge(328) + frame.cy - shortBy};
      SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(pixelsPerInch, pixelsPerInch),
                   reinterpret_cast<LPARAM>(&suggested));
      ExpectLayoutAt(*Form, pixelsPerInch);
      RECT client, taken;
      GetClientRect(window, &client);
      GetWindowRect(window, &taken);
      EXPECT_EQ(client.right, expected.Edge(452));
      EXPECT_EQ(client.bottom, expected.Edge(328));
      EXPECT_EQ(taken.left, suggested.left);
      EXPECT_EQ(taken.top, suggested.top);
    }
  }
}

// Moved to a monitor where the design at the monitor's resolution would overflow the
// screen, the window is laid out at the largest resolution at which it fits, on screen.
TEST_F(WindowTest, AtANewResolutionWhereTheDesignOverflowsTheScreenItIsLaidOutToFitIt) {
  ShowForm();
  HWND window = Form->Handle();
  RECT designed;
  GetWindowRect(window, &designed);
  for (const int pixelsPerInch : {288, 480}) {
    SCOPED_TRACE(std::to_string(pixelsPerInch) + " pixels per inch");
    const TExpectedLayout expected(pixelsPerInch);
    const SIZE frame = FrameFor(window, pixelsPerInch);
    // Where Windows would put the design at that resolution, from where the window is.
    const RECT suggested = {designed.left, designed.top,
                            designed.left + expected.Edge(452) + frame.cx,
                            designed.top + expected.Edge(328) + frame.cy};
    SIZE asked = {};
    EXPECT_TRUE(
        SendMessageA(window, WM_GETDPISCALEDSIZE, pixelsPerInch, reinterpret_cast<LPARAM>(&asked)));
    SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(pixelsPerInch, pixelsPerInch),
                 reinterpret_cast<LPARAM>(&suggested));
    ExpectLaidOutAtTheLargestThatFits(*Form, pixelsPerInch, frame);
    ExpectLayoutAt(*Form, Form->PixelsPerInch());
    ExpectOnScreenWithItsButtonsReachable(*Form);
    // Windows is told the size of the window that fits.
    const TExpectedLayout fitted(Form->PixelsPerInch());
    EXPECT_EQ(asked.cx, fitted.Edge(452) + frame.cx);
    EXPECT_EQ(asked.cy, fitted.Edge(328) + frame.cy);
  }
  SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&designed));
  ExpectLayoutAt(*Form, 96);
  RECT taken;
  GetWindowRect(window, &taken);
  EXPECT_TRUE(EqualRect(&taken, &designed)) << "where it fits, where Windows suggests";
}

TEST_F(WindowTest, AsksWindowsForTheDesignsSizeAtANewResolution) {
  HWND window = Form->Handle();
  using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  const auto adjust = ProcAddress<TAdjustWindowRectExForDpi>(GetModuleHandleA("user32.dll"),
                                                             "AdjustWindowRectExForDpi");
  ASSERT_TRUE(adjust);
  for (const int pixelsPerInch : {120, 144, 192}) {
    SCOPED_TRACE(pixelsPerInch);
    const TExpectedLayout expected(pixelsPerInch);
    RECT frame = {0, 0, expected.Edge(452), expected.Edge(328)};
    ASSERT_TRUE(adjust(&frame, GetWindowLongA(window, GWL_STYLE), FALSE,
                       GetWindowLongA(window, GWL_EXSTYLE), pixelsPerInch));
    SIZE size = {};
    EXPECT_TRUE(
        SendMessageA(window, WM_GETDPISCALEDSIZE, pixelsPerInch, reinterpret_cast<LPARAM>(&size)));
    EXPECT_NEAR(size.cx, frame.right - frame.left, 1);
    EXPECT_NEAR(size.cy, frame.bottom - frame.top, 1);
  }
}

// The calling thread's awareness of the display's resolution, for the life of the scope
// (SetThreadDpiAwarenessContext, Windows 10 1607 and later): the windows that it makes
// meanwhile keep it.
class TThreadDpiAwareness {
 public:
  explicit TThreadDpiAwareness(DPI_AWARENESS_CONTEXT context) {
    using TSet = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    FSet = ProcAddress<TSet>(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext");
    if (FSet) FFormer = FSet(context);
  }
  ~TThreadDpiAwareness() {
    if (FFormer) FSet(FFormer);
  }
  TThreadDpiAwareness(const TThreadDpiAwareness&) = delete;
  TThreadDpiAwareness& operator=(const TThreadDpiAwareness&) = delete;

  // Whether this Windows has the awareness that the scope asked for.
  bool Taken() const { return FFormer != nullptr; }
  // Whether this Windows sets a thread's awareness at all.
  bool Settable() const { return FSet != nullptr; }

 private:
  DPI_AWARENESS_CONTEXT(WINAPI* FSet)(DPI_AWARENESS_CONTEXT) = nullptr;
  DPI_AWARENESS_CONTEXT FFormer = nullptr;
};

// The EnableNonClientDpiScaling that the window calls, replaced by one that records which
// windows asked, for the life of the scope.
class TFrameScalingRecorder {
 public:
  explicit TFrameScalingRecorder(bool userHasIt = true)
      : FFormer(SetEnableNonClientDpiScaling(userHasIt ? Record : nullptr)) {
    Asked().clear();
  }
  ~TFrameScalingRecorder() { SetEnableNonClientDpiScaling(FFormer); }
  TFrameScalingRecorder(const TFrameScalingRecorder&) = delete;
  TFrameScalingRecorder& operator=(const TFrameScalingRecorder&) = delete;

  static std::vector<HWND>& Asked() {
    static std::vector<HWND> asked;
    return asked;
  }

 private:
  static BOOL WINAPI Record(HWND window) {
    Asked().push_back(window);
    return TRUE;
  }

  const TEnableNonClientDpiScaling FFormer;
};

// Under per-monitor awareness of version 1 (Windows 10 1607) the window asks Windows to
// draw its frame and caption at the monitor's resolution, which version 2 and the system's
// scale do anyway. The program's manifest asks for version 2 where Windows has it: here the
// test's thread takes each awareness, and records the window's call instead of Wine's.
TEST(FrameScaling, UnderPerMonitorAwarenessOfVersion1TheWindowAsksForItsFrameScaled) {
  const struct {
    const char* what;
    DPI_AWARENESS_CONTEXT awareness;
    bool userHasIt, asks;
  } cases[] = {
      {"per monitor, version 1", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, true, true},
      {"per monitor, version 1, without the call", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, false,
       false},
      {"per monitor, version 2", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, true, false},
      {"the system's resolution", DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TThreadDpiAwareness awareness(c.awareness);
    if (!awareness.Settable()) {
      GTEST_SKIP() << "Windows before 10 1607 has no awareness of the resolution per thread";
    }
    if (!awareness.Taken()) {
      // Windows 10 1607 and Wine 8 have no version 2; version 1 is wherever a thread has
      // an awareness of its own.
      EXPECT_NE(c.awareness, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
      std::cout << "[          ] " << c.what << ": not here" << std::endl;
      continue;
    }
    const TFrameScalingRecorder recorder(c.userHasIt);
    TFormServicePack form(nullptr);
    ReadFormResource(form, "TFORMSERVICEPACK");
    form.CreateHandle();
    EXPECT_EQ(TFrameScalingRecorder::Asked(),
              c.asks ? std::vector<HWND>{form.Handle()} : std::vector<HWND>{});
  }
}

// Windows draws the frame of the window made under per-monitor awareness of version 1 at
// the monitor's resolution, since the window asks it to; its client area is the design's.
TEST(FrameScaling, UnderPerMonitorAwarenessOfVersion1WindowsDrawsTheFrameAtTheMonitors) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine draws every window's frame at the display's one resolution, "
                    "whatever the window asks";
  }
  const TThreadDpiAwareness awareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  if (!awareness.Taken()) {
    GTEST_SKIP() << "Windows before 10 1607 has no per-monitor awareness of version 1";
  }
  TFormServicePack form(nullptr);
  ReadFormResource(form, "TFORMSERVICEPACK");
  form.CreateHandle();
  const int monitorPixelsPerInch = PixelsPerInchOf(form.Handle());
  std::cout << "[          ] the display's resolution: " << monitorPixelsPerInch
            << " pixels per inch" << std::endl;
  const SIZE drawn = DrawnFrameOf(form.Handle());
  const SIZE foreseen = FrameFor(form.Handle(), monitorPixelsPerInch);
  EXPECT_EQ(drawn.cx, foreseen.cx);
  EXPECT_EQ(drawn.cy, foreseen.cy);
  const TExpectedLayout expected(form.PixelsPerInch());
  RECT client;
  GetClientRect(form.Handle(), &client);
  EXPECT_EQ(client.right, expected.Edge(452));
  EXPECT_EQ(client.bottom, expected.Edge(328));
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

// Windows scales the window as the manifest asks: per monitor (version 2 from Windows 10
// 1703, version 1 in 1607), at the system's resolution on 8.1.
TEST(ServicePackExe, WindowsScalesTheWindowAsTheManifestAsks) {
  if (UnderWine()) GTEST_SKIP() << "Wine scales every program per monitor, whatever it asks";
  gui::TProgram program(ServicePackFile());
  ASSERT_TRUE(program.Started()) << ServicePackFile();
  HWND window = gui::WaitForWindow(kCaption, nullptr, program.Id());
  ASSERT_TRUE(window);
  HMODULE user32 = GetModuleHandleA("user32.dll");
  using TContextOf = DPI_AWARENESS_CONTEXT(WINAPI*)(HWND);
  using TEqual = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  using TValid = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto contextOf = ProcAddress<TContextOf>(user32, "GetWindowDpiAwarenessContext");
  const auto equal = ProcAddress<TEqual>(user32, "AreDpiAwarenessContextsEqual");
  const auto valid = ProcAddress<TValid>(user32, "IsValidDpiAwarenessContext");
  using TProcessAwareness = HRESULT(WINAPI*)(HANDLE, int*);
  const auto processAwareness =
      ProcAddress<TProcessAwareness>(LoadSystemLibrary("shcore.dll"), "GetProcessDpiAwareness");
  if (contextOf && equal && valid) {
    const DPI_AWARENESS_CONTEXT expected = valid(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)
                                               ? DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
                                               : DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE;
    EXPECT_TRUE(equal(contextOf(window), expected));
  } else if (processAwareness) {
    const TOwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, program.Id()));
    int awareness = -1;
    EXPECT_EQ(processAwareness(process.get(), &awareness), S_OK);
    EXPECT_EQ(awareness, 1) << "PROCESS_SYSTEM_DPI_AWARE";
  }
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(program.WaitForExit(), 0u);
  if (!contextOf && !processAwareness) {
    GTEST_SKIP() << "Windows 7 tells no other program's awareness of the resolution";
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

// A form whose reading raises what a stand-in raises where the updater's form checks
// what it carries (Loaded).
class TStandInForm : public TForm {
 public:
  explicit TStandInForm(std::function<void()> raise) : TForm(nullptr), FRaise(std::move(raise)) {}
  const char* ClassName() const override { return "TStandInForm"; }
  void Loaded() override {
    TForm::Loaded();
    FRaise();
  }

 private:
  std::function<void()> FRaise;
};

// The exit code of a run whose form resource is resource, read into a form whose reading
// raises what raise raises, as the program takes the error; none when the form is read.
std::optional<int> ExitCodeOfReading(const std::vector<uint8_t>& resource,
                                     std::function<void()> raise) {
  TStandInForm form(std::move(raise));
  try {
    ReadFormData(form, resource.data(), resource.size());
  } catch (...) {
    return ExitCodeOf(EndOfFailedStart());
  }
  return std::nullopt;
}

// Damage to the program's own form resource, and only damage, ends with 6: the reader's
// and the components' errors (a form that lacks what it needs, as one that carries no
// Stelvane.exe; its stored data; a read past its end) and a wrong check value. Running
// out of memory, and any other error, end with 7.
TEST(FormResourceErrors, OnlyDamageEndsAsDamaged) {
  const FormBytes form = FormBytes().Signature().Object("TStandInForm", "").End().End();
  const std::vector<uint8_t> resource =
      WithFormCheckValue(form.bytes().data(), form.bytes().size());
  const struct {
    const char* what;
    std::function<void()> raise;
    std::optional<int> exitCode;
  } cases[] = {
      {"nothing: the form is read", [] {}, std::nullopt},
      {"a form that lacks what it needs", [] { throw EFilerError("it carries no Stelvane.exe"); },
       6},
      {"damaged stored data", [] { throw EStoredDataError("count"); }, 6},
      {"a read past the end", [] { throw EReadError(); }, 6},
      {"running out of memory", [] { throw std::bad_alloc(); }, 7},
      {"the platform's input/output error", [] { throw EInOutError(5, "Access is denied."); }, 7},
      {"a list index", [] { throw EListError(3); }, 7},
      {"another error of the run-time layer", [] { throw Exception("Cannot create the font"); }, 7},
      {"an error of the standard library", [] { throw std::length_error("vector"); }, 7},
      {"no std::exception at all", [] { throw 42; }, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitCodeOfReading(resource, c.raise), c.exitCode) << c.what;
  }
  std::vector<uint8_t> flipped = resource;
  flipped.back() ^= 1;
  EXPECT_EQ(ExitCodeOfReading(flipped, [] {}), 6) << "a wrong check value";
}

}  // namespace

// With kAtResolutionSwitch, the run that RunAtResolution starts: one check of the window at
// the display's resolution, a test that no other run has.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const size_t switchLength = std::strlen(kAtResolutionSwitch);
  if (argc == 2 && std::strncmp(argv[1], kAtResolutionSwitch, switchLength) == 0) {
    const std::string check = argv[1] + switchLength;
    void (*const body)() = check == kDesignScaled      ? ShowWindowAtTheDisplaysResolution
                           : check == kFitsTheWorkArea ? FitWindowToTheWorkArea
                                                       : nullptr;
    if (!body) {
      std::fprintf(stderr, "%s: no such check of the window\n", argv[1]);
      return 2;
    }
    testing::RegisterTest(
        "WindowAtTheDisplaysResolution", check.c_str(), nullptr, nullptr, __FILE__, __LINE__,
        [body]() -> testing::Test* { return new TWindowAtTheDisplaysResolution(body); });
    GTEST_FLAG_SET(filter, "WindowAtTheDisplaysResolution.*");
  }
  return RUN_ALL_TESTS();
}
