/*
 * Forwards route, terminal and device reset calls to functions bound from a dynamically loaded
 * library, and turns the status records they fill into exceptions. The outcome of loading and
 * binding is kept in m_loadStatus, and later calls raise it through loadFailed(). Controller
 * sessions are created on first use: m_main serves route and terminal calls, m_reset serves device
 * resets, while container, iterator and attributes calls need just the loaded library. While
 * another exception propagates, failures are dropped instead, and methods then skip the controller
 * or return a fallback such as null or 0.
 */
#include "rocout/session/RoCoSession.h"

#include <type_traits>

#include "support/dynlib.h"
#include "support/exception.h"

namespace rocout {
namespace {

// Calls f with a fresh status record and raises a failure it reports. A
// warning is dropped, and so is a failure while another exception
// propagates: then the controller's result is returned.
template <class F> auto controllerCall(F&& f) {
    qverr_Status status;
    qverr_Status_init(&status);
    // A void result cannot be stored in a variable, so calls without a result take a branch of
    // their own.
    if constexpr (std::is_void_v<decltype(f(&status))>) {
        f(&status);
        qverr::throwIfError(&status);
    } else {
        // The result is held until the status has been checked. When the check throws, the caller
        // gets no value, which is why Route::calculate keeps its old id after a failed
        // calculation.
        auto result = f(&status);
        qverr::throwIfError(&status);
        return result;
    }
}

} // namespace

RoCoSession::RoCoSession() : RoCoSession(kLibraryName) {}

// Members are initialised in the order of their declaration, not of this list: m_loadStatus has to
// be declared before m_library, which reports into it, and m_library before m_table, which points
// into it. Loading and binding share the one status record, so loadFailed() covers both.
RoCoSession::RoCoSession(const char* library)
    : m_loadStatus{0, 0, qverr_Status_defaultReallocate, nullptr},
      m_library(qvdynlib_load(library, qvdynlib_kImmediateGlobal, &m_loadStatus)),
      m_table(&m_library.interface()) {
    qvrocoapi::dynlib::bindRoCoLib(m_library.handle(), m_library.interface().table(), &m_loadStatus,
                                   "", "");
}

RoCoSession::~RoCoSession() {
    // Sessions have to be destroyed here, in the body, while the library is still loaded. The
    // check keeps destroySession from being called when it was never bound.
    if (m_table->isBound(qvrocoapi::dynlib::k_destroySession)) {
        if (m_main)
            m_table->destroySession(m_main);
        if (m_reset)
            m_table->destroySession(m_reset);
    }
    qverr_Status_release(&m_loadStatus);
    // m_library closes the library afterwards.
}

// Negative codes count as failure; zero and positive codes let the call go on. A failure normally
// leaves here as an exception, and true is returned when throwIfError drops it because another
// exception is propagating. Callers therefore still need their fallback return.
bool RoCoSession::loadFailed() const {
    if (m_loadStatus.code >= 0)
        return false;
    // The check runs on a copy, so the stored failure stays in place and later calls report it
    // again. If copying fails, the code alone is carried over, which is enough to raise the
    // failure.
    qverr_Status copy;
    qverr_Status_init(&copy);
    if (!qverr_Status_copy(&copy, &m_loadStatus))
        qverr_Status_setCode(&copy, m_loadStatus.code);
    qverr::throwIfError(&copy);
    return true;
}

// Takes the member by reference, so one function serves both m_main and m_reset and fills in
// whichever is still null. An existing handle is returned at once, without looking at the load
// status again. The result can be null while another exception propagates, so callers test it
// before use.
qvrocoapi::SessionHandle RoCoSession::session(qvrocoapi::SessionHandle& handle) {
    if (handle)
        return handle;
    if (loadFailed())
        return nullptr;
    qverr_Status status;
    qverr_Status_init(&status);
    qvrocoapi::SessionHandle created = m_table->createSession(&status);
    // A failed creation leaves the handle null so that the next call tries again.
    if (status.code >= 0)
        handle = created;
    // Checked after the handle is stored: a warning, with a code above 0, keeps the new session,
    // while a code such as -1 leaves the handle null and throws.
    qverr::throwIfError(&status);
    return handle;
}

// Returns 0 without asking the controller when there is no session. Otherwise the id comes from
// the controller and is what the other route calls expect.
RouteId RoCoSession::calculateRoute(const char* source, const char* destination,
                                    RouteAttributesHandle attributes) {
    auto s = session(m_main);
    if (!s)
        return 0;
    return controllerCall([&](qverr_Status* st) {
        return m_table->calculateRoute(s, source, destination, attributes, st);
    });
}

void RoCoSession::reserveRoute(RouteId route) {
    if (auto s = session(m_main))
        controllerCall([&](qverr_Status* st) { m_table->reserveRoute(s, route, st); });
}

void RoCoSession::programRoute(RouteId route) {
    if (auto s = session(m_main))
        controllerCall([&](qverr_Status* st) { m_table->programRoute(s, route, st); });
}

void RoCoSession::unprogramRoute(RouteId route) {
    if (auto s = session(m_main))
        controllerCall([&](qverr_Status* st) { m_table->unprogramRoute(s, route, st); });
}

void RoCoSession::unreserveRoute(RouteId route) {
    if (auto s = session(m_main))
        controllerCall([&](qverr_Status* st) { m_table->unreserveRoute(s, route, st); });
}

// Also reached from ~Route, possibly during unwinding; without a session the call is then skipped
// quietly.
void RoCoSession::destroyRoute(RouteId route) {
    if (auto s = session(m_main))
        controllerCall([&](qverr_Status* st) { m_table->destroyRoute(s, route, st); });
}

void RoCoSession::resetTerminal(const char* terminal, const char* kind) {
    if (auto s = session(m_main))
        controllerCall([&](qverr_Status* st) { m_table->resetTerminal(s, terminal, kind, st); });
}

std::uint32_t RoCoSession::calculateResetTerminal(void* first, void* second) {
    auto s = session(m_main);
    if (!s)
        return 0;
    return controllerCall(
        [&](qverr_Status* st) { return m_table->calculateResetTerminal(s, first, second, st); });
}

void RoCoSession::destroyImmediateRoute(void* first, void* second) {
    if (auto s = session(m_main))
        controllerCall(
            [&](qverr_Status* st) { m_table->destroyImmediateRoute(s, first, second, st); });
}

void RoCoSession::initiateDeviceReset(const char* device) {
    // Every reset runs on a controller session of its own.
    // A session exists only when the library was loaded and bound.
    if (m_reset) {
        m_table->destroySession(m_reset);
        // Cleared so that session() below creates a new session. With the old value left in place,
        // the destroyed handle would be used again here and destroyed a second time later. If
        // creation fails, m_reset stays null.
        m_reset = nullptr;
    }
    if (auto s = session(m_reset))
        controllerCall([&](qverr_Status* st) { m_table->initiateDeviceReset(s, device, st); });
}

// Continues on the session that initiateDeviceReset opened, and creates one if there is none. The
// session stays open afterwards, until the next reset starts or this object is destroyed.
void RoCoSession::completeDeviceReset(const char* device) {
    if (auto s = session(m_reset))
        controllerCall([&](qverr_Status* st) { m_table->completeDeviceReset(s, device, st); });
}

TerminalContainerHandle RoCoSession::getTerminalNamesAndAttributesForDevice(
    const char* device, const std::vector<std::string>& attributeNames) {
    // These pointers refer to the strings in attributeNames, so they are valid for this call as
    // long as the caller's vector is unchanged.
    std::vector<const char*> names;
    names.reserve(attributeNames.size() + 1);
    for (const std::string& name : attributeNames)
        names.push_back(name.c_str());
    // The list carries no length; a null entry ends it. Two names give three entries, and an empty
    // vector gives just the null.
    names.push_back(nullptr);
    auto s = session(m_main);
    if (!s)
        return nullptr;
    return controllerCall([&](qverr_Status* st) {
        return m_table->getTerminalNamesAndAttributesForDevice(s, device, names.data(), st);
    });
}

TerminalIterator RoCoSession::terminalContainerBegin(TerminalContainerHandle container) {
    // Container and iterator functions take no session handle, so the load check alone guards the
    // table. This one takes no status record either, so there is no failure to raise after the
    // call.
    if (loadFailed())
        return nullptr;
    return m_table->TerminalContainer_begin(container);
}

void RoCoSession::terminalIteratorNext(TerminalIterator* iterator) {
    if (loadFailed())
        return;
    m_table->TerminalIterator_next(iterator);
}

bool RoCoSession::terminalIteratorIsEnd(TerminalContainerHandle container,
                                        TerminalIterator iterator) {
    if (loadFailed())
        return true;
    return m_table->TerminalIterator_isEnd(container, iterator);
}

void RoCoSession::terminalContainerDestroy(TerminalContainerHandle container) {
    if (loadFailed())
        return;
    m_table->TerminalContainer_destroy(container);
}

const char* RoCoSession::terminalIteratorGetStringAttribute(TerminalContainerHandle container,
                                                            TerminalIterator iterator,
                                                            const char* name) {
    if (loadFailed())
        return nullptr;
    return controllerCall([&](qverr_Status* st) {
        return m_table->TerminalIterator_getStringAttribute(container, iterator, name, st);
    });
}

bool RoCoSession::terminalIteratorGetBoolAttribute(TerminalContainerHandle container,
                                                   TerminalIterator iterator, const char* name) {
    if (loadFailed())
        return false;
    return controllerCall([&](qverr_Status* st) {
        return m_table->TerminalIterator_getBoolAttribute(container, iterator, name, st);
    });
}

RouteAttributesHandle RoCoSession::routeAttributesNew() {
    if (loadFailed())
        return nullptr;
    return controllerCall([&](qverr_Status* st) { return m_table->RouteAttributes_new(st); });
}

void RoCoSession::routeAttributesDestroy(RouteAttributesHandle attributes) {
    // Can throw the stored load failure; ~ScopedRouteAttributes catches it.
    if (loadFailed())
        return;
    m_table->RouteAttributes_destroy(attributes);
}

void RoCoSession::routeAttributesSetCalculationTargetState(RouteAttributesHandle attributes,
                                                           std::uint32_t state) {
    if (loadFailed())
        return;
    controllerCall([&](qverr_Status* st) {
        m_table->RouteAttributes_setCalculationTargetState(attributes, state, st);
    });
}

std::int32_t RoCoSession::validateTerminalURI(const char* terminal) {
    // The 0 returned without a session does not come from the controller.
    auto s = session(m_main);
    if (!s)
        return 0;
    return controllerCall(
        [&](qverr_Status* st) { return m_table->validateTerminalURI(s, terminal, st); });
}

std::int32_t RoCoSession::areTerminalURIsEqual(const char* first, const char* second) {
    auto s = session(m_main);
    if (!s)
        return 0;
    return controllerCall(
        [&](qverr_Status* st) { return m_table->areTerminalURIsEqual(s, first, second, st); });
}

} // namespace rocout
