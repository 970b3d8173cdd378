// Sessions of the IVI engine: option strings, inherent attributes, logical
// names and disposal.
#include <cstring>

#include "IviEngineFixture.h"

namespace ivitest {
namespace {

using IviSession = IviEngineTest;

ViBoolean boolean(ViSession vi, ViAttr id) {
    ViBoolean value = 99;
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, "", id, 0, &value), VI_SUCCESS) << id;
    return value;
}

std::string text(ViSession vi, ViAttr id) {
    char buffer[256] = "";
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", id, 0, sizeof buffer, buffer), VI_SUCCESS) << id;
    return buffer;
}

TEST_F(IviSession, OptionStringWithDriverSetupUpToTheNextComma) {
    const ViSession vi = open("Simulate=1,DriverSetup=Model:K47;BoardType:PXIe,Cache=0");
    EXPECT_EQ(boolean(vi, IVI_ATTR_SIMULATE), VI_TRUE);
    EXPECT_EQ(boolean(vi, IVI_ATTR_CACHE), VI_FALSE);
    EXPECT_EQ(text(vi, IVI_ATTR_DRIVER_SETUP), "Model:K47;BoardType:PXIe");
    EXPECT_EQ(Ivi_Simulating(vi), VI_TRUE);
    EXPECT_EQ(text(vi, IVI_ATTR_SPECIFIC_DRIVER_PREFIX), "Tarvex");
}

TEST_F(IviSession, EveryBooleanOptionTakesItsWordsWithoutCase) {
    struct Case {
        const char* options;
        ViAttr id;
        ViBoolean expected;
    } cases[] = {
        {"", IVI_ATTR_RANGE_CHECK, VI_TRUE},
        {"RangeCheck=0", IVI_ATTR_RANGE_CHECK, VI_FALSE},
        {" rangecheck = VI_FALSE ", IVI_ATTR_RANGE_CHECK, VI_FALSE},
        {"", IVI_ATTR_QUERY_INSTRUMENT_STATUS, VI_FALSE},
        {"QueryInstrStatus=true", IVI_ATTR_QUERY_INSTRUMENT_STATUS, VI_TRUE},
        {"", IVI_ATTR_CACHE, VI_TRUE},
        {"CACHE=False", IVI_ATTR_CACHE, VI_FALSE},
        {"", IVI_ATTR_SIMULATE, VI_FALSE},
        {"Simulate=vi_true", IVI_ATTR_SIMULATE, VI_TRUE},
        {"Simulate=1,Simulate=0", IVI_ATTR_SIMULATE, VI_FALSE},
        {"RecordCoercions=1", IVI_ATTR_RECORD_COERCIONS, VI_TRUE},
        {"InterchangeCheck=1", IVI_ATTR_INTERCHANGE_CHECK, VI_TRUE},
        {"", IVI_ATTR_INTERCHANGE_CHECK, VI_FALSE},
    };
    for (const Case& c : cases) {
        const ViSession vi = open(c.options);
        EXPECT_EQ(boolean(vi, c.id), c.expected) << c.options << " " << c.id;
    }
}

TEST_F(IviSession, BadOptionCreatesNoSessionAndRecordsTheError) {
    struct Case {
        const char* options;
        ViStatus expected;
    } cases[] = {
        {"Simulate=yes", IVI_ERROR_BAD_OPTION_VALUE},
        {"Simulate", IVI_ERROR_BAD_OPTION_VALUE},
        {"Simulat=1", IVI_ERROR_BAD_OPTION_NAME},
        {"Model:K47", IVI_ERROR_BAD_OPTION_VALUE},
    };
    for (const Case& c : cases) {
        ViSession vi = 77;
        EXPECT_EQ(Ivi_SpecificDriverNew("Tarvex", c.options, &vi), c.expected) << c.options;
        EXPECT_EQ(vi, 0u);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        EXPECT_EQ(takeError(0).primary, c.expected);
    }
    EXPECT_EQ(Ivi_SpecificDriverNew("Tarvex", "", nullptr), IVI_ERROR_INVALID_PARAMETER);
}

