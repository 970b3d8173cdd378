// Range-table look-ups of the IVI engine stand-in.
#pragma once

#include "IviEngine.h"

namespace ivistandin {

// Entries before the end marker.
ViInt32 rangeEntryCount(const IviRangeTable& table);
// Index of the first entry that holds the value (equal to the discrete value,
// or within [min, max] for ranged and coerced tables); -1 when none does.
ViInt32 rangeEntryOf(const IviRangeTable& table, ViReal64 value);

} // namespace ivistandin
