// Where the updater's window start goes: the steps of ServicePack.exe's start (main.cpp,
// Application.CreateForm and Application.Run) made one by one from the same libraries and
// the same form resource, each timed. The shipped program carries no such counters. The
// reading of the form is one call; the parts inside it are timed again alone: the stored
// file's record read back (the container's record and its unpacking), the splash picture
// unpacked, and the picture drawn at the window's size. Started by window_start as the
// updater is (bench/window_start.sh), never by ctest: it appends "PHASE MILLISECONDS"
// lines to the file that the environment variable STARTUP_PHASES names, then runs the
// window until it is closed.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "ControlClasses.h"
#include "DllSearch.h"
#include "FileStorage.h"
#include "Filer.h"
#include "FormCheckValue.h"
#include "FormResource.h"
#include "PackedPicture.h"
#include "Phases.h"
#include "StoredData.h"
#include "SysUtils.h"
#include "Unit1.h"

namespace {

// The windows made while the hook is set, with when each began: the controls' windows are
// made in one call of the form, which this takes apart.
std::vector<std::pair<std::string, double>> WindowsMade;

LRESULT CALLBACK NoteWindowMade(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTA& create = *reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    const bool named = !IS_INTRESOURCE(create.lpszClass);
    WindowsMade.emplace_back(named ? create.lpszClass : "(atom)", TPhases::Now());
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<uint8_t> ResourceBytes(const char* name) {
  HRSRC info = FindResourceA(nullptr, name, MAKEINTRESOURCEA(10));  // RT_RCDATA
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, info)));
  return std::vector<uint8_t>(data, data + SizeofResource(nullptr, info));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TPhases phases;
  phases.End("process-started");
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  RestrictDllSearch();
  Application.SetTitle("Service Pack");
  CanShowWindows();
  RegisterControls();
  RegisterFileStorage();
  phases.End("program-setup");
  Application.Initialize();
  phases.End("common-controls");

  auto form = std::make_unique<TFormServicePack>(nullptr);
  const std::string name = FormResourceName(*form);
  HRSRC info = FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(10));
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, info)));
  const DWORD size = SizeofResource(nullptr, info);
  size_t formSize = 0;
  if (CheckFormResource(data, size, formSize) != TFormCheck::Matches) return 1;
  phases.End("form-checked");
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(formSize));
  TReader(stream).ReadRootComponent(*form);
  phases.End("form-read");

  const TStoredFile& stored = *form->FileSto->Files().Items(0);
  TMemoryStream record;
  WriteStoredRecord(record, stored.Name(), stored.Data().Memory(), stored.Size());
  phases.Alone("  alone:stored-record", [&] {
    TReadOnlyMemoryStream packed(record.Memory(), record.Size());
    std::string storedName;
    TMemoryStream contents;
    ReadStoredRecord(packed, true, storedName, contents);
  });
  const std::vector<uint8_t> splash = ResourceBytes("SPLASH");
  const std::vector<uint8_t> packedSplash = PackPicture(splash);
  phases.Alone("  alone:picture-unpacked",
               [&] { UnpackPicture(packedSplash.data(), packedSplash.size()); });
  phases.Skip();

  LoadSystemLibrary("msftedit.dll");
  phases.End("rich-text-library");
  const HHOOK hook = SetWindowsHookExA(WH_CBT, NoteWindowMade, nullptr, GetCurrentThreadId());
  form->CreateHandle();
  UnhookWindowsHookEx(hook);
  const double controlsMade = TPhases::Now();
  phases.End("controls-made");
  // What Application.Run and TForm::Show do, call by call.
  TForm& shown = Application.AddForm(std::move(form));
  ShowWindow(Application.Handle(), SW_SHOWNOACTIVATE);
  phases.End("application-window-shown");
  ShowWindow(shown.Handle(), SW_SHOWNORMAL);
  phases.End("form-shown");
  SetForegroundWindow(shown.Handle());
  phases.End("form-brought-forward");
  UpdateWindow(shown.Handle());
  phases.End("first-paint");
  // What the window was sent on its way up, handled as Application.Run handles it, until
  // nothing waits: then the program is idle for input.
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  phases.End("first-messages");

  TBitmapData picture;
  picture.SetData(splash);
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP canvas = CreateCompatibleBitmap(screen, MulDiv(picture.Width(), dpi, 96),
                                                MulDiv(picture.Height(), dpi, 96));
  const HGDIOBJ former = SelectObject(memory, canvas);
  phases.Alone("  alone:picture-drawn", [&] {
    picture.DrawScaled(memory, 0, 0, MulDiv(picture.Width(), dpi, 96),
                       MulDiv(picture.Height(), dpi, 96));
  });
  SelectObject(memory, former);
  DeleteObject(canvas);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  // Each window from its start to the start of the next, the last to the end of the
  // form's call; a system control's own windows (OLE's, say) apart.
  for (size_t i = 0; i < WindowsMade.size(); ++i) {
    const double end = i + 1 < WindowsMade.size() ? WindowsMade[i + 1].second : controlsMade;
    const std::string part = "  window" + std::to_string(i + 1) + ":" + WindowsMade[i].first;
    phases.Note(part, end - WindowsMade[i].second);
  }
  if (!phases.Write()) return 1;
  Application.Run();
  return 0;
}
