// Every attribute of a scope session.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "qvsdo/ChannelBlocks.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/attributes/ChannelAttributes.h"
#include "qvsdo/attributes/ClockAttributes.h"
#include "qvsdo/attributes/DeviceAttributes.h"
#include "qvsdo/attributes/DeviceDefaults.h"
#include "qvsdo/attributes/FetchParameterAttributes.h"
#include "qvsdo/attributes/InternalClockingAttributes.h"
#include "qvsdo/attributes/ScopeAttributes.h"
#include "qvsdo/attributes/SynxAttributes.h"
#include "qvsdo/attributes/TriggerAttributes.h"
#include "qvsdo/attributes/VideoTriggerAttributes.h"

namespace qvsdo {

/// The channel groups, owned; destroyed in ascending channel order.
using ChannelGroups = ChannelBlocks<ChannelAttributes>;

/// The attribute set of a scope session: the groups and, between them, the
/// acquisition and horizontal attributes that belong to no group. Built in
/// member order into the session's registry (the channel groups last, one per
/// channel) and destroyed in reverse; a failure while building takes out again
/// what was already registered. The members are public: the expert and the
/// session bind to them by address.
class ScopeSessionAttributes {
public:
    /// `hardware` answers the reads of Absolute Sample Clock Offset and must
    /// outlive the set; `defaults` is read during construction only.
    ScopeSessionAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies,
                           MappedSourceStrategySet* triggerSourcePair, int channelCount,
                           const DeviceDefaults& defaults, HardwareInterface* hardware);
    ScopeSessionAttributes(const ScopeSessionAttributes&) = delete;
    ScopeSessionAttributes& operator=(const ScopeSessionAttributes&) = delete;

    int channelCount;
    FetchParameterAttributes fetchParameters;

    // Acquisition and horizontal settings.
    AttributeContext context;
    StandardAttribute<long> horzMinNumPts;                     ///< 1250009
    StandardAttribute<bool> numberOfSamplesIsFinite;           ///< 1150120
    StandardAttribute<long> horzNumRecords;                    ///< 1150001
    StandardAttribute<bool> numberOfRecordsIsFinite;           ///< 1150119
    StandardAttribute<double> horzTimePerRecord;               ///< 1250007
    StandardAttribute<double> horzRecordRefPosition;           ///< 1250011
    StandardAttribute<double> minSampleRate;                   ///< 1150009
    ReadOnlyAttribute<long> horzRecordLength;                  ///< 1250008
    ReadOnlyAttribute<double> horzSampleRate;                  ///< 1250010
    ConstantAttribute<double> maxRealTimeSamplingRate;         ///< 1150073
    StandardAttribute<bool> allowMoreRecordsThanMemory;        ///< 1150068
    StandardAttribute<bool> refTrigTdcEnable;                  ///< 1150096
    ReadOnlyAttribute<double> deviceTimeScale;                 ///< 1150512

    TriggerAttributes trigger;
    VideoTriggerAttributes videoTrigger;

    /// Asks the hardware for its absolute sample clock offset.
    boost::function<double()> deviceOffset;
    ReadOnTheFlyAttribute<double>::FunctorGetter deviceOffsetGetter;
    ReadOnlyAttribute<unsigned int> internal8581;
    ReadOnTheFlyAttribute<double> absoluteSampleClockOffset;   ///< 1150374
    ReadOnlyAttribute<int> internal12237;
    StandardAttribute<double> sampClkRelativeDelay;            ///< 1100119

    SynxAttributes synx;
    InternalClockingAttributes internalClocking;

    ReadOnlyAttribute<unsigned long> internal8790;
    ReadOnlyAttribute<unsigned long> internal8791;
    ReadOnlyAttribute<double> connectorAlignmentDelay;         ///< 1150261
    StandardAttribute<bool> deriveSynxFromSynxTimebase;        ///< 1100145

    StandardAttribute<AcquisitionType> acquisitionType;        ///< 1250101
    StandardAttribute<int> binarySampleWidth;                  ///< 1150005
    ReadOnlyAttribute<int> resolution;                         ///< 1150102
    ReadOnlyAttribute<SampleMode> sampleMode;                  ///< 1250106
    StandardAttribute<long> dataTransferBlockSize;             ///< 1150316
    ReadOnlyAttribute<std::string> enabledChannels;            ///< 1150140
    ChannelGroups channels;

    DeviceAttributes device;
    ClockAttributes clock;

    ReadOnlyAttribute<int> p2pFifoEndpointCount;               ///< 1150345
    StandardAttribute<bool> p2pOnboardMemoryEnabled;           ///< 1150354

    ReadOnlyAttribute<double> maxRisRate;                      ///< 1150074
    StandardAttribute<bool> horzEnforceRealtime;               ///< 1150004
    StandardAttribute<int> risNumAverages;                     ///< 1150070
    StandardAttribute<RisMethod> risMethod;                    ///< 1150071

    MappedAttributeContext mappedContext;
    MappedAttribute startTriggerSource;                        ///< 1150053

    SignalExportAttributes signalExport;
    TerminalNameAttributes terminalNames;
};

} // namespace qvsdo
