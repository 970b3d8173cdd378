// A child forked while a thread of its parent is inside one of the plug-in's
// own calls that change a session in several writes (an automatic setup, a
// configuration function, a reset, a single set or reset whose callback writes
// other attributes, a set over a channel list) refuses that session with a
// text that says why, in every export that uses it, closes it, and opens and
// uses sessions of its own. One whose parent's thread was only reading uses
// it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "IviEngine.h"
#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "TarvexK47_aux.h"
#include "TarvexSDI/DeviceApi.h"
#include "TarvexSDI/SessionObject.h"
#include "common/HeldDeviceCalls.h"
#include "common/HeldRangeWrites.h"
#include "common/HeldRecordWrites.h"
#include "common/PluginTest.h"
#include "common/TextTables.h"
#include "helpers/ForkWhileCalling.h"
#include "ivi_standin.h"
#include "qvK47ProductIds.h"
#include "support/status.h"

namespace {

// What the refusal's text says, in the session's language (English).
constexpr const char* kSlhWhy =
    "A thread of the process this one was forked from was changing the session at the fork";
constexpr std::chrono::seconds kSlhChildBound{60};
// A measurement setting every reset writes back to its default, per channel.
constexpr ViAttr kSlhHysteresisPercent = 1150019;
constexpr ViReal64 kSlhHysteresisDefault = 2.0;

struct SlhChange {
    const char* name;
    std::function<ViStatus(ViSession)> run;
    // The write the change is held at: of this attribute, a value the picker
    // chooses.
    ViAttr held;
    bool (*picks)(ViReal64);
    // Of this channel only, where named.
    const char* channel;
};

bool slhTwoVolts(ViReal64 value) {
    return value == 2.0;
}

bool slhHysteresisDefault(ViReal64 value) {
    return value == kSlhHysteresisDefault;
}

// A high reference level of every channel, written through the session-wide
// one; the level the held changes begin from.
constexpr ViReal64 kSlhHighRef = 70.0;

bool slhHighRef(ViReal64 value) {
    return value == kSlhHighRef;
}

bool slhOtherThanHighRef(ViReal64 value) {
    return value != kSlhHighRef;
}

bool slhZero(ViReal64 value) {
    return value == 0.0;
}

const SlhChange kSlhChanges[] = {
    {"an automatic setup", [](ViSession vi) { return TarvexK47_AutoSetup(vi); },
     heldrange::kVerticalRange, &heldrange::anyValue, nullptr},
    // The range first, the offset, coupling and enable after it.
    {"a vertical configuration",
     [](ViSession vi) { return TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.1, 0, 1.0, VI_TRUE); },
     heldrange::kVerticalRange, &slhTwoVolts, nullptr},
    // The resets write every default after the device is reopened.
    {"a reset", [](ViSession vi) { return TarvexK47_reset(vi); }, kSlhHysteresisPercent,
     &slhHysteresisDefault, nullptr},
    {"a device reset", [](ViSession vi) { return TarvexK47_ResetDevice(vi); },
     kSlhHysteresisPercent, &slhHysteresisDefault, nullptr},
    // Only what the user set goes back, the channels one after the other.
    {"a reset of the attributes the user set",
     [](ViSession vi) {
         const ViStatus set = TarvexK47_SetAttributeViReal64(vi, "0", kSlhHysteresisPercent, 5.0);
         return set < 0 ? set : TarvexK47_ResetAllAttributes(vi);
     },
     kSlhHysteresisPercent, &slhHysteresisDefault, nullptr},
    // One set: its callback writes each channel's level, channel 1 after 0.
    {"a set of the session-wide high reference level",
     [](ViSession vi) {
         return TarvexK47_SetAttributeViReal64(vi, VI_NULL, TARVEXK47_ATTR_MEAS_HIGH_REF,
                                               kSlhHighRef);
     },
     TARVEXK47_ATTR_MEAS_CHAN_HIGH_REF_LEVEL, &slhHighRef, "1"},
    // One reset, through the same callback.
    {"a reset of the session-wide high reference level",
     [](ViSession vi) {
         const ViStatus set = TarvexK47_SetAttributeViReal64(
             vi, VI_NULL, TARVEXK47_ATTR_MEAS_HIGH_REF, kSlhHighRef);
         return set < 0 ? set
                        : TarvexK47_ResetAttribute(vi, VI_NULL, TARVEXK47_ATTR_MEAS_HIGH_REF);
     },
     TARVEXK47_ATTR_MEAS_CHAN_HIGH_REF_LEVEL, &slhOtherThanHighRef, "1"},
    // One set: its callback writes the trigger delay, then the reference
    // position (0 for a start after the trigger).
    {"a set of the acquisition start time",
     [](ViSession vi) {
         const ViStatus set =
             TarvexK47_SetAttributeViReal64(vi, VI_NULL, TARVEXK47_ATTR_HORZ_RECORD_REF_POSITION,
                                            50.0);
         return set < 0 ? set
                        : TarvexK47_SetAttributeViReal64(
                              vi, VI_NULL, TARVEXK47_ATTR_ACQUISITION_START_TIME, 1e-3);
     },
     TARVEXK47_ATTR_HORZ_RECORD_REF_POSITION, &slhZero, nullptr},
    // One set over a list: channel 0, then channel 1.
    {"a set of the vertical range over a channel list",
     [](ViSession vi) {
         return TarvexK47_SetAttributeViReal64(vi, "0,1", heldrange::kVerticalRange, 2.0);
     },
     heldrange::kVerticalRange, &slhTwoVolts, "1"},
};

