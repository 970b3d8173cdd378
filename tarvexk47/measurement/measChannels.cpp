/*
 * Combines a record with another library's processed waveform through one shared compute(), the
 * operation being a template parameter. The reference is measured into a temporary buffer first,
 * and the output is written only once that has succeeded.
 */
#include "measurement/measChannels.h"

#include <limits>

#include "measurement/measCodes.h"
#include "measurement/measLib.h"
#include "measurement/measProcessing.h"
#include "measurement/measRegistry.h"

double measDivOp::apply(double x, double reference) {
    // The sign of x plays no part for a zero reference: -3 / 0 and 0 / 0 both give the positive
    // maximum.
    return reference == 0.0 ? std::numeric_limits<double>::max() : x / reference;
}

template <class Op>
double measChannelArithmetic<Op>::compute(const double* x, std::uint32_t count, double dt,
                                          double x0) {
    measLib* reference = settings().otherChannel;
    if (reference == nullptr) {
        setStatus(measCode::kNoSamples);
        return 1.0;
    }
    // At least one element is requested, so an empty record does not ask for a buffer of size 0.
    std::unique_ptr<double[]> other = measTemporary(count == 0 ? 1 : count, true);
    if (other == nullptr) {
        setStatus(measCode::kOutOfMemory);
        return 1.0;
    }
    std::uint32_t referenceCount = 0;
    double referenceX0, referenceDt; // the output keeps this channel's time axis
    // The read is noted before the code is tested, so a failed reference is recorded as well.
    const std::uint32_t code = reference->measureArray(
        measId::kPreprocessed, count, other.get(), &referenceCount, &referenceX0, &referenceDt);
    // This result, and the chain's output when this is a step, last while the
    // reference's processed waveform does.
    context->noteRead(reference, reference->revision());
    if (code != 0) {
        setStatus(code);
        return 1.0;
    }
    const double* r = other.get();
    measWritePointwise(work(), count, dt, x0,
                       [x, r](std::uint32_t i) { return Op::apply(x[i], r[i]); });
    valid = false;
    return 0.0;
}

// The header declares these extern, so a new operation needs a line there and one here.
template class measChannelArithmetic<measAddOp>;
template class measChannelArithmetic<measSubOp>;
template class measChannelArithmetic<measMultOp>;
template class measChannelArithmetic<measDivOp>;
