// The read and write strategies of Start Trigger Source, whose changes are
// mirrored into the synchronisation start-trigger kind.
#pragma once

#include <cstdint>
#include <string>

#include "ajelch/qvajelTypes.h"
#include "amiss/SmartStateStrategies.h"
#include "atat/AttributeRegistry.h"
#include "support/errorCodes.h"

namespace qvsdo {

inline constexpr int32_t kStartTriggerSourceId = 1150053;
/// Start-trigger kind that the synchronisation library reads.
inline constexpr int32_t kSynxStartTriggerTypeId = 5011;

/// The synchronisation library's view of a start-trigger source text: no source
/// or immediate (also the empty text) 4, software 5, any terminal 2.
qvajel_TriggerType startTriggerKind(const std::string& source);

/// A state-aware string setter that, after every accepted change of Start
/// Trigger Source, writes the matching kind into attribute 5011 of the same
/// channel, then drops the session to not verified. A reset does the same, so
/// the kind never goes stale. When dropping the state fails, Start Trigger
/// Source rolls back and 5011 gets its previous values back with it.
class MappedSmartStateSetter : public amiss::SmartStateSetter<std::string> {
public:
    MappedSmartStateSetter(int32_t busyCode, amiss::SmartSessionStateTransition* machine,
                           atat::AttributeRegistry* registry);

    void afterSet(iattr::AttributeInterface<std::string>& attr) override;
    void afterReset(iattr::AttributeInterface<std::string>& attr) override;

private:
    void mirrorAndInvalidate(iattr::AttributeInterface<std::string>& attr);

    atat::AttributeRegistry* registry;
};

/// The trigger-source pair: the mapped setter and a string state getter, both
/// bound to the session's state machine. Must outlive the attribute using it.
class MappedSourceStrategySet {
public:
    MappedSourceStrategySet(amiss::SmartSessionStateTransition* machine,
                            atat::AttributeRegistry* registry,
                            int32_t busyCode = qverr::kErrorBusy);
    MappedSourceStrategySet(const MappedSourceStrategySet&) = delete;
    MappedSourceStrategySet& operator=(const MappedSourceStrategySet&) = delete;

    MappedSmartStateSetter* mappedSetter() { return &setter_; }
    amiss::SmartStateGetter<std::string>* stringGetter() { return &getter_; }

private:
    MappedSmartStateSetter setter_;
    amiss::SmartStateGetter<std::string> getter_;
};

} // namespace qvsdo
