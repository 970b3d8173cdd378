// The engine library as a whole: its name table, loading by name, the
// functions it does not support, the call log and result injection.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "IviEngineFixture.h"

namespace ivitest {
namespace {

using IviLibrary = IviEngineTest;

// The names the plug-in binds, in its binding order.
const std::vector<std::string> kBindingOrder = {
    "Ivi_SpecificDriverNew",
    "Ivi_ApplyDefaultSetup",
    "Ivi_GetSpecificDriverStatusDesc",
    "Ivi_NeedToCheckStatus",
    "Ivi_SetNeedToCheckStatus",
    "Ivi_QueueInstrSpecificError",
    "Ivi_DequeueInstrSpecificError",
    "Ivi_ClearInstrSpecificErrorQueue",
    "Ivi_InstrSpecificErrorQueueSize",
    "Ivi_WriteInstrData",
    "Ivi_ReadInstrData",
    "Ivi_ReadToFile",
    "Ivi_WriteFromFile",
    "Ivi_viWrite",
    "Ivi_viRead",
    "Ivi_PerformClassInterchangeCheck",
    "Ivi_ClassDriverNew",
    "Ivi_ClassFunctionCapabilities",
    "Ivi_GetClassDriverStatusDesc",
    "Ivi_SpecificDriverSession",
    "Ivi_SetSpecificDriverSession",
    "Ivi_LoadSimulationDriver",
    "Ivi_GetSimulationSession",
    "Ivi_CloseSimulationSession",
    "Ivi_GetFunctionPtr",
    "Ivi_GetFunctionPtrByName",
    "Ivi_GetSimulationDriverFunctionPtr",
    "Ivi_SimulationDriverNew",
    "Ivi_ApplySimulationDriverDefaultSetup",
    "Ivi_ValidateSession",
    "Ivi_SessionIsAvailable",
    "Ivi_Dispose",
    "Ivi_LockSession",
    "Ivi_UnlockSession",
    "Ivi_BuildChannelTable",
    "Ivi_AddToChannelTable",
    "Ivi_RestrictAttrToChannels",
    "Ivi_ValidateAttrForChannel",
    "Ivi_CoerceChannelName",
    "Ivi_GetChannelIndex",
    "Ivi_GetNthChannelString",
    "Ivi_GetUserChannelName",
    "Ivi_BuildRepCapTable",
    "Ivi_AddToRepCapTable",
    "Ivi_RestrictAttrToInstances",
    "Ivi_ValidateAttrForRepCapName",
    "Ivi_CoerceRepCapName",
    "Ivi_GetRepCapIndex",
    "Ivi_GetNthRepCapName",
    "Ivi_GetAttributeRepCapName",
    "Ivi_ValidateAttribute",
    "Ivi_AttributeIsAvailable",
    "Ivi_ResetAttribute",
    "Ivi_DeleteAttribute",
    "Ivi_AddAttributeViInt32",
    "Ivi_AddAttributeViInt64",
    "Ivi_AddAttributeViReal64",
    "Ivi_AddAttributeViString",
    "Ivi_AddAttributeViBoolean",
    "Ivi_AddAttributeViSession",
    "Ivi_AddAttributeViAddr",
    "Ivi_AddRepeatedAttributeViInt32",
    "Ivi_AddRepeatedAttributeViInt64",
    "Ivi_AddRepeatedAttributeViReal64",
    "Ivi_AddRepeatedAttributeViString",
    "Ivi_AddRepeatedAttributeViBoolean",
    "Ivi_AddRepeatedAttributeViSession",
    "Ivi_AddRepeatedAttributeViAddr",
    "Ivi_SetAttributeViInt32",
    "Ivi_SetAttributeViInt64",
    "Ivi_SetAttributeViReal64",
    "Ivi_SetAttributeViString",
    "Ivi_SetAttributeViBoolean",
    "Ivi_SetAttributeViSession",
    "Ivi_SetAttributeViAddr",
    "Ivi_CheckAttributeViInt32",
    "Ivi_CheckAttributeViInt64",
    "Ivi_CheckAttributeViReal64",
    "Ivi_CheckAttributeViString",
    "Ivi_CheckAttributeViBoolean",
    "Ivi_CheckAttributeViSession",
    "Ivi_CheckAttributeViAddr",
    "Ivi_GetAttributeViInt32",
    "Ivi_GetAttributeViInt64",
    "Ivi_GetAttributeViReal64",
    "Ivi_GetAttributeViString",
    "Ivi_GetAttributeViBoolean",
    "Ivi_GetAttributeViSession",
    "Ivi_GetAttributeViAddr",
    "Ivi_InvalidateAttribute",
    "Ivi_InvalidateAllAttributes",
    "Ivi_AddAttributeInvalidation",
    "Ivi_DeleteAttributeInvalidation",
    "Ivi_GetInvalidationList",
    "Ivi_DisposeInvalidationList",
    "Ivi_AttributeIsCached",
    "Ivi_GetCoercedValViInt32",
    "Ivi_GetCoercedValViReal64",
    "Ivi_GetNextCoercionInfo",
    "Ivi_GetNextCoercionString",
    "Ivi_SetAttrRangeTableCallback",
    "Ivi_DefaultCheckCallbackViInt32",
    "Ivi_DefaultCoerceCallbackViInt32",
    "Ivi_DefaultCheckCallbackViInt64",
    "Ivi_DefaultCoerceCallbackViInt64",
    "Ivi_DefaultCheckCallbackViReal64",
    "Ivi_DefaultCoerceCallbackViReal64",
    "Ivi_DefaultCompareCallbackViReal64",
    "Ivi_DefaultCoerceCallbackViBoolean",
    "Ivi_SetAttrReadCallbackViInt32",
    "Ivi_SetAttrReadCallbackViInt64",
    "Ivi_SetAttrReadCallbackViReal64",
    "Ivi_SetAttrReadCallbackViString",
    "Ivi_SetAttrReadCallbackViBoolean",
    "Ivi_SetAttrReadCallbackViSession",
    "Ivi_SetAttrReadCallbackViAddr",
    "Ivi_SetAttrWriteCallbackViInt32",
    "Ivi_SetAttrWriteCallbackViInt64",
    "Ivi_SetAttrWriteCallbackViReal64",
    "Ivi_SetAttrWriteCallbackViString",
    "Ivi_SetAttrWriteCallbackViBoolean",
    "Ivi_SetAttrWriteCallbackViSession",
    "Ivi_SetAttrWriteCallbackViAddr",
    "Ivi_SetAttrCheckCallbackViInt32",
    "Ivi_SetAttrCheckCallbackViInt64",
    "Ivi_SetAttrCheckCallbackViReal64",
    "Ivi_SetAttrCheckCallbackViString",
    "Ivi_SetAttrCheckCallbackViBoolean",
    "Ivi_SetAttrCheckCallbackViSession",
    "Ivi_SetAttrCheckCallbackViAddr",
    "Ivi_SetAttrCoerceCallbackViInt32",
    "Ivi_SetAttrCoerceCallbackViInt64",
    "Ivi_SetAttrCoerceCallbackViReal64",
    "Ivi_SetAttrCoerceCallbackViString",
    "Ivi_SetAttrCoerceCallbackViBoolean",
    "Ivi_SetAttrCoerceCallbackViAddr",
    "Ivi_SetAttrCoerceCallbackViSession",
    "Ivi_SetAttrCompareCallbackViInt32",
    "Ivi_SetAttrCompareCallbackViInt64",
    "Ivi_SetAttrCompareCallbackViReal64",
    "Ivi_SetAttrCompareCallbackViString",
    "Ivi_SetAttrCompareCallbackViBoolean",
    "Ivi_SetAttrCompareCallbackViSession",
    "Ivi_SetAttrCompareCallbackViAddr",
    "Ivi_IOSession",
    "Ivi_RangeChecking",
    "Ivi_QueryInstrStatus",
    "Ivi_Simulating",
    "Ivi_UseSpecificSimulation",
    "Ivi_Spying",
    "Ivi_InterchangeCheck",
    "Ivi_SetAttrComparePrecision",
    "Ivi_GetAttrComparePrecision",
    "Ivi_GetNumAttributes",
    "Ivi_GetNthAttribute",
    "Ivi_GetAttributeFlags",
    "Ivi_SetAttributeFlags",
    "Ivi_GetAttributeType",
    "Ivi_GetAttributeName",
    "Ivi_GetAttrMinMaxViInt32",
    "Ivi_GetAttrMinMaxViInt64",
    "Ivi_GetAttrMinMaxViReal64",
    "Ivi_AttributeWasSetByUser",
    "Ivi_AttributeEverSetByUser",
    "Ivi_SetErrorInfo",
    "Ivi_GetErrorInfo",
    "Ivi_ClearErrorInfo",
    "Ivi_GetErrorMessage",
    "Ivi_GetAttrRangeTable",
    "Ivi_ValidateRangeTable",
    "Ivi_GetRangeTableNumEntries",
    "Ivi_GetViInt32EntryFromValue",
    "Ivi_GetViInt32EntryFromString",
    "Ivi_GetViInt32EntryFromIndex",
    "Ivi_GetViInt32EntryFromCmdValue",
    "Ivi_GetViInt32EntryFromCoercedVal",
    "Ivi_GetViInt64EntryFromValue",
    "Ivi_GetViInt64EntryFromString",
    "Ivi_GetViInt64EntryFromIndex",
    "Ivi_GetViInt64EntryFromCmdValue",
    "Ivi_GetViInt64EntryFromCoercedVal",
    "Ivi_GetViReal64EntryFromValue",
    "Ivi_GetViReal64EntryFromString",
    "Ivi_GetViReal64EntryFromIndex",
    "Ivi_GetViReal64EntryFromCmdValue",
    "Ivi_GetViReal64EntryFromCoercedVal",
    "Ivi_GetStoredRangeTablePtr",
    "Ivi_SetStoredRangeTablePtr",
    "Ivi_RangeTableNew",
    "Ivi_RangeTableFree",
    "Ivi_SetRangeTableEntry",
    "Ivi_SetRangeTableEntryViInt64",
    "Ivi_SetRangeTableEnd",
    "Ivi_GetConfigStoreHandle",
    "Ivi_AttachToConfigStoreHandle",
    "Ivi_GetInfoFromResourceName",
    "Ivi_GetLogicalNamesList",
    "Ivi_GetNthLogicalName",
    "Ivi_DisposeLogicalNamesList",
    "Ivi_GetNextInterchangeCheckString",
    "Ivi_ClearInterchangeWarnings",
    "Ivi_ResetInterchangeCheck",
    "Ivi_LogInterchangeWarning",
    "Ivi_Alloc",
    "Ivi_Free",
    "Ivi_FreeAll",
    "Ivi_SetValInStringCallback",
    "Ivi_GetStringFromTable",
    "Ivi_GetValueFromTable",
    "Ivi_CheckNumericRange",
    "Ivi_CheckBooleanRange",
    "Ivi_CoerceBoolean",
    "Ivi_CompareWithPrecision",
    "Ivi_GetViReal64Type",
    "Ivi_GetPtrToSpecialViReal64Value",
    "Ivi_LockSession_Class",
    "Ivi_UnlockSession_Class",
    "Ivi_SetAttrCallback",
    "Ivi_GetAttrCallback",
    "Ivi_GetErrorMessageLocalized",
    "Ivi_GetSpyingFromLogicalName",
    "Ivi_LogInterchangeWarning2",
    "Ivi_ParamPositionError",
    "Ivi_InterchangeCheckAttribute",
    "Ivi_PerformInterchangeCheck",
    "Ivi_SetInterchangeCheckMethod",
    "IviDCPwr_InterchangeCheck",
    "IviDmm_InterchangeCheck",
    "IviFgen_InterchangeCheck",
    "IviScope_InterchangeCheck",
    "IviSwtch_InterchangeCheck",
    "IviDmm_DisableUnusedExtensions",
    "IviFgen_DisableUnusedExtensions",
    "IviScope_DisableUnusedExtensions",
};

// Compares the engine's own function table with the list above. Comparing whole vectors catches a
// missing, extra, repeated or misplaced name, so a function added to one side has to be added to
// the other at the same position.
TEST_F(IviLibrary, NameTableIsTheBindingOrder) {
// The table macro calls its argument once per function with four parts; this one keeps the name,
// turned into a string, and a comma. The trailing comma is allowed in the initializer list.
#define IVI_NAME(result, name, params, args) #name,
    const std::vector<std::string> table = {IVI_ENGINE_FUNCTIONS(IVI_NAME)};
#undef IVI_NAME
    EXPECT_EQ(table, kBindingOrder);
}

// Looks the names up at run time, as a program that binds the engine by name would, so a function
// that is in the table but not exported from the library is found here.
TEST_F(IviLibrary, EveryNameResolvesWhenLoadedByName) {
    // RTLD_NOW resolves the library's undefined functions at once, so an unresolved one fails this
    // call and not some later one. RTLD_GLOBAL offers its symbols to libraries loaded afterwards.
    void* library = dlopen("libivi.so", RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The loop uses EXPECT, so one run reports every name that does not resolve.
    for (const std::string& name : kBindingOrder)
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    // The copy loaded by name is the one the tests link.
    EXPECT_EQ(dlsym(library, "Ivi_SetErrorInfo"), reinterpret_cast<void*>(&Ivi_SetErrorInfo));
    // This gives back the reference taken by dlopen; the library stays loaded for the test
    // program, which is linked against it.
    dlclose(library);
}

TEST_F(IviLibrary, UnsupportedFunctionsLogTheirCallAndRecordTheirFailure) {
    const ViSession vi = open();
    // Drops the line that open() logged, so the list below starts with the first unsupported call.
    ivi_standin_clearLog();
    ViInt32 written = 0;
    EXPECT_EQ(Ivi_ReadToFile(vi, "f", 10, 0, &written), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(Ivi_WriteInstrData(vi, "*RST"), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    // Functions that do not return a status have no way to report the failure in their result.
    // They return the zero of their type: session 0, VI_FALSE or a null pointer.
    EXPECT_EQ(Ivi_SpecificDriverSession(vi), 0u);
    EXPECT_EQ(Ivi_AttributeEverSetByUser(vi, "", IVI_ATTR_CACHE), VI_FALSE);
    EXPECT_EQ(Ivi_GetPtrToSpecialViReal64Value(IVI_VAL_TYPE_NAN), nullptr);
    // Unsupported functions log "(...)" in place of their arguments. The log is compared before
    // takeError, because Ivi_GetErrorInfo is logged too and would add a line. The parentheses
    // around the vector keep the commas in its braces from splitting the macro's arguments.
    EXPECT_EQ(log(), (std::vector<std::string>{"Ivi_ReadToFile(...)", "Ivi_WriteInstrData(...)",
                                               "Ivi_SpecificDriverSession(...)",
                                               "Ivi_AttributeEverSetByUser(...)",
                                               "Ivi_GetPtrToSpecialViReal64Value(...)"}));
    // The failures are the session's error, as any failing engine call's.
    EXPECT_EQ(takeError(vi).primary, IVI_ERROR_FUNCTION_NOT_SUPPORTED);
}

// Fixes the text format of the log, with one call for each kind of argument: strings, nulls,
// numbers, flags, status codes, and output and in-out pointers. Other tests that compare log lines
// rely on this format.
TEST_F(IviLibrary, CallLogNamesEveryCallWithItsArguments) {
    ViSession vi = 0;
    // Opened directly and not through open(), so that the option string in the expected line
    // stands next to the call.
    ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "Simulate=1", &vi), VI_SUCCESS);
    ViBoolean hasLock = VI_FALSE;
    ViInt32 value = 0;
    // The results of these calls are ignored, since a call is logged whether or not it succeeds.
    // The lock flag is logged with the value it has on entry: &0 here, and &1 at the unlock,
    // because this call has set it in between.
    Ivi_LockSession(vi, &hasLock);
    // Attribute ids are logged in decimal and flags in hexadecimal. Reals get 17 significant
    // digits, enough to tell any two doubles apart, so 0.1 appears as 0.10000000000000001.
    Ivi_SetAttributeViReal64(vi, "0", 1250001, 0x1, 0.1);
    // A null channel is logged as a bare null, while an empty one, as in the next call, is logged
    // as a pair of quotes.
    Ivi_SetAttributeViString(vi, nullptr, IVI_ATTR_RESOURCE_DESCRIPTOR, 0x4, "PXI1Slot2");
    Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, 0, &value);
    // The status is logged as eight hexadecimal digits, 0xBFFA0011, and not as the negative number
    // it is in ViStatus. The secondary code 0 stays decimal here.
    Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_FUNCTION_NOT_SUPPORTED, 0, nullptr);
    // An output pointer is logged as null when it is null and as out otherwise, so the log shows
    // whether the caller asked for the value.
    Ivi_GetErrorInfo(vi, nullptr, nullptr, nullptr);
    Ivi_AddAttributeViAddr(vi, 1100111, "TARVEX_ATTR_CPP_CLASS_PTR", nullptr, 0x18, nullptr,
                           nullptr);
    Ivi_UnlockSession(vi, &hasLock);
    // The handle is chosen by the engine, so the expected lines are built from the one received
    // and not from a fixed number.
    const std::string v = std::to_string(vi);
    EXPECT_EQ(log(),
              (std::vector<std::string>{
                  "Ivi_SpecificDriverNew(\"Tarvex\", \"Simulate=1\", out)",
                  "Ivi_LockSession(" + v + ", &0)",
                  "Ivi_SetAttributeViReal64(" + v + ", \"0\", 1250001, 0x1, 0.10000000000000001)",
                  "Ivi_SetAttributeViString(" + v + ", null, 1050304, 0x4, \"PXI1Slot2\")",
                  "Ivi_GetAttributeViInt32(" + v + ", \"\", 1050203, 0x0, out)",
                  "Ivi_SetErrorInfo(" + v + ", 0, 0xBFFA0011, 0, null)",
                  "Ivi_GetErrorInfo(" + v + ", null, null, null)",
                  "Ivi_AddAttributeViAddr(" + v +
                      ", 1100111, \"TARVEX_ATTR_CPP_CLASS_PTR\", null, 0x18, null, null)",
                  "Ivi_UnlockSession(" + v + ", &1)",
              }));
}

// An injection names a function, the status to return, how many calls to let pass first and how
// many calls to affect. The attribute's stored value shows whether the engine did the work of a
// call: it does not for an injected failure, and does for an injected warning.
TEST_F(IviLibrary, InjectedFailureStopsTheCallAndInjectedWarningFollowsIt) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1, "A", 0, 0, nullptr, nullptr, nullptr), VI_SUCCESS);
    const ViStatus failure = IVI_ERROR_INVALID_VALUE;
    const ViStatus warning = 0x3FFA4004;
    ViInt32 value = 0;

    // Lets one call pass and then fails one: setting 5 works, 6 fails and 7 works again.
    ivi_standin_inject("Ivi_SetAttributeViInt32", failure, 1, 1);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1, 0, 5), VI_SUCCESS); // skipped
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1, 0, 6), failure);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1, 0, 7), VI_SUCCESS); // used up
    // An injected failure is recorded in the session like a real one.
    EXPECT_EQ(takeError(vi).primary, failure);

    // With nothing to let pass, the very next call fails. The value stays at 7, which the last
    // successful call above stored.
    ivi_standin_inject("Ivi_SetAttributeViInt32", failure, 0, 1);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1, 0, 8), failure);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", 1, 0, &value), VI_SUCCESS);
    EXPECT_EQ(value, 7); // the failed call changed nothing

    // A count of -1 sets no limit, so the warning comes back from all three of the calls that
    // follow, and is still active when TearDown resets the engine.
    ivi_standin_inject("Ivi_SetAttributeViInt32", warning, 0, -1);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1, 0, 9), warning);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1, 0, 10), warning);
    // The injection is tied to the function's name, so reading the attribute is not affected and
    // returns plain success.
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", 1, 0, &value), VI_SUCCESS);
    EXPECT_EQ(value, 10); // a warning comes after the work
    // The failure injected for the value 8 is still recorded in the session. It has to be cleared
    // here, or the last check would find it and could not show that a warning leaves no record.
    takeError(vi);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1, 0, 11), warning);
    EXPECT_EQ(takeError(vi).primary, 0); // warnings are not recorded
}

