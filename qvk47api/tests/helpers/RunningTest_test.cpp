// A test program that writes a report names the test it is in beside it while
// it runs (helpers/RunningTest.cpp): one killed there leaves the name, one
// that ends by itself leaves nothing.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "helpers/FreshProcess.h"

namespace {

// Set by the parent only: run on their own, the children pass at once.
const char* const kKillVariable = "QV_RUNNING_TEST_KILL";

std::string rtReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(RunningTestFile, DISABLED_KilledInside) {
    if (std::getenv(kKillVariable) != nullptr)
        ::raise(SIGKILL);
}

TEST(RunningTestFile, DISABLED_EndsByItself) {}

TEST(RunningTestFile, NamesTheTestOfAProgramThatDidNotEnd) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvRunningTest" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const std::filesystem::path report = folder / "entry.xml";
    const std::filesystem::path running = folder / "entry.xml.running";
    const std::string output = "GTEST_OUTPUT=xml:" + report.string();

    EXPECT_EQ(testing_process::runDisabledTest("RunningTestFile", "KilledInside",
                                               {output, std::string(kKillVariable) + "=1"}),
              -1);
    EXPECT_EQ(rtReadAll(running), "RunningTestFile.DISABLED_KilledInside\n");
    EXPECT_FALSE(std::filesystem::exists(report));

    std::filesystem::remove(running);
    EXPECT_EQ(testing_process::runDisabledTest("RunningTestFile", "EndsByItself", {output}), 0);
    EXPECT_TRUE(std::filesystem::exists(report));
    EXPECT_FALSE(std::filesystem::exists(running));
    std::filesystem::remove_all(folder);
}
