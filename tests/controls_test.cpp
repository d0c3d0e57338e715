// The controls over Win32, under Wine on a display: a window description like the
// updater's is compiled with the form compiler, read with ReadFormStream, and checked
// through Win32 (window styles, rectangles, texts, focus, keyboard, painting), along
// with the application's message boxes, its error display and its message loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <richedit.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "Crc32.h"
#include "Dialogs.h"
#include "FormCompiler.h"
#include "Forms.h"
#include "GuiDriver.h"
#include "TestFiles.h"

namespace {

// A form whose buttons' events the description names.
class TTestForm : public TForm {
 public:
  static constexpr const char* StaticClassName = "TTestForm";
  using TForm::TForm;
  const char* ClassName() const override { return StaticClassName; }

  std::any MethodAddress(const std::string& methodName) const override {
    if (methodName == "InstallClick") {
      return TNotifyEvent::Handler([this](TObject* sender) {
        Clicks.push_back(sender);
        if (OnInstall) OnInstall();
      });
    }
    if (methodName == "QuitClick") {
      return TNotifyEvent::Handler([this](TObject* sender) {
        Clicks.push_back(sender);
        const_cast<TTestForm*>(this)->Close();
      });
    }
    return {};
  }

  mutable std::vector<TObject*> Clicks;
  std::function<void()> OnInstall;
};

const char* const kTitle = "Service Pack";
const TColor kFormColor = 0x00D0E0E0;
const std::vector<std::string> kWelcome = {
    "Welcome to the test. This line ends with a blank ", "",
    "This line is long enough that it cannot fit into the width of the text control and "
    "has to wrap at word boundaries, more than once.",
    "Last line."};

class TApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    Application.Initialize();
    Application.SetTitle(kTitle);
    RegisterControls();
  }
};
testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

// A 24-bit bottom-up .bmp file with the pixels (0x00RRGGBB) that pixel gives.
std::vector<uint8_t> MakeBitmap(int width, int height,
                                const std::function<uint32_t(int x, int y)>& pixel) {
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> file(54 + stride * height, 0);
  BITMAPFILEHEADER fileHeader = {};
  fileHeader.bfType = 0x4D42;
  fileHeader.bfSize = static_cast<DWORD>(file.size());
  fileHeader.bfOffBits = 54;
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  std::memcpy(file.data(), &fileHeader, 14);
  std::memcpy(file.data() + 14, &info, sizeof info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      uint8_t* at = file.data() + 54 + (height - 1 - y) * stride + x * 3;
      at[0] = p & 0xFF;
      at[1] = (p >> 8) & 0xFF;
      at[2] = (p >> 16) & 0xFF;
    }
  }
  return file;
}

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreen = 0x00A000;

// The glyph: a green square (columns and rows 4 to 11) on white, the transparent colour.
uint32_t GlyphPixel(int x, int y) {
  return x >= 4 && x <= 11 && y >= 4 && y <= 11 ? kGreen : kWhite;
}

