// The constant nodes of a scope expert: capability lists the choice rules check
// against, the default trigger slope, fixed limits and times, and the event
// names qualified with the routing device name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midt/ValueNodes.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

struct ExpertConstants {
    ExpertConstants();

    midt::ConstNode<std::vector<VerticalCoupling>> allowedCouplings;
    /// In the order the refusal of an unlisted value reports them.
    midt::ConstNode<std::vector<FetchRelativeTo>> allowedFetchRelativeTo;
    midt::ConstNode<std::vector<FetchDataType>> allowedFetchDataTypes;
    midt::ConstNode<std::vector<TriggerModifier>> allowedTriggerModifiers;
    midt::ConstNode<std::vector<AcquisitionType>> allowedAcquisitionTypes;
    midt::ConstNode<std::vector<CalSignal>> allowedCalSignals;
    midt::ConstNode<TriggerSlope> defaultTriggerSlope;
    midt::ConstNode<int32_t> maximumAllowableDecimation;
    midt::ConstNode<double> autoTriggerLongWaitSeconds;
    midt::ConstNode<double> autoTriggerShortWaitSeconds;
    midt::ConstNode<uint32_t> pipelinedStages;
    midt::ConstNode<std::string> syncPulseTerminal;
    midt::ConstNode<std::string> startTriggerEvent;
    midt::ConstNode<std::string> referenceTriggerEvent;
    midt::ConstNode<double> pipelineDelay;
};

} // namespace qvsdo
