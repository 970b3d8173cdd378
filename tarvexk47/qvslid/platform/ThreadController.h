// The plug-in's own threads: a controller that starts one named, joinable
// thread running a thread body.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "support/qvapal_status.h"

namespace tarvexk47::nQVAPAL000 {

/// Name of every thread the plug-in starts.
inline constexpr const char* kThreadName = "tarvexk47";

/// A thread body; owned by whoever creates it, never by the controller.
class iThread {
 public:
  virtual ~iThread() = default;
  virtual void run() = 0;
};

/// Starts and joins one thread at a time. Not synchronised: one owner starts
/// and joins it. Destroying a controller neither joins nor detaches its
/// thread, so owners join first.
class tThreadController {
 public:
  tThreadController() noexcept = default;
  tThreadController(const tThreadController&) = delete;
  tThreadController& operator=(const tThreadController&) = delete;
  virtual ~tThreadController() = default;

  /// Starts a joinable thread named NAME (the kernel keeps 15 characters)
  /// that runs body.run. A priority above 0 asks for round-robin real-time
  /// scheduling at that priority; 0 for the normal policy. A controller whose
  /// thread was started and not joined refuses with -52016 and keeps it.
  /// Attribute and creation failures give -52008.
  void start(iThread* body, std::int32_t priority, const char* name, nQVAPALS100::tStatus& status) noexcept;

  /// start with priority 0 and the name "tarvexk47".
  void startDefault(iThread* body, nQVAPALS100::tStatus& status) noexcept;

  /// Waits for the thread when one was started and not yet joined.
  void join() noexcept;

  bool isRunning() const noexcept { return m_running; }

 private:
  static void* entry(void* controller) noexcept;

  pthread_t m_handle{};
  iThread* m_body = nullptr;
  void* (*m_entry)(void*) = nullptr;
  char* m_name = nullptr;  // duplicated at start, freed by the new thread
  bool m_running = false;
  bool m_joinable = false;
};

}  // namespace tarvexk47::nQVAPAL000
