/*
 * Tests a group that owns rules and runs them through its root node, with one optional
 * prerequisite ahead of them. Resolving the node runs the rules that are due, and a due
 * prerequisite makes the others due too. Rule writes its name to ran when resolved and to deleted
 * when destroyed; these lists are shared by the tests here, so a test clears a list before relying
 * on it.
 */
#include <gtest/gtest.h>

#include <boost/ptr_container/exception.hpp>

#include <string>
#include <vector>

#include "qvsdo/expert/BuilderGroup.h"

namespace {

std::vector<std::string> ran;
std::vector<std::string> deleted;

struct Rule : midt::BuilderBase {
    Rule(midt::Dependency& root, const char* name) : BuilderBase(&root, name) {}
    ~Rule() override { deleted.push_back(getName()); }
    void resolve() override { ran.push_back(getName()); }
};

} // namespace

TEST(BuilderGroup, NullRuleIsRefusedAndLeavesTheGroupUnchanged) {
    qvsdo::BuilderGroup group("Verify Root Node");
    group.addBuilder(new Rule(group.getNode(), "a"));
    try {
        group.addBuilder(nullptr);
        FAIL();
    } catch (const boost::bad_pointer& e) {
        EXPECT_STREQ(e.what(), "Null pointer in 'push_back()'");
    }
    EXPECT_EQ(group.getBuilders().size(), 1u);
}

TEST(BuilderGroup, PrerequisiteRunsFirstAndFlagsEveryRule) {
    ran.clear();
    qvsdo::BuilderGroup group("Commit Root Node");
    group.addBuilder(new Rule(group.getNode(), "first"));
    group.addBuilder(new Rule(group.getNode(), "second"));
    group.setPrerequisite(new Rule(group.getNode(), "clocking"));
    group.addBuilder(new Rule(group.getNode(), "later"));
    // The prerequisite is not counted among the builders, and it runs first although it joined
    // third.
    EXPECT_EQ(group.getBuilders().size(), 3u);

    group.getNode().resolve();
    EXPECT_EQ(ran, (std::vector<std::string>{"clocking", "first", "second", "later"}));

    ran.clear();
    group.getNode().resolve();
    EXPECT_TRUE(ran.empty());

    group.getPrerequisite()->getDependency()->markResolveRequired();
    group.getNode().resolve();
    EXPECT_EQ(ran, (std::vector<std::string>{"clocking", "first", "second", "later"}));

    ran.clear();
    // Index 1 is "second"; marking a plain rule makes neither its neighbours nor the prerequisite
    // due.
    group.getBuilders()[1]->getDependency()->markResolveRequired();
    group.getNode().resolve();
    EXPECT_EQ(ran, std::vector<std::string>{"second"}); // the prerequisite is not due

    // The group takes one prerequisite; a second is refused until clear has removed the first.
    EXPECT_THROW(group.setPrerequisite(new Rule(group.getNode(), "again")), std::logic_error);
}

TEST(BuilderGroup, ClearDeletesTheRulesThenThePrerequisiteAndKeepsTheNode) {
    ran.clear();
    qvsdo::BuilderGroup group("Commit Root Node");
    group.addBuilder(new Rule(group.getNode(), "first"));
    group.setPrerequisite(new Rule(group.getNode(), "clocking"));
    group.addBuilder(new Rule(group.getNode(), "second"));
    // Groups of earlier tests also log their rules here on destruction, so the list is emptied
    // right before the call under test.
    deleted.clear();

    group.clear();
    EXPECT_EQ(deleted, (std::vector<std::string>{"first", "second", "clocking"}));
    EXPECT_TRUE(group.getBuilders().empty());
    EXPECT_EQ(group.getPrerequisite(), nullptr);
    EXPECT_TRUE(group.getNode().getDependencies().empty());

    // The group takes a new prerequisite, and its node resolves what joins it now.
    group.setPrerequisite(new Rule(group.getNode(), "again"));
    group.addBuilder(new Rule(group.getNode(), "third"));
    group.getNode().resolve();
    EXPECT_EQ(ran, (std::vector<std::string>{"again", "third"}));
}
