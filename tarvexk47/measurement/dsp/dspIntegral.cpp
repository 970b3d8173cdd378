/*
 * Accumulates a running integral in a single pass, weighting neighbouring samples 1, 4, 1.
 */
#include "measurement/dsp/dspIntegral.h"

#include "measurement/measCodes.h"

std::int32_t dspRunningIntegral(const double* s, std::int64_t m, double* output, double dt,
                                double before, double after) {
    if (m <= 0) return dspCode::kLengthNotPositive;
    if (!(dt > 0.0)) return dspCode::kSampleIntervalNotPositive;
    const double scale = dt / 6.0;
    double sum = 0.0;
    for (std::int64_t i = 0; i < m; ++i) {
        // Reads s[i - 1] after output[i - 1] was written, so output must not be the same array as
        // s.
        const double previous = i == 0 ? before : s[i - 1];
        const double next = i + 1 < m ? s[i + 1] : after;
        sum += (previous + 4.0 * s[i] + next) * scale;
        output[i] = sum;
    }
    return 0;
}
