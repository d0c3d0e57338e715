// The controls over Win32, under Wine on a display: each behaviour on a small form of
// the test's own, compiled with the form compiler and read as a form resource, and
// checked through Win32 (window styles, rectangles, texts, focus, keyboard, painting);
// along with the application's message boxes, its error display and its message loop,
// and the form reader's checks of a resource. The updater's own window is window_test's.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <richedit.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FormBytes.h"
#include "FormCheckValue.h"
#include "FormCompiler.h"
#include "GuiApplication.h"
#include "GuiDriver.h"
#include "PackedPicture.h"
#include "TestFiles.h"

namespace {

// A form whose events the descriptions name: Click records its sender and runs OnClick,
// CloseClick closes the form.
class TTestForm : public TForm {
 public:
  // The description's first line, "object TestForm: TTestForm", names this class, and the
  // missing-resource check at the end expects FormResourceName of such a form to be "TTESTFORM".
  static constexpr const char* StaticClassName = "TTestForm";
  using TForm::TForm;
  const char* ClassName() const override { return StaticClassName; }

  // Turns the event names that a description's OnClick lines give into handlers. Only "Click" and
  // "CloseClick" resolve; any other name gets an empty std::any.
  std::any MethodAddress(const std::string& methodName) const override {
    // MethodAddress is const, but its handlers add to Clicks and close the form, so they capture a
    // pointer to the same form without const.
    auto* self = const_cast<TTestForm*>(this);
    if (methodName == "Click") {
      // The sender is recorded before OnClick runs. So a click whose OnClick throws still counts,
      // and the error test's second click makes Clicks hold 2.
      return TNotifyEvent::Handler([self](TObject* sender) {
        self->Clicks.push_back(sender);
        if (self->OnClick) self->OnClick();
      });
    }
    // RunTest's Close button uses this handler: closing the main form is one of the ways that ends
    // Application.Run.
    if (methodName == "CloseClick") {
      return TNotifyEvent::Handler([self](TObject*) { self->Close(); });
    }
    return {};
  }

  // Senders in the order they were clicked. Tests compare the whole vector, so a click on the
  // wrong button, a missing click or a repeated click all show.
  std::vector<TObject*> Clicks;
  // Extra work for each click, empty by default. Tests set it to throw or to run a busy state, and
  // set it to nullptr to turn it off again.
  std::function<void()> OnClick;
};

// The value of the description's Color = $00D0E0E0. The bevel test expects the rows under its line
// to be painted in ColorToRGB of this colour.
const TColor kFormColor = 0x00D0E0E0;

// A 24-bit bottom-up .bmp file with the pixels (0x00RRGGBB) that pixel gives.
std::vector<uint8_t> MakeBitmap(int width, int height,
                                const std::function<uint32_t(int x, int y)>& pixel) {
  // Each stored row is padded to a multiple of 4 bytes. Width 20 gives 60 bytes, already a
  // multiple; width 3 gives 9 bytes, rounded up to 12; width 16 gives 48.
  const int stride = (width * 3 + 3) / 4 * 4;
  // 54 bytes of headers (14 for the file header, 40 for the info header) come before the pixels.
  // The vector starts zeroed, so padding and unset fields are 0. For 20 by 30 the file is 54 + 60
  // * 30 = 1854 bytes.
  std::vector<uint8_t> file(54 + stride * height, 0);
  BITMAPFILEHEADER fileHeader = {};
  // The file signature. The BitmapData test overwrites these two bytes to make a file that has
  // none.
  fileHeader.bfType = 0x4D42;
  fileHeader.bfSize = static_cast<DWORD>(file.size());
  // The pixels start right after the two headers; no colour table is written for 24-bit pixels.
  fileHeader.bfOffBits = 54;
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // Exactly 14 bytes are copied, the size of the file header on disk. The offsets that the
  // BitmapData test patches (10, 14, 18, 22, 26, 28, 30, 46) fall inside these two headers.
  std::memcpy(file.data(), &fileHeader, 14);
  std::memcpy(file.data() + 14, &info, sizeof info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      // A positive biHeight means the rows are stored bottom-up, so the top row y = 0 goes into
      // the last stored row. For height 30, y = 0 lands in row 29.
      uint8_t* at = file.data() + 54 + (height - 1 - y) * stride + x * 3;
      // Each pixel is written in blue, green, red byte order. So 0x0000FF puts 0xFF in the first
      // byte, which the image test reads back as RGB(0, 0, 255).
      at[0] = p & 0xFF;
      at[1] = (p >> 8) & 0xFF;
      at[2] = (p >> 16) & 0xFF;
    }
  }
  return file;
}

// The same 0x00RRGGBB values serve MakeBitmap and BoxOf, which compares the drawn canvas's pixels
// directly against them.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreen = 0x00A000;

// The glyph: a green square (columns and rows 4 to 11) on white, the transparent colour.
uint32_t GlyphPixel(int x, int y) {
  // Columns and rows 4 to 11 inclusive make an 8 by 8 square, the size the button test measures. A
  // 3 by 2 bitmap never reaches column 4, so it is all white.
  return x >= 4 && x <= 11 && y >= 4 && y <= 11 ? kGreen : kWhite;
}

// Two buttons, created in the other order than their tab order.
const char* const kButtons = R"(
  object Second: TBitBtn
    Left = 130  Top = 120  Width = 81  Height = 30
    Caption = 'Second'
    TabOrder = 1
    OnClick = Click
  end
  object First: TBitBtn
    Left = 40  Top = 120  Width = 81  Height = 30
    Caption = 'First'
    TabOrder = 0
    OnClick = Click
  end
)";

// The description of a form of 240 by 160 pixels with the given properties and objects.
std::string Description(const std::string& objects, const std::string& formProperties = "") {
  // The objects sit between the fixed form properties and the closing end. Extra form properties
  // get a line of their own. Tahoma at height -11 is the font the label and button tests measure
  // with.
  return "object TestForm: TTestForm\n"
         "  ClientWidth = 240\n"
         "  ClientHeight = 160\n"
         "  Color = $00D0E0E0\n"
         "  Font.Name = 'Tahoma'\n"
         "  Font.Height = -11\n" +
         formProperties + "\n" + objects + "end\n";
}

// The bytes of a form resource: the form stream and its check value.
std::vector<uint8_t> WithCheckValue(const std::vector<uint8_t>& form) {
  // Seals a form stream as a resource. ReadFormData refuses data whose check value does not match,
  // as the damaged cases further down show.
  return WithFormCheckValue(form.data(), form.size());
}

// Puts text on the clipboard so that Ctrl+V and WM_PASTE have something to paste. A refused paste
// then shows as unchanged text.
void PutTextOnClipboard(const std::string& text) {
  // CF_TEXT data must be moveable global memory, and the terminating NUL is copied along with the
  // text. After SetClipboardData the clipboard owns the block, so it is not freed here.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
  GlobalUnlock(memory);
  OpenClipboard(nullptr);
  EmptyClipboard();
  SetClipboardData(CF_TEXT, memory);
  CloseClipboard();
}

