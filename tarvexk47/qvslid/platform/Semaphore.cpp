#include "qvslid/platform/Semaphore.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "qvslid/platform/PlatformSites.h"

namespace tarvexk47::nQVAPAL000 {

namespace {

const tFailure& openFailure(int error, tSemaphore::Mode mode) noexcept {
  switch (error) {
    case EPERM: return failures::kSemaphoreOpenPermission;
    case ENOENT: return mode == tSemaphore::kOpenExisting ? failures::kSemaphoreOpenMissing
                                                          : failures::kSemaphoreCreateMissing;
    case EEXIST: return failures::kSemaphoreOpenExists;
    case EINVAL:
    case ENAMETOOLONG: return failures::kSemaphoreOpenInvalid;
    case ENFILE:
    case EMFILE: return failures::kSemaphoreOpenNoFiles;
    case ENOSPC: return failures::kSemaphoreOpenNoSpace;
    case ENOSYS: return failures::kSemaphoreOpenNoSystem;
    default: return failures::kSemaphoreOpenOther;
  }
}

const tFailure& waitFailure(int error) noexcept {
  switch (error) {
    case EAGAIN: return failures::kSemaphoreWouldBlock;
    case ETIMEDOUT: return failures::kSemaphoreTimedOut;
    case EINVAL: return failures::kSemaphoreWaitInvalid;
    case ENOSYS: return failures::kSemaphoreWaitNoSystem;
    case EDEADLK: return failures::kSemaphoreWaitDeadlock;
    default: return failures::kSemaphoreWaitOther;
  }
}

const tFailure& initFailure(int error) noexcept {
  switch (error) {
    case EINVAL: return failures::kSemaphoreInitInvalid;
    case ENOSPC: return failures::kSemaphoreInitNoSpace;
    case ENOSYS: return failures::kSemaphoreInitNoSystem;
    case EPERM: return failures::kSemaphoreInitPermission;
    default: return failures::kSemaphoreInitOther;
  }
}

int flagsFor(tSemaphore::Mode mode) noexcept {
  switch (mode) {
    case tSemaphore::kOpenOrCreate: return O_CREAT;
    case tSemaphore::kCreateNew: return O_CREAT | O_EXCL;
    default: return 0;
  }
}

}  // namespace

tSemaphore::tSemaphore(std::uint32_t count, nQVAPALS100::tStatus& status) noexcept {
  if (sem_init(&m_storage, 0, count) != 0) {
    raise(status, initFailure(errno));
    return;
  }
  m_semaphore = &m_storage;
}

void tSemaphore::open(std::uint32_t count, const char* name, Mode mode, mode_t permissions,
                      nQVAPALS100::tStatus& status) noexcept {
  if (status.isFatal()) return;
  m_name = nullptr;
  m_created = false;
  m_unlinkOnDestroy = mode == kCreateNew;
  const std::size_t length = name != nullptr ? std::strlen(name) : 0;
  if (name == nullptr || length > kMaxNameLength) {
    raise(status, failures::kSemaphoreNameTooLong);
    m_unlinkOnDestroy = false;
    return;
  }
  m_name = static_cast<char*>(std::malloc(length + 2));
  if (m_name == nullptr) {
    raise(status, failures::kSemaphoreNameMemory);
    m_unlinkOnDestroy = false;
    return;
  }
  m_name[0] = '/';
  std::memcpy(m_name + 1, name, length + 1);

  sem_t* semaphore = SEM_FAILED;
  if (mode == kOpenOrCreate) {
    // Created exclusively first, so the caller learns whether it made it.
    for (int attempt = 0; attempt < 3 && semaphore == SEM_FAILED; ++attempt) {
      semaphore = sem_open(m_name, O_CREAT | O_EXCL, permissions, count);
      if (semaphore != SEM_FAILED) {
        m_created = true;
      } else if (errno == EEXIST) {
        semaphore = sem_open(m_name, 0);
        if (semaphore == SEM_FAILED && errno != ENOENT) break;
      } else {
        break;
      }
    }
  } else {
    semaphore = sem_open(m_name, flagsFor(mode), permissions, count);
    m_created = semaphore != SEM_FAILED && mode == kCreateNew;
  }
  if (semaphore == SEM_FAILED) {
    const int error = errno;
    m_semaphore = nullptr;
    m_unlinkOnDestroy = false;
    raise(status, openFailure(error, mode));
    return;
  }
  m_semaphore = semaphore;
}

int tSemaphore::post() noexcept {
  if (m_semaphore == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return sem_post(m_semaphore);
}

bool tSemaphore::wait(std::uint64_t timeoutMs, nQVAPALS100::tStatus& status) noexcept {
  if (status.isFatal()) return false;
  if (m_semaphore == nullptr) {
    raise(status, waitFailure(EINVAL));
    return false;
  }
  int result;
  if (timeoutMs == kNoWait) {
    result = sem_trywait(m_semaphore);
  } else if (timeoutMs == kWaitForever) {
    while ((result = sem_wait(m_semaphore)) != 0 && errno == EINTR) {
    }
  } else {
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while ((result = sem_timedwait(m_semaphore, &deadline)) != 0 && errno == EINTR) {
    }
  }
  if (result == 0) return true;
  raise(status, waitFailure(errno));
  return false;
}

void tSemaphore::waitForever() noexcept {
  if (m_semaphore == nullptr) return;
  while (sem_wait(m_semaphore) != 0 && errno == EINTR) {
  }
}

void tSemaphore::destroy() noexcept {
  if (m_semaphore != nullptr) {
    if (m_name != nullptr)
      sem_close(m_semaphore);
    else
      sem_destroy(&m_storage);
    m_semaphore = nullptr;
  }
  if (m_unlinkOnDestroy) {
    m_unlinkOnDestroy = false;
    if (m_name != nullptr) sem_unlink(m_name);
  }
  std::free(m_name);
  m_name = nullptr;
}

void tSemaphore::leaveOpen() noexcept {
  if (m_name != nullptr) {
    m_semaphore = nullptr;
    m_unlinkOnDestroy = false;
  }
  destroy();
}

}  // namespace tarvexk47::nQVAPAL000
