/*
 * Builds two session-wide groups: the clock settings, and the terminals that receive exported
 * triggers and events. Both put a null channel name in their context, which marks the attributes
 * as belonging to the session. Only the clock group reads the device record.
 */
#include "qvsdo/attributes/ClockAttributes.h"

#include "qvsdo/ClockTerminal.h"

namespace qvsdo {

namespace {
// Compared as plain text elsewhere: startTriggerKind tests for this same spelling, so a change
// here must be matched there.
const char* const kNoSource = "VAL_NO_SOURCE";
} // namespace

// The timebase rate and the reference clock code must both be present, since value() throws on an
// absent one. The code is turned into a terminal name before it seeds inputClockSource, while
// refClkRate starts from a literal and not from the record. Divisor and multiplier both start at
// 1, the neutral factor.
ClockAttributes::ClockAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies,
                                 const InitialAttributeValues& initialValues)
    : context{registry, strategies, nullptr},
      sampClkTimebaseSrc(context, 1150087, kNoSource),
      sampClkTimebaseRate(context, 1150088, initialValues.sampleClockTimebaseRate.value()),
      sampClkTimebaseDiv(context, 1150089, 1),
      sampClkTimebaseMult(context, 1150367, 1),
      inputClockSource(context, 1150002,
                       clockTerminalName(initialValues.referenceClockCode.value())),
      refClkRate(context, 1150090, 10000000.0),
      exportSampClkOutputTerm(context, 1150091, kNoSource),
      outputClockSource(context, 1150003, kNoSource),
      clockSyncPulseSource(context, 1150007, kNoSource) {}

// Every public terminal starts at the no-source text, whereas the two internal ones, 8549 and
// 8628, start empty.
SignalExportAttributes::SignalExportAttributes(atat::AttributeRegistry* registry,
                                               AccessStrategySet* strategies)
    : context{registry, strategies, nullptr},
      exportedStartTriggerOutputTerminal(context, 1150097, kNoSource),
      exportedAdvanceTriggerOutputTerminal(context, 1150109, kNoSource),
      exportedRefTriggerOutputTerminal(context, 1150098, kNoSource),
      asyncRefEventOutputTerminal(context, 1150114, kNoSource),
      startedEventOutputTerminal(context, 1150115, kNoSource),
      endOfAcquisitionEventOutputTerminal(context, 1150101, kNoSource),
      endOfRecordEventOutputTerminal(context, 1150099, kNoSource),
      readyForStartEventOutputTerminal(context, 1150110, kNoSource),
      readyForAdvanceEventOutputTerminal(context, 1150112, kNoSource),
      readyForRefEventOutputTerminal(context, 1150111, kNoSource),
      readyForRefArmEventOutputTerminal(context, 1150113, kNoSource),
      readyForStartOrAdvanceEventOutputTerminal(context, 1150116, kNoSource),
      acquisitionActiveEventOutputTerminal(context, 1150381, kNoSource),
      endOfWaveformEventOutputTerminal(context, 1150417, kNoSource),
      timerEventOutputTerminal(context, 1150353, kNoSource),
      syncPulseOutputTerminal(context, 8549, ""),
      synxClockOutputTerminal(context, 8628, "") {}

} // namespace qvsdo
