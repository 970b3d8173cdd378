/*
 * Sorts samples or sample times into equal-width bins and draws statistics from the counts. The
 * level histogram is rebuilt from the record's own minimum and range at each computation, while
 * the running histograms fix their limits once, after a reset, and then add record after record to
 * the same bins. The voltage and time variants share that control flow and differ in the size,
 * limits and counting step they override. The statistics never see the samples: they work from bin
 * centres and counts, and pass their side results to other measurements with setValue.
 */
#include "measurement/measHistograms.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "measurement/measCodes.h"
#include "measurement/measDerived.h"
#include "measurement/measRegistry.h"

namespace {

/// Bins beyond the count that the level histogram allocates.
constexpr std::uint32_t kLevelHistogramSpare = 16;

// No half width is added here, because initialX is already a centre: with bins of width 2 from 0
// on, the centres are 1, 3, 5.
double binCentre(const measArray& bins, std::uint32_t i) {
    return bins.initialX + i * bins.xIncrement;
}

// Empty bins of `width` from `low` on.
void resetBins(measArray& bins, std::uint32_t count, double low, double width) {
    std::fill(bins.data, bins.data + count, 0.0);
    bins.count = count;
    bins.xIncrement = width;
    bins.initialX = low + 0.5 * width;
}

// Counts a position into its bin of a running histogram, truncated toward zero: a
// position less than one bin below the lower limit falls into bin 0, one at or beyond
// the upper limit into none.
bool countIntoBin(measArray& bins, double position, double lowerLimit, double scale) {
    const double bin = std::trunc((position - lowerLimit) * scale);
    // The range is tested on the double, before the cast, since converting an out-of-range value
    // to an unsigned integer is undefined. The negated form also turns away NaN. With limit 0 and
    // scale 0.5, position 5 goes to bin 2, -1 to bin 0, and -2 is refused.
    if (!(bin >= 0.0 && bin < bins.count)) return false;
    bins.data[static_cast<std::uint32_t>(bin)] += 1.0;
    return true;
}

} // namespace

double measHistogram::compute(const double* x, std::uint32_t count, double, double) {
    const double minimum = dependency(measRole::kMinimum)->getValue();
    if (status() != 0) return 1.0;
    const double range = dependency(measRole::kPeakToPeak)->getValue();
    if (status() != 0) return 1.0;
    // The settings check refuses a size of 0 only; a negative one has no bins either.
    const std::int32_t bins = settings().lastAcqHistogramSize;
    // A size of zero or less is turned into width 0, so it shares the exit of a constant record
    // and no division by zero takes place.
    const double width = bins > 0 ? range / bins : 0.0;
    if (width == 0.0) {
        setStatus(measCode::kHistogramEmptyRange);
        return 1.0;
    }
    const auto n = static_cast<std::uint32_t>(bins);
    // The spare bins lie beyond the reported count; resetBins clears and counts only the first n.
    if (array.allocate(n + kLevelHistogramSpare) != 0) {
        setStatus(measCode::kOutOfMemory);
        return 1.0;
    }
    resetBins(array, n, minimum, width);
    lowerLimit = minimum;
    const double scale = 1.0 / width;
    const std::uint32_t last = n - 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Truncated toward zero and clamped, so the maximum lands in the last bin.
        const double position = (x[i] - minimum) * scale;
        // Both ends are settled before the cast, and NaN fails the first comparison and goes to
        // bin 0. With minimum -1, range 4 and 4 bins, sample 0.5 has position 1.5 and goes to bin
        // 1; the maximum 3 has position 4 and is held in bin 3.
        const std::uint32_t bin = !(position > 0.0)     ? 0
                                  : position >= last ? last
                                                     : static_cast<std::uint32_t>(position);
        array.data[bin] += 1.0;
    }
    // Every sample has landed in some bin, so the sample count is also the sum of the bins.
    return count;
}

std::uint32_t measHistogram::outputLength(std::uint32_t) {
    const std::int32_t bins = settings().lastAcqHistogramSize;
    return bins > 0 ? static_cast<std::uint32_t>(bins) : 0;
}

double measRunVoltageHistogram::compute(const double* x, std::uint32_t count, double dt,
                                        double initialX) {
    // Computed again on a record counted since the last reset: the bins hold it already.
    if (!resetPending && counted()) {
        // The stored hits are handed over again, so the repeat path leaves the same result and the
        // same role value as the pass that counted.
        dependency(measRole::kRunningHits)->setValue(lastHits_);
        return lastHits_;
    }
    if (resetPending) {
        if (const std::uint32_t code = prepare(); code != 0) {
            setStatus(code);
            return 1.0;
        }
    }
    // This comes before accumulate, so a failure here leaves without adding anything to the bins.
    if (const std::uint32_t code = countedNow(); code != 0) {
        setStatus(code);
        return 1.0;
    }
    const std::uint32_t hits = accumulate(x, count, dt, initialX);
    lastHits_ = hits;
    dependency(measRole::kRunningHits)->setValue(hits);
    return hits;
}

