// Route controller session of a real device, over the controller library.
#pragma once

#include "rocout/dynlib/AutoLib.h"
#include "rocout/dynlib/RoCoLib.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "support/status.h"

namespace rocout {

/// Loads "libqvrocoapi.so.1" when constructed. A missing library or symbol
/// does not fail the construction: every operation that needs the controller
/// throws the stored -52005 instead. Controller sessions are created on first
/// need. Not synchronised: callers hold the device session's mutex.
class RoCoSession final : public RoCoSessionInterface {
public:
    static constexpr const char* kLibraryName = "libqvrocoapi.so.1";

    RoCoSession();
    /// Loads the controller from another file name or path (tests use it to
    /// pick a variant of the library).
    explicit RoCoSession(const char* library);
    RoCoSession(const RoCoSession&) = delete;
    RoCoSession& operator=(const RoCoSession&) = delete;
    ~RoCoSession() override;

    RouteId calculateRoute(const char* source, const char* destination,
                           RouteAttributesHandle attributes) override;
    void reserveRoute(RouteId route) override;
    void programRoute(RouteId route) override;
    void unprogramRoute(RouteId route) override;
    void unreserveRoute(RouteId route) override;
    void destroyRoute(RouteId route) override;
    void resetTerminal(const char* terminal, const char* kind) override;
    std::uint32_t calculateResetTerminal(void* first, void* second) override;
    void destroyImmediateRoute(void* first, void* second) override;
    void initiateDeviceReset(const char* device) override;
    void completeDeviceReset(const char* device) override;
    TerminalContainerHandle
    getTerminalNamesAndAttributesForDevice(const char* device,
                                           const std::vector<std::string>& attributeNames) override;
    TerminalIterator terminalContainerBegin(TerminalContainerHandle container) override;
    void terminalIteratorNext(TerminalIterator* iterator) override;
    bool terminalIteratorIsEnd(TerminalContainerHandle container,
                               TerminalIterator iterator) override;
    void terminalContainerDestroy(TerminalContainerHandle container) override;
    const char* terminalIteratorGetStringAttribute(TerminalContainerHandle container,
                                                   TerminalIterator iterator,
                                                   const char* name) override;
    bool terminalIteratorGetBoolAttribute(TerminalContainerHandle container,
                                          TerminalIterator iterator, const char* name) override;
    RouteAttributesHandle routeAttributesNew() override;
    void routeAttributesDestroy(RouteAttributesHandle attributes) override;
    void routeAttributesSetCalculationTargetState(RouteAttributesHandle attributes,
                                                  std::uint32_t state) override;
    std::int32_t validateTerminalURI(const char* terminal) override;
    std::int32_t areTerminalURIsEqual(const char* first, const char* second) override;

    /// Result of loading and binding the library (code 0 when both worked).
    const qverr_Status& loadStatus() const noexcept { return m_loadStatus; }

private:
    /// Throws a copy of the load error. Returns true when the error exists but
    /// could not be thrown because another exception is propagating: the
    /// caller must then not touch the table.
    bool loadFailed() const;
    /// The session in `handle`, created on first need; null only when the
    /// creation failed while another exception was propagating.
    qvrocoapi::SessionHandle session(qvrocoapi::SessionHandle& handle);

    qvrocoapi::SessionHandle m_main = nullptr;
    qvrocoapi::SessionHandle m_reset = nullptr;
    qverr_Status m_loadStatus;
    qvdynlib::AutoLibWithInterface<qvrocoapi::dynlib::RoCoLib> m_library;
    qvrocoapi::dynlib::RoCoLibInterface* m_table;
};

} // namespace rocout
