/*
 * Puts a plain C interface over the C++ session and iterator objects of the route adapter. An
 * entry that works on a handle turns it back into its interface, checks the pointers it needs and
 * forwards the call inside a wrapper that stops exceptions at the C boundary. With a status record
 * a failure is written there and a zero, false or null result comes back; without one it is
 * dropped. A session comes from a create call and ends in destroySession, while the iterators from
 * getAllTerminals are deleted on their own.
 */
#include "routing/routingAdaptorExports.h"

#include <atomic>
#include <new>

#include "routing/ARKRoutingAdaptor.h"
#include "routing/RoutingErrors.h"
#include "support/exception.h"
#include "support/libraryCalls.h"
#include "support/qvapal_status.h"

namespace qvark {
namespace {

constexpr std::int32_t kAPIVersion = 3;

// Default target of gSessionFactory. The raw pointer travels through the create entry to the C
// caller, who gives it back through destroySession.
qvroco::RoutingAdaptorSessionInterface* createModuleSession(const char* devicePath,
                                                            qvroco_ra_AllocateFunc allocate,
                                                            qvroco_ra_DemotionFunc demotion,
                                                            void* context) {
    // The allocation is given back when construction throws.
    return new ARKRoutingAdaptorSession(devicePath, allocate, demotion, context);
}

// Never null, because exchangeSessionFactory swaps a null for the default. Atomic, so a create
// call on another thread sees either the old factory or the new one.
std::atomic<SessionFactory> gSessionFactory{&createModuleSession};

const qverr_ErrorSite kMemoryFullSite{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                      "nQVAPALS100::tStatus::kMemoryFull"};
const qverr_ErrorSite kInternalSite{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                    "qvapalerr_softwareFaultAPALInternalUseOnly"};
// Holds the addresses of the two sites above, so they must live as long as this object does.
const atat::ExceptionCodes kEntryCodes{
    static_cast<std::int32_t>(qvapalerr_memoryFull), &kMemoryFullSite,
    static_cast<std::int32_t>(qvapalerr_softwareFaultAPALInternalUseOnly), &kInternalSite};

// An entry with a status record: nothing when it already holds an error, or
// when it has no reallocate callback to grow its payload with (left untouched);
// whatever the operation throws ends in the record.
template <class R, class Operation>
R guarded(qverr_Status* status, R fallback, Operation&& operation) noexcept {
    // Only negative codes are errors: a record holding -52005 from an earlier call skips the
    // operation, while one holding 0 or a positive code lets it run. A null record does not stop
    // the operation either.
    if (status != nullptr && (status->code < 0 || status->reallocate == nullptr)) {
        return fallback;
    }
    try {
        return operation();
    } catch (...) {
        // The exception is not passed as an argument, so this call has to stay inside the catch
        // block, where it is still the current one.
        atat::translateException(status, kEntryCodes);
    }
    return fallback;
}

// The dummy 0 gives guarded a result type to deduce, so entries without a result share the same
// checks and the same translation.
template <class Operation> void guardedVoid(qverr_Status* status, Operation&& operation) noexcept {
    guarded(status, 0, [&] {
        operation();
        return 0;
    });
}

// An entry without a record: failures are dropped, the route stays as the
// driver left it.
template <class Operation> void dropping(Operation&& operation) noexcept {
    // The function is noexcept, so an exception getting past this catch would end the process. A
    // null session given to unprogramRoute, for example, raises -52005 in sessionOf, is swallowed
    // here, and the call returns with nothing done.
    try {
        operation();
    } catch (...) {
    }
}

// A pointer the entry cannot do without: null is refused with -52005 naming it.
void require(bool given, const char* text) {
    // Refuses by throwing, so it must be called within guarded, dropping or another try block,
    // never directly in the body of an entry.
    if (!given) {
        qverr::raiseWithDebugText(static_cast<std::int32_t>(qvapalerr_invalidParameter),
                                  QVERR_SITE(qvapalerr_invalidParameter), kDebugMember, text);
    }
}

// The objects behind the public header's handles; a null handle is refused.
qvroco::RoutingAdaptorSessionInterface* sessionOf(qvroco_ra_Session* session) {
    // Must precede the cast: a null pointer stays null through static_cast and would fail only at
    // the member call. The cast itself is unchecked, so the handle has to be one that a create
    // call returned.
    require(session != nullptr, "session is null");
    return static_cast<qvroco::RoutingAdaptorSessionInterface*>(session);
}
qvroco::TerminalIteratorInterface* iteratorOf(qvroco_ra_TerminalIterator* iterator) {
    require(iterator != nullptr, "iterator is null");
    return static_cast<qvroco::TerminalIteratorInterface*>(iterator);
}
// Looks only at the pointer to the caller's buffer pointer; what that buffer pointer holds is not
// examined.
void requireOutput(char** output) {
    require(output != nullptr, "output is null");
}

} // namespace

// Null restores the module's own factory. Sessions already built are unaffected, as the factory is
// read only while one is being created.
SessionFactory exchangeSessionFactory(SessionFactory factory) noexcept {
    return gSessionFactory.exchange(factory != nullptr ? factory : &createModuleSession);
}

} // namespace qvark

