// What the platforms' halves of the replacement share about naming their temporary
// file: how many names each replacement tries, and where it starts.
#pragma once

#include <cstdint>

constexpr uint32_t kTemporaryNameAttempts = 64;

// The first attempt's number for a replacement of the process processId: a different
// start for every call and process, so that attempts rarely collide.
uint32_t FirstAttempt(uint32_t processId);
