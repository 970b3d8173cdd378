/*
 * Keeps each model's differing values in a compile-time table and copies them into the object when
 * it is built; the getters then read the copies. The template's members are defined here rather
 * than in the header, so the instantiations at the end supply the code for every model. A further
 * model needs a value table, an instantiation, the matching declarations in the header and a case
 * in createDevCaps.
 */
#include "devcaps/GarnelModelDevCaps.h"

#include <iterator>

namespace qvK47API {

// The values are stored, not derived: FPGA rate = onboard rate / ratio, RIS rate =
// twice the real-time rate and period = 1 / onboard rate hold for them all the same.
struct K47Model {
    static constexpr double allowedBandwidths[] = {20000000.0, 100000000.0};
    // In all three tables the default is also the largest allowed bandwidth, so it equals what
    // getMaximumBandwidth finds.
    static constexpr double defaultBandwidth = 100000000.0;
    // The clock values must change together: 500 MHz / 4 = 125 MHz, 2 x 500 MHz = 1 GHz, and 1 /
    // 500 MHz = 2e-9.
    static constexpr double onboardSampleClockRate = 500000000.0;
    static constexpr double defaultFpgaClockRate = 125000000.0;
    static constexpr double maximumRisRate = 1000000000.0;
    static constexpr double maximumRealTimeSampleRate = 500000000.0;
    static constexpr std::uint32_t sampleClockToFpgaClockRatio = 4;
    static constexpr bool hasEqualizationFilter = false;
    static constexpr double sampleClockPeriod = 2e-9;
    static constexpr double ioConnectorAnalogDelay = -9.2304328e-08;
    static constexpr std::uint32_t minimumReferenceToReferenceHoldoff = 41;
};

// Here 1.5 GHz / 8 = 187.5 MHz and 2 x 1.5 GHz = 3 GHz.
struct K48Model {
    static constexpr double allowedBandwidths[] = {20000000.0, 350000000.0};
    static constexpr double defaultBandwidth = 350000000.0;
    static constexpr double onboardSampleClockRate = 1500000000.0;
    static constexpr double defaultFpgaClockRate = 187500000.0;
    static constexpr double maximumRisRate = 3000000000.0;
    static constexpr double maximumRealTimeSampleRate = 1500000000.0;
    static constexpr std::uint32_t sampleClockToFpgaClockRatio = 8;
    static constexpr bool hasEqualizationFilter = true;
    // 1 / 1.5 GHz has no finite decimal form, so this is a rounded value.
    static constexpr double sampleClockPeriod = 6.666666666666666e-10;
    static constexpr double ioConnectorAnalogDelay = -1.033200015e-07;
    static constexpr std::uint32_t minimumReferenceToReferenceHoldoff = 67;
};

// Differs from K48Model only in the bandwidth list, the default bandwidth and the connector delay,
// so a change to the common clock values belongs in both tables.
struct K49Model {
    static constexpr double allowedBandwidths[] = {20000000.0, 350000000.0, 500000000.0};
    static constexpr double defaultBandwidth = 500000000.0;
    static constexpr double onboardSampleClockRate = 1500000000.0;
    static constexpr double defaultFpgaClockRate = 187500000.0;
    static constexpr double maximumRisRate = 3000000000.0;
    static constexpr double maximumRealTimeSampleRate = 1500000000.0;
    static constexpr std::uint32_t sampleClockToFpgaClockRatio = 8;
    static constexpr bool hasEqualizationFilter = true;
    static constexpr double sampleClockPeriod = 6.666666666666666e-10;
    static constexpr double ioConnectorAnalogDelay = -1.037069244e-07;
    static constexpr std::uint32_t minimumReferenceToReferenceHoldoff = 67;
};

// The family part is built first, by its default constructor. std::begin and std::end take the
// length from the array type, so the K47 list gets two entries and the K49 list three without a
// stored count.
template <class Model>
GarnelModelDevCaps<Model>::GarnelModelDevCaps()
    : allowedBandwidths(std::begin(Model::allowedBandwidths), std::end(Model::allowedBandwidths)),
      defaultBandwidth(Model::defaultBandwidth),
      onboardSampleClockRate(Model::onboardSampleClockRate),
      defaultFpgaClockRate(Model::defaultFpgaClockRate), maximumRisRate(Model::maximumRisRate),
      maximumRealTimeSampleRate(Model::maximumRealTimeSampleRate),
      sampleClockToFpgaClockRatio(Model::sampleClockToFpgaClockRatio),
      equalizationFilter(Model::hasEqualizationFilter), sampleClockPeriod(Model::sampleClockPeriod),
      ioConnectorAnalogDelay(Model::ioConnectorAnalogDelay),
      minimumReferenceToReferenceHoldoff(Model::minimumReferenceToReferenceHoldoff) {}

template <class Model> GarnelModelDevCaps<Model>::~GarnelModelDevCaps() = default;

template <class Model> std::vector<double> GarnelModelDevCaps<Model>::getAllowedBandwidths() const {
    return allowedBandwidths;
}

template <class Model> double GarnelModelDevCaps<Model>::getDefaultBandwidth() const {
    return defaultBandwidth;
}

template <class Model> double GarnelModelDevCaps<Model>::getOnboardSampleClockRate() const {
    return onboardSampleClockRate;
}

template <class Model> double GarnelModelDevCaps<Model>::getDefaultFpgaClockRate() const {
    return defaultFpgaClockRate;
}

template <class Model> double GarnelModelDevCaps<Model>::getMaximumRisRate() const {
    return maximumRisRate;
}

template <class Model> double GarnelModelDevCaps<Model>::getMaximumRealTimeSampleRate() const {
    return maximumRealTimeSampleRate;
}

template <class Model>
std::uint32_t GarnelModelDevCaps<Model>::getSampleClockToFpgaClockRatio() const {
    return sampleClockToFpgaClockRatio;
}

// The field has a shorter name than the table entry because a class cannot have a data member and
// a method of the same name.
template <class Model> bool GarnelModelDevCaps<Model>::hasEqualizationFilter() const {
    return equalizationFilter;
}

template <class Model> double GarnelModelDevCaps<Model>::getSampleClockPeriod() const {
    return sampleClockPeriod;
}

template <class Model> double GarnelModelDevCaps<Model>::getIoConnectorAnalogDelay() const {
    return ioConnectorAnalogDelay;
}

template <class Model>
std::uint32_t GarnelModelDevCaps<Model>::getMinimumReferenceToReferenceHoldoff() const {
    return minimumReferenceToReferenceHoldoff;
}

// These must stay below the member definitions, since an explicit instantiation covers only
// members already defined. The header's extern declarations suppress implicit instantiation
// elsewhere, so dropping one of these lines would leave that model unresolved at link time.
template class GarnelModelDevCaps<K47Model>;
template class GarnelModelDevCaps<K48Model>;
template class GarnelModelDevCaps<K49Model>;

} // namespace qvK47API
