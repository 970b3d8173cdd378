// The calibration C API through its exports: sessions, the call frame, the forwarding of
// every function to the family's hardware (recorded), on a simulated K48 and on a real
// hardware object over the simulated module.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "calibration/CalibrationApi.h"
#include "family/RecordingDevice.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/realHardware.h"
#include "hardware/simulatedModule.h"
#include "helpers/FreshProcess.h"
#include "helpers/PayloadJson.h"
#include "helpers/RelocatedDataRoot.h"
#include "helpers/StatusRecord.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"
#include "rocout/standIn.h"
#include "support/installPaths.h"

namespace {

using testing_family::RecordingDevice;
using testing_payload::Payload;
using testing_status::Record;

// Passed where a test needs a handle that no open has returned. The result codes after it are
// spelled as their 32-bit patterns and cast, because a value such as 0xBFFA9053 does not fit a
// signed literal; as an int32_t it is -1074098093, so these codes are negative like -52003 and
// -52005.
constexpr uint64_t kCalUnknownHandle = 0xCA1B0001;
constexpr int32_t kCalNullPtr = static_cast<int32_t>(0xBFFA9053);
constexpr int32_t kCalInvalidHandle = static_cast<int32_t>(0xBFFA9118);
// Closing a handle the table does not hold gives this code, while calling another function on such
// a handle gives kCalInvalidHandle. The tests keep the two apart, so a change that merges them
// will fail.
constexpr int32_t kCalCloseUnknown = static_cast<int32_t>(0xBFFA9179);
constexpr int32_t kCalBufferTooSmall = static_cast<int32_t>(0xBFFA90F1);
constexpr int32_t kCalEepromInvalid = static_cast<int32_t>(0xBFFA9111);
constexpr int32_t kCalSoftwareFault = static_cast<int32_t>(0xBFFA9178);
constexpr int32_t kCalDeviceInUse = static_cast<int32_t>(0xBFFA402E);
// Compared as a whole string with the comments in the payload, so a change of wording or
// punctuation in the library shows up here.
constexpr const char* kCalRevisionComment =
    "Hardware Revision is expected to be a single capital character (between A and Z)";

/// The payload's parameter names, in order.
std::vector<std::string> calParameterNames(const qverr_Status& status) {
    // Duplicates are kept, so comparing the result with a one-element vector proves two things:
    // the expected parameter is named, and no second one is named beside it.
    std::vector<std::string> names;
    for (const testing_payload::Entry& e : Payload(status).entries())
        if (e.usage == "kUsageTypeParameterName")
            names.push_back(e.value);
    return names;
}

std::vector<std::string> calComments(const qverr_Status& status) {
    // Takes the comment of an entry whatever its usage or type, and skips entries without one. An
    // empty result therefore means that the payload carries no comment at all.
    std::vector<std::string> comments;
    for (const testing_payload::Entry& e : Payload(status).entries())
        if (!e.comment.empty())
            comments.push_back(e.comment);
    return comments;
}

/// A calibration session over recording hardware, put into the table as an open does.
struct CalRecordingSession {
    // Builds the session directly over the recorder instead of going through an open export, so no
    // module is needed. The table's mutex is held while the handle is added. acquire() comes
    // before the raw pointer goes into the table because the local CalSessionPtr ends with this
    // constructor, while the handle has to stay usable. The final clear() drops what was logged so
    // far, so a test sees only the operations it causes.
    explicit CalRecordingSession(int32_t model = QVK47_PRODUCT_ID_K48)
        : device(std::make_shared<RecordingDevice>(model)) {
        qvK47API::CalSessionTable& table = qvK47API::calSessions();
        const std::lock_guard lock(table.getMutex());
        qvK47API::CalSessionPtr session(new qvK47API::GarnelCalSession(device));
        session->acquire();
        handle = qvK47API::addCalSession(session.get());
        device->clear();
    }
    // A test that closes the session itself must set handle to 0 afterwards, as
    // CloseWaitsForACallInFlight does. Otherwise this second close would return kCalCloseUnknown
    // and fail the expectation.
    ~CalRecordingSession() {
        if (handle != 0) {
            EXPECT_EQ(qvK47Cal_CloseSession(handle, nullptr), 0);
        }
    }
    // A copy would hold the same handle, and its destructor would close that handle a second time.
    CalRecordingSession(const CalRecordingSession&) = delete;
    CalRecordingSession& operator=(const CalRecordingSession&) = delete;

    // Shared with the session, so a test can keep its own pointer and still read the log after the
    // session and this object are gone.
    std::shared_ptr<RecordingDevice> device;
    uint64_t handle = 0;
};

// Outputs the forwarding calls write into.
struct CalOutputs {
    // The starting values differ from what the recorder answers, so an output that was not written
    // is noticed: done and refDetected start true and are expected false, the overload masks start
    // at 0xAA and are expected as 0x01 and 0x03, and the waveform starts at 5 and is expected as
    // 0, -1, -2.
    uint16_t impedance = 0, coupling = 0, compensation = 0, attenuation = 0, offsetDac = 0,
             afeGain = 0, dacCode = 0;
    uint8_t bandwidth = 0, overloadEnabled = 0xAA, overloadAll = 0xAA;
    bool acPath = false, overflow = false, done = true, started = false, refDetected = true;
    uint64_t records = 0, refSample = 0, written = 0;
    double value = 0, average = 0, maxValue = 0, minValue = 0, dt = 0, actualOffset = 0;
    int32_t channels = 0;
    int16_t waveform[3] = {5, 5, 5};
};

// One row of the forwarding table: an export called through run, the text of the operation the
// recorder should have logged for it, and an optional check of the outputs. The same rows serve a
// second purpose in ClosingTwiceAndCallingAClosedHandle, which runs them on a closed handle and
// ignores call and outputs except for messages.
struct CalForward {
    using Run = std::function<int32_t(uint64_t, qverr_Status*, CalOutputs&)>;
    using Check = std::function<void(const CalOutputs&)>;
    // The default for outputs is an empty std::function, which lets rows without outputs leave it
    // out. Calling an empty one would throw std::bad_function_call, so users test it first.
    CalForward(const char* call, Run run, Check outputs = {})
        : call(call), run(std::move(run)), outputs(std::move(outputs)) {}
    // An empty string marks a function that is expected to log no operation; the forwarding test
    // then requires an empty log.
    const char* call; ///< what the hardware receives
    Run run;
    Check outputs;
};

/// Every calibration function on a session, with arguments at the extremes of their widths.
std::vector<CalForward> calForwards() {
    // Static, so that the lambdas below can use the arrays without capturing them. They are called
    // after this function has returned, when ordinary locals would be gone.
    static const uint32_t channels[2] = {1, 0};
    static const double coefficients[2] = {0.5, -0.25};
    return {
        {"configureReferenceClockSource(65535)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_ConfigureReferenceClockSource(h, 65535, s);
         }},
        {"setPhaseDacValue(65534)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_SetPhaseDacValue(h, 65534, s);
         }},
        {"setAdcInputGainAndOffset(255, 65535, 254, 1)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             // Arguments of the same width get different values, here 255 and 254 for the two
             // 8-bit ones. Swapping two arguments or cutting one to fewer bits therefore changes
             // the logged text.
             return qvK47Cal_SetAdcInputGainAndOffset(h, 255, 65535, 254, 1, s);
         }},
        {"calibrateAdc()",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_CalibrateAdc(h, s); }},
        {"setAfeChannelSettings(4294967295, 65535, 2, 255, 65534, 3, 254, 65533, 4)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             // Channel 4294967295 reaches the recorder unchanged. The real and the simulated
             // hardware refuse a channel above 1 with -52005, so that rule sits below the
             // forwarding tested here, and the rows are free to use extreme values.
             return qvK47Cal_SetAfeChannelSettings(h, 4294967295u, 65535, 2, 255, 65534, 3, 254,
                                                   65533, 4, s);
         }},
        {"readAfeChannelSettings(4294967294)",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             return qvK47Cal_ReadAfeChannelSettings(h, 4294967294u, &o.impedance, &o.coupling,
                                                    &o.bandwidth, &o.compensation, &o.attenuation,
                                                    &o.acPath, &o.offsetDac, &o.afeGain, s);
         },
         [](const CalOutputs& o) {
             // The recorder answers with the position of each output, 1 to 8, the sixth being the
             // bool acPath. Two pointers passed on in the wrong order would show up as exchanged
             // numbers.
             EXPECT_EQ(o.impedance, 1);
             EXPECT_EQ(o.coupling, 2);
             EXPECT_EQ(o.bandwidth, 3);
             EXPECT_EQ(o.compensation, 4);
             EXPECT_EQ(o.attenuation, 5);
             EXPECT_TRUE(o.acPath);
             EXPECT_EQ(o.offsetDac, 7);
             EXPECT_EQ(o.afeGain, 8);
         }},
        {"enableOmicSleep(255)", [](uint64_t h, qverr_Status* s,
                                    CalOutputs&) { return qvK47Cal_EnableOmicSleep(h, 255, s); }},
        {"connect1Mohm(254)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_Connect1Mohm(h, 254, s); }},
        {"readTempSensor(255)",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             return qvK47Cal_ReadTempSensor(h, 255, &o.value, s);
         },
         [](const CalOutputs& o) { EXPECT_EQ(o.value, 31.5); }},
        {"readPowerSensor(7)",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             return qvK47Cal_ReadPowerSensor(h, 7, &o.value, s);
         },
         [](const CalOutputs& o) { EXPECT_EQ(o.value, 12.75); }},
        {"changeTempThreshold(85.25)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_ChangeTempThreshold(h, 85.25, s);
         }},
        {"changePowerThreshold(-0.0015)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_ChangePowerThreshold(h, -0.0015, s);
         }},
        {"configureSingleRecordAcquisition([1 0], 2, 255, 18446744073709551615, 65535)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_ConfigureSingleRecordAcquisition(h, channels, 2, 255,
                                                              18446744073709551615ull, 65535, s);
         }},
        {"waitUntilSettled()",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_WaitUntilSettled(h, s); }},
        {"initiateAcquisition()", [](uint64_t h, qverr_Status* s,
                                     CalOutputs&) { return qvK47Cal_InitiateAcquisition(h, s); }},
        {"fetchSingleBinaryRecord(255, 3, 18446744073709551614, 4294967295)",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             // The count of 3 equals the size of CalOutputs::waveform; a larger count here would
             // need a larger array. The limit 4294967295 is an accepted one, the wait without
             // limit, whereas 2147483648 to 4294967294 are refused on the module and on a
             // simulated session.
             return qvK47Cal_FetchSingleBinaryRecord(h, 255, 3, 18446744073709551614ull,
                                                     4294967295u, &o.dt, o.waveform, s);
         },
         [](const CalOutputs& o) {
             EXPECT_EQ(o.dt, 1e-9);
             EXPECT_EQ(o.waveform[0], 0);
             EXPECT_EQ(o.waveform[1], -1);
             EXPECT_EQ(o.waveform[2], -2);
         }},
        {"getAcquisitionStatus()",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             return qvK47Cal_GetAcquisitionStatus(h, &o.overflow, &o.done, &o.records, &o.started,
                                                  &o.refDetected, &o.refSample, &o.written, s);
         },
         [](const CalOutputs& o) {
             EXPECT_TRUE(o.overflow);
             EXPECT_FALSE(o.done);
             EXPECT_EQ(o.records, 7u);
             EXPECT_TRUE(o.started);
             EXPECT_FALSE(o.refDetected);
             EXPECT_EQ(o.refSample, 11u);
             EXPECT_EQ(o.written, 13u);
         }},
        // The largest pair whose sum, the Synx divisor, fits 32 bits.
        {"configureSynxDividers(4294967294, 1)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_ConfigureSynxDividers(h, 4294967294u, 1, s);
         }},
        {"sendTdcSyncPulse()",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_SendTdcSyncPulse(h, s); }},
        {"enableTdc()",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_EnableTdc(h, true, s); }},
        {"disableTdc()",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_EnableTdc(h, false, s); }},
        {"fetchTdcMeasurement(4294967295)",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             return qvK47Cal_FetchTdcMeasurement(h, 4294967295u, &o.value, s);
         },
         [](const CalOutputs& o) { EXPECT_EQ(o.value, 2.5e-9); }},
        {"enableSynx(255)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_EnableSynx(h, 255, s); }},
        {"fetchAverage(255, 254, 4294967295, 4294967294)",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             return qvK47Cal_FetchAverage(h, 255, 254, 4294967295u, 4294967294u, &o.average,
                                          &o.maxValue, &o.minValue, s);
         },
         [](const CalOutputs& o) {
             EXPECT_EQ(o.average, 0.25);
             EXPECT_EQ(o.maxValue, 0.5);
             EXPECT_EQ(o.minValue, -0.5);
         }},
        {"checkChannelOverload()",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             return qvK47Cal_CheckChannelOverload(h, &o.overloadEnabled, &o.overloadAll, s);
         },
         [](const CalOutputs& o) {
             EXPECT_EQ(o.overloadEnabled, 0x01);
             EXPECT_EQ(o.overloadAll, 0x03);
         }},
        {"clearChannelOverload()", [](uint64_t h, qverr_Status* s,
                                      CalOutputs&) { return qvK47Cal_ClearChannelOverload(h, s); }},
        {"setFilterSelect(4294967295, 255)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_SetFilterSelect(h, 4294967295u, 255, s);
         }},
        {"blankEeprom()",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_BlankEeprom(h, s); }},
        {"writeSerialNumberToEeprom(18446744073709551615)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_WriteSerialNumberToEeprom(h, 18446744073709551615ull, s);
         }},
        // The length decides: the second letter is not passed.
        {"writeHardwareRevisionToEeprom(Q)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_WriteHardwareRevisionToEeprom(h, "QR", 1, s);
         }},
        {"configureEqualization(4294967295, [0.5 -0.25], 2)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_ConfigureEqualization(h, 4294967295u, coefficients, 2, s);
         }},
        {"enableEqualization(7, 1)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_EnableEqualization(h, 7, true, s);
         }},
        {"checkStatus()",
         [](uint64_t h, qverr_Status* s, CalOutputs&) { return qvK47Cal_CheckStatus(h, s); }},
        {"calculateVerticalOffsetDacCode(1000, 100, 0.5)",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             // The export takes its two output pointers before the three inputs, while the
             // hardware operation is logged with the inputs alone, in the order gain, offset and
             // wanted offset.
             return qvK47Cal_CalculateVerticalOffsetDacCode(h, &o.actualOffset, &o.dacCode, 1000.0,
                                                            100.0, 0.5, s);
         },
         [](const CalOutputs& o) {
             EXPECT_EQ(o.actualOffset, 0.125);
             EXPECT_EQ(o.dacCode, 42);
         }},
        {"enableSyncPulseWrapback(1)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_EnableSyncPulseWrapback(h, true, s);
         }},
        {"makeSynxCoarseAdjustment(4294967295, 4294967294)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_MakeSynxCoarseAdjustment(h, 4294967295u, 4294967294u, s);
         }},
        {"commitPhaseDacAdjustment(1, -2.5e-12)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_CommitPhaseDacAdjustment(h, true, -2.5e-12, s);
         }},
        {"commitDigitalSclkAdjustment(4294967295)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_CommitDigitalSclkAdjustment(h, 4294967295u, s);
         }},
        {"getDefaultFpgaClockRate()",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             // Only required to be positive, because the rate belongs to the model and not to the
             // recorder's fixed answers. The test on the simulated K48 compares it with the
             // model's capabilities.
             return qvK47Cal_GetDefaultFpgaClockRate(h, &o.value, s);
         },
         [](const CalOutputs& o) { EXPECT_GT(o.value, 0.0); }},
        {"configureSystemLevelHealthPulse(4294967295, 65535)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_ConfigureSystemLevelHealthPulse(h, 4294967295u, 65535, s);
         }},
        {"configureTrigger(65535, 4294967295, -128, 127, 255)",
         [](uint64_t h, qverr_Status* s, CalOutputs&) {
             return qvK47Cal_ConfigureTrigger(h, 65535, 4294967295u, -128, 127, 255, s);
         }},
        // The count comes from the model's capabilities, not from a logged operation.
        {"",
         [](uint64_t h, qverr_Status* s, CalOutputs& o) {
             return qvK47Cal_GetNumberOfChannels(h, &o.channels, s);
         },
         [](const CalOutputs& o) { EXPECT_EQ(o.channels, 5); }},
    };
}

