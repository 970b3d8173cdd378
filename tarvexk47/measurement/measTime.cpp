/*
 * Turns a sampled record into times by locating where it crosses reference levels, interpolating
 * between samples. Period, pulse widths and delay all subtract crossing times delivered by one
 * hysteresis scan, findCrossings, while rise and fall times run their own two-level search without
 * hysteresis. Levels and other results arrive through dependency(role)->getValue(). A failure
 * travels in the shared status, so status() has to be tested after such a call and before its
 * number is used; what a failed compute returns is only a placeholder.
 */
#include "measurement/measTime.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "measurement/measCodes.h"
#include "measurement/measLib.h"
#include "measurement/measRegistry.h"

namespace {

constexpr std::uint8_t kRising = 1, kFalling = 0;
/// The mid reference level in volts, asked of the reference channel.
constexpr std::uint32_t kMidRefVoltsId = 1001;
/// Crossings the average period reads at most.
constexpr std::uint32_t kAveragedCrossings = 256;

// The waveform buffer comes from malloc, so the unique_ptr must release it with free and not with
// its default delete.
struct FreeDeleter {
    void operator()(double* p) const { std::free(p); }
};

} // namespace

void measPeriod::findCrossings(const double* x, std::uint32_t count, measCrossing* crossings,
                               std::uint32_t maxCount, std::uint32_t& found, double dt,
                               double level, double hysteresis) {
    found = 0;
    // Needed because the limit is tested only after a crossing has been stored: with a limit of 0
    // the first one would already be written past the array.
    if (maxCount == 0) return;
    const double upper = level + hysteresis, lower = level - hysteresis;
    // The scan arms only when the signal reaches the other edge of the band. For finite samples
    // and a positive hysteresis the directions therefore alternate, which the period, width and
    // delay calculations rely on.
    enum class Side { none, above, below } side = Side::none;
    bool armed = false;
    for (std::uint32_t i = 1; i < count; ++i) {
        // Arming looks at the earlier sample of the pair, so one steep step from outside the band
        // across the level is armed and counted in the same pass.
        const double p = x[i - 1];
        if (side != Side::above && p >= upper) {
            side = Side::above;
            armed = true;
        } else if (p <= lower && side != Side::below) {
            side = Side::below;
            armed = true;
        }
        // A crossing leaves the side the signal came from: a pair that stays on the
        // level or turns back to that side crosses nothing.
        const double c = x[i];
        if (armed && measCrossesLevel(x, i - 1, level) && (side == Side::above ? c < p : c > p)) {
            // With level 0, a step from 1 to -3 crosses a quarter of an interval after sample i -
            // 1.
            crossings[found++] = {measCrossingTime(x, i - 1, level, dt),
                                  side == Side::above ? kFalling : kRising};
            // Noise around the level now counts no further: with level 0 and hysteresis 1, the
            // samples 2, 0.5, -0.5, 0.5, -0.5 give one falling crossing, as the signal never comes
            // down to -1.
            armed = false;
            if (found == maxCount) return;
        }
    }
}

double measPeriod::compute(const double* samples, std::uint32_t count, double dt, double) {
    const double mid = dependency(measRole::kMidRefVolts)->getValue();
    if (status() != 0) return 1.0;
    measCrossing c[3];
    std::uint32_t found;
    findCrossings(samples, count, c, 3, found, dt, mid, settings().hysteresis);
    if (found != 3) {
        setStatus(measCode::kTooFewCrossings);
        return value;
    }
    // Crossings 0 and 2 have the same direction, so a full cycle lies between them; crossing 1 is
    // the opposite edge.
    return c[2].time - c[0].time;
}

