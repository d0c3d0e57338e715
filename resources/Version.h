// The version of ServicePack.exe: its version information and its log both take it
// from here.
#pragma once

#define SERVICEPACK_VERSION_NUMBERS 4, 0, 3, 0
#define SERVICEPACK_VERSION_TEXT "4.0.3.0"
