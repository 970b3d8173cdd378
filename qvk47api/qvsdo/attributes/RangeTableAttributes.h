// Range tables published through session attributes.
//
// Each table is laid out as the IVI engine's coerced range table, so that a
// client of the attribute API can hand the address it reads to IVI code as is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"
#include "atat/Strategies.h"

namespace qvsdo {

/// A value between lower and upper is coerced to nominal.
struct NominalRange {
    double lower;
    double upper;
    double nominal;
};

/// One entry of an IVI range table.
struct RangeTableEntry {
    double discreteOrMinValue;
    double maxValue;
    double coercedValue;
    char* cmdString; ///< all bits set in the terminating entry
    int32_t cmdValue;
};

/// Header of an IVI range table.
struct RangeTable {
    int32_t type;    ///< 2: coerced table
    uint16_t hasMin; ///< IVI boolean
    uint16_t hasMax;
    char* customInfo;
    RangeTableEntry* rangeValues;
};

static_assert(sizeof(RangeTableEntry) == 40 && offsetof(RangeTableEntry, cmdString) == 24 &&
              offsetof(RangeTableEntry, cmdValue) == 32);
static_assert(sizeof(RangeTable) == 24 && offsetof(RangeTable, hasMin) == 4 &&
              offsetof(RangeTable, hasMax) == 6 && offsetof(RangeTable, customInfo) == 8 &&
              offsetof(RangeTable, rangeValues) == 16);

inline constexpr int32_t kRangeTableTypeCoerced = 2;

/// The seven fixed nominal ranges, 50 to 2000.
extern const std::vector<NominalRange> kNominalRanges;

/// A read-only, session-wide attribute whose value is the address of its own
/// range table. The table never changes after construction.
class RangeTableAttribute {
public:
    /// Adds the attribute to the registry, then fills the table.
    RangeTableAttribute(int32_t id, atat::AttributeRegistry& registry,
                        const std::vector<NominalRange>& ranges);
    RangeTableAttribute(const RangeTableAttribute&) = delete;
    RangeTableAttribute& operator=(const RangeTableAttribute&) = delete;

    const RangeTable& table() const noexcept { return header; }
    atat::Attribute<unsigned long>& attribute() noexcept { return value; }

private:
    std::vector<RangeTableEntry> entries;
    RangeTable header;
    atat::NotSettable<unsigned long> notSettable;
    atat::Attribute<unsigned long> value;
};

/// Slots in the order 1150446, 1150448, 1150514, 1150515, 1150447, 1150449.
using RangeTableBlock = std::array<std::unique_ptr<RangeTableAttribute>, 6>;

/// Maximum rate divided by 50000, 20000, ... 2, 1, skipping divisors above the
/// limit; ascending.
std::vector<double> makeDividedRates(int divisorLimit, double rate);

/// {previous, v, v} for each value v, previous being 0.0 for the first.
std::vector<NominalRange> toNominalRanges(const std::vector<double>& values);

/// Builds slot[0] (the ranges plus a catch-all entry up to 1e8) and slot[1]
/// (its companion of n + 1 entries of 0.05). The list must not be empty.
void addRangeTablePair(std::unique_ptr<RangeTableAttribute>* slot, int32_t id, int32_t companionId,
                       atat::AttributeRegistry& registry, const std::vector<double>& ranges);

/// Builds and registers the six tables of a device session.
void createRangeTableAttributes(RangeTableBlock& block, atat::AttributeRegistry& registry,
                                const std::vector<double>& rangesAt50Ohm,
                                const std::vector<double>& rangesAt1MOhm, int divisorLimit,
                                double maximumRate);

} // namespace qvsdo
