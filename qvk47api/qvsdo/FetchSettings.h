// The fetch settings the rule graph resolves under its fetch root.
#pragma once

#include <cstdint>
#include <vector>

#include "qvsdo/ChannelSet.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

struct ChannelScaling {
    double gain = 0.0;
    double offset = 0.0;
};

/// Every field starts initialised: a read before any resolution copies defined values.
struct FetchSettings {
    uint64_t samplesPerRecord = 0;
    uint64_t firstRecord = 0;
    uint64_t numberOfRecords = 0;
    int64_t offset = 0;
    ChannelSet channels;
    FetchDataType dataType = FetchDataType::Int16;
    FetchRelativeTo relativeTo = FetchRelativeTo::Pretrigger;
    uint32_t numberOfChannels = 0;
    double decimatedSampleRate = 0.0;
    double timestampClockFrequency = 0.0;
    double residualDelay = 0.0;
    int32_t dmaTimeoutMs = 0;
    int32_t binarySampleWidth = 0;
    std::vector<ChannelScaling> channelScaling;
};

} // namespace qvsdo
