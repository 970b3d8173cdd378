#include "miivi/iviwrapper/SessionLock.h"

#include <exception>

#include "support/exception.h"

namespace miivi {

SessionLock::SessionLock(IviWrapperInterface& wrapper) : SessionLock(wrapper, nullptr) {}

SessionLock::SessionLock(IviWrapperInterface& wrapper, ViBoolean* callerHasLock)
    : wrapper_(wrapper), callerHasLock_(callerHasLock) {
    wrapper_.lockSession(callerHasLock_, 0);
}

SessionLock::~SessionLock() {
    // A destructor that throws would end the process while another exception
    // is on its way out.
    try {
        wrapper_.unlockSession(callerHasLock_, 0);
    } catch (const qverr::ExceptionBase&) {
    } catch (const std::exception&) {
    }
}

} // namespace miivi
