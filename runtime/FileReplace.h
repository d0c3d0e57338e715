// Replacing a file's contents all at once, the one way this program writes a whole
// file: the bytes go to a new file beside the target, which is created exclusively
// (never through an existing file or link), written, flushed and then renamed over the
// target. The target therefore holds either its former contents or all the new bytes;
// on failure the temporary file is removed and nothing else is touched. A virus scanner
// or an indexer often holds a file open for a moment: while the target is in use
// (sharing or lock violation, access denied while it is open elsewhere), the rename is
// tried again for up to kInUseWaitMilliseconds before it counts as failed.
//
// The temporary name is short, "~sp" + up to four hex digits + ".tmp", and never
// longer than the target's own name once that has eight characters or more, so that
// a target that fits the platform's path limit can be replaced. Paths are text of the
// system code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kInUseWaitMilliseconds = 3000;

enum class TReplaceMode {
  CreateOrReplace,  // a missing target is created
  ReplaceExisting   // a missing target is a failure: nothing is created
};

// Gives 0 on success, else the system's error code (GetLastError on Windows, errno
// elsewhere) of the step that failed.
uint32_t ReplaceFileContents(const std::string& path, const void* data, size_t size,
                             TReplaceMode mode = TReplaceMode::CreateOrReplace);

// The temporary name used beside a target whose file name has nameLength characters,
// for the given attempt: "~sp" + hex digits + ".tmp".
std::string TemporarySiblingName(size_t nameLength, uint32_t attempt);
