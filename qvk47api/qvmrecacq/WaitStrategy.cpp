/*
 * Checks a wait kind, stores it and carries out one step of it per call. Construction and later
 * changes share one check, so the switch in wait() meets only kinds that passed it.
 */
#include "qvmrecacq/WaitStrategy.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

#include "qvmrecacq/EngineErrors.h"

namespace qvmrecacq {
namespace {

constexpr const char* kSource = "qvmrecacq/WaitStrategy";

/// 1 ms, resumed for the time left when a signal interrupts it.
void sleepOneMillisecond() {
    timespec request{0, 1000000};
    timespec remaining{};
    // Only EINTR resumes the sleep; another failure ends it early without an error.
    while (::nanosleep(&request, &remaining) != 0 && errno == EINTR) {
        request = remaining;
    }
}

} // namespace

WaitStrategy::WaitStrategy(std::int32_t kind) {
    setStrategy(kind);
}

void WaitStrategy::setStrategy(std::int32_t kind) {
    // Tested before the range, because kWaitReserved is the upper bound below and would pass
    // there.
    if (kind == kWaitReserved) {
        raiseEngineError(kErrorFeatureUnsupported,
                         QVMRECACQ_SITE(kSource, kErrorFeatureUnsupported),
                         kDebugWaitStrategyNotImplemented);
    }
    if (kind < kWaitYield || kind > kWaitReserved) {
        raiseEngineError(kErrorInvalidParameter, QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                         kDebugUnsupportedWaitStrategy);
    }
    strategy = kind;
}

void WaitStrategy::wait() {
    switch (strategy) {
    case kWaitYield:
        ::sched_yield();
        break;
    case kWaitSleep:
        sleepOneMillisecond();
        break;
    // Spinning lands here: no pause, so the caller polls again at once.
    default:
        break;
    }
}

} // namespace qvmrecacq
