// Exclusive lock of a whole file, shared between processes.
#pragma once

#include <cstdio>

#include "support/status.h"

namespace qvafa {

/// Locks the file behind one descriptor. It does not own the file: destroying
/// it neither unlocks nor closes anything.
class FileLockImpl {
 public:
  /// Takes the descriptor of STREAM (-1 when the status holds an error or
  /// there is no stream).
  void attach(std::FILE* stream, qverr_Status* status) noexcept;
  /// Takes an open descriptor (-1 for none).
  void attach(int descriptor) noexcept { m_descriptor = descriptor; }

  /// Blocks until this descriptor holds the exclusive lock. Waiters are let
  /// in about in the order they came: a holder that takes the lock again
  /// queues behind those that wait. A failure gives -52008 with the system's
  /// error under "internal_error".
  void lock(qverr_Status* status) noexcept;

  /// Takes the exclusive lock, or with SHARED a shared one, without waiting:
  /// true when held; false when another descriptor's lock stands in the way
  /// (nothing reported) or with the failure of lock() for any other fault.
  bool tryLock(qverr_Status* status, bool shared = false) noexcept;

  /// Releases the lock; returns the system call's result.
  int unlock() noexcept;

 private:
  int m_descriptor = -1;
};

}  // namespace qvafa
