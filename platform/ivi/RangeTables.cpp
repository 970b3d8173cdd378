// Range tables of the IVI engine stand-in: entry count, look-up by index and
// by value, and the class of a real value.
#include "RangeTables.h"

#include <cmath>

#include "CallLog.h"

namespace ivistandin {

// Entries are counted up to the end marker, and both kinds of look-up rest on that count: the
// by-value template scans for an index, then hands it to the by-index template, which copies the
// entry out. The exported functions wrap these templates in a Call, one pair for each value type,
// and a table is only read. No length is kept, so a table must carry its end marker, and each
// look-up walks the entries again. A table whose rangeValues is null counts as empty.
ViInt32 rangeEntryCount(const IviRangeTable& table) {
    ViInt32 n = 0;
    // The marker is found by comparing the cmdString pointer itself, not the text it points to.
    if (table.rangeValues)
        while (table.rangeValues[n].cmdString != IVI_RANGE_TABLE_END_STRING)
            ++n;
    return n;
}

// Table order decides between ranges that share a value: with [0, 1] followed by [1, 10], the
// value 1 gives index 0 and 1.5 gives index 1. NaN fails each comparison and so gives -1.
ViInt32 rangeEntryOf(const IviRangeTable& table, ViReal64 value) {
    const ViInt32 n = rangeEntryCount(table);
    for (ViInt32 i = 0; i < n; ++i) {
        const IviRangeTableEntry& e = table.rangeValues[i];
        // Discrete values must match exactly, without tolerance; both ends of a range belong to
        // it.
        const bool holds = table.type == IVI_VAL_DISCRETE
                               ? value == e.discreteOrMinValue
                               : e.discreteOrMinValue <= value && value <= e.maxValue;
        if (holds)
            return i;
    }
    return -1;
}

} // namespace ivistandin

using namespace ivistandin;

namespace {

// A null output means the caller does not want that field. For the integer types the cast drops
// the fraction, so 2.9 is delivered as 2; the entry's value must fit T.
template <class T> void put(T* out, ViReal64 value) {
    if (out)
        *out = static_cast<T>(value);
}

template <class T>
ViStatus entryFromIndex(ViInt32 index, IviRangeTablePtr table, T* discreteOrMinValue, T* maxValue,
                        T* coercedValue, ViString* cmdString, ViInt32* cmdValue) {
    if (!table)
        return IVI_ERROR_INVALID_PARAMETER;
    // The count excludes the end marker, so a table of three entries takes 0 to 2 and refuses 3.
    // Both refusals come before the first write, which leaves the outputs as they were.
    if (index < 0 || index >= rangeEntryCount(*table))
        return IVI_ERROR_INVALID_VALUE;
    const IviRangeTableEntry& e = table->rangeValues[index];
    put(discreteOrMinValue, e.discreteOrMinValue);
    put(maxValue, e.maxValue);
    put(coercedValue, e.coercedValue);
    if (cmdString)
        *cmdString = e.cmdString;
    if (cmdValue)
        *cmdValue = e.cmdValue;
    return VI_SUCCESS;
}

// The value is widened to ViReal64 for the search, so one scan serves the three value types.
template <class T>
ViStatus entryFromValue(T value, IviRangeTablePtr table, T* discreteOrMinValue, T* maxValue,
                        T* coercedValue, ViInt32* tableIndex, ViString* cmdString,
                        ViInt32* cmdValue) {
    if (!table)
        return IVI_ERROR_INVALID_PARAMETER;
    const ViInt32 index = rangeEntryOf(*table, static_cast<ViReal64>(value));
    if (index < 0)
        return IVI_ERROR_INVALID_VALUE;
    // Written only once an entry is found. The index comes from the same table, so the range check
    // in entryFromIndex passes and the outputs are filled together.
    if (tableIndex)
        *tableIndex = index;
    return entryFromIndex(index, table, discreteOrMinValue, maxValue, coercedValue, cmdString,
                          cmdValue);
}

} // namespace

extern "C" ViStatus Ivi_GetRangeTableNumEntries(IviRangeTablePtr rangeTable, ViInt32* numEntries) {
    Call call("Ivi_GetRangeTableNumEntries", 0, Ptr{rangeTable}, Out{numEntries});
    // The return type is spelled out because the status constants may differ in type, which
    // deduction from several returns would refuse.
    return call.run([&]() -> ViStatus {
        if (!rangeTable || !numEntries)
            return IVI_ERROR_INVALID_PARAMETER;
        *numEntries = rangeEntryCount(*rangeTable);
        return VI_SUCCESS;
    });
}

// Suffix forms both the exported name and the name given to Call, so the two cannot drift apart:
// ViInt32 yields Ivi_GetViInt32EntryFromIndex and Ivi_GetViInt32EntryFromValue. These functions
// take no session and pass 0 in its place. Null outputs need no check here, since the templates
// skip them.
#define IVI_RANGE_LOOKUPS(Suffix, T)                                                               \
    extern "C" ViStatus Ivi_Get##Suffix##EntryFromIndex(                                           \
        ViInt32 index, IviRangeTablePtr rangeTable, T* discreteOrMinValue, T* maxValue,            \
        T* coercedValue, ViString* cmdString, ViInt32* cmdValue) {                                 \
        Call call("Ivi_Get" #Suffix "EntryFromIndex", 0, index, Ptr{rangeTable},                   \
                  Out{discreteOrMinValue}, Out{maxValue}, Out{coercedValue}, Out{cmdString},       \
                  Out{cmdValue});                                                                  \
        return call.run([&] {                                                                      \
            return entryFromIndex(index, rangeTable, discreteOrMinValue, maxValue, coercedValue,   \
                                  cmdString, cmdValue);                                            \
        });                                                                                        \
    }                                                                                              \
    extern "C" ViStatus Ivi_Get##Suffix##EntryFromValue(                                           \
        T value, IviRangeTablePtr rangeTable, T* discreteOrMinValue, T* maxValue, T* coercedValue, \
        ViInt32* tableIndex, ViString* cmdString, ViInt32* cmdValue) {                             \
        Call call("Ivi_Get" #Suffix "EntryFromValue", 0, value, Ptr{rangeTable},                   \
                  Out{discreteOrMinValue}, Out{maxValue}, Out{coercedValue}, Out{tableIndex},      \
                  Out{cmdString}, Out{cmdValue});                                                  \
        return call.run([&] {                                                                      \
            return entryFromValue(value, rangeTable, discreteOrMinValue, maxValue, coercedValue,   \
                                  tableIndex, cmdString, cmdValue);                                \
        });                                                                                        \
    }
IVI_RANGE_LOOKUPS(ViInt32, ViInt32)
IVI_RANGE_LOOKUPS(ViInt64, ViInt64)
IVI_RANGE_LOOKUPS(ViReal64, ViReal64)
#undef IVI_RANGE_LOOKUPS

extern "C" ViStatus Ivi_GetViReal64Type(ViReal64 value, ViInt32* type) {
    Call call("Ivi_GetViReal64Type", 0, value, Out{type});
    // NaN has to be tested first: it is not infinite either, so the second test would class it as
    // normal. The sign is looked at only for the infinities that remain; 0.0 and -5.0 are both
    // normal.
    return call.run([&]() -> ViStatus {
        if (!type)
            return IVI_ERROR_INVALID_PARAMETER;
        *type = std::isnan(value)    ? IVI_VAL_TYPE_NAN
                : !std::isinf(value) ? IVI_VAL_TYPE_NORMAL
                : value > 0          ? IVI_VAL_TYPE_PINF
                                     : IVI_VAL_TYPE_NINF;
        return VI_SUCCESS;
    });
}
