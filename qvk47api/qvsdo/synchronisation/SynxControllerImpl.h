// Lets the synchronisation library start a session's acquisition, commit its
// settings and ask whether its hardware is done.
#pragma once

#include "ajelch/SynxInterfaces.h"
#include "amiss/SmartSessionStateTransition.h"
#include "atat/Attribute.h"
#include "qvsdo/session/HardwareIsDone.h"
#include "qvsdo/synchronisation/TimeCoordinator.h"

namespace qvsdo {

/// Works on members of the same session (none owned) without the session
/// mutex: the state machine serialises its own steps.
class SynxControllerImpl final : public ajelch::SynxController {
public:
    SynxControllerImpl(amiss::SmartSessionStateTransition& stateTransition,
                       HardwareIsDone& hardwareIsDone, atat::Attribute<bool>& fetchCacheInvalid,
                       TimeCoordinator& timeCoordinator);
    ~SynxControllerImpl() override;

    /// Marks the driver's fetch cache invalid, initiates the state machine,
    /// then coordinates the times; a failing step skips the later ones.
    void initiate(qverr_Status* status) override;
    void commit(qverr_Status* status) override;
    bool isDone(qverr_Status* status) override;

private:
    amiss::SmartSessionStateTransition& stateTransition;
    HardwareIsDone& hardwareIsDone;
    atat::Attribute<bool>& fetchCacheInvalid;
    TimeCoordinator& timeCoordinator;
};

} // namespace qvsdo
