/*
 * Keeps shared bookkeeping areas in mapped files that several processes use under one named mutex.
 * A fixed area has one segment; a growable one has a size word and contents whose file name
 * carries the size, so growing means opening another file and then publishing its size. Each lock
 * of a growable area rereads that word and remaps when it differs, so an address fetched before a
 * lock or a growth must be fetched again. Constructors make the mutex first, then set up the
 * segments under it.
 */
#include "qvslid/SharedMemorySegments.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {

constexpr const char* kMutexSuffix = "Mutex";
constexpr const char* kFixedSegmentSuffix = "SharedMemory";
constexpr const char* kSizeSegmentSuffix = "GrowableSharedMemorySize";
constexpr const char* kContentsSuffix = "GrowableSharedMemoryContents";

/// NAME + SUFFIX into OUT.
void objectName(const char* name, const char* suffix, qvhtl::String& out,
                qverr_Status* status) noexcept {
    out.assign(name, status);
    appendText(out, suffix, status);
}

std::unique_ptr<MutexCrossProcess> makeMutex(const char* name, qverr_Status* status) noexcept {
    qvhtl::String mutexName;
    objectName(name, kMutexSuffix, mutexName, status);
    if (failed(status))
        return nullptr;
    // A throwing new would end the program in this noexcept function; a null result becomes an
    // error status instead.
    std::unique_ptr<MutexCrossProcess> mutex(new (std::nothrow)
                                                 MutexCrossProcess(mutexName.c_str(), status));
    if (!mutex)
        raise(status, kErrorIviOutOfMemory, QVSLID_SITE(kErrorIviOutOfMemory));
    // A mutex whose constructor reported an error is returned as well, so callers check the
    // status.
    return mutex;
}

/// A size word another process could have written: only sizes the growth
/// rule gives are used.
bool isGrowableSize(std::uint32_t size) noexcept {
    qverr::ScopedStatus scratch;
    // A size passes only if the growth rule maps it to itself: 8192 stays 8192, but 5000 would
    // become 8192 and is refused.
    return size != 0 && growableSize(size, scratch.get()) == size;
}

} // namespace

// Fixed size.

FixedSizeSharedMemory::FixedSizeSharedMemory(const char* name, std::size_t size,
                                             qverr_Status* status) noexcept {
    m_mutex = makeMutex(name, status);
    if (failed(status))
        return;
    qvhtl::String segmentName;
    objectName(name, kFixedSegmentSuffix, segmentName, status);
    // Held over both open and zeroFill, so that no second process uses the segment before the
    // first has cleared it.
    const tScopedLock lock(*m_mutex, status);
    // False means a later user, whose bytes must survive, or a failure; neither may clear.
    if (m_segment.open(size, segmentName.c_str(), status))
        m_segment.zeroFill();
}

FixedSizeSharedMemory::~FixedSizeSharedMemory() {
    if (!m_mutex)
        return;
    // A destructor has no caller to report to, so a local status takes the errors.
    qverr::ScopedStatus status;
    const tScopedLock lock(*m_mutex, status.get());
    m_segment.close();
}

void FixedSizeSharedMemory::lock(qverr_Status* status) noexcept {
    if (m_mutex)
        m_mutex->lock(status);
}

void FixedSizeSharedMemory::unlock() noexcept {
    if (m_mutex)
        m_mutex->unlock();
}

bool FixedSizeSharedMemory::isLocked() const noexcept { return m_mutex && m_mutex->isLocked(); }

std::int32_t FixedSizeSharedMemory::levelsHeldByThisThread() const noexcept {
    return m_mutex ? m_mutex->levelsHeldByThisThread() : 0;
}

void FixedSizeSharedMemory::ensureSize(std::uint64_t n, qverr_Status* status) noexcept {
    // A segment that never opened has length 0, so any n above 0 is then refused.
    if (failed(status) || n <= m_segment.length())
        return;
    raise(status, kErrorFeatureUnsupported, QVSLID_SITE(kErrorFeatureUnsupported));
}

void FixedSizeSharedMemory::remove(const char* name) noexcept {
    const StateAccess access = stateAccess();
    remove(name, StateFolder("shm", access), StateFolder("lock", access));
}

void FixedSizeSharedMemory::remove(const char* name, const StateFolder& shm,
                                   const StateFolder& lock) noexcept {
    qverr::ScopedStatus status;
    qvhtl::String segmentName;
    objectName(name, kFixedSegmentSuffix, segmentName, status.get());
    qvhtl::String mutexName;
    objectName(name, kMutexSuffix, mutexName, status.get());
    // Both names are complete before anything is removed, so a failure here leaves both files in
    // place.
    if (failed(status.get()))
        return;
    shm.remove(segmentName.c_str());
    lock.remove(mutexName.c_str());
}