// Runs the rows of calForwards() on a single session. The log is cleared and the outputs are made
// anew for each row, so neither an operation nor a value left over from the row before can satisfy
// a check.
TEST(CalApiForwarding, EveryFunctionPassesItsArgumentsUnchangedAtTheirWidths) {
    CalRecordingSession open;
    // The models have two channels. With 5 reported here, the last row can only pass if the count
    // is asked of the device and is not a constant in the API.
    open.device->reportedChannels = 5;
    for (const CalForward& f : calForwards()) {
        SCOPED_TRACE(f.call);
        open.device->clear();
        CalOutputs out;
        Record r;
        EXPECT_EQ(f.run(open.handle, &r, out), 0) << r.text();
        if (*f.call != '\0') {
            // Comparing with a one-element vector requires the operation to be logged exactly once
            // and nothing else beside it, such as a preparing or a repeated call.
            EXPECT_EQ(open.device->calls, std::vector<std::string>{f.call});
        } else {
            EXPECT_TRUE(open.device->calls.empty());
        }
        if (f.outputs)
            f.outputs(out);
    }
}

// failOnce makes the recorder refuse the named operation. Its message comes back as
// std_exception_what and the call returns -52003, which shows that an exception below the API is
// turned into a code and a payload and does not cross the C boundary. celsius keeps its -1.0, so
// outputs are written only after success.
TEST(CalApiForwarding, AFailureIsTheCallsCodeAndWritesNoOutput) {
    CalRecordingSession open;
    open.device->failOnce = "readTempSensor";
    double celsius = -1.0;
    Record r;
    EXPECT_EQ(qvK47Cal_ReadTempSensor(open.handle, 0, &celsius, &r), -52003);
    EXPECT_EQ(celsius, -1.0);
    EXPECT_EQ(Payload(r.s).member("error_constant"), "Errors::internalSoftwareError");
    EXPECT_EQ(Payload(r.s).member("std_exception_what"), "device refused readTempSensor");
}

// checkedAfterSession records the order of two checks inside the export. True means the handle is
// looked up first, so an unknown handle hides the null pointer; false means the pointer is judged
// first and is reported even for an unknown handle.
struct CalNullCase {
    const char* parameter;
    bool checkedAfterSession;
    std::function<int32_t(uint64_t, qverr_Status*)> run;
};

/// One required pointer null per case (the ones before it valid).
std::vector<CalNullCase> calNullCases() {
    // Targets for the valid pointers in front of the null one. Nobody reads them, so the cases
    // share them. They are static for the same reason as the arrays in calForwards(): the lambdas
    // run after this function has returned and capture nothing.
    static uint16_t u16;
    static uint8_t u8;
    static bool b;
    static uint64_t u64;
    static double f64;
    return {
        {"impedance", true,
         [](uint64_t h, qverr_Status* s) {
             // With eight pointers null, the payload names impedance alone: the check runs in
             // parameter order and stops at the first null. The next case makes only the last one
             // null and so proves that the check reaches the end of the list.
             return qvK47Cal_ReadAfeChannelSettings(h, 0, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, s);
         }},
        {"afeGain", true,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_ReadAfeChannelSettings(h, 0, &u16, &u16, &u8, &u16, &u16, &b, &u16,
                                                    nullptr, s);
         }},
        {"temperature_C", true,
         [](uint64_t h, qverr_Status* s) { return qvK47Cal_ReadTempSensor(h, 0, nullptr, s); }},
        {"power_W", true,
         [](uint64_t h, qverr_Status* s) { return qvK47Cal_ReadPowerSensor(h, 0, nullptr, s); }},
        {"measurement_s", true,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_FetchTdcMeasurement(h, 0, nullptr, s);
         }},
        {"channels", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_ConfigureSingleRecordAcquisition(h, nullptr, 1, 0, 8, 1, s);
         }},
        {"dt", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_FetchSingleBinaryRecord(h, 0, 1, 0, 0, nullptr, nullptr, s);
         }},
        {"waveform", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_FetchSingleBinaryRecord(h, 0, 1, 0, 0, &f64, nullptr, s);
         }},
        {"overflowOccurred", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_GetAcquisitionStatus(h, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, s);
         }},
        {"numberOfSamplesWritten", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_GetAcquisitionStatus(h, &b, &b, &u64, &b, &b, &u64, nullptr, s);
         }},
        {"average", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_FetchAverage(h, 0, 0, 1, 1, nullptr, nullptr, nullptr, s);
         }},
        {"minValue", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_FetchAverage(h, 0, 0, 1, 1, &f64, &f64, nullptr, s);
         }},
        {"channelOverloadMask_enabledChannels", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_CheckChannelOverload(h, nullptr, nullptr, s);
         }},
        {"channelOverloadMask_allChannels", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_CheckChannelOverload(h, &u8, nullptr, s);
         }},
        {"hardwareRevision", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_WriteHardwareRevisionToEeprom(h, nullptr, 1, s);
         }},
        {"coefficients", false,
         [](uint64_t h, qverr_Status* s) {
             // The count is 0 as well, which the hardware objects refuse on its own. The expected
             // name coefficients shows that the pointer is judged before the count.
             return qvK47Cal_ConfigureEqualization(h, 0, nullptr, 0, s);
         }},
        {"actualOffset_V", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_CalculateVerticalOffsetDacCode(h, nullptr, nullptr, 1, 0, 0, s);
         }},
        {"dacCode_code", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_CalculateVerticalOffsetDacCode(h, &f64, nullptr, 1, 0, 0, s);
         }},
        {"nummberOfChannels", false,
         [](uint64_t h, qverr_Status* s) { return qvK47Cal_GetNumberOfChannels(h, nullptr, s); }},
        {"defaultFpgaClockRate", false,
         [](uint64_t h, qverr_Status* s) {
             return qvK47Cal_GetDefaultFpgaClockRate(h, nullptr, s);
         }},
    };
}

// Runs each case twice, first on the open session and then with kCalUnknownHandle. On the session
// the result is the null pointer code naming that parameter; with the unknown handle the case's
// checkedAfterSession decides which of the two errors wins.
TEST(CalApiFrame, ANullPointerIsNamedBeforeOrAfterTheHandleAsEachFunctionChecks) {
    CalRecordingSession open;
    for (const CalNullCase& c : calNullCases()) {
        SCOPED_TRACE(c.parameter);
        Record onSession;
        EXPECT_EQ(c.run(open.handle, &onSession), kCalNullPtr);
        EXPECT_EQ(Payload(onSession.s).member("error_constant"), "qvmxl::kErrorNULLPtr");
        EXPECT_EQ(Payload(onSession.s).member("translator"), "mxlator_qvK47API");
        EXPECT_EQ(calParameterNames(onSession.s), std::vector<std::string>{c.parameter});

        Record unknown;
        if (c.checkedAfterSession) {
            EXPECT_EQ(c.run(kCalUnknownHandle, &unknown), kCalInvalidHandle);
        } else {
            EXPECT_EQ(c.run(kCalUnknownHandle, &unknown), kCalNullPtr);
            EXPECT_EQ(calParameterNames(unknown.s), std::vector<std::string>{c.parameter});
        }
    }
    // Checked once after the loop: not one of the refused calls got as far as an operation on the
    // hardware.
    EXPECT_TRUE(open.device->calls.empty());
}

// Three rules of the status record are held here. A call runs although the record already carries
// an error; if it succeeds it returns that earlier code; if it fails it returns its own code,
// while the record keeps the first. Callers can thus chain calls through one record and look at it
// once at the end.
TEST(CalApiFrame, AnIncomingErrorDoesNotStopACallAndComesBackOnSuccess) {
    CalRecordingSession open;
    Record r;
    qverr_Status_setCode(&r.s, -52005);
    // The payload text is kept as well as the code, so a successful call that rewrote the payload
    // but left the code alone would still be noticed.
    const std::string before = r.text();
    double celsius = 0;
    EXPECT_EQ(qvK47Cal_ReadTempSensor(open.handle, 1, &celsius, &r), -52005);
    // The recorder's 31.5 proves that the reading was made and written, although the call returned
    // the old error -52005.
    EXPECT_EQ(celsius, 31.5);
    EXPECT_EQ(r.s.code, -52005);
    EXPECT_EQ(r.text(), before);

    // One record through "set; commit": the second step runs after the first failed.
    Record chain;
    open.device->failOnce = "setFilterSelect";
    EXPECT_EQ(qvK47Cal_SetFilterSelect(open.handle, 0, 1, &chain), -52003);
    // This call succeeds on the hardware, yet it returns -52003, the code left in the record by
    // the call before. The log is what tells that it ran.
    EXPECT_EQ(qvK47Cal_ConfigureTrigger(open.handle, 1, 2, 3, 4, 5, &chain), -52003);
    EXPECT_EQ(open.device->callsNamed("configureTrigger").size(), 1u);
    // A second failure is returned while the record keeps the first.
    open.device->failOnce = "checkStatus";
    Record keeps;
    qverr_Status_setCode(&keeps.s, -52005);
    EXPECT_EQ(qvK47Cal_CheckStatus(open.handle, &keeps), -52003);
    EXPECT_EQ(keeps.s.code, -52005);
}

/// The store's payload text ("" when it holds none).
std::string calStoreText(atat::ErrorStore& store) {
    // copyJSON follows the usual two steps: with no buffer it returns the size needed including
    // the terminating zero, and with a buffer it fills it. The zero lands inside the std::string
    // and is popped, so the text compares like a normal string. A cleared store yields "{}", not
    // an empty text.
    std::string text(store.copyJSON(nullptr, 0), '\0');
    if (text.empty())
        return text;
    store.copyJSON(text.data(), text.size());
    text.pop_back();
    return text;
}

// With a null status there is no record to fill, so the error has to be kept elsewhere. The first
// half makes a call fail on a valid session and finds the error in that session's own store; the
// second closes an unknown handle, where there is no session to keep it, and finds it in the
// library's store.
TEST(CalApiFrame, WithoutARecordAnErrorGoesToTheSessionsStoreElseTheLibrarys) {
    CalRecordingSession open;
    // The library's store is shared by the process, so an error left by another test would spoil
    // the check for "{}" below.
    qvK47API::calErrorStore().clear();
    open.device->failOnce = "calibrateAdc";
    EXPECT_EQ(qvK47Cal_CalibrateAdc(open.handle, nullptr), -52003);
    qvK47API::GarnelCalSession* session = nullptr;
    // findSession hands out a reference that belongs to the caller. It has to be given back with
    // releaseReference once the store has been read; CloseSession in the destructor waits for the
    // users of a session.
    qvK47API::calSessions().findSession(open.handle, session);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(Payload(calStoreText(session->getErrorStore()).c_str()).member("std_exception_what"),
              "device refused calibrateAdc");
    atat::Session::releaseReference(session);
    EXPECT_EQ(calStoreText(qvK47API::calErrorStore()), "{}");

    EXPECT_EQ(qvK47Cal_CloseSession(kCalUnknownHandle, nullptr), kCalCloseUnknown);
    EXPECT_EQ(Payload(calStoreText(qvK47API::calErrorStore()).c_str()).member("error_constant"),
              "qvmxl::kErrorInvalidDeviceSession");
    qvK47API::calErrorStore().clear();
}

// Without the reallocate callback the library has no way to grow the caller's JSON buffer. It
// therefore refuses such a record before doing anything: the caller learns -52005 only from the
// return value, since the record's code stays 0 and its json stays null, and the recorder logs
// nothing.
TEST(CalApiFrame, ARecordWithoutItsReallocateCallbackIsRefusedUntouched) {
    CalRecordingSession open;
    qverr_Status incomplete{0, 0, nullptr, nullptr};
    EXPECT_EQ(qvK47Cal_CalibrateAdc(open.handle, &incomplete), -52005);
    EXPECT_EQ(incomplete.code, 0);
    EXPECT_EQ(incomplete.json, nullptr);
    EXPECT_TRUE(open.device->calls.empty());
}

// A handle stops being valid with its first close. The second close returns kCalCloseUnknown, and
// the rows of calForwards() return kCalInvalidHandle. Those rows pass valid pointers throughout,
// so the handle is the only thing left to refuse, whichever check an export makes first.
TEST(CalApiSessions, ClosingTwiceAndCallingAClosedHandle) {
    uint64_t handle = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&handle, nullptr), 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(qvK47Cal_CloseSession(handle, nullptr), 0);

    Record second;
    EXPECT_EQ(qvK47Cal_CloseSession(handle, &second), kCalCloseUnknown);
    EXPECT_EQ(Payload(second.s).member("error_constant"), "qvmxl::kErrorInvalidDeviceSession");

    // Shared by the loop without being reset, because outputs are not examined here; it only
    // supplies valid pointers.
    CalOutputs out;
    for (const CalForward& f : calForwards()) {
        Record r;
        EXPECT_EQ(f.run(handle, &r, out), kCalInvalidHandle) << f.call;
        EXPECT_EQ(Payload(r.s).member("error_constant"), "Errors::invalidSessionHandleError");
    }
}

