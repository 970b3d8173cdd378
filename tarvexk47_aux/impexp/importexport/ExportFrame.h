// The frame the exported functions run the library's exception-based code
// in: nothing is thrown out, an error is returned and recorded as the
// engine's error information with its text, and no warning is returned.
#pragma once

#include <memory>
#include <utility>

#include "IviEngine.h"
#include "impexp/importexport/ImportExportSession.h"
#include "impexp/importexport/SessionChanges.h"
#include "miivi/iviwrapper/IviWrapper.h"
#include "miivi/iviwrapper/SessionLock.h"
#include "support/status.h"

namespace impexp_auxTemplate {

/// Records the exception in flight (converted into status) as the error
/// information of the wrapper's session, with its text in the language the
/// language accessor gives for that session. Call inside a catch.
void reportException(qverr_Status* status, miivi::IviWrapperInterface& wrapper) noexcept;

/// As reportException, for session 0 (no session, or its lock failed).
void reportExceptionForNoSession(qverr_Status* status) noexcept;

/// Locks vi, finds its import/export session and runs OPERATION on it. A
/// failure inside the lock is reported for vi, one of the lock itself for
/// session 0. Returns the error, else what OPERATION returned.
template <class Operation> ViStatus runOnSession(ViSession vi, Operation&& operation) noexcept {
    qverr::ScopedStatus status;
    ViStatus result = VI_SUCCESS;
    miivi::IviWrapper wrapper(vi);
    try {
        const miivi::SessionLock lock(wrapper);
        try {
            // A session a vanished thread was changing is only closed.
            impexp::refuseIfLeftHalfChanged(vi);
            // Keeps the session alive to the end even if it is closed meanwhile.
            const std::shared_ptr<ImportExportSessionBase> session = findSession(vi);
            result = std::forward<Operation>(operation)(*session);
        } catch (...) {
            reportException(status.get(), wrapper);
        }
    } catch (...) {
        reportExceptionForNoSession(status.get());
    }
    return status.code() < 0 ? status.code() : result;
}

} // namespace impexp_auxTemplate
