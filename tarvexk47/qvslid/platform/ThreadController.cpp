/*
 * Starts one pthread per controller and joins it. The caller's thread fills in the body and a
 * private copy of the name, then the new thread picks both up through the controller pointer, so
 * the controller must outlive that handover. The running flag means "started and not yet joined":
 * it stays set after the body returns, until join clears it.
 */
#include "qvslid/platform/ThreadController.h"

#include <sched.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>

#include "qvslid/platform/PlatformSites.h"

namespace tarvexk47::nQVAPAL000 {

void tThreadController::start(iThread* body, std::int32_t priority, const char* name,
                              nQVAPALS100::tStatus& status) noexcept {
  if (m_running) {
    raise(status, failures::kThreadAlreadyRunning);
    return;
  }
  if (m_joinable) m_handle = pthread_t{};
  m_running = false;
  m_joinable = false;
  if (status.isFatal()) return;

  m_body = body;
  m_name = nullptr;
  m_entry = &tThreadController::entry;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    raise(status, failures::kThreadAttributesInit);
    return;
  }
  sched_param parameters{};
  parameters.sched_priority = priority;
  // Without PTHREAD_EXPLICIT_SCHED the new thread would inherit its creator's scheduling and
  // ignore the policy and priority set here.
  if (pthread_attr_setschedpolicy(&attributes, priority > 0 ? SCHED_RR : SCHED_OTHER) != 0 ||
      pthread_attr_setschedparam(&attributes, &parameters) != 0 ||
      pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED) != 0) {
    raise(status, failures::kThreadSetting);
    pthread_attr_destroy(&attributes);
    return;
  }

  if (name != nullptr) m_name = strdup(name);
  // The body and name are stored before this call because the new thread may read them at once. On
  // success that thread frees the name; on failure it is freed here.
  if ((name != nullptr && m_name == nullptr) || pthread_create(&m_handle, &attributes, m_entry, this) != 0) {
    raise(status, failures::kThreadSetting);
    std::free(m_name);
    m_name = nullptr;
  } else {
    m_running = true;
    m_joinable = true;
  }
  pthread_attr_destroy(&attributes);
}

void tThreadController::startDefault(iThread* body, nQVAPALS100::tStatus& status) noexcept {
  start(body, 0, kThreadName, status);
}

void tThreadController::join() noexcept {
  // The running flag tells whether the thread was joined already: a second
  // join of one thread is undefined.
  if (m_joinable && m_running) pthread_join(m_handle, nullptr);
  m_running = false;
}

void* tThreadController::entry(void* controller) noexcept {
  auto* self = static_cast<tThreadController*>(controller);
  char* name = self->m_name;
  iThread* body = self->m_body;
  if (name != nullptr) {
    // PR_SET_NAME names the calling thread and copies the text, so the string can be freed
    // straight after.
    prctl(PR_SET_NAME, name, 0, 0, 0);
    std::free(name);
  }
  body->run();
  return nullptr;
}

}  // namespace tarvexk47::nQVAPAL000
