// A C++ program that set a global locale, whose threads build string streams
// all the time (each takes the C++ library's locale lock to copy the global
// locale, a lock a fork does not reset), forks children that read and write
// calibration XML files: every child ends, whatever a thread held at its fork.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "qvK47Cal.h"

namespace {

constexpr int kCxfChildren = qvtest::rounds(80, 12);
constexpr int kCxfStreamBuilders = 3;
// Far longer than a child takes; a child that waits for the lock never ends.
constexpr std::chrono::seconds kCxfChildBound{60};

std::string cxfFile(const char* what) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/qvCalXmlFork" +
           std::to_string(::getpid()) + what + ".xml";
}

/// A child: a session of its own reads the parent's document and writes one.
int cxfReadAndWrite(pid_t parent, const std::string& document) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        return 1;
    uint64_t session = 0;
    if (qvK47Cal_OpenSimulatedSession(&session, nullptr) != 0)
        return 2;
    if (qvK47Cal_ReadFactoryCalDataFromXmlFile(
            session, document.c_str(), static_cast<uint32_t>(document.size()), nullptr) != 0)
        return 3;
    const std::string own = cxfFile("Child");
    const int32_t written = qvK47Cal_WriteFactoryCalDataToXmlFile(
        session, own.c_str(), static_cast<uint32_t>(own.size()), nullptr);
    std::remove(own.c_str());
    if (written != 0)
        return 4;
    return qvK47Cal_CloseSession(session, nullptr) == 0 ? 0 : 5;
}

} // namespace

TEST(CalibrationXmlInAForkedChild, DISABLED_BesideAGlobalLocaleAndThreadsBuildingStreams) {
    const std::string document = cxfFile("Parent");
    uint64_t session = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&session, nullptr), 0);
    ASSERT_EQ(qvK47Cal_WriteFactoryCalDataToXmlFile(
                  session, document.c_str(), static_cast<uint32_t>(document.size()), nullptr),
              0);
    ASSERT_EQ(qvK47Cal_CloseSession(session, nullptr), 0);
    try {
        std::locale::global(std::locale("C.UTF-8"));
    } catch (const std::runtime_error&) {
        std::remove(document.c_str());
        GTEST_SKIP() << "the system has no locale C.UTF-8";
    }
    std::atomic<bool> stop{false};
    std::atomic<int> built{0};
    std::vector<std::thread> builders;
    for (int i = 0; i < kCxfStreamBuilders; ++i)
        builders.emplace_back([&] {
            while (!stop.load()) {
                std::ostringstream text;
                text << 1.5;
                ++built;
            }
        });
    const std::vector<std::string> failures = testing_fork::forkWhileCalling(
        kCxfChildren, kCxfStreamBuilders, built, kCxfChildBound,
        [&](pid_t parent) { return cxfReadAndWrite(parent, document); });
    stop = true;
    for (std::thread& builder : builders)
        builder.join();
    std::locale::global(std::locale::classic());
    std::remove(document.c_str());
    EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST(CalibrationXmlInAForkedChild, BesideAGlobalLocaleAndThreadsBuildingStreams) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    EXPECT_EQ(testing_process::runDisabledTest("CalibrationXmlInAForkedChild",
                                               "BesideAGlobalLocaleAndThreadsBuildingStreams"),
              0);
}
