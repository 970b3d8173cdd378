// Channel, Synx, clocking and time-interleaving rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "../midt/GraphTestSupport.h"
#include "expert/GarnelBuilders.h"
#include "helpers/FakeHardwareInterface.h"
#include "qvsdo/BooleanMuxBuilder.h"
#include "qvsdo/ChannelBuilders.h"
#include "qvsdo/ClockTerminal.h"
#include "qvsdo/ClockingBuilders.h"
#include "qvsdo/SynxBuilders.h"

namespace {

using graph_test::BoundAttribute;
using graph_test::flagged;
using qvsdo::ClockingTerminal;

template <class T> T valueOf(midt::CoercedReaderRecruiterInterface<T>& node) {
    return node.recruitCoercedReader()->readCoerced();
}
// Writes the value and then marks the node's dependency as due, so that the next root.resolve()
// reruns the rules that read the node.
template <class T> void put(midt::CoercedWriterRecruiterInterface<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
    node.recruitCoercedDependency()->getDependency()->markResolveRequired();
}

// nodes owns the flags and sources lists them by raw pointer in channel order. Because the nodes
// sit behind unique_ptr, their addresses hold while the vector grows. A Flags object must outlive
// the rules built on its sources.
struct Flags {
    std::vector<std::unique_ptr<midt::IntermediateNode<bool>>> nodes;
    qvsdo::FlagSources sources;
    explicit Flags(const std::vector<bool>& values) {
        for (bool v : values) {
            nodes.push_back(std::make_unique<midt::IntermediateNode<bool>>("Channel Enabled"));
            nodes.back()->recruitCoercedWriter()->writeCoerced(v);
            sources.push_back(nodes.back().get());
        }
    }
};

TEST(ChannelRules, CountAndMaskOfEnabledChannels) {
    // Channels 0, 2 and 7 are enabled: count 3, mask 1 + 4 + 128 = 0x85. Enabling channel 1 later
    // adds 2, giving count 4 and mask 0x87.
    Flags flags({true, false, true, false, false, false, false, true});
    midt::Dependency root{"Verify Root Node"};
    midt::IntermediateNode<unsigned int> count{"Number of enabled channels"};
    midt::IntermediateNode<qvsdo::ChannelSet> mask{"Bitmask of enabled channels"};
    qvsdo::NumberOfEnabledChannels counter{root, flags.sources, count};
    qvsdo::EnabledChannelMask masker{root, flags.sources, mask};
    root.resolve();
    EXPECT_EQ(valueOf(count), 3u);
    EXPECT_EQ(valueOf(mask).to_ulong(), 0x85u);
    EXPECT_EQ(counter.getName(), "Number of enabled channels");
    EXPECT_EQ(masker.getName(), "mask builder");

    put(*flags.nodes[1], true);
    root.resolve();
    EXPECT_EQ(valueOf(count), 4u);
    EXPECT_EQ(valueOf(mask).to_ulong(), 0x87u);
}

TEST(ChannelRules, AMaskBeyond32ChannelsIsOutOfRange) {
    // Channel 31 uses the last bit of the 32-bit mask. A 33rd channel is accepted while it is
    // disabled; enabling it makes the rule throw before it writes, so the earlier mask stays.
    std::vector<bool> values(33, false);
    values[31] = true;
    Flags flags(values);
    midt::Dependency root{"root"};
    midt::IntermediateNode<qvsdo::ChannelSet> mask{"mask"};
    qvsdo::EnabledChannelMask masker{root, flags.sources, mask};
    root.resolve();
    EXPECT_TRUE(valueOf(mask).test(31));
    put(*flags.nodes[32], true);
    EXPECT_THROW(root.resolve(), std::out_of_range);
    EXPECT_TRUE(valueOf(mask).test(31)); // nothing written
}

TEST(ChannelRules, BooleanMuxReadsOnlyTheChosenInput) {
    midt::Dependency root{"root"};
    midt::IntermediateNode<bool> selector{"selector"};
    // The sources count their reads. The first resolve must not touch on, and after the switch off
    // keeps its single read from the first round.
    graph_test::CountingSource<std::string> off{"off", "VAL_NO_SOURCE"}, on{"on", "VAL_PXI_CLK"};
    midt::IntermediateNode<std::string> out{"out"};
    qvsdo::BooleanMuxBuilder<std::string> mux{root, selector, off, on, out};
    root.resolve();
    EXPECT_EQ(valueOf(out), "VAL_NO_SOURCE");
    EXPECT_EQ(on.reads(), 0);
    put(selector, true);
    root.resolve();
    EXPECT_EQ(valueOf(out), "VAL_PXI_CLK");
    EXPECT_EQ(off.reads(), 1);
}

// Flags written for (source, match value): (enabled, match).
TEST(SynxRules, TriggerFlagsFollowTheMasterSession) {
    struct Case {
        unsigned int source;
        std::int32_t match;
        bool enabled, isMaster;
    };
    // Source 0 means disabled whatever the match value is. Otherwise the trigger is enabled, and
    // it is master when the source equals the match value converted to unsigned, so -1 matches
    // 0xFFFFFFFF.
    const Case cases[] = {
        {0, 7, false, false},
        {0, 0, false, false}, // session number 0 never makes a disabled trigger "master"
        {7, 7, true, true},
        {3, 7, true, false},
        {0xFFFFFFFFu, -1, true, true}, // compared as 32-bit values
    };
    for (const Case& c : cases) {
        midt::Dependency root{"Verify Root Node"};
        midt::IntermediateNode<unsigned int> source{"8633"};
        midt::IntermediateNode<bool> enabled{"Start Trigger is Synxy"};
        midt::IntermediateNode<bool> isMaster{"Device is Start Trigger Master"};
        // Both outputs start with the opposite of what is expected, so a rule that writes nothing
        // cannot pass.
        put(enabled, !c.enabled);
        put(isMaster, !c.isMaster);
        put(source, c.source);
        qvsdo::SynxTriggerBuilder rule{root, source, c.match, enabled, isMaster};
        root.resolve();
        EXPECT_EQ(valueOf(enabled), c.enabled) << c.source << " " << c.match;
        EXPECT_EQ(valueOf(isMaster), c.isMaster) << c.source << " " << c.match;
    }
}

TEST(SynxRules, TimebaseAdjustmentFollowsTheAuthorOfTheDecidingAttribute) {
    auto registry = graph_test::makeRegistry();
    midt::Dependency root{"Verify Root Node"};
    // The offset decides and the target receives. The last argument is the default, which is why
    // 0.25 is expected in the target whenever the offset's value does not come from the user.
    BoundAttribute<double> offset{registry, 1150374, nullptr, 0.0};
    BoundAttribute<double> target{registry, 8982, nullptr, 0.25};
    midt::IntermediateNode<double> computed{"12380"};
    put(computed, 4e-9);
    qvsdo::minSynxTimebaseAdjustmentBuilder rule{root, offset, computed, target};
    // A stray value in the target, so that reading 0.25 afterwards proves the rule wrote the
    // default instead of leaving the attribute alone.
    target.wrapper().writeCoerced(1.0);
    root.resolve();
    EXPECT_EQ(target.wrapper().readCoerced(), 0.25); // never set by the user: the default

    // setValue counts as the user's act, and the target then takes the computed 4e-9, not the
    // offset's own 1e-9.
    offset.wrapper().setValue(1e-9);
    root.resolve();
    EXPECT_EQ(target.wrapper().readCoerced(), 4e-9);

    offset.wrapper().writeDesired(2e-9); // a rule's write is not the user's
    root.resolve();
    EXPECT_EQ(target.wrapper().readCoerced(), 0.25);
}

struct RecordingHardware : testing_hardware::FakeHardwareInterface {
    std::vector<std::uint32_t> exported;
    std::vector<std::tuple<bool, double>> offsets;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, double, double>> clocking;
    // While set, the export call throws before it records, so exported holds just the calls that
    // succeeded.
    bool failExport = false;

