// Which sessions a thread is changing in more than one call (an import, a
// restore): a process forked meanwhile does not have that thread, and the
// session it finds may hold half of the change. The engine under the driver
// drops the vanished thread's lock and cannot know; this library refuses such
// a session in the child, readably, until it is closed.
#pragma once

#include "IviEngine.h"

namespace impexp {

/// The driver's private attribute (ViBoolean) that tells it a change of its
/// session begins (true) and ends (false): the driver keeps a mark of its
/// own, which its functions look at. Read, it answers true where a change
/// (the driver's or ours) was left half done by a thread a fork lost.
inline constexpr ViAttr kDriverConfigurationChange = 1100150;

/// Marks VI as being changed by the calling thread for its scope, here and,
/// through kDriverConfigurationChange when the session has it, in the
/// driver. Call it with the session locked; its own mark takes no lock (a
/// fork may come at any moment).
class SessionChange {
public:
    explicit SessionChange(ViSession vi) noexcept;
    ~SessionChange();
    SessionChange(const SessionChange&) = delete;
    SessionChange& operator=(const SessionChange&) = delete;

private:
    ViSession vi_;
    int slot_;
    bool driverTold_ = false;
};

/// True in a forked child when a thread of a process it was forked from was
/// changing VI at the fork (and is not the calling thread). The driver is
/// asked first, through kDriverConfigurationChange where VI has it: its mark
/// covers its own changes and this library's, and its true answer records its
/// refusal with the text saying why as VI's error information (an error
/// recorded already stays). Where the engine refuses VI's attribute records
/// (a thread the fork did not copy was writing them), or the read of the mark
/// fails, nobody can tell what VI holds: true. Then this library's marks.
bool leftHalfChanged(ViSession vi) noexcept;

/// Throws qverr::Exception 0xBFFA1190, with a comment saying why (who says the
/// change was left half done), when leftHalfChanged(vi); the failed read's
/// own status where the driver's mark could not be read (its error
/// information left as the read recorded it).
void refuseIfLeftHalfChanged(ViSession vi);

/// Forgets what vanished threads were changing on VI: its session is closed
/// (a later session may get its handle).
void forgetChanges(ViSession vi) noexcept;

} // namespace impexp