/// The child's part: 0, or the number of failed expectations.
int slhChild(ViSession a) {
    heldrange::ChildExpectations expect;
    heldrange::expectRangeRead(expect, a, heldrange::kRefused);
    ViStatus code = 0;
    ViChar description[2048] = "";
    expect(TarvexK47_GetError(a, &code, sizeof description, description) == VI_SUCCESS,
           "the error");
    expect(code == heldrange::kRefused && std::strstr(description, kSlhWhy) != nullptr,
           "the error " + std::to_string(code) + ": " + description);
    // The auxiliary library, which reaches the engine directly, refuses it
    // too, and the user reads the same why.
    const struct {
        const char* name;
        ViStatus (*call)(ViSession);
    } auxCalls[] = {
        {"the auxiliary export",
         [](ViSession vi) {
             return TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL);
         }},
        {"the auxiliary restore", [](ViSession vi) { return TarvexK47_aux_RestoreAttributes(vi); }},
    };
    for (const auto& aux : auxCalls) {
        const ViStatus status = aux.call(a);
        code = 0;
        description[0] = '\0';
        TarvexK47_GetError(a, &code, sizeof description, description);
        expect(status == heldrange::kRefused && code == heldrange::kRefused &&
                   std::strstr(description, kSlhWhy) != nullptr,
               std::string(aux.name) + " " + std::to_string(status) + ", its error " +
                   std::to_string(code) + ": " + description);
    }
    // Refused again: nothing of the refusal made the session usable.
    expect(TarvexK47_AutoSetup(a) == heldrange::kRefused, "automatic setup");
    expect(TarvexK47_close(a) == VI_SUCCESS, "close");
    // A session of the child's own is its to use.
    const ViSession own = heldrange::openSimulated("SimHalfChangedOwn");
    ViReal64 range = -1.0;
    expect(TarvexK47_GetAttributeViReal64(own, "0", heldrange::kVerticalRange, &range) ==
               VI_SUCCESS,
           "the child's own session");
    expect(TarvexK47_close(own) == VI_SUCCESS, "the child's own close");
    return expect.failed();
}

class SessionLeftHalfChanged : public plugintest::PluginTest {};

} // namespace

TEST_F(SessionLeftHalfChanged, AChildRefusesItWithATextSayingWhyAndClosesIt) {
    // Its words are those of the refusal's message (3187).
    const std::string table = texttables::englishText(texttables::kPluginMessages, "3187");
    ASSERT_EQ(table.rfind(kSlhWhy, 0), 0u) << table;
    for (const SlhChange& change : kSlhChanges) {
        SCOPED_TRACE(change.name);
        const ViSession a = heldrange::openSimulated("SimHalfChanged");
        heldrange::forkInsideChange(
            a, change.picks, [&] { return change.run(a); }, [&] { return slhChild(a); },
            kSlhChildBound, change.held, change.channel);
    }
}

