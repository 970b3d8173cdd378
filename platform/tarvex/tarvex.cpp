// Main driver library stand-in: the three remote-session hooks answer what the
// test set and log their calls; the functions the automatic setup calls run
// in the plug-in (Stubs.cpp), or, in scripted mode, answer acquisition status,
// points done and measurements from the test's channel table.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Forward.h"
#include "standin_adopt.h"
#include "standin_log.h"
#include "support/forkAware.h"
#include "tarvex_standin.h"

namespace {

// A default-made Script means no scripted mode, and reset and adopt rely on that. Installing a
// script starts from a fresh one too, so the acquisition count never carries over from an earlier
// script.
struct Script {
    bool active = false;
    std::vector<tarvex_standin_ScriptChannel> channels;
    // Acquisitions, counted from 1, that wait for a software trigger.
    int32_t untriggeredFirst = 0;
    // The numbers form a half-open range: first 2 and count 3 cover acquisitions 2, 3 and 4. A
    // count of 0 covers none.
    int32_t untriggeredCount = 0;
    ViInt32 sampleMode = 0;
    // Goes up with each initiate call, scripted or not. What was counted before a script is
    // installed doesn't matter, as installing one sets it back to 0.
    int32_t acquisitions = 0;
    // Belongs to the latest acquisition only: a software trigger edge sets it in scripted mode,
    // the next initiate clears it.
    bool softwareTriggered = false;
};

using Lock = std::lock_guard<qvsupport::ForkAwareMutex>;

// Parts of the state changed in place (standin::Changes).
enum Part : unsigned { kResults = 1, kLog = 2, kScript = 4 };

// One mutex guards the set answers, the log and the script together. Its constructor receives this
// object's address for adopt, so a State has to stay where it was built.
struct State {
    static void adopt(void* owner, bool heldAtFork) noexcept;

