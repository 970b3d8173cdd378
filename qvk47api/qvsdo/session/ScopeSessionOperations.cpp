// The session operations behind the device C API's state, device status,
// trigger, cable-sense, start-time and route functions, and the progress
// getters behind the computed attributes.
#include <exception>
#include <set>
#include <string>
#include <vector>


#include "amiss/SessionState.h"
#include "qvsdo/attributes/TerminalEnumeration.h"
#include "rocout/route/RouteSetting.h"
#include "qvsdo/session/ScopeSession.h"
#include "qvsdo/session/SessionErrors.h"

namespace qvsdo {

namespace {

using Lock = atat::SessionLock;

constexpr int32_t kCableSenseModeId = 1150138;
// Inclusive limit: edges 0 to 3 pass and 4 is refused. The same constant is reported as the
// maximum in the error.
constexpr uint32_t kHighestTriggerEdge = 3;
constexpr uint32_t kTdcMeasurementArgument = 1000;

/// Sets the code into `status` by its precedence; when taken, names the
/// translator and lets fill add entries.
template <class Fill>
void raiseInto(qverr_Status* status, const RuleError& error, const qverr_ErrorSite* site,
               Fill&& fill) {
    if (qverr_Status_setCodeWithConstant(status, error.code, site, nullptr)) {
        (void)fill(qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, status));
    }
}

// For errors that add no entries of their own; the payload passes through unchanged.
void raiseInto(qverr_Status* status, const RuleError& error, const qverr_ErrorSite* site) {
    raiseInto(status, error, site, [](const qverr::ErrorPayload& p) { return p; });
}

/// The device status flags after the overload mask, in the order their codes
/// are raised, with the code of each mode.
struct FlagCodes {
    // A pointer to member lets one loop test every row as flags.*(f.flag), so a new flag needs
    // only a new row.
    bool DeviceStatusFlags::*flag;
    // Used when checkDeviceStatus is called with errorsOnly set, as commit does; the other column
    // serves the fetch and the progress getters.
    RuleError errorsOnly;
    RuleError withWarnings;
};
// The data clock and recommit rows hold the same code in both columns, so they are raised alike in
// either mode. The other rows switch to their warning code when warnings are wanted.
constexpr FlagCodes kFlagCodes[] = {
    {&DeviceStatusFlags::dataClockPllUnlocked, kDeviceDataClockPllUnlocked,
     kDeviceDataClockPllUnlocked},
    {&DeviceStatusFlags::lmkPllUnlocked, kDeviceLmkPllUnlocked, kDeviceLmkPllUnlockedWarning},
    {&DeviceStatusFlags::reserved, kDeviceStatusReserved, kDeviceStatusReservedWarning},
    {&DeviceStatusFlags::recommitRequired, kDeviceRecommitRequired, kDeviceRecommitRequired},
    {&DeviceStatusFlags::frontEndNotAlive, kDeviceFrontEndNotAlive,
     kDeviceFrontEndNotAliveWarning},
};

// Bit i stands for channel i, and the result is in ascending order: mask 0x05 gives 0 and 2, and
// mask 0 gives an empty list.
std::vector<uint32_t> channelsOfMask(uint8_t mask) {
    std::vector<uint32_t> channels;
    for (uint32_t i = 0; i < 8; ++i) {
        if (mask & (1u << i)) {
            channels.push_back(i);
        }
    }
    return channels;
}

} // namespace

void ScopeSession::verify() {
    Lock lock(*this);
    stateTransition.verify();
}

void ScopeSession::invalidate() {
    Lock lock(*this);
    stateTransition.invalidate();
}

