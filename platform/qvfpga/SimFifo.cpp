/*
 * Holds elements in a circular buffer that push fills at the tail and that read, or acquire
 * followed by release, empties at the head. The held elements begin with the acquired ones, still
 * in the caller's hands, and the rest are available. Waiting calls sleep on a condition shared
 * through global(), which push signals, and check the state again once they hold the lock. Depth
 * changes only in configure, which moves the held elements into a new ring.
 */
#include "SimFifo.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "SimModule.h"
#include "qvsim.h"

namespace qvsim {
namespace {

constexpr std::size_t kInitialDepth = 4096;
constexpr std::size_t kSmallestDepth = 16;
// A ring as deep as any the driver asks for: its fetch rules let a data FIFO
// of up to 0xFFFF0000 one-byte elements through.
constexpr std::size_t kLargestBytes = std::size_t{1} << 32;

} // namespace

// Runs with the byte count stored beside the pointer, so a ring is unmapped at its own size even
// after a swap.
void Fifo::Unmap::operator()(std::uint8_t* ring) const {
    ::munmap(ring, bytes);
}

Fifo::Ring Fifo::mapRing(std::size_t bytes) {
    // Mapped without reserving: a deep ring costs what its elements reach, never
    // all of its depth at once.
    void* ring = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (ring == MAP_FAILED) {
        return Ring(nullptr, Unmap{});
    }
    return Ring(static_cast<std::uint8_t*>(ring), Unmap{bytes});
}

Fifo::Fifo(std::size_t elementSize, standin::Changes& module)
    : module_(module), elementSize_(elementSize), depth_(kInitialDepth),
      ring_(mapRing(kInitialDepth * elementSize)) {
    if (!ring_) {
        throw std::bad_alloc();
    }
}

// Takes what fits and leaves the rest to the caller; acquired elements still occupy room, so they
// are not overwritten.
std::size_t Fifo::push(const void* elements, std::size_t count) {
    const std::size_t taken = std::min(count, depth_ - count_);
    const auto* bytes = static_cast<const std::uint8_t*>(elements);
    // At most two contiguous pieces: up to the end of the ring, then from its start.
    for (std::size_t done = 0; done < taken;) {
        // With depth 16, oldest_ 10 and count_ 4, pushing 5 copies 2 elements to slots 14 and 15,
        // then 3 from slot 0.
        const std::size_t slot = (oldest_ + count_ + done) % depth_;
        const std::size_t piece = std::min(taken - done, depth_ - slot);
        std::memcpy(&ring_[slot * elementSize_], bytes + done * elementSize_, piece * elementSize_);
        done += piece;
    }
    count_ += taken;
    if (taken != 0) {
        global().changed.notify_all();
    }
    return taken;
}

// Rounds the request up to a power of two of at least 16, so 1000 gives 1024. A refusal leaves the
// current ring and its elements as they were.
std::int32_t Fifo::configure(std::size_t requested, std::size_t* actual) {
    if (acquired_ != 0) {
        // Elements handed out in place must stay where they are.
        return QVSIM_ERROR_ELEMENTS_HELD;
    }
    std::size_t depth = kSmallestDepth;
    // The byte limit ends the doubling: 8-byte elements stop at 2^29, and a larger request is then
    // refused below.
    while (depth < requested && depth * elementSize_ < kLargestBytes) {
        depth *= 2;
    }
    if (depth < requested || depth < count_) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    Ring ring = mapRing(depth * elementSize_);
    if (!ring) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    // Unrolls the held elements to the start of the new ring, which is why oldest_ becomes 0.
    for (std::size_t i = 0; i < count_; ++i) {
        std::memcpy(&ring[i * elementSize_], &ring_[((oldest_ + i) % depth_) * elementSize_],
                    elementSize_);
    }
    // The old ring is now in the local variable and is unmapped on return.
    ring_.swap(ring);
    depth_ = depth;
    oldest_ = 0;
    if (actual != nullptr) {
        *actual = depth;
    }
    return 0;
}

// Keeps the ring, its depth and the properties. Acquired elements are forgotten too, so releasing
// them afterwards is refused.
void Fifo::stop() {
    running_ = false;
    oldest_ = 0;
    count_ = 0;
    acquired_ = 0;
}

bool Fifo::waitFor(std::unique_lock<qvsupport::ForkAwareMutex>& lock, std::size_t count,
                   std::uint32_t timeoutMs) {
    if (available() >= count) {
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
    // The deadline is fixed once, so wake-ups that bring too few elements do not lengthen the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::min(timeoutMs, QVSIM_LONGEST_WAIT_MS));
    // Nothing of the module is half-changed while the lock is given up.
    const standin::Changes::Pause pause(module_);
    return global().changed.waitUntil(lock, deadline, [&] { return available() >= count; });
}

std::int32_t Fifo::read(std::unique_lock<qvsupport::ForkAwareMutex>& lock, void* data,
                        std::size_t count, std::uint32_t timeoutMs, std::size_t* remaining) {
    running_ = true;
    if (count == 0) {
        if (remaining != nullptr) {
            *remaining = available();
        }
        return 0;
    }
    // Reading moves oldest_ forward, which would skip past elements still handed out.
    if (acquired_ != 0) {
        return QVSIM_ERROR_ELEMENTS_HELD;
    }
    if (data == nullptr) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    // All or nothing: on a time-out no element is consumed, and remaining tells how many are
    // there.
    const bool ready = waitFor(lock, count, timeoutMs);
    // The FIFO may have been stopped or acquired from while the lock was free.
    if (!ready || acquired_ != 0 || available() < count) {
        if (remaining != nullptr) {
            *remaining = available();
        }
        return acquired_ != 0 ? QVSIM_ERROR_ELEMENTS_HELD : QVSIM_ERROR_TIMEOUT;
    }
    auto* out = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(out + i * elementSize_, &ring_[((oldest_ + i) % depth_) * elementSize_],
                    elementSize_);
    }
    oldest_ = (oldest_ + count) % depth_;
    count_ -= count;
    if (remaining != nullptr) {
        *remaining = available();
    }
    return 0;
}

std::int32_t Fifo::acquire(std::unique_lock<qvsupport::ForkAwareMutex>& lock, void** elements,
                           std::size_t count, std::uint32_t timeoutMs, std::size_t* acquired,
                           std::size_t* remaining) {
    running_ = true;
    // More than depth_ elements could never be available at once, so waiting for them is
    // pointless.
    if (elements == nullptr || count > depth_) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    if (!waitFor(lock, count, timeoutMs) || available() < count) {
        if (acquired != nullptr) {
            *acquired = 0;
        }
        if (remaining != nullptr) {
            *remaining = available();
        }
        return QVSIM_ERROR_TIMEOUT;
    }
    const std::size_t first = (oldest_ + acquired_) % depth_;
    // Hands out one contiguous piece, so it may give fewer than count: with depth 16 and first 12,
    // asking for 8 yields 4, and the next acquire starts at slot 0.
    std::size_t taken = std::min(count, depth_ - first);
    if (acquireLimit_ != 0) {
        taken = std::min(taken, acquireLimit_);
    }
    *elements = &ring_[first * elementSize_];
    // count_ stays as it is, which keeps these slots out of reach of push until release.
    acquired_ += taken;
    if (acquired != nullptr) {
        *acquired = taken;
    }
    if (remaining != nullptr) {
        *remaining = available();
    }
    return 0;
}

// Gives back the oldest acquired elements first, whichever acquire handed them out; a partial
// release is allowed.
std::int32_t Fifo::release(std::size_t count) {
    if (count > acquired_) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    oldest_ = (oldest_ + count) % depth_;
    count_ -= count;
    acquired_ -= count;
    return 0;
}

// A property that was not set reads as 0.
std::uint64_t Fifo::property(std::uint32_t property) const {
    auto it = properties_.find(property);
    return it != properties_.end() ? it->second : 0;
}

} // namespace qvsim
