/*
 * Keeps the counted record numbers of one acquisition as merged ranges, so a lookup is a binary
 * search. Both contains() and add() find the first range starting after the number; only the range
 * before it can hold the number. add() relies on the order and gaps of the ranges and restores
 * them each time.
 */
#include "measurement/measCountedRecords.h"

#include <algorithm>
#include <new>

#include "measurement/measCodes.h"

namespace {

using Range = std::pair<std::int64_t, std::int64_t>;

// The first range that starts after n.
std::vector<Range>::const_iterator firstAfter(const std::vector<Range>& ranges, std::int64_t n) {
    return std::upper_bound(ranges.begin(), ranges.end(), n,
                            [](std::int64_t v, const Range& r) { return v < r.first; });
}

} // namespace

bool measCountedRecords::contains(const measRecordId& record) const {
    if (record.number == kMeasNoRecord || record.acquisition != acquisition_) return false;
    const auto after = firstAfter(ranges_, record.number);
    return after != ranges_.begin() && std::prev(after)->second >= record.number;
}

std::uint32_t measCountedRecords::add(const measRecordId& record) {
    if (record.number == kMeasNoRecord) return measCode::kSuccess;
    if (record.acquisition != acquisition_) {
        // Only one acquisition is remembered: a record of an earlier one that comes back counts as
        // new.
        ranges_.clear();
        acquisition_ = record.acquisition;
    }
    const std::int64_t n = record.number;
    const auto at = ranges_.begin() + (firstAfter(ranges_, n) - ranges_.cbegin());
    const bool hasBefore = at != ranges_.begin();
    if (hasBefore && std::prev(at)->second >= n) return measCode::kSuccess;
    // n lies above kMeasNoRecord, so n - 1 does not overflow; a range after n starts
    // above it.
    const bool joinsBefore = hasBefore && std::prev(at)->second == n - 1;
    // Written as first - 1 because n + 1 would overflow for the largest number.
    const bool joinsAfter = at != ranges_.end() && at->first - 1 == n;
    if (joinsBefore && joinsAfter) {
        // With [1, 3] and [5, 7], adding 4 touches both, which become [1, 7].
        std::prev(at)->second = at->second;
        ranges_.erase(at);
    } else if (joinsBefore) {
        std::prev(at)->second = n;
    } else if (joinsAfter) {
        at->first = n;
    } else {
        try {
            ranges_.insert(at, Range{n, n});
        } catch (const std::bad_alloc&) {
            return measCode::kOutOfMemory;
        }
    }
    return measCode::kSuccess;
}
