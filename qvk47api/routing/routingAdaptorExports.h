// The route adapter's entry points, called by the route controller: sessions
// per module, the route operations and an iterator over the module's
// terminals. Every entry that takes a status record returns at once when it
// already holds an error; no exception leaves an entry point.
#pragma once

#include <cstdint>

#include "routing/RoutingAdaptorInterface.h"
#include "support/ioNotification.h"
#include "support/status.h"

namespace qvark {

/// Builds the session of a create call.
using SessionFactory = qvroco::RoutingAdaptorSessionInterface* (*)(const char* devicePath,
                                                                   qvroco_ra_AllocateFunc allocate,
                                                                   qvroco_ra_DemotionFunc demotion,
                                                                   void* context);
/// Replaces the factory behind the create calls (the module's own by default)
/// and returns the one it replaced; lets a fault inside creation be provoked.
SessionFactory exchangeSessionFactory(SessionFactory factory) noexcept;

} // namespace qvark

using qvroco_ra_Session = qvroco::RoutingAdaptorSessionInterface;
using qvroco_ra_TerminalIterator = qvroco::TerminalIteratorInterface;

extern "C" {

QVK47API_EXPORT qvroco_ra_Session* qvroco_ra_qvk47api_createSessionWithDemotionFunc(
    const char* devicePath, qvroco_ra_AllocateFunc allocate, qvroco_ra_DemotionFunc demotion,
    void* context, qverr_Status* status);
QVK47API_EXPORT qvroco_ra_Session* qvroco_ra_qvk47api_createSession(const char* devicePath,
                                                                    qvroco_ra_AllocateFunc allocate,
                                                                    qverr_Status* status);
QVK47API_EXPORT void qvroco_ra_qvk47api_destroySession(qvroco_ra_Session* session);
QVK47API_EXPORT void qvroco_ra_qvk47api_getHandledConstraints(qvroco_ra_Session* session,
                                                              char** output, qverr_Status* status);
QVK47API_EXPORT uint32_t qvroco_ra_qvk47api_calculateRoute(qvroco_ra_Session* session,
                                                           const char* seeds,
                                                           const char* destinations,
                                                           const char* modifiers, char** output,
                                                           qverr_Status* status);
QVK47API_EXPORT void qvroco_ra_qvk47api_reserveRoute(qvroco_ra_Session* session, uint32_t ticket,
                                                     char** output, qverr_Status* status);
QVK47API_EXPORT void qvroco_ra_qvk47api_programRoute(qvroco_ra_Session* session, uint32_t ticket,
                                                     qverr_Status* status);
QVK47API_EXPORT void qvroco_ra_qvk47api_unprogramRoute(qvroco_ra_Session* session, uint32_t ticket);
QVK47API_EXPORT void qvroco_ra_qvk47api_unreserveRoute(qvroco_ra_Session* session, uint32_t ticket);
QVK47API_EXPORT void qvroco_ra_qvk47api_beginExceptionalRouteDestruction(qvroco_ra_Session* session,
                                                                         uint32_t ticket);
QVK47API_EXPORT void qvroco_ra_qvk47api_destroyRoute(qvroco_ra_Session* session, uint32_t ticket);
QVK47API_EXPORT void qvroco_ra_qvk47api_getRouteTerminalPath(qvroco_ra_Session* session,
                                                             uint32_t ticket, char** output,
                                                             qverr_Status* status);
QVK47API_EXPORT int32_t qvroco_ra_qvk47api_getAPIVersion(void);
QVK47API_EXPORT qvroco_ra_TerminalIterator*
qvroco_ra_qvk47api_getAllTerminals(qvroco_ra_Session* session, qverr_Status* status);
QVK47API_EXPORT void qvroco_ra_qvk47api_TerminalIterator_next(qvroco_ra_TerminalIterator* iterator,
                                                              qverr_Status* status);
QVK47API_EXPORT bool
qvroco_ra_qvk47api_TerminalIterator_isEnd(qvroco_ra_TerminalIterator* iterator);
QVK47API_EXPORT bool
qvroco_ra_qvk47api_TerminalIterator_getBoolAttribute(qvroco_ra_TerminalIterator* iterator,
                                                     const char* name, qverr_Status* status);
QVK47API_EXPORT const char*
qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(qvroco_ra_TerminalIterator* iterator,
                                                       const char* name, qverr_Status* status);
QVK47API_EXPORT uint32_t qvroco_ra_qvk47api_TerminalIterator_getU32Attribute(
    qvroco_ra_TerminalIterator* iterator, const char* name, qverr_Status* status);
QVK47API_EXPORT void
qvroco_ra_qvk47api_TerminalIterator_resetTerminal(qvroco_ra_TerminalIterator* iterator,
                                                  const char* state, qverr_Status* status);
QVK47API_EXPORT uint32_t qvroco_ra_qvk47api_TerminalIterator_calculateResetTerminal(
    qvroco_ra_Session* session, qvroco_ra_TerminalIterator* iterator, const char* state,
    qverr_Status* status);
QVK47API_EXPORT void
qvroco_ra_qvk47api_TerminalIterator_destroy(qvroco_ra_TerminalIterator* iterator);

} // extern "C"
