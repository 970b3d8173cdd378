// The engine's command interface and the first listener of its state
// manager: forwards every command unchanged to the device's command control
// and sends the command of each transition the module must follow.
#pragma once

#include "hsaiMrecacq/CommandControlInterface.h"
#include "hsaiMrecacq/TransitionableInterface.h"

namespace qvmrecacq {

/// Checks no state itself: the state manager checks before telling it.
/// Holds the device's command control without owning it.
class TransitionableCommandControl : public CommandControlInterface,
                                     public TransitionableInterface {
public:
    explicit TransitionableCommandControl(CommandControlInterface* commandControl) noexcept
        : commandControl(commandControl) {}

    // Commands: forwarded with the caller's status, which comes back as the
    // device's command control left it.
    void readTraits(HardwareTraits& traits, nQVAPALS100::tStatus& status, bool flag) override;
    void restoreSampleTraits(nQVAPALS100::tStatus& status) override;
    void restoreLaneTraits(nQVAPALS100::tStatus& status) override;
    void writeSettings(const AcquisitionSettings& settings, nQVAPALS100::tStatus& status) override;
    void writeRecordLayout(const RecordLayout& layout, nQVAPALS100::tStatus& status) override;
    void writeTriggerSamples(const TriggerSamples& samples, nQVAPALS100::tStatus& status) override;
    void writeImmediateTriggers(const ImmediateTriggers& triggers,
                                nQVAPALS100::tStatus& status) override;
    void writeInitializeFlag(std::uint8_t flag, nQVAPALS100::tStatus& status) override;
    void writeMemoryReadGrantTime(std::uint32_t clocks, nQVAPALS100::tStatus& status) override;
    void writeMemoryWriteGrantTime(std::uint32_t clocks, nQVAPALS100::tStatus& status) override;
    void unsupportedCommand(nQVAPALS100::tStatus& status) override;
    void commitPortion0(nQVAPALS100::tStatus& status, bool flag) override;
    void commitPortion1(nQVAPALS100::tStatus& status, bool flag) override;
    void commitPortion2(nQVAPALS100::tStatus& status, bool flag) override;
    void commitPortion3(nQVAPALS100::tStatus& status, bool flag) override;
    void commitInitialize(nQVAPALS100::tStatus& status, bool flag) override;
    void commitPortion4(nQVAPALS100::tStatus& status, bool flag) override;
    void commitPortion5(nQVAPALS100::tStatus& status, bool flag) override;
    void start(nQVAPALS100::tStatus& status) override;
    void stop(nQVAPALS100::tStatus& status) override;
    void abort(nQVAPALS100::tStatus& status) override;
    void requestRecordProgress(nQVAPALS100::tStatus& status) override;
    void submitRecordRequest(const RecordRequestCommand& request,
                             nQVAPALS100::tStatus& status) override;
    void readDataOverflow(bool& overflow, nQVAPALS100::tStatus& status) override;
    void readEngineFlag(bool& flag, nQVAPALS100::tStatus& status) override;

    // Transitions: each sends its command with a fresh status and throws a
    // failed one (unless another exception is propagating). fetchFifoSettingChanged
    // and prepare send nothing.
    void commitPortion0(bool flag) override;
    void commitPortion1(bool flag) override;
    void commitPortion2(bool flag) override;
    void commitPortion3(bool flag) override;
    void commitInitialize(bool flag) override;
    void commitPortion4(bool flag) override;
    void commitPortion5(bool flag) override;
    void fetchFifoSettingChanged() override {}
    void prepare() override {}
    void start() override;
    void stop() override;
    void abort() override;

private:
    CommandControlInterface* commandControl;
};

} // namespace qvmrecacq
