// The engine's inherent utilities under the driver's prefix.
#include <algorithm>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "family/RecordingFamily.h"

namespace tarvextest {
namespace {

// The codes have their top bit set and do not fit a signed 32-bit status as written, so they are
// cast: 0xBFFA000F becomes -1074135025.
constexpr ViStatus inherentCode(std::uint32_t bits) { return static_cast<ViStatus>(bits); }

using InherentFunctions = DriverSessionTest;

TEST_F(InherentFunctions, NullBufferWithASizeIsRefusedWithItsMessage) {
    const ViSession s = openDriverSession(nullptr);
    // Both functions share a signature and differ only in the message number, so one loop covers
    // them.
    const struct {
        ViStatus (*function)(ViSession, ViInt32, ViChar[]);
        std::int32_t message;
    } cases[] = {{TarvexK47_GetNextInterchangeWarning, 3180},
                 {TarvexK47_GetNextCoercionRecord, 3179}};
    for (const auto& c : cases) {
        // The size 5 is what makes the null buffer an error; with size 0 the same null is a valid
        // query, as the next test shows.
        EXPECT_EQ(c.function(s, 5, nullptr), inherentCode(0xBFFA000F));
        const ErrorInfo info = errorInfo(s);
        EXPECT_EQ(info.primary, inherentCode(0xBFFA000F));
        EXPECT_EQ(info.secondary, inherentCode(0xBFFC0003));
        EXPECT_EQ(info.elaboration, messageText(s, c.message));
        takeError(s);
    }
    // A refusal must release the session lock as well.
    EXPECT_EQ(ivi_standin_lockCount(s), 0);
}

TEST_F(InherentFunctions, SizeQueriesGoToTheEngine) {
    const ViSession s = openDriverSession(nullptr);
    const std::string session = std::to_string(s);
    // A query returns a size or zero, while errors are negative, hence the check for at least 0.
    EXPECT_GE(TarvexK47_GetNextCoercionRecord(s, 0, nullptr), 0);
    const std::vector<std::string> lines = log();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Ivi_GetNextCoercionString(" + session + ", 0, null)"),
              lines.end());
    // The lock comes first and the unlock last, so the engine is asked while the session is held.
    EXPECT_EQ(lines.front(), "Ivi_LockSession(" + session + ", null)");
    EXPECT_EQ(lines.back(), "Ivi_UnlockSession(" + session + ", null)");

    // Without this, the lines of the first query would still be in the log that the second one is
    // searched in.
    ivi_standin_clearLog();
    EXPECT_GE(TarvexK47_GetNextInterchangeWarning(s, 0, nullptr), 0);
    const std::vector<std::string> warnings = log();
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "Ivi_GetNextInterchangeCheckString(" + session + ", 0, null)"),
              warnings.end());
    EXPECT_EQ(ivi_standin_lockCount(s), 0);
}

TEST_F(InherentFunctions, PassThroughs) {
    const ViSession s = openDriverSession(nullptr);
    ViBoolean hasLock = VI_FALSE;
    EXPECT_EQ(TarvexK47_LockSession(s, &hasLock), VI_SUCCESS);
    EXPECT_EQ(hasLock, VI_TRUE);
    EXPECT_EQ(ivi_standin_lockCount(s), 1);
    EXPECT_EQ(TarvexK47_UnlockSession(s, &hasLock), VI_SUCCESS);
    EXPECT_EQ(hasLock, VI_FALSE);
    EXPECT_EQ(ivi_standin_lockCount(s), 0);
    EXPECT_EQ(TarvexK47_ResetInterchangeCheck(s), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_ClearInterchangeWarnings(s), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_InvalidateAllAttributes(s), VI_SUCCESS);
    const std::string session = std::to_string(s);
    // The &0 and &1 are the values of hasLock on entry: VI_FALSE before locking, VI_TRUE before
    // unlocking.
    const std::vector<std::string> expected = {
        "Ivi_LockSession(" + session + ", &0)",
        "Ivi_UnlockSession(" + session + ", &1)",
        "Ivi_ResetInterchangeCheck(" + session + ")",
        "Ivi_ClearInterchangeWarnings(" + session + ")",
        "Ivi_InvalidateAllAttributes(" + session + ")",
    };
    // In this order, between the looks at the session each makes first.
    const std::vector<std::string> lines = log();
    // Each search resumes at the previous hit, which enforces the order while allowing other lines
    // in between. The expected lines all differ, so a hit cannot be counted twice.
    auto from = lines.begin();
    for (const std::string& call : expected) {
        from = std::find(from, lines.end(), call);
        ASSERT_NE(from, lines.end()) << call;
    }
    EXPECT_EQ(ivi_standin_lockCount(s), 0);
}

TEST_F(InherentFunctions, ResetWithDefaultsResetsThenAppliesTheDefaultSetUp) {
    RecordingFamily family;
    const ViSession s = openDriverSession(&family);
    EXPECT_EQ(TarvexK47_ResetWithDefaults(s), VI_SUCCESS);
    EXPECT_NE(std::find(family.calls.begin(), family.calls.end(),
                        "reset(" + std::to_string(s) + ")"),
              family.calls.end());
    // Last but one in the log: a single engine call may follow the default set-up.
    EXPECT_EQ(log()[log().size() - 2], "Ivi_ApplyDefaultSetup(" + std::to_string(s) + ")");
    EXPECT_EQ(ivi_standin_lockCount(s), 0);

    // A failed reset ends it before the default set-up.
    family.results["reset"] = inherentCode(0xBFFA4001);
    // The successful call above logged a default set-up, which the loop below would otherwise
    // find.
    ivi_standin_clearLog();
    EXPECT_EQ(TarvexK47_ResetWithDefaults(s), inherentCode(0xBFFA4001));
    for (const std::string& line : log())
        EXPECT_EQ(line.find("Ivi_ApplyDefaultSetup"), std::string::npos);
    // The early end must give the lock back too.
    EXPECT_EQ(ivi_standin_lockCount(s), 0);
}

} // namespace
} // namespace tarvextest
