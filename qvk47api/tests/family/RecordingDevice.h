// The family's simulated hardware, logging every operation a commit or a calibration
// call makes as "name(arg, ...)" (8-bit values as numbers, arrays as "[a b]") before the
// simulated device handles it. It can report a lost data clock, enable the system-level
// health feature, and fail one named operation once. The calibration operations that
// answer write the scripted values below.
#pragma once

#include <cstdint>
#include <functional>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hardware/GarnelSimulated.h"
#include "qvK47ProductIds.h"

namespace testing_family {

// Answers hardware calls from public fields and keeps a text record of the operations, so that a
// test can check what was sent and in what order. A logged operation goes through log, which
// formats the entry, lets failOnce refuse it, runs onCall and then appends to calls. After that
// the override returns, writes its scripted answer, or passes the same arguments on to
// GarnelSimulated. Status queries such as isDataClockPllLocked answer from a field and leave no
// entry. Tests set the fields before the call and read calls or callsNamed afterwards.
class RecordingDevice : public qvK47API::GarnelSimulated {
public:
    explicit RecordingDevice(int32_t model = QVK47_PRODUCT_ID_K47) : GarnelSimulated(model) {}

    /// The channel count reported to the session, when not the model's.
    std::optional<uint32_t> reportedChannels;
    // The test is for presence, not for a nonzero value, so a reported count of 0 is passed on as
    // 0. Without a value the model's own count applies.
    uint32_t getNumberOfChannels() override {
        return reportedChannels ? *reportedChannels : GarnelSimulated::getNumberOfChannels();
    }

    // One entry per operation that got through log, oldest first. A refused operation leaves no
    // entry.
    std::vector<std::string> calls;
    bool dataClockLocked = true;
    bool healthEnabled = false;
    /// What the expert reads once, while it is built.
    double connectorDelay = 0.0;
    // With 0.5 here, channel 0 reads 0.5 and channel 1 reads 1.5, so a test can tell from the
    // value which channel was read.
    double healthVoltage = 0.0; ///< plus the channel number
    /// The operation named here throws instead of running (once).
    std::string failOnce;
    /// Runs with each logged operation's name before it is logged (it may block).
    std::function<void(const std::string&)> onCall;

