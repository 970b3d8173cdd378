/*
 * Forwards the library's start, commit and done requests to the session's state machine and
 * hardware query, turning exceptions into status errors.
 */
#include "qvsdo/synchronisation/SynxControllerImpl.h"

#include "qvsdo/synchronisation/SynxErrors.h"

namespace qvsdo {

SynxControllerImpl::SynxControllerImpl(amiss::SmartSessionStateTransition& stateTransition_,
                                       HardwareIsDone& hardwareIsDone_,
                                       atat::Attribute<bool>& fetchCacheInvalid_,
                                       TimeCoordinator& timeCoordinator_)
    : stateTransition(stateTransition_), hardwareIsDone(hardwareIsDone_),
      fetchCacheInvalid(fetchCacheInvalid_), timeCoordinator(timeCoordinator_) {}

SynxControllerImpl::~SynxControllerImpl() = default;

void SynxControllerImpl::initiate(qverr_Status* status) {
    runGuarded(status, [&] {
        // Set first, so the cache stays marked even if initiate throws. Should coordinate throw,
        // the status holds an error although the state machine was already initiated.
        fetchCacheInvalid.setChecked(true);
        stateTransition.initiate();
        timeCoordinator.coordinate();
    });
}

void SynxControllerImpl::commit(qverr_Status* status) {
    runGuarded(status, [&] { stateTransition.commit(); });
}

bool SynxControllerImpl::isDone(qverr_Status* status) {
    bool done = false;
    // False also stands for a failed query, so a polling caller must check the status as well.
    if (!runGuarded(status, [&] { done = hardwareIsDone.isHardwareDone(); }))
        return false;
    return done;
}

} // namespace qvsdo
