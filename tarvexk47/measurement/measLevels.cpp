/*
 * Picks the high and low levels from the fullest bins of the level histogram and turns the
 * configured reference levels into volts. Top and base ask for the high or low level, which may
 * hand them a value as a side effect; without one they fall back on the maximum or minimum.
 * Percentage references build on these levels, so one request can run down the whole chain to the
 * histogram.
 */
#include "measurement/measLevels.h"

#include "measurement/measCodes.h"
#include "measurement/measDerived.h"
#include "measurement/measRegistry.h"

namespace {

// The centre of the chosen bin; a bin holding more than 5 % of the samples also goes
// to `significant` (the base or the top).
double chosenLevel(const measArray& histogram, std::uint32_t bin, std::uint32_t samples,
                   baseMeas* significant) {
    const double level = histogram.initialX + bin * histogram.xIncrement;
    // With 1000 samples the threshold is 50: a bin of 60 is handed over, one of 40 is not.
    if (histogram.data[bin] > 0.05 * samples) significant->setValue(level);
    return level;
}

} // namespace

double measVoltageHi::compute(const double*, std::uint32_t count, double, double) {
    const measArray* histogram = measComputedArray(dependency(measRole::kLevelHistogram));
    if (histogram == nullptr) return 1.0;
    const std::uint32_t bins = histogram->count;
    // Truncated, so 7 bins search bins 4 to 6.
    const auto start = static_cast<std::uint32_t>(bins * 0.6);
    std::uint32_t best = start;
    double bestCount = 0.0;
    for (std::uint32_t i = start; i < bins; ++i) {
        // Accepting equal counts while moving upward lets the higher bin win a tie.
        if (histogram->data[i] >= bestCount) {
            best = i;
            bestCount = histogram->data[i];
        }
    }
    return chosenLevel(*histogram, best, count, dependency(measRole::kTop));
}

double measVoltageLo::compute(const double*, std::uint32_t count, double, double) {
    const measArray* histogram = measComputedArray(dependency(measRole::kLevelHistogram));
    if (histogram == nullptr) return 1.0;
    // Truncated as well: 7 bins search bins 0 and 1, and 2 bins give an end of 0, so the loop does
    // not run.
    const auto end = static_cast<std::uint32_t>(histogram->count * 0.4);
    std::uint32_t best = 0;
    double bestCount = 0.0;
    for (std::uint32_t i = 0; i < end; ++i) {
        if (histogram->data[i] > bestCount) {
            best = i;
            bestCount = histogram->data[i];
        }
    }
    return chosenLevel(*histogram, best, count, dependency(measRole::kBase));
}

// Top and base: `valid` is cleared so that the hand-over of a significant level (which
// sets it again) can be told from no hand-over.
double measVoltageTop::compute(const double*, std::uint32_t, double, double) {
    valid = false;
    // The returned level is ignored. The call matters for its side effect, as chosenLevel may set
    // this object's value during it.
    dependency(measRole::kHigh)->getValue();
    if (status() != 0) return 1.0;
    if (valid) return value;
    valid = true;
    return dependency(measRole::kMaximum)->getValue();
}

double measVoltageBase::compute(const double*, std::uint32_t, double, double) {
    valid = false;
    dependency(measRole::kLow)->getValue();
    // A failure must be told apart first, because it also leaves no hand-over and would otherwise
    // look like an insignificant bin.
    if (status() != 0) return 1.0;
    if (valid) return value;
    valid = true;
    return dependency(measRole::kMinimum)->getValue();
}

double measLowRefVolts::levelVolts(double level) {
    const measSettings& s = settings();
    // A level in volts returns before any dependency is asked, so it does not need a usable
    // histogram.
    if (s.refLevelUnits == 0) return level;
    if (s.refLevelUnits != 1) {
        setStatus(measCode::kBadReferenceUnits);
        return 1.0;
    }
    std::int32_t spanRole, originRole;
    switch (s.percentageMethod) {
    // Span and origin must be chosen as a pair, so that 0 % falls on the origin and 100 % one span
    // above it.
    case 2: spanRole = measRole::kBaseToTop, originRole = measRole::kBase; break;
    case 1: spanRole = measRole::kPeakToPeak, originRole = measRole::kMinimum; break;
    case 0: spanRole = measRole::kAmplitude, originRole = measRole::kLow; break;
    default: setStatus(measCode::kBadPercentageMethod); return 1.0;
    }
    const double span = dependency(spanRole)->getValue();
    if (status() != 0) return 1.0;
    const double origin = dependency(originRole)->getValue();
    if (status() != 0) return 1.0;
    // Level 10 with base 0.5 and base-to-top 4 gives 0.5 + 10 * 0.01 * 4 = 0.9 volts.
    return origin + level * 0.01 * span;
}

double measLowRefVolts::compute(const double*, std::uint32_t, double, double) {
    return levelVolts(settings().lowRef);
}

double measMidRefVolts::compute(const double*, std::uint32_t, double, double) {
    return levelVolts(settings().midRef);
}

double measHighRefVolts::compute(const double*, std::uint32_t, double, double) {
    return levelVolts(settings().highRef);
}
