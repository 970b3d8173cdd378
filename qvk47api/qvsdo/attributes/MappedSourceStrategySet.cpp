#include "qvsdo/attributes/MappedSourceStrategySet.h"

#include "support/exception.h"

namespace qvsdo {

qvajel_TriggerType startTriggerKind(const std::string& source) {
    if (source.empty() || source == "VAL_NO_SOURCE" || source == "VAL_IMMEDIATE") {
        return qvajel_TriggerType_Immediate;
    }
    if (source == "VAL_SW_TRIG_FUNC") {
        return qvajel_TriggerType_Software;
    }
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
    mirrorStartTriggerKind(attr);
    getMachine()->invalidate();
}

void MappedSmartStateSetter::afterReset(iattr::AttributeInterface<std::string>& attr) {
    mirrorStartTriggerKind(attr);
    getMachine()->invalidate();
}

void MappedSmartStateSetter::mirrorStartTriggerKind(iattr::AttributeInterface<std::string>& attr) {
    if (attr.getId() != kStartTriggerSourceId) {
        return;
    }
    const qvajel_TriggerType kind = startTriggerKind(attr.readDesired());
    const char* channel = attr.getChannelName();
    iattr::AttributeBaseInterface* entry = registry->get(kSynxStartTriggerTypeId, channel);
    auto* target = dynamic_cast<iattr::PublicAPIAttributeInterface<int>*>(entry);
    if (!target) {
        const int32_t errorCode = registry->getTypeMismatchCode();
        QVERR_RAISE_DETAILS(errorCode, qverr::kTranslatorQvK47API,
                            [&](qverr::ErrorPayload p) {
                                atat::addAttributeUsage(p, kSynxStartTriggerTypeId, channel);
                            });
    }
    target->set(static_cast<int>(kind));
}

} // namespace qvsdo