using qvark::dropping;
using qvark::guarded;
using qvark::guardedVoid;
using qvark::iteratorOf;
using qvark::require;
using qvark::requireOutput;
using qvark::sessionOf;

extern "C" {

qvroco_ra_Session* qvroco_ra_qvk47api_createSessionWithDemotionFunc(const char* devicePath,
                                                                    qvroco_ra_AllocateFunc allocate,
                                                                    qvroco_ra_DemotionFunc demotion,
                                                                    void* context,
                                                                    qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, static_cast<qvroco_ra_Session*>(nullptr)));
    return guarded(status, static_cast<qvroco_ra_Session*>(nullptr), [&] {
        // Checked before the factory runs, so a refusal leaves no session to destroy. The device
        // path, demotion function and context go on unchecked.
        require(allocate != nullptr, "allocate is null");
        return qvark::gSessionFactory.load()(devicePath, allocate, demotion, context);
    });
}

qvroco_ra_Session* qvroco_ra_qvk47api_createSession(const char* devicePath,
                                                    qvroco_ra_AllocateFunc allocate,
                                                    qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, static_cast<qvroco_ra_Session*>(nullptr)));
    // A null demotion function and context stand for a session without demotion callbacks; the
    // checks and the translation of exceptions happen in the called entry.
    return qvroco_ra_qvk47api_createSessionWithDemotionFunc(devicePath, allocate, nullptr, nullptr,
                                                            status);
}

void qvroco_ra_qvk47api_destroySession(qvroco_ra_Session* session) {
    QV_LIBRARY_CALL();
    dropping([&] {
        // A null session is accepted quietly, without raising an exception merely to drop it.
        if (session != nullptr) {
            sessionOf(session)->destroy();
        }
    });
}

void qvroco_ra_qvk47api_getHandledConstraints(qvroco_ra_Session* session, char** output,
                                              qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status));
    guardedVoid(status, [&] {
        // Runs before sessionOf, so when both pointers are null the record names the output.
        requireOutput(output);
        sessionOf(session)->getHandledConstraints(output);
    });
}

uint32_t qvroco_ra_qvk47api_calculateRoute(qvroco_ra_Session* session, const char* seeds,
                                           const char* destinations, const char* modifiers,
                                           char** output, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, std::uint32_t{0}));
    return guarded(status, std::uint32_t{0}, [&] {
        requireOutput(output);
        // Seeds, destinations and modifiers are passed on without a null check. A result of 0 can
        // be the fallback of a failed call, so the record has to be consulted.
        return sessionOf(session)->calculateRoute(seeds, destinations, modifiers, output);
    });
}

void qvroco_ra_qvk47api_reserveRoute(qvroco_ra_Session* session, uint32_t ticket, char** output,
                                     qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status));
    guardedVoid(status, [&] {
        requireOutput(output);
        sessionOf(session)->reserveRoute(ticket, output);
    });
}

void qvroco_ra_qvk47api_programRoute(qvroco_ra_Session* session, uint32_t ticket,
                                     qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status));
    guardedVoid(status, [&] { sessionOf(session)->programRoute(ticket); });
}

void qvroco_ra_qvk47api_unprogramRoute(qvroco_ra_Session* session, uint32_t ticket) {
    QV_LIBRARY_CALL();
    dropping([&] { sessionOf(session)->unprogramRoute(ticket); });
}

void qvroco_ra_qvk47api_unreserveRoute(qvroco_ra_Session* session, uint32_t ticket) {
    QV_LIBRARY_CALL();
    dropping([&] { sessionOf(session)->unreserveRoute(ticket); });
}

void qvroco_ra_qvk47api_beginExceptionalRouteDestruction(qvroco_ra_Session* session,
                                                         uint32_t ticket) {
    QV_LIBRARY_CALL();
    dropping([&] { sessionOf(session)->beginExceptionalRouteDestruction(ticket); });
}

