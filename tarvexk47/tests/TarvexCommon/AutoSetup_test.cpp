// Automatic setup: the main driver and IVI engine function tables bound by
// name, their creation by the driver object, and runs on a simulated K47
// through the main driver stand-in (scripted, and end to end); refused runs
// on simulated K47, K48 and K49 sessions.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TarvexCommon/AutoSetup.h"
#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "family/RecordingFamily.h"
#include "helpers/StatusRecord.h"
#include "helpers/TestPaths.h"
#include "support/dynlib.h"
#include "tarvex_standin.h"

namespace tarvextest {
namespace {

constexpr ViStatus kLoadFailure = -52005;
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
constexpr ViStatus kFallbackWarning = static_cast<ViStatus>(0x3FFA4004);

std::string platformLib(const char* path) {
    return std::string(qvtest::platformLibDir()) + path;
}

// The copy of libtarvex.so that the code under test loads by name, with its
// control functions.
class AutoSetupMainDriver {
public:
    AutoSetupMainDriver() {
        m_handle = dlopen("libtarvex.so", RTLD_NOW | RTLD_GLOBAL);
        if (!m_handle)
            throw std::runtime_error(dlerror());
        bind(m_reset, "tarvex_standin_reset");
        bind(m_logSize, "tarvex_standin_logSize");
        bind(m_logLine, "tarvex_standin_logLine");
        bind(m_script, "tarvex_standin_script");
        bind(m_setResult, "tarvex_standin_setResult");
        bind(m_softwareTrigger, "Tarvex_SendSoftwareTriggerEdge");
        m_reset();
    }
    ~AutoSetupMainDriver() {
        m_reset();
        dlclose(m_handle);
    }

    void script(std::vector<tarvex_standin_ScriptChannel> channels, int32_t untriggeredFirst = 0,
                int32_t untriggeredCount = 0, int32_t sampleMode = 0) {
        m_reset();
        m_script(channels.data(), static_cast<int32_t>(channels.size()), untriggeredFirst,
                 untriggeredCount, sampleMode);
    }
    void softwareTrigger(ViSession vi) { m_softwareTrigger(vi, 2); }
    void setResult(const char* function, ViStatus code) { m_setResult(function, code); }
    /// Every function forwards again; the log is empty.
    void reset() { m_reset(); }
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        for (size_t i = 0; i < m_logSize(); ++i)
            lines.emplace_back(m_logLine(i));
        return lines;
    }
    /// The logged calls of one function, without the session argument:
    /// "\"0\", 40, 0, 1, 1, 1" for Tarvex_ConfigureVertical(1, "0", 40, ...).
    std::vector<std::string> calls(const std::string& function) const {
        std::vector<std::string> found;
        for (const std::string& line : log()) {
            if (line.compare(0, function.size() + 1, function + "(") != 0)
                continue;
            const std::size_t comma = line.find(", ");
            found.push_back(comma == std::string::npos
                                ? std::string()
                                : line.substr(comma + 2, line.size() - comma - 3));
        }
        return found;
    }
    /// Index of the first line at or after `from` that starts with prefix; -1.
    long find(const std::string& prefix, long from = 0) const {
        const std::vector<std::string> lines = log();
        for (std::size_t i = static_cast<std::size_t>(from); i < lines.size(); ++i)
            if (lines[i].compare(0, prefix.size(), prefix) == 0)
                return static_cast<long>(i);
        return -1;
    }

private:
    template <class Fn> void bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(dlsym(m_handle, name));
        if (!fn)
            throw std::runtime_error(name);
    }
    void* m_handle = nullptr;
    tarvex_standin_reset_fn m_reset = nullptr;
    tarvex_standin_logSize_fn m_logSize = nullptr;
    tarvex_standin_logLine_fn m_logLine = nullptr;
    tarvex_standin_script_fn m_script = nullptr;
    tarvex_standin_setResult_fn m_setResult = nullptr;
    ViStatus (*m_softwareTrigger)(ViSession, ViInt32) = nullptr;
};

// Both tables bound on the libraries loaded by name, as the driver object
// binds them.
struct AutoSetupTables {
    AutoSetupTables() { bindOn("libtarvex.so", "libivi.so"); }
    void bindOn(const char* mainDriverPath, const char* enginePath) {
        void* mainDriver = qvdynlib_load(mainDriverPath, qvdynlib_kImmediateGlobal, &status);
        tarvex_wrapper::bindFunctions(mainDriver, main.functions(), &status, "", "");
        void* engine = qvdynlib_load(enginePath, qvdynlib_kImmediateGlobal, &status);
        ivi_wrapper::bindFunctions(engine, ivi.functions(), &status, "", "");
    }
    testing_status::Record status;
    tarvex_wrapper::TarvexLibrary main;
    ivi_wrapper::IVILibrary ivi;
};

// ---- function tables ----------------------------------------------------------

