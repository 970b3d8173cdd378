/*
 * Waveform results worked out one sample at a time: each compute passes measWritePointwise a
 * function of the sample index, along with work() and the layout to use. The result is an array,
 * so the scalar side is just 0.0 with valid cleared.
 */
#include "measurement/measArithmetic.h"

#include "measurement/measProcessing.h"
#include "measurement/measRegistry.h"

double measInverse::compute(const double* x, std::uint32_t count, double dt, double x0) {
    // The comparison also matches -0.0, so neither zero yields an infinity.
    measWritePointwise(work(), count, dt, x0,
                       [x](std::uint32_t i) { return x[i] == 0.0 ? 0.0 : 1.0 / x[i]; });
    valid = false;
    return 0.0;
}

double measArrayOffset::compute(const double* x, std::uint32_t count, double dt, double x0) {
    const double offset = settings().arrayOffset;
    measWritePointwise(work(), count, dt, x0,
                       [x, offset](std::uint32_t i) { return x[i] + offset; });
    valid = false;
    return 0.0;
}

double measArrayGain::compute(const double* x, std::uint32_t count, double dt, double x0) {
    const double gain = settings().arrayGain;
    measWritePointwise(work(), count, dt, x0, [x, gain](std::uint32_t i) { return x[i] * gain; });
    valid = false;
    return 0.0;
}

// Only count is taken from the input.
double measImpulse::compute(const double*, std::uint32_t count, double, double) {
    measWritePointwise(work(), count, 1.0, 0.0, [](std::uint32_t i) { return i == 0 ? 1.0 : 0.0; });
    valid = false;
    return 0.0;
}
