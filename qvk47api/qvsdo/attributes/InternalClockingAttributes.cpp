/*
 * Builds two session-wide groups of clock and terminal attributes, all with fixed starting values.
 * Nothing is read from the device record, and the null channel name in each context marks the
 * attributes as session-wide.
 */
#include "qvsdo/attributes/InternalClockingAttributes.h"

namespace qvsdo {

// internal6226 is given the registry and not the context, as it is a constant without strategies.
// The clock texts differ in spelling between attributes, "PXI_Clk" in 8627 and "VAL_PXI_CLK" in
// 8793, so they can't be swapped for one shared constant.
InternalClockingAttributes::InternalClockingAttributes(atat::AttributeRegistry* registry,
                                                       AccessStrategySet* strategies)
    : context{registry, strategies, nullptr},
      internal8792(context, 8792, true),
      internal12110(context, 12110, false),
      internal8545(context, 8545, ""),
      internal8627(context, 8627, "PXI_Clk"),
      internal8550(context, 8550, ""),
      internal8622(context, 8622, ""),
      internal8623(context, 8623, ""),
      internal8793(context, 8793, "VAL_PXI_CLK"),
      internal12111(context, 12111, false),
      internal6226(registry, 6226, "OnboardClock"),
      internal4872(context, 4872, "OnboardClock"),
      internal5127(context, 5127, ""),
      internal12195(context, 12195, false),
      internal12196(context, 12196, "") {}

// Each name stays empty until the rule graph writes a resolved route.
TerminalNameAttributes::TerminalNameAttributes(atat::AttributeRegistry* registry,
                                               AccessStrategySet* strategies)
    : context{registry, strategies, nullptr},
      startTriggerTerminalName(context, 1150145, ""),
      advanceTriggerTerminalName(context, 1150143, ""),
      refTriggerTerminalName(context, 1150144, ""),
      endOfAcquisitionEventTerminalName(context, 1150141, ""),
      endOfRecordEventTerminalName(context, 1150142, ""),
      readyForStartEventTerminalName(context, 1150148, ""),
      readyForAdvanceEventTerminalName(context, 1150146, ""),
      readyForRefEventTerminalName(context, 1150147, "") {}

} // namespace qvsdo
