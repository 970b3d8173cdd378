// Internal attributes about clock sources and clock terminals.
#pragma once

#include <string>

#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

/// Session-wide; no rule uses them and nothing refers to them but by identifier
/// through the registry. 8545, 4872 and 5127 carry identifiers the
/// synchronisation library asks under; its controller answers those from the
/// public attributes, never from these members.
class InternalClockingAttributes {
public:
    InternalClockingAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies);

    AttributeContext context;
    ReadOnlyAttribute<bool> internal8792;
    ReadOnlyAttribute<bool> internal12110;
    StandardAttribute<std::string> internal8545;
    StandardAttribute<std::string> internal8627;
    ReadOnlyAttribute<std::string> internal8550;
    ReadOnlyAttribute<std::string> internal8622;
    ReadOnlyAttribute<std::string> internal8623;
    ReadOnlyAttribute<std::string> internal8793;
    ReadOnlyAttribute<bool> internal12111;
    /// Always "OnboardClock": outside the rule graph, verifies nothing, not settable.
    ConstantAttribute<std::string> internal6226;
    ReadOnlyAttribute<std::string> internal4872;
    StandardAttribute<std::string> internal5127;
    StandardAttribute<bool> internal12195;
    StandardAttribute<std::string> internal12196;
};

/// The names of the terminals to which triggers and events are exported; the
/// rule graph writes them from the resolved routes, callers can only read them.
class TerminalNameAttributes {
public:
    TerminalNameAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies);

    AttributeContext context;
    ReadOnlyAttribute<std::string> startTriggerTerminalName;             ///< 1150145
    ReadOnlyAttribute<std::string> advanceTriggerTerminalName;           ///< 1150143
    ReadOnlyAttribute<std::string> refTriggerTerminalName;               ///< 1150144
    ReadOnlyAttribute<std::string> endOfAcquisitionEventTerminalName;    ///< 1150141
    ReadOnlyAttribute<std::string> endOfRecordEventTerminalName;         ///< 1150142
    ReadOnlyAttribute<std::string> readyForStartEventTerminalName;       ///< 1150148
    ReadOnlyAttribute<std::string> readyForAdvanceEventTerminalName;     ///< 1150146
    ReadOnlyAttribute<std::string> readyForRefEventTerminalName;         ///< 1150147
};

} // namespace qvsdo