// While a reset is pending the bins in hand are about to be replaced, so the configured size
// counts. Otherwise the existing bins decide, and a size setting changed in mid-run has no effect
// on the length until the next reset.
std::uint32_t measRunVoltageHistogram::outputLength(std::uint32_t) {
    if (!resetPending) return array.count;
    const std::int32_t bins = configuredSize();
    return bins > 0 ? static_cast<std::uint32_t>(bins) : 0;
}

// The bins are not cleared here; the next computation rebuilds them through prepare, using the
// settings of that moment.
void measRunVoltageHistogram::resetStatistics() {
    baseArrayMeas::resetStatistics();
    resetPending = true;
    // The record in hand counts again, into the fresh bins.
    counted_.clear();
}

// The slots of numbers must keep the same meaning here and in restoreCarried. The lower limit is
// carried separately because the array holds only the centre of its first bin. The result is the
// code of the array copy.
std::uint32_t measRunVoltageHistogram::saveCarried(measCarried& into) const {
    into.numbers[0] = resetPending ? 1.0 : 0.0;
    into.numbers[1] = lowerLimit;
    into.numbers[2] = lastHits_;
    into.counted = counted_;
    return copyArray(into.array);
}

// The array and the record mark are exchanged, so `from` ends up with this object's former ones;
// the three numbers are only read.
void measRunVoltageHistogram::restoreCarried(measCarried& from) {
    array.swap(from.array);
    resetPending = from.numbers[0] != 0.0;
    lowerLimit = from.numbers[1];
    lastHits_ = static_cast<std::uint32_t>(from.numbers[2]);
    std::swap(counted_, from.counted);
}

std::uint32_t measRunVoltageHistogram::prepare() {
    double low, high;
    if (const std::uint32_t code = setRange(low, high); code != 0) return code;
    const std::int32_t bins = configuredSize();
    if (bins <= 0) return measCode::kHistogramEmptyRange;
    const auto n = static_cast<std::uint32_t>(bins);
    if (array.allocate(n) != 0) return measCode::kOutOfMemory;
    // For limits -2 to 2 and 4 bins the width is 1 and the first centre -1.5. setRange has already
    // ensured low < high.
    resetBins(array, n, low, (high - low) / bins);
    lowerLimit = low;
    // Cleared last, after each step that can fail, so an early return leaves the next computation
    // to try again.
    resetPending = false;
    return measCode::kSuccess;
}

std::int32_t measRunVoltageHistogram::configuredSize() const {
    return settings().voltageHistogramSize;
}

std::uint32_t measRunVoltageHistogram::setRange(double& low, double& high) const {
    low = settings().voltageHistogramLowVolts;
    high = settings().voltageHistogramHighVolts;
    // Both limits are written even when they are refused. Equal limits and NaN fail the comparison
    // too.
    return low < high ? measCode::kSuccess : measCode::kBadHistogramLimits;
}

std::uint32_t measRunVoltageHistogram::accumulate(const double* x, std::uint32_t count, double,
                                                  double) {
    // The scale comes from the width stored in the bins and not from the settings, so later
    // records use the same bins as the first, even if the settings have changed.
    const double scale = 1.0 / array.xIncrement;
    std::uint32_t hits = 0;
    for (std::uint32_t i = 0; i < count; ++i) hits += countIntoBin(array, x[i], lowerLimit, scale);
    return hits;
}

std::int32_t measRunTimeHistogram::configuredSize() const { return settings().timeHistogramSize; }

std::uint32_t measRunTimeHistogram::setRange(double& low, double& high) const {
    const measSettings& s = settings();
    low = s.timeHistogramLowTime;
    high = s.timeHistogramHighTime;
    // The voltage window must increase as well, since the strict test in accumulate would let no
    // sample through an empty one.
    return s.timeHistogramLowVolts < s.timeHistogramHighVolts && low < high
               ? measCode::kSuccess
               : measCode::kBadHistogramLimits;
}

