// The unattended install of /quiet and the dry run of /check: the Install command's
// checks, and with /quiet its replacement, on the target that the command line names,
// with no window and no box. Everything goes to the log.
#pragma once

#include "CommandLine.h"
#include "FileStorage.h"

// Runs Command (Mode Quiet or Check) with the carried Stelvane.exe of Storage; gives the
// exit code. An unexpected error ends it with ecTargetUnusable before the replacement
// and with ecReplaceFailed during it.
int RunUnattended(const TCommandLine& Command, TFileStorage& Storage);
