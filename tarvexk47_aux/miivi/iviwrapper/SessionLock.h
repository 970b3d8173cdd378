// Holds the engine's session lock of a wrapper's session for one scope.
#pragma once

#include "miivi/iviwrapper/IviWrapperInterface.h"

namespace miivi {

class SessionLock {
public:
    /// Locks (lockSession, no caller-has-lock flag); the engine's error
    /// propagates as qverr::Exception and then no lock is held.
    explicit SessionLock(IviWrapperInterface& wrapper);
    /// Locks with the caller's flag (may be null), handed to the engine as is.
    SessionLock(IviWrapperInterface& wrapper, ViBoolean* callerHasLock);
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    /// Unlocks with the same flag; a failing unlock is dropped.
    ~SessionLock();

private:
    IviWrapperInterface& wrapper_;
    ViBoolean* callerHasLock_;
};

} // namespace miivi
