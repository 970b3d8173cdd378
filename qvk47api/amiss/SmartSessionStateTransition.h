// The session state machine: walks the state ladder one rung at a time and
// calls the delegate for every rung.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "support/forkAware.h"

#include "amiss/SessionState.h"

namespace amiss {

/// Going up, a state is recorded after the delegate's step succeeded; going
/// down, before it, and a failed step does not stop the descent (the first
/// error is rethrown once the target is reached). Invalidate, commit, uncommit
/// and initiate are refused with the busy code in state 8 while the hardware
/// is not done; verify and abort never refuse.
///
/// Every operation holds the machine's mutex for its whole run, delegate calls
/// included. The delegate and the adapter must not call back into the machine.
/// getState reads without it: a state is published once its rung is reached
/// (going down, before the step), and a caller acts on what it read after any
/// lock would have been let go anyway.
/// In a child forked while a thread of its parent was inside a step, every
/// operation is refused (0xBFFA1190): the step may be half done. A thread
/// that only read the machine leaves it whole.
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

    qvsupport::ForkAwareMutex& mutexForTests() { return mutex; }

    /// In a forked child: a thread of the parent, not here, was inside a step
    /// at the fork (read before the machine is first used here).
    bool stepLeftHalfDone() const noexcept {
        return leftInsideAStep.load(std::memory_order_relaxed) ||
               (inStep.load(std::memory_order_relaxed) && !mutex.heldByThisThread());
    }

private:
    void checkNotRunning();
    /// Climbs one rung at a time; a failed step stops the climb where it is.
    void stepUpTo(int32_t target);
    void stepDown();
    void stepDownTo(int32_t target);
    /// The machine's mutex, held; refuses a machine left inside a step.
    std::unique_lock<qvsupport::ForkAwareMutex> enter();
    static void adoptMutex(void* owner, bool heldAtFork) noexcept {
        auto* machine = static_cast<SmartSessionStateTransition*>(owner);
        if (heldAtFork && machine->inStep.load(std::memory_order_relaxed))
            machine->leftInsideAStep = true;
        machine->inStep.store(false, std::memory_order_relaxed);
    }

    int32_t busyCode;
    HardwareIsDoneInterface* hardwareIsDone;
    SessionStateTransitionInterface* delegate;
    qvsupport::ForkAwareMutex mutex{&adoptMutex, this};
    std::atomic<bool> leftInsideAStep{false};
    // The holder is inside a step (the delegate or the state may be half
    // written). Written by the holder only.
    std::atomic<bool> inStep{false};
    // Written under the mutex only.
    std::atomic<int32_t> state;
};

} // namespace amiss
