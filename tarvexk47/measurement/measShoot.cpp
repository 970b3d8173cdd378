/*
 * Computes how far a signal swings past its settled level after an edge (overshoot) or before one
 * (preshoot), in percent of the amplitude. Both measurements read the reference levels in volts
 * from their dependencies, locate edges with a shared pair scan, take the extremes of a window
 * beside the edge and compare one of them with the high or low level. The status is tested after
 * each group of dependency reads, before those values are used.
 */
#include "measurement/measShoot.h"

#include <algorithm>

#include "measurement/measCodes.h"
#include "measurement/measRegistry.h"
#include "measurement/measTime.h"

namespace {

// Pair i means samples i and i + 1, so each index here names the sample just before a crossing.
struct Edge {
    bool complete = false;
    bool rising = false;
    /// The pair whose crossing completed the edge.
    std::uint32_t end = 0;
    /// Latest pairs crossing the low and the high level.
    std::uint32_t lowPair = 0, highPair = 0;
    /// Latest pair that set the direction.
    std::uint32_t directionPair = 0;
};

// Scans sample pairs from `from` on until both levels have been crossed.
Edge scanEdge(const double* x, std::uint32_t count, std::uint32_t from, double low,
              double high) {
    Edge e;
    bool lowCrossed = false, highCrossed = false;
    for (std::uint32_t i = from; i + 1 < count; ++i) {
        // Low is tested before high so that one steep pair crossing both gets the right direction.
        // From 0 to 10 with levels 1 and 9, low sets falling, then high sets rising as 10 is above
        // low; from 10 to 0 the high test leaves falling in place. On slower edges the level
        // crossed last decides.
        if (measCrossesLevel(x, i, low)) {
            lowCrossed = true;
            e.lowPair = e.directionPair = i;
            e.rising = false;
        }
        if (measCrossesLevel(x, i, high)) {
            highCrossed = true;
            e.highPair = i;
            if (x[i + 1] > low) {
                e.directionPair = i;
                e.rising = true;
            }
        }
        if (lowCrossed && highCrossed) {
            e.complete = true;
            e.end = i;
            return e;
        }
    }
    return e;
}

} // namespace

double measOvershoot::compute(const double* x, std::uint32_t count, double, double) {
    const double low = dependency(measRole::kLowRefVolts)->getValue();
    const double high = dependency(measRole::kHighRefVolts)->getValue();
    const double mid = dependency(measRole::kMidRefVolts)->getValue();
    if (status() != 0) return 1.0;
    const Edge edge = scanEdge(x, count, 0, low, high);
    if (!edge.complete) {
        setStatus(measCode::kEdgeMissing);
        return value;
    }
    const std::int64_t d = edge.directionPair;
    // Without a later mid crossing the window runs to the end of the record.
    std::int64_t length = std::int64_t{count} - d;
    for (std::uint32_t j = edge.end + 1; j + 1 < count; ++j) {
        if (measCrossesLevel(x, j, mid) && (j + 1 - d) / 2 != 0) {
            // Stops halfway to the next mid crossing, keeping the following edge out of the
            // extremes. With d = 10 and j = 49 the length is 20, samples 10 to 29.
            length = (j + 1 - d) / 2;
            break;
        }
    }
    double minimum, maximum;
    findExtremes(x + d, static_cast<std::uint32_t>(length), minimum, maximum);
    const double reference = dependency(edge.rising ? measRole::kHigh : measRole::kLow)->getValue();
    const double amplitude = dependency(measRole::kAmplitude)->getValue();
    if (status() != 0) return 1.0;
    // Not clamped: an extreme short of the reference gives a negative result. A rising edge with
    // maximum 5.4, high 5 and amplitude 5 gives 8 percent.
    const double excess = edge.rising ? maximum - reference : reference - minimum;
    return excess * 100.0 / amplitude;
}

double measPreshoot::compute(const double* x, std::uint32_t count, double, double) {
    const double low = dependency(measRole::kLowRefVolts)->getValue();
    const double high = dependency(measRole::kHighRefVolts)->getValue();
    if (status() != 0) return 1.0;
    const Edge first = scanEdge(x, count, 0, low, high);
    if (!first.complete) {
        setStatus(measCode::kEdgeMissing);
        return value;
    }
    const Edge second = scanEdge(x, count, first.end + 1, low, high);
    std::uint32_t begin, last;
    bool rising;
    // With two edges the window lies before the second one, and the first marks where the level
    // between them begins.
    if (second.complete) {
        // The level the second edge meets first.
        if (second.highPair <= second.lowPair) {
            // Starts midway between the two edges' crossings of the same level: pairs 20 and 60
            // give samples 40 to 60. The second scan starts after the first edge ended, so begin
            // never passes last.
            begin = (first.highPair + second.highPair) / 2;
            last = second.highPair;
        } else {
            begin = (first.lowPair + second.lowPair) / 2;
            last = second.lowPair;
        }
        rising = second.rising;
    } else {
        // With a single edge, everything from the record's start up to the earlier of its two
        // crossings is searched.
        begin = 0;
        last = std::min(first.lowPair, first.highPair);
        rising = first.rising;
    }
    double minimum, maximum;
    findExtremes(x + begin, last - begin + 1, minimum, maximum);
    // The reverse of overshoot: a rising edge leaves the low level, so its preshoot is a dip below
    // low.
    const double reference = dependency(rising ? measRole::kLow : measRole::kHigh)->getValue();
    const double amplitude = dependency(measRole::kAmplitude)->getValue();
    if (status() != 0) return 1.0;
    const double excess = rising ? reference - minimum : maximum - reference;
    return excess * 100.0 / amplitude;
}