// Programs the device, restores released routes and then checks the device status. The check comes
// last, so a failure it raises leaves the commit already carried out.
void ScopeSession::commit() {
    Lock lock(*this);
    // Each helper reads the status from the device afresh; the second read is skipped when the
    // first already reports an unlocked clock.
    if (isClockUnlocked() || isRecommitRequired()) {
        // The device lost what it was programmed with: program all of it again.
        stateDelegate.invalidateCommitted();
        // Without this step back, the commit below could find the session already committed and
        // run no commit rule.
        stateTransition.uncommit();
    }
    stateTransition.commit();
    // A session already committed ran no commit rule: routes a release
    // destroyed are made again here.
    stateDelegate.restoreReleasedRoutes();

    qverr::ScopedStatus local;
    // With errorsOnly set, overloaded channels are left out and cannot fail a commit.
    const int32_t code = checkDeviceStatus(local.get(), true);
    // Only negative codes are errors. Any other code is dropped together with the local status.
    if (code < 0) {
        // A new error under its own constant: the flags' payload stays behind.
        static const qverr_ErrorSite site{kSessionOperationsSource, __LINE__, QV_COMPONENT_NAME,
                                          kConstantCommitDeviceStatus};
        raiseRuleError(code, &site, [](const qverr::ErrorPayload& p) { return p; });
    }
}

void ScopeSession::uncommit() {
    Lock lock(*this);
    stateTransition.uncommit();
}

void ScopeSession::initiate() {
    Lock lock(*this);
    stateTransition.initiate();
    // Runs only after initiate has succeeded; if that throws, the times are not coordinated.
    timeCoordinator.coordinate();
}

void ScopeSession::abort() {
    Lock lock(*this);
    stateTransition.abort();
}

void ScopeSession::getSessionState(int32_t* state) {
    Lock lock(*this, atat::kOnlyReads);
    *state = stateTransition.getState();
}

// Reports the data clock PLL alone, whereas isClockUnlocked also looks at the LMK PLL.
bool ScopeSession::checkHardwareStatus() {
    Lock lock(*this, atat::kOnlyReads);
    return hardware->isDataClockPllLocked();
}

void ScopeSession::sendSoftwareTriggerEdge(uint32_t edge) {
    Lock lock(*this);
    // Checked before the hardware is touched, so a refused edge sends nothing.
    if (edge > kHighestTriggerEdge) {
        raiseRuleError(kRuleInvalidValue,
                       QVSDO_RULE_SITE(kSessionOperationsSource, __LINE__, kRuleInvalidValue),
                       [edge](const qverr::ErrorPayload& p) {
                           return p.addUsageUint32(qverr::kUsageTypeInvalidValue, edge)
                               .addUsageUint32(qverr::kUsageTypeMaxValue, kHighestTriggerEdge);
                       });
    }
    hardware->sendSoftwareTrigger(edge);
}

// Enabling gives each channel the mode held in its attribute, and disabling writes 0 to all of
// them. Every check and attribute read comes before the first hardware call, so an error raised
// there leaves no channel changed.
void ScopeSession::writeCableSenseSignalEnable(bool enable) {
    Lock lock(*this);
    // Depends on the numeric order of the state constants: every state below running is refused.
    if (stateTransition.getState() < amiss::kSessionStateRunning) {
        raiseRuleError(kSessionNotRunning,
                       QVSDO_RULE_SITE(kSessionOperationsSource, __LINE__, kSessionNotRunning),
                       [](const qverr::ErrorPayload& p) { return p; });
    }
    const uint32_t channels = hardware->getNumberOfChannels();
    // Starts as all zeros, which is what the disabling path writes as it stands.
    std::vector<int32_t> modes(channels, 0);
    if (enable) {
        bool anyEnabled = false;
        for (uint32_t i = 0; i < channels; ++i) {
            const std::string channel = std::to_string(i);
            // The registry takes the channel as text, so index 2 is looked up as "2".
            modes[i] = registry.getPublicAPIAttribute<int>(kCableSenseModeId, channel.c_str()).get();
            anyEnabled = anyEnabled || modes[i] != static_cast<int32_t>(CableSenseMode::Disabled);
        }
        // One channel with a mode other than Disabled is enough; the request is refused only when
        // all of them are Disabled.
        if (!anyEnabled) {
            raiseRuleError(kRuleInvalidValue,
                           QVSDO_RULE_SITE(kSessionOperationsSource, __LINE__, kRuleInvalidValue),
                           [](const qverr::ErrorPayload& p) {
                               return p.addUsage(qverr::kUsageTypeInvalidValue, kCableSenseModeId,
                                                 CableSenseMode::Disabled);
                           });
        }
    }
    for (uint32_t i = 0; i < channels; ++i) {
        // The mask keeps the low 16 bits of the mode, so 0x10002 would reach the hardware as 2.
        hardware->configureSystemLevelHealthPulse(i, static_cast<uint16_t>(modes[i] & 0xFFFF));
    }
}