// A thread held inside a read of the session (the device's value asked for),
// once the device has answered, below everything of the plug-in's read
// callback, changes nothing: the child reads what the parent had, and the
// auxiliary library exports it.
TEST_F(SessionLeftHalfChanged, AChildUsesASessionItsParentsThreadWasOnlyReading) {
    const helddevice::HeldDevice device(false, heldrange::kVerticalRange);
    const ViSession a = heldrange::openSimulated("SimOnlyRead");
    ViReal64 before = -1.0;
    ASSERT_EQ(TarvexK47_GetAttributeViReal64(a, "0", heldrange::kVerticalRange, &before),
              VI_SUCCESS);
    // The next read asks the device.
    ASSERT_EQ(TarvexK47_InvalidateAllAttributes(a), VI_SUCCESS);
    heldrange::arm(&heldrange::anyValue);
    ViStatus read = -1;
    ViReal64 value = -1.0;
    std::thread reader([&] {
        read = TarvexK47_GetAttributeViReal64(a, "0", heldrange::kVerticalRange, &value);
    });
    if (!heldrange::waitUntilInside()) {
        heldrange::release();
        reader.join();
        TarvexK47_close(a);
        FAIL() << "the read of the vertical range was not held";
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        heldrange::release();
        heldrange::ChildExpectations expect;
        heldrange::expectRangeRead(expect, a, VI_SUCCESS, before);
        const ViStatus exported = TarvexK47_aux_ExportAttributeConfigurationBuffer(a, 0, VI_NULL);
        expect(exported > 0, "the auxiliary export " + std::to_string(exported));
        expect(TarvexK47_close(a) == VI_SUCCESS, "close");
        ::_exit(expect.failed());
    }
    heldrange::release();
    reader.join();
    ASSERT_GT(pid, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(pid, kSlhChildBound, nullptr, &how), 0) << how;
    EXPECT_EQ(read, VI_SUCCESS);
    EXPECT_EQ(value, before);
    EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
}

