/*
 * Implements a recursive pthread mutex that also records its owner and depth, so that an unlock
 * from another thread can be ignored. Construction asks isRealtimeKernel whether to use priority
 * inheritance; that answer comes from a system file and is cached behind a small atomic spin lock.
 * Threads waiting for the probe back off with sleepMilliseconds.
 */
#include "qvslid/platform/CriticalSection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace CodeMart {

CqvCS::CqvCS() noexcept { initialise(); }

void CqvCS::initialise() noexcept {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  if (isRealtimeKernel()) pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  pthread_mutex_init(&m_mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

CqvCS::~CqvCS() { pthread_mutex_destroy(&m_mutex); }

bool CqvCS::lock(std::uint32_t /*timeout*/) noexcept {
  pthread_mutex_lock(&m_mutex);
  m_owner.store(pthread_self(), std::memory_order_relaxed);
  ++m_count;
  return true;
}

void CqvCS::unlock() noexcept {
  // Relaxed order is enough: a thread finds its own id here only if it stored it itself.
  if (!pthread_equal(m_owner.load(std::memory_order_relaxed), pthread_self())) return;
  if (m_count > 0) --m_count;
  // This must precede the mutex release; afterwards it could wipe out the id stored by the next
  // owner.
  if (m_count == 0) m_owner.store(pthread_t{}, std::memory_order_relaxed);
  pthread_mutex_unlock(&m_mutex);
}

namespace {
std::atomic<int> g_realtimeProbe{0};   // bit 0: a caller is reading the file
std::atomic<int> g_realtimeKernel{-1};  // -1 not known yet, else 0 or 1

int readRealtimeFlag() noexcept {
  const int descriptor = ::open("/sys/kernel/realtime", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return 0;
  char c = 0;
  const ssize_t n = ::read(descriptor, &c, 1);
  ::close(descriptor);
  return n == 1 && c == '1' ? 1 : 0;
}
}  // namespace

bool isRealtimeKernel() noexcept {
  int known = g_realtimeKernel.load(std::memory_order_acquire);
  if (known >= 0) return known == 1;
  std::uint32_t pause = 0;
  int expected = 0;
  while (!g_realtimeProbe.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
    // A failed exchange wrote the current value, 1, into expected; without the reset the next try
    // would match a taken probe.
    expected = 0;
    sleepMilliseconds(pause);
    if (pause < 100) ++pause;
  }
  // Another thread may have stored the answer while this one waited.
  known = g_realtimeKernel.load(std::memory_order_relaxed);
  if (known < 0) {
    known = readRealtimeFlag();
    g_realtimeKernel.store(known, std::memory_order_release);
  }
  g_realtimeProbe.exchange(0, std::memory_order_release);
  return known == 1;
}

void sleepMilliseconds(std::uint32_t n) noexcept {
  timespec remaining{static_cast<time_t>(n / 1000), static_cast<long>(n % 1000) * 1000000L};
  // The call returns its error directly and writes back the time left, so an interrupted sleep
  // resumes instead of starting over.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
  }
}

}  // namespace CodeMart
