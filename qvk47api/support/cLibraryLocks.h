// Calls into the C library that take a lock of its own which a fork does not
// reset: the loader's (loads, and looking up what is loaded) and the name
// service's (users and groups). A child forked while another thread of its
// parent was inside one may find that lock taken for ever, and what it guards
// half-changed. Nothing is held across a fork: the threads inside are
// counted, and a child whose copy of the count was not zero refuses what
// would take that lock. The driver makes these calls where a fork seldom
// meets them: a library loaded by name is loaded once and kept, a group looked
// up once.
//
// The first character conversion in a locale loads its converters under the
// C library's locks as well: every fork's prepare handler converts a few
// characters, in the forking thread's locale and in the global one, so that a
// child finds them loaded.
#pragma once

namespace qvsupport {

enum class CLibraryLock { loader, nameService };

/// Counts the calling thread inside a call that takes LOCK, for its scope.
class InsideCLibrary {
public:
    explicit InsideCLibrary(CLibraryLock lock) noexcept;
    ~InsideCLibrary();
    InsideCLibrary(const InsideCLibrary&) = delete;
    InsideCLibrary& operator=(const InsideCLibrary&) = delete;

private:
    CLibraryLock lock_;
};

/// True in a forked child when another thread of a process it was forked
/// from was inside a call that takes LOCK at the fork: the caller refuses
/// what would take it.
bool cLibraryLockLost(CLibraryLock lock) noexcept;

} // namespace qvsupport
