// Performs the steps of a scope session's state machine on its rule graph and
// hardware, and gives the fetch path its resolved settings.
#pragma once

#include <set>
#include <string>

#include "amiss/SessionState.h"
#include "atat/Session.h"
#include "qvsdo/FetchVerifyInterface.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/expert/ScopeExpert.h"
#include "qvsdo/fetch/FetchRequest.h"
#include "qvsdo/session/FetchSettingWrites.h"
#include "qvsdo/session/RecordTimestamps.h"

namespace qvsdo {

/// Called by the state machine under its own mutex, inside the session mutex;
/// holds no lock of its own. Nothing it points to is owned.
class StateDelegate : public amiss::SessionStateTransitionInterface, public FetchVerifyInterface {
public:
    /// The expert is set later, once, by the session that builds it.
    /// A run of the fetch rules is held in FETCH_SETTING_WRITES (when given),
    /// whose session's mutex the caller holds.
    StateDelegate(HardwareInterface* hardware, ChannelFetchInfoList* channelFetchInfo,
                  RecordTimestampCache* recordTimestamps,
                  FetchSettingWrites* fetchSettingWrites = nullptr);
    ~StateDelegate() override;

    void setExpert(ScopeExpert* expert);

    /// Resolves the verify root of the rule graph.
    void verify() override;
    /// Nothing to do.
    void invalidate() override;
    /// Takes the device, then runs the commit rules whose inputs changed; the
    /// device is held until uncommit or close. A commit refused by a rule
    /// gives the device back.
    void commit() override;
    /// Only forgets that an acquisition was started; the hardware is not told.
    void uncommit() override;
    /// Refused with 0xBFFA90E8 while the data clock is unlocked (nothing
    /// changes then); else routes again what a release destroyed (its
    /// failure refuses the initiate), starts the acquisition, puts every read position
    /// back to the start, marks the session initiated and empties the
    /// record-timestamp cache.
    void initiate() override;
    /// Returns the acquisition engine to its committed state.
    void abort() override;
    /// Resolves the fetch root and returns a copy of the fetch settings.
    FetchSettings verifyFetch() override;

    /// An acquisition was started and not uncommitted since.
    bool isInitiated() const { return initiated; }
    /// The expert forgets what it committed: the next commit programs everything.
    void invalidateCommitted();
    /// The expert destroys every route of the session (see
    /// ScopeExpert::releaseRoutes); nothing without an expert.
    void releaseRoutes(std::set<std::string>& routedTerminals);
    /// The expert routes again what a release destroyed (see
    /// ScopeExpert::restoreReleasedRoutes); nothing without an expert.
    void restoreReleasedRoutes();

private:
    /// Every step that needs the rule graph refuses to run without one.
    ScopeExpert& requireExpert();

    HardwareInterface* hardware;
    ScopeExpert* expert = nullptr;
    ChannelFetchInfoList* channelFetchInfo;
    bool initiated = false;
    RecordTimestampCache* recordTimestamps;
    FetchSettingWrites* fetchSettingWrites;
};

} // namespace qvsdo
