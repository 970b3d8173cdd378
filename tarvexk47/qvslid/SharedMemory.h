// A memory area shared by every user of the session bookkeeping, behind its
// own lock, and the growth rule of a growable area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvslid/Lockable.h"

namespace qvslid {

/// The address, the size and every byte of the area may be used only while
/// the lock is held; locking and growing may move the area.
class SharedMemoryInterface : public LockableInterface {
public:
    virtual std::uint8_t* getAddress() noexcept = 0;
    virtual std::size_t getSize() const noexcept = 0;
    /// Makes the area at least n bytes large, keeping its contents (a fixed
    /// area only checks). Nothing when the status already holds an error.
    virtual void ensureSize(std::uint64_t n, qverr_Status* status) noexcept = 0;
};

/// The size a growable area takes to hold n bytes: at least 4096, else the
/// smallest power of two not below n, 2^32 replaced by 0xFFFFFFFF. Above
/// 0xFFFFFFFF: 0xBFFA0056 and 0.
std::uint32_t growableSize(std::uint64_t n, qverr_Status* status) noexcept;

} // namespace qvslid
