// Splits the fetched channels into groups of distinct power-of-two sizes, the
// lowest channels first, with one converting consumer per group.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "qvsdo/fetch/DataConsumer.h"
#include "qvsdo/fetch/FetchStrategyInterface.h"

namespace qvsdo {

/// Built fresh for every fetch call; it owns the consumers and modifier tables
/// the requests point to, so it must outlive them.
class PowerOfTwoFetchStrategy final : public FetchStrategyInterface {
public:
    /// Groups: for every set bit of the channel count, from the highest, that
    /// many of the lowest remaining channels. Consumers follow the data type
    /// and the device's sample width; an integer output holds the device's
    /// sample in its top bits. A data type or width without a consumer fails
    /// with 0xBFFA0010.
    std::vector<FetchRequest> createConsumers(const FetchSettings& settings,
                                              ChannelFetchInfoList* readPositions,
                                              const std::vector<ChannelScaling>& coefficients,
                                              const uint64_t* bufferAddresses,
                                              WaveformInfo* const* waveformInfos) override;
    void finishFetch() override {}

private:
    std::vector<std::vector<ChannelScaling>> groupCoefficients;
    std::vector<RightShiftModifier> rightShifts;
    std::vector<qvdatamanip::StaticCastModifier> castEntries;
    std::vector<LeftShiftModifier> leftShifts;
    std::vector<std::unique_ptr<DataConsumerInterface>> consumers;
};

} // namespace qvsdo