class FormTest : public testing::Test {
 protected:
  // Writes the pictures that descriptions name, before any form is read. picture.bmp is 20 by 30,
  // blue in columns 0 to 9 and red in columns 10 to 19; glyph.bmp is the 16 by 16 glyph.
  void SetUp() override {
    WriteAll(Folder + "picture.bmp",
             MakeBitmap(20, 30, [](int x, int) { return x < 10 ? 0x0000FFu : 0xFF0000u; }));
    WriteAll(Folder + "glyph.bmp", MakeBitmap(16, 16, GlyphPixel));
  }

  // The form stream of a description; pictures come from the test's folder.
  std::vector<uint8_t> Compiled(const std::string& description) {
    TMemoryStream stream;
    // File names in Picture.Data and Glyph.Data are looked up in Folder. Folder ends in a
    // backslash, so a name is simply appended to it.
    CompileForm(description, Folder, {}, stream);
    return stream.Bytes();
  }
  // Reads the form of Description(objects, formProperties) as a form resource is read.
  void Read(const std::string& objects, const std::string& formProperties = "") {
    // Follows the path of a real resource: compile, add the check value, read into a new form,
    // then make the windows. Assigning to Form frees any earlier form, which matters for tests
    // that call Read more than once.
    const std::vector<uint8_t> data =
        WithCheckValue(Compiled(Description(objects, formProperties)));
    Form = std::make_unique<TTestForm>(nullptr);
    ReadFormData(*Form, data.data(), data.size());
    // Reading alone makes no window, so handles exist only from here on. The form stays hidden
    // until ShowForm.
    Form->CreateHandle();
  }
  template <class T>
  T& Control(const std::string& name) {
    return Form->Find<T>(name);
  }
  // ControlsStandWhereTheirBoundsPutThem asserts a handle for every control it names, the labels,
  // bevel and image included.
  HWND Handle(const std::string& name) { return Control<TControl>(name).Handle(); }
  void ShowForm() {
    // Pumping after Show lets the messages of showing, such as activation and focus, be handled
    // before a test reads GetFocus or pixels.
    Form->Show();
    gui::PumpMessages();
  }

  // Folder is built from Temp, so Temp must be declared first, because members are initialised in
  // the order they are declared. Form is declared last, so it is destroyed before the folder goes.
  TempFolder Temp;
  std::string Folder = Temp.path() + "\\";
  std::unique_ptr<TTestForm> Form;
};

TEST_F(FormTest, FrameFollowsBorderStyleIconsAndPositionAroundTheClientSize) {
  // Centring is checked against the whole screen. A centred frame has left + right equal to the
  // screen width: a 250 wide frame on 1024 spans 387 to 637, and 387 + 637 = 1024.
  const RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const struct {
    const char* properties;
    // The bits in style must all be set and the bits in noStyle must all be clear. A dialog border
    // keeps only the caption and system menu.
    LONG style, noStyle;  // bits the window has, and bits it has not
    bool dialogFrame;
    bool centred;  // else at Left 30, Top 40
  } cases[] = {
      {"BorderStyle = bsDialog  BorderIcons = [biSystemMenu]  Position = poScreenCenter",
       WS_CAPTION | WS_SYSMENU, WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME, true, true},
      {"Left = 30  Top = 40",
       WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.properties);
    // Every case gets a caption, so the window text can be checked in both cases.
    Read("", std::string(c.properties) + "  Caption = 'A form'");
    HWND window = Form->Handle();
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_EQ(style & c.style, c.style);
    EXPECT_EQ(style & c.noStyle, 0);
    EXPECT_EQ((GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME) != 0, c.dialogFrame);
    // Neither the large nor the small class icon is set, whatever the border style.
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICON), 0u);
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HICONSM), 0u);

    RECT client;
    GetClientRect(window, &client);
    // The client area is the 240 by 160 from Description, whatever frame surrounds it.
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 160);
    RECT frame;
    GetWindowRect(window, &frame);
    if (c.centred) {
      // The doubled centre of the frame is compared with the screen size, with a tolerance of one
      // pixel for an odd remainder.
      EXPECT_NEAR(frame.left + frame.right, work.right, 1);
      EXPECT_NEAR(frame.top + frame.bottom, work.bottom, 1);
    } else {
      EXPECT_EQ(frame.left, 30);
      EXPECT_EQ(frame.top, 40);
    }
    EXPECT_EQ(gui::WindowText(window), "A form");
    // Form windows are owned by the application window unless a TFormOwnerScope names another
    // owner.
    EXPECT_EQ(GetWindow(window, GW_OWNER), Application.Handle());
    EXPECT_FALSE(IsWindowVisible(window)) << "shown only by Show";
  }
  // Reading forms leaves the application window's title as it was.
  EXPECT_EQ(gui::WindowText(Application.Handle()), gui::kApplicationTitle);
}

TEST_F(FormTest, ControlsStandWhereTheirBoundsPutThem) {
  Read(R"(
  object Picture: TImage
    Left = 8  Top = 6  Width = 100  Height = 100
    AutoSize = True
    Picture.Data = {file 'picture.bmp'}
  end
  object Line: TBevel
    Left = 8  Top = 110  Width = 224  Height = 9
  end
  object Heading: TLabel
    Left = 120  Top = 6  Width = 1  Height = 1
    Caption = 'Heading'
    ParentFont = False
    Font.Name = 'Arial'
    Font.Height = -16
    Font.Style = [fsBold]
  end
  object Hidden: TLabel
    Left = 120  Top = 60
    Caption = 'hidden'
    Visible = False
  end
  object Button: TBitBtn
    Left = 150  Top = 124  Width = 81  Height = 30
    Caption = 'Go'
  end
  object Text: TRichEdit
    Left = 120  Top = 30  Width = 112  Height = 24
  end
  object Bar: TProgressBar
    Left = 8  Top = 124  Width = 100  Height = 20
    Visible = False
  end
)");
  // The labels are measured because they size themselves to their text: Heading's Width = 1 and
  // Height = 1 in the description do not stay.
  const SIZE heading = gui::MeasureText("Arial", -16, true, "Heading");
  const SIZE hidden = gui::MeasureText("Tahoma", -11, false, "hidden");
  const struct {
    const char* name;
    RECT rect;  // left, top, right, bottom in the form's client area
    const char* text;
    bool visible;
  } cases[] = {
      {"Picture", {8, 6, 8 + 20, 6 + 30}, "", true},  // the picture's size
      {"Line", {8, 110, 8 + 224, 110 + 9}, "", true},
      {"Heading", {120, 6, 120 + heading.cx, 6 + heading.cy}, "Heading", true},
      {"Hidden", {120, 60, 120 + hidden.cx, 60 + hidden.cy}, "hidden", false},
      {"Button", {150, 124, 150 + 81, 124 + 30}, "Go", true},
      {"Text", {120, 30, 120 + 112, 30 + 24}, "", true},
      {"Bar", {8, 124, 8 + 100, 124 + 20}, "", false},
  };
  ShowForm();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A hidden control still has a window, with its bounds and text, and it reports not visible.
    HWND control = Handle(c.name);
    ASSERT_TRUE(control);
    // Controls are children of the form's window itself, not of any other control.
    EXPECT_EQ(GetParent(control), Form->Handle());
    const RECT rect = gui::ClientRectOf(control);
    EXPECT_EQ(rect.left, c.rect.left);
    EXPECT_EQ(rect.top, c.rect.top);
    EXPECT_EQ(rect.right, c.rect.right);
    EXPECT_EQ(rect.bottom, c.rect.bottom);
    EXPECT_EQ(gui::WindowText(control), c.text);
    EXPECT_EQ(IsWindowVisible(control) != FALSE, c.visible);
  }
}

