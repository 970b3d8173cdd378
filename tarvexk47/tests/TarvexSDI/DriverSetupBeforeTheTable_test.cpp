// An initialisation parses its DriverSetup for the bitfile before it takes
// the machine-wide session table, which every process waits for: the parse
// takes time with the text's length, and none of it runs under the table.
#include <gtest/gtest.h>

#include <string>

#include "TarvexK47.h"
#include "TarvexSDI/SessionObject.h"
#include "helpers/FreshProcess.h"
#include "qvslid/SysapiDirectory.h"

namespace {

class DriverSetupBeforeTheTable : public ::testing::Test {
protected:
    void SetUp() override {
        qvsysapi_standin_reset();
        sysapitest::setDirectory({sysapitest::simulatedK47(
            1, "5D6e", {5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1})});
    }
    void TearDown() override { qvsysapi_standin_reset(); }
};

} // namespace

// In a fresh process: a device of the directory leaves the process its
// system configuration framework.
TEST_F(DriverSetupBeforeTheTable, DISABLED_ADeviceInitialisationBuildsItsBitfilePathFromTheEarlierParse) {
    // A DriverSetup of many entries, as a long one a user writes.
    std::string setup = "DriverSetup=Model:K47";
    for (int i = 0; i < 200; ++i)
        setup += ";Unused" + std::to_string(i) + ":" + std::to_string(i);
    const std::uint64_t before = tarvexsdi::bitfileParsesWherePathBuiltForTests();
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE,
                                        setup.c_str(), &vi),
              VI_SUCCESS);
    EXPECT_EQ(tarvexsdi::bitfileParsesWherePathBuiltForTests(), before)
        << "the DriverSetup was parsed again while the session table was held";
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

TEST(DriverSetupBeforeTheTableRun, ADeviceInitialisationBuildsItsBitfilePathFromTheEarlierParse) {
    EXPECT_EQ(testing_process::runDisabledTest(
                  "DriverSetupBeforeTheTable",
                  "ADeviceInitialisationBuildsItsBitfilePathFromTheEarlierParse"),
              0);
}
