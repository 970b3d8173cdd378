// Helpers of the measurements that turn the waveform into another waveform (filters,
// windows, interpolation, calculus, arithmetic): they write into the registry's work
// array, whose data is the caller's destination and whose capacity is the room there.
//
// These results are not cached: the destination belongs to the caller, so each of them
// clears its `valid` flag at the end of compute and is computed again on every request.
// Their settings may be a processing step's snapshot, which the settings check never
// saw: every class copes with any value of the settings it reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "measurement/measArray.h"

/// Samples written of an output of `length` samples: as many as the destination holds.
inline std::uint32_t measWritable(const measArray& destination, std::uint32_t length) {
    return std::min(length, destination.capacity);
}

/// Sets the count and the time axis of the output.
inline void measSetOutput(measArray& destination, std::uint32_t count, double xIncrement,
                          double initialX) {
    destination.count = count;
    destination.xIncrement = xIncrement;
    destination.initialX = initialX;
}

/// A sample count from a real number of samples: truncated; 0 for a NaN or a value
/// below 1, the largest count for one beyond it.
inline std::uint32_t measTruncCount(double samples) {
    if (!(samples >= 1.0)) return 0;
    if (samples >= 4294967295.0) return UINT32_MAX;
    return static_cast<std::uint32_t>(samples);
}

/// Output i = value(i) for every sample the destination holds of an output as long as
/// the input (count samples), on the input's time axis.
template <class Value>
void measWritePointwise(measArray& destination, std::uint32_t count, double xIncrement,
                        double initialX, Value value) {
    const std::uint32_t written = measWritable(destination, count);
    for (std::uint32_t i = 0; i < written; ++i) destination.data[i] = value(i);
    measSetOutput(destination, written, xIncrement, initialX);
}

/// A temporary buffer of n doubles (zeroed when asked); null without memory.
inline std::unique_ptr<double[]> measTemporary(std::size_t n, bool zeroed = false) {
    return std::unique_ptr<double[]>(zeroed ? new (std::nothrow) double[n]()
                                            : new (std::nothrow) double[n]);
}
