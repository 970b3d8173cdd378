// A call refused once the library's state is gone (the end of the process, or
// an unload, with other threads still calling) writes every output its
// contract says a failure writes: no session, the code, the refusal's text.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "TarvexK47.h"
#include "common/TextTables.h"
#include "helpers/ExportedOutputs.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/TestPaths.h"
#include "support/libraryCalls.h"

namespace {

constexpr ViStatus kRefused = static_cast<ViStatus>(0xBFFA9420);

// The English text of -52032 as the device library's text table has it.
std::string catalogueText() {
    return texttables::englishText("qvk47api/xlator/errorTexts.tbl", "-52032");
}

// A buffer the caller did not initialise: canary bytes all through, and past
// the size the call is given.
struct Buffer {
    static constexpr int kSize = 1100;
    char bytes[kSize + 8];
    Buffer() { std::memset(bytes, '#', sizeof bytes); }
    std::string text() const { return std::string(bytes, strnlen(bytes, kSize)); }
    bool untouchedFrom(int at) const {
        for (std::size_t i = static_cast<std::size_t>(at); i < sizeof bytes; ++i)
            if (bytes[i] != '#')
                return false;
        return true;
    }
};

struct Outputs {
    ViStatus result = 0;
    ViSession session = 4242;
    ViStatus code = 4242;
    ViStatus secondary = 4242;
    ViBoolean flag = 4242;
    // A waveform's values in the order of GxWaveformInfo: actual samples,
    // absolute and relative initial X, x increment, offset, gain, reserved.
    ViInt32 samples = 4242;
    ViReal64 values[7] = {42, 42, 42, 42, 42, 42, 42};
    GxWaveformInfo info{4242, 4242, 42, 42, 42, 42, 42, 42, 42};
    TarvexK47_GxWaveformCluster cluster{42, 42, nullptr};
    Buffer text;
};

// The outputs a failure writes besides the result and the text.
enum Written : unsigned {
    kSession = 1,
    kCode = 2,
    kSecondary = 4,
    kFlag = 8,
    kReserved = 16,
    // The waveform's values and the two reserved ones.
    kValues = 32 | kReserved,
    kInfo = 64,
    kCluster = 128,
};

struct RefusedExport {
    // The export's name without its prefix, and the case when there are several.
    const char* name;
    // The size the text output is given (0: none).
    int textSize;
    unsigned written;
    std::function<void(Outputs&)> call;
};

ViStatus wdtTs(Outputs& o, decltype(&TarvexK47_GxGenericFetchWDT_TS) fetch) {
    return fetch(1, "0", 100, TARVEXK47_VAL_FETCH_REAL64, 1, &o.samples, &o.values[0], &o.values[1],
                 &o.values[2], &o.values[3], &o.values[4], &o.values[5], &o.values[6], nullptr,
                 1.0);
}

ViStatus wdt(Outputs& o, decltype(&TarvexK47_GxGenericFetchWDT) fetch) {
    return fetch(1, "0", 100, TARVEXK47_VAL_FETCH_REAL64, &o.samples, &o.values[0], &o.values[1],
                 &o.values[2], &o.values[3], &o.values[4], &o.values[5], &o.values[6], nullptr,
                 1.0);
}

// Every export whose failure writes an output (the header's and the
// interface's contract), with what it writes.
const RefusedExport kExports[] = {
    {"InitWithOptions", 0, kSession,
     [](Outputs& o) {
         o.result = TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                              "Simulate=1", &o.session);
     }},
    {"GxInitWithOptions", 40, kSession,
     [](Outputs& o) {
         o.result = TarvexK47_GxInitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                                "Simulate=1", &o.session, 40, o.text.bytes);
     }},
    {"CalStart", 0, kSession,
     [](Outputs& o) {
         o.result = TarvexK47_CalStart(const_cast<ViRsrc>("SimK47"), "", &o.session);
     }},
    {"GxCalStart", 1024, kSession,
     [](Outputs& o) {
         o.result = TarvexK47_GxCalStart(const_cast<ViRsrc>("SimK47"), "", &o.session, 1024,
                                         o.text.bytes);
     }},
    {"GxClose", 1024, 0, [](Outputs& o) { o.result = TarvexK47_GxClose(1, 1024, o.text.bytes); }},
    {"IsDeviceReady", 0, kFlag,
     [](Outputs& o) {
         o.result = TarvexK47_IsDeviceReady(const_cast<ViRsrc>("SimK47"), "", &o.flag);
     }},
    {"GxIsDeviceReady", 1024, kFlag,
     [](Outputs& o) {
         o.result = TarvexK47_GxIsDeviceReady(const_cast<ViRsrc>("SimK47"), "", &o.flag, 1024,
                                              o.text.bytes);
     }},
    {"GxIsDeviceReserved", 1024, 0,
     [](Outputs& o) {
         o.result = TarvexK47_GxIsDeviceReserved(const_cast<ViRsrc>("SimK47"), "", &o.flag, 1024,
                                                 o.text.bytes);
     }},
    {"GetError", 1024, kCode,
     [](Outputs& o) { o.result = TarvexK47_GetError(0, &o.code, 1024, o.text.bytes); }},
    {"GetError into a short buffer", 10, kCode,
     [](Outputs& o) { o.result = TarvexK47_GetError(0, &o.code, 10, o.text.bytes); }},
    {"GxGetError", 1024, kCode,
     [](Outputs& o) { o.result = TarvexK47_GxGetError(0, &o.code, 1024, o.text.bytes); }},
    {"GetErrorInfo", 256, kCode | kSecondary,
     [](Outputs& o) { o.result = TarvexK47_GetErrorInfo(0, &o.code, &o.secondary, o.text.bytes); }},
    {"error_message", 256, 0,
     [](Outputs& o) { o.result = TarvexK47_error_message(0, -1074003951, o.text.bytes); }},
    {"GetErrorMessage", 300, 0,
     [](Outputs& o) { o.result = TarvexK47_GetErrorMessage(0, -1074003951, 300, o.text.bytes); }},
    {"GetErrorMessageWithLanguage", 300, 0,
     [](Outputs& o) {
         o.result = TarvexK47_GetErrorMessageWithLanguage(0, -1074003951, 300, o.text.bytes, 2);
     }},
    {"GxGetErrorMessage", 300, 0,
     [](Outputs& o) { o.result = TarvexK47_GxGetErrorMessage(0, -1074003951, 300, o.text.bytes); }},
    {"GetElaborationString", 300, 0,
     [](Outputs& o) {
         o.result = TarvexK47_GetElaborationString(0, -1074003951, 300, o.text.bytes);
     }},
    {"errorHandler", 642, 0,
     [](Outputs& o) { o.result = TarvexK47_errorHandler(0, -1074003951, "here", o.text.bytes); }},
    {"GxGenericFetchSelfAlloc", 0, kInfo,
     [](Outputs& o) {
         o.result = TarvexK47_GxGenericFetchSelfAlloc(1, "0", 100, TARVEXK47_VAL_FETCH_REAL64,
                                                      &o.info, nullptr, 1.0);
     }},
    {"GxGenericFetchCluster", 0, kInfo | kCluster,
     [](Outputs& o) {
         o.result = TarvexK47_GxGenericFetchCluster(1, "0", 100, TARVEXK47_VAL_FETCH_REAL64, 0,
                                                    &o.info, &o.cluster, 1.0);
     }},
    {"GxGenericReadCluster", 0, kInfo | kCluster,
     [](Outputs& o) {
         o.result = TarvexK47_GxGenericReadCluster(1, "0", 100, TARVEXK47_VAL_FETCH_REAL64, 0,
                                                   &o.info, &o.cluster, 1.0);
     }},
    {"GxGenericFetchWDT_Info", 0, kInfo,
     [](Outputs& o) {
         o.result = TarvexK47_GxGenericFetchWDT_Info(1, "0", 100, TARVEXK47_VAL_FETCH_REAL64, 1,
                                                     &o.info, nullptr, 1.0);
     }},
    {"GxGenericFetchWDT_TS", 0, kValues,
     [](Outputs& o) { o.result = wdtTs(o, TarvexK47_GxGenericFetchWDT_TS); }},
    {"GxGenericReadWDT_TS", 0, kReserved,
     [](Outputs& o) { o.result = wdtTs(o, TarvexK47_GxGenericReadWDT_TS); }},
    {"GxGenericFetchWDT", 0, kValues,
     [](Outputs& o) { o.result = wdt(o, TarvexK47_GxGenericFetchWDT); }},
    {"GxGenericReadWDT", 0, kReserved,
     [](Outputs& o) { o.result = wdt(o, TarvexK47_GxGenericReadWDT); }},
};

