// Session states and the interfaces of the state machine and its delegate.
#pragma once

#include <cstdint>

namespace amiss {

/// Single bits, handed out unchanged by the device API's session-state query.
/// Ladder order 1, 2, 4, 8.
enum SessionState : int32_t {
    kSessionStateNotVerified = 1,
    kSessionStateVerified = 2,
    kSessionStateCommitted = 4,
    kSessionStateRunning = 8,
};

/// The state operations; each performs its step or throws.
class SessionStateTransitionInterface {
public:
    virtual ~SessionStateTransitionInterface();
    virtual void verify() = 0;
    virtual void invalidate() = 0;
    virtual void commit() = 0;
    virtual void uncommit() = 0;
    virtual void initiate() = 0;
    virtual void abort() = 0;
};

class SessionStateAccessorInterface {
public:
    virtual ~SessionStateAccessorInterface();
    virtual int32_t getState() = 0;
};

class HardwareIsDoneInterface {
public:
    virtual ~HardwareIsDoneInterface();
    /// True when no acquisition is still running on the hardware.
    virtual bool isHardwareDone() = 0;
};

} // namespace amiss
