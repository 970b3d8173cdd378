// Which sessions a thread is changing in more than one call (an import, a
// restore): a process forked meanwhile does not have that thread, and the
// session it finds may hold half of the change. The engine under the driver
// drops the vanished thread's lock and cannot know; this library refuses such
// a session in the child, readably, until it is closed.
#pragma once

#include "IviEngine.h"

namespace impexp {

/// Marks VI as being changed by the calling thread for its scope. Takes no
/// lock (a fork may come at any moment).
class SessionChange {
public:
    explicit SessionChange(ViSession vi) noexcept;
    ~SessionChange();
    SessionChange(const SessionChange&) = delete;
    SessionChange& operator=(const SessionChange&) = delete;

private:
    int slot_;
};

/// True in a forked child when a thread of a process it was forked from was
/// changing VI at the fork (and is not the calling thread).
bool leftHalfChanged(ViSession vi) noexcept;

/// Throws qverr::Exception 0xBFFA1190, with a comment saying why, when
/// leftHalfChanged(vi).
void refuseIfLeftHalfChanged(ViSession vi);

/// Forgets what vanished threads were changing on VI: its session is closed
/// (a later session may get its handle).
void forgetChanges(ViSession vi) noexcept;

} // namespace impexp
