// A hardware interface for tests: every operation does nothing or answers a
// settable value; the queries the computed attributes bind count their calls.
// The acquisition side is scriptable: data clock lock, done flag, a call that
// throws, and a log of the acquisition control calls.
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "qvsdo/HardwareInterface.h"
#include "support/exception.h"

namespace testing_hardware {

// Stands in for a device by returning public fields that a test sets before or between calls. The
// queries that go through answer() share one counter and one failure code, while the two state
// polls and the two control calls check throwFrom instead, so the two kinds of failure are
// scripted separately. Control calls that get past that check are logged in order. The remaining
// overrides ignore their input, return fixed values or hand the request back, and keep no state,
// so a committed setting cannot be read back from here.
class FakeHardwareInterface : public qvsdo::HardwareInterface {
public:
    // Answers of the queries.
    double temperature = 25.0;
    uint64_t memorySize = 536870912;
    uint64_t deviceTimestamp = 0;
    bool lmkPllLocked = true;
    bool synxAdjustment = true;
    std::string report = "Product code: x7A1";
    uint32_t channels = 2;
    /// When not 0, every query above throws a qverr::Exception with this code.
    int32_t failWith = 0;

    // Atomic, so queries made from several threads are all counted. The log in calls has no such
    // protection: initiate and abort must not overlap on different threads.
    std::atomic<int> queries{0};

    // Scripted acquisition side.
    bool dataClockLocked = true;
    // True from the start, so a loop that polls for completion ends at its first poll; a test that
    // needs a running acquisition sets it to false first.
    bool acquisitionDone = true;
    /// The operation of this name (isDataClockPllLocked, isAcquisitionDone,
    /// initiate, abort) throws std::runtime_error, every time.
    std::string throwFrom;
    /// "initiate" and "abort", in call order.
    std::vector<std::string> calls;

    double fetchTdcMeasurement(uint32_t) override { return 0.0; }
    void configureSynxDividers(uint32_t, uint32_t) override {}
    void makeSynxCoarseAdjustment(uint32_t, uint32_t) override {}
    void enableTdc() override {}
    void disableTdc() override {}
    void sendTdcSyncPulse() override {}
    void commitSynxTrigger(uint8_t, uint8_t, uint8_t, uint8_t) override {}
    void commitPhaseDacAdjustment(bool, double) override {}
    void commitDigitalSclkAdjustment(uint32_t) override {}
    double getAbsoluteSampleClockOffset() override { return 0.0; }
    void adjustReferenceTrigger(uint64_t, const std::vector<uint64_t>&, uint32_t) override {}
    // Writes through the pointer unconditionally, so the caller must pass a valid one. The 0.0 is
    // a placeholder that goes with available being false.
    double getRecordTimestamp(uint64_t, uint32_t, bool* available) override {
        *available = false;
        return 0.0;
    }
    bool needsSynxAdjustment() override { return answer(synxAdjustment); }

