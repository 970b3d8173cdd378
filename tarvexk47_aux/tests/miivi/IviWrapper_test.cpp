// The engine wrapper over the engine stand-in: the error rule, size queries,
// pass-through results, the session lock and the attribute helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "helpers/PayloadJson.h"
#include "ivi_standin.h"
#include "miivi/iviwrapper/AttributeAccess.h"
#include "miivi/iviwrapper/IviWrapper.h"
#include "miivi/iviwrapper/SessionLock.h"
#include "support/exception.h"

namespace {

constexpr ViStatus kWarning = 0x3FFA0042;
// The two statuses differ only in the top bit, which makes this one negative, an error, and the
// other positive, a warning.
constexpr ViStatus kFailure = static_cast<ViStatus>(0xBFFA0042u);

// Gives each test a new simulated session and a wrapper for it, used through its interface. Tests
// inject a status into one engine function, call the wrapper, and then look at the result and at
// the engine's log to see whether the wrapper threw, recorded or just returned.
class AuxIviWrapper : public ::testing::Test {
protected:
    void SetUp() override {
        ivi_standin_reset();
        ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "Simulate=1", &vi), VI_SUCCESS);
        wrapper = std::make_unique<miivi::IviWrapper>(vi);
        // The log starts empty after the set-up, so a test finds in it only the calls it caused
        // itself.
        ivi_standin_clearLog();
    }
    void TearDown() override { ivi_standin_reset(); }

    /// The log lines of Ivi_SetErrorInfo calls.
    static std::vector<std::string> errorInfoCalls() {
        std::vector<std::string> out;
        for (size_t i = 0; i < ivi_standin_logSize(); ++i) {
            const std::string line = ivi_standin_logLine(i);
            // Whole lines are kept in call order, so one comparison covers the arguments as well
            // as the number of calls.
            if (line.rfind("Ivi_SetErrorInfo(", 0) == 0)
                out.push_back(line);
        }
        return out;
    }

    ViSession vi = 0;
    std::unique_ptr<miivi::IviWrapperInterface> wrapper;
};

TEST_F(AuxIviWrapper, NoThrowReturnsEveryStatusUnrecorded) {
    for (ViStatus injected : {kFailure, kWarning}) {
        ivi_standin_inject("Ivi_InvalidateAllAttributes", injected, 0, 1);
        // The argument 1 switches off the error rule: failure and warning alike reach the caller
        // as the return value alone.
        EXPECT_EQ(wrapper->invalidateAllAttributes(1), injected);
    }
    EXPECT_TRUE(errorInfoCalls().empty());
}

TEST_F(AuxIviWrapper, AnErrorThrowsTheEngineCodeWithTheWrapperSite) {
    ivi_standin_inject("Ivi_InvalidateAllAttributes", kFailure, 0, 1);
    try {
        wrapper->invalidateAllAttributes(0);
        FAIL() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), kFailure);
        const testing_payload::Payload payload(e.status);
        // The wrapper has only the engine's number and no named constant, so the payload carries
        // this general word and no entries.
        EXPECT_EQ(payload.member("error_constant"), "error");
        EXPECT_EQ(payload.member("file"), "miivi/iviwrapper/IviWrapper");
        EXPECT_EQ(payload.member("component"), "tarvexk47_aux");
        EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
        EXPECT_TRUE(payload.entries().empty());
    }
    // A failure is thrown and not recorded as well; recording it is left to the code that catches
    // the exception.
    EXPECT_TRUE(errorInfoCalls().empty());
}

TEST_F(AuxIviWrapper, AWarningIsRecordedOnceAgainstTheWrappedSession) {
    // The recorded line has no overwriting (0), no secondary error (0) and no elaboration (null),
    // so an earlier error of the session is not replaced.
    const std::string expected =
        "Ivi_SetErrorInfo(" + std::to_string(vi) + ", 0, 0x3FFA0042, 0, null)";
    ivi_standin_inject("Ivi_InvalidateAllAttributes", kWarning, 0, 1);
    EXPECT_EQ(wrapper->invalidateAllAttributes(0), kWarning);
    EXPECT_EQ(errorInfoCalls(), std::vector<std::string>{expected});

    // Also from an engine function that takes no session.
    ivi_standin_clearLog();
    ivi_standin_inject("Ivi_GetViReal64Type", kWarning, 0, 1);
    ViInt32 type = -1;
    EXPECT_EQ(wrapper->getViReal64Type(1.5, &type, 0), kWarning);
    // The engine function still did its work, so the output is filled in although the status is a
    // warning.
    EXPECT_EQ(type, IVI_VAL_TYPE_NORMAL);
    EXPECT_EQ(errorInfoCalls(), std::vector<std::string>{expected});
}

