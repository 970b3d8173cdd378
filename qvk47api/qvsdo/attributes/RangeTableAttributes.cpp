/*
 * Builds range tables as arrays of lower, upper and nominal values and publishes each through an
 * attribute that holds the table's address. The free functions turn rates or vertical ranges into
 * NominalRange lists; RangeTableAttribute copies such a list into its own entries, so the source
 * list may be a temporary. createRangeTableAttributes drives it all and leaves ownership of the
 * six objects in the caller's block.
 */
#include "qvsdo/attributes/RangeTableAttributes.h"

#include <cstdint>
#include <deque>

#include "qvsdo/builders/RuleErrors.h"

namespace qvsdo {

namespace {

// Neighbouring ranges share their boundary, so the table has no gaps from 0 to 2250: 100 lies in
// 75 to 150 and has the nominal value 100. Nothing above 2250 is covered.
std::vector<NominalRange> buildNominalRanges() {
    const std::deque<NominalRange> triples{
        {0, 75, 50},       {75, 150, 100},     {150, 250, 200},    {250, 750, 500},
        {750, 1250, 1000}, {1250, 1750, 1500}, {1750, 2250, 2000},
    };
    return std::vector<NominalRange>(triples.begin(), triples.end());
}

constexpr double kCatchAllUpper = 100000000.0;
constexpr double kCompanionValue = 0.05;

} // namespace

const std::vector<NominalRange> kNominalRanges = buildNominalRanges();

// The attribute's value is the address of `header`, and its setter is `notSettable`; both members
// are declared before `value`, so they exist when it takes their addresses.
RangeTableAttribute::RangeTableAttribute(int32_t id, atat::AttributeRegistry& registry,
                                         const std::vector<NominalRange>& ranges)
    : header{}, notSettable(atat::kReadOnlyCode),
      value(id, "", false, reinterpret_cast<unsigned long>(&header), nullptr, nullptr,
            &notSettable) {
    // Filled before the attribute is registered, so that a failure leaves no
    // registry entry behind.
    entries.reserve(ranges.size() + 1);
    for (const NominalRange& r : ranges) {
        entries.push_back({r.lower, r.upper, r.nominal, nullptr, 0});
    }
    // Ordinary entries carry a null cmdString, so the all-ones pointer alone marks the end; an
    // empty `ranges` still yields this one entry.
    entries.push_back({0.0, 0.0, 0.0, reinterpret_cast<char*>(~std::uintptr_t{0}), 0});
    header.type = kRangeTableTypeCoerced;
    header.hasMin = 1;
    header.hasMax = 1;
    header.customInfo = nullptr;
    // Taken after the last push_back, since a reallocation of `entries` would leave this pointer
    // dangling.
    header.rangeValues = entries.data();
    registry.add(&value);
}

// Divisors run downwards so that a positive rate gives ascending results, as toNominalRanges
// needs. A limit of 5 with rate 1e9 yields 2e8, 5e8 and 1e9; a limit below 1 yields an empty list.
std::vector<double> makeDividedRates(int divisorLimit, double rate) {
    static const int kDivisors[] = {50000, 20000, 10000, 5000, 2000, 1000, 500, 200,
                                    100,   50,    20,    10,   5,    2,    1};
    std::vector<double> rates;
    for (int d : kDivisors) {
        if (d <= divisorLimit) {
            rates.push_back(rate / d);
        }
    }
    return rates;
}

std::vector<NominalRange> toNominalRanges(const std::vector<double>& values) {
    std::vector<NominalRange> ranges;
    ranges.reserve(values.size());
    double previous = 0.0;
    for (double v : values) {
        ranges.push_back({previous, v, v});
        previous = v;
    }
    return ranges;
}

void addRangeTablePair(std::unique_ptr<RangeTableAttribute>* slot, int32_t id, int32_t companionId,
                       atat::AttributeRegistry& registry, const std::vector<double>& ranges) {
    if (ranges.empty()) {
        // The catch-all entry repeats the largest range; without one there is no table.
        raiseRuleError(
            kRuleSoftwareFault,
            QVSDO_RULE_SITE("qvsdo/attributes/RangeTableAttributes", 60, kRuleSoftwareFault),
            [](const qverr::ErrorPayload& p) {
                return p.addComment("Empty list of vertical ranges");
            });
    }
    std::vector<NominalRange> table = toNominalRanges(ranges);
    // For ranges 1 and 5 the table becomes {0, 1, 1}, {1, 5, 5}, {5, 1e8, 5}.
    table.push_back({ranges.back(), kCatchAllUpper, ranges.back()});
    slot[0] = std::make_unique<RangeTableAttribute>(id, registry, table);
    // One entry more than `ranges`, so that each index in the companion matches an entry of the
    // main table, the catch-all included.
    const std::vector<NominalRange> companion(
        ranges.size() + 1, NominalRange{kCompanionValue, kCompanionValue, kCompanionValue});
    slot[1] = std::make_unique<RangeTableAttribute>(companionId, registry, companion);
}

void createRangeTableAttributes(RangeTableBlock& block, atat::AttributeRegistry& registry,
                                const std::vector<double>& rangesAt50Ohm,
                                const std::vector<double>& rangesAt1MOhm, int divisorLimit,
                                double maximumRate) {
    // Each call fills two neighbouring slots from the pointer it gets, so the pairs take slots 0
    // to 3.
    addRangeTablePair(&block[0], 1150446, 1150448, registry, rangesAt50Ohm);
    addRangeTablePair(&block[2], 1150514, 1150515, registry, rangesAt1MOhm);
    block[4] = std::make_unique<RangeTableAttribute>(
        1150447, registry, toNominalRanges(makeDividedRates(divisorLimit, maximumRate)));
    block[5] = std::make_unique<RangeTableAttribute>(1150449, registry, kNominalRanges);
}

} // namespace qvsdo
