/*
 * Reduces a record to voltage figures: extremes, averages and RMS values, areas, an integral and
 * sine-weighted DC and AC estimates. The cycle variants work on the samples from index 0 over one
 * period's length, which firstPeriodSamples obtains from the period measurement; a 0 from it means
 * that the shared registry status already holds the reason. One scan finds both extremes and hands
 * the one not asked for to its partner measurement. Results built on other measurements test the
 * status before using them.
 */
#include "measurement/measVoltage.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "measurement/measCodes.h"
#include "measurement/measRegistry.h"

namespace {

// Samples in one period: period / dt + 0.5, truncated, at most the record; 0 for a
// period shorter than half a sample interval (or not a number).
std::uint32_t samplesPerCycle(double period, double dt, std::uint32_t count) {
    // A period of 10.6 sample intervals gives 11.1 and so 11 samples.
    const double n = period / dt + 0.5;
    if (!(n >= 1.0)) return 0;
    // The limit is applied before the cast, because converting a double too large for the integer
    // type is undefined.
    return n >= static_cast<double>(count) ? count : static_cast<std::uint32_t>(n);
}

double average(const double* x, std::uint32_t n) {
    double sum = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) sum += x[i];
    return sum / n;
}

double rms(const double* x, std::uint32_t n) {
    double sum = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / n);
}

// m of the DC and AC estimates; the weight of k is sin^2(k pi / n).
std::int64_t weightedPairs(std::uint32_t n) {
    // Signed arithmetic lets an empty record give -1, so the loops over k do not run. Both 7 and 8
    // samples give 3 pairs.
    return n % 2 == 0 ? std::int64_t{n} / 2 - 1 : (std::int64_t{n} - 1) / 2;
}

// Samples of the first period of `m`'s record (its role 3); 0 when the period failed
// or is shorter than half a sample interval (status 12).
std::uint32_t firstPeriodSamples(baseMeas& m, double dt, std::uint32_t count) {
    const double period = m.dependencies.find(measRole::kPeriod)->getValue();
    measRegistry& registry = *m.context;
    if (registry.status != 0) return 0;
    const std::uint32_t n = samplesPerCycle(period, dt, count);
    // Set here so that callers need to test only for 0.
    if (n == 0) registry.status = measCode::kNoCompleteCycle;
    return n;
}

// Samples k and n - k share this weight, as sin(pi - a) equals sin(a); one call therefore serves a
// pair.
double weight(std::int64_t k, std::uint32_t n) {
    const double s = std::sin(static_cast<double>(k) * std::numbers::pi / n);
    return s * s;
}

} // namespace

void measVoltageMax::findExtremes(const double* samples, std::uint32_t count, double& minimum,
                                  double& maximum) {
    // Reads the first sample unconditionally, so the caller must pass at least one; bothExtremes
    // tests this beforehand.
    minimum = maximum = samples[0];
    for (std::uint32_t i = 1; i < count; ++i) {
        if (samples[i] > maximum) maximum = samples[i];
        if (samples[i] < minimum) minimum = samples[i];
    }
}

double measVoltageMax::bothExtremes(const double* samples, std::uint32_t count, bool maximum) {
    if (count == 0) { // a processing step left no samples
        setStatus(measCode::kNoSamples);
        return 1.0;
    }
    double lowest, highest;
    findExtremes(samples, count, lowest, highest);
    baseMeas* other = dependency(maximum ? measRole::kMinimum : measRole::kMaximum);
    other->setValue(maximum ? lowest : highest);
    return maximum ? highest : lowest;
}

double measVoltageMax::compute(const double* samples, std::uint32_t count, double, double) {
    return bothExtremes(samples, count, true);
}

double measVoltageMin::compute(const double* samples, std::uint32_t count, double, double) {
    return bothExtremes(samples, count, false);
}

double measVoltageAverage::compute(const double* samples, std::uint32_t count, double, double) {
    return average(samples, count);
}

double measVoltageCycleAverage::compute(const double* samples, std::uint32_t count, double dt,
                                        double) {
    const std::uint32_t n = firstPeriodSamples(*this, dt, count);
    if (n == 0) return 1.0;
    return average(samples, n);
}

double measVoltageRMS::compute(const double* samples, std::uint32_t count, double, double) {
    return rms(samples, count);
}

double measVoltageCycleRMS::compute(const double* samples, std::uint32_t count, double dt,
                                    double) {
    const std::uint32_t n = firstPeriodSamples(*this, dt, count);
    if (n == 0) return 1.0;
    return rms(samples, n);
}

double measArea::compute(const double*, std::uint32_t count, double dt, double) {
    const double avg = dependency(measRole::kAverage)->getValue();
    if (status() != 0) return 1.0;
    // An average of 2 V over 100 samples spaced 0.01 s gives 2 volt-seconds.
    return avg * count * dt;
}

double measCycleArea::compute(const double*, std::uint32_t count, double dt, double) {
    const std::uint32_t n = firstPeriodSamples(*this, dt, count);
    if (n == 0) return 1.0;
    const double cycleAverage = dependency(measRole::kCycleAverage)->getValue();
    if (status() != 0) return 1.0;
    return cycleAverage * n * dt;
}

double measIntegral::compute(const double* x, std::uint32_t count, double h, double) {
    // Also keeps count - 1 in the loop condition from wrapping around.
    if (count < 2) return 0.0;
    // Every panel whose last sample is in the record, the last one included.
    double sum = 0.0;
    // Simpson's rule over pairs of intervals, with neighbouring panels sharing their end sample.
    for (std::uint32_t i = 0; i + 2 <= count - 1; i += 2) sum += x[i] + 4.0 * x[i + 1] + x[i + 2];
    double result = sum * h / 3.0;
    // An even count leaves one interval over, which is added as a trapezoid. Samples 0 to 5 with h
    // = 1 give 24 / 3 = 8 from two panels plus 4.5, in all 12.5.
    if (count % 2 == 0) result += 0.5 * h * (x[count - 1] + x[count - 2]);
    return result;
}

double measDCEstimate::compute(const double* x, std::uint32_t n, double, double) {
    const std::int64_t m = weightedPairs(n);
    if (m <= 0) return 0.0;
    double sum = 0.0;
    // Starts at 1 because sample 0 has weight 0 and its partner x[n] would lie past the end.
    for (std::int64_t k = 1; k <= m; ++k) sum += weight(k, n) * (x[k] + x[n - k]);
    // For odd n the weights add up to n / 2, hence the factor 2 / n: three samples of 5 V give
    // 0.75 x 10 x 2 / 3 = 5.
    return 2.0 * sum / n;
}

double measACEstimate::compute(const double* x, std::uint32_t n, double, double) {
    const double dc = dependency(measRole::kDcEstimate)->getValue();
    if (status() != 0) return 1.0;
    const std::int64_t m = weightedPairs(n);
    double sum = 0.0;
    for (std::int64_t k = 1; k <= m; ++k) {
        const double w = weight(k, n);
        // The weight is applied before squaring, so each squared deviation carries sin^4.
        const double late = (x[n - k] - dc) * w, early = (x[k] - dc) * w;
        sum += late * late + early * early;
    }
    // Dividing by 0.375, the mean of sin^4 over the window, undoes the loss of power due to the
    // weighting.
    return std::sqrt(sum / n / 0.375);
}
