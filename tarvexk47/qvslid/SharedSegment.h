// One file of <sharedstatedir>/tarvex/shm mapped read-write into every
// process that opens it. The first user resizes it; a shared file lock held
// while it is mapped tells later users that it is in use. A forked child
// that closes a segment it inherited leaves that mark to its parent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvslid/ForkOwnership.h"
#include "qvslid/platform/FileLock.h"
#include "support/status.h"

namespace qvslid {

class SharedSegment {
public:
    SharedSegment() noexcept = default;
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;
    ~SharedSegment() { close(); }

    /// Opens (creating) the file NAME and maps LENGTH bytes of it; true when
    /// no other process had it mapped, the file then being cut or extended
    /// to LENGTH (its bytes are not cleared). A file that cannot be opened,
    /// sized, mapped or marked in use: -52008; one open to others: -52006.
    /// The segment stays closed after a failure. For a closed segment.
    bool open(std::size_t length, const char* name, qverr_Status* status) noexcept;
    /// Unmaps, releases the in-use mark (unless the segment was inherited
    /// across a fork) and closes; nothing when not open.
    void close() noexcept;
    /// Writes zeros over the whole mapping.
    void zeroFill() noexcept;
    /// Exchanges the open files and mappings of both.
    void swap(SharedSegment& other) noexcept;

    bool isOpen() const noexcept { return m_address != nullptr; }
    std::uint8_t* address() const noexcept { return m_address; }
    std::size_t length() const noexcept { return m_length; }

private:
    int m_descriptor = -1;
    std::uint8_t* m_address = nullptr;
    std::size_t m_length = 0;
    qvafa::FileLockImpl m_fileLock;
    ForkOwnership m_ownership;
};

} // namespace qvslid
