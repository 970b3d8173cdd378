// Where the plug-in's platform layer reports its failures: the source name
// and line that a platform status carries for each failing branch, and the
// status code of each. Kept in one place so the errno tables and the
// raise sites read from the same list.
#pragma once

#include <cstdint>

#include "support/qvapal_status.h"

namespace tarvexk47::nQVAPAL000 {

/// One failing branch: code, source name and line of the platform status.
struct tFailure {
  std::int64_t code;
  const char* source;
  std::int64_t line;
};

/// Sets the failure into STATUS by precedence, with this library's component.
void raise(nQVAPALS100::tStatus& status, const tFailure& failure) noexcept;

namespace failures {

// Thread controller.
inline constexpr tFailure kThreadAlreadyRunning{qvapalerr_alreadyRunning, "tThreadController", 56};
inline constexpr tFailure kThreadAttributesInit{qvapalerr_osFault, "thread", 594};
inline constexpr tFailure kThreadSetting{qvapalerr_osFault, "thread", 632};

// Named semaphore: open.
inline constexpr tFailure kSemaphoreNameTooLong{qvapalerr_invalidParameter, "tSemaphore", 178};
inline constexpr tFailure kSemaphoreNameMemory{qvapalerr_memoryFull, "tSemaphore", 185};
inline constexpr tFailure kSemaphoreOpenInvalid{qvapalerr_invalidParameter, "tSemaphore", 215};
inline constexpr tFailure kSemaphoreOpenNoFiles{qvapalerr_osFault, "tSemaphore", 219};
inline constexpr tFailure kSemaphoreOpenNoSpace{qvapalerr_osFault, "tSemaphore", 222};
inline constexpr tFailure kSemaphoreOpenNoSystem{qvapalerr_featureUnsupported, "tSemaphore", 225};
inline constexpr tFailure kSemaphoreOpenPermission{qvapalerr_softwareFaultAPALInternalUseOnly, "tSemaphore", 228};
inline constexpr tFailure kSemaphoreOpenMissing{qvapalerr_objectNotFound, "tSemaphore", 233};
inline constexpr tFailure kSemaphoreCreateMissing{qvapalerr_invalidParameter, "tSemaphore", 237};
inline constexpr tFailure kSemaphoreOpenExists{qvapalerr_alreadyExists, "tSemaphore", 241};
inline constexpr tFailure kSemaphoreOpenOther{qvapalerr_osFault, "tSemaphore", 244};

// Unnamed semaphore: initialisation.
inline constexpr const char* kSemaphoreSource = "qvapal/protons/synchronization/tSemaphore";
inline constexpr tFailure kSemaphoreInitInvalid{qvapalerr_invalidParameter, kSemaphoreSource, 97};
inline constexpr tFailure kSemaphoreInitNoSpace{qvapalerr_osFault, kSemaphoreSource, 101};
inline constexpr tFailure kSemaphoreInitNoSystem{qvapalerr_featureUnsupported, kSemaphoreSource, 105};
inline constexpr tFailure kSemaphoreInitPermission{qvapalerr_softwareFaultAPALInternalUseOnly, kSemaphoreSource, 109};
inline constexpr tFailure kSemaphoreInitOther{qvapalerr_osFault, kSemaphoreSource, 113};

// Recursive mutex of the readers-writer sections: initialisation.
inline constexpr tFailure kMutexInit{qvapalerr_softwareFaultAPALInternalUseOnly,
                                     "qvapal/protons/synchronization/tMutex", 64};

// Named semaphore: wait.
inline constexpr tFailure kSemaphoreTimedOut{qvapalerr_timeout, "tSemaphore", 469};
inline constexpr tFailure kSemaphoreWouldBlock{qvapalerr_timeout, "tSemaphore", 473};
inline constexpr tFailure kSemaphoreWaitInvalid{qvapalerr_invalidParameter, "tSemaphore", 477};
inline constexpr tFailure kSemaphoreWaitNoSystem{qvapalerr_featureUnsupported, "tSemaphore", 481};
inline constexpr tFailure kSemaphoreWaitDeadlock{qvapalerr_softwareFaultAPALInternalUseOnly, "tSemaphore", 485};
inline constexpr tFailure kSemaphoreWaitOther{qvapalerr_deadlock, "tSemaphore", 489};

// File lock (reported into a status record, error constant "qvapalerr_osFault").
inline constexpr tFailure kFileLock{qvapalerr_osFault, "FileLockImpl", 218};

}  // namespace failures
}  // namespace tarvexk47::nQVAPAL000
