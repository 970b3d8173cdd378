#include "measurement/measSpectrum.h"

#include <cmath>
#include <memory>
#include <new>

#include "measurement/dsp/dspFFT.h"
#include "measurement/measCodes.h"
#include "measurement/measDerived.h"
#include "measurement/measRegistry.h"

namespace {

/// Longest record the spectrum transforms.
constexpr std::uint64_t kMaxSpectrumSamples = std::uint64_t{1} << 31;

// Transform points of a record: the smallest power of two not below its length.
std::uint64_t transformPoints(std::uint32_t count) {
    std::uint64_t points = 1;
    while (points < count) points <<= 1;
    return points;
}

} // namespace

double measAmpSpectrum::compute(const double* samples, std::uint32_t count, double dt, double) {
    const std::uint64_t points = transformPoints(count);
    if (count > kMaxSpectrumSamples || points <= 1) return refuse(measCode::kBadSpectrumLength);
    measArray* phases = measArrayOf(dependency(measRole::kPhaseSpectrum));
    if (phases == nullptr) return refuse(measCode::kUnknownMeasurement);
    // The transform works in a buffer kept with the measurement while records keep about
    // their size, so that a record costs its transform alone and not a fresh mapping of
    // its buffer on every call; a much smaller record frees a large one.
    const auto lines = static_cast<std::uint32_t>(points / 2);
    if (transform_.allocate(static_cast<std::uint32_t>(points)) != 0 ||
        array.allocate(lines) != 0 || phases->allocate(lines) != 0)
        return refuse(measCode::kOutOfMemory);
    // Amplitudes only: the phases (and their unwrapping) cost more than the transform,
    // and are computed from the transform kept here when the phase spectrum is asked for.
    double step = 0.0;
    phasesFilled_ = false;
    points_ = points;
    const std::int32_t code = dspSpectrum(samples, static_cast<std::int64_t>(points), count, true,
                                          array.data, nullptr, dt, &step, transform_.data);
    if (code != 0) return refuse(measFromAnalysisCode(code));
    // Line 0 is the magnitude of the sum of all samples: a NaN or infinite sample makes it
    // NaN or infinite. So does a sum beyond the largest double, which the scan tells apart.
    if (context->finiteCheckDeferred) {
        if (std::isfinite(array.data[0]))
            context->inputFoundFinite();
        else if (context->checkInputFinite() != 0)
            return refuse(measCode::kNonFiniteSample);
    }
    for (measArray* a : {&array, phases}) {
        a->count = lines;
        a->xIncrement = step;
        a->initialX = 0.0;
    }
    return static_cast<double>(points);
}

double measAmpSpectrum::refuse(std::uint32_t code) {
    // A record not yet scanned answers 50 first, as the scan before a measurement would.
    if (context->finiteCheckDeferred)
        if (const std::uint32_t scan = context->checkInputFinite(); scan != 0) code = scan;
    setStatus(code);
    return 1.0;
}

std::uint32_t measAmpSpectrum::outputLength(std::uint32_t inputCount) {
    if (inputCount > kMaxSpectrumSamples) return 0;
    return static_cast<std::uint32_t>(transformPoints(inputCount) / 2);
}

void measAmpSpectrum::fillPhases() {
    if (phasesFilled_) return;
    measArray* phases = measArrayOf(dependency(measRole::kPhaseSpectrum));
    if (phases == nullptr) {
        setStatus(measCode::kUnknownMeasurement);
        return;
    }
    const std::int32_t code =
        dspSpectrumPhases(transform_.data, static_cast<std::int64_t>(points_), true, phases->data);
    if (code != 0) {
        setStatus(measFromAnalysisCode(code));
        return;
    }
    phasesFilled_ = true;
}

double measPhaseSpectrum::compute(const double*, std::uint32_t, double, double) {
    baseMeas* source = dependency(measRole::kAmpSpectrum);
    const double points = source->getValue();
    // Valid amplitudes belong to the record whose transform the amplitude spectrum kept.
    if (status() == 0 && source->isValid()) {
        auto* spectrum = dynamic_cast<measAmpSpectrum*>(source);
        if (spectrum == nullptr) {
            setStatus(measCode::kUnknownMeasurement);
            return 1.0;
        }
        spectrum->fillPhases();
    }
    return points;
}

double measFFTFrequency::compute(const double*, std::uint32_t, double, double) {
    baseMeas* source = dependency(measRole::kAmpSpectrum);
    const measArray* spectrum = measComputedArray(source);
    if (spectrum == nullptr) return 1.0;
    if (!source->isValid() || spectrum->count < 3) {
        setStatus(measCode::kBadSpectrumLength);
        return 1.0;
    }
    std::uint32_t best = 1;
    for (std::uint32_t k = 2; k < spectrum->count; ++k)
        if (spectrum->data[k] > spectrum->data[best]) best = k;
    dependency(measRole::kSpectralAmplitude)->setValue(spectrum->data[best]);
    return best * spectrum->xIncrement;
}

double measDbConversion::compute(const double*, std::uint32_t, double, double) {
    // Getting the spectrum copies it into the destination.
    dependency(measRole::kSpectrumToConvert)->getValue();
    if (status() != 0) return 1.0;
    measArray& lines = work();
    if (lines.count == 0) {
        setStatus(measCode::kNoSamples);
        return 1.0;
    }
    const double dominant = dependency(measRole::kSpectralAmplitude)->getValue();
    if (status() != 0) return 1.0;
    if (dominant == 0.0) {
        setStatus(measCode::kZeroSpectralAmplitude);
        return 1.0;
    }
    const std::uint32_t n = lines.count < lines.capacity ? lines.count : lines.capacity;
    for (std::uint32_t i = 0; i < n; ++i)
        lines.data[i] = 20.0 * std::log10(lines.data[i] / dominant);
    valid = false;
    return 1.0;
}

std::uint32_t measDbConversion::outputLength(std::uint32_t inputCount) {
    return dependency(measRole::kSpectrumToConvert)->outputLength(inputCount);
}
