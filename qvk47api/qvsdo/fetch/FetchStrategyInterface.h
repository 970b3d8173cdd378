// Turns one fetch call into requests, one per record and channel group.
#pragma once

#include <cstdint>
#include <vector>

#include "qvsdo/FetchSettings.h"
#include "qvsdo/fetch/FetchRequest.h"

namespace qvsdo {

class FetchStrategyInterface {
public:
    /// `bufferAddresses` and `waveformInfos` hold one entry per waveform,
    /// record after record and in ascending channel order within a record.
    /// The requests point into the strategy, the settings and the read
    /// positions, which must outlive them.
    virtual std::vector<FetchRequest>
    createConsumers(const FetchSettings& settings, ChannelFetchInfoList* readPositions,
                    const std::vector<ChannelScaling>& coefficients,
                    const uint64_t* bufferAddresses, WaveformInfo* const* waveformInfos) = 0;
    /// Called after the last request of the fetch.
    virtual void finishFetch() = 0;

protected:
    // Owners hold the concrete strategy; none is deleted through this interface.
    ~FetchStrategyInterface() = default;
};

} // namespace qvsdo
