// The parts of the replacement that every platform shares: the temporary names and the
// decision after a failed attempt. Each platform's half (FileReplaceWin32.cpp,
// FileReplacePosix.cpp) writes the file.
#include "FileReplace.h"

#include <algorithm>
#include <atomic>

#include "FileReplaceAttempts.h"
#include "HexDigits.h"

namespace {

// "~sp" and ".tmp" around the digits of a temporary name.
constexpr size_t kPrefixLength = 3, kSuffixLength = 4;

}  // namespace

uint32_t FirstAttempt(uint32_t processId) {
  static std::atomic<uint32_t> calls{0};
  return processId * 2654435761u + calls++ * 40503u;
}

std::string TemporarySiblingName(size_t nameLength, uint32_t attempt) {
  // "~sp" and ".tmp" take seven characters; the digits fill the rest, one to four.
  const int digits = static_cast<int>(std::clamp<size_t>(nameLength, 8, 11) - 7);
  return "~sp" + HexDigits(attempt, digits) + ".tmp";
}

bool IsTemporarySiblingName(const std::string& name) {
  const size_t fixed = kPrefixLength + kSuffixLength;
  if (name.size() <= fixed || name.size() > fixed + 4) return false;
  if (name.compare(0, kPrefixLength, "~sp") != 0) return false;
  if (name.compare(name.size() - kSuffixLength, kSuffixLength, ".tmp") != 0) return false;
  return std::all_of(name.begin() + kPrefixLength, name.end() - kSuffixLength,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TNextAttempt NextAttempt(TAttemptFailure failure, bool posixRename) {
  switch (failure) {
    case TAttemptFailure::Held:
      return TNextAttempt::AfterPause;
    case TAttemptFailure::Unsupported:
      return posixRename ? TNextAttempt::PlainRenameAtOnce : TNextAttempt::None;
    case TAttemptFailure::Other:
      break;
  }
  return TNextAttempt::None;
}
