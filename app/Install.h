// The checks of the Install command that need no window: the help-file listing and
// the machine-dependent base of the refusal's error code.
#pragma once

#include <cstdint>
#include <string>

// The names in Folder that match Pattern, joined by CR LF; empty when Folder is empty
// or nothing matches. Without DirectoriesOnly every file counts, hidden and system ones
// included, and no folder; with it only folders that are neither hidden nor system.
std::string ListFolder(std::string Folder, const std::string& Pattern, bool DirectoriesOnly);

// 1000 + 10 * k, k from 0 to 255, computed from the volume serial number of C:\, the
// computer name and the system's version word in wrapping 32-bit arithmetic.
int32_t ErrorCodeBaseOf(uint32_t VolumeSerial, const std::string& ComputerName,
                        uint32_t VersionWord);

// ErrorCodeBaseOf for this machine.
int32_t ErrorCodeBase();
