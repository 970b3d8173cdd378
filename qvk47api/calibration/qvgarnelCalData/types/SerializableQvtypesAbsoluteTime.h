// An absolute time as calibration data stores it: the binary fraction ("timeLsb") first, then
// the whole seconds since 1904-01-01 ("timeMsb").
#pragma once

#include "support/qvapal_clock.h"

namespace garnelCalData {

/// 1970-01-01 00:00:00 UTC.
inline constexpr qvK47API::nQVAPAL000::tAbsoluteTime kUnixEpoch{
    0, qvK47API::nQVAPAL000::kSecondsFrom1904To1970};

class SerializableQvtypesAbsoluteTime {
public:
    SerializableQvtypesAbsoluteTime() = default;
    SerializableQvtypesAbsoluteTime(const qvK47API::nQVAPAL000::tAbsoluteTime& t) : time(t) {}
    operator qvK47API::nQVAPAL000::tAbsoluteTime() const { return time; }

    qvK47API::nQVAPAL000::tAbsoluteTime time{};
};

} // namespace garnelCalData
