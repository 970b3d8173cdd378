// Repeated-capability tables of the IVI engine stand-in.
#pragma once

#include <string>
#include <string_view>

#include "Engine.h"

namespace ivistandin {

// The table's own spelling of a name, matched without case; null when the
// table has no such name.
const std::string* coerceName(const RepCap& repCap, std::string_view name);

} // namespace ivistandin