// An open that cannot hand back a handle would leave a session nobody can close. The number of
// sessions in the table is therefore compared before and after, and for the hardware open the
// module must not have been opened at all.
TEST(CalApiSessions, AnOpenWithoutASessionPointerOpensNothing) {
    const size_t sessions = qvK47API::calSessions().size();
    Record simulated;
    EXPECT_EQ(qvK47Cal_OpenSimulatedSession(nullptr, &simulated), kCalNullPtr);
    EXPECT_EQ(calParameterNames(simulated.s), std::vector<std::string>{"session"});

    qvtest::SimulatedModule module;
    const uint32_t fpga = module.openSession();
    Record real;
    // The FPGA session is genuine and the level 3 is valid, so the null session pointer is the
    // only thing that can be refused.
    EXPECT_EQ(qvK47Cal_OpenHardwareSession(static_cast<int32_t>(fpga), 3, nullptr, &real),
              kCalNullPtr);
    EXPECT_EQ(calParameterNames(real.s), std::vector<std::string>{"session"});
    EXPECT_EQ(module.count("open"), 0);
    EXPECT_EQ(qvK47API::calSessions().size(), sessions);
    // The FPGA session was opened by the test and stays its own to close, whatever the calibration
    // open did.
    EXPECT_EQ(QvFpgaDll_Close(fpga, QVFPGADLL_CLOSE_ATTRIBUTE), 0);
}

TEST(CalApiSessions, ClosingASessionEndsItsDeviceSession) {
    auto open = std::make_unique<CalRecordingSession>();
    // A second owner for the recorder, taken before reset() runs the destructor that closes the
    // session. The log can then be read afterwards, and it holds endSession() alone because the
    // constructor had cleared it.
    const std::shared_ptr<RecordingDevice> device = open->device;
    open.reset();
    EXPECT_EQ(device->calls, std::vector<std::string>{"endSession()"});
}

// One thread is held inside checkStatus while a second thread closes the session. The main thread
// then watches the handle disappear from the table, checks that new calls are refused, and only
// then lets the first call go on. The order of these steps matters: released too early, the call
// would end before the close had anything to wait for.
TEST(CalApiSessions, CloseWaitsForACallInFlight) {
    CalRecordingSession open;
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<bool> callDone{false};
    // The recorder runs this hook in the thread that makes the call. Operations other than
    // checkStatus pass straight through, which is needed because endSession() of the close also
    // reaches the recorder.
    open.device->onCall = [&](const std::string& name) {
        if (name != "checkStatus")
            return;
        std::unique_lock<std::mutex> l(m);
        entered = true;
        cv.notify_all();
        // Waiting gives up the mutex, so the main thread can take it to see entered and later to
        // set release. The predicate covers a wake-up without cause and a release that came first.
        cv.wait(l, [&] { return release; });
    };
    std::thread caller([&] {
        EXPECT_EQ(qvK47Cal_CheckStatus(open.handle, nullptr), 0);
        callDone = true;
    });
    {
        std::unique_lock<std::mutex> l(m);
        // The close must not start before the call is inside the hardware, or there would be no
        // call in flight to wait for.
        cv.wait(l, [&] { return entered; });
    }
    bool doneWhenClosed = false;
    std::thread closer([&] {
        EXPECT_EQ(qvK47Cal_CloseSession(open.handle, nullptr), 0);
        doneWhenClosed = callDone.load();
    });
    // Once the close took the pair out, new calls no longer find the handle.
    for (;;) {
        qvK47API::GarnelCalSession* found = nullptr;
        qvK47API::calSessions().findSession(open.handle, found);
        if (found == nullptr)
            break;
        // Each successful lookup took a reference. It is given back in the same round, since a
        // reference kept here would be one more user of the session for the close to wait on.
        atat::Session::releaseReference(found);
        std::this_thread::yield();
    }
    // Refused at once, although the close has not returned yet and the session object still serves
    // the first call. The handle is withdrawn first and the waiting comes after.
    EXPECT_EQ(qvK47Cal_CalibrateAdc(open.handle, nullptr), kCalInvalidHandle);
    {
        // release is changed under the mutex the hook waits with. Setting it without the lock
        // could fall between the hook's test of the predicate and its sleep, and the notification
        // would be lost.
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    caller.join();
    closer.join();
    EXPECT_TRUE(doneWhenClosed);
    // The device session ends after the call in flight, so endSession() has to be the last entry
    // of the log.
    EXPECT_EQ(open.device->calls.back(), "endSession()");
    // Already closed by the closer thread; 0 keeps the destructor of CalRecordingSession from
    // closing the handle again.
    open.handle = 0;
}

// Names come from a counter of the process, so this runs in a fresh one.
TEST(CalApiSessionNames, DISABLED_FirstSessionsOfAProcessAreNamedOneAndTwo) {
    // Moves the next handle to 40, so that handles and names cannot agree by chance: the sessions
    // get the handles 40 and 41 but the names "1" and "2". The names are thus counted on their
    // own.
    qvK47API::calSessions().setNextHandle(40);
    uint64_t first = 0, second = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&first, nullptr), 0);
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&second, nullptr), 0);
    EXPECT_EQ(first, 40u);
    EXPECT_EQ(second, 41u);
    for (const auto& [handle, name] : {std::pair{first, "1"}, std::pair{second, "2"}}) {
        qvK47API::GarnelCalSession* session = nullptr;
        qvK47API::calSessions().findSession(handle, session);
        ASSERT_NE(session, nullptr);
        EXPECT_STREQ(session->getName(), name);
        // The reference from findSession is given back before the close in the next statement.
        // CloseSession waits for users of the session, and here the user would be this same
        // thread.
        atat::Session::releaseReference(session);
        EXPECT_EQ(qvK47Cal_CloseSession(handle, nullptr), 0);
    }
}

// Runs the disabled test above by name in a process of its own, where the name counter has not
// been used yet, and expects the result 0. Renaming either test means changing the strings here
// too.
TEST(CalApiSessionNames, FirstSessionsOfAProcessAreNamedOneAndTwo) {
    EXPECT_EQ(testing_process::runDisabledTest("CalApiSessionNames",
                                               "FirstSessionsOfAProcessAreNamedOneAndTwo"),
              0);
}

// --- a simulated K48 --------------------------------------------------------------------

TEST(CalApiSimulated, EveryDeviceControlFunctionSucceedsAndAnswersAsTheModel) {
    // The whole test uses one simulated session and one record. Because a record keeps the first
    // error it receives, the check of r.s.code near the end covers all the calls that were given
    // it, beside their own return values.
    uint64_t h = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&h, nullptr), 0);
    const double coefficients[2] = {0.5, -0.5};
    Record r;
    EXPECT_EQ(qvK47Cal_ClearChannelOverload(h, &r), 0);
    EXPECT_EQ(qvK47Cal_SetFilterSelect(h, 1, 2, &r), 0);
    EXPECT_EQ(qvK47Cal_BlankEeprom(h, &r), 0);
    EXPECT_EQ(qvK47Cal_WriteSerialNumberToEeprom(h, 1234, &r), 0);
    EXPECT_EQ(qvK47Cal_WriteHardwareRevisionToEeprom(h, "B", 1, &r), 0);
    EXPECT_EQ(qvK47Cal_ConfigureEqualization(h, 0, coefficients, 2, &r), 0);
    EXPECT_EQ(qvK47Cal_EnableEqualization(h, 0, true, &r), 0);
    EXPECT_EQ(qvK47Cal_CheckStatus(h, &r), 0);
    EXPECT_EQ(qvK47Cal_EnableSyncPulseWrapback(h, true, &r), 0);
    EXPECT_EQ(qvK47Cal_MakeSynxCoarseAdjustment(h, 1, 2, &r), 0);
    EXPECT_EQ(qvK47Cal_CommitPhaseDacAdjustment(h, true, 1e-12, &r), 0);
    EXPECT_EQ(qvK47Cal_CommitDigitalSclkAdjustment(h, 3, &r), 0);
    EXPECT_EQ(qvK47Cal_ConfigureSystemLevelHealthPulse(h, 0, 1, &r), 0);
    EXPECT_EQ(qvK47Cal_ConfigureTrigger(h, 1, 0, 10, -10, 1, &r), 0);

    // Both masks start at 0xAA, so the expected 0 must have been written by the call and cannot be
    // left over from the initial value.
    uint8_t enabled = 0xAA, all = 0xAA;
    EXPECT_EQ(qvK47Cal_CheckChannelOverload(h, &enabled, &all, &r), 0);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(all, 0);

    // A second simulated K48, made only to ask its capabilities. The rate the session reports is
    // compared with the model's own value, so no number has to be repeated in the test.
    const auto model = qvK47API::createSimulated(QVK47_PRODUCT_ID_K48)->getDevCaps();
    int32_t channels = 0;
    EXPECT_EQ(qvK47Cal_GetNumberOfChannels(h, &channels, &r), 0);
    EXPECT_EQ(channels, 2); // every model of the family has two
    double clockRate = 0;
    EXPECT_EQ(qvK47Cal_GetDefaultFpgaClockRate(h, &clockRate, &r), 0);
    EXPECT_EQ(clockRate, model->getDefaultFpgaClockRate());

    // On a simulated session an acceptable calculation succeeds but writes neither output: the
    // values -7 and 77 put in beforehand are still there. Code that uses the result must not take
    // the return value 0 as proof that the outputs were filled; the numbers are checked on the
    // module in OffsetDacCodeIsComputedWithinTheDacsRange.
    double actual = -7.0;
    uint16_t code = 77;
    EXPECT_EQ(qvK47Cal_CalculateVerticalOffsetDacCode(h, &actual, &code, 1000, 100, 0.5, &r), 0);
    EXPECT_EQ(actual, -7.0);
    EXPECT_EQ(code, 77);

    // The simulated model answers with fixed readings, 25.0 and 38.25, so they can be compared
    // exactly.
    double celsius = 0, watts = 0;
    EXPECT_EQ(qvK47Cal_ReadTempSensor(h, 0, &celsius, &r), 0);
    EXPECT_EQ(celsius, 25.0);
    EXPECT_EQ(qvK47Cal_ReadPowerSensor(h, 0, &watts, &r), 0);
    EXPECT_EQ(watts, 38.25);
    EXPECT_EQ(r.s.code, 0) << r.text();
    EXPECT_EQ(qvK47Cal_CloseSession(h, nullptr), 0);
}

// --- real hardware over the simulated module -----------------------------------------------

class CalApiReal : public ::testing::Test {
protected:
    // The product is a parameter so that a derived fixture can run the same set-up on another
    // model, as CalApiRealK48 does. Limits that depend on the model, such as that of the digital
    // clock adjustment, differ between the two.
    explicit CalApiReal(uint32_t product = QVK47_PRODUCT_ID_K47) : module(product) {}
    // Two sessions are stacked: the FPGA session on the simulated module comes first, and the
    // calibration session is opened on top of it with level 3. The status is null because there is
    // nothing to inspect if the open fails.
    void SetUp() override {
        fpga = module.openSession();
        ASSERT_EQ(qvK47Cal_OpenHardwareSession(static_cast<int32_t>(fpga), 3, &handle, nullptr), 0);
    }
    // Closes in the reverse order: first the calibration session, which uses the FPGA session,
    // then the FPGA session itself. A test that has closed the calibration session sets handle to
    // 0 to skip the first step.
    void TearDown() override {
        if (handle != 0) {
            EXPECT_EQ(qvK47Cal_CloseSession(handle, nullptr), 0);
        }
        EXPECT_EQ(QvFpgaDll_Close(fpga, QVFPGADLL_CLOSE_ATTRIBUTE), 0);
    }
    // Reads the simulated module's EEPROM directly instead of through the calibration API, so a
    // test sees the bytes that were really stored and not what the API believes it wrote.
    std::vector<uint8_t> eeprom(uint64_t offset, uint64_t count) const {
        std::vector<uint8_t> bytes(count);
        EXPECT_EQ(qvsim_readWindow(module.resource(), "eepromWindow", offset, bytes.data(), count),
                  0);
        return bytes;
    }

    qvtest::SimulatedModule module;
    uint32_t fpga = 0;
    uint64_t handle = 0;
};

// The caller opened the FPGA session and keeps it. The close therefore ends the device session it
// began, one begin for one end, and closes whatever it opened on the module, but calls neither
// QvFpgaDll_Close nor a download. The FPGA session is then closed by TearDown, which would fail if
// it were already gone.
TEST_F(CalApiReal, ClosingLeavesTheCallersFpgaSessionOpen) {
    EXPECT_EQ(module.count("beginSession"), 1);
    EXPECT_EQ(qvK47Cal_CloseSession(handle, nullptr), 0);
    handle = 0;
    EXPECT_EQ(module.count("endSession"), 1);
    EXPECT_EQ(module.count("QvFpgaDll_Close"), 0);
    EXPECT_EQ(module.count("QvFpgaDll_Download"), 0);
    EXPECT_EQ(module.count("open"), module.count("close"));
}

// 65539 is 65536 + 3: cut to 16 bits it would look like the valid level 3, so the level has to be
// judged at its full width. SetUp has already opened the module, hence the comparison with a count
// taken beforehand rather than with 0.
TEST_F(CalApiReal, ALevelOutsideZeroToFiveIsRefusedBeforeAnythingIsAttached) {
    for (int32_t level : {6, -1, 65539}) {
        SCOPED_TRACE(level);
        const int64_t opens = module.count("open");
        uint64_t other = 99;
        Record r;
        EXPECT_EQ(qvK47Cal_OpenHardwareSession(static_cast<int32_t>(fpga), level, &other, &r),
                  -52005);
        EXPECT_EQ(other, 99u);
        EXPECT_EQ(module.count("open"), opens);
    }
}

