// The stored-data tool `sfp`: a command line of a verb and its operands, for instance
// `sfp pack IN OUT`. Every verb is an entry of one table (SfpTool.cpp) with its usage
// line and a function over its operands.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// Exit statuses.
constexpr int kSfpOk = 0;
constexpr int kSfpFailed = 1;  // the verb could not do its work; stderr says why in one line
constexpr int kSfpUsage = 2;   // the command line is wrong

using Operands = std::vector<std::string>;

struct SfpVerb {
  const char* name;
  const char* operands;  // as the usage shows them, e.g. "IN OUT"
  size_t minOperands;
  size_t maxOperands;
  const char* summary;
  // Gives the exit status; results go to out, error messages to err.
  int (*run)(const Operands& operands, std::ostream& out, std::ostream& err);
};

// Runs the tool on its arguments (without the program name) and gives the exit status.
int RunSfp(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