TEST_F(FormTest, FocusFollowsTheTabOrderOverTheTabStopsOnly) {
  Read(std::string(kButtons) + R"(
  object Text: TRichEdit
    Left = 8  Top = 8  Width = 100  Height = 40
    TabStop = False
    TabOrder = 2
  end
  object Bar: TProgressBar
    Left = 8  Top = 60  Width = 100  Height = 20
    Visible = False
  end
)");
  ShowForm();
  HWND first = Handle("First");
  HWND second = Handle("Second");
  // First gets the focus because its TabOrder is 0, even though Second is created before it.
  EXPECT_EQ(GetFocus(), first);
  // A progress bar shown later must not join the tab order either.
  Control<TProgressBar>("Bar").SetVisible(true);
  const struct {
    WPARAM key;
    bool shift;
    HWND focus;
  } steps[] = {{VK_TAB, false, second}, {VK_TAB, false, first},   {VK_TAB, true, second},
               {VK_TAB, true, first},   {VK_RIGHT, false, first}, {VK_DOWN, false, first},
               {VK_TAB, false, second}, {VK_LEFT, false, second}, {VK_UP, false, second}};
  for (const auto& step : steps) {
    gui::PressKey(Form->Handle(), step.key, step.shift);
    EXPECT_EQ(GetFocus(), step.focus) << "after key " << step.key << (step.shift ? " +shift" : "");
  }
}

TEST_F(FormTest, EnterPressesTheFocusedButtonAndEscapeNothing) {
  Read(kButtons);
  ShowForm();
  // Enter clicks First, Tab moves to Second, Enter clicks Second, and Escape clicks nothing, so
  // exactly these two clicks are expected.
  gui::PressKey(Form->Handle(), VK_RETURN);
  gui::PressKey(Form->Handle(), VK_TAB);
  gui::PressKey(Form->Handle(), VK_RETURN);
  gui::PressKey(Form->Handle(), VK_ESCAPE);
  const std::vector<TObject*> expected = {&Control<TBitBtn>("First"), &Control<TBitBtn>("Second")};
  EXPECT_EQ(Form->Clicks, expected);
}

TEST_F(FormTest, ReadOnlyPlainTextShowsItsLinesWrappedOnItsColourAndRefusesEdits) {
  // The lines include a trailing blank, an empty line and a line long enough to wrap, to check
  // that the text keeps all of them as they are.
  const std::vector<std::string> lines = {
      "This line ends with a blank ", "",
      "This line is long enough that it cannot fit into the width of the text control and "
      "has to wrap at word boundaries, more than once.",
      "Last line."};
  std::string quoted;
  // Each line becomes a quoted string on a line of its own inside Lines = ( ... ).
  for (const std::string& line : lines) quoted += "      '" + line + "'\n";
  Read(std::string(kButtons) + R"(
  object Text: TRichEdit
    Left = 8  Top = 8  Width = 220  Height = 100
    BorderStyle = bsNone
    Color = $00C0FFC0
    Lines = (
)" + quoted +
       R"(    )
    PlainText = True
    ReadOnly = True
    TabStop = False
  end
)");
  HWND rich = Handle("Text");
  const LONG style = GetWindowLongA(rich, GWL_STYLE);
  EXPECT_TRUE(style & ES_READONLY);
  EXPECT_TRUE(style & ES_MULTILINE);
  EXPECT_FALSE(style & (WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP));
  EXPECT_FALSE(GetWindowLongA(rich, GWL_EXSTYLE) & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE));
  // The control is checked to be in plain-text mode, not merely showing plain text.
  EXPECT_EQ(SendMessageA(rich, EM_GETTEXTMODE, 0, 0) & TM_PLAINTEXT, TM_PLAINTEXT);

  // Line by line as the form gives them, trailing blanks and empty lines included.
  std::vector<std::string> shown;
  const std::string text = gui::WindowText(rich);
  // Splits the shown text at CR or CRLF. "A\r\nB" gives "A" then "B", and "A\r\rB" gives "A", ""
  // and "B". When the last find returns npos, substr takes the rest of the text.
  for (size_t start = 0;;) {
    const size_t end = text.find('\r', start);
    shown.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  EXPECT_EQ(shown, lines);
  // The long line wraps into more lines than the text has.
  EXPECT_GT(SendMessageA(rich, EM_GETLINECOUNT, 0, 0), static_cast<LRESULT>(lines.size()));
  // EM_SETBKGNDCOLOR returns the previous colour. Any colour serves to read it, and the next call
  // puts the previous colour back.
  const LRESULT background = SendMessageA(rich, EM_SETBKGNDCOLOR, 0, RGB(1, 2, 3));
  EXPECT_EQ(static_cast<COLORREF>(background), ColorToRGB(0x00C0FFC0));
  SendMessageA(rich, EM_SETBKGNDCOLOR, 0, background);

  ShowForm();
  PutTextOnClipboard("pasted");
  SetFocus(rich);
  const struct {
    const char* what;
    UINT message;
    WPARAM key;
    bool control;
  } edits[] = {
      {"typing", WM_CHAR, 'x', false},
      {"Enter", WM_CHAR, VK_RETURN, false},
      {"Backspace", WM_KEYDOWN, VK_BACK, false},
      {"Delete", WM_KEYDOWN, VK_DELETE, false},
      {"Ctrl+X", WM_KEYDOWN, 'X', true},
      {"Ctrl+V", WM_KEYDOWN, 'V', true},
      {"Shift+Delete", WM_KEYDOWN, VK_DELETE, true},
      {"WM_CUT", WM_CUT, 0, false},
      {"WM_PASTE", WM_PASTE, 0, false},
  };
  for (const auto& edit : edits) {
    // The whole text is selected before each edit, so any edit that was accepted would change the
    // text.
    SendMessageA(rich, EM_SETSEL, 0, -1);
    BYTE keys[256];
    GetKeyboardState(keys);
    // The keyboard state is set so that the control sees Ctrl as held or not held for this key.
    keys[VK_CONTROL] = edit.control ? 0x80 : 0;
    SetKeyboardState(keys);
    SendMessageA(rich, edit.message, edit.key, 0);
    // Ctrl is released again so the following steps are not seen with Ctrl held.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    EXPECT_EQ(gui::WindowText(rich), text) << edit.what;
    // The text is put back, so a change made in one step cannot carry over into the next one.
    SetWindowTextA(rich, text.c_str());
  }
  // Tab leaves the text for the next tab stop.
  EXPECT_FALSE(SendMessageA(rich, WM_GETDLGCODE, 0, 0) & (DLGC_WANTTAB | DLGC_WANTALLKEYS));
  SetFocus(rich);
  gui::PressKey(Form->Handle(), VK_TAB);
  // From Text (TabOrder 2, not a tab stop) Tab wraps to First, which has TabOrder 0.
  EXPECT_EQ(GetFocus(), Handle("First"));
}

