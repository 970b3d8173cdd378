// Room for values of later layouts. Never interpreted: what a load read is written again by the
// next save.
#pragma once

#include <cstdint>
#include <map>

namespace garnelCalData {

class ReservedField {
public:
    virtual ~ReservedField() = default;

    std::map<std::uint16_t, std::uint32_t> reservedFieldMap;
};

} // namespace garnelCalData
