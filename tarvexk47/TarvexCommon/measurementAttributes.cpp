/*
 * Holds the table of measurement attributes with their defaults, the range tables for two kinds of
 * them, and the callbacks that run when one is checked or written. A plain setting's write ends in
 * countSettingWrite, which tells the session's object that the settings changed. A composite
 * reference level keeps to another path: its write is passed on to the per-channel attribute named
 * in its table row. Callbacks reach the object through the session, and those for plain settings
 * also accept a session that has none.
 */
#include "TarvexCommon/measurementAttributes.h"

#include <iterator>

#include "TarvexCommon/APIAttributeValues.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "TarvexSDI/ErrorConversion.h"
#include "measurement/measSettings.h"
#include "support/errorPayload.h"
#include "support/exception.h"

namespace tarvexcommon {

namespace {

// Short names for the type column. Only the kText row fills the last column; the numeric rows,
// integers included, keep their default in the shared numeric column and leave the text null.
constexpr ViInt32 kI32 = IVI_VAL_INT32;
constexpr ViInt32 kR64 = IVI_VAL_REAL64;
constexpr ViInt32 kText = IVI_VAL_STRING;

// Columns: id, name, type, composite, target level, default, default text.
const MeasurementAttribute kAttributes[] = {
    {1150038, "TARVEX_ATTR_MEAS_CHAN_LOW_REF_LEVEL", kR64, false, 0, 10.0, nullptr},
    {1250608, "TARVEX_ATTR_MEAS_LOW_REF", kR64, true, 1150038, 10.0, nullptr},
    {1150039, "TARVEX_ATTR_MEAS_CHAN_MID_REF_LEVEL", kR64, false, 0, 50.0, nullptr},
    {1250609, "TARVEX_ATTR_MEAS_MID_REF", kR64, true, 1150039, 50.0, nullptr},
    {1150040, "TARVEX_ATTR_MEAS_CHAN_HIGH_REF_LEVEL", kR64, false, 0, 90.0, nullptr},
    {1250607, "TARVEX_ATTR_MEAS_HIGH_REF", kR64, true, 1150040, 90.0, nullptr},
    {1150045, "TARVEX_ATTR_MEAS_PERCENTAGE_METHOD", kI32, false, 0, 2, nullptr},
    {1150016, "TARVEX_ATTR_MEAS_REF_LEVEL_UNITS", kI32, false, 0, 1, nullptr},
    {1150018, "TARVEX_ATTR_MEAS_OTHER_CHANNEL", kText, false, 0, 0, "0"},
    {1150019, "TARVEX_ATTR_MEAS_HYSTERESIS_PERCENT", kR64, false, 0, 2.0, nullptr},
    {1150020, "TARVEX_ATTR_MEAS_LAST_ACQ_HISTOGRAM_SIZE", kI32, false, 0, 256, nullptr},
    {1150021, "TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE", kI32, false, 0, 256, nullptr},
    {1150022, "TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS", kR64, false, 0, -10.0, nullptr},
    {1150023, "TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_HIGH_VOLTS", kR64, false, 0, 10.0, nullptr},
    {1150024, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_SIZE", kI32, false, 0, 256, nullptr},
    {1150025, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS", kR64, false, 0, -10.0, nullptr},
    {1150026, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_HIGH_VOLTS", kR64, false, 0, 10.0, nullptr},
    {1150027, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME", kR64, false, 0, -0.0005, nullptr},
    {1150028, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_HIGH_TIME", kR64, false, 0, 0.0005, nullptr},
    {1150029, "TARVEX_ATTR_MEAS_POLYNOMIAL_INTERPOLATION_ORDER", kI32, false, 0, 1, nullptr},
    {1150030, "TARVEX_ATTR_MEAS_INTERPOLATION_SAMPLING_FACTOR", kR64, false, 0, 2.0, nullptr},
    {1150031, "TARVEX_ATTR_MEAS_FILTER_CUTOFF_FREQ", kR64, false, 0, 1000000.0, nullptr},
    {1150032, "TARVEX_ATTR_MEAS_FILTER_CENTER_FREQ", kR64, false, 0, 1000000.0, nullptr},
    {1150041, "TARVEX_ATTR_MEAS_FILTER_WIDTH", kR64, false, 0, 1000.0, nullptr},
    {1150033, "TARVEX_ATTR_MEAS_FILTER_RIPPLE", kR64, false, 0, 0.1, nullptr},
    {1150034, "TARVEX_ATTR_MEAS_FILTER_TRANSIENT_WAVEFORM_PERCENT", kR64, false, 0, 20.0, nullptr},
    {1150035, "TARVEX_ATTR_MEAS_FILTER_TYPE", kI32, false, 0, 0, nullptr},
    {1150036, "TARVEX_ATTR_MEAS_FILTER_ORDER", kI32, false, 0, 2, nullptr},
    {1150037, "TARVEX_ATTR_MEAS_FILTER_TAPS", kI32, false, 0, 25, nullptr},
    {1150042, "TARVEX_ATTR_MEAS_FIR_FILTER_WINDOW", kI32, false, 0, 0, nullptr},
    {1150043, "TARVEX_ATTR_MEAS_ARRAY_GAIN", kR64, false, 0, 1.0, nullptr},
    {1150044, "TARVEX_ATTR_MEAS_ARRAY_OFFSET", kR64, false, 0, 0.0, nullptr},
};
static_assert(std::size(kAttributes) == 32);

// For a discrete table the first field of an entry is the allowed value itself, so 0 and 1 are
// accepted and 2 is not. The default of attribute 1150016 in the table above is 1, the PERCENTAGE
// entry.
IviRangeTableEntry gUnitsEntries[] = {
    {0.0, 0.0, 0.0, const_cast<ViString>("VOLTAGE"), 0},
    {1.0, 0.0, 0.0, const_cast<ViString>("PERCENTAGE"), 0},
    IVI_RANGE_TABLE_LAST_ENTRY,
};
IviRangeTable gUnitsTable = {IVI_VAL_DISCRETE, VI_FALSE, VI_FALSE, nullptr, gUnitsEntries};

// 0 stays settable: the measurement reports it with its own code.
IviRangeTableEntry gHistogramSizeEntries[] = {
    {0.0, static_cast<ViReal64>(kMeasMaxHistogramBins), 0.0, const_cast<ViString>(""), 0},
    IVI_RANGE_TABLE_LAST_ENTRY,
};
// The two VI_TRUE switch on the lower and the upper limit, both inclusive: -1 is out of range, 0
// and kMeasMaxHistogramBins are within it.
IviRangeTable gHistogramSizeTable = {IVI_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr,
                                     gHistogramSizeEntries};

} // namespace

// The span views a constant array that lives as long as the program, so callers may keep it and
// its pointers.
std::span<const MeasurementAttribute> measurementAttributes() noexcept { return kAttributes; }

// Points to one table shared by all sessions; a caller must neither free it nor change it for a
// single session.
IviRangeTablePtr refLevelUnitsRangeTable() noexcept { return &gUnitsTable; }

IviRangeTablePtr histogramSizeRangeTable() noexcept { return &gHistogramSizeTable; }

namespace {

// Common end of the plain write callbacks. It needs only the fact of a write, not the attribute or
// its value, which is why the callbacks drop those arguments.
ViStatus countSettingWrite(ViSession vi) {
    const tarvexsdi::SessionWrite write(vi);
    // Read here rather than through ofSession: a session without its object
    // (before initialisation sets it, after close clears it) is no error.
    ViAddr object = VI_NULL;
    const ViStatus status =
        Ivi_GetAttributeViAddr(vi, VI_NULL, TARVEX_ATTR_CPP_CLASS_PTR, 0, &object);
    // Only an error stops here; a warning from the read goes no further, as the function then
    // answers VI_SUCCESS.
    if (status < 0)
        return status;
    if (object)
        static_cast<cTarvexBasicImpl*>(object)->measurementSettingsChanged();
    return VI_SUCCESS;
}

} // namespace

// This and the next two callbacks differ only in the value's type, because the engine takes a
// write callback of a separate signature for each type.
ViStatus writeCallbackMeasurementReal(ViSession vi, ViSession, ViConstString, ViAttr, ViReal64) {
    return countSettingWrite(vi);
}

ViStatus writeCallbackMeasurementInt(ViSession vi, ViSession, ViConstString, ViAttr, ViInt32) {
    return countSettingWrite(vi);
}

ViStatus writeCallbackMeasurementText(ViSession vi, ViSession, ViConstString, ViAttr,
                                      ViConstString) {
    return countSettingWrite(vi);
}

// Writes one value to a reference level of all channels. For example, 20.0 written to 1250608
// finds target 1150038 in the table and sets 20.0 on all instances of that attribute.
ViStatus writeCallbackReferenceLevel(ViSession vi, ViSession, ViConstString, ViAttr attributeId,
                                     ViReal64 value) {
    // The levels of the channels are written one by one.
    const tarvexsdi::SessionWrite write(vi);
    // 0 means no target: the rows that are not composite hold 0 there, and no attribute in the
    // table has that id.
    ViAttr target = 0;
    for (const MeasurementAttribute& attribute : kAttributes)
        if (attribute.id == attributeId && attribute.composite)
            target = attribute.target;
    // Reached when the callback is installed for an attribute that is not a composite row of the
    // table, so a new composite level needs its row and target there first.
    if (target == 0)
        return recordError(vi, kErrorInternal);

    StatusRule rule;
    cTarvexBasicImpl* session = nullptr;
    // An error of ofSession is returned as it came, while a failed lookup below is also recorded
    // as the session's error information.
    if (!rule.add(cTarvexBasicImpl::ofSession(vi, session)))
        return rule.status();
    tAPIAttributeR64* level = nullptr;
    if (!rule.add(session->attributeObjectMap().lookupAs(target, &level)))
        return recordError(vi, rule.status());
    // The answer of add can be ignored since this is the last step; the rule already holds the
    // result, and a warning from an earlier step wins over one from this write.
    rule.add(level->setValueOnAllInstances(value, 0));
    return rule.status();
}

// Accepts the value when it resolves to one channel of the session, and otherwise builds an
// invalid-value error that names the attribute and the refused text.
ViStatus checkCallbackOtherChannel(ViSession vi, ViConstString, ViAttr attributeId,
                                   ViConstString value) {
    cTarvexBasicImpl* session = nullptr;
    const ViStatus found = cTarvexBasicImpl::ofSession(vi, session);
    if (found < 0)
        return found;
    std::uint32_t index = 0;
    // Without a channel parser there is nothing to compare the name with, so the value passes
    // unchecked; the order of the two tests also keeps resolveOneChannel from running then. The
    // index is required by the call but not used.
    if (session->getChannelParser() == nullptr || session->resolveOneChannel(vi, value, index))
        return VI_SUCCESS;
    qverr::ScopedStatus status;
    if (qverr_Status_setCodeWithConstant(status.get(), IVI_ERROR_INVALID_VALUE,
                                         QVERR_SITE(IVI_ERROR_INVALID_VALUE), nullptr)) {
        // The details are added only once the status has taken the code. A null value is reported
        // as an empty text, and the result of the chain is dropped because the refusal stands
        // without the details.
        static_cast<void>(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status.get())
                              .addUsageInt32(qverr::kUsageTypeAttributeIdentifier,
                                             static_cast<std::int32_t>(attributeId))
                              .addUsageString(qverr::kUsageTypeInvalidValue, value ? value : ""));
    }
    // The conversion has to happen while the scoped status still exists, as it reads the code and
    // the details from it.
    return tarvexsdi::convertStatus(vi, status.get());
}

} // namespace tarvexcommon
