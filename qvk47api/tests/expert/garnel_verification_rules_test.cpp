/*
 * Resolves one rule, or a short chain of them, on a small graph and checks what comes out. A test
 * creates input and output nodes in a Harness, hands the rule objects to h.own, and then calls
 * h.resolve(), which runs them. Accepted settings are judged by the values left in the output
 * nodes, refused ones by the JSON payload of the thrown exception, compared as a whole string
 * except in the two-channel interleaving test. Table-driven tests build a new harness for each
 * row, so no value carries over to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "devcaps/GarnelDevCapsFactory.h"
#include "expert/GarnelBuilders.h"
#include "hardware/GarnelSimulated.h"
#include "qvK47ProductIds.h"
#include "qvsdo/builders/ActualRangeBuilder.h"
#include "qvsdo/builders/CableSenseBuilders.h"
#include "qvsdo/builders/RuleHarness.h"
#include "qvsdo/expert/ExpertNodes.h"

using qvsdo::CableSenseMode;
using qvsdo::ChannelSet;
using qvsdo::TriggerType;
using rule_harness::coerced;
using rule_harness::Harness;
using rule_harness::value;

namespace {

// The rules receive this object as a raw pointer from get(), so it is held at namespace scope,
// where it outlives the harness of each test.
const std::shared_ptr<qvK47API::DevCapsInterface> kVerificationK48 =
    qvK47API::createDevCaps(QVK47_PRODUCT_ID_K48);

/// The payload of the exception f throws, "" when it throws none.
template <class F> std::string payloadOf(F&& f, int32_t* code = nullptr) {
    // Only qverr::Exception is turned into a payload; another exception type passes through and
    // fails the calling test. When f returns normally *code is not written, so the caller's
    // initial value survives.
    try {
        f();
    } catch (const qverr::Exception& e) {
        if (code)
            *code = e.code();
        return e.status.json;
    }
    return "";
}

// Leaves the ordered_data array open: callers append usage entries separated by commas and then
// kEnd. The line number is part of the compared text, so a payload that reports another one is a
// mismatch.
std::string head(const char* constant, const char* file, int line) {
    return std::string("{\"error_constant\":\"") + constant + "\",\"file\":\"" + file +
           "\",\"line\":" + std::to_string(line) +
           ",\"component\":\"qvk47api\",\"translator\":\"mxlator_qvK47API\","
           "\"translator_info\":{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[";
}
// Both value and type are pasted in as raw JSON, so the caller supplies the quotes: "\"1\"" gives
// a JSON string, "1150138" a number, and type may even be a whole object such as modeEnum below.
std::string verificationUsage(const char* name, const std::string& value, const std::string& type) {
    return std::string("{\"type\":\"usage\",\"usage\":\"") + name + "\",\"value\":" + value +
           ",\"value_type\":" + type + "}";
}
// Closes, in this order, the ordered_data array, the translator_info object and the outer object
// that head() opened.
const std::string kEnd = "]}}";

} // namespace

TEST(GarnelChannelLimits, MaximumOffsetAndAllowedRangesFollowRangeAndImpedance) {
    // The offset limit depends on both inputs: at 50 ohms a range of 10 allows 2, while a range of
    // 4 allows 5. The 75 ohm row matches neither of the other impedances; it gets an offset limit
    // of 0 but still the list of 10 ranges.
    const struct {
        double impedance, range, maximumOffset;
        size_t ranges;
    } cases[] = {{50.0, 10.0, 2.0, 8},
                 {50.0, 4.0, 5.0, 8},
                 {1e6, 0.4, 5.0, 10},
                 {1e6, 40.0, 100.0, 10},
                 {75.0, 1.0, 0.0, 10}};
    for (const auto& c : cases) {
        Harness h;
        auto& range = h.node<double>("VerticalRangeSetting", c.range);
        auto& impedance = h.node<double>("impedance setting", c.impedance);
        // Starts at -1, which no row expects, so a rule that failed to write its output could not
        // pass, not even in the row that expects 0.
        auto& maximumOffset = h.node<double>("Maximum Offset Inode", -1.0);
        auto& allowed = h.node<std::vector<double>>("Allowed vertical ranges");
        h.own(new qvK47API::MaximumOffsetBuilder(h.root, kVerificationK48.get(), range, impedance,
                                                 maximumOffset));
        h.own(new qvK47API::AllowedRangesBuilder(h.root, kVerificationK48.get(), impedance, allowed));
        h.resolve();
        EXPECT_EQ(value(maximumOffset), c.maximumOffset) << c.impedance << " / " << c.range;
        EXPECT_EQ(value(allowed).size(), c.ranges) << c.impedance;
    }
}

TEST(CableSenseMode, NeedsFiftyOhmsUnlessDisabled) {
    const std::string modeEnum = "{\"type\":\"enum\",\"id\":1150138,\"value_type\":\"int32_t\"}";
    // Two groups of entries with an "empty" entry between them: first the mode attribute, its
    // channel and the rejected value 1, then the impedance attribute, its channel, the conflicting
    // 1.0e6 and the one valid value, 50.0.
    const std::string refusal =
        head("(((-2147483647L-1) + 0x3FFA0000L) + 0x10)", "qvsdo/builders/CableSenseBuilders", 39) +
        verificationUsage("kUsageTypeAttributeIdentifier", "1150138", "\"uint32_t\"") + "," +
        verificationUsage("kUsageTypeChannelName", "\"1\"", "\"string\"") + "," +
        verificationUsage("kUsageTypeInvalidValue", "1", modeEnum) + ",{\"type\":\"empty\"}," +
        verificationUsage("kUsageTypeAttributeIdentifier", "1250103", "\"uint32_t\"") + "," +
        verificationUsage("kUsageTypeChannelName", "\"1\"", "\"string\"") + "," +
        verificationUsage("kUsageTypeInvalidValue", "\"1.0e6\"", "\"float\"") + "," +
        verificationUsage("kUsageTypeValidValues", "\"50.0\"", "\"float\"") + kEnd;
    // The second row is about 5e-12 above 50 ohms and is still accepted, so the rule must compare
    // with a tolerance and not with ==. The Disabled rows show that impedance is ignored in that
    // mode, even a value such as 75.
    const struct {
        CableSenseMode mode;
        double impedance;
        std::string payload;
    } cases[] = {{CableSenseMode::OnDemand, 50.0, ""},
                 {CableSenseMode::OnDemand, 50.0 * (1 + 1e-13), ""},
                 {CableSenseMode::OnDemand, 1e6, refusal},
                 {CableSenseMode::Disabled, 1e6, ""},
                 {CableSenseMode::Disabled, 75.0, ""}};
    for (const auto& c : cases) {
        Harness h;
        auto& mode = h.attribute<CableSenseMode>(1150138, "1", CableSenseMode::Disabled);
        auto& impedance = h.attribute<double>(1250103, "1", 0.0);
        mode.wrapper().writeCoerced(c.mode);
        impedance.wrapper().writeCoerced(c.impedance);
        h.own(new qvsdo::CableSenseModeBuilder(h.root, mode, impedance));
        // Resolving happens inside the lambda because the refusal is thrown from there; an
        // accepted row yields the empty payload.
        EXPECT_EQ(payloadOf([&] { h.resolve(); }), c.payload) << c.impedance;
    }
}

namespace {

/// The interleaving decision and the values that follow from it, on the K48's 1.5 GS/s.
struct InterleavingChain {
    // Must stay the first member: the references below are initialised from h in declaration
    // order, and the rules hold on to its nodes.
    Harness h;
    midt::IntermediateNode<unsigned int>& enabled = h.node<unsigned int>("interleave factor");
    midt::IntermediateNode<double>& requested = h.node<double>("User Requested Sample Rate");
    // The only node given a value here; the ADC rate is derived from it and the TIS factor.
    midt::IntermediateNode<double>& sampleClock = h.node<double>("Sample Clock Rate (Hz)", 1.5e9);
    midt::IntermediateNode<unsigned int>& tis = h.node<unsigned int>("TIS Factor");
    midt::IntermediateNode<double>& adcRate = h.node<double>("ADC Sample Rate");
    midt::IntermediateNode<int>& perCycle = h.node<int>("Samples Per Fpga Clock Cycle Per Channel");
    graph_test::BoundAttribute<double>& minRate = h.attribute<double>(1150009, "", 0.0);
    graph_test::BoundAttribute<unsigned int>& increment = h.attribute<unsigned int>(6469, "", 0u);

    InterleavingChain(unsigned int enabledChannels, double rate) {
        rule_harness::set(enabled, enabledChannels);
        rule_harness::set(requested, rate);
        // The same rate goes into the requested-rate node and the minimum-rate attribute, since
        // the interleaving rule is bound to both.
        minRate.wrapper().setValue(rate);
        // Decides the TIS factor, 1 or 2, which the three rules below take as input.
        h.own(new qvK47API::TimeInterleavedSamplingBuilder(h.root, kVerificationK48.get(), minRate, enabled,
                                                           requested, tis));
        // Clock times factor: 1.5e9 with a factor of 2 gives 3e9.
        h.own(new qvK47API::AdcSampleRateBuilder(h.root, sampleClock, tis, adcRate));
        h.own(new qvK47API::SamplesPerFpgaClockCyclePerChannelBuilder(h.root, kVerificationK48.get(), tis,
                                                                      perCycle));
        // Moves opposite to the other two results: a factor of 1 gives an increment of 2, a factor
        // of 2 gives 1.
        h.own(new qvK47API::SynxDivisorIncrementBuilder(h.root, tis, increment));
    }
};

} // namespace

TEST(TimeInterleaving, OneChannelAboveTheRealTimeRateDoublesWhatFollows) {
    // Adjacent doubles near 1.5e9 are about 2.4e-7 apart, so this sum rounds to 1.5e9 itself. The
    // nextafter row is therefore the smallest double above the limit and the first to switch the
    // factor to 2.
    const double limit = 1.5e9 + 1e-8;
    const struct {
        unsigned int enabled;
        double rate;
        unsigned int tis;
        double adcRate;
        int perCycle;
        unsigned int increment;
    } cases[] = {
        {1, limit, 1, 1.5e9, 8, 2},
        {1, std::nextafter(limit, 1e10), 2, 3e9, 16, 1},
        {2, limit, 1, 1.5e9, 8, 2},
        {1, 1e6, 1, 1.5e9, 8, 2},
    };
    for (const auto& c : cases) {
        InterleavingChain f(c.enabled, c.rate);
        f.h.resolve();
        EXPECT_EQ(value(f.tis), c.tis) << c.enabled << " @ " << c.rate;
        EXPECT_EQ(value(f.adcRate), c.adcRate);
        EXPECT_EQ(value(f.perCycle), c.perCycle);
        // The increment is an attribute and not a plain node, so it is read through coerced()
        // instead of value().
        EXPECT_EQ(coerced(f.increment), c.increment);
    }
}

TEST(TimeInterleaving, TwoChannelsAboveTheRealTimeRateAreRefused) {
    InterleavingChain f(2, 2e9);
    // Zero differs from the expected code, so the check below also fails if nothing is thrown.
    int32_t code = 0;
    const std::string payload = payloadOf([&] { f.h.resolve(); }, &code);
    EXPECT_EQ(code, qverr::code(0xBFFA40B5));
    // Only the maximum-value entry is searched for, so the rest of the payload is not pinned by
    // this test.
    EXPECT_NE(payload.find("\"kUsageTypeMaxValue\",\"value\":\"1.500000e9\""), std::string::npos)
        << payload;
    // The attribute starts at 0, and the chain writes 1 or 2 when it completes, so 0 proves that
    // the increment rule did not write.
    EXPECT_EQ(coerced(f.increment), 0u); // nothing downstream ran
}

TEST(ValidateTisTriggerSource, AnAnalogTriggerMustComeFromAnEnabledChannelWhileInterleaving) {
    // This refusal carries no usage entries, so ordered_data is an empty array.
    const std::string refusal =
        head("qvmxl::kErrorTriggerChannelMustBeEnabled", "expert/GarnelBuilders", 169) + kEnd;
    const struct {
        TriggerType type;
        unsigned int channel;
        // Bit n stands for channel n: 0b01 enables channel 0 only, so an edge trigger on channel 1
        // is refused with a factor of 2 but accepted with a factor of 1.
        unsigned long enabled;
        unsigned int tis;
        bool refused;
    } cases[] = {
        {TriggerType::Edge, 1, 0b01, 2, true},       {TriggerType::Window, 0, 0b10, 2, true},
        {TriggerType::Hysteresis, 1, 0b01, 2, true}, {TriggerType::Glitch, 1, 0b01, 2, true},
        {TriggerType::Width, 1, 0b01, 2, true},      {TriggerType::Runt, 1, 0b01, 2, true},
        {TriggerType::Edge, 40, 0b01, 2, true}, // beyond any channel: not enabled
        {TriggerType::Edge, 0, 0b01, 2, false},      {TriggerType::Edge, 1, 0b01, 1, false},
        {TriggerType::Immediate, 1, 0b01, 2, false}, {TriggerType::Software, 1, 0b01, 2, false},
        {TriggerType::Digital, 1, 0b01, 2, false},   {TriggerType::Video, 1, 0b01, 2, false},
    };
    for (const auto& c : cases) {
        Harness h;
        auto& type = h.node<TriggerType>("Trigger Type", c.type);
        auto& channel = h.node<unsigned int>("Analog trigger channel", c.channel);
        auto& enabled = h.node<ChannelSet>("Bitmask of enabled channels", ChannelSet(c.enabled));
        auto& tis = h.node<unsigned int>("TIS Factor", c.tis);
        h.own(new qvK47API::ValidateTisTriggerSource(h.root, type, channel, enabled, tis));
        EXPECT_EQ(payloadOf([&] { h.resolve(); }), c.refused ? refusal : "")
            << static_cast<int>(c.type) << " on " << c.channel;
    }
}

TEST(MaxRecords, RecordsBeyondTheModuleAreRefusedUnlessAllowed) {
    const char* constant = "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 3L)";
    const std::string attribute = verificationUsage("kUsageTypeAttributeIdentifier", "1150001", "\"uint32_t\"");
    const std::string maximum = verificationUsage("kUsageTypeMaxValue", "100000", "\"uint32_t\"");
    // The check is on the record count, not on the desired value: 150000 coerced to 100000 passes.
    // Above the limit the payload depends on whether the two agree: 100001 for both reports a
    // single value, while 150000 against 120000 reports the requested and the coerced one.
    const struct {
        long desired;
        uint64_t records;
        bool allowed;
        std::string payload;
    } cases[] = {
        {100000, 100000, false, ""},
        {100001, 100001, false,
         head(constant, "expert/GarnelBuilders", 301) + attribute + "," +
             verificationUsage("kUsageTypeValue", "\"100001\"", "\"uint64_t\"") + "," + maximum + kEnd},
        {150000, 120000, false,
         head(constant, "expert/GarnelBuilders", 309) + attribute + "," +
             verificationUsage("kUsageTypeRequestedValue", "\"150000\"", "\"uint64_t\"") + "," +
             verificationUsage("kUsageTypeCoercedValue", "\"120000\"", "\"uint64_t\"") + "," + maximum + kEnd},
        {100001, 100001, true, ""},
        {150000, 100000, false, ""}, // coerced down to the limit
    };
    for (const auto& c : cases) {
        Harness h;
        auto& desired = h.attribute<long>(1150001, "", 1L);
        auto& records = h.node<uint64_t>("Number of records", c.records);
        auto& allowed = h.attribute<bool>(1150068, "", false);
        // Desired and coerced values are separate: the record count is compared with what the user
        // asked for, whereas the permission flag is supplied as an already coerced value.
        desired.wrapper().setValue(c.desired);
        allowed.wrapper().writeCoerced(c.allowed);
        h.own(new qvK47API::MaxRecordsBuilder(h.root, kVerificationK48.get(), desired, records, allowed));
        EXPECT_EQ(payloadOf([&] { h.resolve(); }), c.payload) << c.desired << "/" << c.records;
    }
}

namespace {

/// Answers a fixed range and offset and logs what it was asked.
struct FrontEnd : qvK47API::GarnelSimulated {
    FrontEnd() : GarnelSimulated(QVK47_PRODUCT_ID_K48) {}
    void getActualRange(uint32_t channel, int32_t coupling, uint32_t tis, int32_t corrected,
                        double* range, double* offset, double impedance, double nominal,
                        double nominalOffset, double bandwidth, double adjust) override {
        // The log must be taken before the two writes below, because range and offset are both
        // inputs and outputs. All arguments are converted to double so that one vector comparison
        // covers the whole call.
        asked = {double(channel), double(coupling), double(tis), double(corrected),
                 *range,          *offset,          impedance,   nominal,
                 nominalOffset,   bandwidth,        adjust};
        *range = 0.5;
        *offset = 0.1;
    }
    // Replaced on each call, so it holds the arguments of the latest one only.
    std::vector<double> asked;
};

} // namespace

TEST(ActualRange, IsTheDevicesIntervalScaledByTheProbe) {
    FrontEnd device;
    qvsdo::CommitChannelNodes settings;
    Harness h; // its rule goes before the nodes it binds
    rule_harness::set(settings.impedance, 50.0);
    rule_harness::set(settings.verticalRange, 2.0);
    rule_harness::set(settings.verticalOffset, 0.25);
    rule_harness::set(settings.bandwidth, 2e7);
    rule_harness::set(settings.coupling, qvsdo::VerticalCoupling(1));
    rule_harness::set(settings.digitalCorrectionEnabled, true);
    rule_harness::set(settings.digitalRangeAdjust, 0.9);
    auto& probe = h.node<double>("Probe Attenuation Inode", 10.0);
    auto& tis = h.node<uint32_t>("TIS Factor", 2u);
    auto& actual = h.node<qvsdo::Interval>("Actual Range Inode");
    // The probe factor is not applied to what the device is asked: it still sees the nominal range
    // 2.0 and offset 0.25, and only its answer is scaled.
    h.own(new qvsdo::ActualRangeBuilder(h.root, 1, &device, settings, probe, tis, actual));
    h.resolve();
    // The device starts from range 1 and offset 0.
    EXPECT_EQ(device.asked, (std::vector<double>{1, 1, 2, 1, 1.0, 0.0, 50.0, 2.0, 0.25, 2e7, 0.9}));
    // The device's range counts as a half-width around its offset. With a probe factor of 10 the
    // centre is 1 and the half-width 5, so the interval runs from -4 to 6.
    EXPECT_DOUBLE_EQ(value(actual).lower, 10 * 0.1 - 10 * 0.5);
    EXPECT_DOUBLE_EQ(value(actual).upper, 10 * 0.1 + 10 * 0.5);
}
