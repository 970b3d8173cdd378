/*
 * Implements a byte area that grows by replacement: a larger zeroed block is allocated, the old
 * bytes are copied and the old block is freed. Pointers from getAddress therefore do not survive a
 * growth.
 */
#include "qvslid/ProcessLocalMemory.h"

#include <cstring>
#include <new>

#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {
constexpr std::uint64_t kMinimumGrowableSize = 4096;
}

std::uint32_t growableSize(std::uint64_t n, qverr_Status* status) noexcept {
    if (n > UINT32_MAX) {
        raise(status, kErrorIviOutOfMemory, QVSLID_SITE(kErrorIviOutOfMemory));
        return 0;
    }
    // Doubles from 4096, so 0 gives 4096 and 5000 gives 8192. Above 2^31 the 64-bit size reaches
    // 2^32 without wrapping and is cut to UINT32_MAX.
    std::uint64_t size = kMinimumGrowableSize;
    while (size < n)
        size *= 2;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
}

ProcessLocalGrowableMemory::ProcessLocalGrowableMemory(qverr_Status* status) noexcept {
    ensureSize(0, status);
}

void ProcessLocalGrowableMemory::lock(qverr_Status* status) noexcept {
    if (failed(status))
        return;
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id());
    ++m_count;
}

void ProcessLocalGrowableMemory::unlock() noexcept {
    if (levelsHeldByThisThread() == 0)
        return;
    // The owner is cleared before the mutex is released; afterwards the store could overwrite the
    // id of the next holder.
    if (--m_count == 0)
        m_owner.store(std::thread::id{});
    m_mutex.unlock();
}

void ProcessLocalGrowableMemory::ensureSize(std::uint64_t n, qverr_Status* status) noexcept {
    // Testing m_bytes lets the constructor's request for 0 bytes allocate the first block.
    if (failed(status) || (m_bytes && n <= m_size))
        return;
    const std::uint32_t size = growableSize(n, status);
    if (failed(status))
        return;
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[size]());
    if (!bytes) {
        raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
        return;
    }
    if (m_size != 0)
        std::memcpy(bytes.get(), m_bytes.get(), m_size);
    m_bytes = std::move(bytes);
    m_size = size;
}

} // namespace qvslid
