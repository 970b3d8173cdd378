/*
 * Checks the constant nodes and the intermediate and commit node trees: their start values, their
 * sizes for a given channel count and the addresses they hand out. Constants are read back through
 * the coerced reader. Commit nodes are written through the coerced writer and then looked up in
 * the plain settings record, which shows that node and record share storage.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvsdo/expert/ExpertConstants.h"
#include "qvsdo/expert/ExpertNodes.h"

namespace {

// T comes first so that a caller names the value type and leaves Node to be deduced.
template <class T, class Node> T valueOf(Node& node) {
    return node.recruitCoercedReader()->readCoerced();
}

} // namespace

TEST(ExpertConstants, ListsAndValuesInTheirOrder) {
    qvsdo::ExpertConstants c;
    using R = qvsdo::FetchRelativeTo;
    // Vector equality compares positions too, so a reordered list fails just like a missing entry.
    EXPECT_EQ(valueOf<std::vector<R>>(c.allowedFetchRelativeTo),
              (std::vector<R>{R::Start, R::Pretrigger, R::ReadPointer, R::Now, R::Trigger}));
    EXPECT_EQ(valueOf<std::vector<qvsdo::AcquisitionType>>(c.allowedAcquisitionTypes),
              std::vector<qvsdo::AcquisitionType>{qvsdo::AcquisitionType::Normal});
    EXPECT_EQ(valueOf<std::vector<qvsdo::CalSignal>>(c.allowedCalSignals),
              (std::vector<qvsdo::CalSignal>{qvsdo::CalSignal{5}, qvsdo::CalSignal{2}}));
    EXPECT_EQ(valueOf<int32_t>(c.maximumAllowableDecimation), 65535);
    EXPECT_EQ(valueOf<double>(c.autoTriggerShortWaitSeconds), 0.15);
    EXPECT_EQ(valueOf<std::string>(c.referenceTriggerEvent), "ExportedReferenceTrigger");
    EXPECT_EQ(c.pipelinedStages.getName(), "Number of Piplelined Stages");
}

TEST(ExpertNodes, ZeroChannelsHaveNoBlocksAndNoFetchEntries) {
    qvsdo::IntermediateNodes intermediate(0);
    qvsdo::CommitNodes commit(0);
    EXPECT_TRUE(intermediate.channels.empty());
    EXPECT_TRUE(commit.channels.empty());
    EXPECT_TRUE(commit.fetchSettings.channelScaling.empty());
    EXPECT_TRUE(commit.fetch.channelScaling.empty());
}

TEST(ExpertNodes, FetchNodesWriteStraightIntoTheRecord) {
    qvsdo::CommitNodes commit(4);
    // ASSERT ends the test here on a wrong size, because the indexed accesses below would run out
    // of bounds.
    ASSERT_EQ(commit.fetch.channelScaling.size(), 4u);
    EXPECT_TRUE(commit.fetchSettings.channels.none());
    for (const qvsdo::ChannelScaling& e : commit.fetchSettings.channelScaling) {
        EXPECT_EQ(e.gain, 0.0);
        EXPECT_EQ(e.offset, 0.0);
    }

    commit.fetch.offset.recruitCoercedWriter()->writeCoerced(-25);
    // Gain goes to channel 2 and offset to channel 0, so swapped fields or shifted indexes show
    // up.
    commit.fetch.channelScaling[2].gain.recruitCoercedWriter()->writeCoerced(0.5);
    commit.fetch.channelScaling[0].offset.recruitCoercedWriter()->writeCoerced(-1.0);
    EXPECT_EQ(commit.fetchSettings.offset, -25);
    EXPECT_EQ(commit.fetchSettings.channelScaling[2].gain, 0.5);
    EXPECT_EQ(commit.fetchSettings.channelScaling[0].offset, -1.0);
    EXPECT_EQ(commit.fetch.channelScaling[3].gain.getName(), "Gain");
}

TEST(ExpertNodes, ChannelCollectionsListChannelZeroFirst) {
    qvsdo::IntermediateNodes nodes(4);
    auto ranges =
        qvsdo::collectChannelNodes(nodes.channels, &qvsdo::IntermediateChannelNodes::actualRange);
    ASSERT_EQ(ranges.size(), 4u);
    // Addresses are compared, not values, since the collection has to point at the nodes
    // themselves and not at copies.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(ranges[i], &nodes.channels[i].actualRange);
    // The two trigger types of advance and arm reference share one name.
    EXPECT_EQ(nodes.advanceTriggerType.getName(), nodes.armReferenceTriggerType.getName());
    EXPECT_NE(&nodes.advanceTriggerType, &nodes.armReferenceTriggerType);
}