TEST(AutoSetupFunctionTables, EveryNameIsBoundOnTheFullStandIns) {
    AutoSetupTables tables;
    EXPECT_EQ(tables.status.s.code, VI_SUCCESS) << tables.status.text();
#define AUTOSETUP_TEST_BOUND(result, name, params, args)                                           \
    EXPECT_TRUE(tables.main.name##_isBound()) << #name;
    TARVEX_FUNCTIONS(AUTOSETUP_TEST_BOUND)
#undef AUTOSETUP_TEST_BOUND
#define AUTOSETUP_TEST_BOUND(result, name, params, args)                                           \
    EXPECT_TRUE(tables.ivi.name##_isBound()) << #name;
    IVI_ENGINE_FUNCTIONS(AUTOSETUP_TEST_BOUND)
#undef AUTOSETUP_TEST_BOUND
    // The lists: 187 and 234 names, closed by null, in binding order.
    EXPECT_EQ(tarvex_wrapper::kFunctionCount, 187u);
    EXPECT_EQ(tarvex_wrapper::kFunctionNames[187], nullptr);
    EXPECT_STREQ(tarvex_wrapper::kFunctionNames[0], "Tarvex_init");
    EXPECT_STREQ(tarvex_wrapper::kFunctionNames[3], "Tarvex_AutoSetup");
    EXPECT_STREQ(tarvex_wrapper::kFunctionNames[180], "InitializeSessionForServer");
    EXPECT_STREQ(tarvex_wrapper::kFunctionNames[186], "Tarvex_GetOpenSessionsInformation");
    EXPECT_EQ(ivi_wrapper::kFunctionNames[234], nullptr);
    EXPECT_STREQ(ivi_wrapper::kFunctionNames[0], "Ivi_SpecificDriverNew");
    // A forwarding operation calls the library's function.
    ViInt32 entries = 0;
    IviRangeTableEntry entry[] = {{0, 1, 1, VI_NULL, 0}, IVI_RANGE_TABLE_LAST_ENTRY};
    IviRangeTable table{IVI_VAL_COERCED, VI_TRUE, VI_TRUE, VI_NULL, entry};
    EXPECT_EQ(tables.ivi.Ivi_GetRangeTableNumEntries(&table, &entries), VI_SUCCESS);
    EXPECT_EQ(entries, 1);
}

TEST(AutoSetupFunctionTables, OneMissingNameLeavesOnlyItsEntryEmpty) {
    {
        tarvex_wrapper::TarvexLibrary main;
        testing_status::Record status;
        void* variant =
            qvdynlib_load(platformLib("/tarvex-missing-revokecontrol/libtarvex.so").c_str(),
                          qvdynlib_kImmediateGlobal, &status);
        ASSERT_NE(variant, nullptr) << status.text();
        tarvex_wrapper::bindFunctions(variant, main.functions(), &status, "", "");
        EXPECT_EQ(status.s.code, kLoadFailure);
        EXPECT_EQ(testing_status::member(status.s, "qvdynlib_debug", "qvdynlib_symbol"),
                  "Tarvex_RevokeControl");
#define AUTOSETUP_TEST_BOUND(result, name, params, args)                                           \
    EXPECT_EQ(main.name##_isBound(), std::string(#name) != "Tarvex_RevokeControl") << #name;
        TARVEX_FUNCTIONS(AUTOSETUP_TEST_BOUND)
#undef AUTOSETUP_TEST_BOUND
        // The empty entry is never called.
        ViBoolean revoked = VI_FALSE;
        EXPECT_EQ(main.Tarvex_RevokeControl(1, &revoked, 0), kLoadFailure);
    }
    {
        ivi_wrapper::IVILibrary ivi;
        testing_status::Record status;
        void* variant = qvdynlib_load(platformLib("/ivi-missing-readtofile/libivi.so").c_str(),
                                      qvdynlib_kImmediateGlobal, &status);
        ASSERT_NE(variant, nullptr) << status.text();
        ivi_wrapper::bindFunctions(variant, ivi.functions(), &status, "", "");
        EXPECT_EQ(status.s.code, kLoadFailure);
        EXPECT_EQ(testing_status::member(status.s, "qvdynlib_debug", "qvdynlib_symbol"),
                  "Ivi_ReadToFile");
#define AUTOSETUP_TEST_BOUND(result, name, params, args)                                           \
    EXPECT_EQ(ivi.name##_isBound(), std::string(#name) != "Ivi_ReadToFile") << #name;
        IVI_ENGINE_FUNCTIONS(AUTOSETUP_TEST_BOUND)
#undef AUTOSETUP_TEST_BOUND
    }
}

TEST(AutoSetupFunctionTables, StatusHoldingAnErrorBindsNothing) {
    testing_status::Record status;
    void* library = qvdynlib_load("libtarvex.so", qvdynlib_kImmediateGlobal, &status);
    void* engine = qvdynlib_load("libivi.so", qvdynlib_kImmediateGlobal, &status);
    ASSERT_EQ(status.s.code, VI_SUCCESS);
    qverr_Status_setCode(&status, -1);
    tarvex_wrapper::TarvexLibrary main;
    ivi_wrapper::IVILibrary ivi;
    tarvex_wrapper::bindFunctions(library, main.functions(), &status, "", "");
    ivi_wrapper::bindFunctions(engine, ivi.functions(), &status, "", "");
    EXPECT_EQ(status.s.code, -1);
    EXPECT_FALSE(main.Tarvex_init_isBound());
    EXPECT_FALSE(main.ReleaseSessionForServer_isBound());
    EXPECT_FALSE(ivi.Ivi_SpecificDriverNew_isBound());
    EXPECT_FALSE(ivi.IviScope_DisableUnusedExtensions_isBound());
    EXPECT_TRUE(std::all_of(main.functions(), main.functions() + tarvex_wrapper::kFunctionCount,
                            [](void* f) { return f == nullptr; }));
    EXPECT_TRUE(std::all_of(ivi.functions(), ivi.functions() + ivi_wrapper::kFunctionCount,
                            [](void* f) { return f == nullptr; }));
}

TEST(AutoSetupFunctionTables, OtherMainDriverFunctionsAreRefusedAndLogged) {
    AutoSetupMainDriver mainDriver;
    AutoSetupTables tables;
    EXPECT_EQ(tables.main.Tarvex_CancelFetch(7), static_cast<ViStatus>(0xBFFA0011));
    EXPECT_EQ(tables.main.InitializeSessionForServer(7), static_cast<ViStatus>(0xBFFA0011));
    EXPECT_EQ(mainDriver.log(),
              (std::vector<std::string>{"Tarvex_CancelFetch(7)", "InitializeSessionForServer(7)"}));
}

// Entries as {lower bound, upper bound, coerced value}, closed by the end entry.
std::vector<std::vector<double>> autoSetupEntries(IviRangeTablePtr table) {
    std::vector<std::vector<double>> entries;
    for (const IviRangeTableEntry* e = table->rangeValues;
         e->cmdString != IVI_RANGE_TABLE_END_STRING; ++e)
        entries.push_back({e->discreteOrMinValue, e->maxValue, e->coercedValue});
    return entries;
}

TEST(AutoSetupModels, TablesOfTheThreeModels) {
    using tarvexautosetup::modelSettings;
    const tarvexautosetup::AutoSetupModelSettings* k47 = modelSettings(0x7C47);
    const tarvexautosetup::AutoSetupModelSettings* k48 = modelSettings(0x7C48);
    ASSERT_NE(k47, nullptr);
    ASSERT_NE(k48, nullptr);
    EXPECT_EQ(modelSettings(0x7C49), k48);
    EXPECT_EQ(modelSettings(0x7C46), nullptr);
    EXPECT_EQ(modelSettings(-1), nullptr);

    using Entries = std::vector<std::vector<double>>;
    EXPECT_EQ(autoSetupEntries(k47->defaultImpedanceRanges), (Entries{{0, 0.04, 0.04},
                                                                      {0.04, 0.1, 0.1},
                                                                      {0.1, 0.2, 0.2},
                                                                      {0.2, 0.4, 0.4},
                                                                      {0.4, 1, 1},
                                                                      {1, 2, 2},
                                                                      {2, 4, 4},
                                                                      {4, 10, 10},
                                                                      {10, 20, 20},
                                                                      {20, 40, 40},
                                                                      {40, 1e8, 40}}));
    EXPECT_EQ(autoSetupEntries(k47->otherImpedanceRanges), (Entries{{0, 0.04, 0.04},
                                                                    {0.04, 0.1, 0.1},
                                                                    {0.1, 0.2, 0.2},
                                                                    {0.2, 0.4, 0.4},
                                                                    {0.4, 1, 1},
                                                                    {1, 2, 2},
                                                                    {2, 4, 4},
                                                                    {4, 10, 10},
                                                                    {10, 1e8, 10}}));
    EXPECT_EQ(autoSetupEntries(k47->defaultImpedanceSettleFactors),
              Entries(11, {0.05, 0.05, 0.05}));
    EXPECT_EQ(autoSetupEntries(k47->otherImpedanceSettleFactors), Entries(9, {0.05, 0.05, 0.05}));
    EXPECT_EQ(autoSetupEntries(k47->recordLengths), (Entries{{0, 75, 50},
                                                             {75, 150, 100},
                                                             {150, 250, 200},
                                                             {250, 750, 500},
                                                             {750, 1250, 1000},
                                                             {1250, 1750, 1500},
                                                             {1750, 2250, 2000}}));
    EXPECT_EQ(k48->recordLengths, k47->recordLengths);
    EXPECT_EQ(k48->defaultImpedanceRanges, k47->defaultImpedanceRanges);
    // Maximum rate / 50000, 20000, ..., 1: 15 rising rates, each from the one before.
    const Entries k47Rates = autoSetupEntries(k47->sampleRates);
    const Entries k48Rates = autoSetupEntries(k48->sampleRates);
    ASSERT_EQ(k47Rates.size(), 15u);
    ASSERT_EQ(k48Rates.size(), 15u);
    EXPECT_EQ(k47Rates.front(), (std::vector<double>{0, 20000, 20000}));
    EXPECT_EQ(k47Rates[1], (std::vector<double>{20000, 50000, 50000}));
    EXPECT_EQ(k47Rates.back(), (std::vector<double>{5e8, 1e9, 1e9}));
    EXPECT_EQ(k48Rates.front(), (std::vector<double>{0, 60000, 60000}));
    EXPECT_EQ(k48Rates.back(), (std::vector<double>{1.5e9, 3e9, 3e9}));
    for (const auto* model : {k47, k48}) {
        EXPECT_TRUE(model->edgeTriggerAllowed);
        EXPECT_FALSE(model->impedanceDriven || model->resetTimeInterleavedSampling ||
                     model->resetMinSampleRate || model->resetMinNumPoints ||
                     model->resetTimePerRecord);
    }
}

// ---- the driver object's creation ------------------------------------------------

struct AutoSetupFamily : RecordingFamily {
    using cTarvexBasicImpl::autoSetupObject;
    using cTarvexBasicImpl::engineLibraryName;
    using cTarvexBasicImpl::iviLibrary;
    using cTarvexBasicImpl::mainDriverLibraryName;
    using cTarvexBasicImpl::tarvexLibrary;
};

// A session whose product code names no model of the family.
class AutoSetupCreation : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        vi = openDriverSession(&family);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1100105, "PRODUCT", 0x1234, 0x1C, VI_NULL, VI_NULL,
                                          VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViReal64(vi, 1250103, "IMPEDANCE", 1.0e6, 0, VI_NULL, VI_NULL,
                                           VI_NULL, 0),
                  VI_SUCCESS);
    }
    ViStatus primaryError() { return takeError(vi).primary; }

    AutoSetupMainDriver mainDriver;
    AutoSetupFamily family;
    ViSession vi = 0;
};

TEST_F(AutoSetupCreation, UnknownProductCodeLeavesTheSessionUnlockedAndUnchanged) {
    EXPECT_EQ(family.autoSetup(vi), kInvalidValue);
    EXPECT_EQ(primaryError(), kInvalidValue);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    // Two reads, then nothing: no lock, no setting.
    EXPECT_EQ(mainDriver.log(),
              (std::vector<std::string>{"Tarvex_GetAttributeViInt32(" + std::to_string(vi) +
                                            ", \"\", 1100105, ptr)",
                                        "Tarvex_GetAttributeWithOptionsViReal64(" +
                                            std::to_string(vi) + ", null, 1250103, 2, ptr)"}));
}

TEST_F(AutoSetupCreation, TablesAndObjectAreMadeOncePerDriverObject) {
    EXPECT_EQ(family.autoSetup(vi), kInvalidValue);
    tarvex_wrapper::TarvexLibrary* main = family.tarvexLibrary;
    ivi_wrapper::IVILibrary* ivi = family.iviLibrary;
    tarvexautosetup::AutoSetup* object = family.autoSetupObject;
    ASSERT_NE(main, nullptr);
    ASSERT_NE(ivi, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(main->Tarvex_RevokeControl_isBound());
    // Loaded once: a later load from elsewhere would not be noticed.
    family.mainDriverLibraryName = "/absent/libtarvex.so";
    family.engineLibraryName = "/absent/libivi.so";
    EXPECT_EQ(family.autoSetup(vi), kInvalidValue);
    EXPECT_EQ(family.tarvexLibrary, main);
    EXPECT_EQ(family.iviLibrary, ivi);
    EXPECT_EQ(family.autoSetupObject, object);
    EXPECT_EQ(mainDriver.calls("Tarvex_GetAttributeViInt32").size(), 2u);
}

TEST_F(AutoSetupCreation, FailedLoadCreatesNothingAndIsTriedAgain) {
    family.mainDriverLibraryName = "/absent/libtarvex.so";
    EXPECT_EQ(family.autoSetup(vi), kLoadFailure);
    EXPECT_EQ(primaryError(), kLoadFailure);
    EXPECT_EQ(family.tarvexLibrary, nullptr);
    EXPECT_EQ(family.iviLibrary, nullptr);
    EXPECT_EQ(family.autoSetupObject, nullptr);
    family.mainDriverLibraryName = "libtarvex.so";
    EXPECT_EQ(family.autoSetup(vi), kInvalidValue);
    EXPECT_NE(family.autoSetupObject, nullptr);
}

TEST_F(AutoSetupCreation, MissingNameFailsOnceThenRunsWithTheEntryEmpty) {
    const std::string variant = platformLib("/tarvex-missing-revokecontrol/libtarvex.so");
    family.mainDriverLibraryName = variant.c_str();
    EXPECT_EQ(family.autoSetup(vi), kLoadFailure);
    EXPECT_EQ(primaryError(), kLoadFailure);
    ASSERT_NE(family.tarvexLibrary, nullptr);
    EXPECT_FALSE(family.tarvexLibrary->Tarvex_RevokeControl_isBound());
    EXPECT_TRUE(family.tarvexLibrary->Tarvex_GetAttributeViInt32_isBound());
    EXPECT_EQ(family.iviLibrary, nullptr);
    EXPECT_EQ(family.autoSetupObject, nullptr);
    // The table is kept: the run goes on in the variant's copy.
    EXPECT_EQ(family.autoSetup(vi), kInvalidValue);
    EXPECT_NE(family.iviLibrary, nullptr);
    EXPECT_NE(family.autoSetupObject, nullptr);
    EXPECT_FALSE(family.tarvexLibrary->Tarvex_RevokeControl_isBound());
}

TEST_F(AutoSetupCreation, EmptyEntryNeededByTheRunFailsNamingIt) {
    AutoSetupTables tables;
    tables.main.functions()[static_cast<std::size_t>(
        tarvex_wrapper::Function::Tarvex_GetAttributeViInt32)] = nullptr;
    tarvexautosetup::AutoSetup object(vi, 0, tables.main, tables.ivi);
    EXPECT_EQ(object.autoSetup(), kLoadFailure);
    const Error error = takeError(vi);
    EXPECT_EQ(error.primary, kLoadFailure);
    EXPECT_EQ(error.elaboration, "Tarvex_GetAttributeViInt32");
    EXPECT_TRUE(mainDriver.log().empty());
}

// ---- runs on a simulated K47 ------------------------------------------------------

// The simulated K47 has two channels, "0" and "1", a default impedance of
// 1 MOhm and a maximum real-time rate of 500 MS/s, the top of the horizontal
// search.
class AutoSetupSimulated : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47AutoSetup"), VI_FALSE,
                                            VI_FALSE, "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        ViReal64 maxRealTime = 0.0;
        ASSERT_EQ(TarvexK47_GetAttributeViReal64(vi, VI_NULL, 1150073, &maxRealTime), VI_SUCCESS);
        ASSERT_EQ(maxRealTime, 5.0e8);
    }
    void TearDown() override {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        DriverSessionTest::TearDown();
    }
    ViStatus run() {
        const ViStatus status = TarvexK47_AutoSetup(vi);
        EXPECT_EQ(ivi_standin_lockCount(vi), 0);
        return status;
    }
    std::string lastTiming() const {
        const std::vector<std::string> timings =
            mainDriver.calls("Tarvex_ConfigureHorizontalTiming");
        return timings.empty() ? std::string() : timings.back();
    }
    std::string prefix(const char* function) const {
        return std::string(function) + "(" + std::to_string(vi);
    }

    AutoSetupMainDriver mainDriver;
    ViSession vi = 0;
};

