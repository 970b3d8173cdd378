#include "qvslid/SharedSegment.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/SessionInformationErrors.h"
#include "support/xlator/payloadWriter.h"

namespace qvslid {

namespace {

void raiseOsFault(qverr_Status* status, const char* path, int error, const qverr_ErrorSite* site) {
    raise(status, kErrorOsFault, site, [&](const qverr::ErrorPayload& p) {
        return addErrno(p.addUsageString(kUsageTypeFilePath, path), error);
    });
}

// A failure of the system on the open file: its "internal_error" as well.
void raiseOsFaultOnFile(qverr_Status* status, const char* path, int error,
                        const qverr_ErrorSite* site) {
    if (qvxlator::PayloadWriter::raise(status, kErrorOsFault.code, site).errnoError(error).active())
        static_cast<void>(addErrno(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status)
                                       .addUsageString(kUsageTypeFilePath, path),
                                   error));
}

} // namespace

bool SharedSegment::open(std::size_t length, const char* name, qverr_Status* status) noexcept {
    if (failed(status) || isOpen())
        return false;
    qvhtl::String directory;
    createDriverStateDirectory("shm", directory, status);
    if (failed(status))
        return false;
    const StateFile file = openStateFile(directory.c_str(), name, stateAccess());
    if (file.descriptor < 0) {
        if (raiseStateRefusal(status, directory.c_str(), name, file))
            return false;
        qvhtl::String path;
        stateFailurePath(directory.c_str(), name, file, path, status);
        if (file.refused)
            raiseInvalidFileHandle(status, path.c_str(), file.error,
                                   QVSLID_SITE(kErrorResourceNotFound));
        else
            raiseOsFault(status, path.c_str(), file.error, QVSLID_SITE(kErrorOsFault));
        return false;
    }
    const int fd = file.descriptor;
    m_fileLock.attach(fd);

    // Only a file no other process has mapped may change its length; the
    // exclusive lock turns into the in-use mark below.
    const bool first = m_fileLock.tryLock(status);
    if (failed(status)) {
        ::close(fd);
        m_fileLock.attach(-1);
        (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status);
        return false;
    }
    int error = 0;
    struct stat info {};
    if (first) {
        if (::ftruncate(fd, static_cast<off_t>(length)) != 0)
            error = errno;
    } else if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (static_cast<std::uint64_t>(info.st_size) < length) {
        // Mapped beyond its end it would fault at the first access.
        error = EINVAL;
    }
    void* address = MAP_FAILED;
    if (error == 0) {
        address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED)
            error = errno;
    }
    // The in-use mark (the exclusive lock of a first user turns into it).
    if (error == 0 && !m_fileLock.tryLock(status, true) && !failed(status))
        error = EWOULDBLOCK;
    if (error != 0 || failed(status)) {
        if (address != MAP_FAILED)
            ::munmap(address, length);
        ::close(fd);
        m_fileLock.attach(-1);
        if (error != 0) {
            qvhtl::String path;
            stateFailurePath(directory.c_str(), name, file, path, status);
            raiseOsFaultOnFile(status, path.c_str(), error, QVSLID_SITE(kErrorOsFault));
        }
        else
            (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status);
        return false;
    }
    m_descriptor = fd;
    m_address = static_cast<std::uint8_t*>(address);
    m_length = length;
    m_ownership.adopt();
    return first;
}

void SharedSegment::close() noexcept {
    if (!isOpen())
        return;
    ::munmap(m_address, m_length);
    // The mark belongs to the open file, which the parent of a forked child
    // shares: only closing the child's descriptor leaves it in place.
    if (!m_ownership.inherited())
        m_fileLock.unlock();
    ::close(m_descriptor);
    m_fileLock.attach(-1);
    m_descriptor = -1;
    m_address = nullptr;
    m_length = 0;
}

void SharedSegment::zeroFill() noexcept {
    if (isOpen())
        std::memset(m_address, 0, m_length);
}

void SharedSegment::swap(SharedSegment& other) noexcept {
    std::swap(m_descriptor, other.m_descriptor);
    std::swap(m_address, other.m_address);
    std::swap(m_length, other.m_length);
    std::swap(m_fileLock, other.m_fileLock);
    m_ownership.swap(other.m_ownership);
}

} // namespace qvslid