namespace {

// The exports that answer from the engine, or begin with an engine call,
// rather than with the session object.
struct SlhUse {
    const char* name;
    // Makes the call; false when it wrote into what the caller gave.
    std::function<bool(ViSession, ViStatus&)> call;
    // The engine call that stands for the export's work ({vi} the session):
    // refused, it is never made. Null: not looked for.
    const char* work;
};

constexpr ViChar kSlhUnwritten = '#';
constexpr ViInt32 kSlhUnwrittenNumber = -7;

using SlhCall = std::function<bool(ViSession, ViStatus&)>;

// An export that gives back its status only.
SlhCall slhStatusOnly(ViStatus (*call)(ViSession)) {
    return [call](ViSession vi, ViStatus& status) {
        status = call(vi);
        return true;
    };
}

// An export that writes a record into the caller's text.
SlhCall slhIntoText(ViStatus (*call)(ViSession, ViInt32, ViChar[])) {
    return [call](ViSession vi, ViStatus& status) {
        ViChar text[64];
        std::memset(text, kSlhUnwritten, sizeof text);
        status = call(vi, sizeof text, text);
        for (const ViChar c : text)
            if (c != kSlhUnwritten)
                return false;
        return true;
    };
}

// An export that answers in a boolean of the caller's.
SlhCall slhIntoBoolean(std::function<ViStatus(ViSession, ViBoolean*)> call) {
    return [call](ViSession vi, ViStatus& status) {
        ViBoolean answer = 7;
        status = call(vi, &answer);
        return answer == 7;
    };
}

// The export TarvexK47_NAME called as HOW has it called.
#define SLH_USE(how, name, work)                                                                   \
    { #name, how(&TarvexK47_##name), work }

const SlhUse kSlhUses[] = {
    {"LockSession",
     [](ViSession vi, ViStatus& status) {
         ViBoolean has = VI_FALSE;
         status = TarvexK47_LockSession(vi, &has);
         return has == VI_FALSE;
     },
     "Ivi_LockSession({vi}, &"},
    {"GetAttributeFlags",
     [](ViSession vi, ViStatus& status) {
         ViInt32 flags = kSlhUnwrittenNumber;
         ViBoolean exists = 7;
         status = TarvexK47_GetAttributeFlags(vi, heldrange::kVerticalRange, &flags, &exists);
         return flags == kSlhUnwrittenNumber && exists == 7;
     },
     "Ivi_GetAttributeFlags("},
    {"AttributeWasSetByUser", slhIntoBoolean([](ViSession vi, ViBoolean* set) {
         return TarvexK47_AttributeWasSetByUser(vi, "0", heldrange::kVerticalRange, set);
     }),
     "Ivi_ValidateAttrForChannel("},
    {"IsInvalidWfmElement", slhIntoBoolean([](ViSession vi, ViBoolean* invalid) {
         return TarvexK47_IsInvalidWfmElement(vi, std::nan(""), invalid);
     }),
     "Ivi_GetViReal64Type("},
    SLH_USE(slhIntoText, GetNextInterchangeWarning, "Ivi_GetNextInterchangeCheckString("),
    SLH_USE(slhIntoText, GetNextCoercionRecord, "Ivi_GetNextCoercionString("),
    SLH_USE(slhStatusOnly, InvalidateAllAttributes, "Ivi_InvalidateAllAttributes("),
    SLH_USE(slhStatusOnly, ResetInterchangeCheck, "Ivi_ResetInterchangeCheck("),
    SLH_USE(slhStatusOnly, ClearInterchangeWarnings, "Ivi_ClearInterchangeWarnings("),
    // Refused already, but only after the interchange check had recorded
    // into the session.
    SLH_USE(slhStatusOnly, InitiateAcquisition, "IviScope_InterchangeCheck("),
    {"ReadWaveformMeasurement",
     [](ViSession vi, ViStatus& status) {
         ViReal64 result = kSlhUnwrittenNumber;
         status = TarvexK47_ReadWaveformMeasurement(vi, "0", 0, 100, &result);
         return result == kSlhUnwrittenNumber;
     },
     "IviScope_InterchangeCheck("},
};
#undef SLH_USE

/// Whether the engine's log since it was cleared holds a line that begins
/// with WORK ({vi} standing for VI).
bool slhEngineDid(ViSession vi, const char* work) {
    std::string prefix = work;
    if (const std::size_t at = prefix.find("{vi}"); at != std::string::npos)
        prefix.replace(at, 4, std::to_string(vi));
    for (std::size_t i = 0; i < ivi_standin_logSize(); ++i)
        if (std::string(ivi_standin_logLine(i)).rfind(prefix, 0) == 0)
            return true;
    return false;
}

/// USE of A refused readably before its work (where it names one), its
/// outputs unwritten.
void slhExpectRefused(heldrange::ChildExpectations& expect, ViSession a, const SlhUse& use) {
    ivi_standin_clearLog();
    ViStatus status = 0;
    const bool unwritten = use.call(a, status);
    const bool worked = use.work != nullptr && slhEngineDid(a, use.work);
    ViStatus code = 0;
    ViChar description[2048] = "";
    TarvexK47_GetError(a, &code, sizeof description, description);
    expect(status == heldrange::kRefused && unwritten && !worked && code == status &&
               std::strstr(description, kSlhWhy) != nullptr,
           std::string(use.name) + ": " + std::to_string(status) +
               (unwritten ? "" : ", wrote its outputs") +
               (worked ? ", reached the engine's work" : "") + ", the error " +
               std::to_string(code) + ": " + description);
}

/// The child's part: every use refused readably before its work, the lock
/// still free for the close.
int slhUsesChild(ViSession a) {
    heldrange::ChildExpectations expect;
    for (const SlhUse& use : kSlhUses)
        slhExpectRefused(expect, a, use);
    // What the caller holds goes back, and the close is free to come.
    ViBoolean has = VI_FALSE;
    expect(TarvexK47_UnlockSession(a, &has) == VI_SUCCESS && has == VI_FALSE, "unlock");
    expect(ivi_standin_lockCount(a) == 0, "a lock left held");
    expect(TarvexK47_close(a) == VI_SUCCESS, "close");
    return expect.failed();
}

} // namespace

TEST_F(SessionLeftHalfChanged, EveryExportThatUsesItRefusesItBeforeItsWork) {
    const ViSession a = heldrange::openSimulated("SimHalfChangedUses");
    const SlhChange& change = kSlhChanges[1];
    heldrange::forkInsideChange(
        a, change.picks, [&] { return change.run(a); }, [&] { return slhUsesChild(a); },
        kSlhChildBound, change.held);
}

namespace {

constexpr const char* kSlhRecordsRefusedResource = "SimRecordsRefusedUses";

// The name under which the plug-in's last simulated open opened its device.
std::string gSlhDeviceName;

tarvexsdi::DeviceStatus slhNamedOpen(const char* resourceName, const char* deviceResourceName,
                                     std::int32_t productCode, std::uint64_t* handle, ViSession vi,
                                     qverr_Status* status) {
    gSlhDeviceName = deviceResourceName != nullptr ? deviceResourceName : "";
    return tarvexsdi::deviceLibrary().OpenSimulatedSession(resourceName, deviceResourceName,
                                                           productCode, handle, vi, status);
}

/// The device library, with the device names of simulated opens noted.
const tarvexsdi::DeviceApi& slhNamingDevice() {
    static const tarvexsdi::DeviceApi table = [] {
        tarvexsdi::DeviceApi api = tarvexsdi::deviceLibrary();
        api.OpenSimulatedSession = &slhNamedOpen;
        return api;
    }();
    return table;
}

// What a fetch or a read gives back in a caller's number, beside its status.
template <class Value, class Call> SlhCall slhIntoNumber(Call call) {
    return [call](ViSession vi, ViStatus& status) {
        Value value = static_cast<Value>(kSlhUnwrittenNumber);
        status = call(vi, &value);
        return value == static_cast<Value>(kSlhUnwrittenNumber);
    };
}

// Exports of every other kind, framed or with steps of their own before it:
// reads and writes of each type, configurations, a fetch, the resets and the
// configuration keeping.
const SlhUse kSlhRecordUses[] = {
    {"GetAttributeViReal64", slhIntoNumber<ViReal64>([](ViSession vi, ViReal64* value) {
         return TarvexK47_GetAttributeViReal64(vi, "0", heldrange::kVerticalRange, value);
     }),
     nullptr},
    {"GetAttributeViInt32", slhIntoNumber<ViInt32>([](ViSession vi, ViInt32* value) {
         return TarvexK47_GetAttributeViInt32(vi, "0", TARVEXK47_ATTR_VERTICAL_COUPLING, value);
     }),
     nullptr},
    {"GetAttributeViInt64", slhIntoNumber<ViInt64>([](ViSession vi, ViInt64* value) {
         return TarvexK47_GetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER, value);
     }),
     nullptr},
    {"GetAttributeViString",
     [](ViSession vi, ViStatus& status) {
         ViChar text[64];
         std::memset(text, kSlhUnwritten, sizeof text);
         status =
             TarvexK47_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL, sizeof text, text);
         return std::all_of(std::begin(text), std::end(text),
                            [](ViChar c) { return c == kSlhUnwritten; });
     },
     nullptr},
    {"SetAttributeViReal64", slhStatusOnly([](ViSession vi) {
         return TarvexK47_SetAttributeViReal64(vi, "", TARVEXK47_ATTR_MEAS_HIGH_REF, 70.0);
     }),
     nullptr},
    {"ResetAttribute", slhStatusOnly([](ViSession vi) {
         return TarvexK47_ResetAttribute(vi, "", TARVEXK47_ATTR_MEAS_HIGH_REF);
     }),
     nullptr},
    {"ConfigureVertical", slhStatusOnly([](ViSession vi) {
         return TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE);
     }),
     nullptr},
    {"ConfigureRefLevels",
     slhStatusOnly([](ViSession vi) { return TarvexK47_ConfigureRefLevels(vi, 10.0, 50.0, 90.0); }),
     nullptr},
    {"FetchWaveform",
     [](ViSession vi, ViStatus& status) {
         ViReal64 samples[16];
         std::fill(std::begin(samples), std::end(samples), kSlhUnwrittenNumber);
         ViInt32 points = kSlhUnwrittenNumber;
         status = TarvexK47_FetchWaveform(vi, "0", 16, samples, &points, nullptr, nullptr);
         return points == kSlhUnwrittenNumber &&
                std::all_of(std::begin(samples), std::end(samples),
                            [](ViReal64 x) { return x == kSlhUnwrittenNumber; });
     },
     nullptr},
    {"GetChannelName",
     [](ViSession vi, ViStatus& status) {
         ViChar text[64];
         std::memset(text, kSlhUnwritten, sizeof text);
         status = TarvexK47_GetChannelName(vi, 1, sizeof text, text);
         return std::all_of(std::begin(text), std::end(text),
                            [](ViChar c) { return c == kSlhUnwritten; });
     },
     nullptr},
    {"ExportAttributeConfigurationBuffer", slhStatusOnly([](ViSession vi) {
         return TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL);
     }),
     nullptr},
    {"SaveAttributes", slhStatusOnly(&TarvexK47_SaveAttributes), nullptr},
    {"RestoreAttributes", slhStatusOnly(&TarvexK47_RestoreAttributes), nullptr},
    {"ResetAllAttributes", slhStatusOnly(&TarvexK47_ResetAllAttributes), nullptr},
    {"reset", slhStatusOnly(&TarvexK47_reset), nullptr},
    {"ResetWithDefaults", slhStatusOnly(&TarvexK47_ResetWithDefaults), nullptr},
    {"ResetDevice", slhStatusOnly(&TarvexK47_ResetDevice), nullptr},
    {"Abort", slhStatusOnly(&TarvexK47_Abort), nullptr},
};

