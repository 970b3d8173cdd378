#include "atat/Session.h"

#include "atat/ReaderWrites.h"

#include <chrono>
#include <thread>

#include "support/errorCodes.h"
#include "support/exception.h"
#include "support/trace.h"

namespace atat {

namespace detail {

// On the monotonic clock: a deadline on the calendar is reckoned under the C
// library's time-zone lock, which a child forked meanwhile would find taken
// for ever.
void sleepFiveMilliseconds() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

SessionWaitSleep sessionWaitSleep = sleepFiveMilliseconds;

std::atomic<ReaderWriteSeam> readerWriteSeam{nullptr};

} // namespace detail

namespace {
const qvsdbg_LineInfo kStuckLine{"atat/session/Session", 53, "\n"};
constexpr int kSleepsPerTrace = 1001;
} // namespace

Session::Session() = default;

void Session::refuseLeftHalfChanged() {
    QVERR_RAISE_DETAILS(qverr::kErrorInvalidSession, qverr::kTranslatorQvK47API,
                        [](qverr::ErrorPayload p) {
                            return p.addElaboration(qverr::kAuxTermSessionLeftHalfChangedAtFork);
                        });
}

Session::~Session() = default;

void Session::releaseReference(Session* session) {
    if (session->decrementReference() == 0) {
        delete session;
    }
}

bool Session::leftByVanishedThreads() {
    const int32_t others = refCount.load() - 1;
    vanishedReferences = others > 0 ? others : 0;
    return others > 0;
}

void Session::waitUntilRefCountIsOne() {
    int counter = kSleepsPerTrace;
    for (;;) {
        const int32_t count = refCount.load();
        // A negative count is a broken reference balance: no release will
        // ever bring it back to one.
        if (count < 0)
            QVERR_RAISE(qverr::kErrorInternal);
        if (count <= 1 + vanishedReferences.load())
            break;
        detail::sessionWaitSleep();
        if (--counter == 0) {
            qvsdbg_printAtLevel(0x4000, &kStuckLine,
                                "Session::waitUntilRefCountIsOne - Seemingly stuck.");
            counter = kSleepsPerTrace;
        }
    }
}

} // namespace atat
