/*
 * Keeps variable-length session records packed behind a 32-bit size word and edits them by raw
 * byte copies. A walk starts at first(), which checks the size word against the area, and runs
 * until end(), with recordAt() checking a record before its fields are used. append() and erase()
 * move record bytes first and store the new size word last, since that word alone tells where the
 * records stop.
 */
#include "qvslid/SessionInformationTable.h"

#include <cstring>

#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {

constexpr std::size_t kSizeWord = sizeof(std::uint32_t);

void raiseDamaged(qverr_Status* status) {
    raise(status, kErrorValueNotSupported, QVSLID_SITE(kErrorValueNotSupported),
          [](const qverr::ErrorPayload& p) { return p.addElaboration(kElaborationOversizedTable); });
}

// A name at offset (from the strings) that ends inside the record.
bool nameInside(const std::uint8_t* strings, std::size_t stringsLength, std::uint32_t offset) {
    // The offset test comes first so that the subtraction cannot wrap. Even an empty name needs
    // its terminator inside the record, so an offset equal to stringsLength is refused.
    return offset < stringsLength &&
           std::memchr(strings + offset, '\0', stringsLength - offset) != nullptr;
}

} // namespace

SessionInformationTable::SessionInformationTable(std::unique_ptr<SharedMemoryInterface> memory) noexcept
    : m_memory(std::move(memory)) {}

std::uint32_t SessionInformationTable::dataSectionSize() noexcept {
    if (m_memory->getSize() < kSizeWord)
        return 0;
    std::uint32_t size;
    std::memcpy(&size, m_memory->getAddress(), sizeof size);
    return size;
}

void SessionInformationTable::initialise(qverr_Status* status) noexcept {
    // An area that already holds a size word is left alone, which keeps the records in it.
    if (failed(status) || m_memory->getSize() >= kSizeWord)
        return;
    m_memory->ensureSize(kSizeWord, status);
    if (failed(status))
        return;
    const std::uint32_t zero = 0;
    std::memcpy(m_memory->getAddress(), &zero, sizeof zero);
}

std::uint8_t* SessionInformationTable::first(qverr_Status* status) noexcept {
    if (failed(status))
        return nullptr;
    const std::size_t area = m_memory->getSize();
    // With an area of 100 bytes, a size word of 96 passes and 97 is refused.
    if (area < kSizeWord || dataSectionSize() > area - kSizeWord) {
        raiseDamaged(status);
        return nullptr;
    }
    return m_memory->getAddress() + kSizeWord;
}

// Relies on the size word as it stands, so first() must have accepted it under the same lock.
std::uint8_t* SessionInformationTable::end() noexcept {
    return m_memory->getAddress() + kSizeWord + dataSectionSize();
}

SessionInfoView SessionInformationTable::recordAt(std::uint8_t* position,
                                                  qverr_Status* status) noexcept {
    if (failed(status))
        return {};
    const SessionInfoView view(position);
    // At end() nothing remains and the table is reported as damaged, so a walk compares with end()
    // before asking for a record.
    const std::size_t remaining = static_cast<std::size_t>(end() - position);
    if (remaining < kSessionInfoMinimumLength) {
        raiseDamaged(status);
        return {};
    }
    const SessionInfoFields f = view.fields();
    if (f.length < kSessionInfoMinimumLength || f.length > remaining ||
        f.channelCount > kSessionInfoMaxChannelCount ||
        !nameInside(position + kSessionInfoHeaderSize, f.length - kSessionInfoHeaderSize,
                    f.resourceNameOffset) ||
        !nameInside(position + kSessionInfoHeaderSize, f.length - kSessionInfoHeaderSize,
                    f.parentResourceOffset)) {
        raiseDamaged(status);
        return {};
    }
    return view;
}

void SessionInformationTable::append(const SessionInfoRecord& record,
                                     qverr_Status* status) noexcept {
    if (failed(status) || !record)
        return;
    if (first(status) == nullptr)
        return;
    // Summed in 64 bits: 0xFFFFFFF0 plus 0x20 gives 0x100000010 and is refused instead of wrapping
    // to 0x10.
    const std::uint64_t size = std::uint64_t{dataSectionSize()} + record.length();
    if (size > UINT32_MAX) {
        raiseDamaged(status);
        return;
    }
    m_memory->ensureSize(kSizeWord + size, status);
    if (failed(status))
        return;
    // end() is taken after ensureSize, because growing may move the area.
    std::memcpy(end(), record.data(), record.length());
    const std::uint32_t newSize = static_cast<std::uint32_t>(size);
    std::memcpy(m_memory->getAddress(), &newSize, sizeof newSize);
}

std::uint8_t* SessionInformationTable::erase(std::uint8_t* position, qverr_Status* status) noexcept {
    if (failed(status))
        return position;
    std::uint8_t* last = end();
    const std::size_t remaining = static_cast<std::size_t>(last - position);
    const std::uint32_t length =
        remaining >= kSessionInfoMinimumLength ? SessionInfoView(position).length() : 0;
    if (length < kSessionInfoMinimumLength || length > remaining) {
        raiseDamaged(status);
        return position;
    }
    // The ranges can overlap, hence memmove. Erasing the second of records of 200, 300 and 100
    // bytes moves 100 bytes from offset 500 to 200, and the size drops from 600 to 300.
    std::memmove(position, position + length, remaining - length);
    const std::uint32_t newSize = dataSectionSize() - length;
    std::memcpy(m_memory->getAddress(), &newSize, sizeof newSize);
    return position;
}

} // namespace qvslid
