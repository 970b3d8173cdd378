// The exported functions over a driver session: which operation each one
// reaches with which arguments, how the statuses of lock, privilege check and
// operation combine, and the functions that depart from the common frame.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "family/RecordingOperations.h"

namespace tarvextest {
namespace {

using Lines = std::vector<std::string>;

constexpr ViStatus kLockWarning = 0x3FFA2001;
constexpr ViStatus kOperationWarning = 0x3FFA2002;
// The literal has its top bit set and doesn't fit a signed 32-bit status, so the cast is needed.
// It makes the value negative, which marks an error, while the two warnings above stay positive.
constexpr ViStatus kOperationError = static_cast<ViStatus>(0xBFFA2003);

// Argument i (from 1) of a call: a pointer 16 * i bytes into the argument
// memory, else i + 0.5 or i + 6, so that every argument differs.
template <class T> T sentinelValue(std::size_t i) {
    // The branch is chosen by the parameter's type at compile time. For i = 2 a pointer becomes
    // argumentMemory + 32, a floating-point parameter 2.5 and an integer 8.
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(argumentMemory + 16 * i);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(static_cast<double>(i) + 0.5);
    else
        return static_cast<T>(i + 6);
}

template <class... P, std::size_t... I>
std::string callWithSentinels(ViStatus (*function)(ViSession, P...), const char* operation,
                              ViSession vi, ViStatus* status, std::index_sequence<I...>) {
    *status = function(vi, sentinelValue<P>(I + 1)...);
    return formatCall(operation, vi, sentinelValue<P>(I + 1)...);
}

// The exports have differing signatures. A lambda without captures hides each one behind the same
// plain function pointer, so that a single loop can run them all.
struct TableExport {
    const char* name;
    // Calls the export; answers the call of the operation it must make.
    std::string (*call)(ViSession vi, ViStatus* status);
};

// P is deduced from the export's own signature, so an added or retyped parameter changes the
// sentinels without an edit here. It also has to match what the operation records, because the
// expected text is built from the same list.
template <class... P>
std::string callExport(ViStatus (*function)(ViSession, P...), const char* operation, ViSession vi,
                       ViStatus* status) {
    return callWithSentinels(function, operation, vi, status, std::index_sequence_for<P...>{});
}

// Only the names are used: one picks the export, the other is the text expected at the start of
// the recorded call. The parameter and argument lists are accepted because the list macro passes
// them. The trailing comma separates the rows.
#define TABLE_EXPORT(name, operation, params, args)                                                \
    TableExport{#name, [](ViSession vi, ViStatus* status) {                                        \
                    return callExport(&TarvexK47_##name, #operation, vi, status);                  \
                }},
const TableExport kTableExports[] = {TARVEXK47_SESSION_FUNCTIONS(TABLE_EXPORT)};
#undef TABLE_EXPORT

// Only the address matters for comparing calls. at<const char>(16) is the same address that
// sentinelValue gives a pointer in first position.
template <class T> T* at(std::size_t offset) {
    return reinterpret_cast<T*>(argumentMemory + offset);
}

// The test framework builds a new fixture for each test, so recorded calls and prepared results
// don't carry over from one test to the next. Within a test they accumulate until cleared.
class SessionFunctions : public DriverSessionTest {
protected:
    // The base class prepares its state before the session is opened. The session is given the
    // address of the member object, which therefore has to outlive its use.
    void SetUp() override {
        DriverSessionTest::SetUp();
        vi = openDriverSession(&object);
    }