constexpr tarvex_standin_ScriptChannel kNoSignal{0, 0.0, 0.0};

TEST_F(AutoSetupSimulated, ChannelWithoutSignalTriesThreeRangesThenTakesTheSignalChannelsRange) {
    mainDriver.script({kNoSignal, {1, 1.5, 1.0e6}});
    EXPECT_EQ(run(), VI_SUCCESS);
    // Channel 0: 40 V, then 5 % of it twice; 5 % of 0.1 V lies below its
    // smallest range (0.04 V), so it has no signal. Channel 1 settles at once
    // (peak 3 V >= 5 % of 40 V) with 1.1 x 3 V, which the range table takes to
    // 4 V, as does channel 0.
    std::vector<std::string> ranges0;
    std::vector<std::string> ranges1;
    for (const std::string& call : mainDriver.calls("Tarvex_ConfigureVertical")) {
        const std::string range = call.substr(5, call.find(',', 5) - 5);
        (call.compare(0, 3, "\"0\"") == 0 ? ranges0 : ranges1).push_back(range);
    }
    EXPECT_EQ(ranges0, (std::vector<std::string>{"40", "40", "2", "0.1", "4"}));
    EXPECT_EQ(ranges1, (std::vector<std::string>{"40", "40", "4"}));
    EXPECT_EQ(mainDriver.calls("Tarvex_ConfigureTriggerEdge").back(), "\"1\", 0, 1, 1, 0, 0");
    // 250 samples per period of 1 MHz: 250 MS/s, up to the table's 500 MS/s;
    // four periods at that rate are 2000 points.
    EXPECT_EQ(lastTiming(), "5e+08, 2000, 50, 1, 1");
}

