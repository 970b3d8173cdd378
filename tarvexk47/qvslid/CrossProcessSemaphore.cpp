#include "qvslid/CrossProcessSemaphore.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {

// Where the C library keeps a named semaphore.
constexpr const char* kSemaphoreFilePrefix = "/dev/shm/sem.";

/// Gives a semaphore made here the state's group and mode (when CREATED),
/// then checks that no one else can reach it and that it is whole: a file
/// shorter than a semaphore faults at its first use. 0, or the errno of the
/// failing step: EACCES when it is open to others, EINVAL when it is short.
/// Never blocks (a FIFO planted at the name is refused).
int secure(const char* path, bool created, const StateAccess& access) noexcept {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat info {};
    if (created && ((access.grouped && ::fchown(fd, static_cast<uid_t>(-1), access.group) != 0) ||
                    ::fchmod(fd, access.fileMode()) != 0))
        error = errno;
    else if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode) || !access.accepts(info))
        error = EACCES;
    else if (info.st_size < static_cast<off_t>(sizeof(sem_t)))
        error = EINVAL;
    ::close(fd);
    return error;
}

} // namespace

CrossProcessSemaphore::CrossProcessSemaphore(const char* name, qverr_Status* status,
                                             bool mustExist) noexcept {
    if (failed(status))
        return;
    const StateAccess access = stateAccess();
    qvhtl::String path;
    appendText(path, kSemaphoreFilePrefix, status);
    if (name != nullptr)
        appendText(path, name, status);
    if (failed(status))
        return;
    // An existing file is checked before it is mapped: a short one would
    // fault at the first wait. (A name the platform refuses fails its open.)
    if (const int error = secure(path.c_str(), false, access); error != 0 && error != ENOENT &&
                                                              error != ENAMETOOLONG) {
        if (!raiseObjectRefusal(status, path.c_str(), error))
            raiseInvalidFileHandle(status, path.c_str(), error, QVSLID_SITE(kErrorResourceNotFound));
        return;
    }
    nQVAPALS100::tStatus platform;
    using tarvexk47::nQVAPAL000::tSemaphore;
    m_semaphore.open(0, name, mustExist ? tSemaphore::kOpenExisting : tSemaphore::kOpenOrCreate,
                     access.fileMode(), platform);
    qvapal_mergeIntoStatus(platform, status);
    if (failed(status))
        return;
    // Again on what was opened: it may have been made or planted meanwhile.
    if (const int error = secure(path.c_str(), m_semaphore.created(), access)) {
        m_semaphore.destroy();
        if (!raiseObjectRefusal(status, path.c_str(), error))
            raiseInvalidFileHandle(status, path.c_str(), error, QVSLID_SITE(kErrorResourceNotFound));
    }
}

CrossProcessSemaphore::~CrossProcessSemaphore() = default;

void CrossProcessSemaphore::remove(const char* name) noexcept {
    try {
        std::string stored(1, '/');
        stored += name;
        sem_unlink(stored.c_str());
    } catch (const std::bad_alloc&) {
        // Left in the system, as it would be without removal.
    }
}

void CrossProcessSemaphore::wait(qverr_Status* status) noexcept {
    if (failed(status))
        return;
    m_semaphore.waitForever();
}

bool CrossProcessSemaphore::timedWait(std::uint32_t milliseconds, qverr_Status* status) noexcept {
    if (failed(status))
        return false;
    nQVAPALS100::tStatus platform;
    const bool acquired = m_semaphore.wait(milliseconds, platform);
    qvapal_mergeIntoStatus(platform, status);
    return acquired;
}

void CrossProcessSemaphore::post() noexcept { m_semaphore.post(); }

} // namespace qvslid
