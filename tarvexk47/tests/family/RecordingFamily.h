// A stand-in for the family's driver session object in tests of the generic
// scope driver: it derives tarvexcommon::cTarvexBasicImpl like the real family
// object and supplies the 24 pure operations as recording fakes.
//
// Every fake appends one line to `calls` and answers `results[name]` (0 when
// not set). The lines read like the engine stand-in's log:
//     iviInit("PXI1Slot2", 0, 1, 7)
//     actualNumWfms(7, "0,1", out)
// texts in double quotes, null pointers as null, output pointers as out,
// numbers in decimal (reals with 17 significant digits). Outputs are written
// only when the answer is not an error:
//   actualNumWfms        *numWfms = numWfms
//   getSessionState      *state = sessionState
//   acquisitionStatus    *status = acquisitionStatusValue
//   selfTest             *testResult = selfTestResult, testMessage = selfTestMessage
//   fetchCore, cachedFetch  call onFetchCore / onCachedFetch when set (after
//                        recording); their answer replaces results[name]
// The parameterless hooks answer initialMaxInputFrequency, channelParser and
// p2pStreamParser. The generic fields are public here so that tests can set
// them up (channelCount, the measurement tables) and look at them.
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TarvexCommon/TarvexBasicImpl.h"

namespace tarvextest {

// Operations pass through record(), which formats the arguments, logs the line and looks up the
// answer; those with one number to hand back go through recordWithOutput(), which adds the write
// to the output. The two fetches may then pass control to a hook set by the test. Tests set the
// answers and output values before the driver call and read `calls` afterwards, in the order the
// operations arrived. Nothing here locks, so calls from several threads need ordering by the test.
class RecordingFamily : public tarvexcommon::cTarvexBasicImpl {
public:
    std::vector<std::string> calls;
    std::map<std::string, ViStatus> results;

    // These values are read at the moment of the call, so a test may change them between two calls
    // to play a session whose state moves on.
    ViInt32 numWfms = 1;
    ViInt32 sessionState = 8; // running
    ViInt32 acquisitionStatusValue = 1;
    ViInt16 selfTestResult = 0;
    std::string selfTestMessage;
    // This value and the two parsers are returned as they stand. Their hooks answer no status, so
    // an entry in `results` under the hook's name changes nothing.
    ViReal64 initialMaxInputFrequency = 0.0;
    // The parsers are borrowed: this class does not delete them, so the test must keep them alive
    // while the driver may use them.
    tarvexcommon::tRepCapParser* channelParser = nullptr;
    tarvexcommon::tRepCapParser* p2pStreamParser = nullptr;

    // The pointers are the caller's own. A hook may fill `data` and `waveformInfo` through them,
    // but a test that keeps a FetchCall for later must copy the texts it needs.
    struct FetchCall {
        ViSession vi;
        ViConstString channelList;
        ViInt32 numSamples;
        FetchDataType dataType;
        ViAddr data;
        ViReal64 timeout; // 0 for cachedFetch
        WaveformInfo* waveformInfo;
        tarvexcommon::iFetchDestination* destination; // null for cachedFetch
    };
    // A hook sees its own call as the last line of `calls`, because recording comes first. Leave
    // it empty to answer with a fixed status.
    std::function<ViStatus(const FetchCall&)> onFetchCore;
    std::function<ViStatus(const FetchCall&)> onCachedFetch;

    using cTarvexBasicImpl::attributeObjects;
    using cTarvexBasicImpl::channelCount;
    using cTarvexBasicImpl::channelMeasurementRecords;
    using cTarvexBasicImpl::measArrays;
    using cTarvexBasicImpl::measLibs;
    using cTarvexBasicImpl::p2pStreamCount;
    using cTarvexBasicImpl::p2pStreamNames;

