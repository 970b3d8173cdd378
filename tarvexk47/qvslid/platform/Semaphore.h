// POSIX semaphore with timed waits: named, for waits between processes, or
// unnamed and private to the process.
#pragma once

#include <semaphore.h>
#include <sys/types.h>

#include <cstdint>

#include "support/qvapal_status.h"

namespace tarvexk47::nQVAPAL000 {

class tSemaphore {
 public:
  /// How open treats the name.
  enum Mode : std::int32_t {
    kOpenExisting = 0,  ///< the semaphore must exist
    kOpenOrCreate = 1,  ///< created when missing
    kCreateNew = 2,     ///< must not exist; removed from the system at destroy
  };
  /// Wait time-outs: 0 tries once, kWaitForever blocks until posted.
  static constexpr std::uint64_t kNoWait = 0;
  static constexpr std::uint64_t kWaitForever = 0xFFFFFFFF;
  /// Longest name open accepts (the stored name adds "/" and a terminator).
  static constexpr std::size_t kMaxNameLength = 249;

  tSemaphore() noexcept = default;
  /// The unnamed, process-private form with initial COUNT. On failure the
  /// semaphore is not open and STATUS receives, by errno: EINVAL -52005,
  /// ENOSPC -52008, ENOSYS -52002, EPERM -52003, any other -52008.
  tSemaphore(std::uint32_t count, nQVAPALS100::tStatus& status) noexcept;
  tSemaphore(const tSemaphore&) = delete;
  tSemaphore& operator=(const tSemaphore&) = delete;
  ~tSemaphore() { destroy(); }

  /// Opens "/" + NAME; when it is created, with PERMISSIONS (under the
  /// process's file-creation mask) and initial COUNT. The semaphore's file is
  /// mapped directly (see Semaphore.cpp), so that a fork never meets it half
  /// opened; a file that is no regular file or too short fails with -52005.
  /// A name longer than 249 characters (or none) fails with -52005 before any
  /// system call; a missing semaphore in mode 0 fails with -52010, an existing
  /// one in mode 2 with -52013. For a semaphore that is not open.
  void open(std::uint32_t count, const char* name, Mode mode, mode_t permissions,
            nQVAPALS100::tStatus& status) noexcept;

  /// sem_post; returns its result (-1 when not open).
  int post() noexcept;

  /// Waits up to TIMEOUT milliseconds; true when acquired. Time-out and an
  /// unavailable count give -52007.
  bool wait(std::uint64_t timeoutMs, nQVAPALS100::tStatus& status) noexcept;

  /// Waits until posted; interruptions are waited through.
  void waitForever() noexcept;

  /// Closes the semaphore, removes its name when created with mode 2, frees
  /// the name. Does nothing more when called again.
  void destroy() noexcept;

  bool isOpen() const noexcept { return m_semaphore != nullptr; }
  /// True when the last open created the semaphore.
  bool created() const noexcept { return m_created; }
  /// The stored name ("/" + name), null when none.
  const char* name() const noexcept { return m_name; }

 private:
  sem_t m_storage{};              // the unnamed form's semaphore
  sem_t* m_semaphore = nullptr;   // null when not open
  char* m_name = nullptr;         // "/" + name; null for the unnamed form
  bool m_unlinkOnDestroy = false;
  bool m_created = false;
};

}  // namespace tarvexk47::nQVAPAL000
