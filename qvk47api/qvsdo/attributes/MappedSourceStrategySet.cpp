/*
 * Keeps the synchronisation start-trigger kind in step with Start Trigger Source. Set and reset
 * both end in one helper, which derives the kind from the source text, writes it to 5011 and then
 * invalidates the session state.
 */
#include "qvsdo/attributes/MappedSourceStrategySet.h"

#include <optional>

#include "atat/Attribute.h"

namespace qvsdo {

qvajel_TriggerType startTriggerKind(const std::string& source) {
    if (source.empty() || source == "VAL_NO_SOURCE" || source == "VAL_IMMEDIATE") {
        return qvajel_TriggerType_Immediate;
    }
    if (source == "VAL_SW_TRIG_FUNC") {
        return qvajel_TriggerType_Software;
    }
    // Matching is exact and case-sensitive, so any other text counts as a terminal:
    // "val_immediate" gives 2, not 4.
    return qvajel_TriggerType_Digital;
}

MappedSmartStateSetter::MappedSmartStateSetter(int32_t busyCode,
                                               amiss::SmartSessionStateTransition* machine,
                                               atat::AttributeRegistry* registry)
    : amiss::SmartStateSetter<std::string>(busyCode, machine), registry(registry) {}

MappedSourceStrategySet::MappedSourceStrategySet(amiss::SmartSessionStateTransition* machine,
                                                 atat::AttributeRegistry* registry,
                                                 int32_t busyCode)
    : setter_(busyCode, machine, registry), getter_(machine) {}

void MappedSmartStateSetter::afterSet(iattr::AttributeInterface<std::string>& attr) {
    mirrorAndInvalidate(attr);
}

void MappedSmartStateSetter::afterReset(iattr::AttributeInterface<std::string>& attr) {
    mirrorAndInvalidate(attr);
}

void MappedSmartStateSetter::mirrorAndInvalidate(iattr::AttributeInterface<std::string>& attr) {
    // For any other attribute there is nothing to mirror, only the state to drop.
    if (attr.getId() != kStartTriggerSourceId) {
        getMachine()->invalidate();
        return;
    }
    const qvajel_TriggerType kind = startTriggerKind(attr.readDesired());
    iattr::PublicAPIAttributeInterface<int>& target =
        registry->getPublicAPIAttribute<int>(kSynxStartTriggerTypeId, attr.getChannelName());
    // The kind's values before the write, so that a failure after it can take
    // them back together with the source's own rollback.
    auto* typed = dynamic_cast<atat::Attribute<qvajel_TriggerType>*>(&target);
    std::optional<atat::Attribute<qvajel_TriggerType>::Saved> saved;
    // If the cast gave null, nothing is saved and the catch block only rethrows.
    if (typed) {
        saved = typed->save();
    }
    // Outside the try block: a throw here skips both the invalidation and the restore.
    target.set(static_cast<int>(kind));
    try {
        getMachine()->invalidate();
    } catch (...) {
        if (saved) {
            typed->restore(*saved);
        }
        // Rethrown so that the source's own rollback runs too.
        throw;
    }
}

} // namespace qvsdo
