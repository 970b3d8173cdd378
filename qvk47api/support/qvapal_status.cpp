/*
 * Keeps the first error of a chain of calls together with the place it was raised, and carries it
 * between records. setCode() decides whether a new code replaces the held one, and merge() and
 * qvapal_mergeIntoStatus() build on the same idea: the details of a code are written only once the
 * code itself was taken, so a record never pairs one error with the site of another. Error numbers
 * of the system are turned into codes by a table lookup, and an allocation failure is reported
 * through the same records.
 */
#include "support/qvapal_status.h"

#include <cstring>
#include <new>

#include "support/component.h"
#include "support/json.h"

namespace nQVAPALS100 {

namespace {
constexpr std::size_t kFileKeep = 49;  // each end of a file name too long for the field

// Fills the site fields of a full record. A null name is stored as an empty one. A file name too
// long for its field keeps its first 49 and last 49 characters around "..", 100 in all, so that
// both the root of the path and the name at its end stay readable.
void storeSite(tStatus& s, const char* componentName, const char* fileName, std::int64_t lineNumber) noexcept {
  if (!componentName) componentName = "";
  if (!fileName) fileName = "";
  std::strncpy(s.component, componentName, tStatus::kComponentSize);
  // strncpy writes no terminator when the name fills the field, so the last byte is set by hand.
  s.component[tStatus::kComponentSize - 1] = '\0';
  const std::size_t length = std::strlen(fileName);
  if (length > tStatus::kFileSize - 1) {
    // Cleared first because the three copies below write no terminator, and bytes of an earlier,
    // longer name could follow them.
    std::memset(s.file, 0, tStatus::kFileSize);
    std::memcpy(s.file, fileName, kFileKeep);
    std::memcpy(s.file + kFileKeep, "..", 2);
    std::memcpy(s.file + kFileKeep + 2, fileName + length - kFileKeep, kFileKeep);
  } else {
    std::strncpy(s.file, fileName, tStatus::kFileSize);
  }
  s.file[tStatus::kFileSize - 1] = '\0';
  s.line = lineNumber;
  // A zero word ends the context list, so this empties it: words left by a replaced code must not
  // be read as belonging to the new one.
  s.context[0] = 0;
}
}  // namespace

bool tStatus::setCode(std::int64_t newCode, const char* componentName, const char* fileName,
                      std::int64_t lineNumber) noexcept {
  // A record at 0 takes any other code, a positive one gives way only to a negative one, and a
  // negative one stays. Offered 5, 7, -3 and -4 in turn, a fresh record takes 5, refuses 7, takes
  // -3 and refuses -4.
  const bool taken = code == 0 ? newCode != 0 : (code > 0 && newCode < 0);
  if (!taken) return false;
  code = newCode;
  // Only a full record has room for the site; any other keeps the code alone, and the call still
  // returns true.
  if (isFull()) storeSite(*this, componentName, fileName, lineNumber);
  return true;
}

bool tStatus::merge(const tStatus& other) noexcept {
  if (&other == this) return false;  // a record never takes its own code again
  // A source that is not full has no site to read, so an empty one is passed on; it also
  // overwrites the site of a positive code that is being replaced.
  const bool otherFull = other.isFull();
  // Copy the site first: the other's fields are read before ours are written.
  const bool taken = otherFull ? setCode(other.code, other.component, other.file, other.line)
                               : setCode(other.code, "", "", 0);
  // Must follow setCode(), which empties the context through storeSite(). The words are copied up
  // to and including the ending zero; those beyond it are left as they were and mean nothing.
  if (taken && otherFull && isFull()) {
    for (std::size_t i = 0; i < kContextWords; ++i) {
      context[i] = other.context[i];
      if (other.context[i] == 0) break;
    }
  }
  return taken;
}

}  // namespace nQVAPALS100