TEST_F(AutoSetupSimulated, LowerNumberedOfTwoSignalChannelsTriggers) {
    mainDriver.script({{1, 0.5, 1.0e5}, {1, 1.5, 1.0e6}});
    EXPECT_EQ(run(), VI_SUCCESS);
    EXPECT_EQ(mainDriver.calls("Tarvex_ConfigureTriggerEdge").back(), "\"0\", 0, 1, 1, 0, 0");
    EXPECT_EQ(mainDriver.calls("Tarvex_FetchMeasurement").back(), "\"0\", 2, 1009, ptr");
    // 100 kHz: 25 MS/s, taken up to 50 MS/s; 4 x 50e6 / 100e3 = 2000 points.
    EXPECT_EQ(lastTiming(), "5e+07, 2000, 50, 1, 1");
}

TEST_F(AutoSetupSimulated, NoSignalAnywhereFallsBackToThePlainConfiguration) {
    mainDriver.script({kNoSignal, kNoSignal});
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "1", 4.0, 0.0, 1, 1.0, VI_FALSE), VI_SUCCESS);
    EXPECT_EQ(run(), kFallbackWarning);
    EXPECT_EQ(lastTiming(), "5e+08, 1000, 50, 1, 1");
    const long timing =
        mainDriver.find(prefix("Tarvex_ConfigureHorizontalTiming") + ", 5e+08, 1000");
    ASSERT_GE(timing, 0);
    EXPECT_GT(mainDriver.find(prefix("Tarvex_ConfigureTriggerImmediate"), timing), timing);
    EXPECT_TRUE(mainDriver.calls("Tarvex_ConfigureTriggerEdge").empty());
    EXPECT_EQ(mainDriver.calls("Tarvex_SetAttributeViBoolean"),
              (std::vector<std::string>{"\"1\", 1250005, 1", "\"0\", 1250005, 1"}));
    for (const char* channel : {"0", "1"}) {
        ViBoolean enabled = VI_FALSE;
        EXPECT_EQ(TarvexK47_GetAttributeViBoolean(vi, channel, 1250005, &enabled), VI_SUCCESS);
        EXPECT_EQ(enabled, VI_TRUE) << channel;
    }
}