TEST_F(FormTest, ProgressBarShowsItsPositionWithinItsRange) {
  Read(R"(
  object Bar: TProgressBar
    Left = 8  Top = 8  Width = 200  Height = 20
    Min = 10  Max = 50  Position = 20
  end
)");
  TProgressBar& bar = Control<TProgressBar>("Bar");
  PBRANGE range;
  SendMessageA(bar.Handle(), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 10);
  EXPECT_EQ(range.iHigh, 50);
  EXPECT_EQ(SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0), 20);
  const struct {
    int set, shown;
  } cases[] = {{30, 30}, {50, 50}, {10, 10}, {60, 50}, {5, 10}, {-5, 10}};
  for (const auto& c : cases) {
    bar.SetPosition(c.set);
    EXPECT_EQ(bar.Position(), c.shown);
    EXPECT_EQ(SendMessageA(bar.Handle(), PBM_GETPOS, 0, 0), c.shown) << c.set;
  }
}

TEST_F(FormTest, LabelTakesTheSizeOfItsNewText) {
  Read(R"(
  object Progress: TLabel
    Left = 100  Top = 50
    Visible = False
  end
)");
  ShowForm();
  TLabel& label = Control<TLabel>("Progress");
  label.SetVisible(true);
  // "0 %" grows to "100 %" and then shrinks to "5 %", so the label is checked both to grow and to
  // shrink to fit.
  for (const std::string text : {"0 %", "100 %", "5 %"}) {
    label.SetCaption(text);
    label.Repaint();
    const SIZE size = gui::MeasureText("Tahoma", -11, false, text);
    const RECT rect = gui::ClientRectOf(label.Handle());
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right - rect.left, size.cx) << text;
    EXPECT_EQ(rect.bottom - rect.top, size.cy) << text;
    EXPECT_EQ(gui::WindowText(label.Handle()), text);
  }
  EXPECT_TRUE(IsWindowVisible(label.Handle()));
}

TEST_F(FormTest, BevelIsOneEtchedLineAlongItsTopEdge) {
  Read(R"(
  object Line: TBevel
    Left = 10  Top = 100  Width = 200  Height = 9
    Shape = bsTopLine
    Style = bsLowered
  end
)");
  ShowForm();
  HWND bevel = Handle("Line");
  // Painting is finished before the pixels are read.
  UpdateWindow(bevel);
  HDC dc = GetDC(bevel);
  // The first, middle and last columns of the 200 pixels. Row 0 is drawn in the shadow colour, row
  // 1 in the highlight colour, and rows 2 to 8 are left in the form's colour.
  for (const int x : {0, 100, 199}) {
    EXPECT_EQ(GetPixel(dc, x, 0), GetSysColor(COLOR_BTNSHADOW)) << x;
    EXPECT_EQ(GetPixel(dc, x, 1), GetSysColor(COLOR_BTNHIGHLIGHT)) << x;
    for (int y = 2; y < 9; ++y) EXPECT_EQ(GetPixel(dc, x, y), ColorToRGB(kFormColor)) << x;
  }
  ReleaseDC(bevel, dc);
}

TEST_F(FormTest, ImageShowsItsPictureStoredAsItIsOrPacked) {
  // The same picture is read once stored as the file and once packed. Both must paint blue at the
  // top left and red at the bottom right.
  for (const char* kind : {"file", "packed"}) {
    Read(std::string(R"(
  object Picture: TImage
    Left = 10  Top = 10  Width = 20  Height = 30
    Picture.Data = {)") +
         kind + R"( 'picture.bmp'}
  end
)");
    ShowForm();
    HWND image = Handle("Picture");
    UpdateWindow(image);
    HDC dc = GetDC(image);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255)) << kind;
    EXPECT_EQ(GetPixel(dc, 19, 29), RGB(255, 0, 0)) << kind;
    ReleaseDC(image, dc);
  }
}

TEST_F(FormTest, DamagedPackedPictureIsADamagedForm) {
  // Dropping the last byte leaves the packed picture one byte short. The whole Read is expected to
  // throw EFormDamaged.
  std::vector<uint8_t> packed = PackPicture(MakeBitmap(20, 30, [](int, int) { return 0x0000FFu; }));
  packed.pop_back();
  WriteAll(Folder + "damaged.rl", packed);
  EXPECT_THROW(Read(R"(
  object Picture: TImage
    Picture.Data = {file 'damaged.rl'}
  end
)"),
               EFormDamaged);
}

// Where a colour appears inside a drawn button's frame (3 pixels), as a box; empty when
// nowhere.
RECT BoxOf(TDibCanvas& canvas, uint32_t pixel) {
  // The box starts inverted, so the first matching pixel sets all four sides. The frame of 3
  // pixels on each side is skipped.
  RECT box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  const uint32_t* pixels = canvas.Pixels();
  for (int y = 3; y < canvas.Height() - 3; ++y) {
    for (int x = 3; x < canvas.Width() - 3; ++x) {
      if (pixels[y * canvas.Width() + x] != pixel) continue;
      // A match only at (10, 12) gives the box {10, 12, 11, 13}: right and bottom are exclusive.
      box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
             std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
    }
  }
  // An empty box means the colour was not found. Tests check that its right is 0.
  return box.left == INT_MAX ? RECT{0, 0, 0, 0} : box;
}

