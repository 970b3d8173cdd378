#include "qvslid/platform/FileLock.h"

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
}  // namespace

void FileLockImpl::attach(std::FILE* stream, qverr_Status* status) noexcept {
  m_descriptor = status->code < 0 || stream == nullptr ? -1 : fileno(stream);
}

void FileLockImpl::lock(qverr_Status* status) noexcept {
  if (status->code < 0) return;
  int result;
  while ((result = flock(m_descriptor, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (result != 0) {
    const int error = errno;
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