    // The two flags are 16-bit unsigned numbers and print through the ViUInt16 overload, so
    // VI_TRUE appears as 1 and not as a word.
    ViStatus iviInit(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                     ViSession vi) override {
        return record("iviInit", resourceName, idQuery, resetDevice, vi);
    }
    ViStatus iviClose(ViSession vi) override { return record("iviClose", vi); }
    ViStatus uncommit(ViSession vi) override { return record("uncommit", vi); }
    // The output pointer is passed twice: bare for the write, and wrapped in Out for the log,
    // which must not show an address that changes from run to run.
    ViStatus getSessionState(ViSession vi, ViInt32 reserved, ViInt32* state) override {
        return recordWithOutput("getSessionState", state, sessionState, vi, reserved, Out{state});
    }
    ViStatus actualNumWfms(ViSession vi, ViConstString channelList, ViInt32* count) override {
        return recordWithOutput("actualNumWfms", count, numWfms, vi, channelList, Out{count});
    }
    ViStatus fetchCore(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                       FetchDataType dataType, ViAddr data, ViReal64 timeout,
                       WaveformInfo* waveformInfo,
                       tarvexcommon::iFetchDestination* destination) override {
        // This status counts only when no hook is set. The timeout prints as a real, so 5.0 reads
        // 5 and 0.1 reads 0.10000000000000001.
        const ViStatus status = record("fetchCore", vi, channelList, numSamples, dataType,
                                       Ptr{data}, timeout, Ptr{waveformInfo}, Ptr{destination});
        if (!onFetchCore)
            return status;
        return onFetchCore(FetchCall{vi, channelList, numSamples, dataType, data, timeout,
                                     waveformInfo, destination});
    }
    ViStatus initiateAcquisition(ViSession vi) override {
        return record("initiateAcquisition", vi);
    }
    ViStatus abort(ViSession vi) override { return record("abort", vi); }
    ViStatus acquisitionStatus(ViSession vi, ViInt32* status) override {
        return recordWithOutput("acquisitionStatus", status, acquisitionStatusValue, vi,
                                Out{status});
    }
    ViStatus sendSoftwareTriggerEdge(ViSession vi, ViInt32 whichTrigger) override {
        return record("sendSoftwareTriggerEdge", vi, whichTrigger);
    }
    ViStatus reset(ViSession vi) override { return record("reset", vi); }
    ViStatus resetDevice(ViSession vi) override { return record("resetDevice", vi); }
    ViStatus selfTest(ViSession vi, ViInt16* testResult, ViChar testMessage[]) override {
        // Two outputs of different types do not fit recordWithOutput(), so the same rule is
        // spelled out here: each one is written on its own if it is not null and the status is no
        // error.
        const ViStatus status = record("selfTest", vi, Out{testResult}, Out{testMessage});
        if (status >= 0 && testResult)
            *testResult = selfTestResult;
        // The caller's buffer must hold 256 bytes. A longer message is cut to 255 characters and
        // the terminator.
        if (status >= 0 && testMessage)
            std::snprintf(testMessage, 256, "%s", selfTestMessage.c_str());
        return status;
    }
    ViStatus probeCompensationSignalStart(ViSession vi) override {
        return record("probeCompensationSignalStart", vi);
    }
    ViStatus probeCompensationSignalStop(ViSession vi) override {
        return record("probeCompensationSignalStop", vi);
    }
    ViStatus cableSenseSignalStart(ViSession vi) override {
        return record("cableSenseSignalStart", vi);
    }
    ViStatus cableSenseSignalStop(ViSession vi) override {
        return record("cableSenseSignalStop", vi);
    }
    ViStatus cachedFetch(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                         FetchDataType dataType, ViAddr data, WaveformInfo* waveformInfo) override {
        const ViStatus status = record("cachedFetch", vi, channelList, numSamples, dataType,
                                       Ptr{data}, Ptr{waveformInfo});
        if (!onCachedFetch)
            return status;
        // Zero and null fill the two fields this operation has no argument for, so that one hook
        // type serves both fetches.
        return onCachedFetch(
            FetchCall{vi, channelList, numSamples, dataType, data, 0.0, waveformInfo, nullptr});
    }
    ViStatus requestPrivilege(ViSession vi, ViInt32 value) override {
        return record("requestPrivilege", vi, value);
    }
    ViStatus addDriverAttributes(ViSession vi) override {
        return record("addDriverAttributes", vi);
    }
    ViStatus restoreAttributeDefaults(ViSession vi) override {
        return record("restoreAttributeDefaults", vi);
    }
    ViReal64 getInitialMaxInputFrequency() override {
        record("getInitialMaxInputFrequency");
        return initialMaxInputFrequency;
    }
    tarvexcommon::tRepCapParser* getChannelParser() override {
        record("getChannelParser");
        return channelParser;
    }
    tarvexcommon::tRepCapParser* getP2PStreamParser() override {
        record("getP2PStreamParser");
        return p2pStreamParser;
    }

private:
    // How an argument prints.
    struct Out {
        // The wrapper selects the overload. A bare `testMessage` would match the text overload and
        // be read as a string, although the caller need not have filled it yet.
        const void* value;
    };
    struct Ptr {
        const void* value;
    };
    // The null test must come first, since appending a null pointer to a string is undefined. The
    // quotes keep the text "null" apart from a null pointer; quotes inside the text are not
    // escaped.
    static std::string format(ViConstString text) {
        if (!text)
            return "null";
        std::string quoted("\"");
        return quoted.append(text).append("\"");
    }
    static std::string format(Out p) { return p.value ? "out" : "null"; }
    static std::string format(Ptr p) { return p.value ? "ptr" : "null"; }
    // The longest result, such as -1.7976931348623157e+308, takes 24 characters and a terminator,
    // so 32 bytes are enough. Seventeen digits tell any two different doubles apart.
    static std::string format(ViReal64 v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", v);
        return text;
    }
    // An argument type that converts equally well to several of these overloads is ambiguous and
    // needs one of its own.
    static std::string format(long long v) { return std::to_string(v); }
    static std::string format(ViInt32 v) { return std::to_string(v); }
    static std::string format(ViUInt32 v) { return std::to_string(v); }
    static std::string format(ViUInt16 v) { return std::to_string(v); }

    template <class... A> ViStatus record(const char* name, const A&... args) {
        std::string line(name);
        line += "(";
        // A braced list formats the arguments from left to right, and an empty pack gives an empty
        // vector, so a hook without arguments logs as getChannelParser().
        const std::vector<std::string> parts{format(args)...};
        for (std::size_t i = 0; i < parts.size(); ++i)
            line.append(i ? ", " : "").append(parts[i]);
        calls.push_back(line + ")");
        // The lookup uses find() because operator[] would add an entry to the test's table for
        // each operation called.
        const auto found = results.find(name);
        return found == results.end() ? VI_SUCCESS : found->second;
    }
    // T is deduced from both `output` and `value`, so the field must have exactly the type the
    // pointer points to.
    template <class T, class... A>
    ViStatus recordWithOutput(const char* name, T* output, T value, const A&... args) {
        const ViStatus status = record(name, args...);
        // A positive answer is a warning and still delivers the value. A null output is skipped
        // without changing the status.
        if (status >= 0 && output)
            *output = value;
        return status;
    }
};

} // namespace tarvextest
