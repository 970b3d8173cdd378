#include "qvslid/platform/Semaphore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
// They are made and mapped here, never through sem_open and sem_close: those
// keep the process's open semaphores in a list under a lock of the C
// library's that a fork does not reset, so that a child forked while another
// thread was inside one waited for ever at its first open. The file and its
// bytes are the ones sem_open makes and maps, so that a process that opens the
// name with sem_open shares the semaphore.
constexpr const char* kSemaphoreFolder = "/dev/shm";
constexpr const char* kSemaphoreFilePrefix = "/dev/shm/sem.";

/// The path of the semaphore file of STORED_NAME ("/" + name) into PATH: 0, or
/// EINVAL for a name the C library refuses too (empty, or with a "/").
int semaphorePath(const char* storedName, char (&path)[300]) noexcept {
  const char* name = storedName + 1;
  if (*name == '\0' || std::strchr(name, '/') != nullptr) return EINVAL;
  if (std::snprintf(path, sizeof path, "%s%s", kSemaphoreFilePrefix, name) >=
      static_cast<int>(sizeof path))
    return ENAMETOOLONG;
  return 0;
}

/// Makes the named semaphore at PATH with PERMISSIONS (under the file-creation
/// mask) and COUNT, whole before it has its name: an unnamed file of the
/// semaphore folder that holds it is linked at the name. (sem_open writes a
/// temporary file "sem.XXXXXX" there and renames it, which a process killed
/// meanwhile leaves behind for good.) 0 when made; EEXIST when the name
/// exists; another errno on failure.
int makeWhole(const char* path, mode_t permissions, std::uint32_t count) noexcept {
  const int fd = ::open(kSemaphoreFolder, O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
  if (fd < 0) return errno;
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
    }
  }
  ::close(fd);
  return error;
}

/// Maps the semaphore file at PATH into SEMAPHORE: 0, or the errno of the
/// failing step; EINVAL for a file that is no regular file or is too short to
/// hold a semaphore (it would fault at its first use). A planted link or FIFO
/// is neither followed nor waited on.
int mapFile(const char* path, sem_t*& semaphore) noexcept {
  const int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
  } else if (!S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(sizeof(sem_t))) {
    error = EINVAL;
  } else {
    void* mapped = ::mmap(nullptr, sizeof(sem_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
      error = errno;
    else
      semaphore = static_cast<sem_t*>(mapped);
  }
  ::close(fd);
  return error;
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

  sem_t* semaphore = nullptr;
  char path[300];
  int error = semaphorePath(m_name, path);
  if (error == 0 && mode == kOpenExisting) {
    error = mapFile(path, semaphore);
  } else if (error == 0) {
    // Created exclusively first, so the caller learns whether it made it;
    // one removed between its making and its opening is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int made = makeWhole(path, permissions, count);
      if (made != 0 && made != EEXIST) {
        error = made;
        break;
      }
      if (made == EEXIST && mode == kCreateNew) {
        error = EEXIST;
        break;
      }
      error = mapFile(path, semaphore);
      m_created = error == 0 && made == 0;
      if (error != ENOENT) break;
    }
  }
  if (semaphore == nullptr) {
    m_created = false;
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
      ::munmap(m_semaphore, sizeof(sem_t));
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

}  // namespace tarvexk47::nQVAPAL000
