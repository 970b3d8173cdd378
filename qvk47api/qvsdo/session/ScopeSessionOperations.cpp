// The session operations behind the device C API's state, fetch, trigger,
// timestamp and progress functions. Not carried out yet: each raises 0xBFFA0011.
#include "qvsdo/session/ScopeSession.h"
#include "qvsdo/session/SessionErrors.h"

namespace qvsdo {

namespace {

[[noreturn]] void raiseNotAvailable(const char* operation) {
    raiseRuleError(kSessionOperationNotAvailable,
                   QVSDO_RULE_SITE(kScopeSessionSource, kOperationNotAvailableLine,
                                   kSessionOperationNotAvailable),
                   [operation](qverr::ErrorPayload p) { return p.addComment(operation); });
}

} // namespace

void ScopeSession::verify() {
    raiseNotAvailable("verify");
}
void ScopeSession::invalidate() {
    raiseNotAvailable("invalidate");
}
void ScopeSession::commit() {
    raiseNotAvailable("commit");
}
void ScopeSession::uncommit() {
    raiseNotAvailable("uncommit");
}
void ScopeSession::initiate() {
    raiseNotAvailable("initiate");
}
void ScopeSession::abort() {
    raiseNotAvailable("abort");
}
void ScopeSession::getSessionState(int32_t*) {
    raiseNotAvailable("getSessionState");
}
bool ScopeSession::checkHardwareStatus() {
    raiseNotAvailable("checkHardwareStatus");
}
void ScopeSession::fetch(const uint64_t*, void**, double) {
    raiseNotAvailable("fetch");
}
void ScopeSession::sendSoftwareTriggerEdge(uint32_t) {
    raiseNotAvailable("sendSoftwareTriggerEdge");
}
void ScopeSession::writeCableSenseSignalEnable(bool) {
    raiseNotAvailable("writeCableSenseSignalEnable");
}
void ScopeSession::getStartTimestampInformation(uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                                                double*) {
    raiseNotAvailable("getStartTimestampInformation");
}
void ScopeSession::fetchTdcMeasurement(double*) {
    raiseNotAvailable("fetchTdcMeasurement");
}
void ScopeSession::enableTdc() {
    raiseNotAvailable("enableTdc");
}
void ScopeSession::disableTdc() {
    raiseNotAvailable("disableTdc");
}
void ScopeSession::sendTdcSyncPulse() {
    raiseNotAvailable("sendTdcSyncPulse");
}
bool ScopeSession::getRecordTimestamp(int32_t, uint64_t*, uint64_t*, double) {
    raiseNotAvailable("getRecordTimestamp");
}
void ScopeSession::resetAttribute(const int32_t&, const char*) {
    raiseNotAvailable("resetAttribute");
}
AcquisitionStatus ScopeSession::getAcquisitionStatus() {
    raiseNotAvailable("getAcquisitionStatus");
}
uint64_t ScopeSession::getPointsAvailableChecked(const std::optional<uint64_t>, bool*) {
    raiseNotAvailable("getPointsAvailableChecked");
}
uint64_t ScopeSession::getPointsAvailable(std::optional<uint64_t>&, bool*) {
    raiseNotAvailable("getPointsAvailable");
}
double ScopeSession::getPointsDone() {
    raiseNotAvailable("getPointsDone");
}
uint64_t ScopeSession::getRecordsDone() {
    raiseNotAvailable("getRecordsDone");
}
bool ScopeSession::getAutoTriggered() {
    raiseNotAvailable("getAutoTriggered");
}
int32_t ScopeSession::checkDeviceStatus(qverr_Status*, bool) {
    raiseNotAvailable("checkDeviceStatus");
}
bool ScopeSession::isClockUnlocked() {
    raiseNotAvailable("isClockUnlocked");
}
bool ScopeSession::isRecommitRequired() {
    raiseNotAvailable("isRecommitRequired");
}

} // namespace qvsdo
