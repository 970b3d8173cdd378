/*
 * Evaluates at x the polynomial through n points by Neville's scheme, starting from the nearest
 * point and adding one correction per column. The last correction serves as the error estimate,
 * and the results are written only on success.
 */
#include "measurement/dsp/dspNeville.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "measurement/measCodes.h"

std::int32_t dspNeville(const double* xa, const double* ya, std::int64_t n, double* value,
                        double* errorEstimate, double x) {
    if (n <= 0) return dspCode::kLengthNotPositive;
    // Keeps the byte count of the two work arrays from wrapping around.
    if (static_cast<std::uint64_t>(n) > SIZE_MAX / (2 * sizeof(double))) return dspCode::kOutOfMemory;
    auto* c = static_cast<double*>(std::malloc(2 * static_cast<std::size_t>(n) * sizeof(double)));
    if (c == nullptr) return dspCode::kOutOfMemory;
    double* d = c + n;
    std::memcpy(c, ya, static_cast<std::size_t>(n) * sizeof(double));
    std::memcpy(d, ya, static_cast<std::size_t>(n) * sizeof(double));

    std::int64_t nearest = 0;
    double distance = std::fabs(x - xa[0]);
    for (std::int64_t i = 1; i < n; ++i) {
        const double di = std::fabs(x - xa[i]);
        if (di < distance) {
            nearest = i;
            distance = di;
        }
    }
    double y = ya[nearest];
    double dy = 0.0;
    // `ns` is the place of the running value in the current column, one below nearest.
    std::int64_t ns = nearest - 1;
    for (std::int64_t m = 1; m < n; ++m) {
        for (std::int64_t i = 0; i < n - m; ++i) {
            const double ho = xa[i] - x;
            const double hp = xa[i + m] - x;
            // For points (0, 0) and (1, 1) at x = 0.25, w = 1 and den = -1, so d[0] = -0.75 and
            // c[0] = 0.25; the value becomes 0 + 0.25.
            const double w = c[i + 1] - d[i];
            const double den = ho - hp;
            if (den == 0.0) {
                std::free(c);
                return dspCode::kEqualAbscissae;
            }
            const double ratio = w / den;
            d[i] = hp * ratio;
            c[i] = ho * ratio;
        }
        // Go up the tableau while the start lies in the upper half of the column,
        // else down.
        if (2 * (ns + 1) < n - m) {
            // ns stays put here, because the next column is one entry shorter.
            dy = c[ns + 1];
        } else {
            dy = d[ns];
            --ns;
        }
        y += dy;
    }
    std::free(c);
    *value = y;
    *errorEstimate = dy;
    return 0;
}
