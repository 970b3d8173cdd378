// Arithmetic with a reference channel (4012 to 4015): this channel's waveform combined
// sample by sample with the processed waveform of the library named by
// settings.otherChannel, on this channel's time axis. A reference shorter than this
// record counts as zeros beyond its end; no reference gives 7, as a reference without
// samples does, and any other failure of the reference is passed on.
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"

/// The channel arithmetic: output i = Op(x[i], reference[i]).
template <class Op> class measChannelArithmetic : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

struct measAddOp {
    static double apply(double x, double reference) { return x + reference; }
};
struct measSubOp {
    static double apply(double x, double reference) { return x - reference; }
};
struct measMultOp {
    static double apply(double x, double reference) { return x * reference; }
};
/// A zero reference sample gives the largest double.
struct measDivOp {
    static double apply(double x, double reference);
};

using measAddChannels = measChannelArithmetic<measAddOp>;   // 4013
using measSubChannels = measChannelArithmetic<measSubOp>;   // 4014
using measMultChannels = measChannelArithmetic<measMultOp>; // 4012
using measDivChannels = measChannelArithmetic<measDivOp>;   // 4015

extern template class measChannelArithmetic<measAddOp>;
extern template class measChannelArithmetic<measSubOp>;
extern template class measChannelArithmetic<measMultOp>;
extern template class measChannelArithmetic<measDivOp>;