TEST_F(FormTest, ButtonShowsItsGlyphLeftOfTheCaptionWithTheSpacingBetween) {
  Read(R"(
  object Button: TBitBtn
    Left = 10  Top = 10  Width = 81  Height = 30
    Caption = 'Install'
    Glyph.Data = {file 'glyph.bmp'}
    Spacing = 8
  end
)");
  TBitBtn& button = Control<TBitBtn>("Button");
  // The face and text colours are read from the system, so the checks hold under any colour
  // scheme.
  const uint32_t face = RGBToPixel(GetSysColor(COLOR_BTNFACE));
  const uint32_t text = RGBToPixel(GetSysColor(COLOR_BTNTEXT));
  // Draws the button through DrawItem onto an 81 by 30 DIB, with no window painting involved. This
  // lets the normal, pressed and disabled states be forced directly.
  const auto draw = [&](UINT state) {
    auto canvas = std::make_unique<TDibCanvas>(81, 30);
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = button.Handle();
    item.hDC = canvas->DC();
    item.rcItem = {0, 0, 81, 30};
    item.itemState = state;
    button.DrawItem(item);
    return canvas;
  };

  auto normal = draw(0);
  const RECT glyph = BoxOf(*normal, kGreen);
  EXPECT_EQ(glyph.right - glyph.left, 8);
  EXPECT_EQ(glyph.bottom - glyph.top, 8);
  // The square starts 4 pixels into the 16 pixel glyph, so this is where the glyph itself starts.
  const int glyphLeft = glyph.left - 4;  // the green square starts 4 pixels into the glyph
  // The white around the square is transparent: the face shows there.
  EXPECT_EQ(BoxOf(*normal, kWhite).right, 0);
  // Two rows above the square lie inside the glyph, where its white is transparent. The face
  // colour must show there.
  EXPECT_EQ(normal->Pixels()[(glyph.top - 2) * 81 + glyph.left], face);
  const RECT caption = BoxOf(*normal, text);
  const SIZE captionSize = gui::MeasureText("Tahoma", -11, false, "Install");
  // The caption starts after the glyph's 16 pixels plus the Spacing of 8, with up to 2 pixels
  // allowed for the font's side bearing.
  EXPECT_GE(caption.left, glyphLeft + 16 + 8);
  EXPECT_LE(caption.left, glyphLeft + 16 + 8 + 2);
  // Glyph and caption together are centred.
  EXPECT_NEAR(glyphLeft, 81 - (glyphLeft + 16 + 8 + captionSize.cx), 2);
  // The glyph's top is the square's top minus 4; adding half of 16 gives its vertical centre,
  // which must sit at row 15 within one.
  EXPECT_NEAR(glyph.top - 4 + 8, 30 / 2, 1);

  auto pressed = draw(ODS_SELECTED | ODS_FOCUS);
  const RECT pressedGlyph = BoxOf(*pressed, kGreen);
  // Pressing shifts the glyph one pixel right and one pixel down.
  EXPECT_EQ(pressedGlyph.left, glyph.left + 1);
  EXPECT_EQ(pressedGlyph.top, glyph.top + 1);

  auto disabled = draw(ODS_DISABLED);
  EXPECT_EQ(BoxOf(*disabled, kGreen).right, 0) << "no colour left in a disabled glyph";
  EXPECT_EQ(BoxOf(*disabled, text).right, 0) << "the caption is greyed";
  const uint32_t shadow = RGBToPixel(GetSysColor(COLOR_BTNSHADOW));
  // In the disabled state the glyph's square is drawn in the shadow colour, starting at the
  // square's top left.
  EXPECT_EQ(disabled->Pixels()[glyph.top * 81 + glyph.left], shadow);
}

TEST_F(FormTest, DisablingTheFocusedButtonPassesTheFocusOn) {
  Read(kButtons);
  ShowForm();
  // Disabling the button that has the focus passes the focus to the next tab stop, and Tab then
  // has only Second to go to.
  Control<TBitBtn>("First").SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(Handle("First")));
  EXPECT_EQ(GetFocus(), Handle("Second"));
  gui::PressKey(Form->Handle(), VK_TAB);
  EXPECT_EQ(GetFocus(), Handle("Second")) << "the only tab stop left";
}

TEST_F(FormTest, DisabledFormTakesTheFocusBackWhenEnabled) {
  Read(kButtons);
  ShowForm();
  // Tab puts the focus on Second, so re-enabling the form must bring the focus back to Second, not
  // to First.
  gui::PressKey(Form->Handle(), VK_TAB);
  Form->SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(Form->Handle()));
  EXPECT_FALSE(Form->Enabled());
  Form->SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
  EXPECT_EQ(GetFocus(), Handle("Second"));
}