TEST_F(AutoSetupSimulated, TriggerThatNeverComes) {
    struct Case {
        const char* name;
        // Acquisition number: 1-6 are the range search (both channels settle
        // in its first pass, the second finds them settled).
        int32_t untriggered;
        int32_t sampleMode;
        const char* completion; // what ends the waiting acquisition
        const char* next;       // the timing configured after it
    };
    const Case cases[] = {
        // The first pass of the horizontal search: 100-fold lower rate next.
        {"real-time search", 7, 0, "Tarvex_SendSoftwareTriggerEdge", "5e+06, 16384, 50, 1, 1"},
        {"other mode search", 7, 1, "Tarvex_Abort", "5e+06, 16384, 50, 1, 1"},
        // The final acquisition: completed, then the trigger is immediate.
        {"real-time final", 8, 0, "Tarvex_SendSoftwareTriggerEdge", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mainDriver.script({{1, 1.5, 1.0e6}, {1, 1.5, 1.0e6}}, c.untriggered, 1, c.sampleMode);
        EXPECT_EQ(run(), VI_SUCCESS);
        const std::vector<std::string> timings =
            mainDriver.calls("Tarvex_ConfigureHorizontalTiming");
        // Six timings of the range search, then the horizontal search.
        ASSERT_GE(timings.size(), 8u);
        EXPECT_EQ(timings[6], "5e+08, 16384, 50, 1, 1");
        const long initiated = [&] {
            long at = -1;
            for (int32_t k = 0; k < c.untriggered; ++k)
                at = mainDriver.find(prefix("Tarvex_InitiateAcquisition"), at + 1);
            return at;
        }();
        ASSERT_GE(initiated, 0);
        const long completed = mainDriver.find(prefix(c.completion), initiated);
        ASSERT_GT(completed, initiated);
        if (c.completion == std::string("Tarvex_SendSoftwareTriggerEdge"))
            EXPECT_EQ(mainDriver.log()[static_cast<std::size_t>(completed)],
                      prefix(c.completion) + ", 2)");
        else
            EXPECT_LT(mainDriver.find(prefix("Tarvex_SendSoftwareTriggerEdge")), 0);
        if (c.next) {
            EXPECT_EQ(timings[7], c.next);
            EXPECT_GT(
                mainDriver.find(prefix("Tarvex_ConfigureHorizontalTiming") + ", 5e+06", completed),
                completed);
        } else {
            EXPECT_EQ(timings.back(), "5e+08, 2000, 50, 1, 1");
            EXPECT_GT(mainDriver.find(prefix("Tarvex_ConfigureTriggerImmediate"), completed),
                      completed);
            EXPECT_LT(mainDriver.find(prefix("Tarvex_ConfigureTriggerEdge"), completed), 0);
        }
    }
}

TEST_F(AutoSetupSimulated, RecordLengthStaysWithinItsTable) {
    struct Case {
        double frequency;
        const char* timing;
    };
    const Case cases[] = {
        // No component anywhere in the search: the best one found, 0 Hz,
        // counts as 1 Hz at the lowest rate, 20 kS/s; 80000 points are cut to
        // 2000.
        {0.0, "20000, 2000, 50, 1, 1"},
        // 200 MHz: 5e10 S/s cut to 500 MS/s, 10 points raised to 50.
        {2.0e8, "5e+08, 50, 50, 1, 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        mainDriver.script({{1, 1.5, c.frequency}, kNoSignal});
        EXPECT_EQ(run(), VI_SUCCESS);
        EXPECT_EQ(lastTiming(), c.timing);
    }
}

TEST_F(AutoSetupSimulated, DisabledChannelsAreEnabledAndOnlyOtherImpedancesReset) {
    mainDriver.script({{1, 1.5, 1.0e6}, {1, 1.5, 1.0e6}});
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 4.0, 0.0, 1, 1.0, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "1", 1.0, 0.0, 1, 1.0, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "1", 1250103, 50.0), VI_SUCCESS);
    EXPECT_EQ(run(), VI_SUCCESS);
    EXPECT_EQ(mainDriver.calls("Tarvex_ResetAttribute"),
              (std::vector<std::string>{"null, 1150001", "\"\", 1250006", "\"1\", 1250103"}));
    for (const char* channel : {"0", "1"}) {
        ViBoolean enabled = VI_FALSE;
        ViReal64 impedance = 0.0;
        EXPECT_EQ(TarvexK47_GetAttributeViBoolean(vi, channel, 1250005, &enabled), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, channel, 1250103, &impedance), VI_SUCCESS);
        EXPECT_EQ(enabled, VI_TRUE) << channel;
        EXPECT_EQ(impedance, 1.0e6) << channel;
    }
    // Channel 1 starts from the top of the 50-ohm table (10 V), then its
    // ranges come from the default table: 1.1 x 3 V gives 4 V.
    EXPECT_EQ(mainDriver.calls("Tarvex_ConfigureVertical")[1], "\"1\", 10, 0, 1, 1, 1");
    EXPECT_EQ(mainDriver.calls("Tarvex_ConfigureVertical").back(), "\"1\", 4, 0, 1, 1, 1");
}