void qvroco_ra_qvk47api_destroyRoute(qvroco_ra_Session* session, uint32_t ticket) {
    QV_LIBRARY_CALL();
    dropping([&] { sessionOf(session)->destroyRoute(ticket); });
}

void qvroco_ra_qvk47api_getRouteTerminalPath(qvroco_ra_Session* session, uint32_t ticket,
                                             char** output, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status));
    guardedVoid(status, [&] {
        requireOutput(output);
        sessionOf(session)->getRouteTerminalPath(ticket, output);
    });
}

int32_t qvroco_ra_qvk47api_getAPIVersion(void) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloading);
    return qvark::kAPIVersion;
}

qvroco_ra_TerminalIterator* qvroco_ra_qvk47api_getAllTerminals(qvroco_ra_Session* session,
                                                               qverr_Status* status) {
    QV_LIBRARY_CALL(
        ::qvsupport::refusedCall(status, static_cast<qvroco_ra_TerminalIterator*>(nullptr)));
    // The iterator belongs to the caller, who frees it with TerminalIterator_destroy;
    // destroySession is not given it.
    return guarded(status, static_cast<qvroco_ra_TerminalIterator*>(nullptr),
                   [&] { return sessionOf(session)->getAllTerminals(); });
}

void qvroco_ra_qvk47api_TerminalIterator_next(qvroco_ra_TerminalIterator* iterator,
                                              qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status));
    guardedVoid(status, [&] { iteratorOf(iterator)->next(); });
}

bool qvroco_ra_qvk47api_TerminalIterator_isEnd(qvroco_ra_TerminalIterator* iterator) {
    QV_LIBRARY_CALL(false);
    // Failure has to give true here, unlike the false of the attribute getter: a null iterator
    // raises in iteratorOf and reads as ended, so a loop running until the end stops.
    try {
        return iteratorOf(iterator)->isEnd();
    } catch (...) {
        // An iterator that cannot tell has nothing more to give.
        return true;
    }
}

bool qvroco_ra_qvk47api_TerminalIterator_getBoolAttribute(qvroco_ra_TerminalIterator* iterator,
                                                          const char* name, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, false));
    return guarded(status, false,
                   [&] {
        require(name != nullptr, "name is null");
        // The record is also handed to the iterator, so an error can reach it without an
        // exception. False may be the attribute's value or the fallback; the record tells which.
        return iteratorOf(iterator)->getBoolAttribute(name, status);
    });
}

const char*
qvroco_ra_qvk47api_TerminalIterator_getStringAttribute(qvroco_ra_TerminalIterator* iterator,
                                                       const char* name, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, static_cast<const char*>(nullptr)));
    return guarded(status, static_cast<const char*>(nullptr),
                   [&] {
        require(name != nullptr, "name is null");
        // Null is the fallback after an exception, so check the record before using the text.
        return iteratorOf(iterator)->getStringAttribute(name, status);
    });
}

uint32_t qvroco_ra_qvk47api_TerminalIterator_getU32Attribute(qvroco_ra_TerminalIterator* iterator,
                                                             const char* name,
                                                             qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, std::uint32_t{0}));
    return guarded(status, std::uint32_t{0},
                   [&] {
        require(name != nullptr, "name is null");
        return iteratorOf(iterator)->getU32Attribute(name, status);
    });
}

void qvroco_ra_qvk47api_TerminalIterator_resetTerminal(qvroco_ra_TerminalIterator* iterator,
                                                       const char* state, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status));
    guardedVoid(status, [&] {
        require(state != nullptr, "state is null");
        iteratorOf(iterator)->resetTerminal(state, status);
    });
}

uint32_t qvroco_ra_qvk47api_TerminalIterator_calculateResetTerminal(
    qvroco_ra_Session* session, qvroco_ra_TerminalIterator* iterator, const char* state,
    qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, std::uint32_t{0}));
    return guarded(status, std::uint32_t{0}, [&] {
        require(state != nullptr, "state is null");
        // The session is resolved before the argument, so with both handles null the record names
        // the session. iteratorOf refuses a null iterator before it is dereferenced.
        return sessionOf(session)->calculateResetTerminal(*iteratorOf(iterator), state);
    });
}

void qvroco_ra_qvk47api_TerminalIterator_destroy(qvroco_ra_TerminalIterator* iterator) {
    QV_LIBRARY_CALL();
    // Deletes through the interface pointer, so the interface needs a virtual destructor. A null
    // iterator raises in iteratorOf and is dropped, which makes the call do nothing.
    dropping([&] { delete iteratorOf(iterator); });
}

} // extern "C"
