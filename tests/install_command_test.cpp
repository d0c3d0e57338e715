// The Install command of the updater's real window, read from its own form resource,
// under Wine on a display. The command runs on the test's thread with its modal loops
// (the open dialog, the message boxes); a driver thread answers them as a user would,
// notes what each box said and how the window looked meanwhile, and presses OK.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CodePage.h"
#include "GuiApplication.h"
#include "GuiDriver.h"
#include "Install.h"
#include "InstallLockHolder.h"
#include "InstallLogScope.h"
#include "InstallRules.h"
#include "Links.h"
#include "SystemText.h"
#include "TargetProbes.h"
#include "TestFiles.h"
#include "UnderWine.h"
#include "Unit1.h"

namespace {

const char* const kDialogTitle = "Please open the file: Stelvane.exe";
const char* const kNameError = "Please select the file STELVANE.EXE";
const char* const kRefusal =
    "This version of Stelvane cannot be corrected by the Service Pack\rErrorcode: #";
const char* const kSuccess = "Service pack 3 successfully installed";
const char* const kMessageBoxCaptions[] = {"Error", "Stelvane 4 SP3", "Service Pack"};

bool SamePath(const std::string& a, const std::string& b) {
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The size of a file and its first bytes; size -1 when it cannot be read.
struct TFileState {
  int64_t Size = -1;
  std::vector<uint8_t> Head;
  bool operator==(const TFileState& other) const {
    return Size == other.Size && Head == other.Head;
  }
};

TFileState ReadFileState(const std::string& path, int64_t limit = 4096) {
  TFileState state;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return state;
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size)) {
    state.Size = size.QuadPart;
    state.Head.resize(static_cast<size_t>(std::min<int64_t>(state.Size, limit)));
    DWORD read = 0;
    if (!state.Head.empty()) {
      ReadFile(file, state.Head.data(), static_cast<DWORD>(state.Head.size()), &read, nullptr);
    }
    state.Head.resize(read);
  }
  CloseHandle(file);
  return state;
}

// A file of that size that starts with a mark of its own; the rest is a hole.
void MakeSparseFile(const std::string& path, int64_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  const char mark[] = "MZ Stelvane 4.0, before the service pack";
  DWORD written = 0;
  WriteFile(file, mark, sizeof mark, &written, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = size;
  SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
}

void MakeFile(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, "Help", 4, &written, nullptr);
  CloseHandle(file);
  const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & kept, kept) << path;
}

// Whether two listings name the same entries, letter case aside.
bool SameEntries(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SamePath);
}

// What the driver saw of a message box, and of the window while the box was up.
struct TSeenBox {
  std::string Caption;
  std::string Text;
  bool BarVisible = false;
  LRESULT BarPosition = -1;
  bool LabelVisible = false;
  std::string LabelText;
  bool FormEnabled = true;
  TCursor Cursor = TCursor::crDefault;
};

// What one press of Install showed.
struct TPress {
  bool DialogSeen = false;
  std::string DialogFolder;  // the folder the dialog showed when it came up
  std::vector<TSeenBox> Boxes;
  std::vector<std::string> DialogBoxes;  // what the dialog itself said, refusing the path
  bool TimedOut = false;
};

TSeenBox SeeBox(HWND box, const std::string& caption, TFormServicePack& form) {
  TSeenBox seen;
  seen.Caption = caption;
  seen.Text = gui::MessageBoxText(box);
  HWND bar = form.pbar->Handle();
  seen.BarVisible = IsWindowVisible(bar);
  DWORD_PTR position = 0;
  if (SendMessageTimeoutA(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position)) {
    seen.BarPosition = static_cast<LRESULT>(position);
  }
  seen.LabelVisible = IsWindowVisible(form.Labprog->Handle());
  seen.LabelText = gui::WindowText(form.Labprog->Handle());
  seen.FormEnabled = IsWindowEnabled(form.Handle());
  // Set on the test's thread before the box came up; that thread now waits in the box.
  seen.Cursor = form.Cursor();
  return seen;
}

// Each box's caption and text, for a failure's message.
std::string Texts(const std::vector<TSeenBox>& boxes) {
  std::string texts;
  for (const TSeenBox& box : boxes) texts += "[" + box.Caption + "] " + box.Text + "\n";
  return texts;
}

// Closes whatever dialog of this process is still open, so that a failing test ends.
void CloseEverything() {
  const DWORD self = GetCurrentProcessId();
  if (HWND dialog = gui::FindTopLevelWindow(kDialogTitle, "#32770", self)) {
    gui::PressButton(dialog, IDCANCEL);
  }
  for (const char* caption : kMessageBoxCaptions) {
    if (HWND box = gui::FindTopLevelWindow(caption, "#32770", self)) gui::PressButton(box, IDOK);
  }
}

// A message box of the open dialog itself (whatever its caption, often none).
HWND FindBoxOf(HWND dialog) {
  for (HWND window = FindWindowExA(nullptr, nullptr, "#32770", nullptr); window;
       window = FindWindowExA(nullptr, window, "#32770", nullptr)) {
    if (GetWindow(window, GW_OWNER) == dialog && IsWindowVisible(window)) return window;
  }
  return nullptr;
}