    qvsupport::ForkAwareMutex mutex{&adopt, this};
    // Below: under mutex.
    standin::Changes changes;
    // Keyed by the full function name. A missing key and a stored 0 differ: a stored 0 is an
    // answer in its own right and keeps Tarvex_ConfigureClock, for one, from reaching the plug-in.
    std::map<std::string, int32_t> results;
    standin::CallLog log;
    Script script;
};

// In a forked child whose first user took the lock over: what the vanished
// holder was changing in place starts anew (a script as none).
void State::adopt(void* owner, bool heldAtFork) noexcept {
    // Nobody held the lock at the fork, so no change was half done and the child keeps the
    // answers, log and script it inherited.
    if (!heldAtFork)
        return;
    State& s = *static_cast<State*>(owner);
    // Holds the Part bits of the changes that were open at the fork. They are tested one by one
    // because a reset marks all three parts at once, while a new log line marks only kLog;
    // unmarked parts survive.
    const unsigned left = s.changes.takeLeft();
    if (left & kResults)
        standin::setAsideAndRemake(s.results);
    if (left & kLog)
        standin::setAsideAndRemake(s.log);
    if (left & kScript)
        standin::setAsideAndRemake(s.script);
}

State& state() {
    static State s;
    return s;
}

// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gStateBuiltAtLoad = (static_cast<void>(state()), true);

// The caller must hold s.mutex. The mark stays open while the log changes, so a child forked in
// the middle knows that the log has to be remade.
void addLine(State& s, std::string line) {
    const standin::Changes::Mark mark(s.changes, kLog);
    s.log.add(std::move(line));
}

// Shared body of the remote-session hooks. The call is logged and its answer looked up under one
// lock, so no reset or setResult from another thread can fall between the two. Tarvex_FreeServer
// on session 1 logs "Tarvex_FreeServer(1)" and answers 0 unless a code was set.
int32_t answer(const char* function, const std::string& arguments) {
    State& s = state();
    const Lock lock(s.mutex);
    addLine(s, std::string(function) + "(" + arguments + ")");
    const auto found = s.results.find(function);
    return found == s.results.end() ? 0 : found->second;
}

// Leaves the address out, since it would differ from run to run and tests compare whole log lines.
std::string pointer(const void* p) {
    return p ? "ptr" : "null";
}

// The text must not be null; Tarvex_AllocateServer checks that first. Quotes inside the text are
// not escaped.
std::string quoted(const char* text) {
    std::string out("\"");
    out.append(text).append("\"");
    return out;
}

// The functions the automatic setup calls (and the 64-bit attribute access),
// run in the plug-in on the same session.
constexpr const char* kForwarded[] = {"Tarvex_ConfigureVertical",
                                      "Tarvex_ConfigureHorizontalTiming",
                                      "Tarvex_ConfigureClock",
                                      "Tarvex_ConfigureTriggerEdge",
                                      "Tarvex_SendSoftwareTriggerEdge",
                                      "Tarvex_ConfigureTriggerImmediate",
                                      "Tarvex_ConfigureAcquisition",
                                      "Tarvex_InitiateAcquisition",
                                      "Tarvex_Abort",
                                      "Tarvex_AcquisitionStatus",
                                      "Tarvex_ClearWaveformProcessing",
                                      "Tarvex_ClearWaveformMeasurementStats",
                                      "Tarvex_FetchMeasurement",
                                      "Tarvex_GetChannelName",
                                      "Tarvex_LockSession",
                                      "Tarvex_UnlockSession",
                                      "Tarvex_ResetAttribute",
                                      "Tarvex_GetAttributeViInt32",
                                      "Tarvex_SetAttributeViInt32",
                                      "Tarvex_GetAttributeViInt64",
                                      "Tarvex_SetAttributeViInt64",
                                      "Tarvex_GetAttributeViReal64",
                                      "Tarvex_SetAttributeViReal64",
                                      "Tarvex_SetAttributeViString",
                                      "Tarvex_GetAttributeViBoolean",
                                      "Tarvex_SetAttributeViBoolean",
                                      "Tarvex_AttributeWasSetByUser",
                                      "Tarvex_GetAttributeWithOptionsViReal64"};

constexpr ViAttr kProductCode = 1100105;
// Answered from the script only in the ViReal64 getter, as kSampleMode is only in the ViInt32
// getter.
constexpr ViAttr kPointsDone = 1150082;
constexpr ViAttr kSampleMode = 1250106;
constexpr ViInt32 kVoltageMax = 6;
constexpr ViInt32 kVoltageMin = 7;
constexpr ViInt32 kSpectralFrequency = 1008;
constexpr ViInt32 kSpectralAmplitude = 1009;

// The cast is unchecked, so Fn must match the plug-in's own signature. Gives null when the name is
// not in kForwarded or the process has no such symbol; callers test for that before calling.
template <class Fn> Fn plugin(const char* name) {
    return reinterpret_cast<Fn>(tarvexstandin::forwardTarget(name));
}

// Takes the lock itself, so callers ask before they lock the state for their own work.
bool scripted() {
    State& s = state();
    const Lock lock(s.mutex);
    return s.script.active;
}

// The caller must hold the lock. With untriggeredFirst 2 and untriggeredCount 2, acquisition 1 is
// complete at once, 2 and 3 wait for a software trigger, and 4 is complete at once again. Status
// and points done both come from here, so they cannot disagree about the same state.
bool scriptedComplete() {
    const Script& script = state().script;
    const bool untriggered =
        script.acquisitions >= script.untriggeredFirst &&
        script.acquisitions < script.untriggeredFirst + script.untriggeredCount;
    return !untriggered || script.softwareTriggered;
}

// The script's entry of a channel name (the plug-in names the channels; it
// is asked without holding the stand-in's lock).
bool scriptChannel(ViSession vi, ViConstString name, tarvex_standin_ScriptChannel& channel) {
    // Fetched as the plug-in's own function rather than called through the exported one, so the
    // name queries below leave no lines in the call log.
    auto getName = plugin<decltype(&Tarvex_GetChannelName)>("Tarvex_GetChannelName");
    std::vector<tarvex_standin_ScriptChannel> channels;
    {
        // Works on a copy, so the lock is free again before the plug-in is called and a script
        // installed meanwhile cannot disturb the loop.
        const Lock lock(state().mutex);
        channels = state().script.channels;
    }
    if (!name || !getName)
        return false;
    for (size_t i = 0; i < channels.size(); ++i) {
        char buffer[64] = {};
        // Table index 0 is channel 1, hence i + 1. Negative statuses are errors and skip the
        // channel; warnings are positive and pass. The whole name has to match, so a list of
        // several channels finds an entry only if a channel bears exactly that text.
        if (getName(vi, static_cast<ViInt32>(i + 1), sizeof buffer, buffer) >= 0 &&
            std::strcmp(buffer, name) == 0) {
            channel = channels[i];
            return true;
        }
    }
    return false;
}

} // namespace

