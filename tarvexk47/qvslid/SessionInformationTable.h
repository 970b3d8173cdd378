// The session-information table: the records of every open session, back to
// back in a lockable memory area.
//
//   0 uint32  data-section size (bytes of records that follow)
//   4         records, in the order they were appended
//
// Every operation requires the table lock; positions are pointers into the
// area and stay valid only while it is held (locking may move the area).
// Since other writers share the area, the table trusts none of its numbers:
// a size word beyond the area or a record that is too short for its fixed
// part or longer than what remains of the data section is refused as a
// damaged table.
#pragma once

#include <memory>

#include "qvslid/SessionInfoView.h"
#include "qvslid/SharedMemory.h"

namespace qvslid {

class SessionInformationTable final : public LockableInterface {
public:
    /// Takes the area over.
    explicit SessionInformationTable(std::unique_ptr<SharedMemoryInterface> memory) noexcept;

    void lock(qverr_Status* status) noexcept override { m_memory->lock(status); }
    void unlock() noexcept override { m_memory->unlock(); }
    bool isLocked() const noexcept override { return m_memory->isLocked(); }
    std::int32_t levelsHeldByThisThread() const noexcept override {
        return m_memory->levelsHeldByThisThread();
    }

    /// Gives an area smaller than the size word a size word of 0.
    void initialise(qverr_Status* status) noexcept;

    /// Position of the first record; null with 0xBFFA0013 when the size word
    /// runs past the area.
    std::uint8_t* first(qverr_Status* status) noexcept;
    /// One past the last record.
    std::uint8_t* end() noexcept;
    /// The record at the position (first() or a position an erase or a
    /// record's next() returned); an empty view with 0xBFFA0013 when it does
    /// not fit the data section or its names do not lie inside it.
    SessionInfoView recordAt(std::uint8_t* position, qverr_Status* status) noexcept;

    /// Copies the record behind the last one, growing the area when needed.
    /// After a failure the table is unchanged.
    void append(const SessionInfoRecord& record, qverr_Status* status) noexcept;
    /// Moves the records behind the one at the position down over it; returns
    /// the position, which then holds the next record or the end.
    std::uint8_t* erase(std::uint8_t* position, qverr_Status* status) noexcept;

    /// Bytes of records.
    std::uint32_t dataSectionSize() noexcept;
    SharedMemoryInterface& memory() noexcept { return *m_memory; }

private:
    std::unique_ptr<SharedMemoryInterface> m_memory;
};

} // namespace qvslid
