// The timestamp words that come with every acquired record: bits 63..61 the kind, bits 60..0
// the value.
#pragma once

#include <cstdint>
#include <span>

namespace qvK47API {

/// One record's timestamps; a kind absent from the words keeps 0 and its flag false.
struct RecordTimestamps {
    std::uint64_t startTimestamp = 0;                 ///< samples
    std::uint64_t referenceTimestamp = 0;             ///< samples
    double subSampleOffset = 0.0;                     ///< samples, signed
    std::uint64_t synchronizedReferenceTimestamp = 0; ///< samples
    bool hasStart = false;
    bool hasReference = false;
    bool hasSubSample = false;
    bool hasSynchronizedReference = false;
};

/// Kind 1 start, 2 reference, 3 sub-sample position (low 32 bits, signed fixed point with 5
/// integer bits), 4 synchronized reference. A kind seen twice or kinds 0, 5 to 7 fail with
/// -52003 and a "msg" member naming the fault.
RecordTimestamps parseRecordTimestamps(std::span<const std::uint64_t> words);

/// a - b of two sample counts, negative when b is later.
inline std::int64_t timestampDifference(std::uint64_t a, std::uint64_t b) {
    return static_cast<std::int64_t>(a - b);
}

} // namespace qvK47API