TEST_F(AuxIviWrapper, AStringSizeQueryReturnsItsSizeUnrecorded) {
    // "Tarvex" and its terminating zero.
    EXPECT_EQ(wrapper->getAttributeViString("", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 0, 0, nullptr, 0),
              7);
    EXPECT_TRUE(errorInfoCalls().empty());
    // A failing size query still throws.
    EXPECT_THROW(wrapper->getAttributeViString("", 4242, 0, 0, nullptr, 0), qverr::Exception);
}

TEST_F(AuxIviWrapper, PassThroughOperationsReturnTheEngineResultAsItIs) {
    EXPECT_EQ(wrapper->simulating(), VI_TRUE);
    EXPECT_EQ(wrapper->ioSession(), 0u);
    EXPECT_EQ(wrapper->attributeIsAvailable(IVI_ATTR_SIMULATE), VI_TRUE);
    EXPECT_EQ(wrapper->getPtrToSpecialViReal64Value(IVI_VAL_TYPE_NAN), nullptr);
    // A failing status of a pass-through function neither throws nor records.
    miivi::IviWrapper stale(vi + 1000);
    EXPECT_EQ(stale.iviScope_InterchangeCheck("TarvexK47_Fetch"), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_TRUE(errorInfoCalls().empty());
}

TEST_F(AuxIviWrapper, FactoryCreatesAWrapperOfTheHandle) {
    miivi::IviWrapperFactory factory;
    // The caller owns the wrapper that the factory creates.
    std::unique_ptr<miivi::IviWrapperInterface> created(factory.create(vi));
    EXPECT_EQ(created->getSession(), vi);
    EXPECT_EQ(created->simulating(), VI_TRUE);
}

TEST_F(AuxIviWrapper, ReadStringAttributeReadsAnyLengthUnderTheLock) {
    std::string value = "old";
    miivi::readStringAttribute(*wrapper, "", IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 0, value);
    EXPECT_EQ(value, "Tarvex");

    // Far longer than a small fixed buffer would hold, so the helper has to fit its memory to the
    // attribute's length.
    const std::string longText(3000, 'x');
    ASSERT_EQ(Ivi_AddAttributeViString(vi, 4300001, "long", "", 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "", 4300001, 0, longText.c_str()), VI_SUCCESS);
    miivi::readStringAttribute(*wrapper, "", 4300001, 0, value);
    EXPECT_EQ(value, longText);

    // An empty value must replace the 3000 characters still in the string, not leave them there.
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "", 4300001, 0, ""), VI_SUCCESS);
    miivi::readStringAttribute(*wrapper, "", 4300001, 0, value);
    EXPECT_EQ(value, "");
    // Each of the three reads has released the lock it took.
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(AuxIviWrapper, ReadStringAttributeOfAnUnknownAttributeThrowsAndUnlocks) {
    std::string value = "kept";
    try {
        miivi::readStringAttribute(*wrapper, "", 4300999, 0, value);
        FAIL() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), IVI_ERROR_INVALID_ATTRIBUTE);
    }
    // On failure the output string keeps its old content, and the lock is released while the
    // exception passes through.
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(AuxIviWrapper, SessionLockHoldsTheLockForItsScope) {
    {
        miivi::SessionLock lock(*wrapper);
        EXPECT_EQ(ivi_standin_lockCount(vi), 1);
        ViBoolean callerHasLock = VI_FALSE;
        {
            // The lock nests within a thread: this one raises the count to 2 and reports through
            // the flag that the caller holds it.
            miivi::SessionLock again(*wrapper, &callerHasLock);
            EXPECT_EQ(callerHasLock, VI_TRUE);
            EXPECT_EQ(ivi_standin_lockCount(vi), 2);
        }
        // The destructor writes the flag through the pointer it was given, so the variable has to
        // outlive the lock object.
        EXPECT_EQ(callerHasLock, VI_FALSE);
        EXPECT_EQ(ivi_standin_lockCount(vi), 1);
    }
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(AuxIviWrapper, SessionLockFailuresLeaveNoLockAndNeverLeaveTheDestructor) {
    ivi_standin_inject("Ivi_LockSession", kFailure, 0, 1);
    // An exception from the constructor means that the destructor never runs, so no unlock is
    // tried for a lock that was not taken.
    EXPECT_THROW(miivi::SessionLock lock(*wrapper), qverr::Exception);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);

    ivi_standin_inject("Ivi_UnlockSession", kFailure, 0, 1);
    // A refused unlock has to be swallowed, since an exception leaving a destructor ends the
    // program.
    EXPECT_NO_THROW({ miivi::SessionLock lock(*wrapper); });
    // The refused unlock left the lock held.
    EXPECT_EQ(ivi_standin_lockCount(vi), 1);
    // The injected failure is used up, so a direct call can release the lock that was left held.
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
}

