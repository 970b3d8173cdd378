/*
 * Drives a scope expert through verification, commit and fetch resolution, and checks what it
 * refuses, what it sends to the device and which rules it leaves to be resolved. A test writes
 * settings into a session's attributes, calls the expert, then looks at the exception's code and
 * payload, the recorded device calls or the rules' resolve-required flags. Flags and recorded
 * calls carry over from one step to the next, so several tests clear the call list between phases.
 * Small helpers turn exceptions into codes and flags into rule names.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "family/FamilySession.h"
#include "support/exception.h"

using testing_family::FamilySession;

namespace {

// The commit root keeps its prerequisite outside its builder list, so it is added separately: with
// one channel the sum is 131 + 14 + 16 + 1 = 162.
size_t countRules(qvsdo::ScopeExpert& e) {
    return e.getVerifyRoot().getBuilders().size() + e.getCommitRoot().getBuilders().size() +
           e.getFetchRoot().getBuilders().size() + (e.getCommitRoot().getPrerequisite() ? 1 : 0);
}

// Runs f and gives the code of the qverr::Exception it throws, or 0 if it returns normally.
// Exceptions of other types pass through and fail the test in the framework.
template <class F> int32_t expertCodeOf(F&& f) {
    try {
        f();
    } catch (const qverr::Exception& e) {
        return e.code();
    }
    return 0;
}

} // namespace

TEST(ScopeExpert, FreshSessionVerifiesAndCommits) {
    FamilySession s;
    EXPECT_NO_THROW(s.expert.verify());
    EXPECT_NO_THROW(s.expert.commit());
}

TEST(ScopeExpert, NoEnabledChannelVerifiesAndCommitsOnEveryModel) {
    // Acquiring nothing is a valid request: a session whose channels are all disabled, and
    // one without channels, verify and commit with settings that need no channel.
    using qvsdo::TriggerType;
    struct Setting {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*apply)(FamilySession&);
    };
    const Setting settings[] = {
        {"defaults", [](FamilySession&) {}},
        {"software trigger",
         [](FamilySession& s) {
             s.set(s.attributes.trigger.triggerType, TriggerType::Software);
             s.set(s.attributes.trigger.triggerSource, std::string("VAL_SW_TRIG_FUNC"));
         }},
        {"digital trigger",
         [](FamilySession& s) {
             s.set(s.attributes.trigger.triggerType, TriggerType::Digital);
             s.set(s.attributes.trigger.triggerSource, std::string("PFI0"));
         }},
        {"sample rate above the real-time rate",
         [](FamilySession& s) { s.set(s.attributes.minSampleRate, 1e9); }},
        {"ten records", [](FamilySession& s) { s.set(s.attributes.horzNumRecords, 10L); }},
        {"trigger delay",
         [](FamilySession& s) { s.set(s.attributes.trigger.triggerDelayTime, 1e-6); }},
    };
    // Three models, two channel counts and six settings make 36 combinations.
    for (int32_t model : {QVK47_PRODUCT_ID_K47, QVK47_PRODUCT_ID_K48, QVK47_PRODUCT_ID_K49})
        for (uint32_t channels : {2u, 0u})
            for (const Setting& setting : settings) {
                SCOPED_TRACE(std::to_string(model) + ", " + std::to_string(channels) +
                             " channels, " + setting.what);
                // A new session per combination keeps one setting from leaking into the next.
                FamilySession s(channels, nullptr, 7, model);
                setting.apply(s);
                // Comparing codes instead of using EXPECT_NO_THROW puts the refusal's number into
                // the failure message.
                EXPECT_EQ(expertCodeOf([&] { s.expert.verify(); }), 0);
                EXPECT_EQ(expertCodeOf([&] { s.expert.commit(); }), 0);
                EXPECT_EQ(s.attributes.enabledChannels.getAttributeObject().getValue(), "");
            }
}

TEST(ScopeExpert, ChannelTriggerWithoutChannelsRefusesTheTriggerType) {
    // No source can name a channel of a session without channels: the trigger types that
    // look at one are refused as the trigger type's invalid value, never as a fault.
    using qvsdo::TriggerType;
    // Window is paired with an external source, so the refusal is also checked where the source is
    // not a channel number.
    const std::pair<TriggerType, const char*> triggers[] = {
        {TriggerType::Edge, "0"},
        {TriggerType::Window, "VAL_EXTERNAL"},
        {TriggerType::Hysteresis, "1"},
    };
    for (int32_t model : {QVK47_PRODUCT_ID_K47, QVK47_PRODUCT_ID_K48, QVK47_PRODUCT_ID_K49})
        for (const auto& [type, source] : triggers) {
            SCOPED_TRACE(std::to_string(model) + ", type " +
                         std::to_string(static_cast<int>(type)));
            FamilySession s(0, nullptr, 7, model);
            s.set(s.attributes.trigger.triggerType, type);
            s.set(s.attributes.trigger.triggerSource, std::string(source));
            try {
                s.expert.verify();
                // ADD_FAILURE does not leave the test, so the remaining models and types are still
                // tried.
                ADD_FAILURE() << "verified";
            } catch (const qverr::Exception& e) {
                EXPECT_EQ(e.code(), qverr::kErrorInvalidValue);
                const std::string payload = e.what();
                // 1250012 identifies the trigger type. The refusal has to name it and not the
                // trigger source, which is 1250013.
                EXPECT_NE(payload.find("\"usage\":\"kUsageTypeAttributeIdentifier\","
                                       "\"value\":1250012"),
                          std::string::npos)
                    << payload;
                // The payload must also carry the number of the type that was set, for example 1
                // for Edge.
                EXPECT_NE(payload.find("\"usage\":\"kUsageTypeInvalidValue\",\"value\":" +
                                       std::to_string(static_cast<int>(type))),
                          std::string::npos)
                    << payload;
            }
        }
}

namespace {

/// A scope expert without family rules over a session of n channels.
struct FamilyFreeExpert {
    explicit FamilyFreeExpert(uint32_t channels)
        : session(channels), expert(&session.attributes, &session.device, session.routes(),
                                    "PXI1Slot2", "Dev1", 7, [](std::string s) { return s; }) {}
    // Must stay declared before the expert, which is built from pointers into the session. Members
    // are constructed in declaration order and destroyed in reverse, so the session outlives the
    // expert.
    FamilySession session;
    qvsdo::ScopeExpert expert;
};

// Lists the rules of a root that still wait to be resolved, in the root's builder order. Names are
// not unique, so the same name can appear several times.
std::vector<std::string> flaggedRules(qvsdo::BuilderGroup& root) {
    std::vector<std::string> out;
    for (midt::BuilderBase* b : root.getBuilders())
        if (static_cast<midt::Dependency*>(b->getDependency())->isResolveRequired())
            out.push_back(b->getName());
    return out;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ScopeExpert, RuleCountIsTwentyPerChannelPlusTheSharedOnes) {
    for (uint32_t channels : {0u, 1u, 4u}) {
        FamilyFreeExpert p(channels);
        // Expected totals are 142, 162 and 222 for 0, 1 and 4 channels. The number of destination
        // routes checked below stays at 17 whatever the channel count.
        EXPECT_EQ(countRules(p.expert), 20 * channels + 142) << channels;
        EXPECT_EQ(p.expert.getCommitRoot().getPrerequisite()->getName(), "Clocking Commit Builder");
        EXPECT_EQ(p.expert.getDestinationRoutes().getNodes().size(), 17u);
    }
    // Splits the one-channel total by root, so a rule that moved from one root to another is
    // noticed even though the sum stays the same.
    FamilyFreeExpert one(1);
    EXPECT_EQ(one.expert.getVerifyRoot().getBuilders().size(), 131u);
    EXPECT_EQ(one.expert.getCommitRoot().getBuilders().size(), 14u);
    EXPECT_EQ(one.expert.getFetchRoot().getBuilders().size(), 16u);
}

TEST(ScopeExpert, GraphTextNamesEveryRootAndIsBuiltOnce) {
    FamilySession p;
    const std::string graph = p.expert.getDependencyGraph();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(graph.rfind("digraph dependency_tree {", 0), 0u);
    for (const char* name : {"Verify Root Node", "Commit Root Node", "Fetch Root Node",
                             "Clocking Commit Builder", "TerminalResolver", "RecordsCommitBuilder",
                             "Synx Start Trigger To Reference Trigger Holdoff Builder",
                             "Enabled Channels Builder", "IO Resource Descriptor"})
        EXPECT_NE(graph.find(name), std::string::npos) << name;
    // Two distinct nodes share the name of the advance trigger type.
    EXPECT_GE(occurrences(graph, "\"Advance Trigger Type\""), 2u);

    // A changed setting and another verification alter the state of the rules, yet the text must
    // stay identical to the first one.
    p.set(p.attributes.trigger.triggerDelayTime, 1e-6);
    p.expert.verify();
    EXPECT_EQ(p.expert.getDependencyGraph(), graph);
}

TEST(ScopeExpert, FreshSessionRefusesNothingAndAllRulesRan) {
    FamilySession s;
    // The phases run in their normal order, and each root is inspected right after the call that
    // resolves it.
    s.expert.verify();
    EXPECT_TRUE(flaggedRules(s.expert.getVerifyRoot()).empty());
    s.expert.commit();
    EXPECT_TRUE(flaggedRules(s.expert.getCommitRoot()).empty());
    s.expert.resolveFetchSettings();
    EXPECT_TRUE(flaggedRules(s.expert.getFetchRoot()).empty());
}

TEST(ScopeExpert, ProbeAttenuationZeroFailsInTheFirstRuleBeforeAnyOther) {
    FamilySession s;
    s.set(s.attributes.channels[0].probeAttenuation, 0.0);
    try {
        s.expert.verify();
        // FAIL leaves the test at once, because the flag checks below make sense only after a
        // refused verification.
        FAIL() << "verified";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), qverr::kErrorInvalidValue);
        EXPECT_NE(std::string(e.what()).find("1250004"), std::string::npos) << e.what();
    }
    // The terminal resolvers come first; no rule of the table has run.
    for (qvsdo::DestinationRouteNode* node : s.expert.getDestinationRoutes().getNodes())
        EXPECT_FALSE(static_cast<midt::Dependency*>(node->getResolver().getDependency())
                         ->isResolveRequired());
    const auto& rules = s.expert.getVerifyRoot().getBuilders();
    // flaggedRules gives a subset of the builders, so equal sizes mean that every verify rule is
    // still waiting.
    EXPECT_EQ(flaggedRules(s.expert.getVerifyRoot()).size(), rules.size());
}

TEST(ScopeExpert, RefusalsFollowCreationOrder) {
    struct Case {
        const char* what;
        // Writes the settings that make verification fail. Where two settings are wrong, the
        // payload shows which of them was refused first.
        std::function<void(FamilySession&)> spoil;
        int32_t code;
        std::string payloadHas;
    };
    const Case cases[] = {
        {"default enforcer of channel 1",
         [](FamilySession& s) { s.set(s.attributes.channels[1].ddcEnabled, true); },
         qverr::kErrorInvalidValue, "1150300"},
        {"channel 0 before channel 1",
         [](FamilySession& s) {
             // Channel 1 is spoiled before channel 0, so the expected refusal of 1150319 cannot be
             // explained by the order of the writes. Had channel 1 been checked first, its
             // attenuation, 1250004, would be named.
             s.set(s.attributes.channels[1].probeAttenuation, 0.0);
             s.set(s.attributes.channels[0].ditherEnabled, true);
         },
         qverr::kErrorInvalidValue, "1150319"},
        {"channels before shared rules",
         [](FamilySession& s) {
             // The shared setting is written first for the same reason: the expected payload names
             // the channel's 1150279.
             s.set(s.attributes.sampClkRelativeDelay, 1e-9);
             s.set(s.attributes.channels[1].accessoryGain, 2.0);
         },
         qverr::kErrorInvalidValue, "1150279"},
        {"acquisition type outside the allowed list",
         [](FamilySession& s) {
             s.set(s.attributes.acquisitionType, qvsdo::AcquisitionType::FlexRes);
         },
         qverr::kErrorInvalidValue, "1250101"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh session, so the settings of an earlier case cannot cause
        // the refusal.
        FamilySession s;
        c.spoil(s);
        try {
            s.expert.verify();
            ADD_FAILURE() << c.what << ": verified";
        } catch (const qverr::Exception& e) {
            EXPECT_EQ(e.code(), c.code) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.payloadHas), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

TEST(ScopeExpert, FetchRelativeToReadPointerIsAccepted) {
    FamilySession s;
    s.expert.verify();
    // Written after verification. The fetch resolution must pick up the new value without another
    // verify.
    s.set(s.attributes.fetchParameters.fetchRelativeTo, qvsdo::FetchRelativeTo::ReadPointer);
    EXPECT_EQ(s.expert.resolveFetchSettings().relativeTo, qvsdo::FetchRelativeTo::ReadPointer);
}

TEST(ScopeExpert, CommitProgramsClockingFirstAndAnUnchangedCommitNothing) {
    FamilySession s;
    s.expert.verify();
    // Drops the calls made by verification, so that the first recorded call belongs to the commit.
    s.device.clear();
    s.expert.commit();
    ASSERT_FALSE(s.device.calls.empty());
    EXPECT_EQ(s.device.calls.front().rfind("commitClocking(", 0), 0u) << s.device.calls.front();
    // One call for each of the session's two channels.
    EXPECT_EQ(s.device.callsNamed("commitChannel").size(), 2u);

    // Nothing was written since the last commit, so the second one must find no rule with work to
    // do.
    s.device.clear();
    s.expert.commit();
    EXPECT_TRUE(s.device.calls.empty());
}

TEST(ScopeExpert, LostDataClockResetsTheDeviceAndReprogramsEverything) {
    FamilySession s;
    s.expert.verify();
    s.expert.commit();
    // Copied before the list is cleared. It holds the calls of both verify and commit, which is
    // why it is filtered further down.
    const std::vector<std::string> first = s.device.calls;
    s.device.clear();

    s.device.dataClockLocked = false;
    s.expert.commit();
    // Stops here on an empty list, since front() and begin() + 1 below need at least one call.
    ASSERT_FALSE(s.device.calls.empty());
    EXPECT_EQ(s.device.calls.front(), "resetDevice()");
    // Leaves out the reset itself. What remains must equal the first commit's calls in content and
    // in order.
    std::vector<std::string> again(s.device.calls.begin() + 1, s.device.calls.end());
    std::vector<std::string> committed;
    for (const std::string& c : first)
        if (c.rfind("commitSimulation(", 0) != 0) // a verify rule
            committed.push_back(c);
    EXPECT_EQ(again, committed);
}

TEST(ScopeExpert, InvalidationMakesTheNextCommitReprogramEverything) {
    FamilySession s;
    s.expert.verify();
    s.expert.commit();
    // Verification made one of the recorded calls, and a commit alone does not repeat it.
    const size_t all = s.device.calls.size() - 1; // without the simulation commit
    s.device.clear();
    s.expert.invalidateCommitted();
    s.expert.commit();
    EXPECT_EQ(s.device.calls.size(), all);
    EXPECT_EQ(s.device.calls.front().rfind("commitClocking(", 0), 0u);
}

TEST(ScopeExpert, TriggerDelayReachesOnlyTheRulesThatDependOnIt) {
    FamilySession s;
    s.expert.verify();
    s.expert.commit();
    s.expert.resolveFetchSettings();
    // From here on the list holds just the calls caused by the changed delay.
    s.device.clear();

    s.set(s.attributes.trigger.triggerDelayTime, 1e-6);
    EXPECT_EQ(flaggedRules(s.expert.getVerifyRoot()),
              (std::vector<std::string>{"BuilderAdapter4",
                                        "BuilderAdapter4"})); // split delay, posttrigger samples
    EXPECT_EQ(flaggedRules(s.expert.getCommitRoot()),
              (std::vector<std::string>{"Unary Action Builder", "RecordsCommitBuilder"}));
    // The fetch rules stay resolved although the fetch settings carry a residual delay, because
    // verification writes that value.
    EXPECT_TRUE(flaggedRules(s.expert.getFetchRoot()).empty());

    s.expert.verify();
    s.expert.commit();
    ASSERT_EQ(s.device.calls.size(), 2u) << s.device.calls.front();
    // 1e-6 s arrives as 125, which is 8 ns per unit. The delay divides evenly, in line with the
    // residual of 0 expected below.
    EXPECT_EQ(s.device.calls[0], "commitTriggerDelay(125)");
    EXPECT_EQ(s.device.calls[1].rfind("commitRecords(", 0), 0u);
    EXPECT_DOUBLE_EQ(s.expert.resolveFetchSettings().residualDelay, 0.0);
}

TEST(ScopeExpert, FetchSettingsCarryEveryChannel) {
    FamilySession s;
    s.set(s.attributes.channels[1].fetchSelected, true);
    s.expert.verify();
    qvsdo::FetchSettings f = s.expert.resolveFetchSettings();
    // Bit i stands for channel i, so selecting channel 1 alone gives binary 10.
    EXPECT_EQ(f.channels.to_ulong(), 0b10u);
    EXPECT_EQ(f.numberOfChannels, 1u);
    // The scaling list has an entry for each channel of the session, selected or not, while
    // numberOfChannels counts the selected ones.
    ASSERT_EQ(f.channelScaling.size(), 2u);
    EXPECT_NE(f.channelScaling[1].gain, 0.0);
    EXPECT_EQ(f.binarySampleWidth, 8);
}

TEST(ScopeExpert, RecordGeometryReachesTheDeviceAsOneCall) {
    FamilySession s;
    s.set(s.attributes.horzNumRecords, 10L);
    s.set(s.attributes.horzMinNumPts, 1000L);
    s.set(s.attributes.horzRecordRefPosition, 10.0);
    s.set(s.attributes.channels[0].channelEnabled, true);
    s.set(s.attributes.channels[1].channelEnabled, true);
    s.expert.verify();
    // Keeps calls made during verification out of the comparison.
    s.device.clear();
    s.expert.commit();
    // The first three arguments follow from the settings: 10 records, 1000 points, and 100 points
    // before the reference, which is 10 percent of 1000. Comparing the whole list also proves that
    // there was a single call.
    EXPECT_EQ(s.device.callsNamed("commitRecords"),
              std::vector<std::string>{"commitRecords(10, 1000, 100, 1, 3, 0)"});
    EXPECT_EQ(s.device.recordsAcquired(), 10u);
}

TEST(ScopeExpert, FetchSettingsBeforeAnyVerifyAreDefined) {
    FamilySession s;
    // Called without a preceding verify, so the fields that verification would fill must already
    // have an initial value.
    const qvsdo::FetchSettings f = s.expert.resolveFetchSettings();
    // Residual delay and DMA time-out are written by verification only.
    EXPECT_EQ(f.residualDelay, 0.0);
    EXPECT_EQ(f.dmaTimeoutMs, 0);
    EXPECT_EQ(f.channelScaling.size(), 2u);
}

TEST(ScopeExpert, SimulatedSessionReadsAZeroSampleClockOffset) {
    FamilySession s;
    EXPECT_EQ(s.attributes.absoluteSampleClockOffset.getAttributeObject().getValue(), 0.0);
}

TEST(ScopeExpert, NumberOfWaveformsResolvesTheFetchSettingsOnEveryRead) {
    FamilySession s;
    // The reference is kept across the writes below, so both reads go through the same attribute
    // object.
    auto& waveforms = s.attributes.fetchParameters.fetchNumWaveforms.getAttributeObject();
    // All records from the first (-1) of a one-record acquisition, one fetch-selected channel.
    s.set(s.attributes.fetchParameters.fetchNumRecords, -1L);
    s.set(s.attributes.horzNumRecords, 1L);
    s.set(s.attributes.channels[1].fetchSelected, true);
    // One record times one selected channel gives 1. With channel 0 selected as well the next read
    // gives 2, and no verify or explicit resolution runs in between.
    EXPECT_EQ(waveforms.getValue(), 1L);
    s.set(s.attributes.channels[0].fetchSelected, true);
    EXPECT_EQ(waveforms.getValue(), 2L);
}
