// The scope expert's own rules: for every root, the rules it visits, in the order it
// visits them, against one table of rows (per-channel rows P1-P20 for each channel in
// channel order, then the shared rows S1-S142), for sessions of 1, 2 and 4 channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ScopeAttributeFixture.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"
#include "qvsdo/expert/ScopeExpert.h"
#include "rocout/session/RoCoSessionNull.h"

namespace {

// Unscoped, so that the rows below can use the bare letters. A Pre row is filed in the commit list
// by the test, because the prerequisite is among the nodes the commit root visits.
enum Root { V, C, F, Pre }; // Verify, Commit, Fetch, the Commit root's prerequisite

// One expected rule. The position in the table gives the order, and a root's expected sequence is
// simply its own rows in that order. A new rule therefore has to be inserted where it is created,
// not appended at the end.
struct Row {
    // The first letter decides how often the row counts: P once for each channel, S once for the
    // session. The digits serve only as a label in failure messages.
    const char* number;
    Root root;
    // Compared as exact text with the name of the visited node. Names repeat across many rows,
    // which is why a difference is reported together with the row's label.
    const char* name;
};

// Creation order of the rules.
const Row kRows[] = {
    {"P1", V, "BuilderAdapter2"},
    {"P2", V, "VerticalRangeBuilder"},
    {"P3", V, "OffsetBuilder"},
    {"P4", V, "BandwidthBuilder"},
    {"P5", V, "Unary Function Builder"},
    {"P6", V, "VectorChoiceBuilder"},
    {"P7", V, "VectorChoiceBuilder"},
    {"P8", V, "Binary Function Builder"},
    {"P9", V, "Binary Function Builder"},
    {"P10", F, "BuilderAdapter4"},
    {"P11", V, "BuilderAdapter4"},
    {"P12", V, "BuilderAdapter5"},
    {"P13", V, "Unary Function Builder"},
    {"P14", V, "Unary Function Builder"},
    {"P15", V, "DefaultEnforcerBuilder"},
    {"P16", V, "DefaultEnforcerBuilder"},
    {"P17", V, "DefaultEnforcerBuilder"},
    {"P18", V, "DefaultEnforcerBuilder"},
    {"P19", V, "DefaultEnforcerBuilder"},
    {"P20", V, "DefaultEnforcerBuilder"},
    {"S1", V, "DefaultEnforcerBuilder"},
    {"S2", V, "DefaultEnforcerBuilder"},
    {"S3", V, "DefaultEnforcerBuilder"},
    {"S4", V, "DefaultEnforcerBuilder"},
    {"S5", V, "DefaultEnforcerBuilder"},
    {"S6", V, "DefaultEnforcerBuilder"},
    {"S7", V, "BuilderAdapter3"},
    {"S8", V, "BuilderAdapter3"},
    {"S9", V, "BuilderAdapter1"},
    {"S10", V, "BuilderAdapter4"},
    {"S11", V, "BuilderAdapter2"},
    {"S12", V, "Unary Function Builder"},
    {"S13", V, "BuilderAdapter4"},
    {"S14", V, "Number of enabled channels"},
    {"S15", V, "BuilderAdapter5"},
    {"S16", V, "HoldoffBuilder"},
    {"S17", V, "HoldoffBuilder"},
    {"S18", V, "DefaultEnforcerBuilder"},
    {"S19", V, "BuilderAdapter4"},
    {"S20", C, "Unary Action Builder"},
    {"S21", V, "BuilderAdapter5"},
    {"S22", V, "BuilderAdapter2"},
    {"S23", C, "RecordsCommitBuilder"},
    {"S24", C, "ReferenceTriggerCommitBuilder"},
    {"S25", C, "Unary Action Builder"},
    {"S26", V, "BuilderAdapter2"},
    {"S27", V, "Trigger Type"},
    {"S28", V, "Trigger Slope Builder"},
    {"S29", V, "Trigger Window Mode"},
    {"S30", V, "VectorChoiceBuilder"},
    {"S31", V, "VectorChoiceBuilder"},
    {"S32", V, "VectorChoiceBuilder"},
    {"S33", V, "VectorChoiceBuilder"},
    {"S34", V, "AllowedTriggerSourcesBuilder"},
    {"S35", V, "BuilderAdapter3"},
    {"S36", V, "NonAttributeVectorChoiceBuilder"},
    {"S37", V, "BuilderAdapter3"},
    {"S38", V, "DefaultEnforcerBuilder"},
    {"S39", V, "BuilderAdapter3"},
    {"S40", V, "BuilderAdapter3"},
    // Reads the channel count as well, so that a source past the last channel (which only
    // trigger types without a channel let through) selects channel 0: one input more than
    // the rule's two, hence the name.
    {"S41", V, "BuilderAdapter3"},
    {"S42", V, "Time Qualified Trigger Builder"},
    {"S43", V, "MuxBuilder"},
    {"S44", V, "MuxBuilder"},
    {"S45", V, "MuxBuilder"},
    {"S46", V, "BuilderAdapter3"},
    {"S47", V, "BuilderAdapter3"},
    {"S48", V, "BuilderAdapter3"},
    {"S49", V, "BuilderAdapter3"},
    {"S50", V, "BuilderAdapter3"},
    {"S51", V, "BuilderAdapter3"},
    {"S52", V, "BuilderAdapter3"},
    {"S53", V, "BuilderAdapter3"},
    {"S54", V, "BuilderAdapter5"},
    {"S55", V, "BuilderAdapter5"},
    {"S56", V, "BuilderAdapter3"},
    {"S57", V, "BuilderAdapter3"},
    {"S58", V, "Analog Trigger Level Builder"},
    {"S59", V, "mask builder"},
    {"S60", F, "VectorChoiceBuilder"},
    {"S61", F, "DefaultEnforcerBuilder"},
    {"S62", F, "VectorChoiceBuilder"},
    {"S63", F, "BuilderAdapter3"},
    {"S64", F, "BuilderAdapter5"},
    {"S65", F, "BuilderAdapter3"},
    {"S66", F, "Unary Function Builder"},
    {"S67", F, "mask builder"},
    {"S68", F, "Number of enabled channels"},
    {"S69", V, "BuilderAdapter3"},
    {"S70", C, "Unary Action Builder"},
    {"S71", F, "BuilderAdapter3"},
    {"S72", F, "Unary Function Builder"},
    {"S73", F, "Unary Function Builder"},
    {"S74", F, "Unary Function Builder"},
    {"S75", F, "DefaultEnforcerBuilder"},
    {"S76", F, "DefaultEnforcerBuilder"},
    {"S77", V, "BuilderAdapter3"},
    {"S78", V, "Unary Function Builder"},
    {"S79", V, "Unary Function Builder"},
    {"S80", V, "BuilderAdapter3"},
    {"S81", V, "BuilderAdapter3"},
    {"S82", V, "MemoryVerificationBuilder"},
    {"S83", C, "Binary Action Builder"},
    {"S84", C, "Binary Action Builder"},
    {"S85", C, "Binary Action Builder"},
    {"S86", V, "BuilderAdapter2"},
    {"S87", V, "BuilderAdapter3"},
    {"S88", V, "BuilderAdapter2"},
    {"S89", V, "BuilderAdapter3"},
    {"S90", V, "BuilderAdapter2"},
    {"S91", V, "BuilderAdapter3"},
    {"S92", V, "BuilderAdapter3"},
    {"S93", V, "BuilderAdapter4"},
    {"S94", V, "Unary Function Builder"},
    {"S95", V, "Unary Function Builder"},
    {"S96", V, "Unary Function Builder"},
    {"S97", V, "BuilderAdapter2"},
    {"S98", V, "BuilderAdapter2"},
    {"S99", V, "BuilderAdapter5"},
    {"S100", V, "Boolean Mux Builder"},
    {"S101", V, "Boolean Mux Builder"},
    {"S102", V, "BuilderAdapter3"},
    {"S103", V, "BuilderAdapter3"},
    {"S104", V, "BuilderAdapter5"},
    {"S105", V, "BuilderAdapter5"},
    {"S106", V, "BuilderAdapter2"},
    {"S107", V, "BuilderAdapter3"},
    {"S108", V, "Boolean Mux Builder"},
    {"S109", V, "BuilderAdapter4"},
    {"S110", V, "Unary Function Builder"},
    {"S111", V, "BuilderAdapter7"},
    {"S112", V, "BuilderAdapter6"},
    {"S113", V, "Boolean Mux Builder"},
    {"S114", V, "Unary Function Builder"},
    {"S115", V, "Boolean Mux Builder"},
    {"S116", V, "BuilderAdapter5"},
    {"S117", V, "BuilderAdapter5"},
    {"S118", V, "BuilderAdapter2"},
    {"S119", V, "Unary Function Builder"},
    {"S120", V, "Unary Function Builder"},
    {"S121", V, "Unary Function Builder"},
    {"S122", V, "Unary Function Builder"},
    {"S123", V, "Synx Trigger Builder"},
    {"S124", V, "Synx Trigger Builder"},
    {"S125", V, "Unary Function Builder"},
    {"S126", V, "Unary Function Builder"},
    {"S127", V, "BuilderAdapter6"},
    {"S128", V, "Synx Start Trigger To Reference Trigger Holdoff Builder"},
    {"S129", V, "BuilderAdapter5"},
    {"S130", V, "BuilderAdapter4"},
    {"S131", V, "Min Synx Timebase Adjustment Builder"},
    {"S132", V, "BuilderAdapter3"},
    {"S133", V, "Simulation Builder"},
    {"S134", C, "ExportedReferenceClockBuilder"},
    {"S135", C, "Unary Action Builder"},
    {"S136", C, "Binary Action Builder"},
    {"S137", C, "Binary Action Builder"},
    {"S138", C, "Synx Trigger Commit Builder"},
    {"S139", C, "Absolute Sample Clock Offset Commit Builder"},
    {"S140", Pre, "Clocking Commit Builder"},
    {"S141", V, "Enabled Channels Builder"},
    {"S142", V, "BuilderAdapter9"},
};

/// A scope expert without family rules over a session of n channels.
struct PlainExpert {
    // The session attributes and the expert get addresses of the other members, so they rely on
    // those being built already. The lambda passed last hands its text back unchanged.
    explicit PlainExpert(uint32_t channels)
        : attributes(&parts.registry, &parts.strategies, &parts.triggerSourcePair,
                     static_cast<int>(channels), scope_fixture::k47Defaults(), &parts.hardware),
          expert(&attributes, &parts.hardware, &routes, "PXI1Slot2", "Dev1", 7,
                 [](std::string s) { return s; }) {}
    // Members are built in the order declared here, whatever the initializer list says. The expert
    // has to stay last, because it takes pointers to attributes, hardware and routes, and being
    // last it is also destroyed first.
    scope_fixture::SessionParts parts;
    qvsdo::ScopeSessionAttributes attributes;
    rocout::RoCoSessionNull routes;
    qvsdo::ScopeExpert expert;
};

/// The table's rows of a session with n channels, in creation order.
std::vector<std::pair<std::string, const Row*>> creationOrder(uint32_t channels) {
    // The pointers refer to the constant table, which lives as long as the program, so they stay
    // valid after the list is returned.
    std::vector<std::pair<std::string, const Row*>> out;
    // The whole P block is repeated for a channel before the next channel starts, so the order is
    // channel 0 P1 to P20, then channel 1 P1 to P20, and not P1 of both channels first.
    for (uint32_t ch = 0; ch < channels; ++ch)
        for (const Row& r : kRows)
            if (r.number[0] == 'P')
                out.emplace_back("channel " + std::to_string(ch) + " " + r.number, &r);
    // Shared rows follow once, after the last channel. Two channels give 2 * 20 + 142 = 182
    // entries.
    for (const Row& r : kRows)
        if (r.number[0] == 'S')
            out.emplace_back(r.number, &r);
    return out;
}

/// The names the root's node visits, in order, against the expected rows (labels say
/// which row a name stands for); an empty text when they agree, else the first difference.
std::string firstDifference(midt::Dependency& rootNode,
                            const std::vector<std::pair<std::string, std::string>>& expected) {
    const auto& visited = rootNode.getDependencies();
    for (size_t i = 0; i < std::max(visited.size(), expected.size()); ++i) {
        const std::string got = i < visited.size() ? visited[i]->getName() : "<none>";
        const std::string want = i < expected.size() ? expected[i].second : "<none>";
        // Stops at the first mismatch, since one inserted or lost rule shifts the ones after it.
        // With one channel the fetch list has 16 entries, so a 17th visited node is reported at
        // position 16 as "past the table".
        if (got != want)
            return rootNode.getName() + " position " + std::to_string(i) + " (" +
                   (i < expected.size() ? expected[i].first : "past the table") + "): \"" + got +
                   "\", expected \"" + want + "\"";
    }
    // An empty text stands for agreement, so the caller compares with "" and a failure prints the
    // full description.
    return "";
}

} // namespace