TEST_F(FormTest, HourGlassWhileTheMouseIsOverTheWindow) {
  Read(kButtons);
  ShowForm();
  RECT frame;
  GetWindowRect(Form->Handle(), &frame);
  // The cursor is moved over the middle of the form, so the cursor that is set there is the one
  // actually shown.
  SetCursorPos((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
  HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  Form->SetCursor(TCursor::crHourGlass);
  EXPECT_EQ(GetCursor(), wait);
  // Also over a control, which asks its form first.
  SetCursor(arrow);
  HWND button = Handle("Second");
  // Sent to the button as the system would send it: the button asks its form first, so the
  // hourglass shows over it as well.
  SendMessageA(button, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), MAKELPARAM(HTCLIENT, 0));
  EXPECT_EQ(GetCursor(), wait);
  Form->SetCursor(TCursor::crDefault);
  EXPECT_EQ(GetCursor(), arrow);
  SendMessageA(button, WM_SETCURSOR, reinterpret_cast<WPARAM>(button), MAKELPARAM(HTCLIENT, 0));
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
  Read(kButtons);
  ShowForm();
  HWND button = Handle("First");
  Form->OnClick = [] { throw EInOutError(5, "Access is denied"); };
  gui::TSeenBox seen;
  // A helper thread presses OK on the box, because the click blocks inside the modal box until the
  // box is gone.
  gui::TDriverThread helper = gui::PressOkOnBox(gui::kApplicationTitle, Form->Handle(), seen);
  // The OnClick exception is expected to stop at the window procedure, be shown in the box, and
  // leave SendMessageA returning normally.
  SendMessageA(button, BM_CLICK, 0, 0);
  helper.Join();
  ASSERT_TRUE(seen.Box);
  // The application's box shows the message through ErrorBoxText, so the full stop is added.
  EXPECT_EQ(seen.Text, "Access is denied.");
  EXPECT_EQ(seen.Icon, LoadIconA(nullptr, IDI_ERROR));
  EXPECT_EQ(seen.Owner, Application.Handle());
  // WindowEnabled is recorded while the box is up: the form is disabled then, and enabled again
  // afterwards.
  EXPECT_FALSE(seen.WindowEnabled) << "the box is modal to the whole program";
  EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
  EXPECT_TRUE(IsWindowVisible(Form->Handle()));
  // The focus returns to the button that was clicked.
  EXPECT_EQ(GetFocus(), button);
  // And it still works.
  Form->OnClick = nullptr;
  SendMessageA(button, BM_CLICK, 0, 0);
  EXPECT_EQ(Form->Clicks.size(), 2u);
}

// Installs a handler of the errors that reach the window procedures for the life of the
// scope; the application is the handler again afterwards.
class THandlerScope {
 public:
  // Copying is deleted so that the restoring destructor runs only once. Whatever handler is
  // installed here, Application handles errors again at the end of the scope.
  explicit THandlerScope(TBoundaryErrorHandler* handler) { SetBoundaryErrorHandler(handler); }
  ~THandlerScope() { SetBoundaryErrorHandler(&Application); }
  THandlerScope(const THandlerScope&) = delete;
  THandlerScope& operator=(const THandlerScope&) = delete;
};

class TErrorRecorder : public TBoundaryErrorHandler {
 public:
  // Keeps only the message, exactly as what() gives it, with no full stop added.
  void HandleException(const std::exception& error) noexcept override {
    Errors.push_back(error.what());
  }
  std::vector<std::string> Errors;
};

TEST_F(FormTest, ErrorOfAClickGoesToTheInstalledHandler) {
  Read(kButtons);
  ShowForm();
  Form->OnClick = [] { throw EInOutError(5, "Access is denied"); };
  TErrorRecorder recorder;
  {
    const THandlerScope installed(&recorder);
    SendMessageA(Handle("First"), BM_CLICK, 0, 0);
  }
  // Only the installed recorder saw the error, so no box was shown.
  EXPECT_EQ(recorder.Errors, std::vector<std::string>{"Access is denied"});
}

TEST_F(FormTest, WithoutAnInstalledHandlerAnErrorShowsTheSystemsErrorBox) {
  Read(kButtons);
  ShowForm();
  Form->OnClick = [] { throw EInOutError(5, "Access is denied"); };
  gui::TSeenBox seen;
  {
    // A null handler leaves the errors to the system's own box. Its caption is "Error", it has no
    // owner, and the text has no full stop added.
    const THandlerScope none(nullptr);
    gui::TDriverThread helper = gui::PressOkOnBox("Error", Form->Handle(), seen);
    SendMessageA(Handle("First"), BM_CLICK, 0, 0);
  }
  ASSERT_TRUE(seen.Box);
  EXPECT_EQ(seen.Text, "Access is denied");
  EXPECT_EQ(seen.Icon, LoadIconA(nullptr, IDI_ERROR));
  EXPECT_EQ(seen.Owner, nullptr);
}

// Names the owner of the windows of forms made in the scope; the application window owns
// them again afterwards.
class TFormOwnerScope {
 public:
  // Forms made in this scope take its window as their owner. At the end of the scope the
  // application window owns new form windows again.
  explicit TFormOwnerScope(HWND owner) { SetFormOwnerWindow(owner); }
  ~TFormOwnerScope() { SetFormOwnerWindow(Application.Handle()); }
  TFormOwnerScope(const TFormOwnerScope&) = delete;
  TFormOwnerScope& operator=(const TFormOwnerScope&) = delete;
};

// A window of our own in the place of the application window: it notes what the forms
// that it owns tell it.
class TOwnerRecorder : private TMessageHandler {
 public:
  // One notice: the message, the window it came from (wParam), and the form (lParam).
  struct TNotice {
    UINT Message;
    HWND Window;
    TForm* Form;
    bool operator==(const TNotice& other) const {
      return Message == other.Message && Window == other.Window && Form == other.Form;
    }
  };

  // A hidden popup window whose messages go to WndProc below.
  TOwnerRecorder()
      : FHandle(
            CreateHandlerWindow(*this, "TOwnerRecorder", 0, "", WS_POPUP, {0, 0, 0, 0}, nullptr)) {}
  ~TOwnerRecorder() override { DestroyWindow(FHandle); }
  TOwnerRecorder(const TOwnerRecorder&) = delete;
  TOwnerRecorder& operator=(const TOwnerRecorder&) = delete;

  HWND Handle() const { return FHandle; }
  std::vector<TNotice> Notices;

 private:
  // Records only the two form notices and answers them with 0. Every other message gets the
  // default handling.
  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kFormActivated || message == kFormClosed) {
      Notices.push_back(
          {message, reinterpret_cast<HWND>(wParam), reinterpret_cast<TForm*>(lParam)});
      return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  HWND FHandle;
};

TEST_F(FormTest, FormTellsTheOwnerOfItsWindowThatItBecameActiveAndClosed) {
  TOwnerRecorder owner;
  {
    // The owner is fixed when the window is made, which happens in Read, so the scope only needs
    // to cover Read.
    const TFormOwnerScope scope(owner.Handle());
    Read(kButtons);
  }
  EXPECT_EQ(GetWindow(Form->Handle(), GW_OWNER), owner.Handle());
  ShowForm();
  Form->Close();
  const TOwnerRecorder::TNotice activated = {kFormActivated, Form->Handle(), Form.get()};
  const TOwnerRecorder::TNotice closed = {kFormClosed, Form->Handle(), Form.get()};
  // Other notices may come in between, but the first must be the activation, the last the close,
  // and the close must come exactly once.
  ASSERT_GE(owner.Notices.size(), 2u);
  EXPECT_EQ(owner.Notices.front(), activated);
  EXPECT_EQ(owner.Notices.back(), closed);
  EXPECT_EQ(std::count(owner.Notices.begin(), owner.Notices.end(), closed), 1);
  // owner is a local, so it is destroyed before the fixture's Form. Resetting Form here frees the
  // form before its owner window is destroyed.
  Form.reset();  // before its owner window goes
}

TEST_F(FormTest, FormMadeWithoutAnOwnerWindowHasNone) {
  {
    const TFormOwnerScope scope(nullptr);
    Read(kButtons);
  }
  // With no owner window the form's window has no owner, and closing it still only hides it.
  EXPECT_EQ(GetWindow(Form->Handle(), GW_OWNER), nullptr);
  ShowForm();
  Form->Close();
  EXPECT_FALSE(IsWindowVisible(Form->Handle()));
}

TEST_F(FormTest, MessageBoxIsOwnedByTheApplicationWindowAndModalToTheProgram) {
  Read(kButtons);
  ShowForm();
  const UINT flags = MB_OK | MB_ICONINFORMATION | MB_TASKMODAL | MB_TOPMOST;
  gui::TSeenBox seen;
  gui::TDriverThread helper = gui::PressOkOnBox("A caption", Form->Handle(), seen);
  // The "\r" reaches the box as it was given; it is not changed into "\r\n".
  const int result = Application.ShowMessageBox("First line\rSecond line", "A caption", flags);
  helper.Join();
  EXPECT_EQ(result, IDOK);
  ASSERT_TRUE(seen.Box);
  EXPECT_EQ(seen.Text, "First line\rSecond line");
  EXPECT_EQ(seen.Icon, LoadIconA(nullptr, IDI_INFORMATION));
  EXPECT_EQ(seen.Owner, Application.Handle());
  // While the box is up the whole program is disabled, even though the box's owner is the
  // application window, not the form.
  EXPECT_FALSE(seen.WindowEnabled);
  EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
}

// What the message-box function in the place of MessageBoxA was given.
struct TBoxCall {
  HWND Owner;
  std::string Text, Caption;
  UINT Flags;
  bool FormEnabled;
};
// AnswerNo is a plain function pointer and carries no state, so it reports its calls through these
// globals.
std::vector<TBoxCall> BoxCalls;
HWND BoxCallForm = nullptr;

int WINAPI AnswerNo(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  // Records whether the form was enabled at the moment the box was asked for.
  BoxCalls.push_back({owner, text, caption, flags, IsWindowEnabled(BoxCallForm) != FALSE});
  return IDNO;
}

TEST_F(FormTest, MessageBoxesGoThroughTheFunctionPutInThePlaceOfMessageBoxA) {
  Read(kButtons);
  ShowForm();
  BoxCalls.clear();
  BoxCallForm = Form->Handle();
  // Returns the function it replaces, so the system's function can be put back afterwards, and
  // that call in turn returns AnswerNo.
  const TApplication::TMessageBoxFunction system = Application.SetMessageBoxFunction(AnswerNo);
  EXPECT_EQ(Application.ShowMessageBox("Question", "A caption", MB_YESNO | MB_TOPMOST), IDNO);
  // The error display goes through the same function: the message gets its full stop, the caption
  // is the application title, and the flags are MB_OK | MB_ICONERROR.
  Application.HandleException(EInOutError(5, "Access is denied"));
  EXPECT_EQ(Application.SetMessageBoxFunction(system), AnswerNo);

  ASSERT_EQ(BoxCalls.size(), 2u);
  EXPECT_EQ(BoxCalls[0].Owner, Application.Handle());
  EXPECT_EQ(BoxCalls[0].Text, "Question");
  EXPECT_EQ(BoxCalls[0].Caption, "A caption");
  EXPECT_EQ(BoxCalls[0].Flags, static_cast<UINT>(MB_YESNO | MB_TOPMOST));
  EXPECT_FALSE(BoxCalls[0].FormEnabled) << "the program is disabled while the box is up";
  EXPECT_EQ(BoxCalls[1].Text, "Access is denied.");
  EXPECT_EQ(BoxCalls[1].Caption, gui::kApplicationTitle);
  EXPECT_EQ(BoxCalls[1].Flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
  EXPECT_TRUE(IsWindowEnabled(Form->Handle()));
}

// The Install command's busy state around a message box: the window is disabled while
// the box is up, the pressed button is disabled before the window is enabled again.
TEST_F(FormTest, AfterTheBusyStateTheWindowIsActiveAgainWithTheFocusOnTheNextButton) {
  Read(kButtons);
  // The application window is shown without activation, as Run does it, so that activation returns
  // the way it does in the running program.
  ShowWindow(Application.Handle(), SW_SHOWNOACTIVATE);  // as Run does
  ShowForm();
  TBitBtn& first = Control<TBitBtn>("First");
  Form->OnClick = [&] {
    Form->SetCursor(TCursor::crHourGlass);
    Form->SetEnabled(false);
    gui::TSeenBox seen;
    gui::TDriverThread helper = gui::PressOkOnBox("Done", Form->Handle(), seen);
    Application.ShowMessageBox("Done", "Done", MB_OK | MB_TASKMODAL);
    helper.Join();
    // First is disabled before the form is enabled again, so the enabled form gives the focus to
    // Second, the next button.
    first.SetEnabled(false);
    Form->SetEnabled(true);
    Form->SetCursor(TCursor::crDefault);
  };
  gui::PressKey(Form->Handle(), VK_RETURN);
  gui::PumpMessages();
  EXPECT_EQ(Form->Clicks.size(), 1u);
  EXPECT_EQ(GetActiveWindow(), Form->Handle());
  EXPECT_EQ(GetFocus(), Handle("Second"));
  // The application window is hidden again so that later tests start without it showing.
  ShowWindow(Application.Handle(), SW_HIDE);
}

TEST_F(FormTest, OpenDialogChoosesAFileAndMakesItsFolderCurrent) {
  Read(R"(
  object Dialog: TOpenDialog
    DefaultExt = 'txt'
    Filter = 'Text files  [*.txt]|*.txt|All files|*.*'
    Options = [ofHideReadOnly, ofFileMustExist, ofEnableSizing]
    Title = 'Open a test file'
  end
)");
  ShowForm();
  TOpenDialog& dialog = Control<TOpenDialog>("Dialog");
  const std::string folder = Folder + "target\\";
  const std::string file = folder + "chosen.txt";
  CreateDirectoryA(folder.c_str(), nullptr);
  WriteAll(file, "text");
  char before[MAX_PATH];
  // Confirming a file changes the current folder, so the folder is saved here and restored at the
  // end.
  GetCurrentDirectoryA(MAX_PATH, before);

  // Cancelling comes first: with no file chosen yet, FileName must be empty and the folder
  // unchanged.
  const struct { bool confirm; } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.confirm ? "confirmed" : "cancelled");
    dialog.SetInitialDir(Folder);
    std::string fileType;
    HWND owner = nullptr;
    gui::TDriverThread helper([&] {
      // "#32770" is the class of system dialog boxes. The thread finds the dialog by its title in
      // this process, notes its owner and its file-type text, and then confirms or cancels.
      HWND box = gui::WaitForWindow("Open a test file", "#32770", GetCurrentProcessId());
      if (!box) return;
      owner = GetWindow(box, GW_OWNER);
      fileType = gui::WindowText(GetDlgItem(box, cmb1));
      if (c.confirm) gui::SetDialogFileName(box, file);
      gui::PressButton(box, c.confirm ? IDOK : IDCANCEL);
    });
    const bool chosen = dialog.Execute();
    helper.Join();
    EXPECT_EQ(owner, Form->Handle());
    EXPECT_EQ(fileType, "Text files  [*.txt]");
    EXPECT_EQ(chosen, c.confirm);
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    if (c.confirm) {
      EXPECT_EQ(lstrcmpiA(dialog.FileName().c_str(), file.c_str()), 0) << dialog.FileName();
      // The current folder has no trailing backslash, so one is appended before the
      // case-insensitive comparison with folder.
      EXPECT_EQ(lstrcmpiA((std::string(current) + "\\").c_str(), folder.c_str()), 0) << current;
    } else {
      EXPECT_EQ(dialog.FileName(), "");
      EXPECT_STREQ(current, before);
    }
  }
  SetCurrentDirectoryA(before);
}

