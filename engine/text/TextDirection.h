// The writing direction of a run of code points, decided by its first code
// point of a script that has one. Pure; any thread.
#pragma once

#include <cstdint>

namespace VQ {

enum TextDirection : uint8_t { TextLeftToRight = 0, TextRightToLeft = 1, TextUndetermined = 2 };

// Code points of the Common, Inherited and Unknown scripts are passed over;
// the first other one gives its script's horizontal direction; none gives
// undetermined (also for an empty run).
uint8_t getTextDirection(const uint32_t* codepoints, int64_t count);

} // namespace VQ
