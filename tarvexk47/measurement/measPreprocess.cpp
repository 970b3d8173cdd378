#include "measurement/measPreprocess.h"

#include <algorithm>
#include <cstring>

#include "measurement/measCodes.h"
#include "measurement/measRegistry.h"

namespace {

// Copies samples and layout; 4 without memory.
std::uint32_t copyRecord(const measArray& from, measArray& to) {
    if (to.allocate(from.count) != 0) return measCode::kOutOfMemory;
    if (from.count > 0) std::memcpy(to.data, from.data, std::size_t{from.count} * sizeof(double));
    to.count = from.count;
    to.xIncrement = from.xIncrement;
    to.initialX = from.initialX;
    return measCode::kSuccess;
}

} // namespace

double doPreprocess::compute(const double*, std::uint32_t, double, double) {
    measRegistry& r = *context;
    ++r.chainRuns;
    // The record as it arrived is no impulse, whatever an earlier run made of it.
    r.impulseInput = false;
    if (!r.rawHeld) {
        if (r.stepCount == 0) return 1.0;
        if (const std::uint32_t code = copyRecord(*r.input, r.raw); code != 0) {
            setStatus(code);
            return 1.0;
        }
        r.rawHeld = true;
    } else if (const std::uint32_t code = copyRecord(r.raw, *r.input); code != 0) {
        setStatus(code);
        return 1.0;
    }

    measSettings* const current = r.settings;
    for (std::uint32_t i = 0; i < r.stepCount; ++i) {
        r.settings = r.stepSettings[i];
        baseMeas* step = r.steps.find(static_cast<std::int32_t>(i));
        if (r.work.allocate(step->outputLength(r.input->count)) != 0) {
            setStatus(measCode::kOutOfMemory);
            break;
        }
        step->getValue();
        step->invalidate();
        // What the step read (the record's levels, its spectrum) was of its input, which
        // its output replaces for the steps and measurements after it.
        r.forgetResultsOfStepInput();
        if (status() != 0) break;
        r.input->swap(r.work);
        if (step->isUnitImpulse()) r.impulseInput = true;
    }
    r.settings = current;
    r.work.release();
    return 1.0;
}

double measPreprocessed::compute(const double* samples, std::uint32_t count, double xIncrement,
                                 double initialX) {
    measArray& w = work();
    const std::uint32_t n = std::min(count, w.capacity);
    if (n > 0) std::memcpy(w.data, samples, std::size_t{n} * sizeof(double));
    w.count = n;
    w.xIncrement = xIncrement;
    w.initialX = initialX;
    valid = false;
    return 0.0;
}