TEST(OpenDialog, OfAFormWithoutAWindowIsOwnedByTheOwnerOfForms) {
  TTestForm form(nullptr);
  // A form that has no window: the dialog must then be owned by the window that TFormOwnerScope
  // names.
  auto* dialog = new TOpenDialog(&form);  // the form frees it
  TOwnerRecorder owner;
  // scope is declared after owner, so it is destroyed first: the owner of forms is reset before
  // the recorder's window goes.
  const TFormOwnerScope scope(owner.Handle());
  HWND seenOwner = nullptr;
  gui::TDriverThread helper([&] {
    HWND box = gui::WaitForWindow("Open", "#32770", GetCurrentProcessId());
    if (!box) return;
    seenOwner = GetWindow(box, GW_OWNER);
    gui::PressButton(box, IDCANCEL);
  });
  EXPECT_FALSE(dialog->Execute());
  helper.Join();
  EXPECT_EQ(seenOwner, owner.Handle());
}

TEST(DialogFilter, BarsBecomeNulsAndTwoNulsEndIt) {
  // The explicit lengths of 41 and 17 keep the NULs inside the strings; a plain C string would end
  // at the first one.
  EXPECT_EQ(DialogFilter("Stelvane executable file  [*.exe]|*.exe"),
            std::string("Stelvane executable file  [*.exe]\0*.exe\0\0", 41));
  EXPECT_EQ(DialogFilter("A|*.a|B|*.b;*.c"), std::string("A\0*.a\0B\0*.b;*.c\0\0", 17));
}