/// In a child whose engine refuses A's records: every export is refused
/// saying why; A closes, and its name opens a session of the child's own.
int slhRecordsRefusedChild(ViSession a) {
    heldrange::ChildExpectations expect;
    for (const SlhUse& use : kSlhUses)
        slhExpectRefused(expect, a, use);
    for (const SlhUse& use : kSlhRecordUses)
        slhExpectRefused(expect, a, use);
    ViBoolean has = VI_FALSE;
    expect(TarvexK47_UnlockSession(a, &has) == VI_SUCCESS && has == VI_FALSE, "unlock");
    const ViStatus closed = TarvexK47_close(a);
    ViStatus code = 0;
    ViChar description[2048] = "";
    TarvexK47_GetError(VI_NULL, &code, sizeof description, description);
    expect(closed == VI_SUCCESS, "close " + std::to_string(closed) + ": " + description);
    // Its device session went with it: the device opens under its name again.
    {
        qverr::ScopedStatus status;
        std::uint64_t handle = 0;
        tarvexsdi::deviceLibrary().OpenSimulatedSession(
            kSlhRecordsRefusedResource, gSlhDeviceName.c_str(), QVK47_PRODUCT_ID_K47, &handle, 0,
            status.get());
        expect(status.code() == 0 && handle != 0,
               "the device " + gSlhDeviceName + " opened again: " + std::to_string(status.code()));
        if (handle != 0) {
            qverr::ScopedStatus closing;
            tarvexsdi::deviceLibrary().CloseSession(handle, closing.get());
            expect(closing.code() == 0, "the device's close " + std::to_string(closing.code()));
        }
    }
    ViSession again = 0;
    const ViStatus opened =
        TarvexK47_InitWithOptions(const_cast<ViRsrc>(kSlhRecordsRefusedResource), VI_FALSE,
                                  VI_FALSE, "Simulate=1,DriverSetup=Model:K47", &again);
    TarvexK47_GetError(VI_NULL, &code, sizeof description, description);
    expect(opened == VI_SUCCESS, "its name opened again: " + std::to_string(opened) + ", " +
                                     std::to_string(code) + ": " + description);
    if (opened == VI_SUCCESS) {
        ViReal64 high = -1.0;
        expect(TarvexK47_GetAttributeViReal64(again, "", TARVEXK47_ATTR_MEAS_HIGH_REF, &high) ==
                       VI_SUCCESS &&
                   high > 0.0,
               "the session opened again reads " + std::to_string(high));
        expect(TarvexK47_close(again) == VI_SUCCESS, "the close of the session opened again");
    }
    return expect.failed();
}

} // namespace

