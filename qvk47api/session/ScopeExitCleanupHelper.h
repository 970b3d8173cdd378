// Runs one bound hardware operation when the last owner lets go, unless dismissed.
#pragma once

#include <functional>
#include <memory>

namespace qvK47API {

class ScopeExitCleanupHelperInterface {
public:
    virtual ~ScopeExitCleanupHelperInterface() = default;
    /// The operation will not run.
    virtual void dismiss() = 0;
};

class ScopeExitCleanupHelper : public ScopeExitCleanupHelperInterface {
public:
    explicit ScopeExitCleanupHelper(std::function<void()> call) : call(std::move(call)) {}
    ScopeExitCleanupHelper(const ScopeExitCleanupHelper&) = delete;
    ScopeExitCleanupHelper& operator=(const ScopeExitCleanupHelper&) = delete;
    /// Runs the operation unless dismissed; a std::exception from it is dropped.
    ~ScopeExitCleanupHelper() override;

    void dismiss() override { dismissed = true; }

private:
    bool dismissed = false;
    std::function<void()> call;
};

/// The helper armed with `call` (for example endSession bound to a hardware
/// object). When the helper cannot be allocated the call runs at once and
/// std::bad_alloc propagates.
std::shared_ptr<ScopeExitCleanupHelperInterface> makeScopeExitCleanup(std::function<void()> call);

} // namespace qvK47API
