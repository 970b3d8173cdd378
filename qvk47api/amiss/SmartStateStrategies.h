// Access strategies that tie attributes to the session state machine: reads
// verify the settings first, changes are refused while an acquisition runs and
// drop the session back to not verified.
#pragma once

#include <cstdint>

#include "amiss/SmartSessionStateTransition.h"
#include "atat/Strategies.h"

namespace amiss {

namespace detail {
[[noreturn]] void throwDeviceIsRunning(int32_t busyCode, int32_t id);
} // namespace detail

template <class T>
class SmartStateGetter : public atat::Getter<T> {
public:
    explicit SmartStateGetter(SmartSessionStateTransition* machine) : machine(machine) {}

    void beforeGet(iattr::AttributeInterface<T>&) override {}
    /// Verifies when the session is not verified; in every other state (also
    /// while running) the read goes on at once.
    void refresh(iattr::AttributeInterface<T>&) override {
        if (machine->getState() == kSessionStateNotVerified) {
            machine->verify();
        }
    }

private:
    SmartSessionStateTransition* machine;
};

template <class T>
class SmartStateSetter : public atat::Setter<T> {
public:
    SmartStateSetter(int32_t busyCode, SmartSessionStateTransition* machine)
        : busyCode(busyCode), machine(machine) {}

    /// Refuses the change while running and the hardware is not done.
    void beforeSet(iattr::AttributeInterface<T>& attr) override {
        if (machine->getState() == kSessionStateRunning && !machine->isHardwareDone()) {
            detail::throwDeviceIsRunning(busyCode, attr.getId());
        }
    }
    /// The same check as a set, through the overridable beforeSet.
    void beforeReset(iattr::AttributeInterface<T>& attr) override { this->beforeSet(attr); }
    /// Every accepted change, also to the same value, drops the session to 1.
    void afterSet(iattr::AttributeInterface<T>&) override { machine->invalidate(); }
    void afterReset(iattr::AttributeInterface<T>&) override { machine->invalidate(); }

protected:
    SmartSessionStateTransition* getMachine() const { return machine; }

private:
    int32_t busyCode;
    SmartSessionStateTransition* machine;
};

} // namespace amiss
