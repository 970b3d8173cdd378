#include "qvslid/MutexCrossProcess.h"

#include <unistd.h>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

MutexCrossProcess::MutexCrossProcess(const char* name, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    qvhtl::String path;
    createDriverStateDirectory("lock", path, status);
    if (failed(status))
        return;
    qvhtl::String directory;
    directory.assign(path.c_str(), status);
    appendText(path, "/", status);
    appendText(path, name, status);
    if (failed(status))
        return;
    const StateFile file = openStateFile(directory.c_str(), name, stateAccess());
    if (file.descriptor >= 0) {
        m_lockFile = ::fdopen(file.descriptor, "w");
        if (m_lockFile == nullptr) {
            const int error = errno;
            ::close(file.descriptor);
            raiseInvalidFileHandle(status, path.c_str(), error,
                                   QVSLID_SITE(kErrorResourceNotFound));
        }
    } else {
        raiseInvalidFileHandle(status, path.c_str(), file.error,
                               QVSLID_SITE(kErrorResourceNotFound));
    }
    m_fileLock.attach(m_lockFile, status);
}

MutexCrossProcess::~MutexCrossProcess() {
    if (m_lockFile != nullptr)
        std::fclose(m_lockFile);
}

void MutexCrossProcess::lock(qverr_Status* status) noexcept {
    if (failed(status))
        return;
    if (m_ownership.inherited()) {
        raise(status, kErrorInternalUseOnly, QVSLID_SITE(kErrorInternalUseOnly));
        return;
    }
    if (!m_owned.load() || !pthread_equal(m_owner.load(), pthread_self())) {
        m_mutex.lock(0);
        m_fileLock.lock(status);
        if (failed(status)) {
            m_mutex.unlock();
            return;
        }
        m_owner.store(pthread_self());
        m_owned.store(true);
    }
    ++m_count;
}

void MutexCrossProcess::unlock() noexcept {
    if (m_ownership.inherited())
        return;
    std::int32_t count = m_count.load();
    if (count == 0 || !m_owned.load() || !pthread_equal(m_owner.load(), pthread_self()))
        return;
    if (count > 1) {
        --m_count;
        return;
    }
    m_count.store(0);
    m_owned.store(false);
    m_owner.store(pthread_t{});
    m_fileLock.unlock();
    m_mutex.unlock();
}

} // namespace qvslid
