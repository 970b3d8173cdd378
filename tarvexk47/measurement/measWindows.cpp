/*
 * Copies the record into the array that work() gives and applies the window there in place, not on
 * the input samples. The window is a template argument, which measWindowFor turns into a back-end
 * routine. A new window needs a case there and an instantiation at the end, because the header
 * declares its instantiations extern.
 */
#include "measurement/measWindows.h"

#include <cstring>

#include "measurement/dsp/dspWindows.h"
#include "measurement/measCodes.h"
#include "measurement/measProcessing.h"

measWindowRoutine measWindowFor(std::int32_t window) {
    switch (window) {
    case measWindow::kHanning: return dspHanningWindow;
    case measWindow::kFlatTop: return dspFlatTopWindow;
    case measWindow::kHamming: return dspHammingWindow;
    case measWindow::kTriangle: return dspTriangleWindow;
    case measWindow::kBlackman: return dspBlackmanWindow;
    default: return nullptr;
    }
}

template <std::int32_t Window>
double measWindowed<Window>::compute(const double* samples, std::uint32_t count, double dt,
                                     double x0) {
    measArray& w = work();
    const std::uint32_t m = measWritable(w, count);
    if (m > 0) {
        std::memcpy(w.data, samples, std::size_t{m} * sizeof(double));
        // Each instantiated window has a case in measWindowFor, so the pointer called here is not
        // null. A nonzero code returns before measSetOutput, with the converted code as status.
        if (const std::int32_t code = measWindowFor(Window)(w.data, m); code != 0) {
            setStatus(measFromAnalysisCode(code));
            return 1.0;
        }
    }
    measSetOutput(w, m, dt, x0);
    valid = false;
    return 0.0;
}

template class measWindowed<measWindow::kHanning>;
template class measWindowed<measWindow::kFlatTop>;
template class measWindowed<measWindow::kHamming>;
template class measWindowed<measWindow::kTriangle>;
template class measWindowed<measWindow::kBlackman>;