    // Searching backwards from position 0 can match only at the start of a line, so text further
    // along in an engine call is not mistaken for the call itself.
    bool logHas(const std::string& prefix) {
        for (const std::string& line : log())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    RecordingOperations object;
    ViSession vi = 0;
};

TEST_F(SessionFunctions, EveryTableExportReachesItsOperationWithItsArguments) {
    for (const TableExport& e : kTableExports) {
        SCOPED_TRACE(e.name);
        // The recorder appends, and the comparison below is with a list of exactly one line. A
        // call left over from the previous export would fail this one.
        object.calls.clear();
        // Starting from a failing value means that a status which was never stored can't pass for
        // success.
        ViStatus status = -1;
        const std::string expected = e.call(vi, &status);
        EXPECT_EQ(status, VI_SUCCESS);
        EXPECT_EQ(object.calls, Lines{expected});
        EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    }
}

TEST_F(SessionFunctions, DeparturesReachTheirOperations) {
    const struct {
        const char* name;
        ViStatus (*call)(ViSession);
        // The expected lines are built by a function because a recorded call contains the session
        // handle, which is known only once the fixture has opened it.
        Lines (*expected)(ViSession);
    } cases[] = {
        {"FetchComplex",
         [](ViSession s) {
             // The sample count third, as callers compile against; the
             // operation keeps its own order.
             return TarvexK47_FetchComplex(s, at<const char>(16), 10, 1.5, at<ViReal64>(32),
                                           at<WaveformInfo>(64));
         },
         [](ViSession s) {
             // The caller's 10 and 1.5 change places on the way to the operation. Both complex
             // fetches reach the same operation, and the number after the sample count tells them
             // apart: 1003 here and 1001 for the Binary16 export.
             return Lines{formatCall("fetchComplex", s, at<const char>(16), 1.5, 10, 1003,
                                     at<void>(32), at<WaveformInfo>(64))};
         }},
        {"FetchComplexBinary16",
         [](ViSession s) {
             return TarvexK47_FetchComplexBinary16(s, at<const char>(16), 10, 1.5, at<ViInt16>(48),
                                                   at<WaveformInfo>(64));
         },
         [](ViSession s) {
             return Lines{formatCall("fetchComplex", s, at<const char>(16), 1.5, 10, 1001,
                                     at<void>(48), at<WaveformInfo>(64))};
         }},
        {"ExportSignal",
         [](ViSession s) {
             return TarvexK47_ExportSignal(s, 3, at<const char>(16), at<const char>(96));
         },
         [](ViSession s) {
             // The text at offset 16 that the caller passes is not handed on: the operation gets a
             // null pointer in its place and the text at offset 96 after it. The cast gives the
             // null the type const char*, so that it is formatted as that kind of argument.
             return Lines{formatCall("exportSignal", s, 3, static_cast<const char*>(nullptr),
                                     at<const char>(96))};
         }},
        {"ConfigureTriggerOutput",
         [](ViSession s) { return TarvexK47_ConfigureTriggerOutput(s, 4, at<const char>(96)); },
         [](ViSession s) {
             // This export has no operation of its own. It arrives at exportSignal with the same
             // null second argument as ExportSignal.
             return Lines{formatCall("exportSignal", s, 4, static_cast<const char*>(nullptr),
                                     at<const char>(96))};
         }},
        {"ResetAllAttributes", [](ViSession s) { return TarvexK47_ResetAllAttributes(s); },
         [](ViSession s) { return Lines{formatCall("resetAllAttributes", s, 0)}; }},
        {"InitiateAcquisition", [](ViSession s) { return TarvexK47_InitiateAcquisition(s); },
         [](ViSession s) { return Lines{formatCall("initiateAcquisition", s)}; }},
        {"ReadWaveformMeasurement",
         [](ViSession s) {
             return TarvexK47_ReadWaveformMeasurement(s, at<const char>(16), 2, 100,
                                                      at<ViReal64>(80));
         },
         [](ViSession s) {
             return Lines{formatCall("readWaveformMeasurement", s, at<const char>(16), 2, 100,
                                     at<ViReal64>(80))};
         }},
        {"AdjustSampleClockRelativeDelay",
         [](ViSession s) { return TarvexK47_AdjustSampleClockRelativeDelay(s, 0.25); },
         [](ViSession s) {
             // The order counts, since the lists are compared element by element: the delay is set
             // first and then committed.
             return Lines{formatCall("adjustSampleClockRelativeDelay", s, 0.25),
                          formatCall("commit", s)};
         }},
        {"reset", [](ViSession s) { return TarvexK47_reset(s); },
         [](ViSession s) {
             return Lines{formatCall("abort", s), formatCall("reset", s)};
         }},
        {"ResetDevice", [](ViSession s) { return TarvexK47_ResetDevice(s); },
         [](ViSession s) { return Lines{formatCall("resetDevice", s)}; }},
        {"RequestPrivilege", [](ViSession s) { return TarvexK47_RequestPrivilege(s, 1); },
         [](ViSession s) { return Lines{formatCall("requestPrivilege", s, 1)}; }},
        {"FetchNL", [](ViSession s) { return TarvexK47_FetchNL(s); },
         [](ViSession s) { return Lines{formatCall("fetchNL", s)}; }},
        {"Disable", [](ViSession s) { return TarvexK47_Disable(s); },
         // TarvexK47_reset aborts once more before it resets.
         [](ViSession s) {
             return Lines{formatCall("abort", s), formatCall("abort", s), formatCall("reset", s),
                          formatCall("commit", s)};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        object.calls.clear();
        ivi_standin_clearLog();
        EXPECT_EQ(c.call(vi), VI_SUCCESS);
        // Comparing whole lists checks order and number together, so an additional commit or a
        // missing abort fails just as a wrong argument does.
        EXPECT_EQ(object.calls, c.expected(vi));
        EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    }
}

TEST_F(SessionFunctions, InterchangeCheckComesBeforeTheAcquisition) {
    EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    // The prefix runs through the closing parenthesis, so both the handle and the name given to
    // the check have to agree. Whatever the log adds after that is ignored.
    EXPECT_TRUE(logHas("IviScope_InterchangeCheck(" + std::to_string(vi) +
                       ", \"Tarvex_InitiateAcquisition\")"));
}

TEST_F(SessionFunctions, FetchNLTakesNoLockAndNoPrivilegeCheck) {
    EXPECT_EQ(TarvexK47_FetchNL(vi), VI_SUCCESS);
    EXPECT_FALSE(logHas("Ivi_LockSession"));
    // A privilege check would read an attribute of its own and add a second line, so a count of
    // one rules it out as well.
    EXPECT_EQ(log().size(), 1u); // the object read only
}

TEST_F(SessionFunctions, ASessionWithoutObjectAnswersInvalidSession) {
    const ViSession empty = openDriverSession(nullptr);
    // The lock succeeds with a warning here. The missing object is an error and has to win over
    // it, and the lock that was taken still has to be given back.
    ivi_standin_inject("Ivi_LockSession", kLockWarning, 0, 1);
    EXPECT_EQ(TarvexK47_Commit(empty), IVI_ERROR_INVALID_SESSION_HANDLE);
    const Error error = takeError(empty);
    EXPECT_EQ(error.primary, IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(error.secondary, VI_SUCCESS);
    EXPECT_EQ(error.elaboration, "");
    EXPECT_EQ(ivi_standin_lockCount(empty), 0);
}

// An error wins over a warning. Between two warnings the earlier step wins: with 0x3FFA2001 from
// the lock and 0x3FFA2002 from the operation the caller sees 0x3FFA2001, but an operation
// answering 0xBFFA2003 replaces it.
TEST_F(SessionFunctions, StatusesCombineLockAndCheckFirst) {
    const struct {
        const char* what;
        ViStatus lock;
        ViStatus operation;
        ViStatus result;
    } cases[] = {
        {"lock warning beats operation warning", kLockWarning, kOperationWarning, kLockWarning},
        {"lock warning survives success", kLockWarning, VI_SUCCESS, kLockWarning},
        {"operation error beats lock warning", kLockWarning, kOperationError, kOperationError},
        {"operation warning alone", VI_SUCCESS, kOperationWarning, kOperationWarning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is how many calls are affected. It is 0 where the lock is to succeed,
        // so nothing is left waiting for a later lock.
        ivi_standin_inject("Ivi_LockSession", c.lock, 0, c.lock ? 1 : 0);
        // A prepared result stays until it is overwritten, so each row sets it, even the one that
        // wants success.
        object.results["commit"] = c.operation;
        EXPECT_EQ(TarvexK47_Commit(vi), c.result);
        EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    }
}

// An operation that refuses without recording anything still leaves error
// information: the code it returned; one that recorded its own keeps it.
TEST_F(SessionFunctions, EveryRefusalLeavesErrorInformation) {
    object.results["commit"] = kOperationError;
    EXPECT_EQ(TarvexK47_Commit(vi), kOperationError);
    Error error = takeError(vi);
    EXPECT_EQ(error.primary, kOperationError);
    EXPECT_EQ(error.elaboration, "");

    // The recorder can't store error information itself, so the test stores it beforehand to
    // imitate an operation that did. The returned status and the recorded primary code then
    // differ, which shows that the frame did not overwrite the record.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_INVALID_VALUE, 0, "its own"), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_Commit(vi), kOperationError);
    error = takeError(vi);
    EXPECT_EQ(error.primary, IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(error.elaboration, "its own");

    // A warning is returned to the caller but is no refusal, so the session's error information
    // stays empty.
    object.results["commit"] = kOperationWarning;
    EXPECT_EQ(TarvexK47_Commit(vi), kOperationWarning);
    EXPECT_EQ(takeError(vi).primary, VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(SessionFunctions, FailuresBeforeTheOperationStopTheCall) {
    // The privilege check reads the remote-session attribute first.
    ivi_standin_inject("Ivi_GetAttributeViAddr", kOperationError, 0, 1);
    // The check runs with the lock already held, so this failure has to release it on the way out.
    // The lock count at the end of the test covers that.
    EXPECT_EQ(TarvexK47_Commit(vi), kOperationError);
    ivi_standin_inject("Ivi_LockSession", kOperationError, 0, 1);
    EXPECT_EQ(TarvexK47_Abort(vi), kOperationError);
    // One empty list covers both calls: neither commit nor abort was reached.
    EXPECT_EQ(object.calls, Lines{});
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(SessionFunctions, RefLevelsStopAtTheFirstFailureNameItAndWriteBackTheOthers) {
    // All three levels begin at 50.0, which differs from every level the first call asks for, so a
    // level that was not put back would show.
    for (ViAttr id : {1250607, 1250608, 1250609})
        ASSERT_EQ(Ivi_AddAttributeViReal64(vi, id, "REF", 50.0, 0, VI_NULL, VI_NULL, VI_NULL, 0),
                  VI_SUCCESS);
    // One write is let through and the next fails. The low level's 10.0 is stored, the middle
    // level's 150.0 is refused, and the high level's 90.0 must not remain either.
    ivi_standin_inject("Ivi_SetAttributeViReal64", IVI_ERROR_INVALID_VALUE, 1, 1);
    ivi_standin_clearLog();
    EXPECT_EQ(TarvexK47_ConfigureRefLevels(vi, 10.0, 150.0, 90.0), IVI_ERROR_INVALID_VALUE);
    ViReal64 low = 0.0, mid = 0.0, high = 0.0;
    // The identifiers don't follow the order of the levels: 1250608 is the low one, 1250609 the
    // middle and 1250607 the high.
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, VI_NULL, 1250608, 0, &low), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, VI_NULL, 1250609, 0, &mid), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, VI_NULL, 1250607, 0, &high), VI_SUCCESS);
    EXPECT_EQ(low, 50.0);
    EXPECT_EQ(mid, 50.0);
    EXPECT_EQ(high, 50.0);
    EXPECT_TRUE(logHas("Ivi_SetErrorInfo(" + std::to_string(vi) +
                       ", 0, 0xBFFA0010, 0xBFFC0003, \"" + messageText(vi, 3183) + "\")"));

    // Warnings of the writes are not returned.
    ivi_standin_inject("Ivi_SetAttributeViReal64", kOperationWarning, 0, -1);
    // Here every write answers a warning, since a count of -1 sets no limit. The result is still
    // VI_SUCCESS, unlike a warning from the lock or from an operation in the common frame.
    EXPECT_EQ(TarvexK47_ConfigureRefLevels(vi, 10.0, 50.0, 90.0), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(SessionFunctions, InvalidWaveformElementIsNotANumberOnly) {
    // A session without an object is enough, because the answer needs nothing from the driver's
    // operations.
    const ViSession empty = openDriverSession(nullptr);
    const struct {
        ViReal64 value;
        ViBoolean invalid;
    } cases[] = {
        {std::numeric_limits<ViReal64>::quiet_NaN(), VI_TRUE},
        {1.0, VI_FALSE},
        {std::numeric_limits<ViReal64>::infinity(), VI_FALSE},
        {-std::numeric_limits<ViReal64>::infinity(), VI_FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // 7 is neither VI_TRUE nor VI_FALSE, so an output that was never written fails in every
        // row.
        ViBoolean invalid = 7;
        EXPECT_EQ(TarvexK47_IsInvalidWfmElement(empty, c.value, &invalid), VI_SUCCESS);
        EXPECT_EQ(invalid, c.invalid);
    }
    // A null output is refused instead of written through.
    EXPECT_EQ(TarvexK47_IsInvalidWfmElement(empty, 1.0, nullptr), IVI_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(ivi_standin_lockCount(empty), 0);
}

TEST_F(SessionFunctions, FlagsOfAnUnknownAttributeAreAnAnswerNotAnError) {
    ViInt32 flags = -1;
    ViBoolean exists = VI_TRUE;
    // The call succeeds and the absence is told through the boolean alone. It starts as VI_TRUE so
    // that the answer has to be written.
    EXPECT_EQ(TarvexK47_GetAttributeFlags(vi, 1999999, &flags, &exists), VI_SUCCESS);
    EXPECT_EQ(exists, VI_FALSE);
    EXPECT_EQ(takeError(vi).primary, VI_SUCCESS);
    // The information kept under no session is looked at too, so that the failed lookup can't
    // leave its error there instead.
    EXPECT_EQ(takeError(VI_NULL).primary, VI_SUCCESS);

    EXPECT_EQ(
        TarvexK47_GetAttributeFlags(vi, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, &flags, &exists),
        VI_SUCCESS);
    EXPECT_EQ(exists, VI_TRUE);
    // The flags are compared as a whole, so an additional flag on this attribute would fail as
    // well.
    EXPECT_EQ(flags, IVI_VAL_HIDDEN);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(SessionFunctions, MinMaxWaveformIsNotSupportedEvenForAnInvalidSession) {
    // The handle was not opened by this test and the outputs are null. The refusal has to come
    // before either is looked at, hence also without a lock.
    EXPECT_EQ(TarvexK47_FetchMultiMinMaxWaveform(9999, "0", 0, 0, 10, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_FALSE(logHas("Ivi_LockSession"));
}

TEST_F(SessionFunctions, ImportsReachTheAuxiliaryLibraryWithoutResettingFirst) {
    // The session of this fixture has no import/export session: the auxiliary
    // library answers that it does not know it. The reset is the auxiliary
    // library's, once the document is known to be good.
    EXPECT_EQ(TarvexK47_ImportAttributeConfigurationFile(vi, "settings.json"),
              IVI_ERROR_INVALID_SESSION_HANDLE);
    // The size counts the two characters of the text, without its terminator.
    EXPECT_EQ(TarvexK47_ImportAttributeConfigurationBuffer(vi, 2, "{}"),
              IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(TarvexK47_RestoreAttributes(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
    // An empty list shows that none of the three calls reset the session before the auxiliary
    // library refused it, so a failed import leaves the settings as they were.
    EXPECT_EQ(object.calls, Lines{});
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

} // namespace
} // namespace tarvextest
