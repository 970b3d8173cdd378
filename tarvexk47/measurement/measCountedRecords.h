// Which records a measurement that carries state from one record to the next (an average
// or a histogram over records) has counted: a record is named by the acquisition it
// belongs to and its number there, so that a record fetched again, in any order and
// however often, is known for one already counted.
#pragma once

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

/// A record a library's input holds: its acquisition (each new one the next number) and
/// its number in it.
struct measRecordId {
    std::uint64_t acquisition = 0;
    std::int64_t number = 0;
};

/// The number of no record: the input holds data no measurement counts (a placeholder
/// of the record's length for a size query, or a fetch not yet complete).
inline constexpr std::int64_t kMeasNoRecord = std::numeric_limits<std::int64_t>::min();

/// The records counted in one acquisition, as ranges of record numbers: records measured
/// in order take one range, whatever their count.
class measCountedRecords {
public:
    bool contains(const measRecordId& record) const;
    /// Notes the record (a record of another acquisition forgets the earlier ones): 0, or
    /// 4 without memory, which leaves the record uncounted. No record is never noted.
    std::uint32_t add(const measRecordId& record);
    void clear() {
        acquisition_ = 0;
        ranges_.clear();
    }

private:
    std::uint64_t acquisition_ = 0;
    // Sorted, disjoint and not adjacent: [first, last] each.
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges_;
};