TEST_F(AutoSetupSimulated, MainDriverErrorsEndTheRunUnlockedAndTheClockRefusalIsTolerated) {
    const ViStatus refused = static_cast<ViStatus>(0xBFFA8BF3);
    const ViStatus failure = static_cast<ViStatus>(0xBFFA4001);
    // The clock configuration's refusal: error information cleared, run goes on.
    mainDriver.script({{1, 1.5, 1.0e6}, {1, 1.5, 1.0e6}});
    mainDriver.setResult("Tarvex_ConfigureClock", refused);
    ivi_standin_clearLog();
    EXPECT_EQ(run(), VI_SUCCESS);
    const std::vector<std::string> engine = log();
    EXPECT_NE(
        std::find(engine.begin(), engine.end(), "Ivi_ClearErrorInfo(" + std::to_string(vi) + ")"),
        engine.end());
    // Any other error ends the run at once, after unlocking.
    mainDriver.script({{1, 1.5, 1.0e6}, {1, 1.5, 1.0e6}});
    mainDriver.setResult("Tarvex_ConfigureTriggerImmediate", failure);
    EXPECT_EQ(run(), failure);
    const std::vector<std::string> lines = mainDriver.log();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], prefix("Tarvex_ConfigureTriggerImmediate") + ")");
    EXPECT_EQ(lines.back(), prefix("Tarvex_UnlockSession") + ", null)");
}

TEST_F(AutoSetupSimulated, EndToEndOnTheDevice) {
    const ViStatus status = run();
    EXPECT_TRUE(status == VI_SUCCESS || status == kFallbackWarning) << status;
    EXPECT_TRUE(mainDriver.calls("Tarvex_LockSession").size() == 1 &&
                mainDriver.calls("Tarvex_UnlockSession").size() == 1);
    // Record counts, minimum points and record length are 64-bit attributes.
    for (const std::string& call : mainDriver.calls("Tarvex_GetAttributeViInt32"))
        for (const char* id : {"1150001", "1250008", "1250009"})
            EXPECT_EQ(call.find(id), std::string::npos) << call;
    EXPECT_TRUE(mainDriver.calls("Tarvex_SetAttributeViInt32").empty());
    EXPECT_EQ(mainDriver.calls("Tarvex_SetAttributeViInt64"),
              (std::vector<std::string>{"null, 1150001, 1"}));
    EXPECT_FALSE(mainDriver.calls("Tarvex_GetAttributeViInt64").empty());
    // A second run reuses the object and leaves the lock balanced again.
    const ViStatus again = run();
    EXPECT_TRUE(again == VI_SUCCESS || again == kFallbackWarning) << again;
}

// ---- waiting for an acquisition ------------------------------------------------

class AutoSetupWaiting : public tarvexautosetup::AutoSetup {
public:
    using AutoSetup::AutoSetup;
    using AutoSetup::settings;
    using AutoSetup::setupVerticalWithImpedanceRetry;
    using AutoSetup::waitForAcquisition;
};

TEST_F(AutoSetupSimulated, WaitForAcquisition) {
    AutoSetupTables tables;
    AutoSetupWaiting waiting(vi, 2, tables.main, tables.ivi);
    bool complete = true;
    // Time-out 0: at once, without asking the acquisition.
    mainDriver.script({kNoSignal, kNoSignal});
    EXPECT_EQ(waiting.waitForAcquisition(0, complete, 1.0), VI_SUCCESS);
    EXPECT_FALSE(complete);
    EXPECT_TRUE(mainDriver.calls("Tarvex_AcquisitionStatus").empty());

    // A target of 0 points counts as 1: an acquisition at 0 points is not
    // done.
    mainDriver.script({kNoSignal, kNoSignal}, 1, 2);
    ASSERT_EQ(tables.main.Tarvex_InitiateAcquisition(vi), VI_SUCCESS);
    EXPECT_EQ(waiting.waitForAcquisition(3, complete, 0.0), VI_SUCCESS);
    EXPECT_FALSE(complete);

    // Time-out -1: waits until the acquisition completes.
    ASSERT_EQ(tables.main.Tarvex_InitiateAcquisition(vi), VI_SUCCESS);
    std::thread trigger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mainDriver.softwareTrigger(vi);
    });
    EXPECT_EQ(waiting.waitForAcquisition(-1, complete, 100.0), VI_SUCCESS);
    trigger.join();
    EXPECT_TRUE(complete);
}

