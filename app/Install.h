// The two steps that the window and the unattended install share: the checks of a chosen
// file and the replacement of it, each written to the log and each giving its outcome.
// The rules they follow are InstallRules.h, what they ask of the file system
// TargetProbes.h.
#pragma once

#include <string>

#include "FileStorage.h"
#include "RunEnd.h"

// The Install command's checks on Path, in its order: the name, then the measured size
// and the help files beside it (the log is never one of them); each goes to the log.
// Gives WrongName, TargetUnusable, Refused or, when every check passes, WouldReplace.
TRunEnd CheckTarget(const std::string& Path);

// Writes the carried Stelvane.exe (stored file 0 of Storage) over the existing
// Stelvane.exe in Folder, and only over it, noting in the log the start, a wait for a
// program that holds the file, and a file removed meanwhile. Gives Replaced with the
// CRC-32 of the file read back from disk, or ReplaceFailed with the system's reason.
TRunEnd ReplaceTarget(TFileStorage& Storage, const std::string& Folder);