namespace tarvexstandin {

// For callers that do not hold the lock; code that already holds it uses addLine.
void logLine(std::string line) {
    State& s = state();
    const Lock lock(s.mutex);
    addLine(s, std::move(line));
}

// Returns whether an answer was set, not whether it is a success: a stored 0 gives true with code
// 0. Without an entry, code is left as it was.
bool injectedResult(const char* name, ViStatus& code) {
    State& s = state();
    const Lock lock(s.mutex);
    const auto found = s.results.find(name);
    if (found == s.results.end())
        return false;
    code = found->second;
    return true;
}

// Swaps the prefix: "Tarvex_Abort" loses its first 7 characters and becomes "TarvexK47_Abort".
// Names outside kForwarded give null without any symbol search.
void* forwardTarget(const char* name) {
    for (const char* forwarded : kForwarded) {
        if (std::strcmp(forwarded, name) == 0) {
            const std::string target = std::string("TarvexK47_") + (name + std::strlen("Tarvex_"));
            // Searches what the process has already loaded with global visibility and loads
            // nothing itself. The search is repeated on each call, so a plug-in loaded after this
            // library is still found.
            return dlsym(RTLD_DEFAULT, target.c_str());
        }
    }
    return nullptr;
}

} // namespace tarvexstandin

using tarvexstandin::forwardOrRefuse;

TARVEX_STANDIN_API ViStatus Tarvex_AllocateServer(ViConstString allocationText, ViSession vi,
                                                  ViAddr argument) {
    // A null text prints as bare null, which keeps it apart from the quoted text "null".
    std::string arguments = allocationText ? quoted(allocationText) : "null";
    arguments.append(", ").append(std::to_string(vi)).append(", ").append(pointer(argument));
    return answer("Tarvex_AllocateServer", arguments);
}

TARVEX_STANDIN_API ViStatus Tarvex_FreeServer(ViSession vi) {
    return answer("Tarvex_FreeServer", std::to_string(vi));
}

#ifndef TARVEX_OMIT_RevokeControl
TARVEX_STANDIN_API ViStatus Tarvex_RevokeControl(ViSession vi, ViBoolean* revoked,
                                                 ViInt32 reserved) {
    std::string arguments = std::to_string(vi);
    arguments.append(", ");
    // Logs the value the caller passed in, for example &0. The hook only reads through the pointer
    // and leaves the caller's variable unchanged.
    if (revoked)
        arguments.append("&").append(std::to_string(*revoked));
    else
        arguments.append("null");
    arguments.append(", ").append(std::to_string(reserved));
    return answer("Tarvex_RevokeControl", arguments);
}
#endif

// The plug-in's clock configuration knows no master mode: only "off" passes.
TARVEX_STANDIN_API ViStatus Tarvex_ConfigureClock(ViSession vi, ViConstString inputClockSource,
                                                  ViConstString outputClockSource,
                                                  ViConstString clockSyncPulseSource,
                                                  ViBoolean masterEnabled) {
    // Logged before any decision, so calls that end in a set answer or a refusal show up in the
    // log as well.
    tarvexstandin::logLine(tarvexstandin::formatCall("Tarvex_ConfigureClock", vi, inputClockSource,
                                                     outputClockSource, clockSyncPulseSource,
                                                     masterEnabled));
    // A set answer comes first: it is returned even if the plug-in is absent or masterEnabled is
    // on.
    ViStatus injected = 0;
    if (tarvexstandin::injectedResult("Tarvex_ConfigureClock", injected))
        return injected;
    using Fn = ViStatus (*)(ViSession, ViConstString, ViConstString, ViConstString);
    // The plug-in's function has no masterEnabled parameter, so its type is spelled out here
    // instead of being taken from Tarvex_ConfigureClock.
    const Fn target = plugin<Fn>("Tarvex_ConfigureClock");
    if (!target)
        return tarvexstandin::kNotSupported;
    if (masterEnabled)
        return static_cast<ViStatus>(0xBFFA0010);
    return target(vi, inputClockSource, outputClockSource, clockSyncPulseSource);
}

