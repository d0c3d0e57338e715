// Whole-file reading and all-or-nothing writing for the command-line tools. Paths are text of the
// system code page on Windows. Failures come back as one line of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file at path into bytes. On failure gives false and sets problem.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem);

// Writes size bytes to path through ReplaceFileContents (FileReplace.h), so that path
// holds either its old contents or all the new bytes, never a part, and nothing is
// written through a file or link planted beside it. On failure gives false and sets
// problem to the system's text.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size,
                    std::string& problem);
