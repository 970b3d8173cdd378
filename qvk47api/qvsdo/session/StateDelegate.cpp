/*
 * Carries the session's state steps to two partners: the rule graph, which verifies, commits and
 * resolves fetch settings, and the hardware, which is held, started and stopped. A commit takes
 * the device before it runs the rules, and an initiate relies on that earlier commit, since it
 * runs no commit rules itself. Starting an acquisition also resets the read positions and the
 * record-timestamp cache that this class only points to. Steps that need the rule graph raise an
 * error until setExpert has supplied one; the route steps do nothing instead.
 */
#include "qvsdo/session/StateDelegate.h"

#include "atat/ReaderWrites.h"
#include "qvsdo/session/SessionErrors.h"

namespace qvsdo {

StateDelegate::StateDelegate(HardwareInterface* hardware, ChannelFetchInfoList* channelFetchInfo,
                             RecordTimestampCache* recordTimestamps,
                             FetchSettingWrites* fetchSettingWrites)
    : hardware(hardware), channelFetchInfo(channelFetchInfo), recordTimestamps(recordTimestamps),
      fetchSettingWrites(fetchSettingWrites) {}

StateDelegate::~StateDelegate() = default;

void StateDelegate::setExpert(ScopeExpert* newExpert) {
    expert = newExpert;
}

ScopeExpert& StateDelegate::requireExpert() {
    if (!expert) {
        raiseRuleError(
            kSessionWithoutRuleGraph,
            QVSDO_RULE_SITE(kStateDelegateSource, kNoRuleGraphLine, kSessionWithoutRuleGraph),
            [](qverr::ErrorPayload p) { return p.addComment(kCommentNoRuleGraph); });
    }
    return *expert;
}

void StateDelegate::verify() {
    requireExpert().verify();
}

void StateDelegate::invalidate() {}

void StateDelegate::commit() {
    // The rule graph is checked before the device is taken, so a missing graph leaves no hold to
    // give back.
    ScopeExpert& committing = requireExpert();
    if (hardware->holdDevice()) {
        // Another session programmed the device meanwhile: program all of it again.
        committing.invalidateCommitted();
    }
    try {
        committing.commit();
    } catch (...) {
        // Not committed: the session stays below committed, where nothing lets
        // go of the device but a commit that succeeds.
        hardware->releaseDevice();
        throw;
    }
}

void StateDelegate::uncommit() {
    initiated = false;
    hardware->releaseDevice();
}

void StateDelegate::initiate() {
    if (!hardware->isDataClockPllLocked()) {
        raiseRuleError(kSessionSampleClockNotLocked,
                       QVSDO_RULE_SITE(kStateDelegateSource, kSampleClockNotLockedLine,
                                       kSessionSampleClockNotLocked),
                       [](qverr::ErrorPayload p) { return p; });
    }
    // A committed session skips the commit: the released routes are made here.
    restoreReleasedRoutes();
    // The resets come after the start: if the hardware throws here, the flag, the read positions
    // and the cached times stay as they were.
    hardware->initiate();
    channelFetchInfo->resetAll();
    initiated = true;
    recordTimestamps->clear();
}

void StateDelegate::abort() {
    hardware->abort();
}

FetchSettings StateDelegate::verifyFetch() {
    ScopeExpert& fetching = requireExpert();
    // Settings resolved already are only read (a fetch's usual case).
    if (fetchSettingWrites == nullptr || !fetching.fetchSettingsResolveRequired())
        return fetching.resolveFetchSettings();
    // Named so that it lives until the function returns, which keeps the whole resolution inside
    // the run.
    const FetchSettingWrites::RulesRun run(*fetchSettingWrites);
    atat::detail::insideReaderWrite("fetch rules");
    return fetching.resolveFetchSettings();
}

void StateDelegate::invalidateCommitted() {
    requireExpert().invalidateCommitted();
}

void StateDelegate::releaseRoutes(std::set<std::string>& routedTerminals) {
    if (expert)
        expert->releaseRoutes(routedTerminals);
}

void StateDelegate::restoreReleasedRoutes() {
    if (expert)
        expert->restoreReleasedRoutes();
}

} // namespace qvsdo