TEST_F(IviLibrary, InjectionsApplyWithTheLogOffAlsoAfterAReset) {
    // With the log off the engine skips the injection table while it is empty.
    ivi_standin_setLogging(0);
    // The second round starts after an injection has been added, used up and forgotten. It shows
    // that a new injection still takes effect then, and not only on the first use of the table.
    for (int round = 0; round < 2; ++round) {
        // Adds the round number to the failure messages, since both rounds run the same lines.
        SCOPED_TRACE(round);
        ivi_standin_reset(); // forgets every injection
        const ViSession vi = open();
        // With no injection set, locking has to work; an injection left over from the earlier
        // round would fail here.
        EXPECT_EQ(Ivi_LockSession(vi, VI_NULL), VI_SUCCESS);
        EXPECT_EQ(Ivi_UnlockSession(vi, VI_NULL), VI_SUCCESS);
        ivi_standin_inject("Ivi_LockSession", IVI_ERROR_INVALID_VALUE, 0, 1);
        // The injected failure stops the call before it takes the lock. Only the next call locks,
        // so a single unlock below balances it.
        EXPECT_EQ(Ivi_LockSession(vi, VI_NULL), IVI_ERROR_INVALID_VALUE);
        EXPECT_EQ(Ivi_LockSession(vi, VI_NULL), VI_SUCCESS);
        EXPECT_EQ(Ivi_UnlockSession(vi, VI_NULL), VI_SUCCESS);
        takeError(vi);
    }
    // The setting is not tied to a session, and other tests in this program compare the log, so it
    // goes back on. The checks above are all EXPECT, including the one in open(), so a failed
    // check does not leave the test before this line.
    ivi_standin_setLogging(1);
}

} // namespace
} // namespace ivitest
