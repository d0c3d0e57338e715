// The files of sfp's verbs: an input read whole and an output written all-or-nothing
// (ToolFiles.h), a failure said in one line of err that names the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// Reads the file at path into bytes; gives false when it cannot.
bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::ostream& err);

// Writes size bytes of data to path; gives kSfpOk, or kSfpFailed when it cannot.
int WriteOutput(const std::string& path, const uint8_t* data, size_t size, std::ostream& err);

// Text on one line whatever bytes it holds: control characters become \xHH.
std::string Printable(const std::string& text);
