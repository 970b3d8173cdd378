/*
 * Moves one engine through the states unconfigured, configured, prepared and initiated, and passes
 * each transition to the registered listeners. A commit first hands fresh settings and traits to
 * the receivers, so they have them before the first listener runs. prepare and start test the
 * state through checkState, while stop and abort run from any state. The methods share the state
 * and two commit flags: portions 1 and 2, in either order or together through portion 0, come
 * before prepare, and prepare before start.
 */
#include "qvmrecacq/StateManager.h"

#include <utility>

#include "qvmrecacq/EngineErrors.h"

namespace qvmrecacq {
namespace {

constexpr const char* kSource = "qvmrecacq/StateManager";

} // namespace

// Either provider may be null, because refresh tests for it. The entries of the three lists are
// dereferenced untested, so they must be non-null and outlive the manager's use of them.
StateManager::StateManager(std::vector<TransitionableInterface*> listeners,
                           SettingProviderInterface* settingProvider,
                           std::vector<SettingReceiverInterface*> settingReceivers,
                           HWTraitProviderInterface* traitProvider,
                           std::vector<HWTraitReceiverInterface*> traitReceivers)
    : listeners(std::move(listeners)), settingProvider(settingProvider),
      settingReceivers(std::move(settingReceivers)), traitProvider(traitProvider),
      traitReceivers(std::move(traitReceivers)) {}

void StateManager::checkState(std::uint32_t kind) {
    switch (kind) {
    case kCheckNothing:
        return;
    case kCheckConfigured:
        // Only kUnconfigured fails here, so prepare also passes on a prepared or initiated engine
        // and sets it to kPrepared.
        if (acquisitionState == kUnconfigured) {
            raiseEngineError(kErrorAcquisitionUnconfigured,
                             QVMRECACQ_SITE(kSource, kErrorAcquisitionUnconfigured),
                             kDebugAcquisitionUnconfigured);
        }
        return;
    case kCheckPrepared:
        // kInitiated passes too, so start can be repeated without another prepare.
        if (acquisitionState != kPrepared && acquisitionState != kInitiated) {
            raiseEngineError(kErrorInitiateNotCalled,
                             QVMRECACQ_SITE(kSource, kErrorInitiateNotCalled), kDebugNotPrepared);
        }
        return;
    case kCheckInitiated:
        if (acquisitionState != kInitiated) {
            raiseEngineError(kErrorInitiateNotCalled,
                             QVMRECACQ_SITE(kSource, kErrorInitiateNotCalled), kDebugNotInitiated);
        }
        return;
    default:
        raiseEngineError(kErrorInvalidParameter, QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                         kDebugIllegalState);
    }
}

void StateManager::broadcastTraits(const HardwareTraits& traits) {
    for (HWTraitReceiverInterface* receiver : traitReceivers) {
        receiver->receiveTraits(traits);
    }
}

// Without a provider the receivers are still called, with value-initialized settings or traits.
void StateManager::refresh() {
    AcquisitionSettings settings{};
    if (settingProvider != nullptr) {
        settingProvider->getSettingsWithFlag(settings);
    }
    for (SettingReceiverInterface* receiver : settingReceivers) {
        receiver->receiveSettingsWithFlag(settings);
    }
    HardwareTraits traits{};
    if (traitProvider != nullptr) {
        traitProvider->getTraits(traits, false);
    }
    // Through the interface, so a derived manager sees the broadcast.
    static_cast<StateManagerInterface*>(this)->broadcastTraits(traits);
}

// The callable runs once per listener, so it is called as an lvalue and not forwarded, which could
// use it up on the first one.
template <class Transition> void StateManager::tell(Transition&& transition) {
    for (TransitionableInterface* listener : listeners) {
        transition(*listener);
    }
}

// With one flag set the state stays as it was. Both flags stay set after the move to kConfigured,
// so recommitting portion 1 alone on a prepared engine takes it back to kConfigured, and start
// then fails until prepare runs again.
void StateManager::update() {
    if (portion1Committed && portion2Committed) {
        acquisitionState = kConfigured;
    }
}

void StateManager::commitPortion0(bool flag) {
    refresh();
    tell([&](TransitionableInterface& l) { l.commitPortion0(flag); });
    portion1Committed = true;
    portion2Committed = true;
    update();
}

void StateManager::commitPortion1(bool flag) {
    refresh();
    tell([&](TransitionableInterface& l) { l.commitPortion1(flag); });
    portion1Committed = true;
    update();
}

void StateManager::commitPortion2(bool flag) {
    refresh();
    tell([&](TransitionableInterface& l) { l.commitPortion2(flag); });
    portion2Committed = true;
    update();
}

// Sets no flag and skips update, so it neither counts towards kConfigured nor undoes a prepare.
// commitInitialize and portions 4 and 5 behave the same.
void StateManager::commitPortion3(bool flag) {
    refresh();
    tell([&](TransitionableInterface& l) { l.commitPortion3(flag); });
}

void StateManager::commitInitialize(bool flag) {
    refresh();
    tell([&](TransitionableInterface& l) { l.commitInitialize(flag); });
}

void StateManager::commitPortion4(bool flag) {
    refresh();
    tell([&](TransitionableInterface& l) { l.commitPortion4(flag); });
}

void StateManager::commitPortion5(bool flag) {
    refresh();
    tell([&](TransitionableInterface& l) { l.commitPortion5(flag); });
}

void StateManager::fetchFifoSettingChanged() {
    tell([](TransitionableInterface& l) { l.fetchFifoSettingChanged(); });
}

void StateManager::prepare() {
    checkState(kCheckConfigured);
    tell([](TransitionableInterface& l) { l.prepare(); });
    acquisitionState = kPrepared;
}

void StateManager::start() {
    checkState(kCheckPrepared);
    tell([](TransitionableInterface& l) { l.start(); });
    acquisitionState = kInitiated;
}

void StateManager::stop() {
    tell([](TransitionableInterface& l) { l.stop(); });
    // Clearing both flags demands a full new configuration: after a stop, portion 1 alone leaves
    // the engine unconfigured and prepare raises kErrorAcquisitionUnconfigured.
    portion1Committed = false;
    portion2Committed = false;
    acquisitionState = kUnconfigured;
}

// Unlike stop, keeps state and flags, so an initiated engine still counts as initiated and can be
// started again without a new commit.
void StateManager::abort() {
    tell([](TransitionableInterface& l) { l.abort(); });
}

} // namespace qvmrecacq