void WaitUntilClosed(HWND window, std::chrono::steady_clock::time_point deadline) {
  while (IsWindow(window) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Presses Install as a click does and answers the open dialog with path, or cancels it
// when there is none; every message box that follows is noted and confirmed. When the
// dialog refuses the path with a box of its own, that is noted and confirmed too, and the
// dialog cancelled.
TPress PressInstall(TFormServicePack& form, const std::optional<std::string>& path) {
  TPress press;
  std::atomic<bool> done{false};
  {
    gui::TDriverThread driver([&] {
      const DWORD self = GetCurrentProcessId();
      const auto deadline = std::chrono::steady_clock::now() + gui::kDefaultTimeout;
      HWND seenDialog = nullptr;
      while (!done) {
        HWND dialog =
            press.DialogSeen ? nullptr : gui::FindTopLevelWindow(kDialogTitle, "#32770", self);
        HWND dialogBox = seenDialog && IsWindow(seenDialog) ? FindBoxOf(seenDialog) : nullptr;
        if (std::chrono::steady_clock::now() > deadline) {
          press.TimedOut = true;
          CloseEverything();
        } else if (dialogBox) {
          press.DialogBoxes.push_back(gui::MessageBoxText(dialogBox));
          gui::PressButton(dialogBox, IDOK);
          WaitUntilClosed(dialogBox, deadline);
          gui::PressButton(seenDialog, IDCANCEL);
        } else if (dialog) {
          press.DialogSeen = true;
          seenDialog = dialog;
          // The dialog is the wide one: its messages of the common dialog answer in wide text.
          wchar_t folder[MAX_PATH] = L"";
          SendMessageTimeoutW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder),
                              SMTO_ABORTIFHUNG, 5000, nullptr);
          press.DialogFolder = ToCodePage(folder).Text;
          if (path) gui::SetDialogFileName(dialog, *path);
          gui::PressButton(dialog, path ? IDOK : IDCANCEL);
        } else {
          for (const char* caption : kMessageBoxCaptions) {
            HWND box = gui::FindTopLevelWindow(caption, "#32770", self);
            if (!box) continue;
            press.Boxes.push_back(SeeBox(box, caption, form));
            gui::PressButton(box, IDOK);
            WaitUntilClosed(box, deadline);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // Through the button's window, so that an error of the command reaches the
    // application's default error box as it does for a user.
    SendMessageA(form.butstart->Handle(), BM_CLICK, 0, 0);
    done = true;
  }
  gui::PumpMessages();
  return press;
}

// The updater's window from its form resource, shown; freed at the end of the scope.
class TServicePackWindow {
 public:
  TServicePackWindow() : FForm(std::make_unique<TFormServicePack>(nullptr)) {
    ReadFormResource(*FForm, "TFORMSERVICEPACK");
    FormServicePack = FForm.get();
    FForm->Show();
    gui::PumpMessages();
  }
  ~TServicePackWindow() {
    FormServicePack = nullptr;
    FForm.reset();
    gui::PumpMessages();
  }
  TServicePackWindow(const TServicePackWindow&) = delete;
  TServicePackWindow& operator=(const TServicePackWindow&) = delete;

  TFormServicePack& operator*() const { return *FForm; }
  TFormServicePack* operator->() const { return FForm.get(); }

 private:
  std::unique_ptr<TFormServicePack> FForm;
};

// The stored Stelvane.exe that the updater writes.
TFileState Payload(TFormServicePack& form) {
  const TStoredFile& stored = *form.FileSto->Files().Items(0);
  const uint8_t* data = stored.Data().Memory();
  return {stored.Size(), std::vector<uint8_t>(data, data + stored.Size())};
}

// Idle (or installed): no progress shown, the window takes input with the normal cursor.
void ExpectNotBusy(TFormServicePack& form, bool installEnabled) {
  EXPECT_FALSE(form.pbar->Visible());
  EXPECT_FALSE(IsWindowVisible(form.pbar->Handle()));
  EXPECT_FALSE(form.Labprog->Visible());
  EXPECT_FALSE(IsWindowVisible(form.Labprog->Handle()));
  EXPECT_TRUE(form.Enabled());
  EXPECT_EQ(form.Cursor(), TCursor::crDefault);
  EXPECT_EQ(form.butstart->Enabled(), installEnabled);
  EXPECT_EQ(IsWindowEnabled(form.butstart->Handle()) != FALSE, installEnabled);
  EXPECT_TRUE(form.butquit->Enabled());
  EXPECT_TRUE(IsWindowEnabled(form.butquit->Handle()));
}

// A box that came up while the window was idle.
void ExpectBoxWhileIdle(const TSeenBox& box) {
  EXPECT_FALSE(box.BarVisible);
  EXPECT_FALSE(box.LabelVisible);
  EXPECT_EQ(box.Cursor, TCursor::crDefault);
}

// The box of the success, shown while the window is still busy with a full bar.
void ExpectSuccessBox(const TSeenBox& box) {
  EXPECT_EQ(box.Caption, "Stelvane 4 SP3");
  EXPECT_EQ(box.Text, kSuccess);
  EXPECT_TRUE(box.BarVisible);
  EXPECT_EQ(box.BarPosition, 100);
  EXPECT_TRUE(box.LabelVisible);
  EXPECT_EQ(box.LabelText, "100 %");
  EXPECT_FALSE(box.FormEnabled);
  EXPECT_EQ(box.Cursor, TCursor::crHourGlass);
}

// The application's default error box for an error with the system's text for code:
// the text with a full stop appended unless it ends in one (or a character before it).
std::string DefaultErrorText(DWORD code) {
  std::string text = SystemText(code);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

// What the chosen file's folder holds besides the chosen file.
enum class THelpFile { kNone, kPlain, kHidden, kSystem, kFolderOnly };

void MakeHelpFile(const std::string& folder, THelpFile help) {
  switch (help) {
    case THelpFile::kNone:
      break;
    case THelpFile::kPlain:
      MakeFile(folder + "Stelvane.chm");
      break;
    case THelpFile::kHidden:
      MakeFile(folder + "Stelvane.chm", FILE_ATTRIBUTE_HIDDEN);
      break;
    case THelpFile::kSystem:
      MakeFile(folder + "Stelvane.chm", FILE_ATTRIBUTE_SYSTEM);
      break;
    case THelpFile::kFolderOnly:
      CreateDirectoryA((folder + "x.chm").c_str(), nullptr);
      break;
  }
}

// What happens to the chosen file while Install runs.
enum class TFault {
  kNone,
  kHeldExclusive,  // another program holds it sharing nothing, as a running executable
  kHeldSharing,    // another holds it sharing reading and writing, but not deleting
  kFolderMoved,    // its folder is renamed between the checks and the write
  kSwapped,        // another file takes its name between the checks and the write
  kReadOnly        // it is read-only
};

enum class TOutcome {
  kNothing,      // no message, nothing changed
  kWrongName,    // the name error
  kRefused,      // the refusal with base + CodeOffset
  kInOutError,   // the default error box with the system's text for Error
  kNotReplaced,  // accepted, but the replacement failed with Error: the failure box
  kChanged,      // accepted, but another file took its name: nothing written, and says so
  kInstalled     // replaced, with the success message
};

struct TInstallCase {
  const char* Label;
  const char* FileName;  // of the chosen file; null: the dialog is cancelled
  int64_t Size;
  THelpFile Help;
  TOutcome Outcome;
  int CodeOffset = 0;
  TFault Fault = TFault::kNone;
  DWORD Error = 0;  // the system's code of a failed measuring or replacement
};

const int64_t kInRange = 2300000;

// The failure box for a replacement that failed with the system's error code.
std::string ReplacementFailure(DWORD code) {
  return "Stelvane.exe could not be replaced.\r" + SystemText(code) +
         "\rNothing was changed. Close Stelvane and any program that uses it, then press "
         "Install again.";
}

// Runs one case on the window: the chosen file (and a Stelvane.exe beside a wrongly
// named one) in folder, a press of Install, and the checks of what was shown and what
// became of the files.
void RunCase(TFormServicePack& form, const std::string& folder, bool firstPress,
             const TInstallCase& c) {
  SCOPED_TRACE(c.Label);
  const std::string chosenName = c.FileName ? c.FileName : "Stelvane.exe";
  const std::string chosen = folder + chosenName;
  MakeSparseFile(chosen, c.Size);
  if (!SamePath(chosenName, "Stelvane.exe")) MakeSparseFile(folder + "Stelvane.exe", c.Size);
  MakeHelpFile(folder, c.Help);
  const std::vector<std::string> entriesBefore = Entries(folder);
  const TFileState before = ReadFileState(chosen);
  ASSERT_EQ(before.Size, c.Size);

  HANDLE holder = INVALID_HANDLE_VALUE;
  if (c.Fault == TFault::kHeldExclusive || c.Fault == TFault::kHeldSharing) {
    const DWORD share = c.Fault == TFault::kHeldSharing ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    holder = CreateFileA(chosen.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  }
  if (c.Fault == TFault::kReadOnly) {
    ASSERT_TRUE(SetFileAttributesA(chosen.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  // Where the chosen file's folder is after the press.
  std::string checkedFolder = folder;
  if (c.Fault == TFault::kFolderMoved) {
    checkedFolder = folder.substr(0, folder.size() - 1) + " moved\\";
    // The component's event comes after the checks and before the write. The dialog
    // made the folder the current one, which Windows keeps from being renamed.
    form.FileSto->OnExtract = [&](TObject*, std::string, int32_t, bool&) {
      SetCurrentDirectoryA("C:\\");
      EXPECT_TRUE(MoveFileA(folder.c_str(), checkedFolder.c_str())) << GetLastError();
    };
  }
  // The file that takes the chosen one's name, from outside its folder.
  std::optional<TFileState> swappedIn;
  if (c.Fault == TFault::kSwapped) {
    const std::string other = folder.substr(0, folder.size() - 1) + " other.bin";
    MakeSparseFile(other, c.Size + 1);
    swappedIn = ReadFileState(other);
    form.FileSto->OnExtract = [&, other](TObject*, std::string, int32_t, bool&) {
      EXPECT_TRUE(MoveFileExA(other.c_str(), chosen.c_str(), MOVEFILE_REPLACE_EXISTING))
          << GetLastError();
    };
  }
  // The command itself sets the dialog's initial folder at every press.
  form.opendlg->SetInitialDir(folder);
  const TPress press =
      PressInstall(form, c.FileName ? std::optional<std::string>(chosen) : std::nullopt);
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  form.FileSto->OnExtract = nullptr;

  EXPECT_FALSE(press.TimedOut);
  EXPECT_TRUE(press.DialogSeen);
  EXPECT_TRUE(press.DialogBoxes.empty()) << press.DialogBoxes[0];
  EXPECT_EQ(form.opendlg->InitialDir(), "c:\\");
  // Later presses start in the folder of the file chosen last, as the dialog remembers.
  if (firstPress) {
    EXPECT_TRUE(SamePath(press.DialogFolder, "C:\\")) << press.DialogFolder;
  }
  if (c.Outcome == TOutcome::kNothing) {
    EXPECT_TRUE(press.Boxes.empty()) << Texts(press.Boxes);
  } else {
    ASSERT_EQ(press.Boxes.size(), 1u) << Texts(press.Boxes);
    const TSeenBox& box = press.Boxes[0];
    switch (c.Outcome) {
      case TOutcome::kWrongName:
        EXPECT_EQ(box.Caption, "Error");
        EXPECT_EQ(box.Text, kNameError);
        ExpectBoxWhileIdle(box);
        break;
      case TOutcome::kRefused:
        EXPECT_EQ(box.Caption, "Error");
        EXPECT_EQ(box.Text, kRefusal + std::to_string(ErrorCodeBase() + c.CodeOffset));
        ExpectBoxWhileIdle(box);
        break;
      case TOutcome::kInOutError:
        EXPECT_EQ(box.Caption, "Service Pack");
        EXPECT_EQ(box.Text, DefaultErrorText(c.Error));
        ExpectBoxWhileIdle(box);
        break;
      case TOutcome::kNotReplaced:
        // Shown from the install step, while the bar still shows that nothing was done.
        EXPECT_EQ(box.Caption, "Error");
        EXPECT_EQ(box.Text, ReplacementFailure(c.Error));
        EXPECT_TRUE(box.BarVisible);
        EXPECT_EQ(box.BarPosition, 0);
        EXPECT_EQ(box.LabelText, "0 %");
        EXPECT_FALSE(box.FormEnabled);
        break;
      case TOutcome::kChanged:
        EXPECT_EQ(box.Caption, "Error");
        EXPECT_EQ(box.Text,
                  "Stelvane.exe could not be replaced.\rStelvane.exe changed after the checks: "
                  "nothing was written.\rPress Install again to check the file anew.");
        EXPECT_TRUE(box.BarVisible);
        EXPECT_EQ(box.BarPosition, 0);
        break;
      default:
        ExpectSuccessBox(box);
        break;
    }
  }
  // The chosen file is replaced under its own name in any letter case, or left as it
  // was; nothing else appears (no temporary file) or goes, and a folder that went is
  // not made again.
  EXPECT_EQ(IsFolder(folder), checkedFolder == folder) << folder;
  EXPECT_TRUE(SameEntries(Entries(checkedFolder), entriesBefore));
  const bool installed = c.Outcome == TOutcome::kInstalled;
  const TFileState after = ReadFileState(checkedFolder + chosenName, installed ? INT64_MAX : 4096);
  EXPECT_TRUE(after == (installed   ? Payload(form)
                        : swappedIn ? *swappedIn
                                    : before))
      << "size " << after.Size;
  ExpectNotBusy(form, !installed);
  // A new run of the updater for the next case.
  form.butstart->SetEnabled(true);
}

// The cases one after another on one window, the first on a fresh dialog, each in a
// folder of its own.
void RunCases(const std::vector<TInstallCase>& cases) {
  TempFolder temp;
  WorkingDirectory workingDirectory;  // which the open dialog moves; put back first
  TServicePackWindow form;
  for (size_t i = 0; i < cases.size(); ++i) {
    RunCase(*form, temp.Subfolder("case" + std::to_string(i)), i == 0, cases[i]);
  }
}

// A Stelvane.exe of an accepted size with its help file, in a folder of the test's own.
struct TAcceptedTarget {
  TAcceptedTarget() {
    MakeSparseFile(Path, kInRange);
    MakeHelpFile(Folder, THelpFile::kPlain);
  }
  TempFolder Temp;
  WorkingDirectory Working;  // which the open dialog moves; put back first
  const std::string Folder = Temp.Subfolder("Stelvane");
  const std::string Path = Folder + "Stelvane.exe";
};

// The decisions themselves are tables in install_test; here each way out of the command
// once, through the real window and its dialogs.
TEST(InstallCommand, CancelNameRefusalsAndSuccessReachTheUser) {
  RunCases({
      {"cancelled", nullptr, kInRange, THelpFile::kPlain, TOutcome::kNothing},
      {"one more extension", "Stelvane.exe.bak", kInRange, THelpFile::kPlain, TOutcome::kWrongName},
      {"no help file", "stelvane.EXE", kInRange, THelpFile::kNone, TOutcome::kRefused, 1},
      {"one byte too small", "Stelvane.exe", 2249999, THelpFile::kPlain, TOutcome::kRefused, 2},
      {"too large, help folder only", "Stelvane.exe", 2400001, THelpFile::kFolderOnly,
       TOutcome::kRefused, 3},
      {"largest size, hidden help file, any letter case", "StElVaNe.ExE", 2400000,
       THelpFile::kHidden, TOutcome::kInstalled},
  });
}

TEST(InstallCommand, TargetInUseStopsWithTheInputOutputErrorBeforeAnyCheck) {
  RunCases({
      {"held, size and help file wrong", "Stelvane.exe", 1000, THelpFile::kNone,
       TOutcome::kInOutError, 0, TFault::kHeldExclusive, ERROR_SHARING_VIOLATION},
  });
}

// The checks open the chosen file for writing too, which Windows denies for a read-only
// file: the system's text in the default error box, and the file stays as it was.
TEST(InstallCommand, ReadOnlyTargetStopsWithTheInputOutputErrorBeforeAnyCheck) {
  if (UnderWine()) GTEST_SKIP() << "Wine run as root opens a read-only file for writing";
  RunCases({
      {"read-only", "Stelvane.exe", kInRange, THelpFile::kPlain, TOutcome::kInOutError, 0,
       TFault::kReadOnly, ERROR_ACCESS_DENIED},
  });
}

TEST(InstallCommand, ReplacementThatFailsIsReportedAndLeavesTheTarget) {
  RunCases({
      {"held with sharing", "Stelvane.exe", kInRange, THelpFile::kPlain, TOutcome::kNotReplaced, 0,
       TFault::kHeldSharing, ERROR_ACCESS_DENIED},
      {"folder moved before the write", "Stelvane.exe", kInRange, THelpFile::kPlain,
       TOutcome::kNotReplaced, 0, TFault::kFolderMoved, ERROR_PATH_NOT_FOUND},
      {"another file in its place before the write", "Stelvane.exe", kInRange, THelpFile::kPlain,
       TOutcome::kChanged, 0, TFault::kSwapped},
      {"free again", "Stelvane.exe", kInRange, THelpFile::kPlain, TOutcome::kInstalled},
  });
}

// A drive of 3 MiB under Wine: a tmpfs that a shell of the host mounts and links as a
// Wine drive letter, unmounted and unlinked again at the end of the scope. Root() is
// empty when it could not be made (mounting needs root), and on Windows.
class TSmallDrive {
 public:
  TSmallDrive() {
    if (!UnderWine()) return;
    for (char letter = 'S'; letter >= 'J' && FLetter == 0; --letter) {
      const std::string root = std::string(1, letter) + ":\\";
      if (GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR) FLetter = letter;
    }
    if (FLetter == 0) return;
    const std::string mountPoint = MountPoint();
    Shell("mkdir -p " + mountPoint + " && mount -t tmpfs -o size=3m tmpfs " + mountPoint +
          " && ln -sfn " + mountPoint + " " + Link());
    const std::string root = std::string(1, FLetter) + ":\\";
    // The shell is a host process, which Wine cannot wait for: watch for the drive.
    for (int i = 0; i < 200 && FRoot.empty(); ++i) {
      ULARGE_INTEGER free, total;
      if (GetDiskFreeSpaceExA(root.c_str(), &free, &total, nullptr) && total.QuadPart <= 3u << 20) {
        FRoot = root;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
  }
  ~TSmallDrive() {
    if (FLetter == 0) return;
    const std::string mountPoint = MountPoint();
    Shell("rm -f " + Link() + "; umount " + mountPoint + " || umount -l " + mountPoint +
          "; rmdir " + mountPoint);
    const std::string seenFromWine = "Z:" + mountPoint;
    for (int i = 0; i < 200 && IsFolder(seenFromWine); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  TSmallDrive(const TSmallDrive&) = delete;
  TSmallDrive& operator=(const TSmallDrive&) = delete;

  // The drive's root folder, "X:\".
  const std::string& Root() const { return FRoot; }
  char Letter() const { return FLetter; }

 private:
  std::string MountPoint() const {
    return "/tmp/install_command_test." + std::to_string(GetCurrentProcessId()) + ".drive";
  }
  std::string Link() const {
    return "${WINEPREFIX:-$HOME/.wine}/dosdevices/" +
           std::string(1, static_cast<char>(FLetter - 'A' + 'a')) + ":";
  }
  // Starts the host's shell on the script, which holds no double quote.
  static void Shell(const std::string& script) {
    std::string commandLine = "/bin/sh -c \"" + script + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (CreateProcessA("/bin/sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }

  char FLetter = 0;
  std::string FRoot;
};

TEST(InstallCommand, FullDiskIsReportedAndLeavesTheTarget) {
  TSmallDrive drive;
  if (drive.Root().empty()) {
    GTEST_SKIP() << "no drive of 3 MiB: it is a tmpfs linked as a Wine drive letter, made "
                    "only under Wine, as root, with a free letter from J to S";
  }
  WorkingDirectory workingDirectory;  // put back first, so that the drive can go
  TServicePackWindow form;
  // Other data takes most of the drive: the payload no longer fits beside the target.
  WriteAll(drive.Root() + "other.dat", std::string(kInRange, 'x'));
  CreateDirectoryA((drive.Root() + "Stelvane").c_str(), nullptr);
  RunCase(*form, drive.Root() + "Stelvane\\", true,
          {"disk full", "Stelvane.exe", kInRange, THelpFile::kPlain, TOutcome::kNotReplaced, 0,
           TFault::kNone, ERROR_DISK_FULL});
  EXPECT_EQ(Entries(drive.Root()), std::vector<std::string>({"other.dat", "Stelvane"}));
}

std::wstring LongPath(const std::string& path) {
  return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

// A new folder below base whose path, with "Stelvane.exe" appended, has length
// characters; made through the long-path form, which has no limit of its own.
std::string FolderForTargetOf(const std::string& base, size_t length) {
  std::string folder = base;
  const size_t folderLength = length - strlen("Stelvane.exe");
  while (folder.size() < folderLength) {
    const size_t rest = folderLength - folder.size();
    size_t part = std::min<size_t>(100, rest - 1);
    if (rest - part - 1 == 1) --part;  // a part of at least one letter must stay
    folder += std::string(part, 'd') + "\\";
    CreateDirectoryW(LongPath(folder).c_str(), nullptr);
  }
  return folder;
}

TEST(InstallCommand, TargetOfTheLongestPathIsReplaced) {
  TempFolder temp;
  WorkingDirectory workingDirectory;  // which the open dialog moves; put back first
  TServicePackWindow form;
  const std::string folder = FolderForTargetOf(temp.Subfolder("long"), MAX_PATH - 1);
  ASSERT_EQ((folder + "Stelvane.exe").size(), 259u);
  RunCase(*form, folder, true,
          {"259 characters", "Stelvane.exe", kInRange, THelpFile::kPlain, TOutcome::kInstalled});
}

TEST(InstallCommand, TargetBeyondThePathLimitIsRefusedByTheDialog) {
  TempFolder temp;
  WorkingDirectory workingDirectory;  // which the open dialog moves; put back first
  TServicePackWindow form;
  const std::string folder = FolderForTargetOf(temp.Subfolder("long"), MAX_PATH);
  const std::string target = folder + "Stelvane.exe";
  ASSERT_EQ(target.size(), 260u);
  const std::string former = "MZ Stelvane 4.0, before the service pack";
  for (const char* name : {"Stelvane.exe", "Stelvane.chm"}) {
    const HANDLE file = CreateFileW(LongPath(folder + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, former.data(), static_cast<DWORD>(former.size()), &written, nullptr);
    CloseHandle(file);
  }

  const TPress press = PressInstall(*form, target);

  EXPECT_FALSE(press.TimedOut);
  // The dialog cannot take the path whole and says that the file does not exist.
  ASSERT_EQ(press.DialogBoxes.size(), 1u);
  EXPECT_NE(press.DialogBoxes[0], "");
  EXPECT_TRUE(press.Boxes.empty()) << Texts(press.Boxes);
  std::string bytes;
  const HANDLE file = CreateFileW(LongPath(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[256];
  DWORD read = 0;
  ReadFile(file, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(file);
  EXPECT_EQ(std::string(buffer, read), former);
  ExpectNotBusy(*form, true);
  for (const char* name : {"Stelvane.exe", "Stelvane.chm"}) {
    DeleteFileW(LongPath(folder + name).c_str());
  }
  EXPECT_EQ(Entries(folder), std::vector<std::string>()) << "nothing else was made";
}

// A link in Stelvane.exe's place is judged at the file that it leads to in the window too:
// one of another name gets the name's refusal, one in a folder without a help file the
// refusal with its code. Neither changes.
TEST(InstallCommand, LinksAreJudgedAtTheFileTheyLeadTo) {
  if (const std::string missing = LinkKindMissing(NativeLinkKind()); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  TempFolder temp;
  WorkingDirectory workingDirectory;  // which the open dialog moves; put back first
  const TUnixLinksRemoved linksRemoved(temp.path());
  TServicePackWindow form;
  const std::string folder = temp.Subfolder("Stelvane"), link = folder + "Stelvane.exe";
  MakeHelpFile(folder, THelpFile::kPlain);
  const struct {
    std::string leadsTo;
    std::string box;
  } rows[] = {
      {temp.Subfolder("other") + "important.dat", kNameError},
      {temp.Subfolder("bare") + "Stelvane.exe",
       kRefusal + std::to_string(ErrorCodeBase() + kNoHelpFile)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.leadsTo);
    MakeSparseFile(row.leadsTo, kInRange);
    const TFileState before = ReadFileState(row.leadsTo);
    DeleteFileA(link.c_str());
    RemoveUnixLinks(folder);
    ASSERT_EQ(MakeSymbolicLink(NativeLinkKind(), row.leadsTo, link), "");
    const TPress press = PressInstall(*form, link);
    EXPECT_FALSE(press.TimedOut);
    ASSERT_EQ(press.Boxes.size(), 1u) << Texts(press.Boxes);
    EXPECT_EQ(press.Boxes[0].Text, row.box);
    EXPECT_TRUE(ReadFileState(row.leadsTo) == before);
    ExpectNotBusy(*form, true);
  }
}

// Two clicks queued before the open dialog takes over: the second arrives inside the
// dialog's modal loop and is ignored. A later click starts the command again.
TEST(InstallCommand, ClickWhileTheCommandRunsIsIgnored) {
  WorkingDirectory workingDirectory;  // which the open dialog moves; put back first
  TServicePackWindow form;
  std::atomic<bool> done{false};
  std::vector<HWND> dialogs;  // each open dialog that came up, cancelled at once
  {
    gui::TDriverThread driver([&] {
      const DWORD self = GetCurrentProcessId();
      const auto deadline = std::chrono::steady_clock::now() + gui::kDefaultTimeout;
      while (!done && std::chrono::steady_clock::now() < deadline) {
        for (HWND dialog = FindWindowExA(nullptr, nullptr, "#32770", kDialogTitle); dialog;
             dialog = FindWindowExA(nullptr, dialog, "#32770", kDialogTitle)) {
          DWORD owner = 0;
          GetWindowThreadProcessId(dialog, &owner);
          if (owner != self || !IsWindowVisible(dialog) ||
              std::find(dialogs.begin(), dialogs.end(), dialog) != dialogs.end()) {
            continue;
          }
          dialogs.push_back(dialog);
          gui::PressButton(dialog, IDCANCEL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      CloseEverything();
    });
    PostMessageA(form->butstart->Handle(), BM_CLICK, 0, 0);
    PostMessageA(form->butstart->Handle(), BM_CLICK, 0, 0);
    gui::PumpMessages();
    done = true;
  }
  EXPECT_EQ(dialogs.size(), 1u);
  const TPress again = PressInstall(*form, std::nullopt);
  EXPECT_TRUE(again.DialogSeen);
  ExpectNotBusy(*form, true);
}

// Adds one option to an open dialog through its published properties.
class TAddOpenOption : public TPropertyVisitor {
 public:
  explicit TAddOpenOption(TOpenOption option) : FOption(option) {}
  void Set(const char* name, uint32_t& bits, const TIdentNames&, std::optional<uint32_t>) override {
    if (strcmp(name, "Options") == 0) bits |= 1u << FOption;
  }
  void Integer(const char*, int32_t&, std::optional<int32_t>) override {}
  void Boolean(const char*, bool&, std::optional<bool>) override {}
  void Enumeration(const char*, int32_t&, const TIdentNames&, std::optional<int32_t>) override {}
  void String(const char*, std::string&) override {}
  void Strings(const char*, std::vector<std::string>&) override {}
  void Object(const char*, TPersistent&) override {}
  void Event(const char*, TEventBase&) override {}

 private:
  TOpenOption FOption;
};

TEST(InstallCommand, InstallsIntoTheChosenFilesFolderWhereverTheCurrentFolderIs) {
  const TAcceptedTarget chosen;
  const std::string& target = chosen.Path;
  const std::string elsewhere = chosen.Temp.Subfolder("elsewhere");
  TServicePackWindow form;
  // The dialog then leaves the current folder alone, as Wine's does for a typed path.
  TAddOpenOption keepCurrentFolder(ofNoChangeDir);
  form->opendlg->Published(keepCurrentFolder);
  ASSERT_TRUE(form->opendlg->HasOption(ofNoChangeDir));
  // The install step enables Quit.
  form->butquit->SetEnabled(false);
  ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.c_str()));

  const TPress press = PressInstall(*form, target);

  EXPECT_FALSE(press.TimedOut);
  EXPECT_TRUE(SamePath(CurrentFolder() + "\\", elsewhere)) << CurrentFolder();
  ASSERT_EQ(press.Boxes.size(), 1u) << Texts(press.Boxes);
  ExpectSuccessBox(press.Boxes[0]);
  EXPECT_TRUE(ReadFileState(target, INT64_MAX) == Payload(*form));
  EXPECT_TRUE(Entries(elsewhere).empty());
  ExpectNotBusy(*form, false);
}

TEST(InstallCommand, ErrorInTheInstallStepEndsTheBusyStateBeforeTheDefaultErrorBox) {
  const TAcceptedTarget chosen;
  const std::string& target = chosen.Path;
  const TFileState before = ReadFileState(target);
  TServicePackWindow form;
  // Errors of the storage's event handlers reach the command uncaught.
  form->FileSto->OnExtract = [](TObject*, std::string, int32_t, bool&) {
    throw Exception("Cannot write Stelvane.exe");
  };

  const TPress press = PressInstall(*form, target);

  EXPECT_FALSE(press.TimedOut);
  ASSERT_EQ(press.Boxes.size(), 1u) << Texts(press.Boxes);
  EXPECT_EQ(press.Boxes[0].Caption, "Service Pack");
  EXPECT_EQ(press.Boxes[0].Text, "Cannot write Stelvane.exe.");
  ExpectBoxWhileIdle(press.Boxes[0]);
  EXPECT_TRUE(ReadFileState(target) == before);
  ExpectNotBusy(*form, true);
}

// While another copy installs, a press of Install says so once the file is chosen and
// changes nothing; once it has finished, the next press installs.
TEST(InstallCommand, AnotherCopyInstallingIsReportedAndTheWindowStaysIdle) {
  const TAcceptedTarget chosen;
  const std::string& target = chosen.Path;
  const TFileState before = ReadFileState(target);
  TServicePackWindow form;
  TInstallLockHolder otherCopy;

  TPress press = PressInstall(*form, target);
  EXPECT_FALSE(press.TimedOut);
  EXPECT_TRUE(press.DialogSeen) << "the lock is taken once the dialog has closed";
  ASSERT_EQ(press.Boxes.size(), 1u) << Texts(press.Boxes);
  EXPECT_EQ(press.Boxes[0].Caption, "Error");
  EXPECT_EQ(press.Boxes[0].Text,
            "Another copy of the Service Pack is installing. Wait until it has finished, then "
            "press Install again.");
  ExpectBoxWhileIdle(press.Boxes[0]);
  EXPECT_TRUE(ReadFileState(target) == before);
  ExpectNotBusy(*form, true);

  otherCopy.Release();
  press = PressInstall(*form, target);
  ASSERT_EQ(press.Boxes.size(), 1u) << Texts(press.Boxes);
  ExpectSuccessBox(press.Boxes[0]);
}

// With a log, every press of Install leaves its checks and their outcome in it.
TEST(InstallCommand, PressesAreLoggedWithTheirChecksAndOutcome) {
  TempFolder temp;
  WorkingDirectory workingDirectory;  // which the open dialog moves; put back first
  const std::string folder = temp.Subfolder("Stelvane");
  const std::string target = folder + "Stelvane.exe";
  MakeSparseFile(target, 2249999);
  const std::string logFile = temp / "install.log";
  const TInstallLogScope logScope;
  ASSERT_EQ(InstallLog.Open(logFile, {}), "");
  TServicePackWindow form;

  PressInstall(*form, target);  // refused: too small and no help file
  MakeSparseFile(target, kInRange);
  MakeHelpFile(folder, THelpFile::kPlain);
  PressInstall(*form, target);

  const std::string log = ReadAll(logFile);
  const std::string code = std::to_string(ErrorCodeBase() + 3);
  size_t at = 0;
  for (const std::string& line :
       {"Target: " + target, std::string("Size: 2249999 bytes"), std::string("Help files: none"),
        std::string("Size check: failed"), std::string("Help file check: failed"),
        "Refused with error code " + code, "Target: " + target, std::string("Size: 2300000 bytes"),
        std::string("Help files: Stelvane.chm"), std::string("Help file check: passed"),
        "Replacing " + folder + "Stelvane.exe",
        std::string("Replaced: CRC-32 of the file on disk ")}) {
    at = log.find(" " + line, at);
    ASSERT_NE(at, std::string::npos) << "no line \"" << line << "\" where expected in:\n" << log;
  }
}

// Folders named in Cyrillic, Greek and Chinese letters, which code page 1252 cannot hold:
// the program takes every path in UTF-8 (its manifest's code page, and this test's), so
// that the target in each is chosen in the real open dialog and replaced, and the log
// names it in UTF-8.
TEST(InstallCommand, TargetsInFoldersOfAnyScriptAreReplacedAndLoggedInUtf8) {
  if (const std::string why = WhyNoUtf8(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  TempFolder temp;
  WorkingDirectory workingDirectory;  // which the open dialog moves; put back first
  const std::string logFile = temp / "install.log";
  const TInstallLogScope logScope;
  ASSERT_EQ(InstallLog.Open(logFile, {}), "");
  TServicePackWindow form;
  for (const char* name : {"\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBB\xD0\xB2\xD0\xB5\xD0\xB9\xD0\xBD",
                           "\xCE\xA3\xCF\x84\xCE\xB5\xCE\xBB\xCE\xB2\xCE\xAD\xCE\xB9\xCE\xBD",
                           "\xE6\x96\xAF\xE7\x89\xB9\xE5\xB0\x94\xE9\x9F\xA6\xE6\x81\xA9"}) {
    SCOPED_TRACE(name);
    const std::string folder = temp.Subfolder(name);
    const std::string target = folder + "Stelvane.exe";
    MakeSparseFile(target, kInRange);
    MakeHelpFile(folder, THelpFile::kPlain);
    const TPress press = PressInstall(*form, target);
    EXPECT_FALSE(press.TimedOut);
    EXPECT_TRUE(press.DialogBoxes.empty()) << press.DialogBoxes[0];
    ASSERT_EQ(press.Boxes.size(), 1u) << Texts(press.Boxes);
    ExpectSuccessBox(press.Boxes[0]);
    EXPECT_TRUE(ReadFileState(target, kInRange * 2) == Payload(*form)) << target;
    // The next press starts anew.
    form->butstart->SetEnabled(true);

    const std::string log = ReadAll(logFile);
    for (const std::string& line :
         {"Target: " + target + "\r\n", "Replacing " + target + " with the carried"}) {
      EXPECT_NE(log.find(" " + line), std::string::npos) << "no line " << line << " in:\n" << log;
    }
  }
}

}  // namespace
