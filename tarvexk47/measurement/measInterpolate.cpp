#include "measurement/measInterpolate.h"

#include "measurement/dsp/dspNeville.h"
#include "measurement/measCodes.h"
#include "measurement/measProcessing.h"
#include "measurement/measRegistry.h"

std::uint32_t measPolyInterpolate::outputLength(std::uint32_t inputCount) {
    return measTruncCount(inputCount * settings().interpolationSamplingFactor);
}

double measPolyInterpolate::compute(const double* samples, std::uint32_t count, double dt,
                                    double x0) {
    const measSettings& s = settings();
    const std::int64_t order = s.polynomialInterpolationOrder;
    const double factor = s.interpolationSamplingFactor;
    if (order < 1) {
        setStatus(measCode::kZeroInterpolationOrder);
        return 1.0;
    }
    if (!(factor > 0.0)) {
        setStatus(measCode::kBadSamplingFactor);
        return 1.0;
    }
    // Halves are kept: for an even order the first point lies half a sample before the
    // centre of its window, as it does for an odd order.
    const double half = static_cast<double>(order - 1) / 2.0;
    const double first = x0 + half * dt;
    const double span = static_cast<double>(count) - 1.0 - 2.0 * half; // in samples
    const double last = first + span * dt;
    if (!(first < last)) {
        setStatus(measCode::kInterpolationRange);
        return 1.0;
    }
    const double points = count * factor;
    const double step = span * dt / (points - 1.0);

    // Positions count in samples from x0, which keeps the abscissae of every window
    // distinct whatever x0 and dt are; the polynomial is the same.
    const double stepInSamples = span / (points - 1.0);
    const double moveAfter = static_cast<double>(order + 1) / 2.0;
    const std::int64_t width = order + 1;
    std::unique_ptr<double[]> abscissae = measTemporary(static_cast<std::size_t>(width));
    if (abscissae == nullptr) {
        setStatus(measCode::kOutOfMemory);
        return 1.0;
    }
    measArray& w = work();
    const std::uint32_t written = measWritable(w, outputLength(count));
    std::int64_t start = 0; // first sample of the window
    double t = half;
    for (std::uint32_t i = 0; i < written; ++i, t += stepInSamples) {
        while (t > static_cast<double>(start) + moveAfter &&
               start + order < std::int64_t{count} - 1)
            ++start;
        for (std::int64_t j = 0; j < width; ++j) abscissae[j] = static_cast<double>(start + j);
        double value, error;
        if (dspNeville(abscissae.get(), samples + start, width, &value, &error, t) != 0) {
            setStatus(measCode::kOutOfMemory);
            return 1.0;
        }
        w.data[i] = value;
    }
    measSetOutput(w, written, step, first);
    valid = false;
    return 0.0;
}
