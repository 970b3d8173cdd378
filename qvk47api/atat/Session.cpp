#include "atat/Session.h"

#include <boost/thread/thread.hpp>
#include <boost/thread/thread_time.hpp>

#include "support/exception.h"
#include "support/trace.h"

namespace atat {

namespace detail {

void sleepFiveMilliseconds() {
    boost::this_thread::sleep(boost::get_system_time() + boost::posix_time::microseconds(5000));
}

SessionWaitSleep sessionWaitSleep = sleepFiveMilliseconds;

} // namespace detail

namespace {
const qvsdbg_LineInfo kStuckLine{"atat/session/Session", 53, "\n"};
constexpr int kSleepsPerTrace = 1001;
} // namespace

Session::Session() = default;

Session::~Session() = default;

void Session::releaseReference(Session* session) {
    if (session->decrementReference() == 0) {
        delete session;
    }
}

void Session::waitUntilRefCountIsOne() {
    int counter = kSleepsPerTrace;
    for (;;) {
        const int32_t count = refCount.load();
        // A negative count is a broken reference balance: no release will
        // ever bring it back to one.
        if (count < 0)
            QVERR_RAISE(qverr::kErrorInternal);
        if (count <= 1)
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