// The exports with outputs whose failure leaves every output as the caller had
// it: the interface names no output a failure writes, or names it written
// only after the lock, or it lies in the host's handles and objects, which
// only the host's functions may size.
const char* const kFailureWritesNoOutput[] = {
    // Device queries: a reservation and a document only on success.
    "GetOpenSessionsInformation",
    // The engine's own.
    "LockSession",
    "UnlockSession",
    "GetNextInterchangeWarning",
    "GetNextCoercionRecord",
    // Written out beside the frame's table: nothing before the lock.
    "FetchComplex",
    "FetchComplexBinary16",
    "IsInvalidWfmElement",
    "FetchMultiMinMaxWaveform",
    "ReadWaveformMeasurement",
    "AttributeWasSetByUser",
    "GetAttributeFlags",
    "ExportAttributeConfigurationBuffer",
    // Graphical: passed to the session object, or written after the lock.
    "GxSingleReadMeasurement",
    "GxSingleFetchMeasurement",
    "GxSingleFetchMeasurementStats",
    "GxGenericFetch",
    "GxGenericRead",
    "GxGenericMultiFetch",
    "GxGenericMultiRead",
    "GxGenericFetchArrayMeasurement",
    "GxGenericMultiFetchArrayMeasurement",
    "GxDirectDMAFetchBinary",
    "GxGenericMultiFetchWDT_TS",
    "GxGenericMultiReadWDT_TS",
    "GxGenericMultiFetchWDT",
    "GxGenericMultiReadWDT",
    // Graphical: host handles and objects only.
    "GxGenericMultiFetchSelfAlloc",
    "GxGenericMultiFetchSelfAlloc3D",
    "GxGenericMultiFetchCluster",
    "GxGenericMultiReadCluster",
    "GxDirectDMAMultiFetchBinary",
    "GxGenericMultiFetchWDT_Info",
    // The auxiliary library's: a document only on success.
    "aux_ExportAttributeConfigurationBuffer",
};

