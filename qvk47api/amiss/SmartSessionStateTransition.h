// The session state machine: walks the state ladder one rung at a time and
// calls the delegate for every rung.
#pragma once

#include <cstdint>

#include <boost/thread/mutex.hpp>

#include "amiss/SessionState.h"

namespace amiss {

/// Going up, a state is recorded after the delegate's step succeeded; going
/// down, before it, and a failed step does not stop the descent (the first
/// error is rethrown once the target is reached). Invalidate, commit, uncommit
/// and initiate are refused with the busy code in state 8 while the hardware
/// is not done; verify and abort never refuse.
///
/// Every operation holds the machine's mutex for its whole run, delegate calls
/// included. The mutex is not recursive: the delegate and the adapter must not
/// call back into the machine.
class SmartSessionStateTransition : public SessionStateTransitionInterface,
                                    public SessionStateAccessorInterface,
                                    public HardwareIsDoneInterface {
public:
    /// Neither the adapter nor the delegate is owned; both must outlive the machine.
    SmartSessionStateTransition(int32_t busyCode, HardwareIsDoneInterface* hardwareIsDone,
                                SessionStateTransitionInterface* delegate);
    SmartSessionStateTransition(const SmartSessionStateTransition&) = delete;
    SmartSessionStateTransition& operator=(const SmartSessionStateTransition&) = delete;
    ~SmartSessionStateTransition() override;

    void verify() override;
    void invalidate() override;
    void commit() override;
    void uncommit() override;
    void initiate() override;
    void abort() override;
    int32_t getState() override;
    bool isHardwareDone() override;

private:
    void checkNotRunning();
    /// Climbs one rung at a time; a failed step stops the climb where it is.
    void stepUpTo(int32_t target);
    void stepDown();
    void stepDownTo(int32_t target);

    int32_t busyCode;
    HardwareIsDoneInterface* hardwareIsDone;
    SessionStateTransitionInterface* delegate;
    boost::mutex mutex;
    int32_t state;
};

} // namespace amiss