TEST_F(IviSession, InherentAttributesHaveTheirTypes) {
    const ViSession vi = open();
    const struct {
        ViAttr id;
        ViInt32 type;
    } inherent[] = {
        {1050002, IVI_VAL_BOOLEAN}, {1050003, IVI_VAL_BOOLEAN}, {1050004, IVI_VAL_BOOLEAN},
        {1050005, IVI_VAL_BOOLEAN}, {1050006, IVI_VAL_BOOLEAN}, {1050007, IVI_VAL_STRING},
        {1050021, IVI_VAL_BOOLEAN}, {1050101, IVI_VAL_INT32},   {1050102, IVI_VAL_INT32},
        {1050103, IVI_VAL_STRING},  {1050203, IVI_VAL_INT32},   {1050302, IVI_VAL_STRING},
        {1050304, IVI_VAL_STRING},  {1050305, IVI_VAL_STRING},  {1050327, IVI_VAL_STRING},
        {1050401, IVI_VAL_STRING},  {1050503, IVI_VAL_INT32},   {1050504, IVI_VAL_INT32},
        {1050510, IVI_VAL_STRING},  {1050511, IVI_VAL_STRING},  {1050512, IVI_VAL_STRING},
        {1050513, IVI_VAL_STRING},  {1050514, IVI_VAL_STRING},  {1050515, IVI_VAL_INT32},
        {1050516, IVI_VAL_INT32},   {1050551, IVI_VAL_STRING},  {1050553, IVI_VAL_STRING},
        {1050603, IVI_VAL_ADDR},    {1050704, IVI_VAL_BOOLEAN},
    };
    for (const auto& a : inherent) {
        ViInt32 type = 0;
        EXPECT_EQ(Ivi_GetAttributeType(vi, a.id, &type), VI_SUCCESS) << a.id;
        EXPECT_EQ(type, a.type) << a.id;
        EXPECT_EQ(Ivi_AttributeIsAvailable(vi, a.id), VI_TRUE) << a.id;
    }
    ViInt32 count = 0;
    ASSERT_EQ(Ivi_GetNumAttributes(vi, &count), VI_SUCCESS);
    EXPECT_EQ(count, static_cast<ViInt32>(std::size(inherent)));
}

TEST_F(IviSession, DriverWritesIdentityAttributesTheUserCannot) {
    const ViSession vi = open();
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", IVI_ATTR_RESOURCE_DESCRIPTOR, 4, "PXI1Slot2"),
              VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION, 0, 23),
              VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViString(vi, "", IVI_ATTR_RESOURCE_DESCRIPTOR, 1, "other"),
              IVI_ERROR_ATTR_NOT_WRITABLE);
    EXPECT_EQ(text(vi, IVI_ATTR_RESOURCE_DESCRIPTOR), "PXI1Slot2");
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "", IVI_ATTR_RESOURCE_DESCRIPTOR), VI_FALSE);
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "", IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION), VI_TRUE);
}

TEST_F(IviSession, DisposedSessionIsGone) {
    const ViSession vi = open("Simulate=1");
    const ViSession other = open();
    EXPECT_NE(vi, other);
    EXPECT_EQ(Ivi_ValidateSession(vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_ApplyDefaultSetup(vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);

    EXPECT_EQ(Ivi_ValidateSession(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_Dispose(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_ApplyDefaultSetup(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_Simulating(vi), VI_FALSE);
    ViInt32 count = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, 0, &count),
              IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_Dispose(0), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(ivi_standin_sessionCount(), 1);
    EXPECT_EQ(Ivi_ValidateSession(other), VI_SUCCESS);
}

TEST_F(IviSession, LogicalNameResolvesToItsResourceAndOptions) {
    ivi_standin_addLogicalName("MyScope", "PXI1Slot2", "Simulate=1,DriverSetup=Language:fr");
    struct Case {
        const char* resource;
        const char* options;
        const char* expectedResource;
        const char* expectedOptions;
        ViBoolean logical;
    } cases[] = {
        {"MyScope", "", "PXI1Slot2", "Simulate=1,DriverSetup=Language:fr", VI_TRUE},
        {"MyScope", "Cache=0", "PXI1Slot2", "Simulate=1,DriverSetup=Language:fr,Cache=0", VI_TRUE},
        {"PXI1Slot3", "Simulate=1", "PXI1Slot3", "Simulate=1", VI_FALSE},
        {"myscope", nullptr, "myscope", "", VI_FALSE},
    };
    for (const Case& c : cases) {
        char resource[256] = "x", options[256] = "x";
        ViBoolean logical = 99;
        EXPECT_EQ(Ivi_GetInfoFromResourceName(c.resource, c.options, resource, options, &logical),
                  VI_SUCCESS);
        EXPECT_STREQ(resource, c.expectedResource);
        EXPECT_STREQ(options, c.expectedOptions);
        EXPECT_EQ(logical, c.logical);
    }
}

TEST_F(IviSession, CoercionAndInterchangeRecordsAreEmpty) {
    const ViSession vi = open("RecordCoercions=1,InterchangeCheck=1");
    char record[16] = "stale";
    EXPECT_EQ(Ivi_GetNextCoercionString(vi, sizeof record, record), VI_SUCCESS);
    EXPECT_STREQ(record, "");
    EXPECT_EQ(Ivi_GetNextCoercionString(vi, 0, nullptr), VI_SUCCESS);
    std::strcpy(record, "stale");
    EXPECT_EQ(Ivi_GetNextInterchangeCheckString(vi, sizeof record, record), VI_SUCCESS);
    EXPECT_STREQ(record, "");
    EXPECT_EQ(Ivi_GetNextInterchangeCheckString(vi, 4, nullptr), IVI_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Ivi_ResetInterchangeCheck(vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_ClearInterchangeWarnings(vi), VI_SUCCESS);
    EXPECT_EQ(IviScope_InterchangeCheck(vi, "Tarvex_InitiateAcquisition"), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetNextCoercionString(vi + 1, 0, nullptr), IVI_ERROR_INVALID_SESSION_HANDLE);
}

} // namespace
} // namespace ivitest
