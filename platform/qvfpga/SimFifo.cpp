#include "SimFifo.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "SimModule.h"
#include "qvsim.h"

namespace qvsim {
namespace {

constexpr std::size_t kInitialDepth = 4096;
constexpr std::size_t kSmallestDepth = 16;
constexpr std::size_t kLargestBytes = std::size_t{64} << 20;

} // namespace

Fifo::Fifo(std::size_t elementSize)
    : elementSize_(elementSize), depth_(kInitialDepth),
      ring_(std::make_unique_for_overwrite<std::uint8_t[]>(kInitialDepth * elementSize)) {}

std::size_t Fifo::push(const void* elements, std::size_t count) {
    const std::size_t taken = std::min(count, depth_ - count_);
    const auto* bytes = static_cast<const std::uint8_t*>(elements);
    // At most two contiguous pieces: up to the end of the ring, then from its start.
    for (std::size_t done = 0; done < taken;) {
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

std::int32_t Fifo::configure(std::size_t requested, std::size_t* actual) {
    if (acquired_ != 0) {
        // Elements handed out in place must stay where they are.
        return QVSIM_ERROR_ELEMENTS_HELD;
    }
    std::size_t depth = kSmallestDepth;
    while (depth < requested && depth * elementSize_ < kLargestBytes) {
        depth *= 2;
    }
    if (depth < requested || depth < count_) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    // Only pushed elements are ever read, so the new ring is not cleared: a
    // commit asks for rings of up to 64 MiB, and zeroing them cost more than
    // the rest of opening a session on the module.
    auto ring = std::make_unique_for_overwrite<std::uint8_t[]>(depth * elementSize_);
    for (std::size_t i = 0; i < count_; ++i) {
        std::memcpy(&ring[i * elementSize_], &ring_[((oldest_ + i) % depth_) * elementSize_],
                    elementSize_);
    }
    ring_.swap(ring);
    depth_ = depth;
    oldest_ = 0;
    if (actual != nullptr) {
        *actual = depth;
    }
    return 0;
}

void Fifo::stop() {
    running_ = false;
    oldest_ = 0;
    count_ = 0;
    acquired_ = 0;
}

bool Fifo::waitFor(std::unique_lock<std::mutex>& lock, std::size_t count, std::uint32_t timeoutMs) {
    if (available() >= count) {
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
    const auto wait = std::chrono::milliseconds(std::min(timeoutMs, QVSIM_LONGEST_WAIT_MS));
    return global().changed.wait_for(lock, wait, [&] { return available() >= count; });
}

std::int32_t Fifo::read(std::unique_lock<std::mutex>& lock, void* data, std::size_t count,
                        std::uint32_t timeoutMs, std::size_t* remaining) {
    running_ = true;
    if (count == 0) {
        if (remaining != nullptr) {
            *remaining = available();
        }
        return 0;
    }
    if (acquired_ != 0) {
        return QVSIM_ERROR_ELEMENTS_HELD;
    }
    if (data == nullptr) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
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

std::int32_t Fifo::acquire(std::unique_lock<std::mutex>& lock, void** elements, std::size_t count,
                           std::uint32_t timeoutMs, std::size_t* acquired, std::size_t* remaining) {
    running_ = true;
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
    std::size_t taken = std::min(count, depth_ - first);
    if (acquireLimit_ != 0) {
        taken = std::min(taken, acquireLimit_);
    }
    *elements = &ring_[first * elementSize_];
    acquired_ += taken;
    if (acquired != nullptr) {
        *acquired = taken;
    }
    if (remaining != nullptr) {
        *remaining = available();
    }
    return 0;
}

std::int32_t Fifo::release(std::size_t count) {
    if (count > acquired_) {
        return QVSIM_ERROR_INVALID_PARAMETER;
    }
    oldest_ = (oldest_ + count) % depth_;
    count_ -= count;
    acquired_ -= count;
    return 0;
}

std::uint64_t Fifo::property(std::uint32_t property) const {
    auto it = properties_.find(property);
    return it != properties_.end() ? it->second : 0;
}

} // namespace qvsim
