// The record-timestamp cache of a scope session.
#pragma once

#include <cstdint>

#include <boost/container/flat_map.hpp>

namespace qvsdo {

/// A record's trigger time as the reduced fraction numerator / denominator in
/// the session's timestamp unit, and whether the record was already aligned to
/// the synchronisation reference during the current acquisition.
struct RecordTimestamp {
    uint64_t numerator = 0;
    uint64_t denominator = 1;
    bool offsetApplied = false;
};

/// Sorted by record number, one entry per record: inserting a record already
/// present changes nothing. Emptied at every initiate.
using RecordTimestampCache = boost::container::flat_map<uint32_t, RecordTimestamp>;

} // namespace qvsdo