// A child forked while a thread of its parent is inside the engine's write of
// the session's attribute records: the engine refuses every attribute call on
// the session there. The session is still the plug-in's: every export that
// uses it refuses it saying why, its close releases all of it, and its name
// opens again.
TEST_F(SessionLeftHalfChanged, EveryExportRefusesASessionWhoseRecordsTheEngineRefuses) {
    tarvexsdi::setDeviceApiForNewSessions(&slhNamingDevice());
    const ViSession a = heldrange::openSimulated(kSlhRecordsRefusedResource);
    tarvexsdi::setDeviceApiForNewSessions(nullptr);
    ASSERT_NE(a, 0);
    ASSERT_FALSE(gSlhDeviceName.empty());
    heldrecords::forkInsideRecordWrite(
        a,
        [&] { return TarvexK47_SetAttributeViReal64(a, "", TARVEXK47_ATTR_MEAS_HIGH_REF, 85.0); },
        [&] { return slhRecordsRefusedChild(a); }, kSlhChildBound);
    ViReal64 high = 0;
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(a, "", TARVEXK47_ATTR_MEAS_HIGH_REF, &high),
              VI_SUCCESS);
    EXPECT_EQ(high, 85.0);
    EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
}

namespace {
std::atomic<int> gSlhRecordWrites{0};
void slhCountRecordWrite(ViSession vi, void*) {
    if (vi != 0 && vi == heldrecords::gOf.load())
        ++gSlhRecordWrites;
}
} // namespace

