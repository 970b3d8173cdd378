// The measurement attributes a session registers (the settings the driver
// copies into its measurement libraries), and the other attributes and
// values the measurement operations read.
#pragma once

#include <cstddef>
#include <span>

#include "IviEngine.h"
#include "TarvexCommon/scopeAttributes.h"

namespace tarvexcommon {

// Reference levels: per channel, and session-wide composites that write
// every channel's level.
inline constexpr ViAttr TARVEX_ATTR_MEAS_CHAN_LOW_REF_LEVEL = 1150038;
inline constexpr ViAttr TARVEX_ATTR_MEAS_LOW_REF = 1250608;
inline constexpr ViAttr TARVEX_ATTR_MEAS_CHAN_MID_REF_LEVEL = 1150039;
inline constexpr ViAttr TARVEX_ATTR_MEAS_MID_REF = 1250609;
inline constexpr ViAttr TARVEX_ATTR_MEAS_CHAN_HIGH_REF_LEVEL = 1150040;
inline constexpr ViAttr TARVEX_ATTR_MEAS_HIGH_REF = 1250607;
inline constexpr ViAttr TARVEX_ATTR_MEAS_PERCENTAGE_METHOD = 1150045;
inline constexpr ViAttr TARVEX_ATTR_MEAS_REF_LEVEL_UNITS = 1150016;
inline constexpr ViAttr TARVEX_ATTR_MEAS_OTHER_CHANNEL = 1150018;
inline constexpr ViAttr TARVEX_ATTR_MEAS_HYSTERESIS_PERCENT = 1150019;
inline constexpr ViAttr TARVEX_ATTR_MEAS_LAST_ACQ_HISTOGRAM_SIZE = 1150020;
inline constexpr ViAttr TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE = 1150021;
inline constexpr ViAttr TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS = 1150022;
inline constexpr ViAttr TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_HIGH_VOLTS = 1150023;
inline constexpr ViAttr TARVEX_ATTR_MEAS_TIME_HISTOGRAM_SIZE = 1150024;
inline constexpr ViAttr TARVEX_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS = 1150025;
inline constexpr ViAttr TARVEX_ATTR_MEAS_TIME_HISTOGRAM_HIGH_VOLTS = 1150026;
inline constexpr ViAttr TARVEX_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME = 1150027;
inline constexpr ViAttr TARVEX_ATTR_MEAS_TIME_HISTOGRAM_HIGH_TIME = 1150028;
inline constexpr ViAttr TARVEX_ATTR_MEAS_POLYNOMIAL_INTERPOLATION_ORDER = 1150029;
inline constexpr ViAttr TARVEX_ATTR_MEAS_INTERPOLATION_SAMPLING_FACTOR = 1150030;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FILTER_CUTOFF_FREQ = 1150031;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FILTER_CENTER_FREQ = 1150032;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FILTER_WIDTH = 1150041;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FILTER_RIPPLE = 1150033;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FILTER_TRANSIENT_WAVEFORM_PERCENT = 1150034;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FILTER_TYPE = 1150035;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FILTER_ORDER = 1150036;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FILTER_TAPS = 1150037;
inline constexpr ViAttr TARVEX_ATTR_MEAS_FIR_FILTER_WINDOW = 1150042;
inline constexpr ViAttr TARVEX_ATTR_MEAS_ARRAY_GAIN = 1150043;
inline constexpr ViAttr TARVEX_ATTR_MEAS_ARRAY_OFFSET = 1150044;

/// Values of TARVEX_ATTR_FETCH_RELATIVE_TO that measurements refuse: the data
/// would move under repeated measurements of one record.
inline constexpr ViInt32 kFetchRelativeToReadPointer = 388;
inline constexpr ViInt32 kFetchRelativeToNow = 481;
/// TARVEX_ATTR_ACQUISITION_TYPE of a digital down-conversion.
inline constexpr ViInt32 kAcquisitionTypeDDC = 1002;

/// How a measurement attribute is registered.
struct MeasurementAttribute {
    ViAttr id;
    const char* name;
    ViInt32 type;            ///< IVI_VAL_INT32, IVI_VAL_REAL64 or IVI_VAL_STRING
    bool composite;          ///< session-wide, written through to the channel level
    ViAttr target;           ///< composites: the per-channel level they write
    double defaultValue;     ///< numbers
    const char* defaultText; ///< strings
};

/// The 32 measurement attributes in registration order.
std::span<const MeasurementAttribute> measurementAttributes() noexcept;

/// The discrete range table of TARVEX_ATTR_MEAS_REF_LEVEL_UNITS: 0 "VOLTAGE",
/// 1 "PERCENTAGE".
IviRangeTablePtr refLevelUnitsRangeTable() noexcept;

/// The range table of the three histogram size attributes: 0 to 2^20 bins
/// (kMeasMaxHistogramBins); a larger count fails with 0xBFFA0010 before
/// anything is allocated.
IviRangeTablePtr histogramSizeRangeTable() noexcept;

/// Write callback of the three composite reference levels: the value goes to
/// the composite's per-channel level on every channel, through the session
/// object's attribute object of that level (0xBFFA000C when it has none,
/// 0xBFFA4001 when it is not a real-valued one).
ViStatus writeCallbackReferenceLevel(ViSession vi, ViSession io, ViConstString channelName,
                                     ViAttr attributeId, ViReal64 value);

/// Write callbacks of the per-channel measurement attributes: the session
/// object counts the write (cTarvexBasicImpl::measurementSettingsChanged), so
/// that the next measurement reads its settings again. A failed look-up of
/// the session object fails the write (the value is then not stored); a
/// session that holds none has no settings to renew.
ViStatus writeCallbackMeasurementReal(ViSession vi, ViSession io, ViConstString channelName,
                                      ViAttr attributeId, ViReal64 value);
ViStatus writeCallbackMeasurementInt(ViSession vi, ViSession io, ViConstString channelName,
                                     ViAttr attributeId, ViInt32 value);
ViStatus writeCallbackMeasurementText(ViSession vi, ViSession io, ViConstString channelName,
                                      ViAttr attributeId, ViConstString value);

/// Check callback of TARVEX_ATTR_MEAS_OTHER_CHANNEL: the value names exactly
/// one channel of the session (cTarvexBasicImpl::resolveOneChannel); any
/// other is 0xBFFA0010 naming the attribute and the value. Before the
/// session's channel parser exists (the defaults of initialisation) every
/// value passes.
ViStatus checkCallbackOtherChannel(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                   ViConstString value);

} // namespace tarvexcommon
