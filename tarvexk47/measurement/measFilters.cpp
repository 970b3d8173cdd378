/*
 * Filters a record with a recursive design (Butterworth, Chebyshev, Bessel) or with a windowed FIR
 * design. The recursive path filters the whole record through filter(), the step that differs
 * between designs, and then drops the start of the result, where the transient lies. The FIR path
 * designs the coefficients, multiplies them by a window, convolves and keeps the part where the
 * filter overlaps the record fully. Both use a temporary buffer when the destination cannot take
 * the intermediate result, and both move the initial x to match the samples dropped. Back-end
 * codes are translated to result codes before they reach the status.
 */
#include "measurement/measFilters.h"

#include <algorithm>
#include <cstring>

#include "measurement/dsp/dspFilterObject.h"
#include "measurement/dsp/dspFir.h"
#include "measurement/dsp/dspIIR.h"
#include "measurement/dsp/dspSection.h"
#include "measurement/measCodes.h"
#include "measurement/measProcessing.h"
#include "measurement/measRegistry.h"
#include "measurement/measWindows.h"

namespace {

bool validTransient(double percent) {
    // NaN fails both comparisons and so counts as invalid. 100 is excluded because it would keep
    // no sample.
    return percent >= 0.0 && percent < 100.0;
}

bool validType(std::int32_t type) {
    return type >= kDspLowpass && type <= kDspBandstop;
}

// The band edges of bandpass and bandstop.
double lowEdge(const measSettings& s) {
    // A centre of 100 and a width of 20 give the edges 90 and 110.
    return s.filterCenterFreq - s.filterWidth / 2.0;
}
double highEdge(const measSettings& s) {
    return s.filterCenterFreq + s.filterWidth / 2.0;
}

// First frequency of a design: the cutoff of lowpass and highpass, else the low edge.
double firstFrequency(const measSettings& s) {
    return dspIsBandShape(s.filterType) ? lowEdge(s) : s.filterCutoffFreq;
}

} // namespace

std::uint32_t measButterworthFilter::outputLength(std::uint32_t inputCount) {
    const double transient = settings().filterTransientWaveformPercent;
    if (!validTransient(transient)) return 0;
    // 1000 samples with a transient of 25 % leave 750.
    return measTruncCount(inputCount * (1.0 - transient / 100.0));
}

double measButterworthFilter::compute(const double* samples, std::uint32_t count, double dt,
                                      double x0) {
    // Tested again here because outputLength() answers a bad percentage with 0, which alone would
    // pass for an empty result.
    if (!validTransient(settings().filterTransientWaveformPercent)) {
        setStatus(measCode::kBadTransientPercent);
        return 1.0;
    }
    measArray& w = work();
    const std::uint32_t length = outputLength(count);
    const std::uint32_t written = measWritable(w, length);
    // The whole record is filtered; straight into the destination when all of it is kept
    // and fits there.
    std::unique_ptr<double[]> temporary;
    double* filtered = w.data;
    if (length != count || w.capacity < count) {
        temporary = measTemporary(count);
        if (temporary == nullptr) {
            setStatus(measCode::kOutOfMemory);
            return 1.0;
        }
        filtered = temporary.get();
    }
    if (const std::uint32_t code = filter(samples, count, filtered, 1.0 / dt); code != 0) {
        setStatus(code);
        return 1.0;
    }
    // Samples are dropped from the front, so the end of the record is what is kept. For 1000
    // samples and 750 kept, first is 250; if the destination holds just 500, first is 500 and the
    // last 500 are written.
    const std::uint32_t first = count - written;
    if (filtered != w.data && written > 0)
        std::memcpy(w.data, filtered + first, std::size_t{written} * sizeof(double));
    // The initial x names the first sample written, also when the destination is shorter
    // than the kept part.
    measSetOutput(w, written, dt, x0 + first * dt);
    valid = false;
    return 0.0;
}

std::uint32_t measButterworthFilter::filter(const double* input, std::int64_t n, double* output,
                                            double fs) {
    const measSettings& s = settings();
    const std::int64_t order = s.filterOrder;
    // The type picks the parameters as well as the routine: one cutoff for lowpass and highpass,
    // two edges for the band shapes. Any other type is refused before a back-end routine runs.
    switch (s.filterType) {
    case kDspLowpass:
        return measFromAnalysisCode(
            dspButterworthLowpass(input, n, order, output, fs, s.filterCutoffFreq));
    case kDspHighpass:
        return measFromAnalysisCode(
            dspButterworthHighpass(input, n, order, output, fs, s.filterCutoffFreq));
    case kDspBandpass:
        return measFromAnalysisCode(
            dspButterworthBandpass(input, n, order, output, fs, lowEdge(s), highEdge(s)));
    case kDspBandstop:
        return measFromAnalysisCode(
            dspButterworthBandstop(input, n, order, output, fs, lowEdge(s), highEdge(s)));
    default: return measCode::kBadFilterType;
    }
}

