#include "session/ScopeExitCleanupHelper.h"

#include <exception>
#include <new>

namespace qvK47API {

namespace {
void runDroppingFailures(const std::function<void()>& call) noexcept {
    try {
        call();
    } catch (const std::exception&) {
    }
}
} // namespace

ScopeExitCleanupHelper::~ScopeExitCleanupHelper() {
    if (!dismissed && call)
        runDroppingFailures(call);
}

std::shared_ptr<ScopeExitCleanupHelperInterface> makeScopeExitCleanup(std::function<void()> call) {
    ScopeExitCleanupHelper* helper = nullptr;
    try {
        helper = new ScopeExitCleanupHelper(call);
    } catch (const std::bad_alloc&) {
        runDroppingFailures(call);
        throw;
    }
    // Should the control block fail, the shared pointer deletes the helper,
    // whose destructor runs the call.
    return std::shared_ptr<ScopeExitCleanupHelperInterface>(helper);
}

} // namespace qvK47API
