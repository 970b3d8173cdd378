// Route controller session of a simulated device: routes nothing.
#pragma once

#include "rocout/session/RoCoSessionInterface.h"

namespace rocout {

/// Hands out increasing route ids, ends every terminal walk at once and does
/// nothing else; the two terminal attribute getters and areTerminalURIsEqual
/// fail with -52005.
class RoCoSessionNull final : public RoCoSessionInterface {
public:
    RouteId calculateRoute(const char* source, const char* destination,
                           RouteAttributesHandle attributes) override;
    // The release and programming steps keep no record of ids, so an id that was never handed out,
    // or one already destroyed, passes without an error.
    void reserveRoute(RouteId) override {}
    void programRoute(RouteId) override {}
    void unprogramRoute(RouteId) override {}
    void unreserveRoute(RouteId) override {}
    void destroyRoute(RouteId) override {}
    void resetTerminal(const char*, const char*) override {}
    std::uint32_t calculateResetTerminal(void* first, void* second) override;
    void destroyImmediateRoute(void*, void*) override {}
    void initiateDeviceReset(const char*) override {}
    void completeDeviceReset(const char*) override {}
    TerminalContainerHandle
    getTerminalNamesAndAttributesForDevice(const char*, const std::vector<std::string>&) override {
        // Null is the regular container here, not a failure; the walk methods below ignore the
        // container they are given.
        return nullptr;
    }
    TerminalIterator terminalContainerBegin(TerminalContainerHandle) override { return nullptr; }
    // Writes through the pointer without a test, so the caller must pass a real iterator variable.
    void terminalIteratorNext(TerminalIterator* iterator) override { *iterator = nullptr; }
    // True even straight after terminalContainerBegin, so a loop that tests for the end first
    // never reaches the attribute getters, which would throw.
    bool terminalIteratorIsEnd(TerminalContainerHandle, TerminalIterator) override { return true; }
    void terminalContainerDestroy(TerminalContainerHandle) override {}
    const char* terminalIteratorGetStringAttribute(TerminalContainerHandle container,
                                                   TerminalIterator iterator,
                                                   const char* name) override;
    bool terminalIteratorGetBoolAttribute(TerminalContainerHandle container,
                                          TerminalIterator iterator, const char* name) override;
    // Null is a usable handle in this class: the setter and the destroy method below ignore it.
    RouteAttributesHandle routeAttributesNew() override { return nullptr; }
    void routeAttributesDestroy(RouteAttributesHandle) override {}
    void routeAttributesSetCalculationTargetState(RouteAttributesHandle, std::uint32_t) override {}
    // Gives 0 for every text, null included; nothing is parsed.
    std::int32_t validateTerminalURI(const char*) override { return 0; }
    std::int32_t areTerminalURIsEqual(const char* first, const char* second) override;

private:
    // A plain integer without locking: concurrent calls to the two calculate methods need a lock
    // held by the caller.
    std::uint32_t m_routeCounter = 0;
};

} // namespace rocout
