// The codec's two code paths, which give the same output: a plain one for every
// processor, and one with SSE2 that it takes by default where the processor has it.
// Tests and benchmarks choose the path to check both.
#pragma once

enum class CodecPath { kPlain, kSse2 };

// Makes every later call of the codec, on any thread, take `path`. Gives false and
// changes nothing when this build or processor lacks the path.
bool SelectCodecPath(CodecPath path);
