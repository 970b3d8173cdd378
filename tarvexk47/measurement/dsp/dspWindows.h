// Window functions applied in place.
//
// Every window is symmetric (w[n-k] = w[k] for 1 <= k <= ceil(n/2) - 1), w[0] is the
// formula at k = 0, and the middle value of an even length is left as it is (every
// window is 1 there). Each returns 0, or -20003 for n <= 0.
#pragma once

#include <cstdint>

/// w[k] = sin^2(pi k / n).
std::int32_t dspHanningWindow(double* data, std::int64_t n);
/// w[k] = 0.54 - 0.46 cos(2 pi k / n).
std::int32_t dspHammingWindow(double* data, std::int64_t n);
/// w[k] = 0.42 - 0.5 cos t + 0.08 cos 2t, t = 2 pi k / n (w[0] = -1.3877787807814457e-17).
std::int32_t dspBlackmanWindow(double* data, std::int64_t n);
/// w[k] = 0.2810638602 - 0.5208971735 cos t + 0.1980389663 cos 2t, t = 2 pi k / n.
std::int32_t dspFlatTopWindow(double* data, std::int64_t n);
/// w[k] = k / floor(n/2), w[0] = 0.
std::int32_t dspTriangleWindow(double* data, std::int64_t n);
