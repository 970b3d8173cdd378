// The named nodes through which the rules of a scope expert share values:
// intermediate results of verification, the values commits hand to the
// device, the resolved trigger configuration and the fetch settings.
//
// Nodes start unwritten and are written only by the rules while a root is
// resolved. Every group owns its nodes by value and its per-channel blocks on
// the heap; blocks are deleted in channel order.
#pragma once

#include <boost/optional.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midt/ValueNodes.h"
#include "qvsdo/ChannelBlocks.h"
#include "qvsdo/FetchSettings.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

/// The resolved trigger configuration.
struct TriggerNodes {
    TriggerNodes();

    midt::IntermediateNode<TriggerType> triggerType;
    midt::IntermediateNode<boost::optional<TriggerSlope>> triggerSlope;
    midt::IntermediateNode<boost::optional<TriggerWindowMode>> windowMode;
    midt::IntermediateNode<std::string> triggerSource;
    midt::IntermediateNode<uint32_t> analogTriggerChannel;
    midt::IntermediateNode<Interval> triggerChannelNominalRange;
    midt::IntermediateNode<Interval> triggerChannelActualRange;
    midt::IntermediateNode<int32_t> triggerLowLevel;
    midt::IntermediateNode<int32_t> triggerHighLevel;
    midt::IntermediateNode<bool> highResolutionTrigger;
    midt::IntermediateNode<uint64_t> triggerDelayClocks;
    midt::IntermediateNode<TriggerModifier> autoTrigger;
    midt::IntermediateNode<uint32_t> autoTriggerLongWait;
    midt::IntermediateNode<uint32_t> autoTriggerShortWait;
    midt::IntermediateNode<TriggerCoupling> triggerCoupling;
    midt::IntermediateNode<boost::optional<DataTriggerTimeQualifier>> timeQualifierCondition;
    midt::IntermediateNode<uint64_t> timeQualifierMinimumSamples;
    midt::IntermediateNode<uint64_t> timeQualifierMaximumSamples;
};

/// Gain and offset of one channel's entry of the fetch settings.
struct FetchChannelNodes {
    explicit FetchChannelNodes(ChannelScaling& entry);

    midt::ReferenceNode<double> gain;
    midt::ReferenceNode<double> offset;
};

/// Nodes bound to the fields of a fetch settings record: writing one writes
/// the field. One gain/offset pair per channel entry present at construction;
/// the entries must not be resized afterwards.
struct FetchNodes {
    explicit FetchNodes(FetchSettings& settings);

    midt::ReferenceNode<uint64_t> samplesPerRecord;
    midt::ReferenceNode<uint64_t> firstRecord;
    midt::ReferenceNode<uint64_t> numberOfRecords;
    midt::ReferenceNode<int64_t> offset;
    midt::ReferenceNode<ChannelSet> channels;
    midt::ReferenceNode<FetchDataType> dataType;
    midt::ReferenceNode<FetchRelativeTo> relativeTo;
    midt::ReferenceNode<uint32_t> numberOfChannels;
    midt::ReferenceNode<double> decimatedSampleRate;
    midt::ReferenceNode<double> timestampClockFrequency;
    midt::ReferenceNode<double> residualDelay;
    midt::ReferenceNode<int32_t> dmaTimeoutMs;
    midt::ReferenceNode<int32_t> binarySampleWidth;
    ChannelBlocks<FetchChannelNodes> channelScaling;
};

struct IntermediateChannelNodes {
    IntermediateChannelNodes();

    midt::IntermediateNode<Interval> nominalRange;
    midt::IntermediateNode<double> maximumOffset;
    midt::IntermediateNode<std::vector<double>> allowedVerticalRanges;
    midt::IntermediateNode<std::vector<double>> allowedImpedances;
    midt::IntermediateNode<std::vector<double>> allowedBandwidths;
    midt::IntermediateNode<double> defaultBandwidth;
    midt::IntermediateNode<Interval> nominalUserRange;
    midt::IntermediateNode<double> probeAttenuation;
    midt::IntermediateNode<Interval> actualRange;
    midt::IntermediateNode<uint32_t> datapathResolution;
};

/// Values computed from attributes or supplied by the device family.
struct IntermediateNodes {
    explicit IntermediateNodes(uint32_t channelCount);

    ChannelBlocks<IntermediateChannelNodes> channels;

