// Which process an object of the machine-wide state belongs to. A child
// forked without exec inherits the parent's open lock files, mapped files and
// watcher objects, but the parent goes on using them: a file lock released,
// a mapping's in-use mark dropped or a watcher cancelled by the child is the
// parent's. The child leaves what it inherited alone and opens its own.
#pragma once

#include <cstdint>

namespace qvslid {

/// Changes in every child forked since the library loaded: equal in two
/// places only when they are the same process.
std::uint32_t forkGeneration() noexcept;

/// Remembers the process that made (or adopted) an object.
class ForkOwnership {
public:
    /// True in a process forked from the one that made the object.
    bool inherited() const noexcept { return m_generation != forkGeneration(); }
    /// The object belongs to this process from now on (it was opened here).
    void adopt() noexcept { m_generation = forkGeneration(); }

private:
    std::uint32_t m_generation = forkGeneration();
};

} // namespace qvslid
