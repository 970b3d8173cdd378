/*
 * Checks which device calls the commit rules make and in what order. The fixture fills the input
 * nodes of two channels, joins the rules under one commit root and commits once, while a recording
 * device keeps each call as text. A test then changes a node with put, commits again and compares
 * the log. A rule runs again only when one of its inputs was marked as changed or when the
 * previous commit failed before it was done.
 */
#include <gtest/gtest.h>

#include <boost/optional.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "expert/GarnelCommitBuilders.h"
#include "family/RecordingDevice.h"
#include "qvsdo/ChannelCommitBuilder.h"
#include "qvsdo/ClockingBuilders.h"
#include "qvsdo/expert/BuilderGroup.h"
#include "qvsdo/expert/ExpertNodes.h"

using qvsdo::DataTriggerTimeQualifier;
using testing_family::RecordingDevice;

namespace {

// Both steps are needed: the first stores the value, the second marks the node's dependency so
// that the rules reading it run at the next resolve.
template <class T> void put(midt::IntermediateNode<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
    node.getDependency()->markResolveRequired();
}

/// The family's commit rules of two channels and the device on a commit root whose
/// clocking rule every rule depends on, joined in the expert's order.
struct FamilyCommits {
    // Declared ahead of root, like the nodes below, because the rules under root hold references
    // or pointers to them. It is therefore built before them and destroyed after them.
    RecordingDevice device;
    qvsdo::CommitChannelNodes channels[2];
    midt::IntermediateNode<uint32_t> tis{"TIS Factor"};
    midt::IntermediateNode<qvsdo::ChannelSet> enabled{"Bitmask of enabled channels"};
    // The constructor puts no value into condition, minimum and maximum, so the first commit sends
    // their initial state, logged as three zeros.
    midt::IntermediateNode<boost::optional<DataTriggerTimeQualifier>> condition{"condition"};
    midt::IntermediateNode<uint64_t> minimum{"minimum"}, maximum{"maximum"};
    midt::IntermediateNode<qvsdo::ClockingTerminal> referenceSource{"ref"}, sampleSource{"smp"};
    midt::IntermediateNode<double> referenceRate{"ref rate"}, sampleRate{"Sample Clock Rate (Hz)"};
    qvsdo::BuilderGroup root{"Commit Root Node"};

    FamilyCommits() {
        for (uint32_t c = 0; c < 2; ++c) {
            put(channels[c].impedance, 50.0);
            put(channels[c].verticalRange, 2.0);
            // Gives channel 0 an offset of 0 and channel 1 an offset of 0.5, so their logged calls
            // differ in more than the channel number.
            put(channels[c].verticalOffset, 0.5 * c);
            put(channels[c].bandwidth, 2e7);
            put(channels[c].coupling, qvsdo::VerticalCoupling(1));
            put(channels[c].digitalCorrectionEnabled, true);
            put(channels[c].digitalRangeAdjust, 1.0);
        }
        put(tis, 1u);
        put(enabled, qvsdo::ChannelSet(0b11));
        put(referenceSource, qvsdo::ClockingTerminal::PxiClk);
        put(sampleSource, qvsdo::ClockingTerminal::InternalTimebase);
        put(referenceRate, 1e7);
        put(sampleRate, 5e8);
        // Set as the prerequisite and not added as a builder, which puts the clocking ahead of
        // each rule added below.
        root.setPrerequisite(new qvsdo::ClockingCommitBuilder(
            root.getNode(), &device, referenceSource, referenceRate, sampleSource, sampleRate));
        qvK47API::GarnelHardwareInterface* hw = &device;
        for (uint32_t c = 0; c < 2; ++c) {
            // The order of these additions is the order of the calls the tests expect: offset,
            // filter and channel for one channel, then the same for the next, then the device-wide
            // rules.
            root.addBuilder(
                new qvK47API::OffsetDacCommitBuilder(root.getNode(), hw, c, channels[c], tis));
            root.addBuilder(new qvK47API::EqualizatonFilterCoefficientsCommitBuilder(
                root.getNode(), hw, c, channels[c], tis));
            root.addBuilder(new qvsdo::ChannelCommitBuilder(root.getNode(), c, hw, channels[c]));
        }
        root.addBuilder(new qvK47API::TisSettingsCommitBuilder(root.getNode(), hw, enabled, tis));
        root.addBuilder(new qvK47API::TimeQualifiedTriggerSettingsCommitBuilder(
            root.getNode(), hw, condition, minimum, maximum));
        // Programs everything once, so the tests begin with a device that is up to date. The log
        // of this commit stays in device.calls until the next commit clears it.
        commit();
    }

