// Windowed waveforms (4009 Hanning, 4010 flat top, 4020 Hamming, 4023 triangle, 4024
// Blackman): the record copied into the destination and the window applied over the
// samples copied, so a destination shorter than the record windows its first part.
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"
#include "measurement/measSettings.h"

/// A window routine of the numeric back end: applies the window in place to n values.
using measWindowRoutine = std::int32_t (*)(double* data, std::int64_t n);

/// The routine of a firFilterWindow value (measWindow); null for none (0) and for a
/// value outside the table.
measWindowRoutine measWindowFor(std::int32_t window);

/// The record with one window applied.
template <std::int32_t Window> class measWindowed : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

using measHanningWindow = measWindowed<measWindow::kHanning>;
using measFlatTopWindow = measWindowed<measWindow::kFlatTop>;
using measHammingWindow = measWindowed<measWindow::kHamming>;
using measTriangleWindow = measWindowed<measWindow::kTriangle>;
using measBlackmanWindow = measWindowed<measWindow::kBlackman>;

extern template class measWindowed<measWindow::kHanning>;
extern template class measWindowed<measWindow::kFlatTop>;
extern template class measWindowed<measWindow::kHamming>;
extern template class measWindowed<measWindow::kTriangle>;
extern template class measWindowed<measWindow::kBlackman>;
