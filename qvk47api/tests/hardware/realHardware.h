// A real hardware object over one module of the simulated module, and what tests need around
// it: a second driver proxy onto the same module, its request log and a route controller
// that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hardware/simulatedModule.h"
#include "hardware/tInterfaceProxy_garnel.h"
#include "rocout/session/RoCoSessionInterface.h"

namespace qvtest {

/// The requests the module's driver received since its log was cleared, by method name.
inline std::vector<std::string> driverRequests(const SimulatedModule& module) {
    std::vector<std::string> out;
    for (const std::string& line : module.log()) {
        if (line.rfind("ioctl ", 0) == 0) {
            out.push_back(line.substr(6));
        }
    }
    return out;
}

/// Section `index` (0 to 8, store order) of the module's calibration flash as it stands.
inline std::vector<std::uint8_t> calFlashSection(const SimulatedModule& module,
                                                 std::uint32_t index) {
    constexpr std::uint64_t kSectionSize = 0x10000;
    constexpr std::uint64_t kFirstSection = 0x20000;
    std::vector<std::uint8_t> bytes(kSectionSize);
    EXPECT_EQ(qvsim_readWindow(module.resource(), "calFlash", kFirstSection + index * kSectionSize,
                               bytes.data(), bytes.size()),
              0);
    return bytes;
}

/// A driver proxy of the test's own onto the module's device file.
class ModuleProxy {
public:
    explicit ModuleProxy(const SimulatedModule& module) : proxy(*qvsim_deviceSystemCalls()) {
        nQVAPALS100::tStatus status;
        proxy.open(module.devicePath().c_str(), status);
        EXPECT_EQ(status.code, 0);
    }
    atut::ProxyHelper<qvK47API::tInterfaceProxy_garnel> proxy;
};

/// Records the reset announcements; `onInitiate` may throw.
class RecordingRouteSession final : public rocout::RoCoSessionInterface {
public:
    std::vector<std::string> calls;
    std::function<void()> onInitiate;
    std::function<void()> onComplete;

    void initiateDeviceReset(const char* device) override {
        calls.push_back(std::string("initiate ") + device);
        if (onInitiate) onInitiate();
    }
    void completeDeviceReset(const char* device) override {
        calls.push_back(std::string("complete ") + device);
        if (onComplete) onComplete();
    }

    rocout::RouteId calculateRoute(const char*, const char*, rocout::RouteAttributesHandle) override {
        return {};
    }
    void reserveRoute(rocout::RouteId) override {}
    void programRoute(rocout::RouteId) override {}
    void unprogramRoute(rocout::RouteId) override {}
    void unreserveRoute(rocout::RouteId) override {}
    void destroyRoute(rocout::RouteId) override {}
    void resetTerminal(const char*, const char*) override {}
    std::uint32_t calculateResetTerminal(void*, void*) override { return 0; }
    void destroyImmediateRoute(void*, void*) override {}
    rocout::TerminalContainerHandle
    getTerminalNamesAndAttributesForDevice(const char*, const std::vector<std::string>&) override {
        return {};
    }
    rocout::TerminalIterator terminalContainerBegin(rocout::TerminalContainerHandle) override {
        return {};
    }
    void terminalIteratorNext(rocout::TerminalIterator*) override {}
    bool terminalIteratorIsEnd(rocout::TerminalContainerHandle, rocout::TerminalIterator) override {
        return true;
    }
    void terminalContainerDestroy(rocout::TerminalContainerHandle) override {}
    const char* terminalIteratorGetStringAttribute(rocout::TerminalContainerHandle,
                                                   rocout::TerminalIterator, const char*) override {
        return "";
    }
    bool terminalIteratorGetBoolAttribute(rocout::TerminalContainerHandle,
                                          rocout::TerminalIterator, const char*) override {
        return false;
    }
    rocout::RouteAttributesHandle routeAttributesNew() override { return {}; }
    void routeAttributesDestroy(rocout::RouteAttributesHandle) override {}
    void routeAttributesSetCalculationTargetState(rocout::RouteAttributesHandle,
                                                  std::uint32_t) override {}
    std::int32_t validateTerminalURI(const char*) override { return 0; }
    std::int32_t areTerminalURIsEqual(const char*, const char*) override { return 0; }
};

} // namespace qvtest
