// Test-only simulated device of one model (two channels, 512 MiB of memory),
// standing in for the family's simulated hardware. It can record the device
// operations that commits call, and report a lost data clock on demand.
#pragma once

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qvsdo/SimulatedDevice.h"

namespace testing_family {

// Stands in for the hardware with a simulated device whose channel count and memory size a test
// can set, and adds a subclass that turns commit calls into text. Each logging override passes its
// arguments to one shared template, which either throws on request or appends a line to the call
// list. Four overrides (channel, reference trigger, simulation and records) then go on to the
// simulated device, because it handles those values itself. A test reads the list back in call
// order, whole or filtered by operation name.
inline constexpr uint32_t kChannels = 2;
inline constexpr uint64_t kOnboardMemorySize = 536870912;

class TestSimulatedDevice : public qvsdo::SimulatedDevice {
public:
    explicit TestSimulatedDevice(uint32_t channels = kChannels)
        : SimulatedDevice(channels), channels(channels) {}

    uint32_t getNumberOfChannels() override { return channels; }
    uint64_t getMemorySize() override {
        // The value -1 means that no size is simulated, and the default of 536870912 bytes is
        // used. Any other value is returned as it is, so a simulated size of 0 reports 0 and not
        // the default.
        const int64_t simulated = getSimulatedMemorySize();
        return simulated != -1 ? static_cast<uint64_t>(simulated) : kOnboardMemorySize;
    }
    uint64_t reservedQuery() override { return 0; }
    void enableProbeCompensationSignal(uint8_t) override {}
    bool isSystemLevelHealthEnabled() override { return false; }
    void configureSystemLevelHealthPulse(uint32_t, uint16_t) override {}

private:
    uint32_t channels;
};

/// Logs every commit-side operation as "name(arg, ...)" before the simulated
/// device handles it.
class RecordingDevice : public TestSimulatedDevice {
public:
    using TestSimulatedDevice::TestSimulatedDevice;

    // Entries stand in call order. An operation refused through failOnce leaves no entry.
    std::vector<std::string> calls;
    // Set to false to make isDataClockPllLocked() report a lost clock. That query is not logged,
    // so polling it leaves the call list unchanged.
    bool dataClockLocked = true;
    /// The operation named here throws instead of running (once).
    std::string failOnce;

    void clear() { calls.clear(); }
    // The opening parenthesis is part of the comparison, so a name matches only as a whole:
    // "commitTrigger" does not find "commitTriggerDelay(5)", while "commitTriggerDelay" does.
    std::vector<std::string> callsNamed(const std::string& name) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, name.size() + 1, name + "(") == 0)
                out.push_back(c);
        return out;
    }

    // Ends at the log, like the other overrides without a base call, so the simulated device does
    // not see these values.
    void configureSynxDividers(uint32_t a, uint32_t b) override {
        log("configureSynxDividers", a, b);
    }
    void commitSynxTrigger(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override {
        // A stream prints uint8_t as a character, so the casts are needed to get numbers: 65 would
        // otherwise appear as the letter A.
        log("commitSynxTrigger", int(a), int(b), int(c), int(d));
    }
    void commitPhaseDacAdjustment(bool a, double b) override {
        log("commitPhaseDacAdjustment", a, b);
    }
    void commitChannel(uint32_t ch, int32_t coupling, int32_t dc, double imp, double range,
                       double offset, double bw, double adj) override {
        // The log call comes first because it may throw for failOnce. The simulated device then
        // keeps its earlier channel settings, as after a refused commit.
        log("commitChannel", ch, coupling, dc, imp, range, offset, bw, adj);
        SimulatedDevice::commitChannel(ch, coupling, dc, imp, range, offset, bw, adj);
    }
    void commitReferenceTrigger(int32_t source, int32_t type, uint64_t high, uint64_t low,
                                int32_t hr, int32_t cond, int32_t mod, int32_t lw, int32_t sw,
                                int32_t coupling) override {
        // The cast makes the 64-bit levels print as signed numbers, so a level of -1 passed as
        // unsigned appears as -1 and not as 18446744073709551615.
        log("commitReferenceTrigger", source, type, static_cast<int64_t>(high),
            static_cast<int64_t>(low), hr, cond, mod, lw, sw, coupling);
        SimulatedDevice::commitReferenceTrigger(source, type, high, low, hr, cond, mod, lw, sw,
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
        SimulatedDevice::commitSimulation(r, m, n);
    }
    void setFetchFifoSetting(uint32_t a) override { log("setFetchFifoSetting", a); }
    void commitRecords(uint64_t n, uint64_t len, uint64_t pre, bool fit, uint32_t mask,
                       uint64_t pad) override {
        log("commitRecords", n, len, pre, fit, mask, pad);
        SimulatedDevice::commitRecords(n, len, pre, fit, mask, pad);
    }
    bool isDataClockPllLocked() override { return dataClockLocked; }
    void resetDevice() override { log("resetDevice"); }

private:
    // Builds the whole entry first, then decides between throwing and storing it. For example,
    // commitPhaseDacAdjustment(true, 0.5) becomes "commitPhaseDacAdjustment(1, 0.5)".
    template <class... A> void log(const char* name, const A&... args) {
        std::ostringstream out;
        // Twelve digits keep rates and ranges distinguishable; the stream's default of six would
        // print 1234567.0 as 1.23457e+06.
        out << std::setprecision(12) << name << "(";
        // Empty before the first argument and a comma after it. With no arguments, as for
        // resetDevice, the fold expands to nothing and the variable stays unused, hence the
        // attribute.
        [[maybe_unused]] const char* sep = "";
        ((out << sep << args, sep = ", "), ...);
        out << ")";
        if (!failOnce.empty() && failOnce == name) {
            // Cleared before the throw, so a retry of the same operation succeeds and is logged.
            failOnce.clear();
            throw std::runtime_error(std::string("device refused ") + name);
        }
        calls.push_back(out.str());
    }
};

} // namespace testing_family
