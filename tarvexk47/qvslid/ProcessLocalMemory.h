// The session bookkeeping's area kept in the memory of this process: a
// growable, zero-filled byte area behind a recursive in-process lock. It
// stands where the machine-wide shared area will go; its users see only
// SharedMemoryInterface.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "qvslid/SharedMemory.h"

namespace qvslid {

class ProcessLocalGrowableMemory final : public SharedMemoryInterface {
public:
    /// A zero-filled area of growableSize(0) bytes; -52000 when it cannot be
    /// allocated (the area then has size 0).
    explicit ProcessLocalGrowableMemory(qverr_Status* status) noexcept;
    ProcessLocalGrowableMemory(const ProcessLocalGrowableMemory&) = delete;
    ProcessLocalGrowableMemory& operator=(const ProcessLocalGrowableMemory&) = delete;

    void lock(qverr_Status* status) noexcept override;
    /// Nothing from a thread that does not hold it.
    void unlock() noexcept override;
    bool isLocked() const noexcept override { return m_count.load() != 0; }
    std::int32_t levelsHeldByThisThread() const noexcept override {
        return m_owner.load() == std::this_thread::get_id() ? m_count.load() : 0;
    }

    std::uint8_t* getAddress() noexcept override { return m_bytes.get(); }
    std::size_t getSize() const noexcept override { return m_size; }
    /// Grows to growableSize(n): the old bytes first, zeros behind them. When
    /// the new area cannot be allocated the old one stays and the status
    /// holds -52000.
    void ensureSize(std::uint64_t n, qverr_Status* status) noexcept override;

private:
    std::recursive_mutex m_mutex;
    // Written by the holding thread only.
    std::atomic<std::thread::id> m_owner{};
    std::atomic<std::int32_t> m_count{0};
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_size = 0;
};

} // namespace qvslid
