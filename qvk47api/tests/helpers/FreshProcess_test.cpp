// The fresh-process helper itself: a child that hangs is killed and named, a
// test that does not exist (or a name that selects more than one) fails, a
// child that skips itself skips its parent.
#include "helpers/FreshProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// What the children below do, set by their parent only: run on their own,
// they pass at once.
const char* const kMode = "QV_FRESH_PROCESS_TEST_MODE";

bool mode(const char* wanted) {
    const char* value = std::getenv(kMode);
    return value != nullptr && std::string(value) == wanted;
}

} // namespace

TEST(FreshProcessHelper, DISABLED_Passes) {}

TEST(FreshProcessHelper, DISABLED_PassesToo) {}

TEST(FreshProcessHelper, DISABLED_Fails) {
    EXPECT_FALSE(mode("fail"));
}

TEST(FreshProcessHelper, DISABLED_Skips) {
    if (mode("skip"))
        GTEST_SKIP() << "needs what this machine lacks";
}

// Far longer than its parent waits for it; bounded all the same.
TEST(FreshProcessHelper, DISABLED_Hangs) {
    for (int i = 0; i < 600 && mode("hang"); ++i)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Takes a step a tenth of its parent's bound apart, for longer than that
// bound; the bound leaves a loaded machine time to start the process (a
// sanitized test binary took more than 5 s to reach its first step on two
// cores of a saturated machine).
TEST(FreshProcessHelper, DISABLED_KeepsTakingSteps) {
    for (int i = 0; i < 11; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        qvtest::step();
    }
}

TEST(FreshProcessHelper, ReturnsTheChildsExitStatus) {
    EXPECT_EQ(testing_process::runDisabledTest("FreshProcessHelper", "Passes"), 0);
    EXPECT_EQ(testing_process::runDisabledTest("FreshProcessHelper", "Fails"), 0);
    EXPECT_EQ(testing_process::runDisabledTest("FreshProcessHelper", "Fails",
                                               {std::string(kMode) + "=fail"}),
              1);
}

TEST(FreshProcessHelper, AChildThatHangsIsKilledAndNamed) {
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(testing_process::runDisabledTest("FreshProcessHelper", "Hangs",
                                                   {"QV_FRESH_PROCESS_TEST_MODE=hang"},
                                                   std::chrono::seconds(1)),
                  -1),
        "FreshProcessHelper.DISABLED_Hangs took no step for 1 s and was killed: ");
}

TEST(FreshProcessHelper, AChildThatKeepsTakingStepsOutlivesTheBound) {
    EXPECT_EQ(testing_process::runDisabledTest("FreshProcessHelper", "KeepsTakingSteps", {},
                                               std::chrono::seconds(20)),
              0);
}

TEST(FreshProcessHelper, ATestThatDoesNotExistFailsNamingIt) {
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(testing_process::runDisabledTest("FreshProcessHelper", "NoSuchTest"), -1),
        "FreshProcessHelper.DISABLED_NoSuchTest selects 0 tests instead of exactly one");
}

TEST(FreshProcessHelper, ANameThatSelectsTwoTestsFails) {
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(testing_process::runDisabledTest("FreshProcessHelper", "Passes*"), -1),
        "FreshProcessHelper.DISABLED_Passes* selects 2 tests instead of exactly one");
}

// The child's skip, with its reason, is the parent's result; the child that
// runs through passes as before.
TEST(FreshProcessHelper, AChildThatSkipsItselfSkipsItsParent) {
    for (const bool skips : {true, false}) {
        SCOPED_TRACE(skips ? "skips" : "runs through");
        ::testing::TestPartResultArray parts;
        int status = -1;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &parts);
            status = testing_process::runDisabledTest(
                "FreshProcessHelper", "Skips", {std::string(kMode) + (skips ? "=skip" : "=run")});
        }
        EXPECT_EQ(status, 0);
        ASSERT_EQ(parts.size(), skips ? 1 : 0);
        if (skips) {
            EXPECT_TRUE(parts.GetTestPartResult(0).skipped());
            EXPECT_THAT(parts.GetTestPartResult(0).message(),
                        ::testing::StartsWith("FreshProcessHelper.DISABLED_Skips skipped: "
                                              "needs what this machine lacks"));
        }
    }
}