std::string exportName(const RefusedExport& e) {
    const std::string name = e.name;
    return name.substr(0, name.find(' '));
}

// What is wrong with the outputs of E's refusal; empty when nothing.
std::string checkRefusal(const RefusedExport& e, const std::string& expected) {
    Outputs o;
    e.call(o);
    std::string wrong;
    if (o.result != kRefused)
        wrong += " result " + std::to_string(o.result);
    if ((e.written & kSession) && o.session != 0)
        wrong += " session " + std::to_string(o.session);
    if ((e.written & kCode) && o.code != kRefused)
        wrong += " code " + std::to_string(o.code);
    if ((e.written & kSecondary) && o.secondary != 0)
        wrong += " secondary code " + std::to_string(o.secondary);
    if ((e.written & kFlag) && o.flag != 0)
        wrong += " flag " + std::to_string(o.flag);
    if ((e.written & kReserved) && (o.values[5] != 0 || o.values[6] != 0))
        wrong += " reserved values";
    if ((e.written & kValues) == kValues &&
        (o.samples != 0 || o.values[0] != 0 || o.values[1] != 0 || o.values[2] != 0 ||
         o.values[3] != 0 || o.values[4] != 0))
        wrong += " waveform values";
    // A cleared record: the count and the seven values 0, the padding as it was.
    if ((e.written & kInfo) &&
        (o.info.actualSamples != 0 || o.info.padding != 4242 || o.info.absoluteInitialX != 0 ||
         o.info.relativeInitialX != 0 || o.info.xIncrement != 0 || o.info.offset != 0 ||
         o.info.gain != 0 || o.info.reserved1 != 0 || o.info.reserved2 != 0))
        wrong += " waveform information";
    if ((e.written & kCluster) && (o.cluster.x0 != 0 || o.cluster.dx != 0))
        wrong += " cluster t0 and dt";
    if (e.textSize > 0) {
        const std::string want = expected.substr(0, static_cast<std::size_t>(e.textSize) - 1);
        if (o.text.text() != want)
            wrong += " text \"" + o.text.text().substr(0, 80) + "\"";
        if (!o.text.untouchedFrom(static_cast<int>(want.size()) + 1))
            wrong += " wrote past its text";
    }
    return wrong;
}

} // namespace

