/*
 * Gives a set of constant graph nodes their labels and values at construction; nothing is computed
 * or read from a device, so a capability, limit or time is changed by editing its initializer.
 */
#include "qvsdo/expert/ExpertConstants.h"

namespace qvsdo {

// Both auto-trigger waits are in seconds, so 0.15 means 150 ms. The three terminal and event names
// carry no device prefix and are spelled as in kExportableSignalNames; renaming a signal means
// changing both places.
ExpertConstants::ExpertConstants()
    : allowedCouplings("Allowed Couplings", {VerticalCoupling::Ac, VerticalCoupling::Dc}),
      allowedFetchRelativeTo("Allowed FetchRelativeTo",
                             {FetchRelativeTo::Start, FetchRelativeTo::Pretrigger,
                              FetchRelativeTo::ReadPointer, FetchRelativeTo::Now,
                              FetchRelativeTo::Trigger}),
      allowedFetchDataTypes("Allowed FetchDataType", {FetchDataType::Int8, FetchDataType::Int16,
                                                      FetchDataType::Int32, FetchDataType::Scaled}),
      allowedTriggerModifiers("Allowed TriggerModifiers",
                              {TriggerModifier::None, TriggerModifier::AutoTrigger}),
      allowedAcquisitionTypes("Allowed AcquisitionTypes", {AcquisitionType::Normal}),
      allowedCalSignals("Allowed CalSignals", {CalSignal{5}, CalSignal{2}}),
      defaultTriggerSlope("Default Trigger Slope", TriggerSlope::Positive),
      maximumAllowableDecimation("Maximum Allowable Decimation", 65535),
      autoTriggerLongWaitSeconds("Auto Trigger Long Wait Time (seconds)", 1.0),
      autoTriggerShortWaitSeconds("Auto Trigger Short Wait Time (seconds)", 0.15),
      pipelinedStages("Number of Piplelined Stages", 0),
      syncPulseTerminal("Sync Pulse Pulse Terminal", "ExportedSyncPulse"),
      startTriggerEvent("Start Trigger Event In Topography", "ExportedStartTrigger"),
      referenceTriggerEvent("Reference Trigger Event In Topography", "ExportedReferenceTrigger"),
      pipelineDelay("Pipeline delay", 0.0) {}

} // namespace qvsdo