double measPeriod::pulseWidth(bool positive, const double* samples, std::uint32_t count,
                              double dt) {
    const double mid = dependency(measRole::kMidRefVolts)->getValue();
    if (status() != 0) return 0.0;
    measCrossing c[3];
    std::uint32_t found;
    findCrossings(samples, count, c, 3, found, dt, mid, settings().hysteresis);
    if (found < 2) {
        setStatus(measCode::kTooFewCrossings);
        return 0.0;
    }
    // The other polarity is only handed a value here and not asked for one, since its own
    // computation names the opposite role in turn.
    baseMeas* other = dependency(positive ? measRole::kNegativeWidth : measRole::kPositiveWidth);
    // A pulse is positive when it opens with a rising crossing. Rising at 1, falling at 3 and
    // rising at 6 give a positive width of 2 and a negative width of 3, whichever of the two was
    // asked for.
    const bool startsWithThisPulse = (c[0].direction == kRising) == positive;
    double width = 0.0;
    if (startsWithThisPulse) {
        width = c[1].time - c[0].time;
        if (found == 3) other->setValue(c[2].time - c[1].time);
    } else {
        other->setValue(c[1].time - c[0].time);
        if (found == 3) width = c[2].time - c[1].time;
    }
    // Width is still 0 when only two crossings were found and they enclose the other polarity. The
    // other width has been handed over by then, but this measurement fails. The negated test
    // refuses a NaN as well.
    if (!(width > 0.0)) setStatus(measCode::kTooFewCrossings);
    return width;
}

double measAvgPeriod::compute(const double* samples, std::uint32_t count, double dt, double) {
    const double mid = dependency(measRole::kMidRefVolts)->getValue();
    if (status() != 0) return 1.0;
    measCrossing c[kAveragedCrossings];
    std::uint32_t found;
    findCrossings(samples, count, c, kAveragedCrossings, found, dt, mid, settings().hysteresis);
    if (found < 3) {
        setStatus(measCode::kTooFewCrossings);
        return value;
    }
    // Only whole periods count, so the last of an even number of crossings is dropped: 6 crossings
    // give 2 periods, from c[0] to c[4], and a full array of 256 gives 127, ending at c[254].
    const std::uint32_t periods = (found - 1) / 2;
    return (c[2 * periods].time - c[0].time) / periods;
}

double measFrequency::compute(const double*, std::uint32_t, double, double) {
    const double period = dependency(measRole::kPeriod)->getValue();
    return status() == 0 ? 1.0 / period : 0.0;
}

double measWidthPositive::compute(const double* samples, std::uint32_t count, double dt,
                                  double) {
    return pulseWidth(true, samples, count, dt);
}

double measWidthNegative::compute(const double* samples, std::uint32_t count, double dt,
                                  double) {
    return pulseWidth(false, samples, count, dt);
}

double measDutyCyclePositive::compute(const double*, std::uint32_t, double, double) {
    const double period = dependency(measRole::kPeriod)->getValue();
    if (status() != 0) return 0.0;
    if (period == 0.0) {
        setStatus(measCode::kTooFewCrossings);
        return 0.0;
    }
    const double width = dependency(measRole::kPositiveWidth)->getValue();
    if (status() != 0) return 1.0;
    // A width of 2 ms in a period of 5 ms gives 40 percent.
    return width * 100.0 / period;
}

double measDutyCycleNegative::compute(const double*, std::uint32_t, double, double) {
    const double positive = dependency(measRole::kPositiveDutyCycle)->getValue();
    if (status() != 0) return 1.0;
    return 100.0 - positive;
}

double measRiseFallTime::compute(const double* x, std::uint32_t count, double dt, double) {
    const double first = dependency(measRole::kFirstLevel)->getValue();
    const double second = dependency(measRole::kSecondLevel)->getValue();
    if (status() != 0) return 1.0;
    bool firstCrossed = false;
    double tFirst = 0.0;
    // Written as i + 1 < count because count - 1 would wrap around for an empty record.
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        const bool crossesFirst = measMovesAcrossLevel(x, i, first);
        if (!firstCrossed && !crossesFirst) continue;
        // A later crossing of the first level restarts the transition.
        if (crossesFirst) {
            // With levels 1 and 9, dt 1 and samples 0, 2, 0, 10, the start moves from 0.5 to 1.5
            // and then to 2.1; the second level is met at 2.9, giving 0.8 and not 2.4.
            tFirst = measCrossingTime(x, i, first, dt);
            firstCrossed = true;
        }
        if (measMovesAcrossLevel(x, i, second)) {
            const double tSecond = measCrossingTime(x, i, second, dt);
            // One steep step can cross both levels in the wrong order: from 10 to 0 with levels 1
            // and 9, the second is met at 0.1 and the first at 0.9. Such a pair is passed over and
            // the search goes on.
            if (tSecond >= tFirst) return tSecond - tFirst;
        }
    }
    setStatus(measCode::kEdgeMissing);
    return value;
}