    std::vector<std::string> commit() {
        // Clearing first limits the returned log to the calls of this commit. If the resolve
        // throws, nothing is returned.
        device.clear();
        root.getNode().resolve();
        return device.calls;
    }
};

} // namespace

TEST(FamilyCommitRules, FirstCommitProgramsTheClockingThenEveryGroupInOrder) {
    FamilyCommits f;
    EXPECT_EQ(
        f.device.calls,
        (std::vector<std::string>{
            "commitClocking(3, 2, 10000000, 500000000)", "commitOffsetDac(0, 1, 1, 50, 2, 0)",
            "commitEqualizationFilterCoefficients(0, 1, 50, 2, 20000000)",
            "commitChannel(0, 1, 1, 50, 2, 0, 20000000, 1)", "commitOffsetDac(1, 1, 1, 50, 2, 0.5)",
            "commitEqualizationFilterCoefficients(1, 1, 50, 2, 20000000)",
            "commitChannel(1, 1, 1, 50, 2, 0.5, 20000000, 1)", "commitTisSettings(1, 3)",
            "commitTimeQualifiedTriggerSettings(0, 0, 0)"}));
    // Nothing was put since the constructor's commit, so no rule has anything to do.
    EXPECT_TRUE(f.commit().empty());
}

TEST(FamilyCommitRules, AnInterleavingChangeReprogramsOffsetAndFilterPerChannelThenTheTis) {
    FamilyCommits f;
    // The factor is an input of the offset, filter and TIS rules, and the new 2 shows up in their
    // calls. The channel rule and the clocking do not read it and stay silent.
    put(f.tis, 2u);
    EXPECT_EQ(f.commit(), (std::vector<std::string>{
                              "commitOffsetDac(0, 1, 2, 50, 2, 0)",
                              "commitEqualizationFilterCoefficients(0, 2, 50, 2, 20000000)",
                              "commitOffsetDac(1, 1, 2, 50, 2, 0.5)",
                              "commitEqualizationFilterCoefficients(1, 2, 50, 2, 20000000)",
                              "commitTisSettings(2, 3)"}));
}

TEST(FamilyCommitRules, ATriggerWithoutTimeQualificationCommitsConditionZero) {
    FamilyCommits f;
    put(f.minimum, uint64_t{40});
    // 0xFFFFFFFFF is 2^36 - 1 = 68719476735, too large for 32 bits, so the log also shows that the
    // maximum is not cut short.
    put(f.maximum, uint64_t{0xFFFFFFFFF});
    EXPECT_EQ(f.commit(),
              std::vector<std::string>{"commitTimeQualifiedTriggerSettings(0, 40, 68719476735)"});
    // Only the condition changes, to Outside, which is sent as 4. The limits put before are kept
    // and sent again with it.
    put(f.condition, boost::optional<DataTriggerTimeQualifier>(DataTriggerTimeQualifier::Outside));
    EXPECT_EQ(f.commit(),
              std::vector<std::string>{"commitTimeQualifiedTriggerSettings(4, 40, 68719476735)"});
}

TEST(FamilyCommitRules, ARefusedCommitIsCalledAgainByTheNextCommit) {
    FamilyCommits f;
    put(f.channels[1].bandwidth, 1e8);
    // The device throws at the first call of this name. Channel 1's filter rule fails, and its
    // channel rule, which comes later, is not reached.
    f.device.failOnce = "commitEqualizationFilterCoefficients";
    EXPECT_THROW(f.commit(), std::runtime_error);
    // No put comes in between: the failed rule and the one behind it are still due, and rules that
    // had nothing to do are not repeated.
    EXPECT_EQ(f.commit(), (std::vector<std::string>{
                              "commitEqualizationFilterCoefficients(1, 1, 50, 2, 100000000)",
                              "commitChannel(1, 1, 1, 50, 2, 0.5, 100000000, 1)"}));
}
