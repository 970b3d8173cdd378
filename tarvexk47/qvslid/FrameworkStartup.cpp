#include "qvslid/FrameworkStartup.h"

#include <mutex>
#include <new>

#include "qvslid/SlidErrors.h"
#include "support/exception.h"
#include "support/forkAware.h"
#include "support/qvapal_status.h"

namespace qvslid {

namespace {

// Built at load; the framework thread object is never destroyed.
FrameworkInitThread* g_frameworkThread = nullptr;

// In a forked child a framework thread not joined yet is the parent's, and
// not in the child (nor is one that held the lock): the child starts one of
// its own rather than wait for it, and the parent's object is left as it is.
void forgetParentsFrameworkThread(void*, bool) noexcept {
  if (g_frameworkThread != nullptr && g_frameworkThread->controller != nullptr)
    g_frameworkThread = nullptr;
}

constinit qvsupport::ForkAwareMutex g_threadCreationLock{&forgetParentsFrameworkThread, nullptr};
// The result of the thread under g_threadCreationLock's object.
constinit qvsupport::ForkAwareMutex g_frameworkResultLock;

constexpr std::uint32_t kVersionMajor = 1;
constexpr std::uint32_t kVersionMinor = 0;
constexpr std::uint32_t kFlavourDeviceSearch = 2;
constexpr std::int32_t kSearchMode = 2;
constexpr wchar_t kTargetPathPrefix[] = L"//localhost/";

void raiseSoftwareFault(qverr_Status* status) noexcept {
  raise(status, kErrorSoftwareFault, QVSLID_SITE(kErrorSoftwareFault));
}

void raiseLibraryFailure(qverr_Status* status, qvsysResult error) noexcept {
  raise(status, libraryError(error), QVSLID_SITE(kErrorLibraryCall));
}

template <class T>
void releaseAndClear(T*& object) noexcept {
  if (object != nullptr) object->release();
  object = nullptr;
}

/// The walk over a search's results: the first candidate is the result; of
/// two, the one without the candidate flag wins; anything else is ambiguous.
class CandidateWalk {
 public:
  /// Offers ITEM (the walk takes its reference). False when the search must
  /// fail with kErrorNotUnique.
  bool offer(qvsys::iDevice* item) noexcept {
    std::int32_t present = 0;
    if (!read(item, qvsys::kPropertyPresent, present) || present != 1) {
      item->release();
      return true;
    }
    ++m_candidates;
    if (m_candidates == 1) {
      m_result = item;
      return true;
    }
    if (m_candidates > 2) {
      item->release();
      return false;
    }
    if (flagged(m_result)) releaseAndClear(m_result);
    if (flagged(item)) {
      item->release();
      return m_result != nullptr;
    }
    if (m_result != nullptr) {
      item->release();
      return false;
    }
    m_result = item;
    return true;
  }

  /// The failure of the last property read, 0 when it succeeded.
  qvsysResult lastReadFailure() const noexcept { return m_lastRead < 0 ? m_lastRead : qvsys::kOk; }
  /// Hands the result over to the caller.
  qvsys::iDevice* take() noexcept {
    qvsys::iDevice* result = m_result;
    m_result = nullptr;
    return result;
  }
  ~CandidateWalk() { releaseAndClear(m_result); }

 private:
  bool read(qvsys::iDevice* item, std::uint32_t id, std::int32_t& value) noexcept {
    m_lastRead = item->getPropertyInt32(id, &value);
    return m_lastRead == qvsys::kOk;
  }

  // A device that does not have the flag at all counts as not flagged.
  bool flagged(qvsys::iDevice* item) noexcept {
    std::int32_t flag = 0;
    if (read(item, qvsys::kPropertyCandidateFlag, flag)) return flag != 0;
    if (m_lastRead == qvsys::kErrorPropertyMissing) m_lastRead = qvsys::kOk;
    return false;
  }

