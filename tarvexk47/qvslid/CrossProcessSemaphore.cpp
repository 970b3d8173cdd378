#include "qvslid/CrossProcessSemaphore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {

// Where the C library keeps a named semaphore.
constexpr const char* kSemaphoreFilePrefix = "/dev/shm/sem.";

/// Gives a semaphore made here the state's group and mode, then checks that
/// no one else can reach it; 0, or the errno of the failing step (EACCES when
/// it is open to others).
int secure(const char* path, bool created, const StateAccess& access) noexcept {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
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
    ::close(fd);
    return error;
}

} // namespace

CrossProcessSemaphore::CrossProcessSemaphore(const char* name, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    const StateAccess access = stateAccess();
    nQVAPALS100::tStatus platform;
    m_semaphore.open(0, name, tarvexk47::nQVAPAL000::tSemaphore::kOpenOrCreate, access.fileMode(),
                     platform);
    qvapal_mergeIntoStatus(platform, status);
    if (failed(status))
        return;
    qvhtl::String path;
    appendText(path, kSemaphoreFilePrefix, status);
    appendText(path, m_semaphore.name() + 1, status);
    if (failed(status)) {
        m_semaphore.destroy();
        return;
    }
    if (const int error = secure(path.c_str(), m_semaphore.created(), access)) {
        m_semaphore.destroy();
        raiseInvalidFileHandle(status, path.c_str(), error, QVSLID_SITE(kErrorResourceNotFound));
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