// Models whose ranges follow the impedance (none of this family): a channel at
// 1 MOhm takes the other tables and coupling 0, and the probe attenuations are
// asked whether the user set them.
TEST_F(AutoSetupSimulated, ImpedanceDrivenVerticalSetup) {
    AutoSetupTables tables;
    AutoSetupWaiting setup(vi, 2, tables.main, tables.ivi);
    setup.settings = *tarvexautosetup::modelSettings(0x7C47);
    setup.settings.impedanceDriven = true;
    mainDriver.script({{1, 1.5, 1.0e6}, {1, 1.5, 1.0e6}});
    ViInt32 triggerChannel = -1;
    ViReal64 triggerLevel = 0.0;
    std::vector<double> peakToPeak(2, 0.0);
    EXPECT_EQ(
        setup.setupVerticalWithImpedanceRetry(triggerChannel, triggerLevel, peakToPeak, {1.0, 1.0}),
        VI_SUCCESS);
    EXPECT_EQ(triggerChannel, 0);
    EXPECT_EQ(peakToPeak, (std::vector<double>{3.0, 3.0}));
    const std::vector<std::string> vertical = mainDriver.calls("Tarvex_ConfigureVertical");
    ASSERT_FALSE(vertical.empty());
    EXPECT_EQ(vertical.front(), "\"0\", 10, 0, 0, 1, 1");
    EXPECT_EQ(mainDriver.calls("Tarvex_AttributeWasSetByUser"),
              (std::vector<std::string>{"\"0\", 1250004, ptr", "\"1\", 1250004, ptr"}));
}

// ---- refused runs -----------------------------------------------------------------

class AutoSetupRefused : public DriverSessionTest {
protected:
    /// Values and marks of the settings a run writes.
    static std::string settings(ViSession vi) {
        struct Setting {
            const char* channel;
            ViAttr id;
            char type; // d Real64, l Int64, i Int32, b Boolean, s String
        };
        static const Setting kSettings[] = {
            {"", 1150001, 'l'},  {"", 1250009, 'l'},  {"", 1150009, 'd'},  {"", 1250011, 'd'},
            {"", 1150004, 'b'},  {"", 1250012, 'i'},  {"", 1250101, 'i'},  {"", 1150098, 's'},
            {"", 1150002, 's'},  {"0", 1250005, 'b'}, {"1", 1250005, 'b'}, {"0", 1250001, 'd'},
            {"1", 1250001, 'd'}, {"0", 1250003, 'i'}, {"1", 1250003, 'i'}, {"0", 1250004, 'd'},
            {"1", 1250004, 'd'}, {"0", 1250006, 'd'}, {"1", 1250006, 'd'}, {"0", 1250002, 'd'},
            // Written by the measurements' reads of channel 0's settings.
            {"0", 1150018, 's'},
        };
        std::string text;
        for (const Setting& s : kSettings) {
            char value[256] = "";
            ViStatus status = VI_SUCCESS;
            if (s.type == 'd') {
                ViReal64 v = 0.0;
                status = TarvexK47_GetAttributeViReal64(vi, s.channel, s.id, &v);
                std::snprintf(value, sizeof value, "%a", v);
            } else if (s.type == 'l') {
                ViInt64 v = 0;
                status = TarvexK47_GetAttributeViInt64(vi, s.channel, s.id, &v);
                std::snprintf(value, sizeof value, "%lld", static_cast<long long>(v));
            } else if (s.type == 'i') {
                ViInt32 v = 0;
                status = TarvexK47_GetAttributeViInt32(vi, s.channel, s.id, &v);
                std::snprintf(value, sizeof value, "%d", static_cast<int>(v));
            } else if (s.type == 'b') {
                ViBoolean v = VI_FALSE;
                status = TarvexK47_GetAttributeViBoolean(vi, s.channel, s.id, &v);
                std::snprintf(value, sizeof value, "%d", static_cast<int>(v));
            } else {
                status = TarvexK47_GetAttributeViString(vi, s.channel, s.id, sizeof value, value);
            }
            ViBoolean marked = VI_FALSE;
            EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, s.channel, s.id, &marked), VI_SUCCESS);
            text += std::to_string(s.id) + "(" + s.channel + ")=" + value +
                    (status < 0 ? " unread" : "") + (marked ? " set; " : " not set; ");
        }
        return text;
    }
    /// Channel 0's maximum of record 0 with its statistics.
    static std::string statistics(ViSession vi) {
        ViReal64 result = 0.0, mean = 0.0, stdev = 0.0, least = 0.0, most = 0.0;
        ViInt32 count = 0;
        const ViStatus status = TarvexK47_FetchWaveformMeasurementStats(
            vi, "0", 0, TARVEXK47_VAL_VOLTAGE_MAX, &result, &mean, &stdev, &least, &most, &count);
        char text[160];
        std::snprintf(text, sizeof text, "0x%08X %a mean %a count %d",
                      static_cast<unsigned>(status), result, mean, static_cast<int>(count));
        return text;
    }

    AutoSetupMainDriver mainDriver;
};

