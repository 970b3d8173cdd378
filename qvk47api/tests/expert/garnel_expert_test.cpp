/*
 * Runs the whole expert through a session: attributes are set, verify checks them and fills the
 * graph, and commit sends the changes to a recording device. The first tests compare the list of
 * rules and the constants read while the session is built, the later ones look at refusals and at
 * the device calls of a commit. Verify has to come before commit for a changed attribute to have
 * its effect, and the device log is cleared between steps so that it shows just the step under
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "family/FamilySession.h"
#include "qvK47ProductIds.h"
#include "support/exception.h"

using testing_family::FamilySession;
using testing_family::RecordingDevice;

namespace {

// Takes the names in the group's own order, which makes the comparisons below sensitive to order
// as well as to content.
std::vector<std::string> namesOf(const qvsdo::BuilderGroup& root) {
    std::vector<std::string> out;
    for (midt::BuilderBase* b : root.getBuilders())
        out.push_back(b->getName());
    return out;
}

// Repeating zero times gives an empty list, which is what a session without channels needs.
std::vector<std::string> repeated(const std::vector<std::string>& block, size_t times) {
    std::vector<std::string> out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), block.begin(), block.end());
    return out;
}

// Twelve verify rules per channel, in the order they are added. With the three commit rules below
// they make up the fifteen of the test's name, so a rule added to the expert has to be entered
// here at its place.
const std::vector<std::string> kChannelVerifyRules = {
    "MaximumOffsetBuilder",   "AllowedRangesBuilder",   "ConstBuilder",
    "ConstBuilder",           "ConstBuilder",           "ConstBuilder",
    "DefaultEnforcerBuilder", "DefaultEnforcerBuilder", "ConstBuilder",
    "VectorChoiceBuilder",    "CableSenseModeBuilder",  "ActualRangeBuilder"};
const std::vector<std::string> kChannelCommitRules = {
    "OffsetDacCommitBuilder", "EqualizatonFilterCoefficientsCommitBuilder", "ChannelCommitBuilder"};
/// Enforcers, three constants, the interleaving rules, fourteen constants, the record limit.
std::vector<std::string> deviceVerifyRules() {
    // Ten names here, fourteen constants and the record limit make 25 verify rules. With the two
    // device commit rules that is 27.
    std::vector<std::string> out = {"DefaultEnforcerBuilder",
                                    "DefaultEnforcerBuilder",
                                    "ConstBuilder",
                                    "ConstBuilder",
                                    "ConstBuilder",
                                    "TimeInterleavedSamplingBuilder",
                                    "ValidateTisTriggerSource",
                                    "AdcSampleRateBuilder",
                                    "SamplesPerFpgaClockCyclePerChannelBuilder",
                                    "SynxDivisorIncrementBuilder"};
    out.insert(out.end(), 14, "ConstBuilder");
    out.push_back("MaxRecordsBuilder");
    return out;
}
const std::vector<std::string> kDeviceCommitRules = {"TisSettingsCommitBuilder",
                                                     "TimeQualifiedTriggerSettingsCommitBuilder"};

/// The rules of `root` after the first `skip`.
std::vector<std::string> namesAfter(const qvsdo::BuilderGroup& root, size_t skip) {
    // A skip beyond the end gives an empty list instead of an invalid iterator, so a root with too
    // few rules shows up as a failed comparison.
    const std::vector<std::string> all = namesOf(root);
    return skip <= all.size() ? std::vector<std::string>(all.begin() + skip, all.end())
                              : std::vector<std::string>{};
}

/// The family's commits among the device calls, in order.
std::vector<std::string> familyCommits(const RecordingDevice& device) {
    // A logged call is matched by the text before its bracket: "commitTisSettings(1, 1)" is looked
    // up as "commitTisSettings". Clocking, health pulse and the generic calls are not in the set
    // and drop out.
    static const std::set<std::string> names = {
        "commitOffsetDac", "commitEqualizationFilterCoefficients", "commitChannel",
        "commitTisSettings", "commitTimeQualifiedTriggerSettings"};
    std::vector<std::string> out;
    for (const std::string& c : device.calls)
        if (names.count(c.substr(0, c.find('('))))
            out.push_back(c);
    return out;
}

// Changes a graph node directly, past the attributes and verify. The mark is set without comparing
// the old and new value, so writing the same value also makes the dependent rules run.
template <class T> void markChanged(midt::IntermediateNode<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
    node.getDependency()->markResolveRequired();
}

/// The session verified and committed once, the device log cleared.
struct Committed : FamilySession {
    using FamilySession::FamilySession;
    // A separate step and not part of construction, so a test can still change attributes or
    // device answers that should belong to the committed starting state. Verify must run first,
    // because commit works on the values it hands on.
    Committed& ready() {
        expert.verify();
        expert.commit();
        device.clear();
        return *this;
    }
};

} // namespace

TEST(GarnelExpert, AddsFifteenRulesPerChannelThenTwentySevenForTheDevice) {
    // The run without channels shows that the device rules do not depend on there being any: the
    // channel lists are then empty and only the device's remain.
    for (uint32_t channels : {2u, 0u}) {
        FamilySession s(channels, nullptr, 7, QVK47_PRODUCT_ID_K48);
        // The scope expert alone over the same attribute set: the family's rules follow its own.
        qvsdo::ScopeExpert plain(&s.attributes, &s.device, s.routes(), "PXI1Slot2", "Dev1", 7,
                                 [](std::string t) { return t; });
        // The number of rules the scope expert adds by itself tells where the family's rules begin
        // in each root.
        const size_t verifyBefore = plain.getVerifyRoot().getBuilders().size();
        const size_t commitBefore = plain.getCommitRoot().getBuilders().size();

        // The rules are grouped by channel: all twelve of channel 0, then all twelve of channel 1,
        // then the device's.
        std::vector<std::string> verify = repeated(kChannelVerifyRules, channels);
        const std::vector<std::string> device = deviceVerifyRules();
        verify.insert(verify.end(), device.begin(), device.end());
        std::vector<std::string> commit = repeated(kChannelCommitRules, channels);
        commit.insert(commit.end(), kDeviceCommitRules.begin(), kDeviceCommitRules.end());
        EXPECT_EQ(namesAfter(s.expert.getVerifyRoot(), verifyBefore), verify) << channels;
        EXPECT_EQ(namesAfter(s.expert.getCommitRoot(), commitBefore), commit) << channels;
        // Ties the lists of this test to the expert's own constants. For two channels that is 49
        // verify and 8 commit rules, 2 * 15 + 27 = 57; without channels it is 27.
        EXPECT_EQ(verify.size() + commit.size(), channels * qvK47API::GarnelExpert::kChannelRules +
                                                     qvK47API::GarnelExpert::kDeviceRules);

        // The scope expert's rules come first, unchanged; the fetch root has no family rule.
        const std::vector<std::string> plainVerify = namesOf(plain.getVerifyRoot());
        const std::vector<std::string> allVerify = namesOf(s.expert.getVerifyRoot());
        EXPECT_TRUE(std::equal(plainVerify.begin(), plainVerify.end(), allVerify.begin()));
        // The two lists must be identical here, whereas the verify and commit roots go on with the
        // family's rules.
        EXPECT_EQ(namesOf(s.expert.getFetchRoot()), namesOf(plain.getFetchRoot()));
        EXPECT_EQ(s.expert.getCommitRoot().getPrerequisite()->getName(), "Clocking Commit Builder");
    }
}

TEST(GarnelExpert, ModelConstantsAreReadOnceWhenTheSessionIsBuilt) {
    // The callback changes the device's answers before the expert is built, which is the only time
    // when these two values are read.
    FamilySession s(2, nullptr, 7, QVK47_PRODUCT_ID_K48, [](RecordingDevice& d) {
        d.connectorDelay = 1e-9;
        d.healthVoltage = 2.5;
    });
    // Read once: later answers of the device do not reach the graph.
    s.device.connectorDelay = 5.0;
    s.device.healthVoltage = 7.0;
    s.expert.verify();
    qvsdo::IntermediateNodes& in = s.expert.getIntermediateNodes();
    // Generic, because the nodes read below hold different types: floating-point numbers, integers
    // and a list.
    auto valueOf = [](auto& node) { return node.recruitCoercedReader()->readCoerced(); };
    EXPECT_EQ(valueOf(in.onboardSampleClockRate), 1500000000.0);
    EXPECT_EQ(valueOf(in.sampleClockToFpgaClockRatio), 8);
    EXPECT_EQ(valueOf(in.minimumRefToRefHoldoffCycles), 67u);
    // The sum of a fixed delay and the one read from the device: -1.0332e-7 + 1e-9 is about
    // -1.0232e-7.
    EXPECT_DOUBLE_EQ(valueOf(in.ioConnectorAnalogDelay), -1.033200015e-07 + 1e-9);
    EXPECT_EQ(valueOf(in.channels[1].allowedBandwidths),
              (std::vector<double>{20000000.0, 350000000.0}));
    EXPECT_EQ(valueOf(in.channels[1].defaultBandwidth), 350000000.0);
    EXPECT_EQ(valueOf(in.channels[0].datapathResolution), 18u);
    // The health voltage is read for each channel separately. The recording device answers 2.5 for
    // channel 0 and 3.5 for channel 1, so a mix-up of the channels would be noticed.
    EXPECT_EQ(s.attributes.channels[0].cableSenseVoltage.getAttributeObject().getValue(), 2.5);
    EXPECT_EQ(s.attributes.channels[1].cableSenseVoltage.getAttributeObject().getValue(), 3.5);
}

TEST(GarnelExpert, FamilyRefusalsThroughTheSession) {
    // The complete payload, including the line number, for one case. It pins the order of the
    // entries: attribute, channel, refused value and the value that would have been valid.
    const std::string highPass =
        "{\"error_constant\":\"errorCode\",\"file\":\"midt/builders/DefaultEnforcer\","
        "\"line\":24,\"component\":\"qvk47api\",\"translator\":\"mxlator_qvK47API\","
        "\"translator_info\":{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":["
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1150377,"
        "\"value_type\":\"uint32_t\"},"
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":\"0\","
        "\"value_type\":\"string\"},"
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeInvalidValue\",\"value\":\"10.0\","
        "\"value_type\":\"float\"},"
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeValidValues\",\"value\":\"0.0\","
        "\"value_type\":\"float\"}]}}";
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas captures anything; they
        // reach the settings through the session passed in.
        void (*spoil)(FamilySession&);
        std::string payload; ///< "" when verify passes; else the payload or a part of it
    };
    const Case cases[] = {
        {"high-pass filter at its default",
         [](FamilySession& s) { s.set(s.attributes.channels[0].highPassFilterFrequency, 0.0); },
         ""},
        {"high-pass filter within the tolerance of 0",
         [](FamilySession& s) { s.set(s.attributes.channels[0].highPassFilterFrequency, 1e-13); },
         ""},
        {"high-pass filter at 10 Hz",
         [](FamilySession& s) { s.set(s.attributes.channels[0].highPassFilterFrequency, 10.0); },
         highPass},
        {"CableSense on demand at 1 MOhm",
         [](FamilySession& s) {
             // Channel 1 still has its default impedance of 1 MOhm here, and on-demand sensing is
             // refused with that. The next case makes the same request at 50 Ohm and passes.
             s.set(s.attributes.channels[1].cableSenseMode, qvsdo::CableSenseMode::OnDemand);
         },
         "\"file\":\"qvsdo/builders/CableSenseBuilders\",\"line\":39"},
        {"CableSense on demand at 50 Ohm",
         [](FamilySession& s) {
             // The range moves from its default of 40 to 1 along with the impedance. Verify runs
             // after all three settings and judges them together.
             s.set(s.attributes.channels[1].inputImpedance, 50.0);
             s.set(s.attributes.channels[1].verticalRange, 1.0);
             s.set(s.attributes.channels[1].cableSenseMode, qvsdo::CableSenseMode::OnDemand);
         },
         ""},
        {"interleaving offset correction",
         [](FamilySession& s) {
             // This case and the next look only for the attribute's number in the payload, which
             // shows that the refusal names the right setting without fixing the rest of the text.
             s.set(s.attributes.channels[1].interleavingOffsetCorrectionEnabled, true);
         },
         "\"value\":1150376"},
        {"offset settling time skipped",
         [](FamilySession& s) { s.set(s.attributes.device.skipOffsetSettlingTime, true); },
         "\"value\":1100147"},
    };
    for (const Case& c : cases) {
        // A session of its own per case, so a setting spoiled by one case cannot cause the refusal
        // of the next.
        FamilySession s;
        c.spoil(s);
        std::string payload;
        // The payload stays empty when verify returns normally, which is how a passing case is
        // recognised. An exception of another type is not caught and fails the test.
        try {
            s.expert.verify();
        } catch (const qverr::Exception& e) {
            EXPECT_EQ(e.code(), qverr::kErrorInvalidValue) << c.what;
            payload = e.what();
        }
        // A text beginning with '{' is a whole payload, and an empty one means no refusal; both
        // are compared exactly. Anything else only has to occur somewhere in the payload.
        if (c.payload.empty() || c.payload.front() == '{')
            EXPECT_EQ(payload, c.payload) << c.what;
        else
            EXPECT_NE(payload.find(c.payload), std::string::npos) << c.what << ": " << payload;
    }
}

TEST(GarnelExpert, FirstCommitProgramsEveryFamilyGroupAndAnUnchangedOneNone) {
    FamilySession s;
    s.expert.verify();
    // Drops the calls made while building and verifying, so the log holds those of the commit
    // alone. The order check below relies on that: the number of other calls equals the position
    // of the first family call only if they all come before it.
    s.device.clear();
    s.expert.commit();
    // K47 defaults: 1 MOhm, 40 V range, no offset, DC coupling, 100 MHz bandwidth, no
    // channel enabled (channel 0 acquired), no interleaving, an Edge trigger without time
    // qualification.
    EXPECT_EQ(familyCommits(s.device),
              (std::vector<std::string>{
                  "commitOffsetDac(0, 1, 1, 1000000, 40, 0)",
                  "commitEqualizationFilterCoefficients(0, 1, 1000000, 40, 100000000)",
                  "commitChannel(0, 1, 0, 1000000, 40, 0, 100000000, 1)",
                  "commitOffsetDac(1, 1, 1, 1000000, 40, 0)",
                  "commitEqualizationFilterCoefficients(1, 1, 1000000, 40, 100000000)",
                  "commitChannel(1, 1, 0, 1000000, 40, 0, 100000000, 1)", "commitTisSettings(1, 1)",
                  "commitTimeQualifiedTriggerSettings(0, 0, 0)"}));
    // The family's commits come after every generic one.
    EXPECT_EQ(s.device.calls.size() - familyCommits(s.device).size(),
              static_cast<size_t>(std::find(s.device.calls.begin(), s.device.calls.end(),
                                            "commitOffsetDac(0, 1, 1, 1000000, 40, 0)") -
                                  s.device.calls.begin()));
    // The health pulse is left alone unless the device reports it as enabled; the next test covers
    // that case.
    EXPECT_TRUE(s.device.callsNamed("configureSystemLevelHealthPulse").empty());

    s.device.clear();
    s.expert.commit();
    // Checks the whole log and not just the family's calls, so a repeated generic or clocking call
    // would fail as well.
    EXPECT_TRUE(s.device.calls.empty());
}

TEST(GarnelExpert, EveryCommitDisablesTheHealthPulseWhenCalibrationEnablesIt) {
    Committed s;
    // Has to be set before ready(), so that the first commit already sees the pulse as enabled.
    s.device.healthEnabled = true;
    s.ready();
    s.expert.commit(); // nothing changed
    // One call per channel, the second argument 0 switching the pulse off. They appear although no
    // rule had work, so they are not tied to a changed input as the commit rules are.
    EXPECT_EQ(s.device.calls, (std::vector<std::string>{"configureSystemLevelHealthPulse(0, 0)",
                                                        "configureSystemLevelHealthPulse(1, 0)"}));

    // A failing commit rule ends the commit before the health pulse, and runs again next time.
    s.set(s.attributes.channels[0].channelEnabled, true);
    s.expert.verify();
    s.device.clear();
    // Enabling channel 0 makes the TIS rule due, since the enabled channels are one of its inputs.
    // The device then throws at its first call.
    s.device.failOnce = "commitTisSettings";
    EXPECT_THROW(s.expert.commit(), std::runtime_error);
    EXPECT_TRUE(s.device.callsNamed("configureSystemLevelHealthPulse").empty());
    s.device.clear();
    s.expert.commit();
    // The arguments are the same as in the very first commit, because channel 0 is also the one
    // acquired when none is enabled. The call is here because the rule was still due after the
    // failure.
    EXPECT_EQ(s.device.callsNamed("commitTisSettings"),
              std::vector<std::string>{"commitTisSettings(1, 1)"});
    // One call for each of the two channels: the successful commit gets to the end and switches
    // the pulse off again.
    EXPECT_EQ(s.device.callsNamed("configureSystemLevelHealthPulse").size(), 2u);
}

TEST(GarnelExpert, AnOffsetChangeProgramsOnlyThatChannelsOffsetDacAndFrontEnd) {
    Committed s;
    s.ready();
    // The filter's inputs are impedance, range, bandwidth and interleaving, not the offset, so its
    // call is missing from the list. Channel 0 is not touched at all.
    s.set(s.attributes.channels[1].verticalOffset, 1.0);
    s.expert.verify();
    s.expert.commit();
    EXPECT_EQ(familyCommits(s.device),
              (std::vector<std::string>{"commitOffsetDac(1, 1, 1, 1000000, 40, 1)",
                                        "commitChannel(1, 1, 0, 1000000, 40, 1, 100000000, 1)"}));
}

TEST(GarnelExpert, OneChannelBeyondTheRealTimeRateIsCommittedInterleaved) {
    // Channel 0 enabled, and none enabled (the device acquires channel 0 then).
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "channel 0 enabled" : "no channel enabled");
        Committed s;
        // Set before ready(), so enabling the channel belongs to the starting state and only the
        // sample rate changes afterwards.
        s.set(s.attributes.channels[0].channelEnabled, enabled);
        s.ready();
        // 1e9 is twice the real-time rate of 500 MS/s, hence the interleaving factor 2 in the
        // calls below.
        s.set(s.attributes.minSampleRate, 1e9); // above the K47's 500 MS/s
        s.expert.verify();
        s.expert.commit();
        // The higher rate comes from interleaving and not from a faster clock, so the clocking
        // rule has nothing to do.
        EXPECT_TRUE(s.device.callsNamed("commitClocking").empty());
        EXPECT_EQ(s.device.callsNamed("commitTisSettings"),
                  std::vector<std::string>{"commitTisSettings(2, 1)"});
        // Both channels get the new factor, although only channel 0 acquires, because the offset
        // rule of each channel reads it.
        EXPECT_EQ(s.device.callsNamed("commitOffsetDac"),
                  (std::vector<std::string>{"commitOffsetDac(0, 1, 2, 1000000, 40, 0)",
                                            "commitOffsetDac(1, 1, 2, 1000000, 40, 0)"}));
    }
}

TEST(GarnelExpert, AClockingChangeProgramsTheClockingFirstThenEveryFamilyGroup) {
    Committed s;
    s.ready();
    // Goes straight to the commit node without a verify, which makes the clocking rule the only
    // one whose own input changed. The others run because they depend on it.
    markChanged(s.expert.getCommitNodes().sampleClockRate, 500000000.0);
    s.expert.commit();
    // Must stop the test when it fails, since front() on an empty log is undefined.
    ASSERT_FALSE(s.device.calls.empty());
    // rfind with position 0 can match only at the very start, so this tests that the first call
    // begins with the given name.
    EXPECT_EQ(s.device.calls.front().rfind("commitClocking(", 0), 0u);
    // Three calls for each of two channels and two for the device, 2 * 3 + 2 = 8, so each family
    // rule ran once more.
    EXPECT_EQ(familyCommits(s.device).size(), 8u);
    EXPECT_EQ(familyCommits(s.device).back(), "commitTimeQualifiedTriggerSettings(0, 0, 0)");
}

TEST(GarnelExpert, AFailedBuildAndRepeatedBuildsLeaveNothingBehind) {
    // A failure after the channel rules and most device rules: everything built goes again
    // (the sanitizer build checks for leaks and for rules left bound to the attributes).
    EXPECT_THROW(FamilySession(2, nullptr, 7, QVK47_PRODUCT_ID_K48,
                               [](RecordingDevice& d) { d.failOnce = "readIoConnectorDelay"; }),
                 std::runtime_error);
    // Builds, uses and destroys a session twice in a row after the failed one. State left over
    // from an earlier session would show up in a later build, verify or commit.
    for (int i = 0; i < 2; ++i) {
        FamilySession s(2, nullptr, 7, QVK47_PRODUCT_ID_K48);
        s.expert.verify();
        s.expert.commit();
    }
}