TEST(ScopeExpertRuleTable, EveryRootVisitsItsRulesInTableOrder) {
    // More than one channel count is needed to show that the P rows are repeated per channel while
    // the S rows are not.
    for (uint32_t channels : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        // The channel count is fixed at construction, so each pass builds a fresh session and
        // expert.
        PlainExpert p(channels);
        qvsdo::ScopeExpert& e = p.expert;

        // Each pair holds the label for the message first and the expected node name second.
        std::vector<std::pair<std::string, std::string>> verify, commit, fetch;
        // The destination routes' terminal resolvers come before every rule.
        for (int i = 1; i <= 17; ++i)
            verify.emplace_back("terminal resolver " + std::to_string(i), "TerminalResolver");
        for (const auto& [label, row] : creationOrder(channels)) {
            // Whatever is neither Verify nor Fetch goes to the commit list, so the Pre row S140
            // lands there after the 14 C rows. Appending while walking in creation order keeps the
            // relative order within each root.
            auto& list = row->root == V ? verify : row->root == F ? fetch : commit;
            list.emplace_back(label, row->name);
        }
        EXPECT_EQ(firstDifference(e.getVerifyRoot().getNode(), verify), "");
        EXPECT_EQ(firstDifference(e.getCommitRoot().getNode(), commit), "");
        EXPECT_EQ(firstDifference(e.getFetchRoot().getNode(), fetch), "");

        // Each group owns exactly its rows; the prerequisite is held apart.
        EXPECT_EQ(e.getVerifyRoot().getBuilders().size(), verify.size() - 17);
        // One less than the nodes visited, because the prerequisite is in the commit list but not
        // among the builders: 15 - 1 = 14 for any channel count.
        EXPECT_EQ(e.getCommitRoot().getBuilders().size(), commit.size() - 1);
        EXPECT_EQ(e.getFetchRoot().getBuilders().size(), fetch.size());
        // An assertion that ends the test, because the next line dereferences the pointer.
        ASSERT_NE(e.getCommitRoot().getPrerequisite(), nullptr);
        EXPECT_EQ(e.getCommitRoot().getPrerequisite()->getName(), "Clocking Commit Builder");
        // Checks the table itself and not the expert: a row dropped or added by mistake breaks the
        // sum. For two channels it is 150 verify, 15 commit and 17 fetch rows, together 182 = 20 *
        // 2 + 142.
        EXPECT_EQ(verify.size() - 17 + commit.size() + fetch.size(), 20 * channels + 142);
    }
}
