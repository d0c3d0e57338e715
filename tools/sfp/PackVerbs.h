// The verbs on single packed buffers: `pack` and `unpack`. Portable code: the codec
// alone (PackBuffer and its inverse, UnpackPackedBuffer).
#pragma once

#include <iosfwd>

#include "SfpTool.h"

// sfp pack IN OUT: OUT gets exactly what PackBuffer writes for the bytes of IN.
int RunPack(const Operands& operands, std::ostream& out, std::ostream& err);

// sfp unpack IN OUT: IN is a packed buffer (unpacked size, then chunks); OUT gets the
// unpacked bytes. Damaged or truncated input leaves OUT as it was.
int RunUnpack(const Operands& operands, std::ostream& out, std::ostream& err);