std::string Description(const std::string& folder) {
  std::string lines;
  for (const std::string& line : kWelcome) lines += "      '" + line + "'\n";
  return R"(
object TestForm: TTestForm
  Caption = 'Stelvane 4.0 Service Pack 3'
  ClientWidth = 452
  ClientHeight = 328
  BorderStyle = bsDialog
  BorderIcons = [biSystemMenu]
  Position = poScreenCenter
  Color = $00D0E0E0
  Font.Name = 'Tahoma'
  Font.Height = -11
  Scaled = False
  object Imasplash: TImage
    Left = 10
    Top = 12
    Width = 120
    Height = 256
    AutoSize = True
    Picture.Data = {file ')" +
         folder + R"(splash.bmp'}
  end
  object Bevel1: TBevel
    Left = 12
    Top = 280
    Width = 429
    Height = 9
    Shape = bsTopLine
    Style = bsLowered
  end
  object Labprog: TLabel
    Left = 220
    Top = 300
    Visible = False
  end
  object Label1: TLabel
    Left = 144
    Top = 12
    Width = 1
    Height = 1
    Caption = 'Stelvane 4.0 Service Pack 3'
    ParentFont = False
    Font.Name = 'Arial'
    Font.Height = -16
    Font.Style = [fsBold]
    Font.Color = $00800000
  end
  object butstart: TBitBtn
    Left = 271
    Top = 291
    Width = 81
    Height = 30
    Caption = 'Install'
    Glyph.Data = {file ')" +
         folder + R"(glyph.bmp'}
    Spacing = 8
    TabOrder = 0
    OnClick = InstallClick
  end
  object butquit: TBitBtn
    Left = 361
    Top = 291
    Width = 81
    Height = 30
    Caption = 'Quit'
    Glyph.Data = {file ')" +
         folder + R"(glyph.bmp'}
    Spacing = 8
    TabOrder = 1
    OnClick = QuitClick
  end
  object RichEdit1: TRichEdit
    Left = 144
    Top = 40
    Width = 297
    Height = 229
    BorderStyle = bsNone
    Color = $00D0E0E0
    Lines = (
)" + lines +
         R"(    )
    PlainText = True
    ReadOnly = True
    ScrollBars = ssNone
    TabStop = False
    TabOrder = 2
    WordWrap = True
  end
  object pbar: TProgressBar
    Left = 12
    Top = 293
    Width = 205
    Height = 24
    Visible = False
    TabStop = False
    TabOrder = 3
  end
  object opendlg: TOpenDialog
    DefaultExt = 'exe'
    Filter = 'Stelvane executable file  [*.exe]|*.exe'
    Options = [ofHideReadOnly, ofFileMustExist, ofEnableSizing]
    Title = 'Please open the file: Stelvane.exe'
  end
end
)";
}

// The form stream of the test description, without a check value.
TMemoryStream CompiledForm(const std::string& folder) {
  TMemoryStream stream;
  CompileForm(Description(folder), folder, {}, stream);
  stream.SetPosition(0);
  return stream;
}

// What a helper thread saw of a message box before it pressed OK.
struct TSeenBox {
  bool Found = false;
  std::string Text;
  HWND Owner = nullptr;
  bool FormEnabled = true;
};

// Starts a thread that finds the box of this process by its caption, notes what it
// shows, and presses OK.
gui::TDriverThread PressOkOnBox(const std::string& caption, HWND form, TSeenBox& seen) {
  return gui::TDriverThread([caption, form, &seen] {
    HWND box = gui::WaitForMessageBox(caption, GetCurrentProcessId());
    if (!box) return;
    seen.Found = true;
    seen.Text = gui::MessageBoxText(box);
    seen.Owner = GetWindow(box, GW_OWNER);
    seen.FormEnabled = IsWindowEnabled(form);
    gui::PressButton(box, IDOK);
  });
}

class FormTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteAll(Folder + "splash.bmp",
             MakeBitmap(20, 30, [](int x, int) { return x < 10 ? 0x0000FFu : 0xFF0000u; }));
    WriteAll(Folder + "glyph.bmp", MakeBitmap(16, 16, GlyphPixel));
    TMemoryStream stream = CompiledForm(Folder);
    Form = std::make_unique<TTestForm>(nullptr);
    ReadFormStream(*Form, stream);
  }
  template <class T>
  T& Control(const std::string& name) {
    return Form->Find<T>(name);
  }
  void ShowForm() {
    Form->Show();
    gui::PumpMessages();
  }

  TempFolder Temp;
  std::string Folder = Temp.path() + "\\";
  std::unique_ptr<TTestForm> Form;
};

TEST_F(FormTest, DialogFrameOfTheClientSizeCentredOnTheScreen) {
  HWND window = Form->Handle();
  const LONG style = GetWindowLongA(window, GWL_STYLE);
  const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);
  EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICON), 0);
  EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICONSM), 0);

  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 452);
  EXPECT_EQ(client.bottom, 328);
  EXPECT_EQ(gui::WindowText(window), "Stelvane 4.0 Service Pack 3");
  EXPECT_EQ(GetWindow(window, GW_OWNER), Application.Handle());
  EXPECT_EQ(gui::WindowText(Application.Handle()), kTitle);

  RECT frame;
  GetWindowRect(window, &frame);
  EXPECT_NEAR(frame.left + frame.right, GetSystemMetrics(SM_CXSCREEN), 1);
  EXPECT_NEAR(frame.top + frame.bottom, GetSystemMetrics(SM_CYSCREEN), 1);
  EXPECT_FALSE(IsWindowVisible(window)) << "shown only by Show";
}

