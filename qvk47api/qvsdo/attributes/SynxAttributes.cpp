/*
 * Sets up the attributes a session shares with the synchronisation library, giving each its
 * identifier and starting value. The shared context is built first and passed to the standard and
 * read-only attributes; the constant ones take the registry directly and so receive no access
 * strategies. One read-only trigger type is the exception: a helper builds it and the member
 * receives the finished object.
 */
#include "qvsdo/attributes/SynxAttributes.h"

#include <memory>

namespace qvsdo {

namespace {
// Builds the read-only trigger type by pairing a normal getter with the strategy that refuses
// setting. It starts as Immediate, and the returned pointer owns the attribute, which the caller
// hands on to the member.
std::unique_ptr<iattr::AttributeInterface<qvajel_TriggerType>>
makeReadOnlyTriggerType(atat::AttributeRegistry* registry, AccessStrategySet* strategies,
                        int32_t id) {
    return std::unique_ptr<iattr::AttributeInterface<qvajel_TriggerType>>(
        atat::makeAttribute<qvajel_TriggerType>(id, nullptr, true, *registry,
                                                qvajel_TriggerType_Immediate, nullptr,
                                                strategies->getterAjelTriggerType(),
                                                strategies->notSettableAjelTriggerType()));
}
} // namespace

// Members are built in declaration order, so context must stay the first member of the class.
// Attributes 10734 and 4867 both start from the same default timebase rate and therefore begin
// equal. The identifier 0x1404 is 5124 in decimal, matching the member name.
SynxAttributes::SynxAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies,
                               const DeviceDefaults& defaults)
    : context{registry, strategies, nullptr},
      internal8546(context, 8546, 1u),
      internal12226(context, 12226, 0.25),
      internal8637(context, 8637, true),
      internal12377(registry, 12377, true),
      internal10883(context, 10883, false),
      internal6468(registry, 6468, true),
      internal10736(context, 10736, 0ul),
      internal10737(context, 10737, 1ul),
      internal10734(context, 10734, defaults.sampleClockTimebaseRate.value()),
      internal10735(context, 10735, 125000000.0),
      internal4867(context, 4867, defaults.sampleClockTimebaseRate.value()),
      internal6469(context, 6469, 1u),
      internal6470(context, 6470, 4u),
      internal6471(context, 6471, 6250000u),
      internal12380(context, 12380, 0.0),
      internal10768(context, 10768, false),
      internal10706(context, 10706, 2.0),
      internal8848(registry, 8848, 0x3000000u),
      internal8849(registry, 8849, 0x100C000u),
      internal8638(context, 8638, 0.0),
      internal8639(context, 8639, 0.0),
      internal8551(context, 8551, 0.0),
      internal8796(context, 8796, 0.0),
      internal8633(context, 8633, 0u),
      internal8634(context, 8634, 0u),
      internal10882(context, 10882, 10000000.0),
      internal8982(context, 8982, 0.0),
      internal5124(context, 0x1404, qvajel_Edge_Rising),
      internal12238(context, 12238, true),
      internal12239(context, 12239, true),
      internal12240(context, 12240, true),
      internal12241(context, 12241, false),
      internal5011(context, 5011, qvajel_TriggerType_Immediate),
      internal5145(context, 5145, qvajel_TriggerType_Immediate),
      internal5168(context, 5168, qvajel_Edge_Rising),
      internal12235(makeReadOnlyTriggerType(registry, strategies, 12235), registry, 12235, nullptr),
      internal12236(context, 12236, qvajel_TriggerType_Immediate) {}

} // namespace qvsdo