double measSlewRate::compute(const double*, std::uint32_t, double, double) {
    const double time = dependency(measRole::kTransitionTime)->getValue();
    if (status() != 0) return 1.0;
    if (time == 0.0) {
        setStatus(measCode::kZeroTransitionTime);
        return 1.0;
    }
    const double from = dependency(measRole::kFirstLevel)->getValue();
    const double to = dependency(measRole::kSecondLevel)->getValue();
    if (status() != 0) return 1.0;
    return (from - to) / time;
}

double measTimeDelay::compute(const double* samples, std::uint32_t count, double dt, double) {
    const double mid = dependency(measRole::kMidRefVolts)->getValue();
    if (status() != 0) return 1.0;
    measCrossing own;
    std::uint32_t found;
    findCrossings(samples, count, &own, 1, found, dt, mid, settings().hysteresis);
    if (found == 0) {
        setStatus(measCode::kTooFewCrossings);
        return 1.0;
    }

    measLib* reference = settings().otherChannel;
    if (reference == nullptr) {
        setStatus(measCode::kNoSamples);
        return 1.0;
    }
    // Sized by the processed waveform, which the reference's chain (an interpolation)
    // may make longer than its record: the size, not the record held now, whether or
    // not that chain has run yet.
    std::uint32_t processedCount = 0;
    double initialX, xIncrement;
    // Capacity 0 and a null buffer ask for the length alone; the second call below fetches the
    // samples.
    std::uint32_t code = reference->measureArray(measId::kPreprocessed, 0, nullptr,
                                                 &processedCount, &initialX, &xIncrement);
    if (code != 0) {
        context->noteRead(reference, reference->revision());
        setStatus(code);
        return 1.0;
    }
    const std::uint32_t capacity = std::max(processedCount, reference->sampleCount());
    // An empty waveform still gets one element, because malloc(0) may return null and would then
    // be taken for a lack of memory.
    std::unique_ptr<double, FreeDeleter> waveform(static_cast<double*>(
        std::malloc((capacity == 0 ? 1 : std::size_t{capacity}) * sizeof(double))));
    if (waveform == nullptr) {
        setStatus(measCode::kOutOfMemory);
        return 1.0;
    }
    std::uint32_t referenceCount = 0;
    code = reference->measureArray(measId::kPreprocessed, capacity, waveform.get(),
                                   &referenceCount, &initialX, &xIncrement);
    double referenceMid = 0.0;
    if (code == 0) code = reference->measure(kMidRefVoltsId, &referenceMid);
    // Noted after both reads and before the code is tested, so that a failed read of the reference
    // is recorded like a successful one.
    context->noteRead(reference, reference->revision());
    if (code != 0) {
        setStatus(code);
        return 1.0;
    }
    measCrossing theirs[2];
    // The reference is scanned with its own sample interval, since its processing may have changed
    // the spacing. Both channels count time from their own first sample.
    findCrossings(waveform.get(), referenceCount, theirs, 2, found, xIncrement, referenceMid,
                  reference->settings.hysteresis);
    // As directions alternate, one of the first two crossings matches. An own rising crossing at 2
    // ms against falling at 1 ms and rising at 4 ms gives 2 ms; against a rising one at 1 ms it
    // gives -1 ms.
    if (found > 0 && theirs[0].direction == own.direction) return theirs[0].time - own.time;
    if (found == 2) return theirs[1].time - own.time;
    setStatus(measCode::kTooFewCrossings);
    return 1.0;
}

double measPhaseDelay::compute(const double*, std::uint32_t, double, double) {
    const double delay = dependency(measRole::kTimeDelay)->getValue();
    if (status() != 0) return 1.0;
    const double period = dependency(measRole::kPeriod)->getValue();
    if (status() != 0) return 1.0;
    // A delay of 2 ms in a period of 8 ms gives 90 degrees; a negative delay gives a negative
    // phase.
    return delay / period * 360.0;
}
