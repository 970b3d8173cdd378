/*
 * Fills the measurement settings with defaults, tests their ranges and compares two sets. The
 * tests stop at the first failure, so their order decides which code a caller sees when several
 * fields are wrong. The defaults pass all of these tests; the comparison looks at raw fields and
 * does not ask whether either set is valid.
 */
#include "measurement/measSettings.h"

#include <cmath>

#include "measurement/measCodes.h"

// Gives every field a value, because the struct has no member initialisers and a field left out
// here would stay indeterminate. With units 1 and method 2, the levels 10, 50 and 90 are
// percentages between base and top.
void measSettings::init() {
    lowRef = 10.0;
    midRef = 50.0;
    highRef = 90.0;
    percentageMethod = 2;
    refLevelUnits = 1;
    hysteresis = 0.001;
    otherChannel = nullptr;
    lastAcqHistogramSize = 256;
    statisticsMode = 1;
    voltageHistogramSize = 256;
    voltageHistogramLowVolts = -10.0;
    voltageHistogramHighVolts = 10.0;
    timeHistogramSize = 256;
    timeHistogramLowTime = -0.0005;
    timeHistogramHighTime = 0.0005;
    timeHistogramLowVolts = -10.0;
    timeHistogramHighVolts = 10.0;
    polynomialInterpolationOrder = 1;
    interpolationSamplingFactor = 5.0;
    filterCutoffFreq = 500000.0;
    filterCenterFreq = 500000.0;
    filterWidth = 100000.0;
    filterRipple = 0.1;
    filterTransientWaveformPercent = 20.0;
    filterType = 0;
    filterOrder = 2;
    filterTaps = 25;
    firFilterWindow = measWindow::kNone;
    arrayOffset = 0.0;
    arrayGain = 1.0;
}

namespace {
bool inPercentRange(double v) { return v >= 0.0 && v <= 100.0; }
} // namespace

std::uint32_t measSettings::validate() const {
    // Must come before the order test: comparisons with NaN are false, so a NaN level in volts
    // would pass it unnoticed.
    if (!(std::isfinite(lowRef) && std::isfinite(midRef) && std::isfinite(highRef)))
        return measCode::kNonFiniteReferenceLevel;
    // Levels in volts have no fixed range, so the 0 to 100 limit applies to percent alone.
    if (refLevelUnits == 1 &&
        !(inPercentRange(lowRef) && inPercentRange(midRef) && inPercentRange(highRef)))
        return measCode::kBadReferenceLevels;
    // Applies to both units. Equal neighbours pass: 20, 20, 80 is accepted, 50, 20, 80 is not.
    if (lowRef > midRef || midRef > highRef) return measCode::kBadReferenceLevels;
    if (filterOrder == 0) return measCode::kBadFilterOrder;
    if (polynomialInterpolationOrder == 0) return measCode::kZeroInterpolationOrder;
    if (filterType > 3) return measCode::kBadFilterType;
    if (filterTaps == 0) return measCode::kBadFilterTaps;
    // The negated comparison makes NaN fail as well; the transient percentage below uses the same
    // form, accepting 0 but not 100.
    if (!(interpolationSamplingFactor > 0.0)) return measCode::kBadSamplingFactor;
    if (!(filterTransientWaveformPercent >= 0.0 && filterTransientWaveformPercent < 100.0))
        return measCode::kBadTransientPercent;
    if (percentageMethod > 2) return measCode::kBadPercentageMethod;
    if (refLevelUnits > 1) return measCode::kBadReferenceUnits;
    if (lastAcqHistogramSize == 0 || voltageHistogramSize == 0 || timeHistogramSize == 0 ||
        lastAcqHistogramSize > kMeasMaxHistogramBins ||
        voltageHistogramSize > kMeasMaxHistogramBins || timeHistogramSize > kMeasMaxHistogramBins)
        return measCode::kZeroHistogramSize;
    // The filter ripple itself is not tested in this function.
    if (!(std::isfinite(arrayGain) && std::isfinite(arrayOffset))) return measCode::kBadRipple;
    return measCode::kSuccess;
}

// A new field must be added here by hand, whereas copy picks it up through assignment. The other
// channel matches by address, not by that library's contents. A NaN in any double makes a set
// unequal even to itself, while 0.0 and -0.0 match.
bool measSettings::equals(const measSettings& o) const {
    return lowRef == o.lowRef && midRef == o.midRef && highRef == o.highRef &&
           percentageMethod == o.percentageMethod && refLevelUnits == o.refLevelUnits &&
           hysteresis == o.hysteresis && otherChannel == o.otherChannel &&
           lastAcqHistogramSize == o.lastAcqHistogramSize && statisticsMode == o.statisticsMode &&
           voltageHistogramSize == o.voltageHistogramSize &&
           voltageHistogramLowVolts == o.voltageHistogramLowVolts &&
           voltageHistogramHighVolts == o.voltageHistogramHighVolts &&
           timeHistogramSize == o.timeHistogramSize &&
           timeHistogramLowTime == o.timeHistogramLowTime &&
           timeHistogramHighTime == o.timeHistogramHighTime &&
           timeHistogramLowVolts == o.timeHistogramLowVolts &&
           timeHistogramHighVolts == o.timeHistogramHighVolts &&
           polynomialInterpolationOrder == o.polynomialInterpolationOrder &&
           interpolationSamplingFactor == o.interpolationSamplingFactor &&
           filterCutoffFreq == o.filterCutoffFreq && filterCenterFreq == o.filterCenterFreq &&
           filterWidth == o.filterWidth && filterRipple == o.filterRipple &&
           filterTransientWaveformPercent == o.filterTransientWaveformPercent &&
           filterType == o.filterType && filterOrder == o.filterOrder &&
           filterTaps == o.filterTaps && firFilterWindow == o.firFilterWindow &&
           arrayOffset == o.arrayOffset && arrayGain == o.arrayGain;
}
