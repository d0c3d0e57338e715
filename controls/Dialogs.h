// The common dialogs: TOpenDialog, the system's file-open dialog as a component.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "Classes.h"

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing
};

class TOpenDialog : public TComponent {
 public:
  static constexpr const char* StaticClassName = "TOpenDialog";
  using TComponent::TComponent;
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  // Runs the dialog, owned by the owner's form window (or, while that has none, by
  // FormOwnerWindow); true when the user chose a file.
  // Unless ofNoChangeDir is set, the chosen file's folder then becomes the current
  // folder, also where the system's dialog leaves it alone (a full path typed in).
  bool Execute();

  // The chosen file, in the code page (CodePage.h).
  const std::string& FileName() const { return FFileName; }
  // False when the code page cannot hold every character of the chosen file's name
  // (FileName then shows '?' for them): the file cannot be used. Its folder does not
  // become the current folder.
  bool FileNameCarried() const { return FFileNameCarried; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& folder) { FInitialDir = folder; }
  const std::string& Title() const { return FTitle; }
  const std::string& Filter() const { return FFilter; }
  bool HasOption(TOpenOption option) const { return FOptions & (1u << option); }

 private:
  std::string FTitle;
  std::string FFilter;
  std::string FDefaultExt;
  std::string FInitialDir;
  std::string FFileName;
  bool FFileNameCarried = true;
  uint32_t FOptions = 1u << ofHideReadOnly | 1u << ofEnableSizing;
};

// "desc|pattern|desc|pattern" as the dialog wants it: NUL-separated, ending in two NULs.
std::string DialogFilter(const std::string& filter);
// The OPENFILENAME flags of a set of options.
DWORD DialogFlags(uint32_t options);