namespace {
// Linux x86-64 error numbers 0 to 130.
constexpr std::int64_t kErrnoTable[131] = {
    0,                                  // 0
    qvapalerr_permissionDenied,         // 1 EPERM
    qvapalerr_resourceNotFound,         // 2 ENOENT
    qvapalerr_resourceNotFound,         // 3 ESRCH
    qvapalerr_interrupted,              // 4 EINTR
    qvapalerr_ioError,                  // 5 EIO
    qvapalerr_resourceNotFound,         // 6 ENXIO
    qvapalerr_osFault,                  // 7 E2BIG
    qvapalerr_osFault,                  // 8 ENOEXEC
    qvapalerr_resourceNotFound,         // 9 EBADF
    qvapalerr_osFault,                  // 10 ECHILD
    qvapalerr_osFault,                  // 11 EAGAIN
    qvapalerr_memoryFull,               // 12 ENOMEM
    qvapalerr_permissionDenied,         // 13 EACCES
    qvapalerr_osFault,                  // 14 EFAULT
    qvapalerr_osFault,                  // 15 ENOTBLK
    qvapalerr_busy,                     // 16 EBUSY
    qvapalerr_alreadyExists,            // 17 EEXIST
    qvapalerr_osFault,                  // 18 EXDEV
    qvapalerr_resourceNotFound,         // 19 ENODEV
    qvapalerr_osFault,                  // 20 ENOTDIR
    qvapalerr_osFault,                  // 21 EISDIR
    qvapalerr_invalidParameter,         // 22 EINVAL
    qvapalerr_memoryFull,               // 23 ENFILE
    qvapalerr_memoryFull,               // 24 EMFILE
    qvapalerr_featureUnsupported,       // 25 ENOTTY
    qvapalerr_osFault,                  // 26 ETXTBSY
    qvapalerr_osFault,                  // 27 EFBIG
    qvapalerr_noSpace,                  // 28 ENOSPC
    qvapalerr_osFault,                  // 29 ESPIPE
    qvapalerr_permissionDenied,         // 30 EROFS
    qvapalerr_osFault,                  // 31 EMLINK
    qvapalerr_ioError,                  // 32 EPIPE
    qvapalerr_osFault,                  // 33 EDOM
    qvapalerr_osFault,                  // 34 ERANGE
    qvapalerr_deadlock,                 // 35 EDEADLK
    qvapalerr_osFault,                  // 36 ENAMETOOLONG
    qvapalerr_deadlock,                 // 37 ENOLCK
    qvapalerr_osFault,                  // 38 ENOSYS
    qvapalerr_osFault,                  // 39 ENOTEMPTY
    qvapalerr_osFault,                  // 40 ELOOP
    qvapalerr_osFault,                  // 41 (unused)
    qvapalerr_osFault,                  // 42 ENOMSG
    qvapalerr_identifierRemoved,        // 43 EIDRM
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 44-48
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 49-53
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 54-58
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 59-63
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 64-68
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,                     // 69-72
    qvapalerr_osFault,                  // 73 EDOTDOT
    qvapalerr_ioError,                  // 74 EBADMSG
    qvapalerr_noSpace,                  // 75 EOVERFLOW
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 76-80
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 81-85
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 86-90
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,                     // 91-94
    qvapalerr_featureUnsupported,       // 95 ENOTSUP
    qvapalerr_osFault,                  // 96 EPFNOSUPPORT
    qvapalerr_osFault,                  // 97 EAFNOSUPPORT
    qvapalerr_alreadyExists,            // 98 EADDRINUSE
    qvapalerr_osFault,                  // 99 EADDRNOTAVAIL
    qvapalerr_osFault,                  // 100 ENETDOWN
    qvapalerr_osFault,                  // 101 ENETUNREACH
    qvapalerr_osFault,                  // 102 ENETRESET
    qvapalerr_connectionAborted,        // 103 ECONNABORTED
    qvapalerr_interrupted,              // 104 ECONNRESET
    qvapalerr_noBufferSpace,            // 105 ENOBUFS
    qvapalerr_osFault,                  // 106 EISCONN
    qvapalerr_osFault,                  // 107 ENOTCONN
    qvapalerr_osFault,                  // 108 ESHUTDOWN
    qvapalerr_osFault,                  // 109 ETOOMANYREFS
    qvapalerr_timeout,                  // 110 ETIMEDOUT
    qvapalerr_osFault,                  // 111 ECONNREFUSED
    qvapalerr_osFault,                  // 112 EHOSTDOWN
    qvapalerr_osFault,                  // 113 EHOSTUNREACH
    qvapalerr_alreadyInProgress,        // 114 EALREADY
    qvapalerr_alreadyInProgress,        // 115 EINPROGRESS
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 116-120
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,  // 121-125
    qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault, qvapalerr_osFault,                     // 126-129
    qvapalerr_lockOwnerDied,            // 130 EOWNERDEAD
};
// Codes are found by position: an entry added or dropped would shift every later one. 131 entries
// match the highest index, 130, that qvapal_statusFromErrno() lets through.
static_assert(sizeof(kErrnoTable) / sizeof(kErrnoTable[0]) == 131);
}  // namespace

// Maps a system error number to a status code: 12 (ENOMEM) gives qvapalerr_memoryFull, 131 gives
// qvapalerr_osFault. 0 gives 0, which setCode() does not take, so a success leaves a record
// unchanged.
std::int64_t qvapal_statusFromErrno(int errorNumber) noexcept {
  // Negative numbers never come from the system; they are unknown like those above 130.
  if (errorNumber < 0 || errorNumber > 130) return qvapalerr_osFault;
  return kErrnoTable[errorNumber];
}

// Allocates COUNT uninitialised bytes that the caller owns and releases with delete[]. With a
// status that is already fatal nothing is allocated, so a chain of calls can run on and be checked
// once at its end. A COUNT of 0 still yields a non-null pointer when the allocation succeeds.
unsigned char* qvapal_newArray(std::size_t count, nQVAPALS100::tStatus& status) noexcept {
  if (status.isFatal()) return nullptr;
  auto* array = new (std::nothrow) unsigned char[count];
  // The site recorded is a fixed name and line, not the position of this code, so editing the file
  // does not change what is reported.
  if (!array)
    status.setCode(qvapalerr_memoryFull, qvsupport::componentName(), "qvapal/protons/cppNewDelete/memoryAllocation",
                   329);
  return array;
}

// Hands an internal record to the caller's one. The code goes first: if the caller's record does
// not take it, the payload there still describes the earlier error and is left alone. A record
// that is not full passes on its code only.
void qvapal_mergeIntoStatus(const nQVAPALS100::tStatus& apalStatus, qverr_Status* status) noexcept {
  if (apalStatus.code == 0) return;
  if (!qverr_Status_setCode(status, static_cast<std::int32_t>(apalStatus.code)) || !apalStatus.isFull()) return;
  // Out of memory the payload stays as far as it got; the code is kept.
  const qvjson_GrowCallback grow{qverr_Status_growCursor, status};
  // The cursor returned by each addition is where the next one writes, so every result is carried
  // on in AT.
  char* at = qverr_Status_setJson(status, nullptr);
  if (apalStatus.file[0] != '\0') at = qvjson_addStringMember(at, "file", apalStatus.file, &grow);
  // The line is written even when it is 0, while an empty file or component name is left out: with
  // no component, the payload gets just the file and line.
  at = qvjson_addUIntMember(at, "line", static_cast<std::uint32_t>(apalStatus.line), &grow);
  if (apalStatus.component[0] != '\0') qvjson_addStringMember(at, "component", apalStatus.component, &grow);
}
