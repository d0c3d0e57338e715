/*
 * Wraps the whole-file reads and writes of ToolFiles for the verbs. A problem becomes one sfp line
 * on err, and the result of a write becomes an exit status.
 */
#include "VerbFiles.h"

#include <cstdio>
#include <ostream>

#include "SfpTool.h"
#include "ToolFiles.h"

bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::ostream& err) {
  std::string problem;
  if (ReadWholeFile(path, bytes, problem)) return true;
  err << "sfp: cannot read " << path << ": " << Printable(problem) << '\n';
  return false;
}

int WriteOutput(const std::string& path, const uint8_t* data, size_t size, std::ostream& err) {
  std::string problem;
  if (WriteWholeFile(path, data, size, problem)) return kSfpOk;
  err << "sfp: cannot write " << path << ": " << Printable(problem) << '\n';
  return kSfpFailed;
}

std::string Printable(const std::string& text) {
  std::string shown;
  for (const unsigned char c : text) {
    // Bytes from 0x80 up pass unchanged, which keeps code-page text intact; a line feed becomes
    // the four characters \x0A.
    if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}