TEST_F(CalApiReal, HardwareRevisionIsOneCapitalLetter) {
    for (const char* letter : {"A", "Z"}) {
        Record r;
        EXPECT_EQ(qvK47Cal_WriteHardwareRevisionToEeprom(handle, letter, 1, &r), 0) << r.text();
        // The letter is stored as its single character code at offset 0x202A, 0x41 for A and 0x5A
        // for Z.
        EXPECT_EQ(eeprom(0x202A, 1), std::vector<uint8_t>{static_cast<uint8_t>(*letter)});
    }
    // A small letter and a text of two letters break the same rule and get the same code and
    // comment. The empty text below is a case of its own with -52003, so the length 0 is caught
    // separately from the test of the letter.
    for (const auto& [text, length] : {std::pair{"a", 1u}, std::pair{"AB", 2u}}) {
        SCOPED_TRACE(text);
        Record r;
        EXPECT_EQ(qvK47Cal_WriteHardwareRevisionToEeprom(handle, text, length, &r), -52005);
        EXPECT_EQ(calComments(r.s), std::vector<std::string>{kCalRevisionComment});
    }
    Record empty;
    EXPECT_EQ(qvK47Cal_WriteHardwareRevisionToEeprom(handle, "A", 0, &empty), -52003);
    EXPECT_EQ(Payload(empty.s).member("error_constant"), "Errors::internalSoftwareError");
    // Z was the last accepted letter. The refused writes in between have left it in place.
    EXPECT_EQ(eeprom(0x202A, 1), std::vector<uint8_t>{'Z'});

    // With the EEPROM window write-protected, C cannot replace the stored Z. The argument itself
    // is valid, so the call has to notice that the byte did not take, and it answers with
    // kCalEepromInvalid instead of success.
    ASSERT_EQ(qvsim_setWindowWriteProtected(module.resource(), "eepromWindow", 1), 0);
    Record differs;
    EXPECT_EQ(qvK47Cal_WriteHardwareRevisionToEeprom(handle, "C", 1, &differs), kCalEepromInvalid);
}

// The second output is the offset the rounded code really gives, not the one asked for. Wanted
// 0.0004 V gives 0.4 + 100 = 100.4, rounded to the code 100, and (100 - 100) / 1000 is 0 V. Wanted
// 0.5 V lands exactly on the code 600 and comes back as 0.5.
TEST_F(CalApiReal, OffsetDacCodeIsComputedWithinTheDacsRange) {
    struct Case {
        double wanted;
        uint16_t code;
        double actual;
    };
    // round(wanted x 1000 + 100); actual = (code - 100) / 1000.
    for (const Case& c : {Case{0.5, 600, 0.5}, Case{0.0004, 100, 0.0}}) {
        double actual = -1;
        uint16_t code = 0;
        Record r;
        EXPECT_EQ(qvK47Cal_CalculateVerticalOffsetDacCode(handle, &actual, &code, 1000, 100,
                                                          c.wanted, &r),
                  0)
            << r.text();
        EXPECT_EQ(code, c.code);
        EXPECT_DOUBLE_EQ(actual, c.actual);
    }
    // Both wanted offsets are finite numbers, so it is the resulting code that is refused, with
    // kCalSoftwareFault; arguments that are not finite get -52005 in a later test. The outputs
    // must keep their -1 and 7.
    for (double wanted : {100.0, -1.0}) { // codes 100100 and -900, outside 16 bits
        double actual = -1;
        uint16_t code = 7;
        Record r;
        EXPECT_EQ(
            qvK47Cal_CalculateVerticalOffsetDacCode(handle, &actual, &code, 1000, 100, wanted, &r),
            kCalSoftwareFault);
        EXPECT_EQ(calComments(r.s), std::vector<std::string>{"Invalid Dac Code Result"});
        EXPECT_EQ(actual, -1);
        EXPECT_EQ(code, 7);
    }
}

/// The payload's usage entries as "usage=value", in order.
std::vector<std::string> calUsages(const qverr_Status& status) {
    // Only entries of type usage are taken, so comments and other members do not disturb the
    // comparison. Because order and number of the entries count, a test that compares the whole
    // list also notices an additional entry.
    std::vector<std::string> usages;
    for (const testing_payload::Entry& e : Payload(status).entries())
        if (e.type == "usage")
            usages.push_back(e.usage + "=" + e.value);
    return usages;
}

/// The value of the payload's first usage entry of kind `usage` as a number (NaN when absent).
double calUsageNumber(const qverr_Status& status, const char* usage) {
    // NaN is unequal to everything, itself included. A missing entry therefore makes both
    // EXPECT_EQ and EXPECT_NEAR on the result fail, and no separate test for its presence is
    // needed.
    for (const testing_payload::Entry& e : Payload(status).entries())
        if (e.usage == usage)
            return std::stod(e.value);
    return std::nan("");
}

// For finite arguments whose encoded value does not fit its field. It is distinct from -52005,
// which the tests expect for values that are no number and for channels, counts and modes that do
// not exist.
constexpr int32_t kCalValueOutOfRange = static_cast<int32_t>(0xBFFA0010);
// The request codes by which the simulated module files what the driver sent. The tests use them
// to read the last input of a request back and compare its bytes.
constexpr uint32_t kCalTempThresholdRequest = 0x80200160;
constexpr uint32_t kCalPowerThresholdRequest = 0x80200161;
constexpr uint32_t kCalDigitalSclkRequest = 0xC0200157;
constexpr uint32_t kCalEqualizationRecord = 0xC020013F;

// Copies the input of the last such request into a T, which must have the layout the driver sends,
// such as uint16_t for a threshold. The module returns the length it has, and a shorter input than
// T fails the expectation. A longer one passes, and only its beginning is compared.
template <class T> T calLastInput(const qvtest::SimulatedModule& module, uint32_t request) {
    T value{};
    EXPECT_GE(qvsim_lastRequestInput(module.resource(), request, &value, sizeof value),
              sizeof value);
    return value;
}

// Each case first sends a known good threshold and then the one under test. A refused threshold
// must leave three things as they were: the number of sends, the last input of the request, and so
// the limit in force. Zero in sent is a real code; -1 marks the cases where nothing goes out.
TEST_F(CalApiReal, ThresholdsWhoseCodeDoesNotFitTheFieldAreRefusedAndNothingIsSent) {
    struct Case {
        bool temperature;
        double threshold;
        int32_t code;  ///< expected result
        int32_t sent;  ///< code the module receives; -1 when nothing is sent
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Temperature code = trunc((t + 273.15) x 4096 / 503.975): 7790 -> 65532.34, 7791 ->
    // 65540.47, 8000 -> 67239.09, -273.2 -> -0.41, -274 -> -6.91. Power code = trunc(W x 100).
    const Case cases[] = {
        {true, 7790.0, 0, 65532},     {true, 7791.0, kCalValueOutOfRange, -1},
        {true, 8000.0, kCalValueOutOfRange, -1}, {true, -273.2, 0, 0},
        {true, -274.0, kCalValueOutOfRange, -1}, {true, 1e300, kCalValueOutOfRange, -1},
        {true, -1e300, kCalValueOutOfRange, -1}, {true, nan, -52005, -1},
        {true, inf, -52005, -1},      {true, -inf, -52005, -1},
        {false, 655.35, 0, 65535},    {false, 700.0, kCalValueOutOfRange, -1},
        {false, -1.0, kCalValueOutOfRange, -1}, {false, 1e300, kCalValueOutOfRange, -1},
        {false, nan, -52005, -1},     {false, -inf, -52005, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.temperature ? "temperature " : "power ")
                                        << c.threshold);
        const uint32_t request = c.temperature ? kCalTempThresholdRequest
                                               : kCalPowerThresholdRequest;
        // Lets the loop treat both functions alike. They differ only in the request code, the
        // scale and the name under which the module counts the send.
        const auto call = [&](double threshold, qverr_Status* s) {
            return c.temperature ? qvK47Cal_ChangeTempThreshold(handle, threshold, s)
                                 : qvK47Cal_ChangePowerThreshold(handle, threshold, s);
        };
        // A known code first, so that a refused call is seen to send nothing.
        ASSERT_EQ(call(c.temperature ? 85.0 : 12.345, nullptr), 0);
        const uint16_t before = calLastInput<uint16_t>(module, request);
        // The known thresholds encode as (85 + 273.15) x 4096 / 503.975 = 2910.8, cut to 2910, and
        // 12.345 x 100 = 1234.5, cut to 1234. Rounding instead of cutting would fail here already.
        ASSERT_EQ(before, c.temperature ? 2910 : 1234);
        const std::string method = c.temperature ? "changeTempThreshold" : "changePowerThreshold";
        const int64_t sends = module.count(method.c_str());

        Record r;
        EXPECT_EQ(call(c.threshold, &r), c.code) << r.text();
        // An accepted threshold ends here: the checks further down concern refusals only. The case
        // -273.2 belongs to the accepted ones because its -0.41 is cut to 0 before the range is
        // judged.
        if (c.sent >= 0) {
            EXPECT_EQ(calLastInput<uint16_t>(module, request), c.sent);
            continue;
        }
        EXPECT_EQ(module.count(method.c_str()), sends);
        EXPECT_EQ(calLastInput<uint16_t>(module, request), before);
        EXPECT_EQ(calParameterNames(r.s), std::vector<std::string>{"threshold"});
        // Only finite thresholds that are out of range carry numbers in the payload that are
        // compared: the value refused and the two limits. For NaN and the infinities the test asks
        // for the parameter name alone.
        if (c.code == kCalValueOutOfRange) {
            EXPECT_EQ(calUsageNumber(r.s, "kUsageTypeInvalidValue"), c.threshold);
            // The thresholds of the codes 0 and 65535 (the payload keeps a few digits).
            EXPECT_NEAR(calUsageNumber(r.s, "kUsageTypeMinValue"), c.temperature ? -273.15 : 0.0,
                        1e-3);
            // The upper limit is the formula turned round for the code 65535: 65535 x 503.975 /
            // 4096 - 273.15 is about 7790.33 degrees, which is why 7790 passes and 7791 does not.
            // For the power it is 65535 / 100 = 655.35.
            EXPECT_NEAR(calUsageNumber(r.s, "kUsageTypeMaxValue"),
                        c.temperature ? 65535 * 503.975 / 4096 - 273.15 : 655.35, 1e-3);
        }
    }
}

// A simulated session has no module that could show what was sent, so the result code and the
// payload are all there is to compare. The cases stand on both sides of each limit.
TEST(CalApiSimulated, ThresholdsWhoseCodeDoesNotFitTheFieldAreRefusedAsOnTheModule) {
    // The codes as above: temperature 7790 -> 65532.34, 7791 -> 65540.47, -274 -> -6.91;
    // power 655.35 -> 65535, 700 -> 70000, -1 -> -100.
    struct Case {
        bool temperature;
        double threshold;
        int32_t code;
    };
    const Case cases[] = {
        {true, 7790.0, 0},  {true, 7791.0, kCalValueOutOfRange},  {true, -274.0, kCalValueOutOfRange},
        {false, 655.35, 0}, {false, 700.0, kCalValueOutOfRange}, {false, -1.0, kCalValueOutOfRange},
    };
    uint64_t h = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&h, nullptr), 0);
    // Accepted and refused thresholds alternate on one session, so a refusal that spoiled the
    // session would make the next accepted case fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.temperature ? "temperature " : "power ")
                                        << c.threshold);
        Record r;
        EXPECT_EQ(c.temperature ? qvK47Cal_ChangeTempThreshold(h, c.threshold, &r)
                                : qvK47Cal_ChangePowerThreshold(h, c.threshold, &r),
                  c.code)
            << r.text();
        if (c.code != 0) {
            EXPECT_EQ(calParameterNames(r.s), std::vector<std::string>{"threshold"});
            EXPECT_EQ(calUsageNumber(r.s, "kUsageTypeInvalidValue"), c.threshold);
        }
    }
    EXPECT_EQ(qvK47Cal_CloseSession(h, nullptr), 0);
}

TEST_F(CalApiReal, ADigitalClockAdjustmentWhoseStepsDoNotFitSixteenBitsIsRefused) {
    // K47: six steps of the adjustment clock per sample clock; 65535 / 6 = 10922.
    Record r;
    // The largest adjustment that fits: 10922 x 6 = 65532, which is what the module receives. One
    // more would be 65538.
    ASSERT_EQ(qvK47Cal_CommitDigitalSclkAdjustment(handle, 10922, &r), 0) << r.text();
    EXPECT_EQ(calLastInput<uint16_t>(module, kCalDigitalSclkRequest), 65532);
    // Cut to 16 bits these products would look harmless: 10923 x 6 = 65538 becomes 2 and 21846 x 6
    // = 131076 becomes 4. The refusal therefore has to come from the adjustment before the
    // multiplication result is narrowed, and the payload gives 10922 as the largest value.
    for (uint32_t adjustment : {10923u, 21846u, 4294967295u}) {
        SCOPED_TRACE(adjustment);
        const int64_t sends = module.count("commitDigitalSclkAdjustment");
        Record refused;
        EXPECT_EQ(qvK47Cal_CommitDigitalSclkAdjustment(handle, adjustment, &refused),
                  kCalValueOutOfRange);
        EXPECT_EQ(module.count("commitDigitalSclkAdjustment"), sends);
        EXPECT_EQ(calUsages(refused.s),
                  (std::vector<std::string>{"kUsageTypeParameterName=adjustment",
                                            "kUsageTypeInvalidValue=" + std::to_string(adjustment),
                                            "kUsageTypeMaxValue=10922"}));
    }
    // The last accepted value is still the one the module has. The adjustment of 5 after it, sent
    // as 5 x 6 = 30, shows that the session goes on working.
    EXPECT_EQ(calLastInput<uint16_t>(module, kCalDigitalSclkRequest), 65532);
    ASSERT_EQ(qvK47Cal_CommitDigitalSclkAdjustment(handle, 5, &r), 0) << r.text();
    EXPECT_EQ(calLastInput<uint16_t>(module, kCalDigitalSclkRequest), 30);
}

