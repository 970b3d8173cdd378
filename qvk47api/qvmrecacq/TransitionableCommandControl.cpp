/*
 * Passes engine commands to one device command control through two sets of overloads. Those that
 * take a status hand it on and leave judging it to the caller. Those without one are the
 * transitions a state manager calls as a listener: they go through sendChecked, which turns a
 * failed status into an exception. Both sets end in the same device calls, so a transition differs
 * from its command only in who owns and checks the status. The object keeps no state besides the
 * pointer, which must be valid for every call.
 */
#include "qvmrecacq/TransitionableCommandControl.h"

#include "hardware/throwIfApalStatusFailed.h"

namespace qvmrecacq {
namespace {

/// One transition command with a fresh status, checked.
template <class Command> void sendChecked(Command&& command) {
    // A new status per command keeps an earlier failure from being mistaken for this one's. The
    // callable has to take it by reference; with a copy the check would look at an untouched
    // status and miss the error.
    nQVAPALS100::tStatus status;
    command(status);
    qvK47API::throwIfApalStatusFailed(status);
}

} // namespace

// The traits come back through the reference and go to this caller alone; handing them to trait
// receivers is the state manager's part.
void TransitionableCommandControl::readTraits(HardwareTraits& traits, nQVAPALS100::tStatus& status,
                                              bool flag) {
    commandControl->readTraits(traits, status, flag);
}
void TransitionableCommandControl::restoreSampleTraits(nQVAPALS100::tStatus& status) {
    commandControl->restoreSampleTraits(status);
}
void TransitionableCommandControl::restoreLaneTraits(nQVAPALS100::tStatus& status) {
    commandControl->restoreLaneTraits(status);
}
// Like the other writes, returns normally even when the device reports a failure, so the caller
// has to look at the status before relying on the values written.
void TransitionableCommandControl::writeSettings(const AcquisitionSettings& settings,
                                                 nQVAPALS100::tStatus& status) {
    commandControl->writeSettings(settings, status);
}
void TransitionableCommandControl::writeRecordLayout(const RecordLayout& layout,
                                                     nQVAPALS100::tStatus& status) {
    commandControl->writeRecordLayout(layout, status);
}
void TransitionableCommandControl::writeTriggerSamples(const TriggerSamples& samples,
                                                       nQVAPALS100::tStatus& status) {
    commandControl->writeTriggerSamples(samples, status);
}
void TransitionableCommandControl::writeImmediateTriggers(const ImmediateTriggers& triggers,
                                                          nQVAPALS100::tStatus& status) {
    commandControl->writeImmediateTriggers(triggers, status);
}
void TransitionableCommandControl::writeInitializeFlag(std::uint8_t flag,
                                                       nQVAPALS100::tStatus& status) {
    commandControl->writeInitializeFlag(flag, status);
}
void TransitionableCommandControl::writeMemoryReadGrantTime(std::uint32_t clocks,
                                                            nQVAPALS100::tStatus& status) {
    commandControl->writeMemoryReadGrantTime(clocks, status);
}
void TransitionableCommandControl::writeMemoryWriteGrantTime(std::uint32_t clocks,
                                                             nQVAPALS100::tStatus& status) {
    commandControl->writeMemoryWriteGrantTime(clocks, status);
}
// Handled like any other command: no exception is raised here, and the outcome is whatever the
// device's command control puts in the status.
void TransitionableCommandControl::unsupportedCommand(nQVAPALS100::tStatus& status) {
    commandControl->unsupportedCommand(status);
}
// The status parameter selects this overload. Calling it directly sends the commit to the device
// but bypasses the state manager, so no settings are refreshed, no other listener is told and the
// manager's commit flags stay as they were.
void TransitionableCommandControl::commitPortion0(nQVAPALS100::tStatus& status, bool flag) {
    commandControl->commitPortion0(status, flag);
}
void TransitionableCommandControl::commitPortion1(nQVAPALS100::tStatus& status, bool flag) {
    commandControl->commitPortion1(status, flag);
}
void TransitionableCommandControl::commitPortion2(nQVAPALS100::tStatus& status, bool flag) {
    commandControl->commitPortion2(status, flag);
}
void TransitionableCommandControl::commitPortion3(nQVAPALS100::tStatus& status, bool flag) {
    commandControl->commitPortion3(status, flag);
}
void TransitionableCommandControl::commitInitialize(nQVAPALS100::tStatus& status, bool flag) {
    commandControl->commitInitialize(status, flag);
}
void TransitionableCommandControl::commitPortion4(nQVAPALS100::tStatus& status, bool flag) {
    commandControl->commitPortion4(status, flag);
}
void TransitionableCommandControl::commitPortion5(nQVAPALS100::tStatus& status, bool flag) {
    commandControl->commitPortion5(status, flag);
}
// Sends the start without any test that the engine is prepared; that test runs only when the start
// goes through the state manager.
void TransitionableCommandControl::start(nQVAPALS100::tStatus& status) {
    commandControl->start(status);
}
void TransitionableCommandControl::stop(nQVAPALS100::tStatus& status) {
    commandControl->stop(status);
}
void TransitionableCommandControl::abort(nQVAPALS100::tStatus& status) {
    commandControl->abort(status);
}
// This and the commands below it have no counterpart without a status, so they are never part of a
// transition and their callers check the outcome themselves.
void TransitionableCommandControl::requestRecordProgress(nQVAPALS100::tStatus& status) {
    commandControl->requestRecordProgress(status);
}
void TransitionableCommandControl::submitRecordRequest(const RecordRequestCommand& request,
                                                       nQVAPALS100::tStatus& status) {
    commandControl->submitRecordRequest(request, status);
}
// The answer comes back in the reference argument, separate from the status, so a false value
// means something only if the status shows no failure.
void TransitionableCommandControl::readDataOverflow(bool& overflow, nQVAPALS100::tStatus& status) {
    commandControl->readDataOverflow(overflow, status);
}
void TransitionableCommandControl::readEngineFlag(bool& flag, nQVAPALS100::tStatus& status) {
    commandControl->readEngineFlag(flag, status);
}

// Calls the device's overload with a status, not this class's own, so the command is sent once. An
// exception from here reaches the state manager before it sets its commit flags, so a failed
// portion does not count as committed.
void TransitionableCommandControl::commitPortion0(bool flag) {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->commitPortion0(s, flag); });
}
void TransitionableCommandControl::commitPortion1(bool flag) {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->commitPortion1(s, flag); });
}
void TransitionableCommandControl::commitPortion2(bool flag) {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->commitPortion2(s, flag); });
}
void TransitionableCommandControl::commitPortion3(bool flag) {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->commitPortion3(s, flag); });
}
// The flag is captured by reference, which is fine because sendChecked runs the lambda before it
// returns.
void TransitionableCommandControl::commitInitialize(bool flag) {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->commitInitialize(s, flag); });
}
void TransitionableCommandControl::commitPortion4(bool flag) {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->commitPortion4(s, flag); });
}
void TransitionableCommandControl::commitPortion5(bool flag) {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->commitPortion5(s, flag); });
}
// If the device refuses, the exception keeps the state manager from moving to kInitiated, and
// listeners after this one do not hear of the start.
void TransitionableCommandControl::start() {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->start(s); });
}
// On a failure the manager keeps its state and commit flags, so the engine still counts as
// configured, and stop, which has no state test, can be called again.
void TransitionableCommandControl::stop() {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->stop(s); });
}
// Success changes nothing in the manager either, so only an exception tells its caller that the
// abort failed.
void TransitionableCommandControl::abort() {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->abort(s); });
}

} // namespace qvmrecacq
