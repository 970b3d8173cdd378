// Recursive critical section of the plug-in (priority inheritance on a
// real-time kernel), the real-time kernel test and the monotonic sleep.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace CodeMart {

/// Lock interface of the plug-in's synchronisation objects.
class CqvSyncObject {
 public:
  virtual ~CqvSyncObject() = default;
  /// Locks; true when locked.
  virtual bool lock(std::uint32_t timeout) = 0;
  virtual void unlock() = 0;
};

/// Recursive mutex between the threads of the process: the owning thread may
/// lock it again and must unlock it as often. An unlock from a thread that
/// does not own it changes nothing.
class CqvCS final : public CqvSyncObject {
 public:
  CqvCS() noexcept;
  CqvCS(const CqvCS&) = delete;
  CqvCS& operator=(const CqvCS&) = delete;
  ~CqvCS() override;

  /// Blocks until locked; the time-out is not used. Always true.
  bool lock(std::uint32_t timeout = 0) noexcept override;
  void unlock() noexcept override;

 private:
  void initialise() noexcept;

  std::atomic<pthread_t> m_owner{};  // 0 when free
  pthread_mutex_t m_mutex;
  std::int32_t m_count = 0;          // touched by the owner only
};

/// Holds a critical section for one scope.
class CqvCSGuard {
 public:
  explicit CqvCSGuard(CqvCS& section) noexcept : m_section(section) { m_section.lock(0); }
  CqvCSGuard(const CqvCSGuard&) = delete;
  CqvCSGuard& operator=(const CqvCSGuard&) = delete;
  ~CqvCSGuard() { m_section.unlock(); }

 private:
  CqvCS& m_section;
};

/// True when "/sys/kernel/realtime" reads '1'; read once per process.
bool isRealtimeKernel() noexcept;

/// Sleeps N milliseconds on the monotonic clock, through interruptions.
void sleepMilliseconds(std::uint32_t n) noexcept;

}  // namespace CodeMart
