/*
 * Moves a session along a ladder of four states, one rung at a time, calling the delegate for the
 * work of each step. Public operations take the lock through enter; those that must not disturb a
 * running acquisition then call checkNotRunning, and stepUpTo, stepDown or stepDownTo do the
 * moving. Going up, the state changes after the delegate has succeeded; going down, before it is
 * called. Writers hold the lock, while getState can usually read the atomic state without it.
 */
#include "amiss/SmartSessionStateTransition.h"

#include <exception>
#include <string>

#include "atat/Session.h"
#include "support/errorCodes.h"
#include "support/exception.h"

namespace amiss {

SessionStateTransitionInterface::~SessionStateTransitionInterface() = default;
SessionStateAccessorInterface::~SessionStateAccessorInterface() = default;
HardwareIsDoneInterface::~HardwareIsDoneInterface() = default;

namespace {
const qverr_ErrorSite kRunningSite{"amiss/sessionState/SmartSessionStateTransition", 143,
                                   QV_COMPONENT_NAME, "errorDeviceIsRunning"};
} // namespace

SmartSessionStateTransition::SmartSessionStateTransition(
    int32_t busyCode, HardwareIsDoneInterface* hardwareIsDone,
    SessionStateTransitionInterface* delegate)
    : busyCode(busyCode), hardwareIsDone(hardwareIsDone), delegate(delegate),
      state(kSessionStateNotVerified) {}

SmartSessionStateTransition::~SmartSessionStateTransition() = default;

std::unique_lock<qvsupport::ForkAwareMutex> SmartSessionStateTransition::enter() {
    std::unique_lock<qvsupport::ForkAwareMutex> lock(mutex);
    // Tested with the lock already held, because in a forked child taking it is what brings a
    // half-done step to light.
    if (leftInsideAStep.load())
        atat::Session::refuseLeftHalfChanged();
    return lock;
}

int32_t SmartSessionStateTransition::getState() {
    // Lock-free once this process has rebuilt the machine: in a forked child
    // the first reader takes the lock, so that a step left half done is seen.
    if (mutex.adoptedHere() && !leftInsideAStep.load(std::memory_order_acquire))
        return state.load(std::memory_order_acquire);
    const auto lock = enter();
    return state.load(std::memory_order_relaxed);
}

bool SmartSessionStateTransition::isHardwareDone() {
    const auto lock = enter();
    return hardwareIsDone->isHardwareDone();
}

// Needs no running check: from Verified upwards stepUpTo returns at once, so a running acquisition
// is left alone.
void SmartSessionStateTransition::verify() {
    const auto lock = enter();
    stepUpTo(kSessionStateVerified);
}

void SmartSessionStateTransition::commit() {
    const auto lock = enter();
    checkNotRunning();
    // Past the check, Running can only mean that the hardware is done.
    if (state == kSessionStateRunning) {
        // The acquisition has finished: stop it, but do not commit again.
        stepDown();
    } else {
        stepUpTo(kSessionStateCommitted);
    }
}

void SmartSessionStateTransition::initiate() {
    const auto lock = enter();
    checkNotRunning();
    if (state == kSessionStateRunning) {
        // Restart: abort, then initiate again.
        stepDown();
    }
    stepUpTo(kSessionStateRunning);
}

void SmartSessionStateTransition::uncommit() {
    const auto lock = enter();
    checkNotRunning();
    stepDownTo(kSessionStateVerified);
}

void SmartSessionStateTransition::invalidate() {
    const auto lock = enter();
    checkNotRunning();
    stepDownTo(kSessionStateNotVerified);
}

// Has no running check, since stopping a running acquisition is its purpose. At Committed or below
// it does nothing.
void SmartSessionStateTransition::abort() {
    const auto lock = enter();
    stepDownTo(kSessionStateCommitted);
}

void SmartSessionStateTransition::checkNotRunning() {
    // The hardware is asked only when the state is Running.
    if (state != kSessionStateRunning || hardwareIsDone->isHardwareDone()) {
        return;
    }
    const std::string comment = "Session State: " + std::to_string(state);
    qverr::raiseWith(busyCode, &kRunningSite, qverr::kTranslatorQvK47API,
                     [&comment](qverr::ErrorPayload p) { return p.addComment(comment); });
}

void SmartSessionStateTransition::stepUpTo(int32_t target) {
    if (state >= target)
        return;
    // Created after the early return, so a request that needs no step marks none.
    const atat::HeldChange stepping(&inStep);
    while (state < target) {
        switch (state) {
        case kSessionStateNotVerified:
            delegate->verify();
            // Stored only after success, so a throw leaves the last rung reached. If commit throws
            // on the way from 1 to 8, the state stays 2 and the next initiate resumes with commit.
            state.store(kSessionStateVerified, std::memory_order_release);
            break;
        case kSessionStateVerified:
            delegate->commit();
            state.store(kSessionStateCommitted, std::memory_order_release);
            break;
        case kSessionStateCommitted:
            delegate->initiate();
            state.store(kSessionStateRunning, std::memory_order_release);
            break;
        // Without this return, a value off the ladder would loop forever.
        default:
            return;
        }
    }
}

// The state is lowered before the delegate runs, so a throwing step still counts as taken;
// stepDownTo relies on this to come to an end.
void SmartSessionStateTransition::stepDown() {
    const atat::HeldChange stepping(&inStep);
    switch (state) {
    case kSessionStateVerified:
        state.store(kSessionStateNotVerified, std::memory_order_release);
        delegate->invalidate();
        break;
    case kSessionStateCommitted:
        state.store(kSessionStateVerified, std::memory_order_release);
        delegate->uncommit();
        break;
    case kSessionStateRunning:
        state.store(kSessionStateCommitted, std::memory_order_release);
        delegate->abort();
        break;
    default:
        break;
    }
}

// Goes on past failures and rethrows the first one at the target; later ones are dropped. From 8
// to 1 with abort throwing, uncommit and invalidate still run, and abort's error comes out with
// the state at 1.
void SmartSessionStateTransition::stepDownTo(int32_t target) {
    std::exception_ptr first;
    while (state > target) {
        try {
            stepDown();
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

} // namespace amiss