// In a child, where the library's state is closed for good: each export is
// refused and writes its outputs.
TEST(RefusedWhileUnloading, EveryRefusalWritesTheOutputsOfAFailure) {
    const std::string expected = catalogueText();
    ASSERT_FALSE(expected.empty());
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        static_cast<void>(qvsupport::closeLibraryCalls());
        int failed = 0;
        for (const RefusedExport& e : kExports) {
            const std::string wrong = checkRefusal(e, expected);
            if (!wrong.empty()) {
                std::fprintf(stderr, "%s:%s\n", e.name, wrong.c_str());
                ++failed;
            }
        }
        ::_exit(failed);
    }
    ASSERT_GT(pid, 0);
    std::string how;
    const int code = testing_fork::waitForChild(pid, std::chrono::seconds(60), nullptr, &how);
    EXPECT_EQ(code, 0) << (code < 0 ? how : std::to_string(code) + " exports (see above)");
}

// Every export of the plug-in's headers and the auxiliary library's with an
// output is either in the table above or named as one whose failure writes
// none: an export added with an output gets its refusal decided.
TEST(RefusedWhileUnloading, EveryExportWithAnOutputIsDecided) {
    std::set<std::string> decided;
    for (const RefusedExport& e : kExports)
        decided.insert("TarvexK47_" + exportName(e));
    for (const char* name : kFailureWritesNoOutput)
        EXPECT_TRUE(decided.insert(std::string("TarvexK47_") + name).second) << name;
    std::set<std::string> declared;
    const std::pair<const char*, const char*> headers[] = {
        {"tarvexk47/include/TarvexK47.h", "TARVEXK47_EXPORT"},
        {"tarvexk47/include/TarvexK47Gx.h", "TARVEXK47_EXPORT"},
        {"tarvexk47/include/TarvexK47SessionFunctions.h", "TARVEXK47_EXPORT"},
        {"tarvexk47_aux/include/TarvexK47_aux.h", "TARVEXK47_AUX_EXPORT"},
    };
    for (const auto& [header, macro] : headers)
        for (const std::string& name : testing_exports::exportsWithOutputs(header, macro))
            declared.insert(name);
    ASSERT_GT(declared.size(), 40u) << "the headers were not read";
    for (const std::string& name : declared)
        EXPECT_TRUE(decided.contains(name)) << name << " has outputs and no decided refusal";
    for (const std::string& name : decided)
        EXPECT_TRUE(declared.contains(name)) << name << " is not an export with outputs";
}