  qvsys::iDevice* m_result = nullptr;
  int m_candidates = 0;
  qvsysResult m_lastRead = qvsys::kOk;
};

}  // namespace

void FrameworkInitThread::run() {
  qverr::ScopedStatus local;
  qvsys::iFramework* instance = nullptr;
  const qvsysResult result =
      qvsysInstantiateFramework3(kVersionMajor, kVersionMinor, kFlavourDeviceSearch, target.c_str(), &instance);
  if (result != qvsys::kOk)
    raiseLibraryFailure(local.get(), result);
  else if (instance == nullptr)
    raiseSoftwareFault(local.get());
  {
    const std::lock_guard guard(g_frameworkResultLock);
    qverr_Status_copy(&status, local.get());
    if (status.code >= 0 && instance != nullptr) {
      releaseAndClear(framework);
      framework = instance;
      framework->addRef();
    }
  }
  releaseAndClear(instance);
}

void FrameworkInitThread::start(qverr_Status* callerStatus) noexcept {
  controller = new (std::nothrow) tarvexk47::nQVAPAL000::tThreadController;
  if (controller == nullptr) {
    raiseSoftwareFault(callerStatus);
    return;
  }
  nQVAPALS100::tStatus platform;
  controller->startDefault(this, platform);
  qvapal_mergeIntoStatus(platform, &status);
}

void startFrameworkInitThread(const wchar_t* target, qverr_Status* status) noexcept {
  if (status->code < 0) return;
  const std::lock_guard guard(g_threadCreationLock);
  if (g_frameworkThread != nullptr) return;
  auto* thread = new (std::nothrow) FrameworkInitThread;
  if (thread == nullptr) {
    raiseSoftwareFault(status);
    return;
  }
  thread->target.assign(target != nullptr ? target : L"", status);
  if (status->code < 0) {
    delete thread;
    return;
  }
  g_frameworkThread = thread;
  thread->start(status);
}

qvsys::iFramework* getFramework(qverr_Status* status) noexcept {
  if (status->code < 0) return nullptr;
  const std::lock_guard guard(g_threadCreationLock);
  FrameworkInitThread* thread = g_frameworkThread;
  if (thread == nullptr) {
    raiseSoftwareFault(status);
    return nullptr;
  }
  if (thread->controller != nullptr) {
    thread->controller->join();
    delete thread->controller;
    thread->controller = nullptr;
  }
  const std::lock_guard resultGuard(g_frameworkResultLock);
  if (thread->status.code < 0) qverr_Status_merge(status, &thread->status, nullptr);
  return thread->framework;
}

void findDeviceResource(const wchar_t* name, qvsys::iDevice** device, qverr_Status* status) noexcept {
  if (status->code < 0) return;
  if (name == nullptr || device == nullptr) {
    raiseSoftwareFault(status);
    return;
  }
  *device = nullptr;
  qvsys::iFramework* framework = getFramework(status);
  if (framework == nullptr) {
    raiseSoftwareFault(status);
    return;
  }
  WideString targetPath;
  targetPath.assign(kTargetPathPrefix, status);
  const WideString& target = g_frameworkThread->target;
  targetPath.append(target.begin(), target.end(), status);
  if (status->code < 0) return;

  qvsys::iFilter* filter = nullptr;
  qvsys::iDeviceEnumerator* enumerator = nullptr;
  qvsysResult failure = framework->createFilter(&filter);
  if (failure >= 0 && filter == nullptr) {
    raiseSoftwareFault(status);
    return;
  }
  if (failure >= 0) {
    // Either name may match: the resource name or the alias.
    (void)filter->setProperty(qvsys::kPropertyEntryResourceName, name);
    (void)filter->setProperty(qvsys::kPropertyEntryAlias, name);
    failure = framework->findHardware(targetPath.c_str(), kSearchMode, filter, &enumerator);
  }
  if (failure >= 0 && enumerator != nullptr) {  // 1: no device matched, not a failure
    CandidateWalk walk;
    for (;;) {
      qvsys::iDevice* item = nullptr;
      std::uint32_t fetched = 0;
      if (enumerator->next(1, &item, &fetched) != qvsys::kOk || fetched == 0 || item == nullptr) {
        releaseAndClear(item);
        break;
      }
      if (!walk.offer(item)) {
        failure = qvsys::kErrorNotUnique;
        break;
      }
    }
    if (failure >= 0) failure = walk.lastReadFailure();
    if (failure >= 0) *device = walk.take();
  }
  if (failure < 0) {
    raiseLibraryFailure(status, failure);
    releaseAndClear(*device);
  }
  releaseAndClear(enumerator);
  releaseAndClear(filter);
}

}  // namespace qvslid