TEST_F(CalApiReal, AnInputAttenuationWiderThanItsByteIsRefusedAndNothingIsSent) {
    // The front end's record keeps the attenuation in one byte: 255 is the largest.
    const auto set = [](uint64_t h, uint16_t attenuation, qverr_Status* s) {
        // Apart from the attenuation the settings are fixed and valid, so a refusal can only
        // concern that argument.
        return qvK47Cal_SetAfeChannelSettings(h, 1, 0, 1, 5, 1234, attenuation, 0, 40000, 7, s);
    };
    // Reads the setting back through the API, which needs all eight pointers; only the attenuation
    // is of interest. The handle is a parameter, like that of set.
    const auto attenuationOf = [](uint64_t h) {
        uint16_t impedance = 0, coupling = 0, compensation = 0, attenuation = 0, offsetDac = 0,
                 gain = 0;
        uint8_t bandwidth = 0;
        bool acPath = false;
        EXPECT_EQ(qvK47Cal_ReadAfeChannelSettings(h, 1, &impedance, &coupling, &bandwidth,
                                                  &compensation, &attenuation, &acPath, &offsetDac,
                                                  &gain, nullptr),
                  0);
        return attenuation;
    };
    Record r;
    ASSERT_EQ(set(handle, 255, &r), 0) << r.text();
    ASSERT_EQ(attenuationOf(handle), 255);
    uint64_t simulated = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&simulated, nullptr), 0);
    // Cut to one byte, 256 would become 0, 257 would become 1 and 65535 would become 255. The last
    // equals the value already set, so reading back could not expose it; the result code and the
    // unchanged count of sends do.
    for (uint16_t attenuation : {uint16_t{256}, uint16_t{257}, uint16_t{65535}}) {
        SCOPED_TRACE(attenuation);
        const std::vector<std::string> usages = {
            "kUsageTypeParameterName=inputAttenuation",
            "kUsageTypeInvalidValue=" + std::to_string(attenuation), "kUsageTypeMaxValue=255"};
        const int64_t sends = module.count("setAfeChannelSettings");
        Record refused;
        EXPECT_EQ(set(handle, attenuation, &refused), kCalValueOutOfRange);
        EXPECT_EQ(calUsages(refused.s), usages);
        EXPECT_EQ(module.count("setAfeChannelSettings"), sends);
        EXPECT_EQ(attenuationOf(handle), 255);
        // A simulated session refuses it alike.
        Record alike;
        EXPECT_EQ(set(simulated, attenuation, &alike), kCalValueOutOfRange);
        EXPECT_EQ(calUsages(alike.s), usages);
    }
    EXPECT_EQ(qvK47Cal_CloseSession(simulated, nullptr), 0);
}

constexpr uint32_t kCalSynxDividersRequest = 0xC020012E;
constexpr uint32_t kCalChannelEnableRecord = 0xC0200111;
constexpr uint32_t kCalAveragingResult = 0xC0200135;
constexpr const char* kCalTimeoutComment =
    "a time-out in milliseconds: 0 to 2147483647, or 4294967295 to wait without limit";
constexpr const char* kCalSynxSumComment =
    "first + second is the Synx divisor: their sum must not exceed 4294967295";

// The time-out is judged against what the engine can wait for, before any request goes to the
// driver. Both the module and a simulated session are asked, first with three limits that are
// refused and then with three that are accepted. Running the accepted ones last also shows that
// the refusals left the acquired record intact.
TEST_F(CalApiReal, AFetchTimeOutTheEngineCannotWaitIsRefusedAndNothingIsSent) {
    // One acquired record of channel 0, so that an accepted fetch has samples to copy.
    const uint32_t channel[] = {0};
    ASSERT_EQ(qvK47Cal_ConfigureSingleRecordAcquisition(handle, channel, 1, 0, 1000, 1, nullptr),
              0);
    ASSERT_EQ(qvK47Cal_InitiateAcquisition(handle, nullptr), 0);
    bool overflow = false, done = false, started = false, triggered = false;
    uint64_t records = 0, triggerSample = 0, written = 0;
    // Bounded at 1000 polls so that an acquisition that does not finish fails the assertion below
    // instead of hanging the test.
    for (int i = 0; i < 1000 && !done; ++i) {
        ASSERT_EQ(qvK47Cal_GetAcquisitionStatus(handle, &overflow, &done, &records, &started,
                                                &triggered, &triggerSample, &written, nullptr),
                  0);
    }
    ASSERT_TRUE(done);
    uint64_t simulated = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&simulated, nullptr), 0);
    // Ten samples asked for; the two behind them guard the caller's array.
    using Waveform = std::array<int16_t, 12>;
    // Returns an array filled with a recognisable pattern. Comparing with a second fresh()
    // afterwards checks all twelve elements at once, the two guards included.
    const auto fresh = [] {
        Waveform waveform;
        waveform.fill(0x7777);
        return waveform;
    };
    // The engine waits in signed 32-bit milliseconds; 4294967295 is the wait without limit.
    for (uint32_t limit : {0x80000000u, 0xC0000000u, 0xFFFFFFFEu}) {
        // Read as signed 32-bit numbers these limits are negative: 0x80000000 is -2147483648 and
        // 0xFFFFFFFE is -2. Only 0xFFFFFFFF, which would be -1, has a meaning of its own and is
        // accepted further down.
        SCOPED_TRACE(limit);
        const std::vector<std::string> usages = {"kUsageTypeParameterName=fetchLimit",
                                                 "kUsageTypeInvalidValue=" + std::to_string(limit),
                                                 "kUsageTypeMaxValue=2147483647"};
        // The log still holds the requests of the acquisition and of earlier rounds. Cleared here,
        // an empty list of driver requests after the call means that this call sent nothing.
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        Waveform waveform = fresh();
        double dt = -1;
        Record refused;
        EXPECT_EQ(qvK47Cal_FetchSingleBinaryRecord(handle, 0, 10, 0, limit, &dt, waveform.data(),
                                                   &refused),
                  kCalValueOutOfRange);
        EXPECT_EQ(calUsages(refused.s), usages);
        EXPECT_EQ(calComments(refused.s), std::vector<std::string>{kCalTimeoutComment});
        EXPECT_TRUE(qvtest::driverRequests(module).empty());
        EXPECT_EQ(dt, -1);
        EXPECT_EQ(waveform, fresh());
        Record alike;
        EXPECT_EQ(qvK47Cal_FetchSingleBinaryRecord(simulated, 0, 10, 0, limit, &dt,
                                                   waveform.data(), &alike),
                  kCalValueOutOfRange);
        EXPECT_EQ(calUsages(alike.s), usages);
    }
    // The edges of the accepted range: no waiting, the largest signed value and the wait without
    // limit. The record is complete already, so even the limit 0 finds its samples and the
    // unlimited wait returns at once.
    for (uint32_t limit : {0u, 2147483647u, 4294967295u}) {
        SCOPED_TRACE(limit);
        Waveform waveform = fresh();
        double dt = 0;
        Record r;
        ASSERT_EQ(qvK47Cal_FetchSingleBinaryRecord(handle, 0, 10, 0, limit, &dt, waveform.data(),
                                                   &r),
                  0)
            << r.text();
        // The module's samples of channel 0 in record 0: 7 i as a signed byte.
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(waveform[i], static_cast<int8_t>(static_cast<uint8_t>(7 * i))) << i;
        // Ten samples were asked for, so the two elements behind them must still hold the pattern.
        EXPECT_EQ(waveform[10], 0x7777);
        EXPECT_EQ(waveform[11], 0x7777);
        EXPECT_EQ(qvK47Cal_FetchSingleBinaryRecord(simulated, 0, 10, 0, limit, &dt,
                                                   waveform.data(), nullptr),
                  0);
    }
    EXPECT_EQ(qvK47Cal_CloseSession(simulated, nullptr), 0);
}

TEST_F(CalApiReal, ASingleRecordLongerThanTheEngineTakesIsRefusedAndNothingIsSent) {
    const uint32_t channel[] = {0};
    // Lengths that need more than 32 bits. Cut to 32 bits, 2^32 would become 0 and the largest
    // 64-bit value would become 0xFFFFFFFF, so the check has to be made on the full 64-bit
    // argument.
    for (uint64_t length : {uint64_t{1} << 32, ~uint64_t{0}}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        Record r;
        EXPECT_EQ(qvK47Cal_ConfigureSingleRecordAcquisition(handle, channel, 1, 0, length, 1, &r),
                  static_cast<int32_t>(0xBFFA811Au));
        EXPECT_NE(r.text().find("qvmrecacq_errors::kErrorTooManyRecordSamples"),
                  std::string::npos)
            << r.text();
        EXPECT_TRUE(qvtest::driverRequests(module).empty());
    }
    // The longest record the engine takes gets past the argument rules to the memory check.
    Record r;
    // Still an error, but a different one: 0xBFFA8108 instead of 0xBFFA811A. The change of code
    // marks the exact border between a length the engine cannot express and a record that merely
    // does not fit into the memory.
    EXPECT_EQ(qvK47Cal_ConfigureSingleRecordAcquisition(handle, channel, 1, 0, 0xFFFFFFFF, 1, &r),
              static_cast<int32_t>(0xBFFA8108u))
        << r.text();
    Record normal;
    // An ordinary length is accepted after the refusals, with the same channel and decimation, so
    // only the length can have been the reason for them.
    EXPECT_EQ(qvK47Cal_ConfigureSingleRecordAcquisition(handle, channel, 1, 0, 1000, 1, &normal),
              0)
        << normal.text();
}