// The voltage window is read afresh for each record, while the time range stays as prepare fixed
// it. With dt 0.5 and initial x 1, sample 3 stands at time 2.5, which is bin 2 for a lower limit
// of 0 and width 1.
std::uint32_t measRunTimeHistogram::accumulate(const double* x, std::uint32_t count, double dt,
                                               double initialX) {
    const double lowVolts = settings().timeHistogramLowVolts;
    const double highVolts = settings().timeHistogramHighVolts;
    const double scale = 1.0 / array.xIncrement;
    std::uint32_t hits = 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (lowVolts < x[i] && x[i] < highVolts)
            hits += countIntoBin(array, i * dt + initialX, lowerLimit, scale);
    return hits;
}

double measHistogramMean::compute(const double*, std::uint32_t, double, double) {
    const measArray* bins = measComputedArray(dependency(measRole::kRunningHistogram));
    if (bins == nullptr) return 1.0;
    double sum = 0.0, sumOfSquares = 0.0;
    std::uint64_t hits = 0, fullestCount = 0;
    std::uint32_t first = 0, last = 0, fullest = 0;
    for (std::uint32_t i = 0; i < bins->count; ++i) {
        const auto c = static_cast<std::uint64_t>(bins->data[i]);
        const double x = binCentre(*bins, i);
        sum += c * x;
        sumOfSquares += x * (c * x);
        if (c != 0) {
            // hits is raised only further down, so it is still 0 at the first occupied bin.
            if (hits == 0) first = i;
            last = i;
        }
        hits += c;
        if (c > fullestCount) {
            fullest = i;
            fullestCount = c;
        }
    }
    // The deviation divides by hits - 1, which would be zero for one hit and wrap around for none,
    // as hits is unsigned.
    if (hits < 2) {
        setStatus(measCode::kTooFewHits);
        return 1.0;
    }
    // Two hits each at centres 1 and 3 give sum 8, sum of squares 20 and mean 2; the spread is 20
    // - 16 = 4 and the deviation sqrt(4 / 3), about 1.155.
    const double mean = sum / hits;
    // Hits in one bin cancel to a tiny negative spread by rounding: no spread.
    const double spread = std::max(0.0, sumOfSquares - sum * mean);
    dependency(measRole::kStdev)->setValue(std::sqrt(spread / (hits - 1)));
    dependency(measRole::kHistogramMinimum)->setValue(binCentre(*bins, first));
    dependency(measRole::kHistogramMaximum)->setValue(binCentre(*bins, last));
    dependency(measRole::kHits)->setValue(static_cast<double>(hits));
    dependency(measRole::kMode)->setValue(binCentre(*bins, fullest));
    return mean;
}

double measHistogramMeanPlusStdev::compute(const double*, std::uint32_t, double, double) {
    const double mean = dependency(measRole::kHistogramMean)->getValue();
    const double sigma = dependency(measRole::kStdev)->getValue();
    const double hits = dependency(measRole::kHits)->getValue();
    if (status() != 0) return 1.0;
    const measArray* bins = measComputedArray(dependency(measRole::kRunningHistogram));
    if (bins == nullptr) return 1.0;
    std::uint64_t toMedian = static_cast<std::uint64_t>(hits + 1.0) / 2;
    bool medianFound = false;
    std::uint64_t within1 = 0, within2 = 0, within3 = 0;
    for (std::uint32_t i = 0; i < bins->count; ++i) {
        const auto c = static_cast<std::uint64_t>(bins->data[i]);
        const double x = binCentre(*bins, i);
        if (!medianFound) {
            // toMedian counts down the hits still to pass. Counts 1, 3, 1 start it at 3; bin 0
            // leaves 2, and bin 1 holds 3, so its centre is the median.
            if (c >= toMedian) {
                dependency(measRole::kMedian)->setValue(x);
                medianFound = true;
            } else {
                toMedian -= c;
            }
        }
        // The bands are nested, so a bin in the narrowest also counts for the wider two. Counts 1,
        // 3, 1 at centres 1, 2, 3 have mean 2 and deviation about 0.707, which gives 60 % within
        // one deviation and 100 % within two.
        if (mean - sigma < x && x < mean + sigma) {
            within1 += c;
            within2 += c;
            within3 += c;
        } else if (mean - 2.0 * sigma < x && x < mean + 2.0 * sigma) {
            within2 += c;
            within3 += c;
        } else if (mean - 3.0 * sigma < x && x < mean + 3.0 * sigma) {
            within3 += c;
        }
    }
    dependency(measRole::kWithin2Stdev)->setValue(100.0 * within2 / hits);
    dependency(measRole::kWithin3Stdev)->setValue(100.0 * within3 / hits);
    return 100.0 * within1 / hits;
}
