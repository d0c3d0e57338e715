// How ServicePack.exe ends when something escaped every handler (which the noexcept seam
// of every window procedure and callback is there to prevent): at once, with the exit
// code of TRunEnd::CouldNotRun, and never with a box of the run-time library, which would wait
// for a person who may not be there.
#pragma once

// Ends the process with the exit code of TRunEnd::CouldNotRun.
[[noreturn]] void EndAbnormally() noexcept;

// Makes abort() and the run-time library's fatal errors end through EndAbnormally; a
// C++ terminate does so in any case.
void HandleAbnormalEnds();
