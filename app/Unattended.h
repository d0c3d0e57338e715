// The unattended install of /quiet and the dry run of /check: the Install command's
// checks, and with /quiet its replacement, on the target that the command line names,
// with no window and no box. Everything goes to the log.
#pragma once

#include "CommandLine.h"
#include "FileStorage.h"
#include "RunEnd.h"

// Runs Command (Mode Quiet or Check) with the carried Stelvane.exe of Storage, on the
// full path of its target (FullTargetPath); gives how it ended. Only an install takes
// the install lock: a dry run writes nothing.
TRunEnd RunUnattended(const TCommandLine& Command, TFileStorage& Storage);
