// Range tables of the IVI engine: look-up by value and by index, coercion of
// attribute values, and the class of a real value.
#include <cmath>
#include <limits>

#include "IviEngineFixture.h"

namespace ivitest {
namespace {

using IviRangeTables = IviEngineTest;

ViString cmd(const char* text) {
    return const_cast<ViString>(text);
}

// Neighbouring entries share their bounds: a look-up by value takes the first.
IviRangeTableEntry coercedEntries[] = {{0.0, 10.0, 10.0, cmd(""), 0},
                                       {10.0, 100.0, 100.0, cmd(""), 0},
                                       {100.0, 1000.0, 1000.0, cmd(""), 0},
                                       IVI_RANGE_TABLE_LAST_ENTRY};
IviRangeTable coerced = {IVI_VAL_COERCED, VI_TRUE, VI_TRUE, nullptr, coercedEntries};

IviRangeTableEntry discreteEntries[] = {{0.0, 0.0, 0.0, cmd("VOLTAGE"), 0},
                                        {1.0, 0.0, 0.0, cmd("PERCENTAGE"), 1},
                                        IVI_RANGE_TABLE_LAST_ENTRY};
IviRangeTable discrete = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, discreteEntries};

TEST_F(IviRangeTables, LookUpByValueTakesTheFirstEnclosingEntry) {
    struct Case {
        ViReal64 value;
        ViStatus status;
        ViInt32 index;
        ViReal64 coercedValue;
    } cases[] = {
        {0.0, VI_SUCCESS, 0, 10.0},
        {10.0, VI_SUCCESS, 0, 10.0},
        {50.0, VI_SUCCESS, 1, 100.0},
        {100.0, VI_SUCCESS, 1, 100.0},
        {1000.0, VI_SUCCESS, 2, 1000.0},
        {1000.5, IVI_ERROR_INVALID_VALUE, -1, -1.0},
        {-0.5, IVI_ERROR_INVALID_VALUE, -1, -1.0},
    };
    for (const Case& c : cases) {
        ViInt32 index = -1;
        ViReal64 value = -1.0;
        EXPECT_EQ(Ivi_GetViReal64EntryFromValue(c.value, &coerced, nullptr, nullptr, &value, &index,
                                                nullptr, nullptr),
                  c.status)
            << c.value;
        EXPECT_EQ(index, c.index) << c.value;
        EXPECT_EQ(value, c.coercedValue) << c.value;

        ViInt32 integer = -1;
        if (c.value == std::floor(c.value)) {
            EXPECT_EQ(Ivi_GetViInt32EntryFromValue(static_cast<ViInt32>(c.value), &coerced, nullptr,
                                                   nullptr, &integer, nullptr, nullptr, nullptr),
                      c.status)
                << c.value;
            EXPECT_EQ(integer, static_cast<ViInt32>(c.coercedValue)) << c.value;
        }
    }
    ViInt32 index = -1;
    ViString command = nullptr;
    EXPECT_EQ(Ivi_GetViInt32EntryFromValue(1, &discrete, nullptr, nullptr, nullptr, &index,
                                           &command, nullptr),
              VI_SUCCESS);
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(command, "PERCENTAGE");
    EXPECT_EQ(Ivi_GetViReal64EntryFromValue(0.5, &discrete, nullptr, nullptr, nullptr, &index,
                                            nullptr, nullptr),
              IVI_ERROR_INVALID_VALUE);
}

TEST_F(IviRangeTables, LookUpByIndexAndCount) {
    ViInt32 count = 0;
    EXPECT_EQ(Ivi_GetRangeTableNumEntries(&coerced, &count), VI_SUCCESS);
    EXPECT_EQ(count, 3);
    ViReal64 minimum = 0, maximum = 0, value = 0;
    EXPECT_EQ(
        Ivi_GetViReal64EntryFromIndex(1, &coerced, &minimum, &maximum, &value, nullptr, nullptr),
        VI_SUCCESS);
    EXPECT_EQ(minimum, 10.0);
    EXPECT_EQ(maximum, 100.0);
    EXPECT_EQ(value, 100.0);
    ViInt32 integer = 0;
    EXPECT_EQ(
        Ivi_GetViInt32EntryFromIndex(2, &coerced, nullptr, nullptr, &integer, nullptr, nullptr),
        VI_SUCCESS);
    EXPECT_EQ(integer, 1000);
    EXPECT_EQ(
        Ivi_GetViInt32EntryFromIndex(3, &coerced, nullptr, nullptr, &integer, nullptr, nullptr),
        IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Ivi_GetRangeTableNumEntries(nullptr, &count), IVI_ERROR_INVALID_PARAMETER);
}

TEST_F(IviRangeTables, AttributeTablesCheckAndCoerceValues) {
    const ViSession vi = open();
    ASSERT_EQ(
        Ivi_AddAttributeViReal64(vi, 1250001, "RANGE", 10.0, 0, nullptr, nullptr, &coerced, 0),
        VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1150016, "UNITS", 0, 0, nullptr, nullptr, &discrete),
              VI_SUCCESS);
    ViReal64 range = 0;
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", 1250001, 0, 50.0), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, "", 1250001, 0, &range), VI_SUCCESS);
    EXPECT_EQ(range, 100.0);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "", 1250001, 0, 2000.0), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1150016, 0, 1), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 1150016, 0, 2), IVI_ERROR_INVALID_VALUE);
}

TEST_F(IviRangeTables, OnlyTheEndMarkerEndsATable) {
    // An entry without a command string is an entry like any other.
    IviRangeTableEntry entries[] = {{0.0, 10.0, 0.0, VI_NULL, 0},
                                    {11.0, 20.0, 0.0, cmd("HIGH"), 1},
                                    IVI_RANGE_TABLE_LAST_ENTRY};
    IviRangeTable table = {IVI_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr, entries};
    ViInt32 count = 0;
    EXPECT_EQ(Ivi_GetRangeTableNumEntries(&table, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    ViInt32 index = -1;
    ViString command = cmd("unset");
    EXPECT_EQ(Ivi_GetViReal64EntryFromValue(15.0, &table, nullptr, nullptr, nullptr, &index,
                                            &command, nullptr),
              VI_SUCCESS);
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(command, "HIGH");
    EXPECT_EQ(Ivi_GetViReal64EntryFromIndex(0, &table, nullptr, nullptr, nullptr, &command,
                                            nullptr),
              VI_SUCCESS);
    EXPECT_EQ(command, nullptr);
    // The public marker, by name and value.
    EXPECT_EQ(entries[2].cmdString, reinterpret_cast<ViString>(-1));
}

TEST_F(IviRangeTables, RealValueClasses) {
    const struct {
        ViReal64 value;
        ViInt32 type;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), IVI_VAL_TYPE_NAN},
        {0.0, IVI_VAL_TYPE_NORMAL},
        {-1e300, IVI_VAL_TYPE_NORMAL},
        {std::numeric_limits<double>::infinity(), IVI_VAL_TYPE_PINF},
        {-std::numeric_limits<double>::infinity(), IVI_VAL_TYPE_NINF},
    };
    for (const auto& c : cases) {
        ViInt32 type = -1;
        EXPECT_EQ(Ivi_GetViReal64Type(c.value, &type), VI_SUCCESS);
        EXPECT_EQ(type, c.type) << c.value;
    }
    EXPECT_EQ(IVI_VAL_TYPE_NAN, 1);
}

} // namespace
} // namespace ivitest