    midt::IntermediateNode<std::string> unqualifiedTriggerSource;
    midt::IntermediateNode<std::vector<std::string>> allowedTriggerSources;
    midt::IntermediateNode<std::vector<TriggerCoupling>> allowedTriggerCouplings;
    midt::IntermediateNode<std::vector<ClockingTerminal>> allowedSampleClockSources;
    midt::IntermediateNode<std::vector<ClockingTerminal>> allowedSampleClockDestinations;
    midt::IntermediateNode<std::vector<ClockingTerminal>> allowedReferenceClockSources;
    midt::IntermediateNode<std::vector<ClockingTerminal>> allowedReferenceClockDestinations;
    midt::IntermediateNode<std::vector<CableSenseMode>> allowedCableSenseModes;
    midt::IntermediateNode<uint64_t> pretriggerSamplesInode;
    midt::IntermediateNode<uint64_t> posttriggerSamplesInode;
    midt::IntermediateNode<int32_t> triggerLowLevelInode;
    midt::IntermediateNode<int32_t> triggerHighLevelInode;
    midt::IntermediateNode<uint32_t> triggerLevelResolution;
    midt::IntermediateNode<double> triggerHysteresisInode;
    midt::IntermediateNode<TriggerType> startTriggerType;
    midt::IntermediateNode<TriggerType> advanceTriggerType;
    /// Derived from the arm reference trigger source; it bears the advance
    /// trigger's graph name.
    midt::IntermediateNode<TriggerType> armReferenceTriggerType;
    midt::IntermediateNode<int32_t> bitsInFetch;
    midt::IntermediateNode<double> userRequestedSampleRate;
    midt::IntermediateNode<bool> externalSampleClockInUse;
    midt::IntermediateNode<Interval> validExternalSampleClockRange;
    midt::IntermediateNode<ClockingTerminal> sampleClockExportTerminal;
    midt::IntermediateNode<ClockingTerminal> referenceClockExportTerminal;
    midt::IntermediateNode<ClockingTerminal> referenceClockSource;
    midt::IntermediateNode<ClockingTerminal> sampleClockSource;
    midt::IntermediateNode<int32_t> internalDecimationFactor;
    midt::IntermediateNode<double> minimumRefToRefHoldoffSeconds;
    midt::IntermediateNode<uint32_t> fetchFifoDepthBytes;
    midt::IntermediateNode<uint64_t> recordPaddingSamples;
    midt::IntermediateNode<double> analogDelayForBandwidth;
    midt::IntermediateNode<double> ioConnectorAnalogDelay;
    midt::IntermediateNode<uint32_t> triggerInterpolatorRearmCycles;
    midt::IntermediateNode<uint32_t> minimumRefToRefHoldoffCycles;
    midt::IntermediateNode<uint32_t> lastPretriggerSampleToReadyForRefCycles;
    midt::IntermediateNode<uint32_t> deadTimeBetweenRecordsCycles;
    midt::IntermediateNode<double> minimumStartToRefHoldoff;
    midt::IntermediateNode<uint64_t> pretriggerSamplesForSynx;
    midt::IntermediateNode<uint64_t> posttriggerSamplesForSynx;
    midt::IntermediateNode<int32_t> sampleClockToFpgaClockRatio;
    midt::IntermediateNode<double> onboardSampleClockRate;
    midt::IntermediateNode<Interval> externalClockRateRange;
    midt::IntermediateNode<int32_t> samplesPerFpgaClockCyclePerChannel;
    midt::IntermediateNode<double> adcSampleRate;
    midt::IntermediateNode<double> defaultTriggerHysteresisFraction;
    midt::IntermediateNode<uint32_t> tisFactor;
};

/// The settings a commit hands to the device, for the device and per channel.
struct CommitChannelNodes {
    CommitChannelNodes();

    midt::IntermediateNode<double> verticalRange;
    midt::IntermediateNode<double> verticalOffset;
    midt::IntermediateNode<double> impedance;
    midt::IntermediateNode<double> bandwidth;
    midt::IntermediateNode<VerticalCoupling> coupling;
    midt::IntermediateNode<bool> digitalCorrectionEnabled;
    midt::IntermediateNode<double> digitalRangeAdjust;
};

struct CommitNodes {
    explicit CommitNodes(uint32_t channelCount);

    ChannelBlocks<CommitChannelNodes> channels;

    midt::IntermediateNode<uint64_t> numberOfRecords;
    midt::IntermediateNode<uint64_t> pretriggerSamples;
    midt::IntermediateNode<uint64_t> posttriggerSamples;
    midt::IntermediateNode<double> sampleClockRate;
    midt::IntermediateNode<double> referenceClockRate;
    midt::IntermediateNode<double> fpgaClockRate;
    midt::IntermediateNode<int32_t> decimationFactor;
    midt::IntermediateNode<uint64_t> refToRefHoldoffClocks;
    midt::IntermediateNode<uint64_t> startToRefHoldoffClocks;
    /// Channel set empty and one {0, 0} entry per channel until the fetch root
    /// writes it.
    FetchSettings fetchSettings;
    FetchNodes fetch;
    midt::IntermediateNode<uint32_t> enabledChannelCount;
    midt::IntermediateNode<uint32_t> interleaveFactor;
    midt::IntermediateNode<ChannelSet> enabledChannelMask;
    TriggerNodes trigger;
    midt::IntermediateNode<double> synxDivisor;
    midt::IntermediateNode<uint32_t> synxPositiveDutyCycle;
    midt::IntermediateNode<uint32_t> synxNegativeDutyCycle;
    midt::IntermediateNode<bool> startTriggerIsSynx;
    midt::IntermediateNode<bool> startTriggerMaster;
    midt::IntermediateNode<bool> referenceTriggerIsSynx;
    midt::IntermediateNode<bool> referenceTriggerMaster;
    midt::IntermediateNode<double> absoluteSampleClockOffsetSeconds;
};

/// One reader recruiter per channel, in channel order, for the node at the
/// same place in every block.
template <class T, class Block>
std::vector<midt::CoercedReaderRecruiterInterface<T>*>
collectChannelNodes(ChannelBlocks<Block>& blocks, midt::IntermediateNode<T> Block::*node) {
    return collectChannelReaders<T>(blocks, node);
}

} // namespace qvsdo
