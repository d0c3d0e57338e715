/*
 * Dispatches the sfp command line through one verb table. RunSfp handles help and looks the verb
 * up by exact name. It rejects dash operands and wrong operand counts with status 2, then calls
 * the verb's function and turns any escaping std::exception into status 1. Outside Windows the
 * table holds only pack and unpack.
 */
#include "SfpTool.h"

#include <cstdint>
#include <exception>
#include <ostream>

#include "PackVerbs.h"
#ifdef _WIN32
#include "ContainerVerbs.h"
#endif

namespace {

// create takes SIZE_MAX as its upper count, so it accepts any number of FILEs from one upward
// after OUT.
const SfpVerb kVerbs[] = {
    {"pack", "IN OUT", 2, 2, "pack the bytes of IN into the packed buffer OUT", RunPack},
    {"unpack", "IN OUT", 2, 2, "unpack the packed buffer IN into OUT", RunUnpack},
#ifdef _WIN32
    // The container verbs work through the file storage component, a Windows module.
    {"create", "OUT FILE...", 2, SIZE_MAX,
     "write the packed container of the FILEs, stored under their names without folder", RunCreate},
    {"list", "IN", 1, 1,
     "print the variant of the container in IN, then SIZE<TAB>NAME for each stored file; IN may\n"
     "      also be a form stream or an executable with a form resource",
     RunList},
    {"extract", "IN DIR", 2, 2,
     "write the stored files of IN into DIR; unsafe stored names refuse the whole extraction",
     RunExtract},
#endif
};

void PrintHelp(std::ostream& out) {
  out << "Usage: sfp VERB OPERANDS...\n"
         "       sfp --help\n"
         "\n"
         "Verbs:\n";
  for (const SfpVerb& verb : kVerbs) {
    // A summary that spans lines carries its own six-space indent after each line break, which
    // matches the indent written here.
    out << "  " << verb.name << ' ' << verb.operands << "\n      " << verb.summary << '\n';
  }
  out << "\n"
         "Exit status: 0 on success, 1 when the work failed, 2 for a wrong command line.\n"
         "OUT is written only when the whole result is ready; on failure it is left as it was.\n";
}

int UsageError(std::ostream& err, const std::string& problem) {
  err << "sfp: " << problem << " (try 'sfp --help')\n";
  return kSfpUsage;
}

// The comparison is exact and case-sensitive, so "Pack" is an unknown verb.
const SfpVerb* FindVerb(const std::string& name) {
  for (const SfpVerb& verb : kVerbs) {
    if (name == verb.name) return &verb;
  }
  return nullptr;
}

}  // namespace

int RunSfp(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return UsageError(err, "no verb given");
  if (args[0] == "--help" || args[0] == "-h") {
    // Help is recognised only as the first argument and only when it stands alone.
    if (args.size() > 1) return UsageError(err, "--help takes no operands");
    PrintHelp(out);
    return kSfpOk;
  }
  const SfpVerb* verb = FindVerb(args[0]);
  if (!verb) return UsageError(err, "unknown verb '" + args[0] + "'");
  const Operands operands(args.begin() + 1, args.end());
  // This check runs before the count check, so "sfp pack -x" reports the option rather than the
  // usage. A lone "-" passes as an operand.
  for (const std::string& operand : operands) {
    // A file whose name starts with '-' can still be named as ./-name.
    if (operand.size() > 1 && operand[0] == '-') {
      return UsageError(err, "unknown option '" + operand + "'");
    }
  }
  if (operands.size() < verb->minOperands || operands.size() > verb->maxOperands) {
    return UsageError(err, std::string("usage: sfp ") + verb->name + ' ' + verb->operands);
  }
  try {
    return verb->run(operands, out, err);
  } catch (const std::exception& e) {
    // Out of memory for a large file, mostly.
    err << "sfp: " << verb->name << " failed: " << e.what() << '\n';
    return kSfpFailed;
  }
}