TARVEX_STANDIN_API ViStatus Tarvex_InitiateAcquisition(ViSession vi) {
    {
        // Counted before the plug-in runs, and whatever it then answers. The block ends the lock
        // first, because forwarding logs the call and logLine takes the same lock.
        const Lock lock(state().mutex);
        ++state().script.acquisitions;
        state().script.softwareTriggered = false;
    }
    return forwardOrRefuse("Tarvex_InitiateAcquisition", &Tarvex_InitiateAcquisition, vi);
}

// In scripted mode the edge only releases the waiting acquisition and the plug-in is not called.
// whichTrigger is logged but makes no difference to the result.
TARVEX_STANDIN_API ViStatus Tarvex_SendSoftwareTriggerEdge(ViSession vi, ViInt32 whichTrigger) {
    if (scripted()) {
        tarvexstandin::logLine(
            tarvexstandin::formatCall("Tarvex_SendSoftwareTriggerEdge", vi, whichTrigger));
        const Lock lock(state().mutex);
        state().script.softwareTriggered = true;
        return VI_SUCCESS;
    }
    return forwardOrRefuse("Tarvex_SendSoftwareTriggerEdge", &Tarvex_SendSoftwareTriggerEdge, vi,
                           whichTrigger);
}

TARVEX_STANDIN_API ViStatus Tarvex_AcquisitionStatus(ViSession vi, ViInt32* status) {
    if (scripted()) {
        tarvexstandin::logLine(tarvexstandin::formatCall("Tarvex_AcquisitionStatus", vi, status));
        // Taken only after logLine has returned, as that locks the same mutex; scriptedComplete
        // then needs it held.
        const Lock lock(state().mutex);
        *status = scriptedComplete() ? 1 : 0;
        return VI_SUCCESS;
    }
    return forwardOrRefuse("Tarvex_AcquisitionStatus", &Tarvex_AcquisitionStatus, vi, status);
}

TARVEX_STANDIN_API ViStatus Tarvex_GetAttributeViReal64(ViSession vi, ViConstString channelName,
                                                        ViAttr attributeId, ViReal64* value) {
    // The attribute is compared first, so reads of other attributes go on to the plug-in without a
    // look at the script.
    if (attributeId == kPointsDone && scripted()) {
        tarvexstandin::logLine(tarvexstandin::formatCall("Tarvex_GetAttributeViReal64", vi,
                                                         channelName, attributeId, value));
        const Lock lock(state().mutex);
        *value = scriptedComplete() ? 1.0e9 : 0.0;
        return VI_SUCCESS;
    }
    return forwardOrRefuse("Tarvex_GetAttributeViReal64", &Tarvex_GetAttributeViReal64, vi,
                           channelName, attributeId, value);
}

TARVEX_STANDIN_API ViStatus Tarvex_GetAttributeViInt32(ViSession vi, ViConstString channelName,
                                                       ViAttr attributeId, ViInt32* value) {
    // Tested before the script, so the product code comes from the engine in scripted mode too.
    if (attributeId == kProductCode) {
        // Hidden from the plug-in's callers: the driver reads it from the engine.
        tarvexstandin::logLine(tarvexstandin::formatCall("Tarvex_GetAttributeViInt32", vi,
                                                         channelName, attributeId, value));
        using Fn = ViStatus (*)(ViSession, ViConstString, ViAttr, ViInt32, ViInt32*);
        // The engine's getter takes an additional argument before the value pointer, passed as 0.
        // It is looked up at run time, so a process without the engine gets kNotSupported.
        const auto engine = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "Ivi_GetAttributeViInt32"));
        return engine ? engine(vi, channelName, attributeId, 0, value)
                      : tarvexstandin::kNotSupported;
    }
    if (attributeId == kSampleMode && scripted()) {
        tarvexstandin::logLine(tarvexstandin::formatCall("Tarvex_GetAttributeViInt32", vi,
                                                         channelName, attributeId, value));
        const Lock lock(state().mutex);
        *value = state().script.sampleMode;
        return VI_SUCCESS;
    }
    return forwardOrRefuse("Tarvex_GetAttributeViInt32", &Tarvex_GetAttributeViInt32, vi,
                           channelName, attributeId, value);
}

