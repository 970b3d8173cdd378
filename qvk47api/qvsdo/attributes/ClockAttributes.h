// Clocking settings and the terminals to which signals are exported.
#pragma once

#include <string>

#include "qvsdo/attributes/DeviceDefaults.h"
#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

/// Sample clock timebase, reference clock, exported sample clock, output clock
/// and clock sync pulse; session-wide settings.
class ClockAttributes {
public:
    /// Reads the sample clock timebase rate and the reference clock code.
    ClockAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies,
                    const InitialAttributeValues& initialValues);

    AttributeContext context;
    StandardAttribute<std::string> sampClkTimebaseSrc;          ///< 1150087
    StandardAttribute<double> sampClkTimebaseRate;              ///< 1150088
    StandardAttribute<int> sampClkTimebaseDiv;                  ///< 1150089
    StandardAttribute<int> sampClkTimebaseMult;                 ///< 1150367
    StandardAttribute<std::string> inputClockSource;            ///< 1150002, Reference Clock Source
    StandardAttribute<double> refClkRate;                       ///< 1150090
    StandardAttribute<std::string> exportSampClkOutputTerm;     ///< 1150091
    StandardAttribute<std::string> outputClockSource;           ///< 1150003
    StandardAttribute<std::string> clockSyncPulseSource;        ///< 1150007
};

/// The terminals to which the module exports its triggers and events; each is
/// paired with one exportable signal by the expert's routes.
class SignalExportAttributes {
public:
    SignalExportAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies);

    AttributeContext context;
    StandardAttribute<std::string> exportedStartTriggerOutputTerminal;          ///< 1150097
    StandardAttribute<std::string> exportedAdvanceTriggerOutputTerminal;        ///< 1150109
    StandardAttribute<std::string> exportedRefTriggerOutputTerminal;            ///< 1150098
    StandardAttribute<std::string> asyncRefEventOutputTerminal;                 ///< 1150114
    StandardAttribute<std::string> startedEventOutputTerminal;                  ///< 1150115
    StandardAttribute<std::string> endOfAcquisitionEventOutputTerminal;         ///< 1150101
    StandardAttribute<std::string> endOfRecordEventOutputTerminal;              ///< 1150099
    StandardAttribute<std::string> readyForStartEventOutputTerminal;            ///< 1150110
    StandardAttribute<std::string> readyForAdvanceEventOutputTerminal;          ///< 1150112
    StandardAttribute<std::string> readyForRefEventOutputTerminal;              ///< 1150111
    StandardAttribute<std::string> readyForRefArmEventOutputTerminal;           ///< 1150113
    StandardAttribute<std::string> readyForStartOrAdvanceEventOutputTerminal;   ///< 1150116
    StandardAttribute<std::string> acquisitionActiveEventOutputTerminal;        ///< 1150381
    StandardAttribute<std::string> endOfWaveformEventOutputTerminal;            ///< 1150417
    StandardAttribute<std::string> timerEventOutputTerminal;                    ///< 1150353
    StandardAttribute<std::string> syncPulseOutputTerminal;                     ///< 8549, internal
    StandardAttribute<std::string> synxClockOutputTerminal;                     ///< 8628, internal
};

} // namespace qvsdo
