// Status record of the device-access layer: the layer below the exceptions
// (device files, notifications, device windows, timers) reports failures here
// instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/status.h"

// Platform status codes; the same values serve as codes of qverr_Status.
inline constexpr std::int64_t qvapalerr_memoryFull = -52000;
inline constexpr std::int64_t qvapalerr_featureUnsupported = -52002;
inline constexpr std::int64_t qvapalerr_softwareFaultAPALInternalUseOnly = -52003;
inline constexpr std::int64_t qvapalerr_invalidParameter = -52005;
inline constexpr std::int64_t qvapalerr_resourceNotFound = -52006;
inline constexpr std::int64_t qvapalerr_timeout = -52007;
inline constexpr std::int64_t qvapalerr_osFault = -52008;
inline constexpr std::int64_t qvapalerr_objectNotFound = -52010;
inline constexpr std::int64_t qvapalerr_alreadyInProgress = -52011;
inline constexpr std::int64_t qvapalerr_noSpace = -52012;
inline constexpr std::int64_t qvapalerr_alreadyExists = -52013;
inline constexpr std::int64_t qvapalerr_lockOwnerDied = -52014;
inline constexpr std::int64_t qvapalerr_deadlock = -52015;
inline constexpr std::int64_t qvapalerr_alreadyRunning = -52016;
inline constexpr std::int64_t qvapalerr_noBufferSpace = -52019;
inline constexpr std::int64_t qvapalerr_identifierRemoved = -52020;
inline constexpr std::int64_t qvapalerr_connectionAborted = -52023;
inline constexpr std::int64_t qvapalerr_ioError = -52024;
inline constexpr std::int64_t qvapalerr_interrupted = -52025;
inline constexpr std::int64_t qvapalerr_permissionDenied = -52026;
inline constexpr std::int64_t qvapalerr_busy = -52031;
// A call that starts once its library's state is gone (the process is ending,
// or the library is being unloaded).
inline constexpr std::int64_t qvapalerr_libraryUnloading = -52032;

namespace nQVAPALS100 {

/// Fixed-layout status record (216 bytes). A record whose size field is below
/// 216 is a short record that carries only the code.
struct tStatus {
  static constexpr std::uint64_t kFullSize = 216;
  static constexpr std::size_t kComponentSize = 10;
  static constexpr std::size_t kFileSize = 101;
  static constexpr std::size_t kContextWords = 10;

  std::uint64_t size = kFullSize;
  std::int64_t code = 0;
  char component[kComponentSize] = {};
  char file[kFileSize] = {};
  std::int64_t line = 0;
  std::uint64_t context[kContextWords] = {};

  bool isFull() const noexcept { return size >= kFullSize; }
  std::int64_t getCode() const noexcept { return code; }
  /// True when the record holds an error (platform operations then do nothing).
  bool isFatal() const noexcept { return code < 0; }

  /// Offers CODE with its site. Taken when the record holds 0 and CODE is not
  /// 0, or when it holds a warning and CODE is an error; the first error stays.
  bool setCode(std::int64_t newCode, const char* componentName, const char* fileName, std::int64_t lineNumber) noexcept;

  /// Offers the other record's code and site (an empty site for a short
  /// record) and, when taken between full records, its context words.
  bool merge(const tStatus& other) noexcept;
};

static_assert(sizeof(tStatus) == tStatus::kFullSize);
static_assert(offsetof(tStatus, line) == 128);

}  // namespace nQVAPALS100

/// Platform code for a Linux error number (0 gives 0; unknown numbers -52008).
std::int64_t qvapal_statusFromErrno(int errorNumber) noexcept;

/// New byte array of COUNT bytes, freed by the caller with delete[]; null
/// without allocating when STATUS already holds an error, null with -52000
/// set when memory is exhausted.
unsigned char* qvapal_newArray(std::size_t count, nQVAPALS100::tStatus& status) noexcept;

/// Copies a platform status into a status record: nothing for code 0; else the
/// code by precedence and, when it was taken from a full-form record, the
/// site's "file" (when named), "line" and "component" (when named).
void qvapal_mergeIntoStatus(const nQVAPALS100::tStatus& apalStatus, qverr_Status* status) noexcept;
