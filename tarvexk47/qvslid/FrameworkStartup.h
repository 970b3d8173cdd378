// The system configuration library's framework: instantiated once per
// process on a thread of its own, joined by the first caller that needs it,
// kept for the life of the process; and the device search over it.
#pragma once

#include "qvslid/WideText.h"
#include "qvslid/platform/ThreadController.h"
#include "qvsysapi.h"
#include "support/status.h"

namespace qvslid {

/// The framework-initialisation thread of the process. Created by the first
/// start and never destroyed; its framework reference lasts as long as the
/// process.
class FrameworkInitThread final : public tarvexk47::nQVAPAL000::iThread {
 public:
  FrameworkInitThread() noexcept { qverr_Status_init(&status); }
  ~FrameworkInitThread() override { qverr_Status_release(&status); }

  /// Instantiates the framework; the outcome goes to `status` and `framework`.
  void run() override;
  /// Starts run on a new thread named "tarvexk47". A controller that cannot
  /// be made fails CALLERSTATUS; a thread that cannot start fails the
  /// object's own status.
  void start(qverr_Status* callerStatus) noexcept;

  WideString target;
  qverr_Status status;                          // outcome of starting and running
  qvsys::iFramework* framework = nullptr;       // one reference, never released
  tarvexk47::nQVAPAL000::tThreadController* controller = nullptr;  // null once joined
};

/// Creates and starts the framework thread unless one exists; TARGET is what
/// the framework is instantiated for.
void startFrameworkInitThread(const wchar_t* target, qverr_Status* status) noexcept;

/// The framework, without a new reference. The first call waits for the
/// framework thread; a failed start or instantiation is merged into STATUS on
/// every call (it is not retried). Without a started thread: -52003.
qvsys::iFramework* getFramework(qverr_Status* status) noexcept;

/// Searches the one device whose resource name or alias is NAME. *DEVICE
/// receives it (one reference for the caller), or stays null when no device
/// matches; several matches fail with 0x80040375 unless exactly one of them
/// lacks the candidate flag.
void findDeviceResource(const wchar_t* name, qvsys::iDevice** device, qverr_Status* status) noexcept;

}  // namespace qvslid
