// A program's own fork-safe mutex (pthread_atfork(lock, unlock, unlock)
// registered before it loads the driver), held around calls of the plug-in
// and of the device library by one thread while another uses the driver and
// the main thread forks: every fork returns and every child uses the driver.
// The driver holds nothing across a fork, so a fork never waits for the
// thread that holds the program's mutex, nor it for the fork.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "PluginHost.h"
#include "helpers/Sanitizers.h"
#include "qvslid/SharedStateFolder.h"

namespace {

// The host steps at each fork that returned and each child that ended; one
// that took no step for this long is stuck (where it waits is printed).
constexpr std::chrono::seconds kFsHostStall{60};

struct FsCase {
    const char* name;
    const char* what;
};

const FsCase kFsCases[] = {
    {"PluginInitClose", "the plug-in's Init and close of a simulated session"},
    {"PluginDeviceInitClose",
     "the plug-in's Init and close of a device of the directory, automatic close AnyProcess"},
    {"DeviceRead", "an attribute read of the device library"},
    {"CalibrationRead", "a calibration getter"},
    {"DeviceOpenClose", "the device library's open and close"},
};

class ForkSafeMutexOfTheProgram : public ::testing::TestWithParam<FsCase> {};

} // namespace

TEST_P(ForkSafeMutexOfTheProgram, AroundDriverCallsLetsEveryForkReturn) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "ForkSafe");
    EXPECT_EQ(plugin_host::run("qvaux_forksafe_host", GetParam().name, qvtest::rounds(40, 15),
                               kFsHostStall),
              0)
        << "under the program's mutex: " << GetParam().what
        << " (-2: a fork or a child took no step; 2: a call failed; 3: a child hung or failed)";
}

INSTANTIATE_TEST_SUITE_P(Calls, ForkSafeMutexOfTheProgram, ::testing::ValuesIn(kFsCases),
                         [](const ::testing::TestParamInfo<FsCase>& info) {
                             return std::string(info.param.name);
                         });
