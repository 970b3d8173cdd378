/*
 * Builds and runs a filter as a cascade of sections whose coefficients and delay values share one
 * heap block. Creation sizes the arrays from type and order, design fills in the coefficients, and
 * apply pushes samples through them, so one signal can be fed in successive blocks. Design and
 * apply are linked by resetState: design raises it, and the next apply zeroes the delay values
 * before using them.
 */
#include "measurement/dsp/dspFilterObject.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "measurement/dsp/dspSection.h"
#include "measurement/measCodes.h"

namespace {

// Rounds up so an odd order gets a section for its single real pole: order 5 gives 3.
std::int64_t sectionCount(std::int64_t order) { return (order + 1) / 2; }
// Denominator coefficients (without a0) and numerator coefficients per section.
std::int64_t denominatorWidth(std::int64_t type) { return dspIsBandShape(type) ? 4 : 2; }
std::int64_t numeratorWidth(std::int64_t type) { return denominatorWidth(type) + 1; }

bool validType(std::int64_t type) { return type >= kDspLowpass && type <= kDspBandstop; }

// Apply and design index the arrays by type and order alone, so the stored counts must agree with
// them first.
bool consistent(const dspFilterObject* f) {
    if (f == nullptr || !validType(f->type) || f->order < 1) return false;
    const std::int64_t sections = sectionCount(f->order);
    return f->denominatorCount == sections * denominatorWidth(f->type) &&
           f->numeratorCount == sections * numeratorWidth(f->type) &&
           f->stateCount == f->denominatorCount;
}

} // namespace

dspFilterObject* dspFilterObjectCreate(std::int64_t type, std::int64_t order) {
    // Orders beyond 2^20 sections would only overflow the sizes below.
    if (!validType(type) || order < 1 || order > (std::int64_t{1} << 20)) return nullptr;
    const std::int64_t sections = sectionCount(order);
    const std::int64_t den = sections * denominatorWidth(type);
    const std::int64_t num = sections * numeratorWidth(type);
    // Denominator and state are the same size, hence 2 * den: a lowpass of order 3 has 2 sections,
    // so 2 * 4 + 6 = 14 doubles.
    const std::size_t bytes =
        sizeof(dspFilterObject) + static_cast<std::size_t>(2 * den + num) * sizeof(double);
    // Zeroed memory gives a zero state, and zero coefficients until design runs.
    auto* f = static_cast<dspFilterObject*>(std::calloc(1, bytes));
    if (f == nullptr) return nullptr;
    auto* arrays = reinterpret_cast<double*>(f + 1);
    f->type = type;
    f->order = order;
    f->resetState = true;
    f->denominatorCount = den;
    f->denominator = arrays;
    f->numeratorCount = num;
    f->numerator = arrays + den;
    f->stateCount = den;
    f->state = arrays + den + num;
    return f;
}

// The arrays lie inside the same block, so they must not be freed separately.
void dspFilterObjectFree(dspFilterObject* filter) { std::free(filter); }

std::int32_t dspFilterObjectDesign(dspFilterObject* filter, double fs, double f1, double f2) {
    if (filter == nullptr) return dspCode::kBadFilterObject;
    const std::int64_t type = filter->type;
    // Done before the checks, so a lowpass or highpass cutoff at or above fs / 2 ends up not below
    // f2 and returns kBadFrequency, not kAboveNyquist.
    if (!dspIsBandShape(type)) f2 = (fs / 2.0 + f1) / 2.0;
    if (filter->order < 1) return dspCode::kOrderBelowOne;
    if (!(f1 > 0.0) || !(f2 > 0.0) || !(f1 < f2) || !(fs > 0.0)) return dspCode::kBadFrequency;
    if (f1 > fs / 2.0 || f2 > fs / 2.0) return dspCode::kAboveNyquist;
    if (!consistent(filter)) return dspCode::kBadFilterObject;

    const double w1 = std::tan(std::numbers::pi * f1 / fs);
    const double w2 = std::tan(std::numbers::pi * f2 / fs);
    const std::int64_t dw = denominatorWidth(type);
    const std::int64_t nw = numeratorWidth(type);
    std::int64_t section = 0;
    auto store = [&](const double* den, int degree) {
        const double num[3] = {1.0, 0.0, 0.0};
        const dspSection s = dspMapSection(num, den, degree, type, w1, w2);
        double* a = filter->denominator + section * dw;
        double* b = filter->numerator + section * nw;
        // The leading a[0] is not stored; apply takes it as 1.
        for (std::int64_t j = 0; j < dw; ++j) a[j] = s.a[j + 1];
        for (std::int64_t j = 0; j < nw; ++j) b[j] = s.b[j];
        ++section;
    };
    const std::int64_t order = filter->order;
    if (order % 2 == 1) {
        const double den[2] = {1.0, 1.0};
        store(den, 1);
    }
    for (std::int64_t k = 0; k < order / 2; ++k) {
        // Order 4 gives r = 0.75 and 0.25, so zeta = 0.661 and 0.968; r stays between 0 and 1,
        // which keeps the root real.
        const double r = 1.0 - static_cast<double>(2 * k + 1) / static_cast<double>(order);
        const double zeta = std::sqrt(1.0 - r * r);
        const double den[3] = {1.0, 2.0 * zeta, 1.0};
        store(den, 2);
    }
    // Delay values built up under the old coefficients must not feed the new ones.
    filter->resetState = true;
    return 0;
}

std::int32_t dspFilterObjectApply(const double* input, std::int64_t n, dspFilterObject* filter,
                                  double* output) {
    if (!consistent(filter)) return dspCode::kBadFilterObject;
    if (filter->resetState) {
        std::memset(filter->state, 0, static_cast<std::size_t>(filter->stateCount) * sizeof(double));
        filter->resetState = false;
    }
    if (n <= 0) return dspCode::kLengthNotPositive;

    const std::int64_t sections = sectionCount(filter->order);
    const std::int64_t dw = denominatorWidth(filter->type);
    const std::int64_t nw = numeratorWidth(filter->type);
    for (std::int64_t i = 0; i < n; ++i) {
        // Read before output[i] is written, which is what lets both arrays be the same.
        double x = input[i];
        for (std::int64_t s = 0; s < sections; ++s) {
            const double* a = filter->denominator + s * dw;
            const double* b = filter->numerator + s * nw;
            double* w = filter->state + s * dw; // w[j]: the value j + 1 samples back
            double v = x;
            for (std::int64_t j = 0; j < dw; ++j) v -= a[j] * w[j];
            double y = b[0] * v;
            for (std::int64_t j = 0; j < dw; ++j) y += b[j + 1] * w[j];
            // Shifts from the oldest value down, so none is overwritten before it has moved.
            for (std::int64_t j = dw - 1; j > 0; --j) w[j] = w[j - 1];
            w[0] = v;
            x = y;
        }
        output[i] = x;
    }
    return 0;
}
