// Sessions of the device C API for tests: a simulated module opened through
// the exported functions, or a family session over scripted hardware put into
// the device table the way an open does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "family/ScriptedAcquisition.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "rocout/session/RoCoSessionNull.h"
#include "session/DeviceApi.h"
#include "session/GarnelTarvexSession.h"

namespace testing_api {

/// Scripted hardware whose software trigger can throw or block.
class TriggerDevice : public testing_hardware::ScriptedAcquisition {
public:
    std::function<void()> onTrigger;
    void sendSoftwareTrigger(uint32_t edge) override {
        if (onTrigger)
            onTrigger();
        ScriptedAcquisition::sendSoftwareTrigger(edge);
    }
};

/// Adds a family session over `hardware` to the device table; returns its handle.
inline uint64_t addScriptedSession(const std::shared_ptr<TriggerDevice>& hardware,
                                   const char* resourceName) {
    qvK47API::DeviceSessionTable& table = qvK47API::deviceSessions();
    const std::lock_guard lock(table.getMutex());
    qvK47API::ScopeSessionPtr session(
        new qvK47API::GarnelTarvexSession(hardware, std::make_shared<rocout::RoCoSessionNull>(),
                                          resourceName, resourceName, resourceName, 0));
    session->acquire();
    return table.addSession(session.get());
}

/// A simulated K47 opened for one test and closed after it.
struct SimulatedSession {
    explicit SimulatedSession(const char* resourceName, int32_t model = QVK47_PRODUCT_ID_K47) {
        const int32_t code =
            qvK47API_OpenSimulatedSession("", resourceName, model, &handle, 0, nullptr);
        EXPECT_EQ(code, 0) << resourceName;
    }
    ~SimulatedSession() {
        if (handle != 0) {
            EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
        }
    }
    SimulatedSession(const SimulatedSession&) = delete;
    SimulatedSession& operator=(const SimulatedSession&) = delete;
    uint64_t handle = 0;
};

/// The library store's text ("" when it holds none).
inline std::string lastError(uint64_t handle) {
    const int64_t n = qvK47API_getLastErrorJSON(handle, nullptr, 0);
    if (n <= 0)
        return "";
    std::string text(static_cast<size_t>(n), '?');
    EXPECT_EQ(qvK47API_getLastErrorJSON(handle, text.data(), text.size()), n);
    text.resize(static_cast<size_t>(n - 1));
    return text;
}

} // namespace testing_api
