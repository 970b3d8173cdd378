// The acquisition engine's road to one module of the simulated module: the
// driver proxy, the family's command control, the engine's state-checked
// command control over it, and the status FIFO "acq.status fifo 0" into
// which tests push scripted record status messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/MRecAcqCommandControl.h"
#include "hardware/qvisl/FifoFpgaHw.h"
#include "hardware/simulatedModule.h"
#include "helpers/PayloadJson.h"
#include "qvmrecacq/EngineErrors.h"
#include "qvmrecacq/TransitionableCommandControl.h"

namespace qvtest {

class SimulatedEngine {
public:
    static constexpr std::uint32_t kStatusFifoNumber = 0;

    explicit SimulatedEngine(std::uint64_t memoryLimitBytes = 0,
                             std::uint32_t productId = QVK47_PRODUCT_ID_K47)
        : module(productId), session(module.openSession()), proxy(*qvsim_deviceSystemCalls()) {
        nQVAPALS100::tStatus status;
        proxy.open(module.devicePath().c_str(), status);
        EXPECT_EQ(status.code, 0);
        device =
            std::make_unique<qvK47API::MRecAcqCommandControl>(memoryLimitBytes, &proxy, status);
        EXPECT_EQ(status.code, 0);
        commands = std::make_unique<qvmrecacq::TransitionableCommandControl>(device.get());
        std::uint32_t index = 0;
        const std::string name = "acq.status fifo " + std::to_string(kStatusFifoNumber);
        EXPECT_EQ(QvFpgaDll_FindFifoPrivate(session, name.c_str(), QVFPGADLL_ANY_RESOURCE, &index),
                  0);
        statusFifo = std::make_unique<qvisl::FifoFpgaHw<unsigned long>>(session, index);
        qvsim_clearLog(module.resource());
    }

    /// Appends words to the status FIFO as the module would.
    void push(const std::vector<std::uint64_t>& words) {
        ASSERT_EQ(qvsim_pushStatusMessages(module.resource(), kStatusFifoNumber, words.data(),
                                           words.size()),
                  words.size());
    }
    /// Elements waiting in the status FIFO.
    std::size_t statusElements() {
        nQVAPALS100::tStatus status;
        std::size_t available = 0;
        statusFifo->read(nullptr, 0, 0, &available, status);
        EXPECT_EQ(status.code, 0);
        return available;
    }

    /// The driver requests the module received since the last clear, by method.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        for (const std::string& line : module.log()) {
            if (line.rfind("ioctl ", 0) == 0) {
                out.push_back(line.substr(6));
            }
        }
        return out;
    }
    void clearLog() { qvsim_clearLog(module.resource()); }
    /// The driver answers `request` with `driverStatus` from now on.
    void failRequest(std::uint32_t request, std::int32_t driverStatus) {
        ASSERT_EQ(qvsim_injectRequest(module.resource(), request, driverStatus, 0, 0, -1), 0);
    }

    SimulatedModule module;
    std::uint32_t session;
    atut::ProxyHelper<qvK47API::tInterfaceProxy_garnel> proxy;
    std::unique_ptr<qvK47API::MRecAcqCommandControl> device;
    std::unique_ptr<qvmrecacq::TransitionableCommandControl> commands;
    std::unique_ptr<qvisl::FifoFpgaHw<unsigned long>> statusFifo;
};

/// Runs f and checks the engine error it throws: code, constant, the source
/// the site names and the debug text (none for null) under `key`.
template <class F>
void expectEngineError(F&& f, const qvmrecacq::EngineError& error, const char* source,
                       const char* debugText, const char* key = qvmrecacq::kDebugKey) {
    const auto [code, json] = testing_payload::catchStatus(f);
    EXPECT_EQ(code, error.code);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), error.constant);
    EXPECT_EQ(payload.member("file"), source);
    EXPECT_EQ(payload.member("component"), "qvk47api");
    EXPECT_EQ(payload.member(key), debugText != nullptr ? debugText : "");
}

} // namespace qvtest
