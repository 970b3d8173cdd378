/// Route adapter entry points of libqvk47api (version 3), called by a signal
/// route controller: one session per module, route calculation, reservation and
/// programming, the terminals along a route, and an iterator over the module's
/// terminals. Requests and answers are JSON texts; routes are named by 32-bit
/// tickets the module's driver assigns.
///
/// Every function that takes a status record (qvK47API.h; null allowed) returns
/// at once, changing nothing, when the record already holds an error or has no
/// reallocate callback; a failure is merged into the record (out of memory:
/// -52000) and the function returns null, 0 or false. The functions without a
/// record (unprogramRoute, unreserveRoute, beginExceptionalRouteDestruction,
/// destroyRoute) drop their failures: the route stays as the driver left it.
///
/// Pointers that may be null: every status record, the demotion function and
/// its context, the request texts of calculateRoute (read as empty), and the
/// session or iterator given to destroySession, TerminalIterator_destroy and
/// TerminalIterator_isEnd (which then answers true). Every other pointer
/// (sessions, iterators, the allocator, output variables, attribute names and
/// states) is required: a null one is refused with -52005 and a text naming it.
#pragma once

#include "qvK47API.h"

#ifdef __cplusplus
extern "C" {
#endif

/// A route adapter session of one module.
typedef struct qvroco_ra_Session qvroco_ra_Session;
/// An iterator over the terminals of a session's module.
typedef struct qvroco_ra_TerminalIterator qvroco_ra_TerminalIterator;

/// The controller's allocator for every text handed back: (the pointer the
/// output variable holds, the size needed) -> the buffer, or null (then the
/// call fails with -52000 and the output variable holds null). The controller
/// owns and frees every buffer handed back.
typedef void* (*qvroco_ra_AllocateFunc)(void* previous, size_t size);

/// The controller's demotion function: (its context, the event 101, a fresh
/// status record); called once for each demotion the module's driver reports,
/// on the session's own notification thread; its result and the record are
/// ignored. Destroying the session from inside it is allowed: the session goes
/// once the function has returned, on that thread.
///
/// The library stays loaded once loaded (dlclose does not unmap it), so the
/// controller may unload it whenever no call into it is in progress, also
/// right after destroying a session from its demotion function. A process
/// that exits meanwhile waits for that session's destruction to end.
typedef int32_t (*qvroco_ra_DemotionFunc)(void* context, int32_t event, qverr_Status* status);

/// Opens a session on the module's device file `devicePath` (at most 256
/// characters); `demotion` may be null. Null on failure.
QVK47API_EXPORT qvroco_ra_Session* qvroco_ra_qvk47api_createSessionWithDemotionFunc(
    const char* devicePath, qvroco_ra_AllocateFunc allocate, qvroco_ra_DemotionFunc demotion,
    void* context, qverr_Status* status);
/// The same without a demotion function.
QVK47API_EXPORT qvroco_ra_Session* qvroco_ra_qvk47api_createSession(const char* devicePath,
                                                                    qvroco_ra_AllocateFunc allocate,
                                                                    qverr_Status* status);
/// Destroys the session (null is ignored); its iterators must be destroyed first.
/// Routes stay in the driver.
QVK47API_EXPORT void qvroco_ra_qvk47api_destroySession(qvroco_ra_Session* session);
/// Hands back the JSON array of the route constraints the session understands.
QVK47API_EXPORT void qvroco_ra_qvk47api_getHandledConstraints(qvroco_ra_Session* session,
                                                              char** output, qverr_Status* status);
/// Calculates routes from the seeds to the destinations (JSON texts) and hands
/// back the candidates; returns the driver's result word.
QVK47API_EXPORT uint32_t qvroco_ra_qvk47api_calculateRoute(qvroco_ra_Session* session,
                                                           const char* seeds,
                                                           const char* destinations,
                                                           const char* modifiers, char** output,
                                                           qverr_Status* status);
/// Reserves the route; when its terminals are held (-89137) hands back the holders.
QVK47API_EXPORT void qvroco_ra_qvk47api_reserveRoute(qvroco_ra_Session* session, uint32_t ticket,
                                                     char** output, qverr_Status* status);
QVK47API_EXPORT void qvroco_ra_qvk47api_programRoute(qvroco_ra_Session* session, uint32_t ticket,
                                                     qverr_Status* status);
QVK47API_EXPORT void qvroco_ra_qvk47api_unprogramRoute(qvroco_ra_Session* session, uint32_t ticket);
QVK47API_EXPORT void qvroco_ra_qvk47api_unreserveRoute(qvroco_ra_Session* session, uint32_t ticket);
/// Sends nothing to the driver.
QVK47API_EXPORT void qvroco_ra_qvk47api_beginExceptionalRouteDestruction(qvroco_ra_Session* session,
                                                                         uint32_t ticket);
QVK47API_EXPORT void qvroco_ra_qvk47api_destroyRoute(qvroco_ra_Session* session, uint32_t ticket);
/// Hands back the JSON array of the names of the terminals along the route.
QVK47API_EXPORT void qvroco_ra_qvk47api_getRouteTerminalPath(qvroco_ra_Session* session,
                                                             uint32_t ticket, char** output,
                                                             qverr_Status* status);
/// 3.
QVK47API_EXPORT int32_t qvroco_ra_qvk47api_getAPIVersion(void);
/// A new iterator on the module's first terminal.
QVK47API_EXPORT qvroco_ra_TerminalIterator*
qvroco_ra_qvk47api_getAllTerminals(qvroco_ra_Session* session, qverr_Status* status);
QVK47API_EXPORT void qvroco_ra_qvk47api_TerminalIterator_next(qvroco_ra_TerminalIterator* iterator,
                                                              qverr_Status* status);
/// True past the last terminal.
QVK47API_EXPORT bool
qvroco_ra_qvk47api_TerminalIterator_isEnd(qvroco_ra_TerminalIterator* iterator);
/// Attributes of the current terminal by exact name: "isExternal", "isOwned",
/// "isAlias", "isMaskedOut"; "name", "visibility", "busType", "busName",
/// "canonicalName" (texts that live as long as the library); "busLine", "id".
/// Another name fails with -50003.
QVK47API_EXPORT bool
qvroco_ra_qvk47api_TerminalIterator_getBoolAttribute(qvroco_ra_TerminalIterator* iterator,
                                                     const char* name, qverr_Status* status);
QVK47API_EXPORT const char*
qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(qvroco_ra_TerminalIterator* iterator,
                                                       const char* name, qverr_Status* status);
QVK47API_EXPORT uint32_t qvroco_ra_qvk47api_TerminalIterator_getU32Attribute(
    qvroco_ra_TerminalIterator* iterator, const char* name, qverr_Status* status);
/// Resets the current terminal to "default" or "floating" (another state: -50003).
QVK47API_EXPORT void
qvroco_ra_qvk47api_TerminalIterator_resetTerminal(qvroco_ra_TerminalIterator* iterator,
                                                  const char* state, qverr_Status* status);
/// Calculates the route that resets the iterator's current terminal to `state`
/// ("default" or "floating"); returns its ticket.
QVK47API_EXPORT uint32_t qvroco_ra_qvk47api_TerminalIterator_calculateResetTerminal(
    qvroco_ra_Session* session, qvroco_ra_TerminalIterator* iterator, const char* state,
    qverr_Status* status);
/// Destroys the iterator (null is ignored).
QVK47API_EXPORT void
qvroco_ra_qvk47api_TerminalIterator_destroy(qvroco_ra_TerminalIterator* iterator);

#ifdef __cplusplus
} // extern "C"
#endif
