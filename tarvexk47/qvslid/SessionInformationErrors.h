// Errors raised by the session bookkeeping (session-information table, its
// JSON form, the manager and policy, automatic close, the process checker,
// the cross-process locks, semaphores and shared files).
// Raised with qvslid::raise and QVSLID_SITE of SlidErrors.h; the constant
// texts and the elaboration keys are read by the translator, so they are fixed.
#pragma once

#include "qvslid/SlidErrors.h"
#include "support/qvapal_status.h"

namespace qvslid {

/// The table's data section would exceed 32 bits, or a record does not fit
/// the data section (a damaged table); elaboration kElaborationOversizedTable.
inline constexpr SlidError kErrorValueNotSupported{qverr::code(0xBFFA0013),
                                                   "ivierrors::ERR_VALUE_NOT_SUPPORTED"};
// A record or object that cannot be allocated, a growable size above 32 bits, or
// a caller's buffer shorter than the document and its terminator raises
// kErrorIviOutOfMemory of SlidErrors.h.
// A working buffer or list that cannot be allocated raises kErrorMemoryFull
// of SlidErrors.h.
/// An object of the manager cannot be allocated.
inline constexpr SlidError kErrorManagerMemoryFull{static_cast<std::int32_t>(qvapalerr_memoryFull),
                                                   "nQVAPALS100_tStatus_kMemoryFull"};
/// The calling process's start time cannot be read, or no close function set.
inline constexpr SlidError kErrorInternalUseOnly{
    static_cast<std::int32_t>(qvapalerr_softwareFaultAPALInternalUseOnly),
    "qvapalerr_softwareFaultAPALInternalUseOnly"};
/// A close request that no process answers.
inline constexpr SlidError kErrorTimeout{static_cast<std::int32_t>(qvapalerr_timeout),
                                         "qvapalerr_timeout"};
/// A lock file that cannot be opened (elaboration kSidlInvalidFileHandle,
/// usages kUsageTypeFilePath, kSidlUsageTypeErrno and kSidlUsageTypeErrnoName);
/// a folder, file or semaphore of the shared state that is refused for its
/// kind, owner, group or mode (elaboration kSidlStateRefused, the same usages,
/// kSidlUsageTypeFound and kSidlUsageTypeWanted); a file of the state that
/// belongs to another user (elaboration kSidlStateOfAnotherUser, the same
/// usages, kSidlUsageTypeFound and kSidlUsageTypeSessionGroupFile).
inline constexpr SlidError kErrorResourceNotFound{static_cast<std::int32_t>(qvapalerr_resourceNotFound),
                                                  "qvapalerr_resourceNotFound"};
/// A shared file that cannot be opened, sized, mapped or marked in use; a
/// folder of the state that cannot be made or looked into (when it belongs to
/// another user, with the entries of such a file above).
inline constexpr SlidError kErrorOsFault{static_cast<std::int32_t>(qvapalerr_osFault),
                                         "qvapalerr_osFault"};
/// A fixed-size shared area asked for more than its size.
inline constexpr SlidError kErrorFeatureUnsupported{
    static_cast<std::int32_t>(qvapalerr_featureUnsupported), "qvapalerr_featureUnsupported"};
/// A new session refused by a conflicting one; the code is the caller's.
/// When the holder cannot be told alive or ended: elaboration
/// kSidlHolderUndecided and its process id, kSidlUsageTypeHolderProcess.
inline constexpr SlidError kErrorResourceReserved{0, "errorCodeIfResourceReserved"};

// Elaboration and usage keys.
inline constexpr const char* kSidlInvalidFileHandle = "kSidlInvalidFileHandle";
inline constexpr const char* kUsageTypeFilePath = "kUsageTypeFilePath";
inline constexpr const char* kSidlUsageTypeErrno = "kSidlUsageTypeErrno";
/// The errno's name and text: "EACCES, Permission denied".
inline constexpr const char* kSidlUsageTypeErrnoName = "kSidlUsageTypeErrnoName";
inline constexpr const char* kSidlStateRefused = "kSidlStateRefused";
inline constexpr const char* kSidlStateOfAnotherUser = "kSidlStateOfAnotherUser";
/// What was found: kind, owner, group and mode.
inline constexpr const char* kSidlUsageTypeFound = "kSidlUsageTypeFound";
/// What the shared state needs in its place.
inline constexpr const char* kSidlUsageTypeWanted = "kSidlUsageTypeWanted";
/// The setting that names the group the state is shared with.
inline constexpr const char* kSidlUsageTypeSessionGroupFile = "kSidlUsageTypeSessionGroupFile";
inline constexpr const char* kSidlHolderUndecided = "kSidlHolderUndecided";
/// The id of a process that holds the device and may have ended.
inline constexpr const char* kSidlUsageTypeHolderProcess = "kSidlUsageTypeHolderProcess";
inline constexpr const char* kElaborationOversizedTable =
    "Oversized session information table data section";
inline constexpr const char* kElaborationNoStatFile = "Can't read STAT file for current process.";
inline constexpr const char* kElaborationNoCloseFunction =
    "You must set the CloseFunctionPtr prior to calling any functions.";

} // namespace qvslid