TEST_F(FormTest, ControlsStandWhereTheFormPutsThem) {
  const SIZE title = gui::MeasureText("Arial", -16, true, "Stelvane 4.0 Service Pack 3");
  const struct {
    const char* name;
    RECT rect;  // left, top, right, bottom in the form's client area
    const char* text;
    bool visible;
  } cases[] = {
      {"Imasplash", {10, 12, 10 + 20, 12 + 30}, "", true},  // the picture's size
      {"Bevel1", {12, 280, 12 + 429, 280 + 9}, "", true},
      {"Label1", {144, 12, 144 + title.cx, 12 + title.cy}, "Stelvane 4.0 Service Pack 3", true},
      {"butstart", {271, 291, 271 + 81, 291 + 30}, "Install", true},
      {"butquit", {361, 291, 361 + 81, 291 + 30}, "Quit", true},
      {"RichEdit1", {144, 40, 144 + 297, 40 + 229}, nullptr, true},
      {"pbar", {12, 293, 12 + 205, 293 + 24}, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = Control<TControl>(c.name).Handle();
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
    EXPECT_EQ((GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0, c.visible);
  }
  EXPECT_FALSE(GetWindowLongA(Control<TLabel>("Labprog").Handle(), GWL_STYLE) & WS_VISIBLE);
  Form->Show();
  EXPECT_TRUE(IsWindowVisible(Control<TBitBtn>("butstart").Handle()));
  EXPECT_FALSE(IsWindowVisible(Control<TProgressBar>("pbar").Handle()));
}

TEST_F(FormTest, InstallHasTheFocusAndTabMovesBetweenTheButtonsOnly) {
  ShowForm();
  HWND install = Control<TBitBtn>("butstart").Handle();
  HWND quit = Control<TBitBtn>("butquit").Handle();
  EXPECT_EQ(GetFocus(), install);
  // The progress bar is shown while installing; it must not join the tab order then.
  Control<TProgressBar>("pbar").SetVisible(true);
  Control<TLabel>("Labprog").SetVisible(true);
  const struct {
    WPARAM key;
    bool shift;
    HWND focus;
  } steps[] = {{VK_TAB, false, quit},   {VK_TAB, false, install},   {VK_TAB, true, quit},
               {VK_TAB, true, install}, {VK_RIGHT, false, install}, {VK_DOWN, false, install},
               {VK_TAB, false, quit},   {VK_LEFT, false, quit},     {VK_UP, false, quit}};
  for (const auto& step : steps) {
    gui::PressKey(Form->Handle(), step.key, step.shift);
    EXPECT_EQ(GetFocus(), step.focus) << "after key " << step.key << (step.shift ? " +shift" : "");
  }
}

TEST_F(FormTest, EnterPressesTheFocusedButton) {
  ShowForm();
  TBitBtn& install = Control<TBitBtn>("butstart");
  gui::PressKey(Form->Handle(), VK_RETURN);
  ASSERT_EQ(Form->Clicks.size(), 1u);
  EXPECT_EQ(Form->Clicks[0], &install);
  // Escape presses nothing.
  gui::PressKey(Form->Handle(), VK_ESCAPE);
  EXPECT_EQ(Form->Clicks.size(), 1u);
}

TEST_F(FormTest, WelcomeTextIsPlainReadOnlyWrappedAndOnTheFormColour) {
  HWND rich = Control<TRichEdit>("RichEdit1").Handle();
  const LONG style = GetWindowLongA(rich, GWL_STYLE);
  EXPECT_TRUE(style & ES_READONLY);
  EXPECT_TRUE(style & ES_MULTILINE);
  EXPECT_FALSE(style & (WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP));
  EXPECT_FALSE(GetWindowLongA(rich, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  EXPECT_EQ(SendMessageA(rich, EM_GETTEXTMODE, 0, 0) & TM_PLAINTEXT, TM_PLAINTEXT);

  // Line by line as the form gives them, trailing blanks and empty lines included.
  std::vector<std::string> lines;
  const std::string text = gui::WindowText(rich);
  for (size_t start = 0;;) {
    const size_t end = text.find('\r', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  EXPECT_EQ(lines, kWelcome);
  // The long line wraps into more lines than the text has.
  EXPECT_GT(SendMessageA(rich, EM_GETLINECOUNT, 0, 0), static_cast<LRESULT>(kWelcome.size()));

  const LRESULT background = SendMessageA(rich, EM_SETBKGNDCOLOR, 0, RGB(1, 2, 3));
  EXPECT_EQ(static_cast<COLORREF>(background), ColorToRGB(kFormColor));

  // Typing changes nothing, and Tab leaves the text for the next tab stop.
  ShowForm();
  SetFocus(rich);
  SendMessageA(rich, WM_CHAR, 'x', 0);
  SendMessageA(rich, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(gui::WindowText(rich), text);
  EXPECT_FALSE(SendMessageA(rich, WM_GETDLGCODE, 0, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS));
  gui::PressKey(Form->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), Control<TBitBtn>("butstart").Handle());
}

TEST_F(FormTest, ProgressBarShowsItsPositionWithinItsRange) {
  TProgressBar& bar = Control<TProgressBar>("pbar");
  PBRANGE range;
  SendMessageA(bar.Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
  const struct { int set, shown; } cases[] = {{0, 0}, {100, 100}, {37, 37}, {150, 100}, {-5, 0}};
  for (const auto& c : cases) {
    bar.SetPosition(c.set);
    EXPECT_EQ(bar.Position(), c.shown);
    EXPECT_EQ(SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0), c.shown) << c.set;
  }
}

TEST_F(FormTest, LabelTakesTheSizeOfItsNewText) {
  ShowForm();
  TLabel& label = Control<TLabel>("Labprog");
  label.SetVisible(true);
  for (const std::string text : {"0 %", "100 %", "5 %"}) {
    label.SetCaption(text);
    label.Repaint();
    const SIZE size = gui::MeasureText("Tahoma", -11, false, text);
    const RECT rect = gui::ClientRectOf(label.Handle());
    EXPECT_EQ(rect.left, 220);
    EXPECT_EQ(rect.top, 300);
    EXPECT_EQ(rect.right - rect.left, size.cx) << text;
    EXPECT_EQ(rect.bottom - rect.top, size.cy) << text;
    EXPECT_EQ(gui::WindowText(label.Handle()), text);
  }
  EXPECT_TRUE(IsWindowVisible(label.Handle()));
}

TEST_F(FormTest, BevelIsOneEtchedLineAlongItsTopEdge) {
  ShowForm();
  HWND bevel = Control<TBevel>("Bevel1").Handle();
  UpdateWindow(bevel);
  HDC dc = GetDC(bevel);
  for (const int x : {0, 200, 428}) {
    EXPECT_EQ(GetPixel(dc, x, 0), GetSysColor(COLOR_BTNSHADOW)) << x;
    EXPECT_EQ(GetPixel(dc, x, 1), GetSysColor(COLOR_BTNHIGHLIGHT)) << x;
    for (int y = 2; y < 9; ++y) EXPECT_EQ(GetPixel(dc, x, y), ColorToRGB(kFormColor)) << x;
  }
  ReleaseDC(bevel, dc);
}

TEST_F(FormTest, ImageShowsItsPicture) {
  ShowForm();
  HWND image = Control<TImage>("Imasplash").Handle();
  UpdateWindow(image);
  HDC dc = GetDC(image);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 19, 29), RGB(255, 0, 0));
  ReleaseDC(image, dc);
}

// Where a colour appears inside a drawn button's frame (3 pixels), as a box; empty when
// nowhere.
RECT BoxOf(TDibCanvas& canvas, uint32_t pixel) {
  RECT box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  const uint32_t* pixels = canvas.Pixels();
  for (int y = 3; y < canvas.Height() - 3; ++y) {
    for (int x = 3; x < canvas.Width() - 3; ++x) {
      if (pixels[y * canvas.Width() + x] != pixel) continue;
      box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
             std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
    }
  }
  return box.left == INT_MAX ? RECT{0, 0, 0, 0} : box;
}

TEST_F(FormTest, ButtonShowsItsGlyphLeftOfTheCaptionWithTheSpacingBetween) {
  TBitBtn& install = Control<TBitBtn>("butstart");
  const uint32_t face = RGBToPixel(GetSysColor(COLOR_BTNFACE));
  const uint32_t text = RGBToPixel(GetSysColor(COLOR_BTNTEXT));
  const auto draw = [&](UINT state) {
    auto canvas = std::make_unique<TDibCanvas>(81, 30);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = install.Handle();
    item.hDC = canvas->DC();
    item.rcItem = {0, 0, 81, 30};
    item.itemState = state;
    install.DrawItem(item);
    return canvas;
  };

  auto normal = draw(0);
  const RECT glyph = BoxOf(*normal, kGreen);
  EXPECT_EQ(glyph.right - glyph.left, 8);
  EXPECT_EQ(glyph.bottom - glyph.top, 8);
  const int glyphLeft = glyph.left - 4;  // the green square starts 4 pixels into the glyph
  // The white around the square is transparent: the face shows there.
  EXPECT_EQ(BoxOf(*normal, kWhite).right, 0);
  EXPECT_EQ(normal->Pixels()[(glyph.top - 2) * 81 + glyph.left], face);
  const RECT caption = BoxOf(*normal, text);
  const SIZE captionSize = gui::MeasureText("Tahoma", -11, false, "Install");
  EXPECT_GE(caption.left, glyphLeft + 16 + 8);
  EXPECT_LE(caption.left, glyphLeft + 16 + 8 + 2);
  // Glyph and caption together are centred.
  EXPECT_NEAR(glyphLeft, 81 - (glyphLeft + 16 + 8 + captionSize.cx), 2);
  EXPECT_NEAR(glyph.top - 4 + 8, 30 / 2, 1);

  auto pressed = draw(ODS_SELECTED | ODS_FOCUS);
  const RECT pressedGlyph = BoxOf(*pressed, kGreen);
  EXPECT_EQ(pressedGlyph.left, glyph.left + 1);
  EXPECT_EQ(pressedGlyph.top, glyph.top + 1);

  auto disabled = draw(ODS_DISABLED);
  EXPECT_EQ(BoxOf(*disabled, kGreen).right, 0) << "no colour left in a disabled glyph";
  EXPECT_EQ(BoxOf(*disabled, text).right, 0) << "the caption is greyed";
  const uint32_t shadow = RGBToPixel(GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(disabled->Pixels()[glyph.top * 81 + glyph.left], shadow);
}

TEST_F(FormTest, DisablingTheFocusedButtonPassesTheFocusOn) {
  ShowForm();
  TBitBtn& install = Control<TBitBtn>("butstart");
  install.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(install.Handle()));
  EXPECT_EQ(GetFocus(), Control<TBitBtn>("butquit").Handle());
  gui::PressKey(Form->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), Control<TBitBtn>("butquit").Handle()) << "the only tab stop left";
}

TEST_F(FormTest, DisabledFormTakesTheFocusBackWhenEnabled) {
  ShowForm();
  gui::PressKey(Form->Handle(), VK_TAB);
  Form->SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(Form->Handle()));
  EXPECT_FALSE(Form->Enabled());
  Form->SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
  EXPECT_EQ(GetFocus(), Control<TBitBtn>("butquit").Handle());
}

TEST_F(FormTest, HourGlassWhileTheMouseIsOverTheWindow) {
  ShowForm();
  RECT frame;
  GetWindowRect(Form->Handle(), &frame);
  SetCursorPos((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  Form->SetCursor(TCursor::crHourGlass);
  EXPECT_EQ(GetCursor(), wait);
  // Also over a control, which asks its form first.
  SetCursor(arrow);
  HWND quit = Control<TBitBtn>("butquit").Handle();
  SendMessageA(quit, WM_SETCURSOR, reinterpret_cast<WPARAM>(quit), MAKELPARAM(HTCLIENT, 0));
  EXPECT_EQ(GetCursor(), wait);
  Form->SetCursor(TCursor::crDefault);
  EXPECT_EQ(GetCursor(), arrow);
  SendMessageA(quit, WM_SETCURSOR, reinterpret_cast<WPARAM>(quit), MAKELPARAM(HTCLIENT, 0));
  EXPECT_EQ(GetCursor(), arrow);
}

TEST(ErrorBoxText, FullStopWhenTheLastCharacterComesAfterTheFullStop) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"Access denied", "Access denied."},
      {"Access denied.", "Access denied."},
      {"Disk full!", "Disk full!"},  // '!' comes before '.'
      {"Is it?", "Is it?."},         // '?' comes after '.'
      {"code 5", "code 5."},         // digits come after '.'
      {"path C:\\", "path C:\\."},
      {"value (2)", "value (2)"},  // ')' comes before '.'
      {"a-", "a-"},
      {"a/", "a/."},
      {"line\r\n", "line\r\n"},
      {"caf\xE9", "caf\xE9."},  // 8-bit characters count as unsigned
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

TEST_F(FormTest, ErrorOfAClickShowsTheDefaultErrorBoxAndTheWindowGoesOn) {
  ShowForm();
  TBitBtn& install = Control<TBitBtn>("butstart");
  Form->OnInstall = [] { throw EInOutError(5, "Access is denied"); };
  TSeenBox seen;
  gui::TDriverThread helper = PressOkOnBox(kTitle, Form->Handle(), seen);
  SendMessageA(install.Handle(), BM_CLICK, 0, 0);
  helper.Join();
  ASSERT_TRUE(seen.Found);
  EXPECT_EQ(seen.Text, "Access is denied.");
  EXPECT_EQ(seen.Owner, Application.Handle());
  EXPECT_FALSE(seen.FormEnabled) << "the box is modal to the whole program";
  EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
  EXPECT_TRUE(IsWindowVisible(Form->Handle()));
  EXPECT_EQ(GetFocus(), install.Handle());
  // And it still works.
  Form->OnInstall = nullptr;
  SendMessageA(install.Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(Form->Clicks.size(), 2u);
}

TEST_F(FormTest, MessageBoxIsOwnedByTheApplicationWindowAndModalToTheProgram) {
  ShowForm();
  const UINT flags = MB_OK | MB_ICONINFORMATION | MB_TASKMODAL | MB_TOPMOST;
  TSeenBox seen;
  gui::TDriverThread helper = PressOkOnBox("Stelvane 4 SP3", Form->Handle(), seen);
  const int result = Application.ShowMessageBox("First line\rSecond line", "Stelvane 4 SP3", flags);
  helper.Join();
  EXPECT_EQ(result, IDOK);
  ASSERT_TRUE(seen.Found);
  EXPECT_NE(seen.Text.find("First line"), std::string::npos);
  EXPECT_NE(seen.Text.find("Second line"), std::string::npos);
  EXPECT_EQ(seen.Owner, Application.Handle());
  EXPECT_FALSE(seen.FormEnabled);
  EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
}

// The Install command's busy state around a message box: the window is disabled while
// the box is up, Install is disabled before the window is enabled again.
TEST_F(FormTest, AfterTheBusyStateTheWindowIsActiveAgainWithTheFocusOnQuit) {
  ShowWindow(Application.Handle(), SW_SHOWNOACTIVATE);  // as Run does
  ShowForm();
  TBitBtn& install = Control<TBitBtn>("butstart");
  Form->OnInstall = [&] {
    Form->SetCursor(TCursor::crHourGlass);
    Form->SetEnabled(false);
    TSeenBox seen;
    gui::TDriverThread helper = PressOkOnBox("Stelvane 4 SP3", Form->Handle(), seen);
    Application.ShowMessageBox("Done", "Stelvane 4 SP3", MB_OK | MB_TASKMODAL);
    helper.Join();
    install.SetEnabled(false);
    Form->SetEnabled(true);
    Form->SetCursor(TCursor::crDefault);
  };
  gui::PressKey(Form->Handle(), VK_RETURN);
  gui::PumpMessages();
  EXPECT_EQ(Form->Clicks.size(), 1u);
  EXPECT_EQ(GetActiveWindow(), Form->Handle());
  EXPECT_EQ(GetFocus(), Control<TBitBtn>("butquit").Handle());
  ShowWindow(Application.Handle(), SW_HIDE);
}

TEST_F(FormTest, OpenDialogChoosesAFileAndMakesItsFolderCurrent) {
  ShowForm();
  TOpenDialog& dialog = Control<TOpenDialog>("opendlg");
  const std::string folder = Folder + "target\\";
  const std::string file = folder + "Stelvane.exe";
  CreateDirectoryA(folder.c_str(), nullptr);
  WriteAll(file, "MZ");
  char before[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, before);

  const struct { bool confirm; } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.confirm ? "confirmed" : "cancelled");
    dialog.SetInitialDir(Folder);
    std::string fileType;
    HWND owner = nullptr;
    gui::TDriverThread helper([&] {
      HWND box =
          gui::WaitForWindow("Please open the file: Stelvane.exe", "#32770", GetCurrentProcessId());
      if (!box) return;
      owner = GetWindow(box, GW_OWNER);
      fileType = gui::WindowText(GetDlgItem(box, cmb1));
      if (c.confirm) gui::SetDialogFileName(box, file);
      gui::PressButton(box, c.confirm ? IDOK : IDCANCEL);
    });
    const bool chosen = dialog.Execute();
    helper.Join();
    EXPECT_EQ(owner, Form->Handle());
    EXPECT_EQ(fileType, "Stelvane executable file  [*.exe]");
    EXPECT_EQ(chosen, c.confirm);
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    if (c.confirm) {
      EXPECT_EQ(lstrcmpiA(dialog.FileName().c_str(), file.c_str()), 0) << dialog.FileName();
      EXPECT_EQ(lstrcmpiA((std::string(current) + "\\").c_str(), folder.c_str()), 0) << current;
    } else {
      EXPECT_EQ(dialog.FileName(), "");
      EXPECT_STREQ(current, before);
    }
  }
  SetCurrentDirectoryA(before);
}

TEST(DialogFilter, BarsBecomeNulsAndTwoNulsEndIt) {
  EXPECT_EQ(DialogFilter("Stelvane executable file  [*.exe]|*.exe"),
            std::string("Stelvane executable file  [*.exe]\0*.exe\0\0", 41));
  EXPECT_EQ(DialogFilter("A|*.a|B|*.b;*.c"), std::string("A\0*.a\0B\0*.b;*.c\0\0", 17));
}

TEST(DialogFlags, OptionsMapToTheirFlags) {
  const uint32_t updater = 1u << ofHideReadOnly | 1u << ofFileMustExist | 1u << ofEnableSizing;
  EXPECT_EQ(DialogFlags(updater), static_cast<DWORD>(OFN_EXPLORER | OFN_HIDEREADONLY |
                                                     OFN_FILEMUSTEXIST | OFN_ENABLESIZING));
  EXPECT_EQ(DialogFlags(1u << ofNoChangeDir), static_cast<DWORD>(OFN_EXPLORER | OFN_NOCHANGEDIR));
  EXPECT_EQ(DialogFlags(1u << ofOldStyleDialog), 0u);
}

// How a test ends the program: each way closes the main form.
enum class TCloseBy { CloseMessage, CloseBox, QuitButton };

class RunTest : public FormTest, public testing::WithParamInterface<TCloseBy> {};

TEST_P(RunTest, ClosingTheMainFormEndsTheMessageLoopAndFreesTheForm) {
  HWND window = Form->Handle();
  HWND quit = Control<TBitBtn>("butquit").Handle();
  TForm* form = &Application.AddForm(std::move(Form));
  EXPECT_EQ(Application.MainForm(), form);
  switch (GetParam()) {
    case TCloseBy::CloseMessage:
      PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    case TCloseBy::CloseBox:
      PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case TCloseBy::QuitButton:
      PostMessageA(quit, BM_CLICK, 0, 0);
      break;
  }
  Application.Run();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Application.MainForm(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, RunTest,
                         testing::Values(TCloseBy::CloseMessage, TCloseBy::CloseBox,
                                         TCloseBy::QuitButton),
                         [](const testing::TestParamInfo<TCloseBy>& info) -> std::string {
                           switch (info.param) {
                             case TCloseBy::CloseMessage:
                               return "CloseMessage";
                             case TCloseBy::CloseBox:
                               return "CloseBox";
                             case TCloseBy::QuitButton:
                               return "QuitButton";
                           }
                           return "";
                         });

TEST_F(FormTest, RichTextLibraryComesFromTheSystemFolder) {
  HMODULE library = GetModuleHandleA("msftedit.dll");
  ASSERT_TRUE(library);
  char path[MAX_PATH], system[MAX_PATH];
  GetModuleFileNameA(library, path, MAX_PATH);
  GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_EQ(lstrcmpiA(path, (std::string(system) + "\\msftedit.dll").c_str()), 0) << path;
}

// The bytes of a form resource: the form stream and its CRC-32.
std::vector<uint8_t> WithCheckValue(const std::vector<uint8_t>& form) {
  std::vector<uint8_t> data = form;
  const uint32_t crc = Crc32(form.data(), form.size());
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return data;
}

TEST_F(FormTest, FormResourceIsReadOnlyWhenItsCheckValueMatches) {
  const std::vector<uint8_t> form = CompiledForm(Folder).Bytes();
  const std::vector<uint8_t> intact = WithCheckValue(form);
  {
    TTestForm read(nullptr);
    ReadFormData(read, intact.data(), intact.size());
    EXPECT_TRUE(read.Handle());
    EXPECT_EQ(read.Controls().size(), 8u);
  }
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } damaged[] = {
      {"a byte of the form flipped",
       [&] {
         auto d = intact;
         d[d.size() / 2] ^= 0x10;
         return d;
       }()},
      {"a byte of the check value flipped",
       [&] {
         auto d = intact;
         d.back() ^= 0x01;
         return d;
       }()},
      {"the last byte missing", std::vector<uint8_t>(intact.begin(), intact.end() - 1)},
      {"shorter than a check value", std::vector<uint8_t>(intact.begin(), intact.begin() + 3)},
      {"empty", {}},
      {"a cut form with a matching check value",
       WithCheckValue(std::vector<uint8_t>(form.begin(), form.begin() + form.size() / 2))},
  };
  for (const auto& c : damaged) {
    TTestForm read(nullptr);
    EXPECT_THROW(ReadFormData(read, c.data.data(), c.data.size()), EFormDamaged) << c.what;
    EXPECT_FALSE(read.Handle()) << c.what;
  }
  TTestForm missing(nullptr);
  EXPECT_THROW(ReadFormResource(missing, "TTESTFORM"), EFormDamaged);
  EXPECT_EQ(FormResourceName(missing), "TTESTFORM");
}

TEST(BitmapData, DamagedPicturesAreRefused) {
  const std::vector<uint8_t> good = MakeBitmap(3, 2, GlyphPixel);
  TBitmapData picture;
  picture.SetData(good);
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Height(), 2);
  EXPECT_EQ(picture.Pixels(), std::vector<uint32_t>(6, kWhite));

  const auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    auto file = good;
    std::copy(bytes.begin(), bytes.end(), file.begin() + at);
    return file;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"empty", {}},
      {"no signature", patched(0, {'X', 'M'})},
      {"cut pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"pixels beyond the end", patched(10, {0xF0, 0, 0, 0})},
      {"header larger than the file", patched(14, {0, 1, 0, 0})},
      {"width 0", patched(18, {0, 0, 0, 0})},
      {"negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"huge height", patched(22, {0, 0, 0, 0x10})},
      {"two planes", patched(26, {2, 0})},
      {"16 bits per pixel", patched(28, {16, 0})},
      {"compressed", patched(30, {BI_RLE8, 0, 0, 0})},
      {"colour table larger than 256 entries", patched(46, {1, 1, 0, 0})},
  };
  for (const auto& c : cases) {
    TBitmapData bad;
    EXPECT_THROW(bad.SetData(c.file), EFilerError) << c.what;
    EXPECT_TRUE(bad.Empty()) << c.what;
  }
}

}  // namespace