// Growable.

GrowableSharedMemory::GrowableSharedMemory(const char* name, qverr_Status* status) noexcept {
    m_mutex = makeMutex(name, status);
    // Kept because each growth builds a new contents name from it.
    m_name.assign(name, status);
    if (failed(status))
        return;
    qvhtl::String sizeName;
    objectName(name, kSizeSegmentSuffix, sizeName, status);
    const tScopedLock lock(*m_mutex, status);
    const bool first = m_sizeSegment.open(sizeof(std::uint32_t), sizeName.c_str(), status);
    if (failed(status))
        return;
    if (first) {
        const std::uint32_t size = growableSize(0, status);
        if (openContents(m_contents, size, status)) {
            // Opening keeps the bytes of a leftover file, so they are cleared here. The size word
            // comes last and thus names contents that are mapped and zeroed.
            m_contents.zeroFill();
            std::memcpy(m_sizeSegment.address(), &size, sizeof size);
        }
    } else {
        followSizeWord(status);
    }
}

GrowableSharedMemory::~GrowableSharedMemory() {
    if (!m_mutex)
        return;
    qverr::ScopedStatus status;
    const tScopedLock lock(*m_mutex, status.get());
    m_sizeSegment.close();
    m_contents.close();
}

std::uint32_t GrowableSharedMemory::sizeWord() const noexcept {
    // Stays 0 while the size segment is closed, a value isGrowableSize refuses.
    std::uint32_t size = 0;
    if (m_sizeSegment.isOpen())
        std::memcpy(&size, m_sizeSegment.address(), sizeof size);
    return size;
}

bool GrowableSharedMemory::openContents(SharedSegment& segment, std::uint32_t size,
                                        qverr_Status* status) noexcept {
    // A 32-bit size has at most ten digits. Size 8192 gives the ending
    // "GrowableSharedMemoryContents8192".
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", size);
    qvhtl::String contentsName;
    objectName(m_name.c_str(), kContentsSuffix, contentsName, status);
    appendText(contentsName, digits, status);
    if (failed(status))
        return false;
    // The result of open only tells whether this is the first user, so success is read from the
    // status.
    segment.open(size, contentsName.c_str(), status);
    return !failed(status);
}

void GrowableSharedMemory::followSizeWord(qverr_Status* status) noexcept {
    if (failed(status) || !m_sizeSegment.isOpen())
        return;
    const std::uint32_t size = sizeWord();
    // Contents files are named by size, so an equal length means the right file is already mapped.
    if (m_contents.isOpen() && m_contents.length() == size)
        return;
    if (!isGrowableSize(size)) {
        raise(status, kErrorValueNotSupported, QVSLID_SITE(kErrorValueNotSupported));
        return;
    }
    // A segment must be closed before it can open another file. If the opening fails, nothing is
    // mapped until a later lock tries again.
    m_contents.close();
    openContents(m_contents, size, status);
}

void GrowableSharedMemory::lock(qverr_Status* status) noexcept {
    if (!m_mutex || failed(status))
        return;
    m_mutex->lock(status);
    if (failed(status))
        return;
    followSizeWord(status);
    // Gives back the level just taken: a caller that finds an error must not unlock.
    if (failed(status))
        m_mutex->unlock();
}

void GrowableSharedMemory::unlock() noexcept {
    if (m_mutex)
        m_mutex->unlock();
}

bool GrowableSharedMemory::isLocked() const noexcept { return m_mutex && m_mutex->isLocked(); }

std::int32_t GrowableSharedMemory::levelsHeldByThisThread() const noexcept {
    return m_mutex ? m_mutex->levelsHeldByThisThread() : 0;
}

void GrowableSharedMemory::ensureSize(std::uint64_t n, qverr_Status* status) noexcept {
    if (failed(status) || (m_contents.isOpen() && n <= m_contents.length()))
        return;
    const std::uint32_t size = growableSize(n, status);
    SharedSegment grown;
    // Opened beside the old contents, which stay mapped and named by the size word if this fails.
    if (failed(status) || !m_sizeSegment.isOpen() || !openContents(grown, size, status))
        return;
    grown.zeroFill();
    // The old bytes fit, since the new size is at least n and n is above the old length. Growing
    // from 4096 for n = 5000 gives 8192: bytes 0 to 4095 are copied, the rest stay zero.
    if (m_contents.isOpen())
        std::memcpy(grown.address(), m_contents.address(), m_contents.length());
    m_contents.swap(grown);
    // After the swap this holds the old contents, so closing it ends this process's use of them.
    grown.close();
    // Published last, once the copy is complete; other processes move to the new contents at their
    // next lock.
    std::memcpy(m_sizeSegment.address(), &size, sizeof size);
}

} // namespace qvslid
