// Whole-file reading and all-or-nothing writing for the command-line tools, with
// standard C++ file I/O only. Paths are text of the system code page on Windows.
// Failures come back as one line of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file at path into bytes. On failure gives false and sets problem.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem);

// Writes size bytes to a temporary file beside path and renames it over path, so that
// path holds either its old contents or all the new bytes, never a part. On failure
// gives false, sets problem and removes the temporary file.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size,
                    std::string& problem);
