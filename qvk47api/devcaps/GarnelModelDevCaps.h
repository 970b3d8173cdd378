// The three models of the family. They share one layout and differ only in the
// eleven values below, so one class template over the model's value table makes
// all three; each instance derives directly from the family part.
#pragma once

#include <cstdint>
#include <vector>

#include "devcaps/GarnelDevCaps.h"

namespace qvK47API {

// Value tables of the models (defined with the class's members).
struct K47Model;
struct K48Model;
struct K49Model;

template <class Model> class GarnelModelDevCaps final : public GarnelDevCaps {
public:
    GarnelModelDevCaps();
    ~GarnelModelDevCaps() override;

    std::vector<double> getAllowedBandwidths() const override;
    double getDefaultBandwidth() const override;
    double getOnboardSampleClockRate() const override;
    double getDefaultFpgaClockRate() const override;
    double getMaximumRisRate() const override;
    double getMaximumRealTimeSampleRate() const override;
    std::uint32_t getSampleClockToFpgaClockRatio() const override;
    bool hasEqualizationFilter() const override;
    double getSampleClockPeriod() const override;
    double getIoConnectorAnalogDelay() const override;
    std::uint32_t getMinimumReferenceToReferenceHoldoff() const override;

private:
    std::vector<double> allowedBandwidths;
    double defaultBandwidth;
    double onboardSampleClockRate;
    double defaultFpgaClockRate;
    double maximumRisRate;
    double maximumRealTimeSampleRate;
    std::uint32_t sampleClockToFpgaClockRatio;
    bool equalizationFilter;
    double sampleClockPeriod;
    double ioConnectorAnalogDelay;
    std::uint32_t minimumReferenceToReferenceHoldoff;
};

extern template class GarnelModelDevCaps<K47Model>;
extern template class GarnelModelDevCaps<K48Model>;
extern template class GarnelModelDevCaps<K49Model>;

using PXIeK47DevCaps = GarnelModelDevCaps<K47Model>;
using PXIeK48DevCaps = GarnelModelDevCaps<K48Model>;
using PXIeK49DevCaps = GarnelModelDevCaps<K49Model>;

} // namespace qvK47API