// Reads of plain values the engine does not keep (never cached, or asked of
// the device each time) write none of the session's records: a child forked
// inside such a read keeps the session.
TEST_F(SessionLeftHalfChanged, ReadsOfPlainValuesWriteNoRecordOfTheEngine) {
    const ViSession a = heldrange::openSimulated("SimPlainReads");
    ASSERT_NE(a, 0);
    heldrecords::gOf = a;
    ivi_standin_setRecordWriteHook(&slhCountRecordWrite, nullptr);
    struct Read {
        const char* name;
        std::function<ViStatus()> get;
    };
    ViReal64 real = 0;
    ViInt64 wide = 0;
    ViInt32 narrow = 0;
    ViBoolean flag = VI_FALSE;
    const Read reads[] = {
        {"sample rate",
         [&] {
             return TarvexK47_GetAttributeViReal64(a, "", TARVEXK47_ATTR_HORZ_SAMPLE_RATE, &real);
         }},
        {"record length",
         [&] {
             return TarvexK47_GetAttributeViInt64(a, "", TARVEXK47_ATTR_HORZ_RECORD_LENGTH, &wide);
         }},
        {"acquisition type",
         [&] {
             return TarvexK47_GetAttributeViInt32(a, "", TARVEXK47_ATTR_ACQUISITION_TYPE, &narrow);
         }},
        {"fetch cache invalid",
         [&] {
             return TarvexK47_GetAttributeViBoolean(a, "", TARVEXK47_ATTR_FETCH_CACHE_INVALID,
                                                    &flag);
         }},
        {"vertical range",
         [&] {
             return TarvexK47_GetAttributeViReal64(a, "0", TARVEXK47_ATTR_VERTICAL_RANGE, &real);
         }},
    };
    for (const Read& r : reads) {
        for (int i = 0; i < 3; ++i) {
            gSlhRecordWrites = 0;
            EXPECT_EQ(r.get(), VI_SUCCESS) << r.name;
            EXPECT_EQ(gSlhRecordWrites.load(), 0) << r.name << ", read " << i;
        }
    }
    ivi_standin_setRecordWriteHook(nullptr, nullptr);
    heldrecords::gOf = 0;
    EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
}