TEST_F(AuxIviWrapper, SetAttributeSetsEachOfTheSevenTypes) {
    // One attribute for each value type, so a set that went to the wrong engine function would be
    // refused.
    constexpr ViAttr kInt32 = 4300011, kInt64 = 4300012, kReal64 = 4300013, kString = 4300014,
                     kBoolean = 4300015, kSession = 4300016, kAddr = 4300017;
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kInt32, "i32", 0, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(Ivi_AddAttributeViInt64(vi, kInt64, "i64", 0, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(Ivi_AddAttributeViReal64(vi, kReal64, "r64", 0, 0, nullptr, nullptr, nullptr, 0), 0);
    ASSERT_EQ(Ivi_AddAttributeViString(vi, kString, "str", "", 0, nullptr, nullptr), 0);
    ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, kBoolean, "bool", VI_FALSE, 0, nullptr, nullptr), 0);
    ASSERT_EQ(Ivi_AddAttributeViSession(vi, kSession, "ses", 0, 0, nullptr, nullptr), 0);
    ASSERT_EQ(Ivi_AddAttributeViAddr(vi, kAddr, "addr", nullptr, 0, nullptr, nullptr), 0);

    int marker = 0;
    // The template argument alone selects the engine function: int means ViInt32, long ViInt64,
    // unsigned short ViBoolean, unsigned int ViSession and void* ViAddr.
    EXPECT_EQ(miivi::setAttribute<int>(*wrapper, "", kInt32, 0, -7), VI_SUCCESS);
    // 1L << 40 needs more than 32 bits; cut to ViInt32 it would read back as 0.
    EXPECT_EQ(miivi::setAttribute<long>(*wrapper, "", kInt64, 0, 1L << 40), VI_SUCCESS);
    EXPECT_EQ(miivi::setAttribute<double>(*wrapper, "", kReal64, 0, 2.5), VI_SUCCESS);
    EXPECT_EQ(miivi::setAttribute<std::string>(*wrapper, "", kString, 0, std::string("abc")),
              VI_SUCCESS);
    EXPECT_EQ(miivi::setAttribute<unsigned short>(*wrapper, "", kBoolean, 0, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(miivi::setAttribute<unsigned int>(*wrapper, "", kSession, 0, 77u), VI_SUCCESS);
    EXPECT_EQ(miivi::setAttribute<void*>(*wrapper, "", kAddr, 0, &marker), VI_SUCCESS);

    ViInt32 i32 = 0;
    ViInt64 i64 = 0;
    ViReal64 r64 = 0;
    ViChar text[8] = {};
    ViBoolean b = VI_FALSE;
    ViSession s = 0;
    ViAddr a = nullptr;
    // The values are read straight from the engine, so a mistake in the wrapper cannot hide itself
    // by occurring in both directions.
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kInt32, 0, &i32), 0);
    EXPECT_EQ(Ivi_GetAttributeViInt64(vi, "", kInt64, 0, &i64), 0);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", kReal64, 0, &r64), 0);
    EXPECT_GE(Ivi_GetAttributeViString(vi, "", kString, 0, sizeof text, text), 0);
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, "", kBoolean, 0, &b), 0);
    EXPECT_EQ(Ivi_GetAttributeViSession(vi, "", kSession, 0, &s), 0);
    EXPECT_EQ(Ivi_GetAttributeViAddr(vi, "", kAddr, 0, &a), 0);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(i64, 1LL << 40);
    EXPECT_EQ(r64, 2.5);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(b, VI_TRUE);
    EXPECT_EQ(s, 77u);
    EXPECT_EQ(a, &marker);

    // A refused set throws.
    EXPECT_THROW(miivi::setAttribute<double>(*wrapper, "", kInt32, 0, 1.0), qverr::Exception);
}

} // namespace
