// The system's text for an error code: FormatMessage on Windows (a GetLastError code),
// strerror elsewhere (an errno value).
#pragma once

#include <cstdint>
#include <string>

// The message without its trailing line break; "I/O error CODE" when the system has none.
std::string SysErrorMessage(uint32_t code);