// The user's settings: 1000 points at 100 MS/s, 50 %, one record, channel 0
// at 2 V with a processing step (an array offset of 5 V), and an acquisition
// held. What the run's measurements would refuse of the session (reference
// levels out of order; a fetch record number the one record it acquires does
// not hold; interleaved fetch data; a fetch relative to the read pointer or
// now; a sample count beyond 32 bits) is refused before the run writes or
// aborts anything: settings, marks and the held acquisition stay. A refusal
// met later (a fetch offset beyond the records it acquires, which the device
// refuses at the first measurement) puts every setting back, values and
// marks, and gives the processing step back. A run refused before it aborts
// the acquisition leaves the record measured as it was. The session then
// sets up as before.
TEST_F(AutoSetupRefused, ARefusedRunLeavesTheSettingsAsTheyWere) {
    constexpr ViStatus kMeasurementFailed = static_cast<ViStatus>(0xBFFA2002);
    constexpr ViStatus kMeasRelativeTo = static_cast<ViStatus>(0xBFFA4017);
    constexpr ViStatus kInvalidFetchRequest = static_cast<ViStatus>(0xBFFA810E);
    constexpr ViInt64 kBeyond32Bits = ViInt64{1} << 31;
    const auto setInt64 = [](ViAttr id, ViInt64 value) {
        return [id, value](ViSession vi) { return TarvexK47_SetAttributeViInt64(vi, "", id, value); };
    };
    const auto setInt32 = [](ViAttr id, ViInt32 value) {
        return [id, value](ViSession vi) { return TarvexK47_SetAttributeViInt32(vi, "", id, value); };
    };
    const auto setTrue = [](ViAttr id) {
        return [id](ViSession vi) { return TarvexK47_SetAttributeViBoolean(vi, "", id, VI_TRUE); };
    };
    const auto reset = [](ViAttr id) {
        return [id](ViSession vi) { return TarvexK47_ResetAttribute(vi, "", id); };
    };
    const struct {
        const char* name;
        ViStatus expected;
        std::function<ViStatus(ViSession)> refuse;
        std::function<ViStatus(ViSession)> undo;
    } refusedFirst[] = {
        {"reference levels", kMeasurementFailed,
         [](ViSession vi) { return TarvexK47_ConfigureRefLevels(vi, 90.0, 50.0, 10.0); },
         [](ViSession vi) { return TarvexK47_ConfigureRefLevels(vi, 10.0, 50.0, 90.0); }},
        {"record number", kInvalidValue, setInt64(TARVEXK47_ATTR_FETCH_RECORD_NUMBER, 5),
         reset(TARVEXK47_ATTR_FETCH_RECORD_NUMBER)},
        {"interleaved data", kInvalidValue, setTrue(TARVEXK47_ATTR_FETCH_INTERLEAVED_DATA),
         reset(TARVEXK47_ATTR_FETCH_INTERLEAVED_DATA)},
        {"interleaved I/Q data", kInvalidValue, setTrue(TARVEXK47_ATTR_FETCH_INTERLEAVED_IQ_DATA),
         reset(TARVEXK47_ATTR_FETCH_INTERLEAVED_IQ_DATA)},
        {"relative to the read pointer", kMeasRelativeTo,
         setInt32(TARVEXK47_ATTR_FETCH_RELATIVE_TO, 388), reset(TARVEXK47_ATTR_FETCH_RELATIVE_TO)},
        {"relative to now", kMeasRelativeTo, setInt32(TARVEXK47_ATTR_FETCH_RELATIVE_TO, 481),
         reset(TARVEXK47_ATTR_FETCH_RELATIVE_TO)},
        {"sample count", kInvalidValue, setInt64(TARVEXK47_ATTR_FETCH_MEAS_NUM_SAMPLES, kBeyond32Bits),
         reset(TARVEXK47_ATTR_FETCH_MEAS_NUM_SAMPLES)},
    };
    for (const char* model : {"K47", "K48", "K49"}) {
        SCOPED_TRACE(model);
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("AutoSetupRefused"), VI_FALSE,
                                            VI_TRUE, options.c_str(), &vi),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1e8, 1000, 50.0, 1, VI_TRUE), VI_SUCCESS);
        // The run resets it on every channel at once.
        ViReal64 bandwidth = 0.0;
        ASSERT_EQ(TarvexK47_GetAttributeViReal64(vi, "1", 1250006, &bandwidth), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "1", 1250006, bandwidth), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", TARVEXK47_ATTR_MEAS_ARRAY_OFFSET, 5.0),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", 4025), VI_SUCCESS);
        // Channel 0 names itself the other channel again, which a read of its
        // measurement settings (the step's) took for channel 1.
        ASSERT_EQ(TarvexK47_ResetAttribute(vi, "0", 1150018), VI_SUCCESS);
        acquire(vi);
        const std::string before = settings(vi);
        const std::string held = heldRecord(vi);
        ASSERT_EQ(held.rfind("status 0x00000000", 0), 0u) << held;

        for (const auto& r : refusedFirst) {
            SCOPED_TRACE(r.name);
            ASSERT_EQ(r.refuse(vi), VI_SUCCESS);
            EXPECT_EQ(TarvexK47_AutoSetup(vi), r.expected);
            EXPECT_EQ(settings(vi), before);
            ASSERT_EQ(r.undo(vi), VI_SUCCESS);
            EXPECT_EQ(heldRecord(vi), held);
        }

        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_OFFSET, 5000),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_AutoSetup(vi), kInvalidFetchRequest);
        EXPECT_EQ(settings(vi), before);
        ASSERT_EQ(TarvexK47_ResetAttribute(vi, "", TARVEXK47_ATTR_FETCH_OFFSET), VI_SUCCESS);
        // The step measures again: the maximum is the largest sample plus 5 V.
        ViReal64 maximum = 0.0;
        ASSERT_EQ(TarvexK47_ReadMeasurement(vi, "0", 5.0, TARVEXK47_VAL_VOLTAGE_MAX, &maximum),
                  VI_SUCCESS);
        std::vector<ViReal64> samples(1000);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        ASSERT_EQ(TarvexK47_FetchWaveform(vi, "0", 1000, samples.data(), &points, &x0, &dx),
                  VI_SUCCESS);
        ASSERT_EQ(points, 1000);
        EXPECT_EQ(maximum, *std::max_element(samples.begin(), samples.end()) + 5.0);

        // A run refused before it aborts anything (the main driver does not
        // lock the session) leaves the record measured as it was: with its
        // step, and in its statistics, which do not count it twice.
        const std::string kept = settings(vi);
        const std::string counted = statistics(vi);
        const std::string record = heldRecord(vi);
        ASSERT_EQ(counted.rfind("0x00000000", 0), 0u) << counted;
        mainDriver.setResult("Tarvex_LockSession", kInvalidValue);
        EXPECT_EQ(TarvexK47_AutoSetup(vi), kInvalidValue);
        mainDriver.reset();
        EXPECT_EQ(settings(vi), kept);
        EXPECT_EQ(statistics(vi), counted);
        EXPECT_EQ(heldRecord(vi), record);

        const ViStatus status = TarvexK47_AutoSetup(vi);
        EXPECT_TRUE(status == VI_SUCCESS || status == kFallbackWarning) << status;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace tarvextest
