// The fresh-process helper itself: a child that hangs is killed and named, a
// test that does not exist (or a name that selects more than one) fails.
#include "helpers/FreshProcess.h"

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

// Far longer than its parent waits for it; bounded all the same.
TEST(FreshProcessHelper, DISABLED_Hangs) {
    for (int i = 0; i < 600 && mode("hang"); ++i)
        std::this_thread::sleep_for(std::chrono::seconds(1));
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
        "FreshProcessHelper.DISABLED_Hangs did not end within 1 s and was killed");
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
