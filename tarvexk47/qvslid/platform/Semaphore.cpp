#include "qvslid/platform/Semaphore.h"

#include <fcntl.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Where the C library keeps its named semaphores, each in a file "sem." + name.
constexpr const char* kSemaphoreFolder = "/dev/shm";
constexpr const char* kSemaphoreFilePrefix = "/dev/shm/sem.";

/// Makes the named semaphore STORED_NAME ("/" + name) with PERMISSIONS (under
/// the file-creation mask) and COUNT, whole before it has its name: an
/// unnamed file of the semaphore folder that holds it is linked at the name.
/// The C library's sem_open writes a temporary file "sem.XXXXXX" there and
/// renames it, which a process killed meanwhile leaves behind for good.
/// 0 when made; EEXIST when the name exists; ENOTSUP when the folder cannot
/// make it this way (then sem_open does); another errno on failure.
int makeWhole(const char* storedName, mode_t permissions, std::uint32_t count) noexcept {
  const char* name = storedName + 1;
  if (*name == '\0' || std::strchr(name, '/') != nullptr) return ENOTSUP;
  char path[300];
  if (std::snprintf(path, sizeof path, "%s%s", kSemaphoreFilePrefix, name) >=
      static_cast<int>(sizeof path))
    return ENOTSUP;
  const int fd = ::open(kSemaphoreFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
  if (fd < 0) return errno == ENOENT || errno == EACCES || errno == ENOSPC ? errno : ENOTSUP;
  // The bytes sem_open itself writes: a semaphore shared between processes.
  sem_t semaphore;
  std::memset(&semaphore, 0, sizeof semaphore);
  int error = 0;
  if (sem_init(&semaphore, 1, count) != 0) {
    error = errno;
  } else {
    const char* bytes = reinterpret_cast<const char*>(&semaphore);
    std::size_t left = sizeof semaphore;
    while (left > 0 && error == 0) {
      const ssize_t n = ::write(fd, bytes, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        error = n < 0 ? errno : EIO;
      else {
        bytes += n;
        left -= static_cast<std::size_t>(n);
      }
    }
  }
  if (error == 0) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) {
      error = errno;
      // Without /proc the unnamed file is linked by its descriptor.
      if (error != EEXIST && ::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) error = 0;
      else if (error != EEXIST) error = ENOTSUP;
    }
  }
  ::close(fd);
  return error;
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
  if (mode == kOpenExisting) {
    semaphore = sem_open(m_name, flagsFor(mode), permissions, count);
  } else {
    // Created exclusively first, so the caller learns whether it made it;
    // one removed between its making and its opening is made again.
    for (int attempt = 0; attempt < 3 && semaphore == SEM_FAILED; ++attempt) {
      int made = makeWhole(m_name, permissions, count);
      if (made == ENOTSUP) {
        semaphore = sem_open(m_name, O_CREAT | O_EXCL, permissions, count);
        made = semaphore != SEM_FAILED ? 0 : errno;
        if (made == 0) {
          m_created = true;
          break;
        }
      }
      if (made != 0 && made != EEXIST) {
        errno = made;
        break;
      }
      if (made == EEXIST && mode == kCreateNew) {
        errno = EEXIST;
        break;
      }
      semaphore = sem_open(m_name, 0);
      m_created = semaphore != SEM_FAILED && made == 0;
      if (semaphore == SEM_FAILED && errno != ENOENT) break;
    }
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
