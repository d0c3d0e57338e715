// The two steps that the window and the unattended install share: the checks of a chosen
// file and the replacement of it, each written to the log and each giving its outcome.
// The rules they follow are InstallRules.h, what they ask of the file system
// TargetProbes.h.
//
// One file from the checks to the read-back: the checks measure the file that the path
// leads to and know it from then on by its identity; the replacement writes that file
// and no other, or nothing. A path that is a link is judged at both of its ends: the
// name and the help file of the path as named, and those of the file it leads to, whose
// size is the one measured.
#pragma once

#include <string>

#include "FileReplace.h"
#include "FileStorage.h"
#include "RunEnd.h"

// The chosen Stelvane.exe as its checks passed it.
struct TCheckedTarget {
  std::string Path;         // as chosen, or as the command line gives it in full
  TReplacementTarget File;  // the file that Path leads to, and its identity
};

// The Install command's checks on Path, in its order: the length of the path, the name,
// then the measured size and the help files beside it (the log is never one of them),
// at both ends of a link; each goes to the log. Gives PathTooLong, WrongName,
// TargetUnusable, TargetChanged, Refused or, when every check passes, WouldReplace, with
// Checked then filled in.
TRunEnd CheckTarget(const std::string& Path, TCheckedTarget& Checked);

// Writes the carried Stelvane.exe (stored file 0 of Storage) over the file that the
// checks passed, and only over it, noting in the log the start, a wait for a program
// that holds the file, and a file removed or changed meanwhile. Gives Replaced with the
// CRC-32 of the file read back through the handle that wrote it, TargetChanged, or
// ReplaceFailed with the system's reason.
TRunEnd ReplaceTarget(TFileStorage& Storage, const TCheckedTarget& Checked);
