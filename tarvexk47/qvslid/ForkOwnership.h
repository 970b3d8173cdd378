// Which process an object of the machine-wide state belongs to. A child
// forked without exec inherits the parent's open lock files, mapped files and
// watcher objects, but the parent goes on using them: a file lock released,
// a mapping's in-use mark dropped or a watcher cancelled by the child is the
// parent's. The child leaves what it inherited alone and opens its own.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvslid {

/// Changes in every child forked since the library loaded: equal in two
/// places only when they are the same process.
std::uint32_t forkGeneration() noexcept;

/// Remembers the process that made (or adopted) an object.
class ForkOwnership {
public:
    /// True in a process forked from the one that made the object.
    bool inherited() const noexcept {
        return m_generation.load(std::memory_order_relaxed) != forkGeneration();
    }
    /// The object belongs to this process from now on (it was opened here).
    void adopt() noexcept { m_generation.store(forkGeneration(), std::memory_order_relaxed); }
    /// Exchanges the owners of two objects (swapped by their holder's lock).
    void swap(ForkOwnership& other) noexcept {
        const std::uint32_t mine = m_generation.load(std::memory_order_relaxed);
        m_generation.store(other.m_generation.load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
        other.m_generation.store(mine, std::memory_order_relaxed);
    }

private:
    // Atomic: read without a lock by callers that only want to know.
    std::atomic<std::uint32_t> m_generation{forkGeneration()};
};

} // namespace qvslid
