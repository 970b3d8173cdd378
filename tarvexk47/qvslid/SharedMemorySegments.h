// The memory areas shared by every process of the machine, behind a
// cross-process mutex: one of a fixed size, and one that grows.
//
// Files of an area named N (lock file in tarvex/lock, segments in tarvex/shm):
//   fixed:    N + "Mutex", N + "SharedMemory"
//   growable: N + "Mutex", N + "GrowableSharedMemorySize" (a 32-bit size word),
//             N + "GrowableSharedMemoryContents" + size in decimal
#pragma once

#include <memory>
#include <string>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/MutexCrossProcess.h"
#include "qvslid/SharedMemory.h"
#include "qvslid/SharedSegment.h"
#include "support/htl.h"

namespace qvslid {

class FixedSizeSharedMemory final : public SharedMemoryInterface {
public:
    /// Maps the segment of SIZE bytes, zero-filled by its first user.
    FixedSizeSharedMemory(const char* name, std::size_t size, qverr_Status* status) noexcept;
    FixedSizeSharedMemory(const FixedSizeSharedMemory&) = delete;
    FixedSizeSharedMemory& operator=(const FixedSizeSharedMemory&) = delete;
    ~FixedSizeSharedMemory() override;

    void lock(qverr_Status* status) noexcept override;
    void unlock() noexcept override;
    bool isLocked() const noexcept override;
    std::int32_t levelsHeldByThisThread() const noexcept override;
    std::uint8_t* getAddress() noexcept override { return m_segment.address(); }
    std::size_t getSize() const noexcept override { return m_segment.length(); }
    /// Only checks: -52002 when N is above the size.
    void ensureSize(std::uint64_t n, qverr_Status* status) noexcept override;

    /// Removes the files of the area NAME; those that have them open keep
    /// using them, the next user starts anew.
    static void remove(const char* name) noexcept;
    /// The same through the open folders "shm" and "lock" (of many areas).
    static void remove(const char* name, const StateFolder& shm, const StateFolder& lock) noexcept;

private:
    std::unique_ptr<MutexCrossProcess> m_mutex;
    SharedSegment m_segment;
};

class GrowableSharedMemory final : public SharedMemoryInterface {
public:
    /// Maps the contents the size word names; the first user of the area
    /// starts it with 4096 zeros.
    GrowableSharedMemory(const char* name, qverr_Status* status) noexcept;
    GrowableSharedMemory(const GrowableSharedMemory&) = delete;
    GrowableSharedMemory& operator=(const GrowableSharedMemory&) = delete;
    ~GrowableSharedMemory() override;

    /// Locks, then follows the size word to the contents another process
    /// grew to. When they cannot be mapped the lock is released again and
    /// the status holds the error.
    void lock(qverr_Status* status) noexcept override;
    void unlock() noexcept override;
    bool isLocked() const noexcept override;
    std::int32_t levelsHeldByThisThread() const noexcept override;
    std::uint8_t* getAddress() noexcept override { return m_contents.address(); }
    std::size_t getSize() const noexcept override { return m_contents.length(); }
    /// Moves to new contents of growableSize(n) bytes, the old bytes first and
    /// zeros behind them; the old contents stay in use when that fails.
    void ensureSize(std::uint64_t n, qverr_Status* status) noexcept override;

private:
    /// Maps the contents of SIZE bytes into SEGMENT.
    bool openContents(SharedSegment& segment, std::uint32_t size, qverr_Status* status) noexcept;
    /// Maps the contents the size word names, unless they are mapped.
    void followSizeWord(qverr_Status* status) noexcept;
    std::uint32_t sizeWord() const noexcept;

    qvhtl::String m_name;
    std::unique_ptr<MutexCrossProcess> m_mutex;
    SharedSegment m_sizeSegment;
    SharedSegment m_contents;
};

} // namespace qvslid