    void commitChannel(uint32_t, int32_t, int32_t, double, double, double, double, double) override {}
    // Leaves the vector as the caller passed it: nothing is added or cleared.
    void getSupportedTriggerTypes(std::vector<int32_t>&) override {}
    void commitReferenceTrigger(int32_t, int32_t, uint64_t, uint64_t, int32_t, int32_t, int32_t,
                                int32_t, int32_t, int32_t) override {}
    void commitTriggerHoldoffs(uint64_t, uint64_t) override {}
    void commitTriggerDelay(uint64_t) override {}
    void commitClocking(uint32_t, uint32_t, double, double) override {}
    void commitExportedReferenceClock(uint32_t) override {}
    void commitDecimationFactor(uint16_t) override {}
    void commitCalSignal(qvsdo::CalSignal) override {}
    void commitStartTrigger(qvsdo::TriggerType, qvsdo::TriggerSlope) override {}
    void commitAdvanceTrigger(qvsdo::TriggerType, qvsdo::TriggerSlope) override {}
    void commitReferenceArmTrigger(qvsdo::TriggerType, qvsdo::TriggerSlope) override {}
    void commitSimulation(int32_t, int64_t, double) override {}
    void initiate() override { control("initiate"); }
    void prepareForInitiate() override {}
    double getTemperature() override { return answer(temperature); }
    // Bypasses answer(): reading the channel count neither adds to queries nor throws because of
    // failWith.
    uint32_t getNumberOfChannels() override { return channels; }
    uint64_t getMemorySize() override { return answer(memorySize); }
    uint64_t readDeviceTimestamp() override { return answer(deviceTimestamp); }
    uint64_t reservedQuery() override { return 0; }
    uint8_t getChannelOverloadMask() override { return 0; }
    bool isLmkPllLocked() override { return answer(lmkPllLocked); }
    void getDeviceStatus(qvsdo::DeviceStatusFlags& flags) override { flags = {}; }
    void sendSoftwareTrigger(uint32_t) override {}
    // Grants the request without rounding or limits: a requested range of 2.0 with offset 0.5
    // comes back as exactly 2.0 and 0.5.
    void getActualRange(uint32_t, int32_t, uint32_t, int32_t, double* range, double* offset,
                        double, double requestedRange, double requestedOffset, double,
                        double) override {
        *range = requestedRange;
        *offset = requestedOffset;
    }
    // The throw comes before the flag is read, so throwFrom wins whatever acquisitionDone holds.
    bool isAcquisitionDone() override {
        throwIfNamed("isAcquisitionDone");
        return acquisitionDone;
    }
    void setFetchFifoSetting(uint32_t) override {}
    void fetch(qvsdo::FetchRequest&, int32_t) override {}
    void commitRecords(uint64_t, uint64_t, uint64_t, bool, uint32_t, uint64_t) override {}
    uint64_t recordsAcquired() override { return 0; }
    uint64_t isRecordAvailable(uint64_t, uint32_t, uint64_t, bool* available) override {
        *available = false;
        return 0;
    }
    bool readTriggerFlag() override { return false; }
    bool isDataClockPllLocked() override {
        throwIfNamed("isDataClockPllLocked");
        return dataClockLocked;
    }
    // Samples and pretrigger come back unchanged, while longest and records are both 0, so code
    // that divides by either must handle zero.
    void configureAcquisition(uint64_t, uint64_t pretrigger, uint64_t samples, uint32_t, uint64_t,
                              int32_t, uint64_t& longest, uint64_t& records, uint64_t& outSamples,
                              uint64_t& outPretrigger) override {
        longest = records = 0;
        outSamples = samples;
        outPretrigger = pretrigger;
    }
    void resetDevice() override {}
    void abort() override { control("abort"); }
    std::pair<bool, double> getRecordTimeAdjustment(qvsdo::FetchRequest&, uint32_t) override {
        return {false, 0.0};
    }
    void enableProbeCompensationSignal(uint8_t) override {}
    bool isSystemLevelHealthEnabled() override { return false; }
    void configureSystemLevelHealthPulse(uint32_t, uint16_t) override {}
    std::string getDeviceReport() override { return answer(report); }

private:
    // Compares the text, not the pointer, and the match must be exact. A name that no caller
    // passes here, such as "fetch", has no effect.
    void throwIfNamed(const char* name) {
        if (throwFrom == name) {
            throw std::runtime_error(std::string("device refused ") + name);
        }
    }
    // Checks before logging, so a refused call leaves no entry: with throwFrom set to "abort",
    // initiate followed by abort leaves just "initiate" in calls.
    void control(const char* name) {
        throwIfNamed(name);
        calls.emplace_back(name);
    }

    // Counts before it can fail, so failed attempts are included: three calls with failWith set
    // raise queries by 3. The value is returned as a copy, and a later change to the field shows
    // at the next call.
    template <class T>
    T answer(const T& value) {
        ++queries;
        if (failWith != 0) {
            // Static, so the address passed to raise stays valid after the exception has left this
            // function.
            static const qverr_ErrorSite site{"tests/FakeHardwareInterface", 1, "qvk47api",
                                              "failWith"};
            qverr::raise(failWith, &site);
        }
        return value;
    }
};

} // namespace testing_hardware
