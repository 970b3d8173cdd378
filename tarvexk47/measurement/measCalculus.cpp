/*
 * Turns a record into its running integral or its central difference, one output for each inner
 * sample. outputLength() and compute() take the length from the same helper, so the size announced
 * and the size asked for agree.
 */
#include "measurement/measCalculus.h"

#include "measurement/dsp/dspIntegral.h"
#include "measurement/measCodes.h"
#include "measurement/measProcessing.h"

namespace {
std::uint32_t innerSamples(std::uint32_t n) {
    // The count is unsigned: without the test a record of 1 sample would wrap to a huge length.
    return n > 2 ? n - 2 : 0;
}
} // namespace

std::uint32_t measArrayIntegral::outputLength(std::uint32_t inputCount) {
    return innerSamples(inputCount);
}

double measArrayIntegral::compute(const double* x, std::uint32_t count, double dt, double x0) {
    measArray& w = work();
    // A record of 5 samples has 3 outputs, centred on x[1] to x[3]; x[written + 1] is then x[4],
    // its last sample.
    const std::uint32_t written = measWritable(w, innerSamples(count));
    if (written > 0) {
        // The routine integrates from the second sample; x[0] comes before it and
        // x[written + 1] after the last one it reads.
        if (const std::int32_t code =
                dspRunningIntegral(x + 1, written, w.data, dt, x[0], x[written + 1]);
            code != 0) {
            setStatus(measFromAnalysisCode(code));
            return 1.0;
        }
    }
    measSetOutput(w, written, dt, x0 + dt);
    valid = false;
    return 0.0;
}

std::uint32_t measDerivative::outputLength(std::uint32_t inputCount) {
    return innerSamples(inputCount);
}

double measDerivative::compute(const double* x, std::uint32_t count, double dt, double x0) {
    const double scale = 0.5 / dt;
    measWritePointwise(work(), innerSamples(count), dt, x0 + dt,
                       [x, scale](std::uint32_t i) { return (x[i + 2] - x[i]) * scale; });
    valid = false;
    return 0.0;
}
