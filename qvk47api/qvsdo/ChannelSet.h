// A set of channel indices, bit n for channel n.
#pragma once

#include <bitset>

namespace qvsdo {

using ChannelSet = std::bitset<32>;

} // namespace qvsdo
