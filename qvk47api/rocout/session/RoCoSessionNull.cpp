/*
 * Supplies the simulated session's answers that are more than an empty body: both calculate
 * methods draw from one counter, and three terminal queries always raise kErrorPlatformLoad.
 */
#include "rocout/session/RoCoSessionNull.h"

#include "support/exception.h"

namespace rocout {
namespace {

// The sites these failures have always been reported with.
constexpr const char* kSource = "rocout/session/RoCoSessionNull";
const qverr_ErrorSite kStringAttributeSite{kSource, 148, "qvk47api", "-52005"};
const qverr_ErrorSite kBoolAttributeSite{kSource, 153, "qvk47api", "-52005"};
const qverr_ErrorSite kUriEqualSite{kSource, 173, "qvk47api", "-52005"};

} // namespace

// The counter is raised before it is returned, so the first id is 1. The arguments are not looked
// at, and null texts are accepted.
RouteId RoCoSessionNull::calculateRoute(const char*, const char*, RouteAttributesHandle) {
    return ++m_routeCounter;
}

// Shares the counter with calculateRoute: a route, a reset and another route get 1, 2 and 3.
std::uint32_t RoCoSessionNull::calculateResetTerminal(void*, void*) {
    return ++m_routeCounter;
}

const char* RoCoSessionNull::terminalIteratorGetStringAttribute(TerminalContainerHandle,
                                                                TerminalIterator, const char*) {
    qverr::raise(qverr::kErrorPlatformLoad, &kStringAttributeSite);
}

bool RoCoSessionNull::terminalIteratorGetBoolAttribute(TerminalContainerHandle, TerminalIterator,
                                                       const char*) {
    qverr::raise(qverr::kErrorPlatformLoad, &kBoolAttributeSite);
}

std::int32_t RoCoSessionNull::areTerminalURIsEqual(const char*, const char*) {
    qverr::raise(qverr::kErrorPlatformLoad, &kUriEqualSite);
}

} // namespace rocout
