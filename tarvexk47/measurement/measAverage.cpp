/*
 * Folds each new record into a running mean kept in the object's own array, without storing the
 * records. records_ steers it: at 0 the next compute() allocates the array and takes length and
 * time axis from the record, and a reset returns it to 0. The mean, its count and the set of
 * counted records are saved and restored together, as none is usable alone.
 */
#include "measurement/measAverage.h"

#include <algorithm>
#include <utility>

#include "measurement/measCodes.h"

double measArrayAverage::compute(const double* x, std::uint32_t count, double dt, double x0) {
    // Computed again on a record counted since the last reset: the average holds it.
    if (counted()) return records_;
    if (records_ == 0) {
        if (array.allocate(count) != 0) {
            setStatus(measCode::kOutOfMemory);
            return 1.0;
        }
        std::fill(array.data, array.data + count, 0.0);
        array.count = count;
        array.xIncrement = dt;
        array.initialX = x0;
    }
    // Runs before any sample is folded in, so a failure leaves the mean and records_ as they were.
    if (const std::uint32_t code = countedNow(); code != 0) {
        setStatus(code);
        return 1.0;
    }
    // With 2 records averaged the weight is 1/3: a mean of 4 and a new sample of 10 give 4 + 6/3 =
    // 6.
    const double weight = 1.0 / (records_ + 1.0);
    const std::uint32_t n = std::min(count, array.count);
    for (std::uint32_t i = 0; i < n; ++i) array.data[i] += (x[i] - array.data[i]) * weight;
    ++records_;
    return records_;
}

std::uint32_t measArrayAverage::outputLength(std::uint32_t inputCount) {
    return records_ > 0 ? array.count : inputCount;
}

void measArrayAverage::resetStatistics() {
    baseArrayMeas::resetStatistics();
    records_ = 0;
    // The record in hand counts again, into the fresh average.
    counted_.clear();
}

std::uint32_t measArrayAverage::saveCarried(measCarried& into) const {
    into.numbers[0] = records_;
    into.counted = counted_;
    return copyArray(into.array);
}

void measArrayAverage::restoreCarried(measCarried& from) {
    array.swap(from.array);
    records_ = static_cast<std::uint32_t>(from.numbers[0]);
    std::swap(counted_, from.counted);
}
