// What the Install command asks of the file system and the machine: the help files of a
// folder, the files of an installation, the base of the error code, the size of the chosen file,
// its full path, and whether it holds the carried Stelvane.exe already.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "FileReplace.h"
#include "FileStorage.h"

// The names in Folder that match Pattern, in the order the system yields them; none when
// Folder is empty or nothing matches. Without DirectoriesOnly every file counts, hidden
// and system ones included, and no folder; with it only folders that are neither hidden
// nor system.
std::vector<std::string> FolderEntries(std::string Folder, const std::string& Pattern,
                                       bool DirectoriesOnly);
// FolderEntries joined by CR LF.
std::string ListFolder(const std::string& Folder, const std::string& Pattern, bool DirectoriesOnly);

// The names of the help files in the folder of Path: what the help-file check counts.
std::vector<std::string> HelpFilesBeside(const std::string& Path);

// The files of the installation that Target names: the target at its full path, then
// every help file beside it; none for an empty Target.
std::vector<std::string> InstallationFiles(const std::string& Target);

// ErrorCodeBaseOf (InstallRules.h) for this machine.
int32_t ErrorCodeBase();

// The size of the file at Path, measured as the run-time's typed file does: opened for
// reading and writing, sharing both; Identity: the file measured. Raises EInOutError
// with the system's text when it cannot be opened or measured.
int64_t MeasureTarget(const std::string& Path, std::optional<TFileIdentity>& Identity);

// The full path of the file that Target names, as the checks and the log take it: a
// relative name, "C:name", forward slashes and trailing dots or blanks resolved as
// Windows resolves them (GetFullPathNameA), and short 8.3 names made long where the
// file exists. Target as given when it cannot be resolved.
std::string FullTargetPath(const std::string& Target);

// Whether Target, the very file that its identity names, holds exactly the carried
// Stelvane.exe (stored file 0 of Storage); false also when it cannot be read or another
// file is found in its place.
bool HoldsCarriedFile(const TFileStorage& Storage, const TReplacementTarget& Target);
