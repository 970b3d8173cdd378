// The state machine of one acquisition engine: checks each transition,
// refreshes settings and traits before every commit, tells the listeners in
// their fixed order and only then moves its own state.
#pragma once

#include <cstdint>
#include <vector>

#include "hsaiMrecacq/SettingInterfaces.h"
#include "hsaiMrecacq/StateManagerInterface.h"
#include "hsaiMrecacq/TransitionableInterface.h"

namespace qvmrecacq {

/// Owns none of the objects it points to. An error of a check, a provider, a
/// receiver or a listener ends the transition at once: later ones are not
/// told and neither the state nor the flags change.
class StateManager : public StateManagerInterface, public TransitionableInterface {
public:
    /// Empty lists, state kUnconfigured, no portion committed.
    StateManager() = default;
    StateManager(std::vector<TransitionableInterface*> listeners,
                 SettingProviderInterface* settingProvider,
                 std::vector<SettingReceiverInterface*> settingReceivers,
                 HWTraitProviderInterface* traitProvider,
                 std::vector<HWTraitReceiverInterface*> traitReceivers);
    StateManager(StateManager&&) = default;
    StateManager& operator=(StateManager&&) = default;

    void checkState(std::uint32_t kind) override;
    void broadcastTraits(const HardwareTraits& traits) override;

    void commitPortion0(bool flag) override;
    void commitPortion1(bool flag) override;
    void commitPortion2(bool flag) override;
    void commitPortion3(bool flag) override;
    void commitInitialize(bool flag) override;
    void commitPortion4(bool flag) override;
    void commitPortion5(bool flag) override;
    void fetchFifoSettingChanged() override;
    void prepare() override;
    void start() override;
    void stop() override;
    void abort() override;

private:
    /// Settings and traits from the providers to every receiver.
    void refresh();
    template <class Transition> void tell(Transition&& transition);
    /// Configured once portions 1 and 2 (or 0) are committed.
    void update();

    std::vector<TransitionableInterface*> listeners;
    SettingProviderInterface* settingProvider = nullptr;
    std::vector<SettingReceiverInterface*> settingReceivers;
    HWTraitProviderInterface* traitProvider = nullptr;
    std::vector<HWTraitReceiverInterface*> traitReceivers;
    std::uint32_t acquisitionState = kUnconfigured;
    bool portion1Committed = false;
    bool portion2Committed = false;
};

} // namespace qvmrecacq
