/*
 * Reads and builds session records as flat bytes: the fixed fields, then two NUL-terminated names
 * found through offsets. SessionInfoView works in place on a record it does not own, while
 * SessionInfoRecord computes the length, allocates the bytes and fills them.
 */
#include "qvslid/SessionInfoView.h"

#include <cstring>
#include <new>

#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

// Returns a snapshot: changing it leaves the record as it was, and a later setParentSession does
// not show in it.
SessionInfoFields SessionInfoView::fields() const noexcept {
    SessionInfoFields f;
    std::memcpy(&f, m_record, sizeof f);
    return f;
}

std::uint32_t SessionInfoView::length() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, m_record + offsetof(SessionInfoFields, length), sizeof n);
    return n;
}

// The offset counts from the end of the fixed part, not from the start of the record, so 0 means
// byte 136.
const char* SessionInfoView::resourceName() const noexcept {
    std::uint32_t offset;
    std::memcpy(&offset, m_record + offsetof(SessionInfoFields, resourceNameOffset), sizeof offset);
    return reinterpret_cast<const char*>(m_record + kSessionInfoHeaderSize + offset);
}

const char* SessionInfoView::parentResourceName() const noexcept {
    std::uint32_t offset;
    std::memcpy(&offset, m_record + offsetof(SessionInfoFields, parentResourceOffset),
                sizeof offset);
    return reinterpret_cast<const char*>(m_record + kSessionInfoHeaderSize + offset);
}

// Widened first so that all 8 bytes of the field are written and the upper half is zero;
// kNoParentSession is stored as 0x00000000FFFFFFFF.
void SessionInfoView::setParentSession(std::uint32_t parent) const noexcept {
    const std::uint64_t value = parent;
    std::memcpy(m_record + offsetof(SessionInfoFields, parentSession), &value, sizeof value);
}

bool SessionInfoView::sameDevice(const DeviceKey& device) const noexcept {
    return std::memcmp(m_record + offsetof(SessionInfoFields, deviceId), device.data(),
                       device.size()) == 0;
}

SessionInfoRecord::SessionInfoRecord(const SessionInfoContents& c, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    const char* parentResource = c.parentResourceName != nullptr ? c.parentResourceName : "";
    // Unlike the parent resource, the resource name has no fallback for null and must point to a
    // string.
    const std::size_t nameLength = std::strlen(c.resourceName);
    const std::size_t parentLength = std::strlen(parentResource);
    // Summed in 64 bits so that an oversized record is noticed below instead of wrapping. "Dev1"
    // without a parent resource gives 136 + 4 + 1 + 0 + 1 = 142.
    const std::uint64_t length =
        std::uint64_t{kSessionInfoHeaderSize} + nameLength + 1 + parentLength + 1;
    if (length > UINT32_MAX) {
        raise(status, kErrorValueNotSupported, QVSLID_SITE(kErrorValueNotSupported),
              [](const qverr::ErrorPayload& p) {
                  return p.addElaboration(kElaborationOversizedTable);
              });
        return;
    }
    // The zero fill supplies both terminators, as the names are copied below without theirs.
    m_bytes.reset(new (std::nothrow) std::uint8_t[length]());
    if (!m_bytes) {
        raise(status, kErrorIviOutOfMemory, QVSLID_SITE(kErrorIviOutOfMemory));
        return;
    }
    // Set only once the bytes exist, so a record that failed keeps length 0.
    m_length = static_cast<std::uint32_t>(length);

    SessionInfoFields f{};
    f.length = m_length;
    f.deviceId = c.deviceId;
    f.session = c.session;
    f.clientProcessId = c.client.processId;
    f.clientStartTime = c.client.startTime;
    f.registrarProcessId = c.registrar.processId;
    f.registrarStartTime = c.registrar.startTime;
    f.parentSession = c.parentSession;
    f.coexistenceBehavior = c.coexistenceBehavior;
    f.autoCloseBehavior = c.autoCloseBehavior;
    f.usageClass = c.usageClass;
    f.channelMask = c.channelMask;
    f.channelCount = c.channelCount;
    f.priority = c.priority;
    std::memcpy(f.tokens, c.tokens, sizeof f.tokens);
    f.resourceNameOffset = 0;
    // The parent name starts just after the first name's NUL: for "Dev1" the offset is 5, which is
    // byte 141 of the record.
    f.parentResourceOffset = static_cast<std::uint32_t>(nameLength + 1);
    std::memcpy(m_bytes.get(), &f, sizeof f);
    std::memcpy(m_bytes.get() + kSessionInfoHeaderSize, c.resourceName, nameLength);
    std::memcpy(m_bytes.get() + kSessionInfoHeaderSize + nameLength + 1, parentResource,
                parentLength);
}

} // namespace qvslid
