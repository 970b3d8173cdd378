// A DMA FIFO of the simulated bitfile: a ring of elements from the device to
// the host. Every operation runs under the stand-in's lock; the waiting ones
// release it while they wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "standin_adopt.h"
#include "support/forkAware.h"

namespace qvsim {

class Fifo {
public:
    /// MODULE: the marks of the module it belongs to, cleared while it waits.
    Fifo(std::size_t elementSize, standin::Changes& module);

    std::size_t elementSize() const { return elementSize_; }
    /// Elements held and not acquired.
    std::size_t available() const { return count_ - acquired_; }
    /// Elements that can still be pushed.
    std::size_t room() const { return depth_ - count_; }
    /// An acquire hands out at most this many elements (0: no limit).
    void setAcquireLimit(std::size_t limit) { acquireLimit_ = limit; }

    /// Appends up to the free room; returns the elements taken.
    std::size_t push(const void* elements, std::size_t count);
    std::int32_t configure(std::size_t requested, std::size_t* actual);
    void start() { running_ = true; }
    /// Discards everything held.
    void stop();
    /// count 0 answers the elements available.
    std::int32_t read(std::unique_lock<qvsupport::ForkAwareMutex>& lock, void* data,
                      std::size_t count, std::uint32_t timeoutMs, std::size_t* remaining);
    std::int32_t acquire(std::unique_lock<qvsupport::ForkAwareMutex>& lock, void** elements,
                         std::size_t count, std::uint32_t timeoutMs, std::size_t* acquired,
                         std::size_t* remaining);
    std::int32_t release(std::size_t count);
    void setProperty(std::uint32_t property, std::uint64_t bits) { properties_[property] = bits; }
    std::uint64_t property(std::uint32_t property) const;

private:
    /// Waits, releasing the lock, until `count` elements are available or the
    /// time-out passes; true when they are.
    bool waitFor(std::unique_lock<qvsupport::ForkAwareMutex>& lock, std::size_t count,
                 std::uint32_t timeoutMs);

    /// Unmaps a ring of `bytes`.
    struct Unmap {
        std::size_t bytes = 0;
        void operator()(std::uint8_t* ring) const;
    };
    using Ring = std::unique_ptr<std::uint8_t[], Unmap>;
    /// A ring of `bytes` whose pages take memory only once elements reach them; null
    /// when the system refuses the address space.
    static Ring mapRing(std::size_t bytes);

    standin::Changes& module_;
    std::size_t elementSize_;
    std::size_t depth_;
    Ring ring_;
    std::size_t oldest_ = 0;   ///< ring index of the oldest element held
    std::size_t count_ = 0;    ///< elements held, acquired ones included
    std::size_t acquired_ = 0; ///< oldest elements handed out and not released
    bool running_ = false;
    std::size_t acquireLimit_ = 0;
    std::map<std::uint32_t, std::uint64_t> properties_;
};

} // namespace qvsim