TEST_F(CalApiReal, SynxDividersWhoseSumDoesNotFitThirtyTwoBitsAreRefusedAndNothingIsSent) {
    uint64_t simulated = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&simulated, nullptr), 0);
    using Dividers = std::array<uint32_t, 2>;
    // The first three pairs add up to exactly 4294967295, the largest sum allowed, with the weight
    // on either side or shared. The pair 3 and 5 comes last on purpose: it is what the module
    // holds while the refused pairs are tried.
    for (const Dividers& fits : {Dividers{0xFFFFFFFFu, 0}, Dividers{0, 0xFFFFFFFFu},
                                 Dividers{0x80000000u, 0x7FFFFFFFu}, Dividers{3, 5}}) {
        SCOPED_TRACE(testing::Message() << fits[0] << " " << fits[1]);
        Record r;
        ASSERT_EQ(qvK47Cal_ConfigureSynxDividers(handle, fits[0], fits[1], &r), 0) << r.text();
        // Both dividers are compared in their order, so exchanging them on the way to the module
        // would be noticed with every pair here.
        EXPECT_EQ(calLastInput<Dividers>(module, kCalSynxDividersRequest), fits);
        EXPECT_EQ(qvK47Cal_ConfigureSynxDividers(simulated, fits[0], fits[1], nullptr), 0);
    }
    for (const Dividers& wide :
         {Dividers{0xFFFFFFFFu, 1}, Dividers{1, 0xFFFFFFFFu}, Dividers{0x80000000u, 0x80000000u},
          Dividers{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(testing::Message() << wide[0] << " " << wide[1]);
        // The largest second divider that the first leaves room for.
        const std::vector<std::string> usages = {
            "kUsageTypeParameterName=second", "kUsageTypeInvalidValue=" + std::to_string(wide[1]),
            "kUsageTypeMaxValue=" + std::to_string(uint64_t{0xFFFFFFFFu} - wide[0])};
        // The refusal blames the second divider and gives what the first leaves for it: 0 beside
        // 4294967295, and 2147483647 beside 2147483648. The sum must be formed in more than 32
        // bits, since 4294967295 + 1 would otherwise wrap to 0 and pass.
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        Record refused;
        EXPECT_EQ(qvK47Cal_ConfigureSynxDividers(handle, wide[0], wide[1], &refused),
                  kCalValueOutOfRange);
        EXPECT_EQ(calUsages(refused.s), usages);
        EXPECT_EQ(calComments(refused.s), std::vector<std::string>{kCalSynxSumComment});
        EXPECT_TRUE(qvtest::driverRequests(module).empty());
        // The request the module saw last is still the accepted pair 3 and 5, which confirms from
        // the module's side that nothing was sent.
        EXPECT_EQ(calLastInput<Dividers>(module, kCalSynxDividersRequest), (Dividers{3, 5}));
        Record alike;
        EXPECT_EQ(qvK47Cal_ConfigureSynxDividers(simulated, wide[0], wide[1], &alike),
                  kCalValueOutOfRange);
        EXPECT_EQ(calUsages(alike.s), usages);
    }
    EXPECT_EQ(qvK47Cal_CloseSession(simulated, nullptr), 0);
}

TEST_F(CalApiReal, AnAverageOfAChannelTheModelLacksIsRefusedBeforeAnythingIsSent) {
    // K47 has channels 0 and 1; the channel becomes a bit of the 16-bit enable mask.
    for (uint8_t channel : {uint8_t{2}, uint8_t{15}, uint8_t{16}, uint8_t{255}}) {
        SCOPED_TRACE(int{channel});
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        // Three different marks, so that an output written by mistake, or two exchanged, can be
        // told apart.
        double average = -1, maxValue = -2, minValue = -3;
        Record r;
        EXPECT_EQ(qvK47Cal_FetchAverage(handle, channel, 0, 1000, 7, &average, &maxValue,
                                        &minValue, &r),
                  -52005);
        EXPECT_EQ(calParameterNames(r.s), std::vector<std::string>{"channel"});
        EXPECT_EQ(Payload(r.s).member("error_constant"), "qvapalerr_invalidParameter");
        EXPECT_TRUE(qvtest::driverRequests(module).empty());
        EXPECT_EQ(average, -1);
        EXPECT_EQ(maxValue, -2);
        EXPECT_EQ(minValue, -3);
    }
    // Sum -500 of 100 samples; extremes whose upper bytes are 0x7F and 0x80.
    struct {
        int64_t sum, count;
        uint16_t maximum, minimum;
    } const answer{-500, 100, 0x7F80, 0x8040};
    // The length is given as 20 bytes: two 8-byte numbers and two 2-byte extremes. sizeof answer
    // would also count the padding that aligns the struct to 8 bytes.
    ASSERT_EQ(qvsim_setResponse(module.resource(), kCalAveragingResult, &answer, 20), 0);
    double average = 0, maxValue = 0, minValue = 0;
    Record r;
    ASSERT_EQ(qvK47Cal_FetchAverage(handle, 1, 0, 1000, 7, &average, &maxValue, &minValue, &r), 0)
        << r.text();
    // The average is the sum divided by the count, -500 / 100 = -5. Of the extremes only the upper
    // byte counts, as a signed number: 0x7F80 gives 127 and 0x8040 gives -128, and the lower bytes
    // 0x80 and 0x40 do not matter.
    EXPECT_EQ(average, -5.0);
    EXPECT_EQ(maxValue, 127.0);
    EXPECT_EQ(minValue, -128.0);
    uint8_t enable[6] = {};
    // Reads the channel enable record back to see the mask the fetch really sent. The mask lies in
    // bytes 2 and 3, low byte first, and is put together for the comparison.
    ASSERT_EQ(qvsim_readRecord(module.resource(), kCalChannelEnableRecord, 0, 1, enable, 6), 6u);
    EXPECT_EQ(enable[2] | enable[3] << 8, 0b10); // the mask: channel 1 alone
}

// The payload has to name the argument that is to blame. An argument that is not finite is blamed
// before the result is looked at: with gain 0 and an infinite wanted offset the name is
// wantedOffset_V, although the gain alone would have been refused too.
TEST_F(CalApiReal, AnOffsetDacCalculationWithoutAFiniteResultIsRefusedNamingTheArgument) {
    struct Case {
        double gain, offset, wanted;
        const char* parameter;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Gain 0 puts round(offset) in range but (code - offset) / 0 has no value; 1e-320 makes
    // the quotient overflow.
    for (const Case& c : {Case{0.0, 100.0, 0.5, "gain"}, Case{0.0, 100.4, 0.5, "gain"},
                          Case{1e-320, 100.4, 0.0, "gain"}, Case{nan, 100.0, 0.5, "gain"},
                          Case{inf, 100.0, 0.0, "gain"}, Case{1000.0, nan, 0.5, "offset"},
                          Case{1000.0, -inf, 0.5, "offset"},
                          Case{1000.0, 100.0, nan, "wantedOffset_V"},
                          Case{0.0, 100.0, inf, "wantedOffset_V"}}) {
        // Worked cases: gain 0 with offset 100 gives the code 100 and then 0 / 0, which is NaN;
        // with offset 100.4 it gives -0.4 / 0, an infinity; and -0.4 / 1e-320 is beyond the range
        // of a double. All three count as a fault of the gain.
        SCOPED_TRACE(testing::Message() << c.gain << " " << c.offset << " " << c.wanted);
        double actual = -1;
        uint16_t code = 7;
        Record r;
        EXPECT_EQ(qvK47Cal_CalculateVerticalOffsetDacCode(handle, &actual, &code, c.gain,
                                                          c.offset, c.wanted, &r),
                  -52005);
        EXPECT_EQ(calParameterNames(r.s), std::vector<std::string>{c.parameter});
        EXPECT_EQ(actual, -1);
        EXPECT_EQ(code, 7);
    }
    // The same call with ordinary arguments works afterwards: 0.5 x 1000 + 100 = 600, and (600 -
    // 100) / 1000 = 0.5.
    double actual = -1;
    uint16_t code = 7;
    EXPECT_EQ(qvK47Cal_CalculateVerticalOffsetDacCode(handle, &actual, &code, 1000, 100, 0.5,
                                                      nullptr),
              0);
    EXPECT_EQ(code, 600);
    EXPECT_DOUBLE_EQ(actual, 0.5);
}

TEST_F(CalApiReal, AnAdjustmentTemperatureMustBeANumber) {
    // Known dates and temperatures are stored first, different for the self and the external
    // calibration. What is read back at the end can then show both that the refusals changed
    // nothing and that the two sets are not mixed up.
    ASSERT_EQ(qvK47Cal_SetSelfCalAdjustmentDateAndTemperature(handle, 11, 12, 24.5, nullptr), 0);
    ASSERT_EQ(qvK47Cal_SetExternalCalAdjustmentDateAndTemperature(handle, 13, 14, "QORV", 4,
                                                                  -5.25, nullptr),
              0);
    const double inf = std::numeric_limits<double>::infinity();
    // The infinities are refused like NaN, so the rule is that the temperature must be finite. The
    // other arguments in the loop differ from the stored ones, so a date written before the
    // temperature was judged would be found below.
    for (double temperature : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
        SCOPED_TRACE(temperature);
        Record self;
        EXPECT_EQ(
            qvK47Cal_SetSelfCalAdjustmentDateAndTemperature(handle, 1, 2, temperature, &self),
            -52005);
        EXPECT_EQ(calParameterNames(self.s), std::vector<std::string>{"temperature"});
        // Judged before the password: a wrong one is not reached.
        Record external;
        EXPECT_EQ(qvK47Cal_SetExternalCalAdjustmentDateAndTemperature(handle, 3, 4, "wrong", 5,
                                                                      temperature, &external),
                  -52005);
        EXPECT_EQ(calParameterNames(external.s), std::vector<std::string>{"temperature"});
    }
    // Both calibrations still carry the first values, high and low half of the date included: 11
    // and 12 for the self calibration, 13 and 14 for the external one.
    uint64_t msb = 0, lsb = 0;
    double temperature = 0;
    ASSERT_EQ(
        qvK47Cal_GetSelfCalAdjustmentDateAndTemperature(handle, &msb, &lsb, &temperature, nullptr),
        0);
    EXPECT_EQ(msb, 11u);
    EXPECT_EQ(lsb, 12u);
    EXPECT_EQ(temperature, 24.5);
    ASSERT_EQ(qvK47Cal_GetExternalCalAdjustmentDateAndTemperature(handle, &msb, &lsb,
                                                                  &temperature, nullptr),
              0);
    EXPECT_EQ(msb, 13u);
    EXPECT_EQ(lsb, 14u);
    EXPECT_EQ(temperature, -5.25);
}

TEST_F(CalApiReal, ATriggerSourceOutsideTheChannelsIsRefusedNamedBeforeAnythingIsSent) {
    for (uint16_t kind : {uint16_t{0}, uint16_t{1}}) {
        // 2 is the first source the model does not have. 256 would become 0 if cut to a byte, and
        // 0xFFFFFFFF would be -1 as a signed number, so the source has to be compared at its full
        // width.
        for (uint32_t source : {2u, 256u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << kind << " " << source);
            ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
            Record r;
            EXPECT_EQ(qvK47Cal_ConfigureTrigger(handle, kind, source, 10, -10, 1, &r), -52005);
            EXPECT_EQ(calParameterNames(r.s), std::vector<std::string>{"source"});
            EXPECT_EQ(Payload(r.s).member("error_constant"), "qvapalerr_invalidParameter");
            EXPECT_TRUE(qvtest::driverRequests(module).empty());
        }
    }
    Record r;
    EXPECT_EQ(qvK47Cal_ConfigureTrigger(handle, 1, 1, 10, -10, 1, &r), 0) << r.text();
    // The counterpart of the empty lists above: an accepted trigger does produce driver requests,
    // so an empty list really tells that nothing was sent.
    EXPECT_FALSE(qvtest::driverRequests(module).empty());
}

/// Equalization is a feature of the K48 and K49.
class CalApiRealK48 : public CalApiReal {
protected:
    CalApiRealK48() : CalApiReal(QVK47_PRODUCT_ID_K48) {}

    /// The channel's pending equalization record: the enable byte, then 16 words.
    std::array<uint8_t, 65> equalization(uint32_t channel) const {
        // The record has 1 + 16 x 4 = 65 bytes. It is read from the module itself, so it shows
        // what the driver left there and not what the API was told.
        std::array<uint8_t, 65> record{};
        EXPECT_EQ(qvsim_readRecord(module.resource(), kCalEqualizationRecord, channel, 0,
                                   record.data(), record.size()),
                  record.size());
        return record;
    }
    /// Both channels' filters programmed apart: channel c holds words c + 1, enabled.
    void programBothChannels() {
        for (uint32_t channel : {0u, 1u}) {
            std::array<double, 16> words{};
            // A coefficient is stored multiplied by 2^17, so (channel + 1) x 2^-17 becomes the
            // word 1 for channel 0 and the word 2 for channel 1. Different and non-zero words let
            // a test see both a write to the wrong channel and a filter overwritten with zeros.
            words.fill(std::ldexp(static_cast<double>(channel + 1), -17));
            Record r;
            ASSERT_EQ(qvK47Cal_ConfigureEqualization(handle, channel, words.data(), 16, &r), 0)
                << r.text();
        }
    }
};

/// Word w of the record (little-endian, after the enable byte).
uint32_t calEqualizationWord(const std::array<uint8_t, 65>& record, size_t w) {
    uint32_t word = 0;
    // Copied with memcpy because the words start at byte 1 and so are not aligned; word 15
    // occupies the bytes 61 to 64. The copy takes the host's byte order, which has to be
    // little-endian like the record.
    std::memcpy(&word, record.data() + 1 + 4 * w, 4);
    return word;
}

// Both filters are programmed first and must stay byte for byte as they were after the refusals.
// The last word is examined at the start to be sure that the programming filled the whole record
// and that the channels differ.
TEST_F(CalApiRealK48, AChannelIsJudgedAsGivenNotAsTheByteTheRequestCarries) {
    programBothChannels();
    const std::array<uint8_t, 65> channel0 = equalization(0);
    const std::array<uint8_t, 65> channel1 = equalization(1);
    ASSERT_EQ(calEqualizationWord(channel0, 15), 1u);
    ASSERT_EQ(calEqualizationWord(channel1, 15), 2u);
    const std::array<double, 16> zeros{};
    // Cut to a byte, 256 and 0x80000000 would become channel 0 and 257 would become channel 1. The
    // zeros or the disable flag would then land in an existing filter, which the comparison of
    // both records would reveal.
    for (uint32_t channel : {2u, 256u, 257u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(channel);
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        Record configure;
        EXPECT_EQ(qvK47Cal_ConfigureEqualization(handle, channel, zeros.data(), 16, &configure),
                  -52005);
        EXPECT_EQ(calParameterNames(configure.s), std::vector<std::string>{"channel"});
        Record enable;
        EXPECT_EQ(qvK47Cal_EnableEqualization(handle, channel, false, &enable), -52005);
        EXPECT_EQ(calParameterNames(enable.s), std::vector<std::string>{"channel"});
        EXPECT_TRUE(qvtest::driverRequests(module).empty());
        EXPECT_EQ(equalization(0), channel0);
        EXPECT_EQ(equalization(1), channel1);
    }
    Record r;
    EXPECT_EQ(qvK47Cal_EnableEqualization(handle, 1, false, &r), 0) << r.text();
    // Switching the filter off changes the enable byte alone. The expected record is the old one
    // with byte 0 cleared, so the sixteen words must have survived and the filter can be enabled
    // again without new coefficients.
    std::array<uint8_t, 65> disabled = channel1;
    disabled[0] = 0;
    EXPECT_EQ(equalization(1), disabled);
    EXPECT_EQ(equalization(0), channel0);
}

TEST_F(CalApiRealK48, AnEqualizationCountOrCoefficientTheFilterCannotTakeIsRefusedBeforeReading) {
    programBothChannels();
    const std::array<uint8_t, 65> channel0 = equalization(0);
    // Four coefficients and guard elements behind them that must never be read as such.
    const double guarded[6] = {0.5, -0.25, 0.125, -0.0625, std::nan(""), 1e300};
    // 17 is the first count too many. If coefficients were read before the count is judged, the
    // NaN at index 4 would be found and the payload would name coefficients; the expected name
    // count therefore shows the order of the two checks.
    for (uint32_t count : {0u, 17u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        Record r;
        EXPECT_EQ(qvK47Cal_ConfigureEqualization(handle, 0, guarded, count, &r), -52005);
        EXPECT_EQ(calParameterNames(r.s), std::vector<std::string>{"count"});
        EXPECT_EQ(calComments(r.s),
                  std::vector<std::string>{"count must be 1 to 16: the equalization filter takes "
                                           "up to 16 coefficient words"});
        EXPECT_TRUE(qvtest::driverRequests(module).empty());
        EXPECT_EQ(equalization(0), channel0);
    }
    const double inf = std::numeric_limits<double>::infinity();
    // The value that is not finite stands in the middle, at the end and at the start in turn, so
    // the check has to look at all the coefficients given. The others are ordinary numbers.
    for (const std::array<double, 3>& coefficients :
         {std::array<double, 3>{1.0, std::nan(""), 0.5}, std::array<double, 3>{0.5, 0.25, inf},
          std::array<double, 3>{-inf, 0.0, 0.0}}) {
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        Record r;
        EXPECT_EQ(qvK47Cal_ConfigureEqualization(handle, 0, coefficients.data(), 3, &r), -52005);
        EXPECT_EQ(calParameterNames(r.s), std::vector<std::string>{"coefficients"});
        EXPECT_TRUE(qvtest::driverRequests(module).empty());
        EXPECT_EQ(equalization(0), channel0);
    }
    // Four coefficients: words of 18-bit fixed point with one integer bit (x 2^17), the rest
    // of the record zero.
    Record r;
    ASSERT_EQ(qvK47Cal_ConfigureEqualization(handle, 0, guarded, 4, &r), 0) << r.text();
    const std::array<uint8_t, 65> written = equalization(0);
    EXPECT_EQ(written[0], 1);
    // Worked words: 0.5 x 131072 = 65536 = 0x10000 and 0.125 x 131072 = 0x04000. Negative ones are
    // two's complement in 18 bits: -0.25 gives -32768, stored as 262144 - 32768 = 0x38000, and
    // -0.0625 gives -8192, stored as 0x3E000.
    EXPECT_EQ(calEqualizationWord(written, 0), 0x10000u);
    EXPECT_EQ(calEqualizationWord(written, 1), 0x38000u);
    EXPECT_EQ(calEqualizationWord(written, 2), 0x04000u);
    EXPECT_EQ(calEqualizationWord(written, 3), 0x3E000u);
    for (size_t w = 4; w < 16; ++w)
        EXPECT_EQ(calEqualizationWord(written, w), 0u) << w;
}

// Every argument rule of the calibration functions holds alike on a simulated session and on
// the module: the same hostile arguments get the same refusal, and the next normal call on
// either works.
TEST_F(CalApiRealK48, ASimulatedSessionRefusesEveryArgumentTheModuleRefuses) {
    // The cases are first collected as a name, a call and the expected code, and then each is run
    // on the module and on a simulated session with the same code required of both. To add a rule,
    // add a case; the loop needs no change.
    uint64_t simulated = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&simulated, nullptr), 0);
    // The module takes health-pulse modes once its calibration data enables the feature.
    ASSERT_EQ(qvK47Cal_SetSystemLevelHealthEnabledCalData(handle, 1, nullptr), 0);
    const double nan = std::nan("");
    const double two[2] = {0.5, -0.5};
    const double withNan[2] = {0.5, nan};
    // The first channel that is missing, the largest byte, the first value that a byte cannot
    // hold, and the largest 32-bit value.
    constexpr uint32_t kWide[] = {2u, 255u, 256u, 0xFFFFFFFFu};
    using Call = std::function<int32_t(uint64_t, qverr_Status*)>;
    struct Case {
        std::string what;
        Call call;
        int32_t code;
    };
    std::vector<Case> cases;
    for (uint32_t channel : kWide) {
        const std::string c = " " + std::to_string(channel);
        cases.push_back({"SetAfeChannelSettings" + c, [channel](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_SetAfeChannelSettings(h, channel, 1, 0, 6, 920, 2, 1,
                                                                   0x8000, 3, s);
                         }, -52005});
        cases.push_back({"ReadAfeChannelSettings" + c, [channel](uint64_t h, qverr_Status* s) {
                             // The outputs are marked with 7 before the call, and the check after
                             // it runs inside the case, so it holds for the module and for the
                             // simulated session alike.
                             uint16_t w[6] = {7, 7, 7, 7, 7, 7};
                             uint8_t bandwidth = 7;
                             bool acPath = false;
                             const int32_t code = qvK47Cal_ReadAfeChannelSettings(
                                 h, channel, &w[0], &w[1], &bandwidth, &w[2], &w[3], &acPath,
                                 &w[4], &w[5], s);
                             // A refused read fills in nothing.
                             EXPECT_EQ(std::vector<uint16_t>(w, w + 6),
                                       std::vector<uint16_t>(6, 7));
                             EXPECT_EQ(bandwidth, 7);
                             return code;
                         }, -52005});
        cases.push_back({"SetFilterSelect" + c, [channel](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_SetFilterSelect(h, channel, 1, s);
                         }, -52005});
        // two is captured by reference, which is allowed only because the cases are run before
        // this function returns.
        cases.push_back({"ConfigureEqualization" + c, [channel, &two](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_ConfigureEqualization(h, channel, two, 2, s);
                         }, -52005});
        cases.push_back({"EnableEqualization" + c, [channel](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_EnableEqualization(h, channel, true, s);
                         }, -52005});
        cases.push_back({"ConfigureTrigger source" + c, [channel](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_ConfigureTrigger(h, 1, channel, 10, -10, 1, s);
                         }, -52005});
        // FetchAverage takes the channel in 8 bits. The wider values cannot be passed to it, and a
        // cast would turn 256 into the existing channel 0, which is rightly accepted.
        if (channel <= 255)
            cases.push_back({"FetchAverage" + c, [channel](uint64_t h, qverr_Status* s) {
                                 double a = 0, b = 0, m = 0;
                                 return qvK47Cal_FetchAverage(h, static_cast<uint8_t>(channel), 0,
                                                              1000, 7, &a, &b, &m, s);
                             }, -52005});
    }
    for (uint8_t input : {uint8_t{2}, uint8_t{255}})
        cases.push_back({"SetAdcInputGainAndOffset " + std::to_string(input),
                         [input](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_SetAdcInputGainAndOffset(h, input, 400, 3, 1, s);
                         }, -52005});
    for (uint32_t count : {0u, 17u, 0xFFFFFFFFu})
        cases.push_back({"ConfigureEqualization count " + std::to_string(count),
                         [count, &two](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_ConfigureEqualization(h, 0, two, count, s);
                         }, -52005});
    cases.push_back({"ConfigureEqualization NaN", [&withNan](uint64_t h, qverr_Status* s) {
                         return qvK47Cal_ConfigureEqualization(h, 0, withNan, 2, s);
                     }, -52005});
    for (uint16_t mode : {uint16_t{3}, uint16_t{65535}})
        cases.push_back({"ConfigureSystemLevelHealthPulse mode " + std::to_string(mode),
                         [mode](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_ConfigureSystemLevelHealthPulse(h, 0, mode, s);
                         }, -52005});
    for (uint16_t kind : {uint16_t{2}, uint16_t{65535}})
        cases.push_back({"ConfigureTrigger kind " + std::to_string(kind),
                         [kind](uint64_t h, qverr_Status* s) {
                             return qvK47Cal_ConfigureTrigger(h, kind, 0, 10, -10, 1, s);
                         }, -52005});
    // K48: two steps of the adjustment clock per sample clock, 65535 / 2 = 32767.
    for (uint32_t adjustment : {32768u, 0xFFFFFFFFu})
        cases.push_back({"CommitDigitalSclkAdjustment " + std::to_string(adjustment),
                         [adjustment](uint64_t h, qverr_Status* s) {
                             // 32768 x 2 = 65536 is the first product beyond 16 bits. This refusal
                             // is kCalValueOutOfRange and not -52005, because the adjustment is a
                             // valid number whose steps do not fit their field.
                             return qvK47Cal_CommitDigitalSclkAdjustment(h, adjustment, s);
                         }, kCalValueOutOfRange});
    // Each row breaks one rule of the acquisition set-up: a missing or repeated channel, too many
    // or none, an interleaved pair, no samples, or a decimation of 0. The lambdas keep a reference
    // to their row, so the array has to live until the cases have run.
    const struct {
        const char* what;
        std::vector<uint32_t> channels;
        uint8_t interleave;
        uint64_t length;
        uint16_t decimation;
    } records[] = {
        {"channel 2", {2}, 0, 1000, 1},         {"channel twice", {0, 0}, 0, 1000, 1},
        {"three channels", {0, 1, 1}, 0, 1000, 1}, {"no channel", {}, 0, 1000, 1},
        {"interleaved pair", {0, 1}, 1, 1000, 1}, {"no samples", {0}, 0, 0, 1},
        {"decimation 0", {0}, 0, 1000, 0},
    };
    for (const auto& r : records)
        cases.push_back({std::string("ConfigureSingleRecordAcquisition ") + r.what,
                         [&r](uint64_t h, qverr_Status* s) {
                             // An empty vector may return a null data(), which the export would
                             // refuse as a null pointer with kCalNullPtr. Pointing at a real
                             // element makes sure that the count of 0 is what gets judged.
                             const uint32_t none = 0;
                             return qvK47Cal_ConfigureSingleRecordAcquisition(
                                 h, r.channels.empty() ? &none : r.channels.data(),
                                 static_cast<uint32_t>(r.channels.size()), r.interleave, r.length,
                                 r.decimation, s);
                         }, -52005});
    // The acquisition engine takes records of up to 0xFFFFFFFF samples.
    for (uint64_t length : {uint64_t{1} << 32, uint64_t{1} << 40, ~uint64_t{0}})
        cases.push_back({"ConfigureSingleRecordAcquisition length " + std::to_string(length),
                         [length](uint64_t h, qverr_Status* s) {
                             const uint32_t channel = 0;
                             return qvK47Cal_ConfigureSingleRecordAcquisition(h, &channel, 1, 0,
                                                                              length, 1, s);
                         }, static_cast<int32_t>(0xBFFA811Au)});
    // Channels 0 and 1 exist; a fetch takes at least one sample.
    const struct {
        uint8_t channel;
        uint64_t samples;
    } fetches[] = {{2, 10}, {31, 10}, {32, 10}, {255, 10}, {0, 0}, {1, 0}};
    for (const auto& f : fetches)
        cases.push_back({"FetchSingleBinaryRecord channel " + std::to_string(f.channel) +
                             ", samples " + std::to_string(f.samples),
                         [f](uint64_t h, qverr_Status* s) {
                             // The array has room for the 10 samples that the rows ask for, so it
                             // is large enough even if a call were accepted. The limit of 100 is a
                             // valid one, which leaves the channel or the sample count as the
                             // reason for the refusal.
                             double dt = -1;
                             int16_t waveform[10] = {};
                             return qvK47Cal_FetchSingleBinaryRecord(h, f.channel, f.samples, 0,
                                                                     100, &dt, waveform, s);
                         }, -52005});
    // Codes per volt, code at 0 V, the offset wanted: a gain that gives no offset, and codes
    // outside the DAC's 0 to 65535.
    const struct {
        // The two codes separate two kinds of refusal. A gain of 0 gives no finite offset and is a
        // bad argument, -52005. A finite result outside the DAC is kCalSoftwareFault: 100 x 1000 +
        // 32768 = 132768, while -0.6 is rounded to -1 and 65535.5 to 65536.
        double gain, offset, wanted;
        int32_t code;
    } dacCodes[] = {
        {0.0, 32768.0, 0.25, -52005},        {-0.0, 32768.0, 0.25, -52005},
        {0.0, 100.4, 0.0, -52005},           {1000.0, 32768.0, 100.0, kCalSoftwareFault},
        {-1000.0, 32768.0, 100.0, kCalSoftwareFault}, {1e300, 32768.0, 0.25, kCalSoftwareFault},
        {1000.0, -0.6, 0.0, kCalSoftwareFault}, {1000.0, 65535.5, 0.0, kCalSoftwareFault},
    };
    for (const auto& d : dacCodes)
        cases.push_back({"CalculateVerticalOffsetDacCode gain " + std::to_string(d.gain) +
                             ", offset " + std::to_string(d.offset) + ", wanted " +
                             std::to_string(d.wanted),
                         [d](uint64_t h, qverr_Status* s) {
                             double actual = -1;
                             uint16_t code = 7;
                             const int32_t result = qvK47Cal_CalculateVerticalOffsetDacCode(
                                 h, &actual, &code, d.gain, d.offset, d.wanted, s);
                             // A refused calculation fills in nothing.
                             EXPECT_EQ(actual, -1);
                             EXPECT_EQ(code, 7);
                             return result;
                         }, d.code});
    for (const char* revision : {"a", "AB", "1"})
        cases.push_back({std::string("WriteHardwareRevisionToEeprom ") + revision,
                         [revision](uint64_t h, qverr_Status* s) {
                             // The length is taken from the text, so AB is refused for being two
                             // letters long; a and 1 are refused as characters. The empty revision
                             // is a case of its own below because its code is -52003.
                             return qvK47Cal_WriteHardwareRevisionToEeprom(
                                 h, revision, static_cast<uint32_t>(std::strlen(revision)), s);
                         }, -52005});
    cases.push_back({"WriteHardwareRevisionToEeprom empty", [](uint64_t h, qverr_Status* s) {
                         return qvK47Cal_WriteHardwareRevisionToEeprom(h, "", 0, s);
                     }, -52003});
    // Module and simulated session get separate records, since a record keeps its first error and
    // would otherwise show the module's payload for both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record onModule, onSimulated;
        EXPECT_EQ(c.call(handle, &onModule), c.code) << onModule.text();
        EXPECT_EQ(c.call(simulated, &onSimulated), c.code) << onSimulated.text();
    }
    // Both go on taking normal arguments.
    const uint32_t channel1 = 1;
    // After all the refusals both sessions must accept ordinary calls. They share one record per
    // session, so an error in any of them would still be in r at the end of the round.
    for (uint64_t h : {handle, simulated}) {
        SCOPED_TRACE(h == handle ? "module" : "simulated");
        Record r;
        EXPECT_EQ(qvK47Cal_SetAfeChannelSettings(h, 1, 1, 0, 6, 920, 2, 1, 0x8000, 3, &r), 0);
        uint16_t w[6] = {};
        uint8_t bandwidth = 0;
        bool acPath = false;
        EXPECT_EQ(qvK47Cal_ReadAfeChannelSettings(h, 1, &w[0], &w[1], &bandwidth, &w[2], &w[3],
                                                  &acPath, &w[4], &w[5], &r),
                  0);
        // The compensation is the fifth setting argument counted from the channel and the third
        // 16-bit output. Finding 920 there shows that the settings were kept and are read back in
        // the right place.
        EXPECT_EQ(w[2], 920);
        EXPECT_EQ(qvK47Cal_ConfigureEqualization(h, 1, two, 2, &r), 0);
        EXPECT_EQ(qvK47Cal_ConfigureSystemLevelHealthPulse(h, 1, 2, &r), 0);
        EXPECT_EQ(qvK47Cal_ConfigureTrigger(h, 0, 1, 10, -10, 1, &r), 0);
        EXPECT_EQ(qvK47Cal_CommitDigitalSclkAdjustment(h, 32767, &r), 0);
        // Interleaving is accepted with channel 1 alone, while the pair of channels 0 and 1 was
        // refused above. It is thus the combination that is not allowed, not the interleave flag.
        EXPECT_EQ(qvK47Cal_ConfigureSingleRecordAcquisition(h, &channel1, 1, 1, 1000, 1, &r), 0);
        double actual = 0;
        uint16_t code = 0;
        // Only the return value is checked, because a simulated session accepts the calculation
        // without writing its outputs.
        EXPECT_EQ(qvK47Cal_CalculateVerticalOffsetDacCode(h, &actual, &code, 1000, 32768, 0.25,
                                                          &r),
                  0);
        EXPECT_EQ(qvK47Cal_WriteHardwareRevisionToEeprom(h, "C", 1, &r), 0);
        EXPECT_EQ(r.s.code, 0) << r.text();
    }
    EXPECT_EQ(qvK47Cal_CloseSession(simulated, nullptr), 0);
}

// --- a calibration session beside a scope session on one module ------------------------

/// A scope session on the simulated module opened as a device: one record of at least 600
/// samples of channel 0 at 100 MS/s, fetched as 8-bit codes.
class CalBesideScope : public ::testing::Test {
protected:
    // The least length asked for. The scope may make the record longer, so the checks read the
    // real length from the session instead of using this number.
    static constexpr int64_t kSamples = 600;

    // Opens and configures the scope session but leaves it uncommitted, so the module is still
    // free when a test begins. The loop sets both channel attributes true for channel 0 and false
    // for channel 1, which leaves one waveform to fetch. The FPGA session is opened last and is
    // only the base for a calibration session, which the tests open themselves.
    void SetUp() override {
        ASSERT_EQ(openScope(nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeInt64(scope, "", 1150001, 1, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeInt64(scope, "", 1250009, kSamples, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeDouble(scope, "", 1150009, 1.0e8, nullptr), 0);
        for (const char* channel : {"0", "1"}) {
            const bool first = channel[0] == '0';
            ASSERT_EQ(qvK47API_SetAttributeBoolean(scope, channel, 1250005, first, nullptr), 0);
            ASSERT_EQ(qvK47API_SetAttributeBoolean(scope, channel, 1150501, first, nullptr), 0);
        }
        ASSERT_EQ(qvK47API_SetAttributeInt32(scope, "", 1150502, 1, nullptr), 0);
        fpga = module.openSession();
    }
    // The calibration session goes before the FPGA session it was opened on. Handles of 0 are
    // skipped, so a test that closes a session has to reset the member. Clearing the last error at
    // the end keeps an error provoked here from reaching the next test.
    void TearDown() override {
        if (cal != 0) {
            EXPECT_EQ(qvK47Cal_CloseSession(cal, nullptr), 0);
        }
        if (scope != 0) {
            EXPECT_EQ(qvK47API_CloseSession(scope, nullptr), 0);
        }
        EXPECT_EQ(QvFpgaDll_Close(fpga, QVFPGADLL_CLOSE_ATTRIBUTE), 0);
        qvK47API_clearLastError(0);
    }
    // Writes the new handle into scope, so an open session has to be closed before this is called
    // again, or its handle is lost.
    int32_t openScope(qverr_Status* status) {
        return qvK47API_OpenSession("", module.resource(), "DevCal", module.bitfile().c_str(),
                                    true, 0, &scope, 0, status);
    }
    int32_t openCal(qverr_Status* status) {
        return qvK47Cal_OpenHardwareSession(static_cast<int32_t>(fpga), 3, &cal, status);
    }
    // The tests use two facts about the number returned: it is 8 while an acquisition runs, and it
    // is below 4 as long as the session is not committed.
    int32_t state() {
        int32_t s = 0;
        EXPECT_EQ(qvK47API_GetSessionState(scope, &s, nullptr), 0);
        return s;
    }
    std::string lastError() {
        std::string text(4096, '\0');
        // The size returned includes the terminating zero, so one is taken off. A result of 0 or
        // less leaves an empty string, which keeps the failure messages that print it readable.
        const int64_t n = qvK47API_getLastErrorJSON(scope, text.data(), text.size());
        text.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
        return text;
    }
    /// The scope's whole record 0 after its acquisition finished, as the module generates it:
    /// sample i of channel 0, record 0 is (7 i + 3 floor(i / 256)) mod 256.
    void expectTheScopesRecord() {
        // The length is asked of the session because it can be more than the 600 samples
        // requested. The buffer has to hold the whole record, and the fetch must report exactly
        // that many samples.
        int64_t length = 0;
        ASSERT_EQ(qvK47API_GetAttributeInt64(scope, "", 1250008, &length, nullptr), 0);
        ASSERT_GE(length, kSamples);
        // Filled with 0x5A, so samples the fetch did not deliver do not pass as the module's
        // pattern.
        std::vector<int8_t> codes(static_cast<size_t>(length), 0x5A);
        qvK47API_WaveformInfo info{};
        const uint64_t buffers[1] = {reinterpret_cast<uint64_t>(codes.data())};
        void* infos[1] = {&info};
        ASSERT_EQ(qvK47API_Fetch(scope, buffers, infos, 5.0, nullptr), 0) << lastError();
        ASSERT_EQ(info.actualSamples, length);
        // Sample 300, for example, is 7 x 300 + 3 x 1 = 2103, and 2103 mod 256 = 55. Without the
        // second term the pattern would repeat every 256 samples; with it, sample 256 is 3 and not
        // 0, so a block fetched from the wrong place is noticed.
        for (int64_t i = 0; i < length; ++i)
            ASSERT_EQ(codes[i], static_cast<int8_t>(static_cast<uint8_t>((7 * i + 3 * (i / 256)) %
                                                                         256)))
                << i;
    }
    void expectTheScopesRecordAfterInitiate() {
        ASSERT_EQ(qvK47API_Initiate(scope, nullptr), 0) << lastError();
        expectTheScopesRecord();
    }
    /// A refusal because the module is held by another session, naming the module.
    void expectHeldElsewhere(const std::string& json) {
        // Besides the error constant, the payload must name exactly one device, the path of this
        // module. That tells the user which module is held when several are present.
        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "qverr::kErrorDeviceInUse") << json;
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API") << json;
        std::vector<std::string> devices;
        for (const testing_payload::Entry& e : payload.entries())
            if (e.usage == "kUsageTypeDevice")
                devices.push_back(e.value);
        EXPECT_EQ(devices, std::vector<std::string>{module.devicePath()}) << json;
    }

    // Stands in for the route controller, so a test can make a route be refused. It is declared
    // before the module and is therefore destroyed after it and after the test has closed its
    // sessions.
    rocotest::StandIn routeController;
    qvtest::SimulatedModule module;
    uint64_t scope = 0;
    uint32_t fpga = 0;
    // 0 means no calibration session is open. A refused open must leave it 0, because TearDown
    // would otherwise try to close it.
    uint64_t cal = 0;
};

// A committed or running scope session holds the module: a calibration session opened on it
// is refused before it touches the acquisition, and the scope's acquisition goes on to its
// end (it never stays "running").
TEST_F(CalBesideScope, ACalibrationSessionIsRefusedWhileTheScopeHoldsTheModule) {
    // Committing is enough to hold the module; no acquisition has to be running. The test tries
    // the calibration open in this state first, then during an acquisition, and last after the
    // uncommit, when it succeeds.
    ASSERT_EQ(qvK47API_Commit(scope, nullptr), 0) << lastError();
    Record refused;
    EXPECT_EQ(openCal(&refused), kCalDeviceInUse);
    expectHeldElsewhere(refused.text());
    EXPECT_EQ(cal, 0u);

    // The acquisition advances at each status poll: it runs while the calibration tries.
    ASSERT_EQ(qvsim_setAcquisitionTiming(module.resource(), QVSIM_TIMING_PER_POLL, 100, 0), 0);
    ASSERT_EQ(qvK47API_Initiate(scope, nullptr), 0) << lastError();
    ASSERT_EQ(state(), 8);
    // Cleared after the acquisition was started, so the count of initializeCommandControl below
    // covers the refused open alone. A count of 0 shows that the open was turned down before it
    // initialised anything on the module the scope is using.
    qvsim_clearLog(module.resource());
    Record again;
    EXPECT_EQ(openCal(&again), kCalDeviceInUse);
    EXPECT_EQ(module.count("initializeCommandControl"), 0);
    // The fetch waits for the record to finish, which it can only do if the acquisition was left
    // running, and each sample is compared, so a restart halfway would not go unnoticed.
    expectTheScopesRecord();
    // Done: the scope starts again, and the next acquisition is whole too.
    EXPECT_EQ(qvK47API_Initiate(scope, nullptr), 0) << lastError();
    expectTheScopesRecord();

    // Uncommitted, the scope lets go of the module.
    ASSERT_EQ(qvK47API_Uncommit(scope, nullptr), 0) << lastError();
    // The session opened here is closed by TearDown, since cal now holds its handle.
    Record opened;
    EXPECT_EQ(openCal(&opened), 0) << opened.text();
}

// A commit the rules refuse (the route controller refuses the route of the exported start
// trigger) leaves the scope below committed, and so the module free: a calibration session
// opens. Once the route is accepted the scope commits and acquires again.
TEST_F(CalBesideScope, ACommitTheRulesRefuseLeavesTheModuleFree) {
    constexpr int32_t kStartTriggerOutput = 1150097;
    ASSERT_EQ(qvK47API_SetAttributeString(scope, "", kStartTriggerOutput, "VAL_PFI_0", nullptr), 0);
    routeController.inject("qvrocoapi_calculateRoute", -52011, 0, -1);
    for (const auto& [what, call] :
         {std::pair<const char*, int32_t (*)(uint64_t, qverr_Status*)>{"commit", qvK47API_Commit},
          {"initiate", qvK47API_Initiate}}) {
        // Commit and initiate are both tried, because initiating an uncommitted session has to
        // pass the same rules. After each refusal a calibration session is opened and closed
        // again, which shows that the failed attempt did not keep hold of the module.
        SCOPED_TRACE(what);
        Record refused;
        EXPECT_EQ(call(scope, &refused), -52011);
        EXPECT_LT(state(), 4);
        Record opened;
        EXPECT_EQ(openCal(&opened), 0) << opened.text();
        ASSERT_EQ(qvK47Cal_CloseSession(cal, nullptr), 0);
        cal = 0;
    }
    // Lets routes be calculated again. The scope's own settings are unchanged, so it must now
    // commit, acquire and deliver a whole record without being configured anew.
    routeController.inject("qvrocoapi_calculateRoute", 0, 0, 0);
    expectTheScopesRecordAfterInitiate();
}

// While a calibration session holds the module the scope's commit and initiate are refused
// as held by another session, with nothing programmed and the session not running; once the
// calibration session closes the scope programs everything again and acquires as a fresh
// session does.
TEST_F(CalBesideScope, TheScopeIsRefusedWhileACalibrationSessionHoldsTheModuleAndWorksAfter) {
    // The scope commits, acquires and lets go once before the calibration session comes. It
    // therefore has settings that it programmed earlier and that the calibration overwrites; the
    // last step of the test only works if the scope does not rely on them still being in the
    // module.
    ASSERT_EQ(qvK47API_Commit(scope, nullptr), 0) << lastError();
    expectTheScopesRecordAfterInitiate();
    ASSERT_EQ(qvK47API_Uncommit(scope, nullptr), 0) << lastError();

    ASSERT_EQ(openCal(nullptr), 0);
    // The calibration acquires a record of its own: channel 1, 1000 samples, decimation 4.
    const uint32_t channel1 = 1;
    ASSERT_EQ(qvK47Cal_ConfigureSingleRecordAcquisition(cal, &channel1, 1, 0, 1000, 4, nullptr),
              0);
    ASSERT_EQ(qvK47Cal_InitiateAcquisition(cal, nullptr), 0);
    std::vector<int16_t> waveform(1000);
    double dt = 0;
    ASSERT_EQ(qvK47Cal_FetchSingleBinaryRecord(cal, 1, 1000, 0, 5000, &dt, waveform.data(),
                                               nullptr),
              0);

    for (const auto& [what, call] :
         {std::pair<const char*, int32_t (*)(uint64_t, qverr_Status*)>{"commit", qvK47API_Commit},
          {"initiate", qvK47API_Initiate}}) {
        SCOPED_TRACE(what);
        Record r;
        // The refusal must leave the scope uncommitted, which the state below 4 confirms. It then
        // has nothing to undo before it is tried again.
        EXPECT_EQ(call(scope, &r), kCalDeviceInUse);
        expectHeldElsewhere(r.text());
        EXPECT_LT(state(), 4);
    }
    // The calibration's record is still there, as it was.
    std::vector<int16_t> again(1000, 0x5A5A);
    ASSERT_EQ(qvK47Cal_FetchSingleBinaryRecord(cal, 1, 1000, 0, 5000, &dt, again.data(), nullptr),
              0);
    // The second array started with another pattern, so equality means that all 1000 samples were
    // fetched again and are the same. The scope's refused commit and initiate did not touch the
    // calibration's acquisition.
    EXPECT_EQ(again, waveform);

    ASSERT_EQ(qvK47Cal_CloseSession(cal, nullptr), 0);
    // Reset by hand because the test goes on after the close; TearDown would otherwise close the
    // same handle again.
    cal = 0;
    expectTheScopesRecordAfterInitiate();
}

// A scope session cannot even open on a module calibration sessions hold: its bring-up would
// restart their acquisition.
TEST_F(CalBesideScope, AScopeSessionDoesNotOpenOnAModuleCalibrationSessionsHold) {
    // The scope session from SetUp is closed first, so that the open tried below is a new bring-up
    // and not a second session beside an old one.
    ASSERT_EQ(qvK47API_CloseSession(scope, nullptr), 0);
    ASSERT_EQ(openCal(nullptr), 0);
    // A mark that is no valid result: the refused open must overwrite it with 0. If 77 stayed in
    // place, TearDown would also try to close it.
    scope = 77;
    Record refused;
    EXPECT_EQ(openScope(&refused), kCalDeviceInUse);
    expectHeldElsewhere(refused.text());
    EXPECT_EQ(scope, 0u);
    ASSERT_EQ(qvK47Cal_CloseSession(cal, nullptr), 0);
    cal = 0;
    // With the calibration session gone the same open succeeds, so it was the holding session that
    // prevented it. TearDown closes the new scope session.
    EXPECT_EQ(openScope(nullptr), 0);
}

// --- the bitfile path ------------------------------------------------------------------

std::string calDataRoot() {
    // Asks the library itself for its data root, so the expected paths fit whatever installation
    // the test runs on. The text is copied into a std::string before the library's string goes out
    // of scope.
    Record status;
    qvhtl::String root;
    qvsysq_getDataRootDir(root, &status);
    EXPECT_EQ(status.s.code, 0);
    return root.c_str();
}

// Uses the export in its two steps. Without a buffer it returns 0 and reports the size including
// the terminating zero; with a buffer of that size it fills in the path. For these names the size
// is the length of the root + 17 for the folder + 11 for the name + 1. The second call passes no
// size pointer, which shows that this output is optional.
void expectCalBitfilePaths(const std::string& root) {
    for (const auto& [model, name] : {std::pair{QVK47_PRODUCT_ID_K47, "QV PXIe-K47"},
                                      std::pair{QVK47_PRODUCT_ID_K48, "QV PXIe-K48"},
                                      std::pair{QVK47_PRODUCT_ID_K49, "QV PXIe-K49"}}) {
        const std::string expected = root + "/tarvex/bitfiles/" + name;
        int32_t size = 0;
        EXPECT_EQ(qvK47Cal_GetBitfilePath(model, nullptr, 0, &size, nullptr), 0);
        EXPECT_EQ(size, static_cast<int32_t>(expected.size() + 1));
        std::string buffer(static_cast<size_t>(size), 'x');
        EXPECT_EQ(qvK47Cal_GetBitfilePath(model, buffer.data(), static_cast<uint32_t>(size),
                                          nullptr, nullptr),
                  0);
        EXPECT_STREQ(buffer.c_str(), expected.c_str());
    }
}

TEST(CalApiBitfilePath, IsTheDataRootsBitfileFolderAndTheProductName) {
    expectCalBitfilePaths(calDataRoot());
}

TEST_F(RelocatedDataRoot, DISABLED_CalibrationBitfilePathFollowsTheDataRoot) {
    // The root comes from the fixture and not from the library. A library that ignored the
    // relocation would still agree with its own answer in calDataRoot(), but not with this one.
    expectCalBitfilePaths(dataRoot);
}

TEST(CalApiBitfilePath, ABufferOneShortGetsTheSizeAndNothingElse) {
    int32_t size = 0;
    ASSERT_EQ(qvK47Cal_GetBitfilePath(QVK47_PRODUCT_ID_K48, nullptr, 0, &size, nullptr), 0);
    std::string buffer(static_cast<size_t>(size), 'x');
    int32_t reported = 0;
    Record r;
    // One byte short means that only the terminating zero has no room. The call still refuses as a
    // whole: it reports the full size so the caller can try again, and the buffer keeps all its x
    // characters instead of receiving a shortened path.
    EXPECT_EQ(qvK47Cal_GetBitfilePath(QVK47_PRODUCT_ID_K48, buffer.data(),
                                      static_cast<uint32_t>(size - 1), &reported, &r),
              kCalBufferTooSmall);
    EXPECT_EQ(reported, size);
    EXPECT_EQ(buffer, std::string(static_cast<size_t>(size), 'x'));
    EXPECT_EQ(Payload(r.s).member("error_constant"), "qvmxl::kErrorBufferTooSmallForString");
    EXPECT_TRUE(calParameterNames(r.s).empty());

    int32_t untouched = 5;
    Record unknown;
    // An unknown model is refused although the buffer would be large enough, and this time no size
    // is reported: untouched stays 5. A caller must therefore look at the result code before using
    // the size.
    EXPECT_EQ(qvK47Cal_GetBitfilePath(0x7C46, buffer.data(), static_cast<uint32_t>(size),
                                      &untouched, &unknown),
              -52005);
    EXPECT_EQ(untouched, 5);
}

} // namespace