void ScopeSession::getStartTimestampInformation(uint32_t* fractionLow, uint32_t* fractionHigh,
                                                uint32_t* secondsLow, uint32_t* secondsHigh,
                                                double* deviceTime) {
    Lock lock(*this, atat::kOnlyReads);
    // Both 64-bit counts are split into 32-bit halves below: seconds of 0x100000002 come out as
    // low 2 and high 1.
    const CoordinatedTimes times = timeCoordinator.getCoordinatedTimes();
    *fractionLow = static_cast<uint32_t>(times.fraction);
    *fractionHigh = static_cast<uint32_t>(times.fraction >> 32);
    *secondsLow = static_cast<uint32_t>(times.seconds);
    *secondsHigh = static_cast<uint32_t>(times.seconds >> 32);
    *deviceTime = times.deviceTime;
}

void ScopeSession::fetchTdcMeasurement(double* measurement) {
    Lock lock(*this);
    *measurement = hardware->fetchTdcMeasurement(kTdcMeasurementArgument);
}

void ScopeSession::enableTdc() {
    Lock lock(*this);
    hardware->enableTdc();
}

void ScopeSession::disableTdc() {
    Lock lock(*this);
    hardware->disableTdc();
}

void ScopeSession::sendTdcSyncPulse() {
    Lock lock(*this);
    hardware->sendTdcSyncPulse();
}

void ScopeSession::resetAttribute(const int32_t& id, const char* channel) {
    Lock lock(*this);
    // Resetting needs no value type, so the untyped look-up serves attributes of every type.
    registry.get(id, channel)->reset();
}

// Adds the device's conditions to status and returns the code that results. A status already
// holding an error is returned as it is, without asking the device.
int32_t ScopeSession::checkDeviceStatus(qverr_Status* status, bool errorsOnly) {
    if (status->code < 0) {
        return status->code;
    }
    DeviceStatusFlags flags;
    hardware->getDeviceStatus(flags);
    // An overload is raised only when warnings are wanted, and its error lists the affected
    // channels.
    if (!errorsOnly && flags.channelOverloadMask != 0) {
        const std::vector<uint32_t> channels = channelsOfMask(flags.channelOverloadMask);
        raiseInto(status, kDeviceChannelOverload,
                  QVSDO_RULE_SITE(kSessionOperationsSource, __LINE__, kDeviceChannelOverload),
                  [&channels](const qverr::ErrorPayload& p) {
                      return p.addUsageUint32List(qverr::kUsageTypeChannelName, channels);
                  });
    }
    // The loop does not stop at the first set flag: each one is offered to the status, whose
    // precedence rule decides which code stays.
    for (const FlagCodes& f : kFlagCodes) {
        if (flags.*(f.flag)) {
            // Every flag's code quotes the same constant "code": one site serves them all.
            raiseInto(status, errorsOnly ? f.errorsOnly : f.withWarnings,
                      QVSDO_RULE_SITE(kSessionOperationsSource, __LINE__,
                                      kDeviceDataClockPllUnlocked));
        }
    }
    return status->code;
}

// True when either PLL has lost lock; commit then programs the device in full.
bool ScopeSession::isClockUnlocked() {
    DeviceStatusFlags flags;
    hardware->getDeviceStatus(flags);
    return flags.dataClockPllUnlocked || flags.lmkPllUnlocked;
}

bool ScopeSession::isRecommitRequired() {
    DeviceStatusFlags flags;
    hardware->getDeviceStatus(flags);
    return flags.recommitRequired;
}

// The progress getters report the device status as warnings of the call.