    void commitExportedReferenceClock(std::uint32_t terminal) override {
        if (failExport)
            throw std::runtime_error("device");
        exported.push_back(terminal);
    }
    void commitPhaseDacAdjustment(bool absolute, double offset) override {
        offsets.emplace_back(absolute, offset);
    }
    void commitClocking(std::uint32_t a, std::uint32_t b, double c, double d) override {
        clocking.emplace_back(a, b, c, d);
    }
};

TEST(ClockingRules, ExportedReferenceClockTurnsOffOnlyAfterItWasOn) {
    RecordingHardware hw;
    midt::Dependency root{"Commit Root Node"};
    midt::IntermediateNode<ClockingTerminal> terminal{"Reference Clock Export Terminal"};
    // Switching off is sent only to a device that was switched on before, so a terminal that
    // starts at NoSource causes no call.
    put(terminal, ClockingTerminal::NoSource);
    qvsdo::ExportedReferenceClockBuilder rule{root, &hw, terminal};
    root.resolve();
    EXPECT_TRUE(hw.exported.empty());

    put(terminal, ClockingTerminal::ClkOut);
    hw.failExport = true;
    // The failed call leaves the rule flagged, so it runs again on the next resolve. It must not
    // count as switched on either, otherwise the NoSource that follows would send a 1.
    EXPECT_THROW(root.resolve(), std::runtime_error);
    EXPECT_TRUE(flagged(rule));
    hw.failExport = false;
    put(terminal, ClockingTerminal::NoSource); // not yet programmed: still nothing
    root.resolve();
    EXPECT_TRUE(hw.exported.empty());

    put(terminal, ClockingTerminal::ClkOut);
    root.resolve();
    put(terminal, ClockingTerminal::NoSource);
    root.resolve();
    // 5 is ClkOut and 1 is NoSource: one successful switch on, then one switch off.
    EXPECT_EQ(hw.exported, (std::vector<std::uint32_t>{5, 1}));
}

TEST(ClockingRules, SampleClockOffsetIsSkippedForSkipOrNoReferenceSource) {
    RecordingHardware hw;
    midt::Dependency root{"Commit Root Node"};
    midt::IntermediateNode<double> offset{"Absolute Sample Clock Offset in Seconds"};
    midt::IntermediateNode<ClockingTerminal> source{"Reference Clock Source"};
    midt::IntermediateNode<bool> skip{"External Sample Clock In Use"};
    put(offset, 2.5e-10);
    put(source, ClockingTerminal::PxiClk);
    // The two reasons to skip are tried one at a time: first the skip flag with a usable source,
    // then no flag with NoSource. The commit goes out once both are gone.
    put(skip, true);
    qvsdo::AbsoluteSampleClockOffsetCommitBuilder rule{root, &hw, offset, source, skip};
    root.resolve();
    put(skip, false);
    put(source, ClockingTerminal::NoSource);
    root.resolve();
    EXPECT_TRUE(hw.offsets.empty());
    put(source, ClockingTerminal::PxiClk);
    root.resolve();
    ASSERT_EQ(hw.offsets.size(), 1u);
    EXPECT_EQ(hw.offsets[0], std::make_tuple(true, 2.5e-10));
}

TEST(ClockingRules, ClockingCommitUsesTheDeviceArgumentOrderAndCanBeInvalidated) {
    RecordingHardware hw;
    midt::Dependency root{"Commit Root Node"};
    midt::IntermediateNode<ClockingTerminal> refSource{"Reference Clock Source"};
    midt::IntermediateNode<double> refRate{"Reference Clock Rate (Hz)"};
    midt::IntermediateNode<ClockingTerminal> sampleSource{"Sample Clock Source"};
    midt::IntermediateNode<double> sampleRate{"Sample Clock Rate (Hz)"};
    put(refSource, ClockingTerminal::PxiClk);
    put(refRate, 1e8);
    put(sampleSource, ClockingTerminal::InternalTimebase);
    put(sampleRate, 1.5e9);
    qvsdo::ClockingCommitBuilder rule{root, &hw, refSource, refRate, sampleSource, sampleRate};
    root.resolve();
    // The second resolve has nothing due and sends nothing. invalidate makes the rule due again
    // with unchanged inputs, so two calls are recorded after three resolves.
    root.resolve();
    rule.invalidate();
    root.resolve();
    // The rule is built with source and rate in pairs, reference before sample, while the device
    // takes both sources first and then both rates: PxiClk 3, InternalTimebase 2, 1e8, 1.5e9.
    const auto expected = std::make_tuple(3u, 2u, 1e8, 1.5e9);
    ASSERT_EQ(hw.clocking.size(), 2u);
    EXPECT_EQ(hw.clocking[0], expected);
    EXPECT_EQ(hw.clocking[1], expected);
}

TEST(ClockTerminalName, CodesOneToNineHaveTheirConstants) {
    // The rows below 1 and above 9, down to the smallest int32_t, show that a code outside the
    // range yields a placeholder text instead of an error.
    const std::pair<std::int32_t, const char*> table[] = {
        {1, "VAL_NO_SOURCE"},
        {2, "VAL_INTERNAL_TIMEBASE"},
        {3, "VAL_PXI_CLK"},
        {4, "VAL_CLK_IN"},
        {5, "VAL_CLK_OUT"},
        {6, "VAL_PXIE_DSTAR_A"},
        {7, "VAL_AUX_0_CLK_IN"},
        {8, "VAL_AUX_0_CLK_OUT"},
        {9, "VAL_ONBOARD_CONFIGURABLE_RATE_CLK"},
        {0, "<invalid>"},
        {10, "<invalid>"},
        {-1, "<invalid>"},
        {std::numeric_limits<std::int32_t>::min(), "<invalid>"},
    };
    for (const auto& [code, name] : table)
        EXPECT_EQ(qvsdo::clockTerminalName(code), name) << code;
    EXPECT_EQ(qvsdo::clockTerminalName(ClockingTerminal::PxiClk), "VAL_PXI_CLK");
}

// --- time-interleaved sampling ------------------------------------------------------------

struct FakeDevCaps : qvK47API::DevCapsInterface {
    // Not const, so a test can lower the limit. getMaximumRealTimeSampleRate reads it at call
    // time, and the rule, which is given a pointer to these caps, follows a change on its next
    // run.
    double highest = 5e8;
    std::uint32_t getNumberOfChannels() const override { return 2; }
    std::uint32_t getAdcResolutionInBits() const override { return 8; }
    std::uint32_t getDatapathResolutionInBits() const override { return 18; }
    double getMaximumOffset(double, double) const override { return 0; }
    std::vector<qvsdo::TriggerCoupling> getAllowedTriggerCouplings() const override { return {}; }
    std::uint32_t getReservedCapability() const override { return 1; }
    std::vector<double> getAllowedInputImpedances() const override { return {}; }
    double getDefaultInputImpedance() const override { return 1e6; }
    std::vector<double> getAllowedVerticalRanges(double) const override { return {}; }
    double getDefaultVerticalRange() const override { return 40; }
    std::vector<double> getAllowedBandwidths() const override { return {}; }
    double getDefaultBandwidth() const override { return 0; }
    std::uint32_t getFrontEndGainCode(double) const override { return 0; }
    std::uint32_t getFrontEndAttenuationCode(double) const override { return 0; }
    std::uint32_t getVerticalRangeIndex(double) const override { return 0; }
    double getMaximumBandwidth() const override { return 0; }
    std::uint64_t getOnboardMemorySize() const override { return 0; }
    double getSampleClockAdjustmentClockRate() const override { return 0; }
    double getOnboardSampleClockRate() const override { return 0; }
    double getDefaultFpgaClockRate() const override { return 0; }
    double getMaximumRisRate() const override { return 0; }
    double getMaximumRealTimeSampleRate() const override { return highest; }
    std::uint32_t getSampleClockToFpgaClockRatio() const override { return 4; }
    bool hasEqualizationFilter() const override { return false; }
    double getMaximumExternalSampleClockRate() const override { return 0; }
    double getMinimumExternalSampleClockRate() const override { return 0; }
    std::vector<ClockingTerminal> getAllowedReferenceClockSources() const override { return {}; }
    std::vector<ClockingTerminal> getAllowedReferenceClockDestinations() const override {
        return {};
    }
    std::vector<ClockingTerminal> getAllowedSampleClockSources() const override { return {}; }
    std::vector<ClockingTerminal> getAllowedSampleClockDestinations() const override { return {}; }
    std::vector<qvsdo::CableSenseMode> getAllowedCableSenseModes() const override { return {}; }
    double getSampleClockPeriod() const override { return 0; }
    std::uint32_t getTriggerInterpolatorRearmTime() const override { return 40; }
    double getAnalogDelayForBandwidth() const override { return 0; }
    double getIoConnectorAnalogDelay() const override { return 0; }
    std::uint32_t getLastPretriggerSampleToReadyForReferenceTime() const override { return 5; }
    std::uint32_t getDeadTimeBetweenRecords() const override { return 18; }
    double getMinimumStartToReferenceHoldoff() const override { return 0; }
    std::uint32_t getMinimumReferenceToReferenceHoldoff() const override { return 41; }
    std::uint16_t getMaximumOffsetDacCode() const override { return 0xFFFF; }
    std::uint16_t getMinimumOffsetDacCode() const override { return 0; }
    double getDefaultTriggerHysteresisFraction() const override { return 0.025; }
    std::uint32_t getMaximumNumberOfRecords() const override { return 100000; }
};

struct Interleaving : ::testing::Test {
    // The rule works on the caps, the root and the nodes, so it has to be declared last: built
    // after them and destroyed before them.
    FakeDevCaps caps;
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::Dependency root{"Verify Root Node"};
    BoundAttribute<double> minRate{registry, 1250009, nullptr, 0.0};
    midt::IntermediateNode<unsigned int> mode{"interleave factor"};
    midt::IntermediateNode<double> rate{"User Requested Sample Rate"};
    midt::IntermediateNode<unsigned int> factor{"TIS Factor"};
    qvK47API::TimeInterleavedSamplingBuilder rule{root, &caps, minRate, mode, rate, factor};