    // Empties the log and nothing else: failOnce, onCall and the scripted values keep their
    // settings, so a failure armed earlier still fires.
    void clear() { calls.clear(); }
    // Returns copies in call order, so the result stays valid after clear. An empty result means
    // that the operation was not logged.
    std::vector<std::string> callsNamed(const std::string& name) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, name.size() + 1, name + "(") == 0)
                out.push_back(c);
        return out;
    }

    // Generic commits.
    void configureSynxDividers(uint32_t a, uint32_t b) override {
        log("configureSynxDividers", a, b);
    }
    // The casts to int matter because an output stream prints uint8_t as a character: without them
    // the value 65 would be logged as A.
    void commitSynxTrigger(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override {
        log("commitSynxTrigger", int(a), int(b), int(c), int(d));
    }
    void commitPhaseDacAdjustment(bool a, double b) override {
        log("commitPhaseDacAdjustment", a, b);
    }
    void commitChannel(uint32_t ch, int32_t coupling, int32_t dc, double imp, double range,
                       double offset, double bw, double adj) override {
        // Logging comes first, so when failOnce names this operation the exception leaves before
        // the simulated device sees the new settings. commitReferenceTrigger, commitSimulation and
        // commitRecords keep the same order.
        log("commitChannel", ch, coupling, dc, imp, range, offset, bw, adj);
        GarnelSimulated::commitChannel(ch, coupling, dc, imp, range, offset, bw, adj);
    }
    void commitReferenceTrigger(int32_t source, int32_t type, uint64_t high, uint64_t low,
                                int32_t hr, int32_t cond, int32_t mod, int32_t lw, int32_t sw,
                                int32_t coupling) override {
        // The two 64-bit values are logged as signed numbers, so one that wrapped below zero stays
        // readable: 0xFFFFFFFFFFFFFFFF appears as -1. The simulated device still gets the unsigned
        // originals.
        log("commitReferenceTrigger", source, type, static_cast<int64_t>(high),
            static_cast<int64_t>(low), hr, cond, mod, lw, sw, coupling);
        GarnelSimulated::commitReferenceTrigger(source, type, high, low, hr, cond, mod, lw, sw,
                                                coupling);
    }
    void commitTriggerHoldoffs(uint64_t a, uint64_t b) override {
        log("commitTriggerHoldoffs", a, b);
    }
    void commitTriggerDelay(uint64_t a) override { log("commitTriggerDelay", a); }
    void commitClocking(uint32_t a, uint32_t b, double c, double d) override {
        log("commitClocking", a, b, c, d);
    }
    void commitExportedReferenceClock(uint32_t a) override {
        log("commitExportedReferenceClock", a);
    }
    void commitDecimationFactor(uint16_t a) override { log("commitDecimationFactor", a); }
    // Enumeration arguments are logged by their number, so expected strings in tests must use the
    // number and not the enumerator's name.
    void commitCalSignal(qvsdo::CalSignal a) override { log("commitCalSignal", int(a)); }
    void commitStartTrigger(qvsdo::TriggerType t, qvsdo::TriggerSlope s) override {
        log("commitStartTrigger", int(t), int(s));
    }
    void commitAdvanceTrigger(qvsdo::TriggerType t, qvsdo::TriggerSlope s) override {
        log("commitAdvanceTrigger", int(t), int(s));
    }
    void commitReferenceArmTrigger(qvsdo::TriggerType t, qvsdo::TriggerSlope s) override {
        log("commitReferenceArmTrigger", int(t), int(s));
    }
    void commitSimulation(int32_t r, int64_t m, double n) override {
        log("commitSimulation", r, m, n);
        GarnelSimulated::commitSimulation(r, m, n);
    }
    void setFetchFifoSetting(uint32_t a) override { log("setFetchFifoSetting", a); }
    void commitRecords(uint64_t n, uint64_t len, uint64_t pre, bool fit, uint32_t mask,
                       uint64_t pad) override {
        log("commitRecords", n, len, pre, fit, mask, pad);
        GarnelSimulated::commitRecords(n, len, pre, fit, mask, pad);
    }
    // Reports the field on each query and logs nothing. A lost clock stays lost until the test
    // sets dataClockLocked again, since resetDevice does not touch it.
    bool isDataClockPllLocked() override { return dataClockLocked; }
    // Records the request without forwarding it, so a reset changes neither the scripted values
    // nor the state of the simulated device.
    void resetDevice() override { log("resetDevice"); }

    // Family commits and the health pulse.
    void commitOffsetDac(uint32_t ch, int32_t coupling, int32_t tis, double imp, double range,
                         double offset) override {
        log("commitOffsetDac", ch, coupling, tis, imp, range, offset);
    }
    void commitEqualizationFilterCoefficients(uint32_t ch, int32_t tis, double imp, double range,
                                              double bw) override {
        log("commitEqualizationFilterCoefficients", ch, tis, imp, range, bw);
    }
    void commitTimeQualifiedTriggerSettings(qvsdo::DataTriggerTimeQualifier c, uint64_t min,
                                            uint64_t max) override {
        log("commitTimeQualifiedTriggerSettings", int(c), min, max);
    }
    void commitTisSettings(int32_t mode, uint32_t mask) override {
        log("commitTisSettings", mode, mask);
    }
    bool isSystemLevelHealthEnabled() override { return healthEnabled; }
    void configureSystemLevelHealthPulse(uint32_t ch, uint16_t mode) override {
        log("configureSystemLevelHealthPulse", ch, mode);
    }

    // Values read while the expert is built (not logged).
    double readIoConnectorDelay() override {
        // This read bypasses log, so it needs its own check for failOnce to reach it. It leaves no
        // entry and does not run onCall.
        failIfNamed("readIoConnectorDelay");
        return connectorDelay;
    }
    double getSystemLevelHealthVoltageLevel(uint32_t channel) override {
        return healthVoltage + channel;
    }

    // Calibration operations: what they answer.
    double temperature_C = 31.5;
    // Returned whichever sensor number is asked for; the number shows up only in the log entry.
    double power_W = 12.75;
    double tdc_s = 2.5e-9;
    /// Device-status bytes of the overload check.
    uint8_t overloadEnabledChannels = 0x01;
    uint8_t overloadAllChannels = 0x03;
    /// readAfeChannelSettings answers 1, 2, ... 8 in parameter order (the flag true).
    /// getAcquisitionStatus: true, false, 7, true, false, 11, 13.
    /// fetchAverage: 0.25, 0.5, -0.5; fetchSingleBinaryRecord: dt 1e-9, sample i = -i.
    /// calculateVerticalOffsetDacCode: 0.125 V, code 42.

    void beginSession() override { log("beginSession"); }
    void endSession() override { log("endSession"); }
    void configureReferenceClockSource(uint16_t source) override {
        log("configureReferenceClockSource", source);
    }
    void setPhaseDacValue(uint16_t value) override { log("setPhaseDacValue", value); }
    void setAdcInputGainAndOffset(uint8_t input, uint16_t gain, uint8_t offset,
                                  uint8_t negative) override {
        log("setAdcInputGainAndOffset", int(input), gain, int(offset), int(negative));
    }
    void calibrateAdc() override { log("calibrateAdc"); }
    void setAfeChannelSettings(uint32_t ch, uint16_t imp, uint16_t coupling, uint8_t bw,
                               uint16_t comp, uint16_t att, uint8_t ac, uint16_t dac,
                               uint16_t gain) override {
        log("setAfeChannelSettings", ch, imp, coupling, int(bw), comp, att, int(ac), dac, gain);
    }
    void readAfeChannelSettings(uint32_t ch, uint16_t* imp, uint16_t* coupling, uint8_t* bw,
                                uint16_t* comp, uint16_t* att, bool* ac, uint16_t* dac,
                                uint16_t* gain) override {
        // The log call stands before the writes, so a refused read leaves the caller's variables
        // unchanged. The pointers are written without a null check, so the caller must supply all
        // eight.
        log("readAfeChannelSettings", ch);
        *imp = 1, *coupling = 2, *bw = 3, *comp = 4, *att = 5, *ac = true, *dac = 7, *gain = 8;
    }
    void enableOmicSleep(uint8_t enable) override { log("enableOmicSleep", int(enable)); }
    void connect1Mohm(uint8_t connect) override { log("connect1Mohm", int(connect)); }
    double readTempSensor(uint8_t sensor) override {
        log("readTempSensor", int(sensor));
        return temperature_C;
    }
    double readPowerSensor(uint8_t sensor) override {
        log("readPowerSensor", int(sensor));
        return power_W;
    }
    void changeTempThreshold(double t) override { log("changeTempThreshold", t); }
    void changePowerThreshold(double t) override { log("changePowerThreshold", t); }
    void configureSingleRecordAcquisition(const uint32_t* channels, uint32_t count,
                                          uint8_t interleave, uint64_t length,
                                          uint16_t decimation) override {
        // Channels {0, 1} with count 2, interleave 1, length 1000 and decimation 1 are logged as
        // "configureSingleRecordAcquisition([0 1], 2, 1, 1000, 1)".
        log("configureSingleRecordAcquisition", list(channels, count), count, int(interleave),
            length, decimation);
    }
    void waitUntilSettled() override { log("waitUntilSettled"); }
    void initiateAcquisition() override { log("initiateAcquisition"); }
    void fetchSingleBinaryRecord(uint8_t ch, uint64_t n, uint64_t a, uint32_t b, double* dt,
                                 int16_t* waveform) override {
        log("fetchSingleBinaryRecord", int(ch), n, a, b);
        *dt = 1e-9;
        // The buffer must have room for n samples; with n = 4 it receives 0, -1, -2, -3. The index
        // is made signed before it is negated, and sample 32768 is the last whose value fits 16
        // bits. With n = 0 the buffer is left alone, though dt is still written.
        for (uint64_t i = 0; i < n; ++i)
            waveform[i] = static_cast<int16_t>(-static_cast<int64_t>(i));
    }
    void getAcquisitionStatus(bool* overflow, bool* done, uint64_t* records, bool* started,
                              bool* refDetected, uint64_t* refSample,
                              uint64_t* written) override {
        log("getAcquisitionStatus");
        *overflow = true, *done = false, *records = 7, *started = true, *refDetected = false;
        *refSample = 11, *written = 13;
    }
    void sendTdcSyncPulse() override { log("sendTdcSyncPulse"); }
    void enableTdc() override { log("enableTdc"); }
    void disableTdc() override { log("disableTdc"); }
    double fetchTdcMeasurement(uint32_t value) override {
        log("fetchTdcMeasurement", value);
        return tdc_s;
    }
    void enableSynx(uint8_t enable) override { log("enableSynx", int(enable)); }
    void fetchAverage(uint8_t ch, uint8_t interleave, uint32_t n, uint32_t c, double* average,
                      double* maxValue, double* minValue) override {
        log("fetchAverage", int(ch), int(interleave), n, c);
        *average = 0.25, *maxValue = 0.5, *minValue = -0.5;
    }
    void getDefaultFpgaClockRate(double* rate) override {
        log("getDefaultFpgaClockRate");
        // The rate comes from the simulated device and not from a scripted field, so it follows
        // whatever that device reports.
        GarnelSimulated::getDefaultFpgaClockRate(rate);
    }
    void checkChannelOverload(uint8_t* enabled, uint8_t* all) override {
        log("checkChannelOverload");
        *enabled = overloadEnabledChannels;
        *all = overloadAllChannels;
    }
    void clearChannelOverload() override { log("clearChannelOverload"); }
    void setFilterSelect(uint32_t ch, uint8_t filter) override {
        log("setFilterSelect", ch, int(filter));
    }
    void blankEeprom() override { log("blankEeprom"); }
    void writeSerialNumberToEeprom(uint64_t serial) override {
        log("writeSerialNumberToEeprom", serial);
    }
    void writeHardwareRevisionToEeprom(const std::string& revision) override {
        log("writeHardwareRevisionToEeprom", revision);
    }
    void configureEqualization(uint32_t ch, const double* coefficients, uint32_t n) override {
        // The coefficients are written into the entry during the call, so the caller may reuse the
        // array afterwards. Channel 1 with {0.5, -0.25} gives "configureEqualization(1, [0.5
        // -0.25], 2)".
        log("configureEqualization", ch, list(coefficients, n), n);
    }
    void enableEqualization(uint32_t ch, bool enable) override {
        log("enableEqualization", ch, enable);
    }
    void checkStatus() override { log("checkStatus"); }
    void calculateVerticalOffsetDacCode(double* actual, uint16_t* code, double gain,
                                        double offset, double wanted) override {
        log("calculateVerticalOffsetDacCode", gain, offset, wanted);
        *actual = 0.125;
        *code = 42;
    }
    void enableSyncPulseWrapback(bool enable) override {
        log("enableSyncPulseWrapback", enable);
    }
    void makeSynxCoarseAdjustment(uint32_t a, uint32_t b) override {
        log("makeSynxCoarseAdjustment", a, b);
    }
    void commitDigitalSclkAdjustment(uint32_t a) override {
        log("commitDigitalSclkAdjustment", a);
    }
    void configureTrigger(uint16_t kind, uint32_t source, int8_t a, int8_t b,
                          uint8_t flag) override {
        // The signed 8-bit arguments need the cast as well, since int8_t is also printed as a
        // character; with it, -1 is logged as -1.
        log("configureTrigger", kind, source, int(a), int(b), int(flag));
    }

private:
    // Compares the bare operation name, without arguments, so a failure cannot be limited to one
    // channel. A name that does not reach this check, such as isDataClockPllLocked, stays armed
    // and throws nothing.
    void failIfNamed(const char* name) {
        if (!failOnce.empty() && failOnce == name) {
            // Cleared before the throw, so a retry of the same operation succeeds and a test can
            // follow the recovery.
            failOnce.clear();
            throw std::runtime_error(std::string("device refused ") + name);
        }
    }

    // Joins n values with single spaces; n = 0 gives "[]" without touching the pointer. Elements
    // go to the stream without a cast, so an 8-bit element type would print as characters.
    template <class T> static std::string list(const T* values, uint32_t n) {
        std::ostringstream out;
        out << std::setprecision(12) << "[";
        for (uint32_t i = 0; i < n; ++i)
            out << (i != 0 ? " " : "") << values[i];
        out << "]";
        return out.str();
    }

    template <class... A> void log(const char* name, const A&... args) {
        std::ostringstream out;
        // Twelve significant digits keep a value such as 100000000 in plain form, where the
        // stream's default of six would give 1e+08. Expected strings in tests depend on this
        // setting, and bool arguments appear as 0 or 1.
        out << std::setprecision(12) << name << "(";
        // Empty for the first argument and ", " from then on. An operation without arguments
        // expands the fold to nothing, which would leave this variable unused and draw a warning.
        [[maybe_unused]] const char* sep = "";
        ((out << sep << args, sep = ", "), ...);
        out << ")";
        // Refusal comes before the callback and the log entry, so a failed operation triggers
        // neither.
        failIfNamed(name);
        if (onCall)
            onCall(name);
        // Appended after onCall returns, so while a callback blocks, the operation in progress is
        // not yet in calls. A callback that throws keeps the entry out too.
        calls.push_back(out.str());
    }
};

} // namespace testing_family
