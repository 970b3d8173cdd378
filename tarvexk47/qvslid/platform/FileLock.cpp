#include "qvslid/platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "qvslid/platform/PlatformSites.h"
#include "support/component.h"
#include "support/xlator/payloadWriter.h"

namespace qvafa {

namespace {
using tarvexk47::nQVAPAL000::failures::kFileLock;

const qverr_ErrorSite* lockFailureSite() noexcept {
  static const qverr_ErrorSite site{kFileLock.source, static_cast<int32_t>(kFileLock.line),
                                    qvsupport::componentName(), "qvapalerr_osFault"};
  return &site;
}

// The queue in front of the whole-file lock: an exclusive lock of the file's
// first byte, a lock of the open file like the whole-file one (released when
// the last descriptor of a holder that died is closed), and independent of it.
// Taken before the whole-file lock and released once that is held, it is
// held only while waiting. So a process that waits for the whole-file lock
// holds the queue, and the holder, whose threads would otherwise take the
// lock back each time before the sleeping waiter is run, must wait behind it.
bool queueUp(int descriptor, short type) noexcept {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  int result;
  while ((result = fcntl(descriptor, F_OFD_SETLKW, &range)) != 0 && errno == EINTR) {
  }
  return result == 0;
}
}  // namespace

void FileLockImpl::attach(std::FILE* stream, qverr_Status* status) noexcept {
  m_descriptor = status->code < 0 || stream == nullptr ? -1 : fileno(stream);
}

void FileLockImpl::lock(qverr_Status* status) noexcept {
  if (status->code < 0) return;
  // Without the queue (a system that has no such locks) the lock is taken as
  // before, only not in turn.
  const bool queued = queueUp(m_descriptor, F_WRLCK);
  int result;
  while ((result = flock(m_descriptor, LOCK_EX)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  if (queued) queueUp(m_descriptor, F_UNLCK);
  if (result != 0) {
    qvxlator::PayloadWriter::raise(status, static_cast<int32_t>(kFileLock.code), lockFailureSite())
        .errnoError(error);
  }
}

bool FileLockImpl::tryLock(qverr_Status* status, bool shared) noexcept {
  if (status->code < 0) return false;
  int result;
  while ((result = flock(m_descriptor, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result == 0) return true;
  const int error = errno;
  if (error != EWOULDBLOCK)
    qvxlator::PayloadWriter::raise(status, static_cast<int32_t>(kFileLock.code), lockFailureSite())
        .errnoError(error);
  return false;
}

int FileLockImpl::unlock() noexcept {
  int result;
  while ((result = flock(m_descriptor, LOCK_UN)) != 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace qvafa