// Every kind of read a user makes, of every attribute the session has (of
// channel 1 where it is a channel's), twice: plain and with options, checks
// of the value read, set-by-user marks, flags, a read of another type. None
// writes a record of the engine, whether it succeeds or not.
TEST_F(SessionLeftHalfChanged, ReadsOfEveryKindWriteNoRecordOfTheEngine) {
    const ViSession a = heldrange::openSimulated("SimEveryRead");
    ASSERT_NE(a, 0);
    ASSERT_EQ(TarvexK47_InitiateAcquisition(a), VI_SUCCESS);
    ViInt32 count = 0;
    ASSERT_EQ(Ivi_GetNumAttributes(a, &count), VI_SUCCESS);
    ASSERT_GT(count, 100);
    heldrecords::gOf = a;
    ivi_standin_setRecordWriteHook(&slhCountRecordWrite, nullptr);
    std::vector<std::string> writing;
    for (int round = 0; round < 2; ++round) {
        for (ViInt32 n = 1; n <= count; ++n) {
            ViAttr id = 0;
            ViInt32 type = 0;
            ViConstString repCap = nullptr;
            ASSERT_EQ(Ivi_GetNthAttribute(a, n, &id), VI_SUCCESS);
            ASSERT_EQ(Ivi_GetAttributeType(a, id, &type), VI_SUCCESS);
            ASSERT_EQ(Ivi_GetAttributeRepCapName(a, id, &repCap), VI_SUCCESS);
            const char* channel = repCap != nullptr && *repCap != '\0' ? "1" : "";
            ViChar text[512] = "";
            ViReal64 real = 0;
            ViInt64 wide = 0;
            ViInt32 narrow = 0;
            ViBoolean flag = VI_FALSE;
            ViSession session = 0;
            const std::pair<const char*, std::function<void()>> reads[] = {
                {"get",
                 [&] {
                     switch (type) {
                     case IVI_VAL_INT32:
                         if (TarvexK47_GetAttributeViInt32(a, channel, id, &narrow) == VI_SUCCESS)
                             TarvexK47_CheckAttributeViInt32(a, channel, id, narrow);
                         break;
                     case IVI_VAL_INT64:
                         if (TarvexK47_GetAttributeViInt64(a, channel, id, &wide) == VI_SUCCESS)
                             TarvexK47_CheckAttributeViInt64(a, channel, id, wide);
                         break;
                     case IVI_VAL_REAL64:
                         if (TarvexK47_GetAttributeViReal64(a, channel, id, &real) == VI_SUCCESS)
                             TarvexK47_CheckAttributeViReal64(a, channel, id, real);
                         break;
                     case IVI_VAL_STRING:
                         if (TarvexK47_GetAttributeViString(a, channel, id, sizeof text, text) ==
                             VI_SUCCESS)
                             TarvexK47_CheckAttributeViString(a, channel, id, text);
                         break;
                     case IVI_VAL_BOOLEAN:
                         if (TarvexK47_GetAttributeViBoolean(a, channel, id, &flag) == VI_SUCCESS)
                             TarvexK47_CheckAttributeViBoolean(a, channel, id, flag);
                         break;
                     case IVI_VAL_SESSION:
                         if (TarvexK47_GetAttributeViSession(a, channel, id, &session) ==
                             VI_SUCCESS)
                             TarvexK47_CheckAttributeViSession(a, channel, id, session);
                         break;
                     default:
                         break;
                     }
                 }},
                {"get with options",
                 [&] {
                     for (ViInt32 options : {0, 1}) {
                         TarvexK47_GetAttributeWithOptionsViInt32(a, channel, id, options, &narrow);
                         TarvexK47_GetAttributeWithOptionsViInt64(a, channel, id, options, &wide);
                         TarvexK47_GetAttributeWithOptionsViReal64(a, channel, id, options, &real);
                         TarvexK47_GetAttributeWithOptionsViString(a, channel, id, options,
                                                                   sizeof text, text);
                         TarvexK47_GetAttributeWithOptionsViBoolean(a, channel, id, options, &flag);
                         TarvexK47_GetAttributeWithOptionsViSession(a, channel, id, options,
                                                                    &session);
                     }
                 }},
                {"marks and flags",
                 [&] {
                     TarvexK47_AttributeWasSetByUser(a, channel, id, &flag);
                     TarvexK47_GetAttributeFlags(a, id, &narrow, &flag);
                 }},
            };
            for (const auto& [kind, read] : reads) {
                gSlhRecordWrites = 0;
                read();
                if (gSlhRecordWrites.load() != 0)
                    writing.push_back(std::to_string(id) + " " + kind + ", round " +
                                      std::to_string(round));
            }
        }
    }
    ivi_standin_setRecordWriteHook(nullptr, nullptr);
    heldrecords::gOf = 0;
    EXPECT_TRUE(writing.empty()) << writing.size()
                                 << " reads wrote records, the first: " << writing.front();
    EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
}