std::uint32_t measChebyshevFilter::filter(const double* input, std::int64_t n, double* output,
                                          double fs) {
    const measSettings& s = settings();
    const std::int64_t order = s.filterOrder;
    const double ripple = s.filterRipple;
    // Same choice as for Butterworth, with the ripple as an added parameter; the back end's
    // refusal of a ripple of 0 or less becomes kBadRipple.
    switch (s.filterType) {
    case kDspLowpass:
        return measFromAnalysisCode(
            dspChebyshevLowpass(input, n, order, output, fs, s.filterCutoffFreq, ripple));
    case kDspHighpass:
        return measFromAnalysisCode(
            dspChebyshevHighpass(input, n, order, output, fs, s.filterCutoffFreq, ripple));
    case kDspBandpass:
        return measFromAnalysisCode(
            dspChebyshevBandpass(input, n, order, output, fs, lowEdge(s), highEdge(s), ripple));
    case kDspBandstop:
        return measFromAnalysisCode(
            dspChebyshevBandstop(input, n, order, output, fs, lowEdge(s), highEdge(s), ripple));
    default: return measCode::kBadFilterType;
    }
}

std::uint32_t measBesselFilter::filter(const double* input, std::int64_t n, double* output,
                                       double fs) {
    const measSettings& s = settings();
    // The object refuses these without saying why; they are the settings' faults, not
    // a lack of memory.
    if (!validType(s.filterType)) return measCode::kBadFilterType;
    if (s.filterOrder < 1) return measFromAnalysisCode(dspCode::kOrderBelowOne);
    dspFilterObject* object = dspFilterObjectCreate(s.filterType, s.filterOrder);
    // Type and order have been checked by now, so a null object is reported as lack of memory.
    if (object == nullptr) return measCode::kOutOfMemory;
    // Lowpass and highpass: the design puts its own upper edge in place of the second.
    std::int32_t code = dspFilterObjectDesign(object, fs, firstFrequency(s), highEdge(s));
    // Applied only after a successful design. The object is freed on both paths, and code keeps
    // the first failure.
    if (code == 0) code = dspFilterObjectApply(input, n, object, output);
    dspFilterObjectFree(object);
    return measFromAnalysisCode(code);
}

std::uint32_t measFIRFilter::outputLength(std::uint32_t inputCount) {
    const std::int64_t taps = settings().filterTaps;
    // The sum is taken in 64 bits so that the largest count does not wrap. Taps equal to count + 1
    // pass the test and give a length of 0.
    if (taps < 1 || taps > std::int64_t{inputCount} + 1) return 0;
    // One output for each position where all taps lie on samples: 1000 samples and 51 taps give
    // 950.
    return static_cast<std::uint32_t>(inputCount - taps + 1);
}

double measFIRFilter::compute(const double* samples, std::uint32_t count, double dt, double x0) {
    const measSettings& s = settings();
    const std::int64_t taps = s.filterTaps;
    // Fewer samples than the filter spans: none where it covers the record.
    if (taps > std::int64_t{count} + 1) {
        setStatus(measCode::kNoSamples);
        return 1.0;
    }
    // Coefficients, then the window; one value each for a tap count the design refuses.
    const std::size_t width = taps < 1 ? 1 : static_cast<std::size_t>(taps);
    std::unique_ptr<double[]> design = measTemporary(2 * width);
    if (design == nullptr) {
        setStatus(measCode::kOutOfMemory);
        return 1.0;
    }
    // Both arrays share the one allocation: h takes the first width values, window the next.
    double* const h = design.get();
    double* const window = h + width;
    if (const std::int32_t code =
            dspFirDesign(s.filterType, taps, h, 1.0 / dt, firstFrequency(s), highEdge(s));
        code != 0) {
        setStatus(measFromAnalysisCode(code));
        return 1.0;
    }
    // The window over taps - 1 points with its first value repeated at the end is
    // symmetric over all taps.
    std::fill(window, window + width, 1.0);
    if (s.firFilterWindow != measWindow::kNone) {
        const measWindowRoutine routine = measWindowFor(s.firFilterWindow);
        if (routine == nullptr) {
            setStatus(measCode::kBadFirWindow);
            return 1.0;
        }
        // For 5 taps the routine fills 4 points and the fifth repeats the first. A single tap
        // skips the routine, which would get a length of 0, and keeps the factor 1.
        if (width > 1) routine(window, static_cast<std::int64_t>(width - 1));
        window[width - 1] = window[0];
    }
    for (std::size_t k = 0; k < width; ++k) h[k] *= window[k];

    measArray& w = work();
    // A full convolution is longer than the record: 1000 samples and 51 taps give 1050 values. The
    // destination therefore has to hold more than the final output for the work to be done in
    // place.
    const std::size_t full = std::size_t{count} + width - 1;
    std::unique_ptr<double[]> temporary;
    double* convolution = w.data;
    if (w.capacity < full) {
        temporary = measTemporary(full);
        if (temporary == nullptr) {
            setStatus(measCode::kOutOfMemory);
            return 1.0;
        }
        convolution = temporary.get();
    }
    if (const std::int32_t code =
            dspConvolve(samples, count, h, static_cast<std::int64_t>(width), convolution);
        code != 0) {
        setStatus(measFromAnalysisCode(code));
        return 1.0;
    }
    // An impulse response starts with the impulse itself.
    const std::size_t first = context->impulseInput ? 0 : width - 1;
    // Without a temporary, source and destination are the same buffer and overlap, so the copy
    // below has to be a memmove.
    const std::uint32_t written = measWritable(w, outputLength(count));
    if (written > 0)
        std::memmove(w.data, convolution + first, std::size_t{written} * sizeof(double));
    measSetOutput(w, written, dt, x0 + static_cast<double>(width - 1) * dt);
    valid = false;
    return 0.0;
}
