// The family's simulated hardware, logging every operation a commit calls as
// "name(arg, ...)" before the simulated device handles it. It can report a lost data
// clock, enable the system-level health feature, and fail one named operation once.
#pragma once

#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hardware/GarnelSimulated.h"
#include "qvK47ProductIds.h"

namespace testing_family {

class RecordingDevice : public qvK47API::GarnelSimulated {
public:
    explicit RecordingDevice(int32_t model = QVK47_PRODUCT_ID_K47) : GarnelSimulated(model) {}

    /// The channel count reported to the session, when not the model's.
    std::optional<uint32_t> reportedChannels;
    uint32_t getNumberOfChannels() override {
        return reportedChannels ? *reportedChannels : GarnelSimulated::getNumberOfChannels();
    }

    std::vector<std::string> calls;
    bool dataClockLocked = true;
    bool healthEnabled = false;
    /// What the expert reads once, while it is built.
    double connectorDelay = 0.0;
    double healthVoltage = 0.0; ///< plus the channel number
    /// The operation named here throws instead of running (once).
    std::string failOnce;

    void clear() { calls.clear(); }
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
    void commitSynxTrigger(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override {
        log("commitSynxTrigger", int(a), int(b), int(c), int(d));
    }
    void commitPhaseDacAdjustment(bool a, double b) override {
        log("commitPhaseDacAdjustment", a, b);
    }
    void commitChannel(uint32_t ch, int32_t coupling, int32_t dc, double imp, double range,
                       double offset, double bw, double adj) override {
        log("commitChannel", ch, coupling, dc, imp, range, offset, bw, adj);
        GarnelSimulated::commitChannel(ch, coupling, dc, imp, range, offset, bw, adj);
    }
    void commitReferenceTrigger(int32_t source, int32_t type, uint64_t high, uint64_t low,
                                int32_t hr, int32_t cond, int32_t mod, int32_t lw, int32_t sw,
                                int32_t coupling) override {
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
    bool isDataClockPllLocked() override { return dataClockLocked; }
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
        failIfNamed("readIoConnectorDelay");
        return connectorDelay;
    }
    double getSystemLevelHealthVoltageLevel(uint32_t channel) override {
        return healthVoltage + channel;
    }

private:
    void failIfNamed(const char* name) {
        if (!failOnce.empty() && failOnce == name) {
            failOnce.clear();
            throw std::runtime_error(std::string("device refused ") + name);
        }
    }

    template <class... A> void log(const char* name, const A&... args) {
        std::ostringstream out;
        out << std::setprecision(12) << name << "(";
        [[maybe_unused]] const char* sep = "";
        ((out << sep << args, sep = ", "), ...);
        out << ")";
        failIfNamed(name);
        calls.push_back(out.str());
    }
};

} // namespace testing_family