TARVEX_STANDIN_API ViStatus Tarvex_FetchMeasurement(ViSession vi, ViConstString channelList,
                                                    ViReal64 timeout, ViInt32 measFunction,
                                                    ViReal64 results[]) {
    // Without a script, the plug-in measures. With one, timeout is only logged and a single value
    // is written to results[0], because channelList is matched as one channel name.
    if (!scripted())
        return forwardOrRefuse("Tarvex_FetchMeasurement", &Tarvex_FetchMeasurement, vi, channelList,
                               timeout, measFunction, results);
    tarvexstandin::logLine(tarvexstandin::formatCall("Tarvex_FetchMeasurement", vi, channelList,
                                                     timeout, measFunction, results));
    tarvex_standin_ScriptChannel channel{};
    // Called without the lock, since it locks for its copy and then calls the plug-in. A null or
    // unknown name, or an absent plug-in, ends here with results untouched.
    if (!scriptChannel(vi, channelList, channel))
        return static_cast<ViStatus>(0xBFFA0020);
    const bool signal = channel.signal != 0;
    // A channel with signal 1, amplitude 0.5 and frequency 1000 gives 0.5 for function 6, -0.5 for
    // 7, 1000 for 1008 and 0.5 for 1009. With signal 0 all four give 0.
    switch (measFunction) {
    case kVoltageMax:
        results[0] = signal ? channel.amplitude : 0.0;
        return VI_SUCCESS;
    case kVoltageMin:
        results[0] = signal ? -channel.amplitude : 0.0;
        return VI_SUCCESS;
    case kSpectralFrequency:
        results[0] = signal ? channel.frequency : 0.0;
        return VI_SUCCESS;
    case kSpectralAmplitude:
        results[0] = signal ? channel.amplitude : 0.0;
        return VI_SUCCESS;
    // A measurement the script does not cover is refused rather than passed to the plug-in, which
    // would measure something unrelated to the table.
    default:
        return static_cast<ViStatus>(0xBFFA4014);
    }
}

TARVEX_STANDIN_API void tarvex_standin_reset() {
    State& s = state();
    const Lock lock(s.mutex);
    // One mark for all three parts: a child forked anywhere in the reset then starts with all of
    // them empty, not with a mix of old and cleared state.
    const standin::Changes::Mark mark(s.changes, kResults | kLog | kScript);
    s.results.clear();
    s.log.clear();
    s.script = Script();
}

// The last code set for a name wins. Setting 0 does not remove the entry; only a reset does. The
// name must not be null, as it becomes a std::string key.
TARVEX_STANDIN_API void tarvex_standin_setResult(const char* function, int32_t code) {
    State& s = state();
    const Lock lock(s.mutex);
    const standin::Changes::Mark mark(s.changes, kResults);
    s.results[function] = code;
}

TARVEX_STANDIN_API size_t tarvex_standin_logSize() {
    State& s = state();
    const Lock lock(s.mutex);
    return s.log.size();
}

// Gives null when the log has no line at that index. The text belongs to the log, so the pointer
// is good only as long as that line stays there; copy it before a reset.
TARVEX_STANDIN_API const char* tarvex_standin_logLine(size_t index) {
    State& s = state();
    const Lock lock(s.mutex);
    const std::string* line = s.log.line(index);
    return line != nullptr ? line->c_str() : nullptr;
}

// Replaces any earlier script as a whole but keeps the log and the set answers. The count must not
// be negative, and channels must point to at least that many entries; they are copied, so the
// caller's array may go away afterwards.
TARVEX_STANDIN_API void tarvex_standin_script(const tarvex_standin_ScriptChannel* channels,
                                              int32_t count, int32_t untriggeredFirst,
                                              int32_t untriggeredCount, int32_t sampleMode) {
    State& s = state();
    const Lock lock(s.mutex);
    // Opened before the first change: a child forked halfway through would otherwise see an active
    // script with some of its fields still at their defaults.
    const standin::Changes::Mark mark(s.changes, kScript);
    s.script = Script();
    s.script.active = true;
    s.script.channels.assign(channels, channels + count);
    s.script.untriggeredFirst = untriggeredFirst;
    s.script.untriggeredCount = untriggeredCount;
    s.script.sampleMode = sampleMode;
}
