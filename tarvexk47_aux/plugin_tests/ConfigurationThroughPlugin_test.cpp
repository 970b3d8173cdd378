// Attribute configurations of simulated K47 sessions through the plug-in's
// exports: export to a buffer and a file, import into a fresh session, save
// and restore.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "SessionPicture.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"

namespace {

constexpr ViAttr kPluginRange = 1250001;     // Real64 per channel
constexpr ViAttr kPluginCoupling = 1250003;  // Int32 per channel
constexpr ViAttr kPluginEnabled = 1250005;   // Boolean per channel
constexpr ViAttr kPluginMinPoints = 1250009; // Int64
constexpr ViAttr kPluginSource = 1250013;    // String
constexpr ViAttr kPluginLevel = 1250017;     // Real64
// The hex value does not fit a signed 32-bit status, so the cast turns it into the negative number
// the driver returns. The restore test expects it whenever nothing has been saved.
constexpr ViStatus kCorruptFormat = static_cast<ViStatus>(0xBFFA87B6);

// A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the calling test then goes on with whatever handle it got. The caller closes the session.
ViSession openSimulatedK47() {
    ViSession vi = 0;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    return vi;
}

using session_picture::attributesOf;
using session_picture::exportedDocument;

// Reads with an empty channel name, as the level is set for the whole session. If the read fails,
// the test is marked failed and goes on.
ViReal64 levelOf(ViSession vi) {
    ViReal64 level = 0;
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "", kPluginLevel, &level), VI_SUCCESS);
    return level;
}

TEST(PluginConfiguration, ExportedValuesComeBackInAFreshSession) {
    const ViSession configured = openSimulatedK47();
    // The next double above 2.0: a document written with too few digits would bring back exactly
    // 2.0, and the comparison of the two documents would show it.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(configured, "0", kPluginRange, 2.0000000000000004),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt32(configured, "1", kPluginCoupling, 0), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViBoolean(configured, "1", kPluginEnabled, VI_FALSE),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(configured, "", kPluginMinPoints, 1001), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViString(configured, "", kPluginSource, "1"), VI_SUCCESS);
    // 17 significant digits.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(configured, "", kPluginLevel, 0.1 + 0.2), VI_SUCCESS);

    const std::string document = exportedDocument(configured);
    // The process id keeps test processes that run at the same time out of each other's files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvaux-plugin-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "k47.json").string();
    ASSERT_EQ(TarvexK47_ExportAttributeConfigurationFile(configured, path.c_str()), VI_SUCCESS);

    const ViSession fresh = openSimulatedK47();
    ASSERT_EQ(TarvexK47_ImportAttributeConfigurationFile(fresh, path.c_str()), VI_SUCCESS);
    // Every desired value, doubles to the last bit (the range's device value is coerced).
    EXPECT_EQ(attributesOf(exportedDocument(fresh)), attributesOf(document));
    // Compared exactly on purpose: 0.1 + 0.2 is 0.30000000000000004 as a double, so a value
    // rounded to 0.3 on the way fails here.
    EXPECT_EQ(levelOf(fresh), 0.1 + 0.2);

    const std::string missing = (folder / "missing.json").string();
    EXPECT_EQ(TarvexK47_ImportAttributeConfigurationFile(fresh, missing.c_str()),
              static_cast<ViStatus>(0xBFFA0003));
    // The folder "no" is never created, so the export has nowhere to put its file and must report
    // that instead of making the folder.
    EXPECT_EQ(TarvexK47_ExportAttributeConfigurationFile(
                  fresh, (folder / "no" / "k47.json").string().c_str()),
              static_cast<ViStatus>(0xBFFA0004));
    std::filesystem::remove_all(folder);
    EXPECT_EQ(TarvexK47_close(fresh), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(configured), VI_SUCCESS);
}

TEST(PluginConfiguration, BufferExportReportsTheSizeItNeeds) {
    const ViSession vi = openSimulatedK47();
    // Size 0 with a null buffer asks for the size needed, which comes back as a positive status.
    // Errors are negative, so one check for more than 0 covers both.
    const ViStatus need = TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, nullptr);
    ASSERT_GT(need, 0);
    std::string buffer(static_cast<std::size_t>(need), '#');
    // One byte short of the need is already refused. The buffer itself has the full size; only the
    // size passed is smaller.
    EXPECT_EQ(TarvexK47_ExportAttributeConfigurationBuffer(vi, need - 1, buffer.data()),
              static_cast<ViStatus>(0xBFFA87B5));
    // A negative size is an error of its own, not another way to ask for the size.
    EXPECT_EQ(TarvexK47_ExportAttributeConfigurationBuffer(vi, -1, buffer.data()),
              static_cast<ViStatus>(0xBFFA0010));
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

TEST(PluginConfiguration, RestoreAppliesTheLastSave) {
    const ViSession vi = openSimulatedK47();
    EXPECT_EQ(TarvexK47_RestoreAttributes(vi), kCorruptFormat);

    // 0.5, 0.75 and 0.25 are exact in binary, so the levels can be compared for equality.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kPluginLevel, 0.5), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SaveAttributes(vi), VI_SUCCESS);
    // Not in the saved document: keeps the value it has when restored.
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kPluginMinPoints, 1001), VI_SUCCESS);
    // The second round shows that a restore does not use up what was saved: 0.75 goes back to 0.5
    // both times.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kPluginLevel, 0.75), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_RestoreAttributes(vi), VI_SUCCESS);
        EXPECT_EQ(levelOf(vi), 0.5);
    }
    ViInt64 points = 0;
    EXPECT_EQ(TarvexK47_GetAttributeViInt64(vi, "", kPluginMinPoints, &points), VI_SUCCESS);
    EXPECT_EQ(points, 1001);

    // A second save replaces the first: the restore must now give 0.25, not 0.5.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kPluginLevel, 0.25), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SaveAttributes(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kPluginLevel, 0.75), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_RestoreAttributes(vi), VI_SUCCESS);
    EXPECT_EQ(levelOf(vi), 0.25);

    // A new import/export session of the same IVI session has nothing saved.
    ASSERT_EQ(TarvexK47_aux_Close(vi), VI_SUCCESS);
    // The IVI session stays open throughout; only its import/export session is closed and made
    // anew, so the earlier save of 0.25 must be gone.
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_RestoreAttributes(vi), kCorruptFormat);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

} // namespace