AcquisitionStatus ScopeSession::getAcquisitionStatus() {
    qverr::ScopedStatus local;
    checkDeviceStatus(local.get(), false);
    // Merged before the state is looked at, so device warnings reach the caller even when no
    // acquisition is running.
    mergeThreadWarning(local.record);
    // Any state other than running counts as complete, and the hardware is not asked.
    if (stateTransition.getState() != amiss::kSessionStateRunning) {
        return AcquisitionStatus::Complete;
    }
    return hardware->isAcquisitionDone() ? AcquisitionStatus::Complete
                                         : AcquisitionStatus::InProgress;
}

uint64_t ScopeSession::getPointsAvailableChecked(const std::optional<uint64_t> record,
                                                 bool* hasData) {
    // getPointsAvailable fills an empty record with the first record of the fetch settings, so it
    // works on a copy of the const parameter.
    std::optional<uint64_t> copy = record;
    const uint64_t points = getPointsAvailable(copy, hasData);
    qverr::ScopedStatus local;
    checkDeviceStatus(local.get(), false);
    mergeThreadWarning(local.record);
    return points;
}

double ScopeSession::getPointsDone() {
    bool hasData = false;
    // The empty record selects the first record of the fetch settings. A session that is not
    // initiated yields 0, and hasData is not used.
    return static_cast<double>(getPointsAvailableChecked(std::nullopt, &hasData));
}

uint64_t ScopeSession::getRecordsDone() {
    // Without an initiated acquisition the answer is 0, and the device status is not read either.
    if (!stateDelegate.isInitiated()) {
        return 0;
    }
    const uint64_t records = hardware->recordsAcquired();
    qverr::ScopedStatus local;
    checkDeviceStatus(local.get(), false);
    mergeThreadWarning(local.record);
    return records;
}

bool ScopeSession::getAutoTriggered() {
    // The trigger flag is read only for an initiated session; otherwise the answer is false.
    if (!stateDelegate.isInitiated()) {
        return false;
    }
    return hardware->readTriggerFlag();
}

// Releases the session's own routes, then resets every terminal of the device. A failure does not
// stop the walk: the first one that counts is kept and rethrown at the end.
void ScopeSession::releaseAllRoutes() {
    Lock lock(*this);
    // The state stays: a completed acquisition's records remain fetchable and a
    // running one runs on. The routes are made again at the next commit or initiate.
    std::set<std::string> routed;
    // Holds the failure to report. Once set it is not replaced, so later refusals cannot hide the
    // first.
    std::exception_ptr first;
    try {
        // The set passed here is consulted in the walk: a refused terminal counts as a failure
        // only when its key is in it.
        stateDelegate.releaseRoutes(routed);
    } catch (const qverr::Exception&) {
        first = std::current_exception();
    }
    // The guard destroys the container on every way out of the walk.
    TerminalContainerGuard guard(*routeSession, deviceName, {});
    // The iterator advances in the loop header, so the continue in the handler still moves on to
    // the next terminal.
    for (rocout::TerminalIterator it = routeSession->terminalContainerBegin(guard.container());
         !routeSession->terminalIteratorIsEnd(guard.container(), it);
         routeSession->terminalIteratorNext(&it)) {
        // Declared outside the try so the handler can name it. It stays empty when building the
        // name throws, and such a failure is skipped.
        std::string terminal;
        try {
            // The full name has the form "/device/terminal", so a device called Dev1 gives names
            // starting with "/Dev1/".
            terminal = "/" + deviceName + "/" +
                       terminalName(TerminalCursor(*routeSession, guard.container(), it));
            routeSession->resetTerminal(terminal.c_str(), "default");
        } catch (qverr::Exception& e) {
            // One terminal the controller refuses does not keep the others.
            if (first || terminal.empty() || !routed.count(rocout::terminalKey(terminal)))
                continue;
            // The comment has to be added before the exception is stored, because
            // make_exception_ptr copies e as it is at that moment.
            const std::string comment = "Terminal " + terminal + " was not reset.";
            (void)qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &e.status)
                .addComment(comment);
            first = std::make_exception_ptr(e);
        }
    }
    // The family's hardware is not told of the release: it has nothing to do.
    if (first)
        std::rethrow_exception(first);
}

} // namespace qvsdo
