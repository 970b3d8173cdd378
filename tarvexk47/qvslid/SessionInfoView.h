// One session's record in the session-information table. The table is a
// format shared by every process that loads the driver, so the record is
// fixed to the byte (little endian):
//
//   0 uint32 length            (136 + resource name + NUL + parent resource + NUL)
//   4        reserved
//   8 16     device identifier
//  24 uint64 session           (32-bit handle, zero-extended)
//  32 int64  client process id       40 uint64 client start time
//  48 int64  registrar process id    56 uint64 registrar start time
//  64 uint64 parent session    (low 32 bits; 0xFFFFFFFF: none)
//  72 uint32 coexistence behaviour   76 uint32 automatic-close behaviour
//  80 uint32 usage class             84 reserved
//  88 uint64 channel mask            96 uint64 channel count
// 104 int32  priority               108 4 x uint32 tokens
// 124 uint32 resource name offset   128 uint32 parent resource offset
// 132        reserved
// 136        resource name, NUL, parent resource name, NUL
//
// Records in the table follow each other without alignment, so fields are
// copied in and out, never read through a structure pointer in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "qvslid/ProcessChecker.h"
#include "qvslid/SessionBehaviors.h"
#include "support/status.h"

namespace qvslid {

/// The device identifier, stored verbatim and compared byte for byte.
using DeviceKey = std::array<std::uint8_t, 16>;

/// Parent session value of a record without a parent.
inline constexpr std::uint32_t kNoParentSession = 0xFFFFFFFFu;

/// Usage class that conflicts with every other.
inline constexpr std::uint32_t kUsageClassWholeDevice = 2;

/// The fixed part of a record, in its byte layout.
struct SessionInfoFields {
    std::uint32_t length;
    std::uint32_t reserved0;
    DeviceKey deviceId;
    std::uint64_t session;
    std::int64_t clientProcessId;
    std::uint64_t clientStartTime;
    std::int64_t registrarProcessId;
    std::uint64_t registrarStartTime;
    std::uint64_t parentSession;
    std::uint32_t coexistenceBehavior;
    std::uint32_t autoCloseBehavior;
    std::uint32_t usageClass;
    std::uint32_t reserved1;
    std::uint64_t channelMask;
    std::uint64_t channelCount;
    std::int32_t priority;
    std::uint32_t tokens[4];
    std::uint32_t resourceNameOffset;
    std::uint32_t parentResourceOffset;
    std::uint32_t reserved2;

    ProcessIdentity client() const noexcept { return {clientProcessId, clientStartTime}; }
    ProcessIdentity registrar() const noexcept { return {registrarProcessId, registrarStartTime}; }
    std::uint32_t parent() const noexcept { return static_cast<std::uint32_t>(parentSession); }
};

static_assert(sizeof(SessionInfoFields) == 136);
static_assert(offsetof(SessionInfoFields, deviceId) == 8);
static_assert(offsetof(SessionInfoFields, session) == 24);
static_assert(offsetof(SessionInfoFields, registrarProcessId) == 48);
static_assert(offsetof(SessionInfoFields, parentSession) == 64);
static_assert(offsetof(SessionInfoFields, coexistenceBehavior) == 72);
static_assert(offsetof(SessionInfoFields, channelMask) == 88);
static_assert(offsetof(SessionInfoFields, priority) == 104);
static_assert(offsetof(SessionInfoFields, tokens) == 108);
static_assert(offsetof(SessionInfoFields, resourceNameOffset) == 124);
static_assert(offsetof(SessionInfoFields, reserved2) == 132);

inline constexpr std::uint32_t kSessionInfoHeaderSize = sizeof(SessionInfoFields);
/// The shortest record: the fixed part and two empty names.
inline constexpr std::uint32_t kSessionInfoMinimumLength = kSessionInfoHeaderSize + 2;
/// A record names at most the 64 channels of its channel mask.
inline constexpr std::uint64_t kSessionInfoMaxChannelCount = 64;

/// A record in place: a position in the table (or in a built record) that
/// the table has checked. Valid while the table lock is held.
class SessionInfoView {
public:
    SessionInfoView() noexcept = default;
    explicit SessionInfoView(std::uint8_t* record) noexcept : m_record(record) {}

    explicit operator bool() const noexcept { return m_record != nullptr; }
    std::uint8_t* data() const noexcept { return m_record; }

    SessionInfoFields fields() const noexcept;
    std::uint32_t length() const noexcept;
    /// The record that follows in the table.
    std::uint8_t* next() const noexcept { return m_record + length(); }
    const char* resourceName() const noexcept;
    /// "" when the record names no parent resource.
    const char* parentResourceName() const noexcept;
    void setParentSession(std::uint32_t parent) const noexcept;

    bool sameDevice(const DeviceKey& device) const noexcept;

private:
    std::uint8_t* m_record = nullptr;
};

/// What a session brings to its record; the names are the caller's (the
/// parent resource may be null).
struct SessionRegistration {
    std::uint32_t session = 0;
    std::uint32_t parentSession = kNoParentSession;
    std::uint32_t coexistenceBehavior = kCoexistenceRespectAutoClose;
    std::uint32_t autoCloseBehavior = kAutoCloseNever;
    std::uint32_t usageClass = 0;
    std::uint64_t channelMask = 0;
    std::uint64_t channelCount = 0;
    std::int32_t priority = 0;
    std::uint32_t tokens[4] = {};
    const char* resourceName = "";
    const char* parentResourceName = nullptr;
};

/// A whole record: the session, its device and its two processes.
struct SessionInfoContents : SessionRegistration {
    DeviceKey deviceId{};
    ProcessIdentity client;
    ProcessIdentity registrar;
};

/// One record built zero-filled in its own memory, ready to be appended.
class SessionInfoRecord {
public:
    /// 0xBFFA0056 when the record cannot be allocated, 0xBFFA0013 when it
    /// would be longer than 32 bits can say; empty then.
    SessionInfoRecord(const SessionInfoContents& contents, qverr_Status* status) noexcept;

    explicit operator bool() const noexcept { return m_bytes != nullptr; }
    const std::uint8_t* data() const noexcept { return m_bytes.get(); }
    std::uint32_t length() const noexcept { return m_length; }
    SessionInfoView view() const noexcept { return SessionInfoView(m_bytes.get()); }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::uint32_t m_length = 0;
};

} // namespace qvslid
