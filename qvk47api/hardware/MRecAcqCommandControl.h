// The family's acquisition command control: each command of the acquisition
// engine is one request of the kernel-driver proxy.
#pragma once

#include <cstdint>

#include "hardware/tInterfaceProxy_garnel.h"
#include "hsaiMrecacq/CommandControlInterface.h"

namespace qvK47API {

/// Sends nothing once the status holds an error and never throws (the
/// engine's callers check the status). Holds the proxy without owning it;
/// the hardware object keeps the proxy alive longer.
class MRecAcqCommandControl : public qvmrecacq::CommandControlInterface {
public:
    using Proxy = atut::ProxyHelper<tInterfaceProxy_garnel>;

    /// Hands the software memory limit (0: none) to the module unless the
    /// status already holds an error; the caller checks the status.
    MRecAcqCommandControl(std::uint64_t memoryLimitBytes, Proxy* proxy,
                          nQVAPALS100::tStatus& status);

    void readTraits(qvmrecacq::HardwareTraits& traits, nQVAPALS100::tStatus& status,
                    bool flag) override;
    void restoreSampleTraits(nQVAPALS100::tStatus& status) override;
    void restoreLaneTraits(nQVAPALS100::tStatus& status) override;
    void writeSettings(const qvmrecacq::AcquisitionSettings& settings,
                       nQVAPALS100::tStatus& status) override;
    void writeRecordLayout(const qvmrecacq::RecordLayout& layout,
                           nQVAPALS100::tStatus& status) override;
    void writeTriggerSamples(const qvmrecacq::TriggerSamples& samples,
                             nQVAPALS100::tStatus& status) override;
    void writeImmediateTriggers(const qvmrecacq::ImmediateTriggers& triggers,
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
    void submitRecordRequest(const qvmrecacq::RecordRequestCommand& request,
                             nQVAPALS100::tStatus& status) override;
    void readDataOverflow(bool& overflow, nQVAPALS100::tStatus& status) override;
    void readEngineFlag(bool& flag, nQVAPALS100::tStatus& status) override;

private:
    Proxy* proxy;
};

} // namespace qvK47API