    /// The factor written, 0 when refused (the payload then goes to *payload).
    unsigned int decide(unsigned int n, double f, std::string* payload = nullptr) {
        put(mode, n);
        put(rate, f);
        // 0 is not a factor the rule writes in these tests, so it marks the output as untouched.
        // Putting mode and rate anew makes the rule due even when both values repeat those of the
        // last call.
        put(factor, 0u);
        try {
            root.resolve();
        } catch (const qverr::Exception& e) {
            // A refusal is accepted for this one reason; a different code fails the test although
            // the exception is caught.
            EXPECT_EQ(e.code(), qverr::code(0xBFFA40B5));
            if (payload)
                *payload = e.what();
            // Returns what the node holds instead of a fixed 0, so a rule that wrote a factor and
            // then threw would be noticed.
            return valueOf(factor);
        }
        return valueOf(factor);
    }
};

TEST_F(Interleaving, FactorFollowsTheHighestRealTimeRate) {
    // Near 5e8 neighbouring doubles are about 6e-8 apart, so m + 5e-9 rounds to m and the first
    // two calls pass the same rate.
    const double m = caps.highest;
    EXPECT_EQ(decide(2, m + 5e-9), 1u);
    EXPECT_EQ(decide(2, m), 1u);
    EXPECT_EQ(decide(1, m), 1u);
    // Mode 2 is the one that forbids interleaving; modes 1 and 0 both give factor 2 one hertz
    // above the limit.
    EXPECT_EQ(decide(1, m + 1.0), 2u);
    EXPECT_EQ(decide(0, m + 1.0), 2u);
    // NaN is neither above nor within the limit. The result is 2 in both modes, so mode 2, which
    // refuses too high a rate, does not refuse this one.
    EXPECT_EQ(decide(1, std::numeric_limits<double>::quiet_NaN()), 2u);
    EXPECT_EQ(decide(2, std::numeric_limits<double>::quiet_NaN()), 2u);
    // A highest rate small enough for the 1e-8 slack to show (at 500e6 adding 5e-9
    // changes nothing): within the slack no refusal and no interleaving, beyond it mode 2
    // refuses (nothing written) and other modes interleave.
    caps.highest = 1.5;
    EXPECT_EQ(decide(1, 1.5 + 5e-9), 1u);
    EXPECT_EQ(decide(2, 1.5 + 5e-9), 1u);
    EXPECT_EQ(decide(1, 1.5 + 2e-8), 2u);
    EXPECT_EQ(decide(2, 1.5 + 2e-8), 0u);
}

TEST_F(Interleaving, NoInterleavingModeRefusesAHigherRate) {
    // The payload reports this attribute's 2.0e9 as the invalid value, not the requested rate of
    // 500000001 that caused the refusal; the maximum comes from the caps.
    minRate.wrapper().setValue(2e9);
    std::string payload;
    EXPECT_EQ(decide(2, caps.highest + 1.0, &payload), 0u); // nothing written
    // The rule stays due after the refusal, so another resolve checks the rate again instead of
    // passing silently.
    EXPECT_TRUE(flagged(rule));
    EXPECT_EQ(payload,
              "{\"error_constant\":\"((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 181L)\","
              "\"file\":\"qvK47API/expert/GarnelBuilders\",\"line\":108,"
              "\"component\":\"qvk47api\",\"translator\":\"mxlator_qvK47API\","
              "\"translator_info\":{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":["
              "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250009,"
              "\"value_type\":\"uint32_t\"},"
              "{\"type\":\"usage\",\"usage\":\"kUsageTypeInvalidValue\",\"value\":\"2.0e9\","
              "\"value_type\":\"float\"},"
              "{\"type\":\"usage\",\"usage\":\"kUsageTypeMaxValue\",\"value\":\"500.0e6\","
              "\"value_type\":\"float\"}]}}");
}

} // namespace
