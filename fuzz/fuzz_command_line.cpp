// Fuzzes the command line of ServicePack.exe: arbitrary bytes are split as Windows splits
// a command line and parsed as the program's switches. Splitting gives the program's name
// and arguments made of the line's own bytes; what is understood is a mode that can run.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments = SplitCommandLine(line);
  if (arguments.empty()) std::abort();
  size_t bytes = 0;
  for (const std::string& argument : arguments) bytes += argument.size();
  if (bytes > line.size()) std::abort();

  arguments.erase(arguments.begin());
  const TCommandLine command = ParseCommandLine(arguments);
  if (!command.Error.empty()) return 0;
  const bool unattended = command.Mode == TRunMode::Quiet || command.Mode == TRunMode::Check;
  if (command.Silent != unattended) std::abort();
  if (unattended == command.Target.empty()) std::abort();
  if (command.Mode == TRunMode::Help && arguments.size() != 1) std::abort();
  return 0;
}