// How a test ends the program: each way closes the main form.
enum class TCloseBy { CloseMessage, CloseBox, CloseButton };

// Runs the form test fixture once for each way of closing the form.
class RunTest : public FormTest, public testing::WithParamInterface<TCloseBy> {};

TEST_P(RunTest, ClosingTheMainFormEndsTheMessageLoopAndFreesTheForm) {
  Read(R"(
  object Close: TBitBtn
    Left = 10  Top = 10  Width = 81  Height = 30
    Caption = 'Close'
    OnClick = CloseClick
  end
)");
  // The handles are taken now, because Form is moved into the application on the next line.
  HWND window = Form->Handle();
  HWND close = Handle("Close");
  // The application takes ownership of the form, and the first form added becomes the main form.
  TForm* form = &Application.AddForm(std::move(Form));
  EXPECT_EQ(Application.MainForm(), form);
  // Each message is posted before Run, so it is the message loop that handles it.
  switch (GetParam()) {
    case TCloseBy::CloseMessage:
      PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    case TCloseBy::CloseBox:
      PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case TCloseBy::CloseButton:
      PostMessageA(close, BM_CLICK, 0, 0);
      break;
  }
  Application.Run();
  // Run returns only after the main form's window is destroyed and the form is freed, which clears
  // MainForm.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Application.MainForm(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, RunTest,
                         testing::Values(TCloseBy::CloseMessage, TCloseBy::CloseBox,
                                         TCloseBy::CloseButton),
                         [](const testing::TestParamInfo<TCloseBy>& info) -> std::string {
                           switch (info.param) {
                             case TCloseBy::CloseMessage:
                               return "CloseMessage";
                             case TCloseBy::CloseBox:
                               return "CloseBox";
                             case TCloseBy::CloseButton:
                               return "CloseButton";
                           }
                           return "";
                         });

TEST_F(FormTest, RichTextLibraryComesFromTheSystemFolder) {
  Read(R"(
  object Text: TRichEdit
    Left = 8  Top = 8  Width = 100  Height = 40
  end
)");
  // A TRichEdit has been made, so the library is already loaded. Its full path must be in the
  // system folder, compared case-insensitively.
  HMODULE library = GetModuleHandleA("msftedit.dll");
  ASSERT_TRUE(library);
  char path[MAX_PATH], system[MAX_PATH];
  GetModuleFileNameA(library, path, MAX_PATH);
  GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_EQ(lstrcmpiA(path, (std::string(system) + "\\msftedit.dll").c_str()), 0) << path;
}

TEST_F(FormTest, FormResourceIsReadOnlyWhenItsCheckValueMatches) {
  const std::vector<uint8_t> form = Compiled(Description(kButtons));
  const std::vector<uint8_t> intact = WithCheckValue(form);
  {
    TTestForm read(nullptr);
    ReadFormData(read, intact.data(), intact.size());
    // Two controls were read, but reading makes no window for the form or its controls; only
    // CreateHandle does.
    EXPECT_EQ(read.Controls().size(), 2u);
    // Reading makes no window: a form is also read where none may be shown.
    EXPECT_FALSE(read.Handle());
    EXPECT_FALSE(read.Controls()[0]->Handle());
    read.CreateHandle();
    EXPECT_TRUE(read.Handle());
    EXPECT_TRUE(read.Controls()[0]->Handle());
  }
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } damaged[] = {
      {"a byte of the form flipped",
       [&] {
         auto d = intact;
         // One bit in the middle of the form is flipped, so the form no longer matches its check
         // value.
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
    // A refused read leaves the form with no window.
    EXPECT_FALSE(read.Handle()) << c.what;
  }
  TTestForm missing(nullptr);
  // There is no resource of that name, and this is reported as a damaged form too.
  EXPECT_THROW(ReadFormResource(missing, "TTESTFORM"), EFormDamaged);
  EXPECT_EQ(FormResourceName(missing), "TTESTFORM");
}

// A control stands on the form: placed on another control, windowed or not, it makes
// the form damaged.
TEST(FormControls, StandOnTheFormOnly) {
  const struct {
    const char* outer;
    const char* inner;
  } cases[] = {{"TBitBtn", "TLabel"}, {"TLabel", "TBitBtn"}, {"TProgressBar", "TImage"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inner) + " on " + c.outer);
    FormBytes form;
    form.Signature().Object("TTestForm", "TestForm").End();
    // The inner object is placed on the outer control instead of on the form.
    form.Object(c.outer, "Outer").End().Object(c.inner, "Inner").End().End().End().End();
    const std::vector<uint8_t> resource = WithCheckValue(form.bytes());
    TTestForm read(nullptr);
    try {
      ReadFormData(read, resource.data(), resource.size());
      ADD_FAILURE() << "read";
    } catch (const EFormDamaged& error) {
      // The reason names the inner class.
      EXPECT_EQ(error.Reason(), std::string("A ") + c.inner + " can only be placed on a form");
    }
    // The outer control read before the refusal stays on the form.
    ASSERT_EQ(read.Controls().size(), 1u);
    EXPECT_STREQ(read.Controls()[0]->ClassName(), c.outer);
  }
}

TEST(BitmapData, DamagedPicturesAreRefused) {
  const std::vector<uint8_t> good = MakeBitmap(3, 2, GlyphPixel);
  TBitmapData picture;
  picture.SetData(good);
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.Height(), 2);
  // GlyphPixel is green only from column 4 on, so this 3 by 2 picture is six white pixels.
  EXPECT_EQ(picture.Pixels(), std::vector<uint32_t>(6, kWhite));

  // Returns a copy of the good file with the given bytes overwritten at the given offset.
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
    // Each damaged file throws EFilerError and leaves the picture empty; a partly read picture
    // would fail the check that follows.
    EXPECT_THROW(bad.SetData(c.file), EFilerError) << c.what;
    EXPECT_TRUE(bad.Empty()) << c.what;
  }
}

}  // namespace
