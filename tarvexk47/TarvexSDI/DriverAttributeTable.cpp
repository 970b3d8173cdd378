/*
 * Builds a session's attribute objects from one constant table and holds the special callbacks
 * that some of its rows name. addDriverAttributes walks the rows in order; addRow picks the object
 * class from the value type, hands the object to the session's map and registers it with the IVI
 * engine under the callbacks and default the row gives. Rows for attributes the engine already has
 * get a wrapper object, and a few of them a callback or a starting value as well. The order of the
 * rows matters, because the measurement attributes are added at a fixed index among them. The
 * special callbacks keep related attributes consistent by getting, setting or resetting them
 * through the engine and the session, and remember values that a refused change has to put back.
 */
#include "TarvexSDI/DriverAttributeTable.h"

#include <iterator>
#include <new>
#include <type_traits>

#include "TarvexCommon/APIAttributeValues.h"
#include "TarvexCommon/APIAttributeVariants.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/configureHelpers.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexCommon/scopeAttributes.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "TarvexSDI/BridgeErrors.h"
#include "TarvexSDI/ErrorConversion.h"
#include "support/errorPayload.h"
#include "support/exception.h"

namespace tarvexsdi {

namespace {

using namespace tarvexcommon;
using enum AttributeClass;
using enum AttributeKind;
using Read = ReadCallback;
using Write = WriteCallback;

// These names go from a row to the constructor of its object as the repeated capability. A row
// with nullptr in that column belongs to the session as a whole, and its attribute is then used
// without a channel or stream name.
constexpr const char* kChannel = "Channel";
constexpr const char* kP2PStreams = "P2PStreams";

// The id of the TARVEX_ATTR_POLL_INTERVAL row, repeated here so that extrasOf can recognise it.
// Nothing ties the two numbers together at compile time: if only one of them changed, the
// attribute would still register, but without its range table.
constexpr ViAttr kPollInterval = 1150100;
// Engine attributes that get more than a wrapper.
constexpr ViAttr kEngineAddress = 1050603;
// Both ids also stand in the table as kExisting rows. The matching cases in extendEngineAttribute
// are reached through those rows only, so removing a row would silently drop the starting value
// set there.
constexpr ViAttr kEngineBoolean = 1050704;

// One continuous range followed by the end marker the engine needs to stop its walk through the
// entries. With these limits 0 and 32767 are accepted, while -1 and 32768 are refused. The cast is
// there because the structure wants a non-const string pointer, which a literal does not convert
// to.
IviRangeTableEntry gPollIntervalRange[] = {
    {0.0, 32767.0, 0.0, const_cast<ViString>(""), 0},
    IVI_RANGE_TABLE_LAST_ENTRY,
};
// The two VI_TRUE flags tell the engine that the table has a meaningful minimum and maximum. The
// table has static storage because only its address is handed over: it has to outlive the sessions
// that use it, and a change to it would show in all of them at once.
IviRangeTable gPollIntervalTable = {IVI_VAL_RANGED, VI_TRUE, VI_TRUE, nullptr,
                                    gPollIntervalRange};

// Columns: id, name, type, object class, repeated capability, kind, flags
// added, default, default text, read, write.
const DriverAttribute kRows[] = {
    {1050203, nullptr, IVI_VAL_INT32, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1150072, "TARVEX_ATTR_FETCH_INTERLEAVED_DATA", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150311, "TARVEX_ATTR_FETCH_INTERLEAVED_IQ_DATA", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250009, "TARVEX_ATTR_HORZ_MIN_NUM_PTS", IVI_VAL_INT64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150009, "TARVEX_ATTR_MIN_SAMPLE_RATE", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kMinSampleRate},
    {1250011, "TARVEX_ATTR_HORZ_RECORD_REF_POSITION", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250001, "TARVEX_ATTR_VERTICAL_RANGE", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250002, "TARVEX_ATTR_VERTICAL_OFFSET", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250004, "TARVEX_ATTR_PROBE_ATTENUATION", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250003, "TARVEX_ATTR_VERTICAL_COUPLING", IVI_VAL_INT32, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250006, "TARVEX_ATTR_MAX_INPUT_FREQUENCY", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150377, "TARVEX_ATTR_HIGH_PASS_FILTER_FREQUENCY", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150376, "TARVEX_ATTR_INTERLEAVING_OFFSET_CORRECTION_ENABLED", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250103, "TARVEX_ATTR_INPUT_IMPEDANCE", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150318, "TARVEX_ATTR_BANDPASS_FILTER_ENABLED", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150319, "TARVEX_ATTR_DITHER_ENABLED", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150001, "TARVEX_ATTR_HORZ_NUM_RECORDS", IVI_VAL_INT64, kPlain, nullptr, kWithDefault, 0x0, 1, nullptr, Read::kTyped, Write::kTyped},
    {1150261, "TARVEX_ATTR_CONNECTOR_ALIGNMENT_DELAY", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1050004, nullptr, IVI_VAL_BOOLEAN, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050002, nullptr, IVI_VAL_BOOLEAN, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050003, nullptr, IVI_VAL_BOOLEAN, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050006, nullptr, IVI_VAL_BOOLEAN, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050005, nullptr, IVI_VAL_BOOLEAN, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050021, nullptr, IVI_VAL_BOOLEAN, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050327, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050401, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050514, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050302, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050513, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050515, nullptr, IVI_VAL_INT32, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050516, nullptr, IVI_VAL_INT32, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050551, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050511, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050512, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050510, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050304, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050305, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050007, nullptr, IVI_VAL_STRING, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050603, nullptr, IVI_VAL_ADDR, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1050704, nullptr, IVI_VAL_BOOLEAN, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1100103, "TARVEX_ATTR_DAQ_DEVICE_ID", IVI_VAL_INT32, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1100105, "TARVEX_ATTR_PRODUCT_CODE", IVI_VAL_INT32, kPlain, nullptr, kExisting, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1150104, "TARVEX_ATTR_SERIAL_NUMBER", IVI_VAL_STRING, kPlain, nullptr, kWithDefault, 0x10, 0, "0", Read::kNone, Write::kNone},
    {1150323, "TARVEX_ATTR_ACCESSORY_SESSION_FOR_SCOPE", IVI_VAL_SESSION, kPlain, nullptr, kWithDefault, 0x10, 0, nullptr, Read::kNone, Write::kNone},
    {1150325, "TARVEX_ATTR_ACCESSORY_NAME", IVI_VAL_STRING, kPlain, nullptr, kWithDefault, 0x10, 0, "", Read::kNone, Write::kNone},
    {1150324, "TARVEX_ATTR_ACCESSORY_TYPE", IVI_VAL_INT32, kPlain, nullptr, kWithDefault, 0x10, 0, nullptr, Read::kNone, Write::kNone},
    {1150326, "TARVEX_ATTR_SCOPE_SESSION_FOR_ACCESSORY", IVI_VAL_SESSION, kPlain, nullptr, kWithDefault, 0x10, 0, nullptr, Read::kNone, Write::kNone},
    {1250005, "TARVEX_ATTR_CHANNEL_ENABLED", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250012, "TARVEX_ATTR_TRIGGER_TYPE", IVI_VAL_INT32, kAuthorisation, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150077, "TARVEX_ATTR_FETCH_RELATIVE_TO", IVI_VAL_INT32, kAuthorisation, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150086, "TARVEX_ATTR_DEVICE_TEMPERATURE", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150128, "TARVEX_ATTR_ENABLE_TIME_INTERLEAVED_SAMPLING", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250014, "TARVEX_ATTR_TRIGGER_COUPLING", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250018, "TARVEX_ATTR_TRIGGER_SLOPE", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150006, "TARVEX_ATTR_TRIGGER_HYSTERESIS", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150012, "TARVEX_ATTR_TRIGGER_WINDOW_MODE", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150013, "TARVEX_ATTR_TRIGGER_WINDOW_LOW_LEVEL", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150014, "TARVEX_ATTR_TRIGGER_WINDOW_HIGH_LEVEL", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250013, "TARVEX_ATTR_TRIGGER_SOURCE", IVI_VAL_STRING, kPlain, nullptr, kWithDefault, 0x0, 0, "VAL_IMMEDIATE", Read::kNone, Write::kTriggerSource},
    {1150078, "TARVEX_ATTR_FETCH_OFFSET", IVI_VAL_INT64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150079, "TARVEX_ATTR_FETCH_RECORD_NUMBER", IVI_VAL_INT64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150080, "TARVEX_ATTR_FETCH_NUM_RECORDS", IVI_VAL_INT64, kAuthorisation, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150073, "TARVEX_ATTR_MAX_REAL_TIME_SAMPLING_RATE", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1250010, "TARVEX_ATTR_HORZ_SAMPLE_RATE", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1250008, "TARVEX_ATTR_HORZ_RECORD_LENGTH", IVI_VAL_INT64, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150004, "TARVEX_ATTR_HORZ_ENFORCE_REALTIME", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150067, "TARVEX_ATTR_USE_SPEC_INITIAL_X", IVI_VAL_BOOLEAN, kPlain, nullptr, kWithDefault, 0x0, VI_TRUE, nullptr, Read::kNone, Write::kNone},
    {1250015, "TARVEX_ATTR_TRIGGER_DELAY_TIME", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250016, "TARVEX_ATTR_TRIGGER_HOLDOFF", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150278, "TARVEX_ATTR_TRIGGER_AUTO_TRIGGERED", IVI_VAL_BOOLEAN, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1250102, "TARVEX_ATTR_TRIGGER_MODIFIER", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250017, "TARVEX_ATTR_TRIGGER_LEVEL", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150081, "TARVEX_ATTR_FETCH_MEAS_NUM_SAMPLES", IVI_VAL_INT64, kPlain, nullptr, kWithDefault, 0x0, -1, nullptr, Read::kNone, Write::kNone},
    {1250101, "TARVEX_ATTR_ACQUISITION_TYPE", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150083, "TARVEX_ATTR_RECORDS_DONE", IVI_VAL_INT64, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1250106, "TARVEX_ATTR_SAMPLE_MODE", IVI_VAL_INT32, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150082, "TARVEX_ATTR_POINTS_DONE", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150084, "TARVEX_ATTR_BACKLOG", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150053, "TARVEX_ATTR_ACQ_ARM_SOURCE", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150094, "TARVEX_ATTR_ADV_TRIG_SRC", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150005, "TARVEX_ATTR_BINARY_SAMPLE_WIDTH", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150102, "TARVEX_ATTR_RESOLUTION", IVI_VAL_INT32, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150299, "TARVEX_ATTR_HW_CALIBRATION_ENABLED", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150096, "TARVEX_ATTR_REF_TRIG_TDC_ENABLE", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250007, "TARVEX_ATTR_HORZ_TIME_PER_RECORD", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTimePerRecord},
    {1150069, "TARVEX_ATTR_ONBOARD_MEMORY_SIZE", IVI_VAL_INT64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150068, "TARVEX_ATTR_ALLOW_MORE_RECORDS_THAN_MEMORY", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150087, "TARVEX_ATTR_SAMP_CLK_TIMEBASE_SRC", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150002, "TARVEX_ATTR_INPUT_CLOCK_SOURCE", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150088, "TARVEX_ATTR_SAMP_CLK_TIMEBASE_RATE", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150089, "TARVEX_ATTR_SAMP_CLK_TIMEBASE_DIV", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150367, "TARVEX_ATTR_SAMP_CLK_TIMEBASE_MULT", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150103, "TARVEX_ATTR_START_TO_REF_TRIGGER_HOLDOFF", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150366, "TARVEX_ATTR_END_OF_RECORD_TO_ADVANCE_TRIGGER_HOLDOFF", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1100118, "TARVEX_ATTR_ACQ_CONTINUOUS_SUPPORTED", IVI_VAL_BOOLEAN, kPlain, nullptr, kWithDefault, 0x10, VI_TRUE, nullptr, Read::kNone, Write::kNone},
    {1150074, "TARVEX_ATTR_MAX_RIS_RATE", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150090, "TARVEX_ATTR_REF_CLK_RATE", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250109, "TARVEX_ATTR_ACQUISITION_START_TIME", IVI_VAL_REAL64, kComposite, nullptr, kWithDefault, 0x0, 0.0, nullptr, Read::kStartTime, Write::kStartTime},
    {1150076, "TARVEX_ATTR_DEVICE_NUMBER", IVI_VAL_INT32, kPlain, nullptr, kWithDefault, 0x0, 0, nullptr, Read::kNone, Write::kNone},
    {1150066, "TARVEX_ATTR_IS_PROBE_COMP_ON", IVI_VAL_BOOLEAN, kPlain, nullptr, kWithDefault, 0x10, VI_FALSE, nullptr, Read::kTyped, Write::kTyped},
    {1150100, "TARVEX_ATTR_POLL_INTERVAL", IVI_VAL_INT32, kPlain, nullptr, kWithDefault, 0x0, 1, nullptr, Read::kNone, Write::kNone},
    {1150300, "TARVEX_ATTR_DDC_ENABLED", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1100122, "TARVEX_ATTR_ACTUAL_NUM_COMPONENTS", IVI_VAL_INT32, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150301, "TARVEX_ATTR_DDC_IQ_RATE", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150304, "TARVEX_ATTR_DDC_DATA_PROCESSING_MODE", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150369, "TARVEX_ATTR_DDC_REF_TRIGGER_OVERRIDE", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150303, "TARVEX_ATTR_DDC_CENTER_FREQUENCY", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150305, "TARVEX_ATTR_DDC_FREQUENCY_TRANSLATION_PHASE_I", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150306, "TARVEX_ATTR_DDC_FREQUENCY_TRANSLATION_PHASE_Q", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150302, "TARVEX_ATTR_DDC_FREQUENCY_TRANSLATION_ENABLED", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150298, "TARVEX_ATTR_DDC_NCO_MUX_MODE", IVI_VAL_INT32, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150297, "TARVEX_ATTR_NUMBER_OF_VALID_DDC", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150310, "TARVEX_ATTR_DDC_Q_SOURCE", IVI_VAL_STRING, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150313, "TARVEX_ATTR_EQUALIZATION_FILTER_ENABLED", IVI_VAL_BOOLEAN, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150312, "TARVEX_ATTR_EQUALIZATION_NUM_COEFFICIENTS", IVI_VAL_INT32, kPlain, kChannel, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150091, "TARVEX_ATTR_EXPORT_SAMP_CLK_OUTPUT_TERM", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1151303, "TARVEX_ATTR_PLL_LOCK_STATUS", IVI_VAL_BOOLEAN, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1250205, "TARVEX_ATTR_TV_TRIGGER_EVENT", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250206, "TARVEX_ATTR_TV_TRIGGER_LINE_NUMBER", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250204, "TARVEX_ATTR_TV_TRIGGER_POLARITY", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250201, "TARVEX_ATTR_TV_TRIGGER_SIGNAL_FORMAT", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150093, "TARVEX_ATTR_ENABLE_DC_RESTORE", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1100145, "TARVEX_ATTR_DERIVE_SYNX_FROM_SYNX_TIMEBASE", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1100146, "TARVEX_ATTR_SYNX_ALIGNMENT_REQUIRED", IVI_VAL_BOOLEAN, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1250403, "TARVEX_ATTR_GLITCH_CONDITION", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250401, "TARVEX_ATTR_GLITCH_WIDTH", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250402, "TARVEX_ATTR_GLITCH_POLARITY", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250504, "TARVEX_ATTR_WIDTH_CONDITION", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250501, "TARVEX_ATTR_WIDTH_LOW_THRESHOLD", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250502, "TARVEX_ATTR_WIDTH_HIGH_THRESHOLD", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250503, "TARVEX_ATTR_WIDTH_POLARITY", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250302, "TARVEX_ATTR_RUNT_LOW_THRESHOLD", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250301, "TARVEX_ATTR_RUNT_HIGH_THRESHOLD", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1250303, "TARVEX_ATTR_RUNT_POLARITY", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150132, "TARVEX_ATTR_RUNT_TIME_CONDITION", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150133, "TARVEX_ATTR_RUNT_TIME_LOW_LIMIT", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150134, "TARVEX_ATTR_RUNT_TIME_HIGH_LIMIT", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150008, "TARVEX_ATTR_MASTER_ENABLE", IVI_VAL_BOOLEAN, kPlain, nullptr, kWithDefault, 0x0, VI_FALSE, nullptr, Read::kNone, Write::kNone},
    {1150070, "TARVEX_ATTR_RIS_NUM_AVERAGES", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150071, "TARVEX_ATTR_RIS_METHOD", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150007, "TARVEX_ATTR_CLOCK_SYNC_PULSE_SOURCE", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150095, "TARVEX_ATTR_ARM_REF_TRIG_SRC", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150003, "TARVEX_ATTR_OUTPUT_CLOCK_SOURCE", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150047, "TARVEX_ATTR_TRIGGER_TO_STAR_DELAY", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kNotSupported, Write::kNone},
    {1150048, "TARVEX_ATTR_TRIGGER_TO_VORT_DELAY", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kNotSupported, Write::kNone},
    {1150049, "TARVEX_ATTR_TRIGGER_TO_PFI_DELAY", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kNotSupported, Write::kNone},
    {1150050, "TARVEX_ATTR_TRIGGER_FROM_STAR_DELAY", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kNotSupported, Write::kNone},
    {1150051, "TARVEX_ATTR_TRIGGER_FROM_VORT_DELAY", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kNotSupported, Write::kNone},
    {1150052, "TARVEX_ATTR_TRIGGER_FROM_PFI_DELAY", IVI_VAL_REAL64, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kNotSupported, Write::kNone},
    {1150097, "TARVEX_ATTR_EXPORTED_START_TRIGGER_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150145, "TARVEX_ATTR_START_TRIGGER_TERMINAL_NAME", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150098, "TARVEX_ATTR_EXPORTED_REF_TRIGGER_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150144, "TARVEX_ATTR_REF_TRIGGER_TERMINAL_NAME", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150099, "TARVEX_ATTR_END_OF_RECORD_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150142, "TARVEX_ATTR_END_OF_RECORD_EVENT_TERMINAL_NAME", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150101, "TARVEX_ATTR_END_OF_ACQUISITION_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150141, "TARVEX_ATTR_END_OF_ACQUISITION_EVENT_TERMINAL_NAME", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150114, "TARVEX_ATTR_ASYNC_REF_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150109, "TARVEX_ATTR_EXPORTED_ADVANCE_TRIGGER_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150143, "TARVEX_ATTR_ADVANCE_TRIGGER_TERMINAL_NAME", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150112, "TARVEX_ATTR_READY_FOR_ADVANCE_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150146, "TARVEX_ATTR_READY_FOR_ADVANCE_EVENT_TERMINAL_NAME", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150116, "TARVEX_ATTR_READY_FOR_START_OR_ADVANCE_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150110, "TARVEX_ATTR_READY_FOR_START_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150148, "TARVEX_ATTR_READY_FOR_START_EVENT_TERMINAL_NAME", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150113, "TARVEX_ATTR_READY_FOR_REF_ARM_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150111, "TARVEX_ATTR_READY_FOR_REF_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150147, "TARVEX_ATTR_READY_FOR_REF_EVENT_TERMINAL_NAME", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150115, "TARVEX_ATTR_STARTED_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150381, "TARVEX_ATTR_ACQUISITION_ACTIVE_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150417, "TARVEX_ATTR_END_OF_WAVEFORM_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150353, "TARVEX_ATTR_TIMER_EVENT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150129, "TARVEX_ATTR_5V_OUT_OUTPUT_TERMINAL", IVI_VAL_STRING, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150374, "TARVEX_ATTR_ABSOLUTE_SAMPLE_CLOCK_OFFSET", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1100119, "TARVEX_ATTR_SAMP_CLK_RELATIVE_DELAY", IVI_VAL_REAL64, kPlain, nullptr, kWithDefault, 0x2, 0.0, nullptr, Read::kNone, Write::kTyped},
    {1150106, "TARVEX_ATTR_RIS_IN_AUTO_SETUP_ENABLE", IVI_VAL_BOOLEAN, kPlain, nullptr, kWithDefault, 0x0, VI_FALSE, nullptr, Read::kNone, Write::kNone},
    {1150107, "TARVEX_ATTR_CHANNEL_TERMINAL_CONFIGURATION", IVI_VAL_INT32, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150321, "TARVEX_ATTR_DATA_TRANSFER_MAXIMUM_BANDWIDTH", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150322, "TARVEX_ATTR_DATA_TRANSFER_PREFERRED_PACKET_SIZE", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150279, "TARVEX_ATTR_SIGNAL_COND_GAIN", IVI_VAL_REAL64, kPlain, kChannel, kWithDefault, 0x10, 1.0, nullptr, Read::kTyped, Write::kTyped},
    {1150280, "TARVEX_ATTR_SIGNAL_COND_OFFSET", IVI_VAL_REAL64, kPlain, kChannel, kWithDefault, 0x10, 0.0, nullptr, Read::kTyped, Write::kTyped},
    {1150272, "TARVEX_ATTR_FETCH_RECORD_MODE", IVI_VAL_INT32, kAuthorisation, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150119, "TARVEX_ATTR_NUMBER_OF_RECORDS_IS_FINITE", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150120, "TARVEX_ATTR_NUMBER_OF_SAMPLES_IS_FINITE", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150355, "TARVEX_ATTR_ONBOARD_MEMORY_ENABLED", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150316, "TARVEX_ATTR_DATA_TRANSFER_BLOCK_SIZE", IVI_VAL_INT64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150320, "TARVEX_ATTR_FRACTIONAL_RESAMPLE_ENABLED", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150314, "TARVEX_ATTR_REF_TRIGGER_DETECTOR_LOCATION", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150315, "TARVEX_ATTR_REF_TRIGGER_MINIMUM_QUIET_TIME", IVI_VAL_REAL64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150309, "TARVEX_ATTR_OVERFLOW_ERROR_REPORTING", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150307, "TARVEX_ATTR_DIGITAL_GAIN", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150308, "TARVEX_ATTR_DIGITAL_OFFSET", IVI_VAL_REAL64, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150345, "TARVEX_ATTR_P2P_FIFO_ENDPOINT_COUNT", IVI_VAL_INT32, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150354, "TARVEX_ATTR_P2P_ONBOARD_MEMORY_ENABLED", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150338, "TARVEX_ATTR_P2P_ENABLED", IVI_VAL_BOOLEAN, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150339, "TARVEX_ATTR_P2P_CHANNELS_TO_STREAM", IVI_VAL_STRING, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150340, "TARVEX_ATTR_P2P_SAMPLES_TRANSFERRED", IVI_VAL_INT64, kPlain, kP2PStreams, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150341, "TARVEX_ATTR_P2P_MOST_SAMPLES_AVAIL_IN_ENDPOINT", IVI_VAL_INT32, kPlain, kP2PStreams, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150342, "TARVEX_ATTR_P2P_ENDPOINT_SIZE", IVI_VAL_INT32, kPlain, kP2PStreams, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150328, "TARVEX_ATTR_P2P_SAMPLES_AVAIL_IN_ENDPOINT", IVI_VAL_INT32, kPlain, kP2PStreams, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150329, "TARVEX_ATTR_P2P_DATA_TRANS_PERMISSION_ADDR", IVI_VAL_INT64, kPlain, kP2PStreams, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150330, "TARVEX_ATTR_P2P_DATA_TRANS_PERMISSION_ADDR_TYPE", IVI_VAL_INT32, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150331, "TARVEX_ATTR_P2P_DESTINATION_WINDOW_ADDR", IVI_VAL_INT64, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150332, "TARVEX_ATTR_P2P_DESTINATION_WINDOW_ADDR_TYPE", IVI_VAL_INT32, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150333, "TARVEX_ATTR_P2P_DESTINATION_WINDOW_SIZE", IVI_VAL_INT64, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150334, "TARVEX_ATTR_P2P_NOTIFY_PUSH_MESSAGE_ON", IVI_VAL_INT32, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150335, "TARVEX_ATTR_P2P_NOTIFY_MESSAGE_PUSH_ADDR", IVI_VAL_INT64, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150336, "TARVEX_ATTR_P2P_NOTIFY_MESSAGE_PUSH_ADDR_TYPE", IVI_VAL_INT32, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150337, "TARVEX_ATTR_P2P_NOTIFY_MESSAGE_PUSH_VALUE", IVI_VAL_INT64, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150343, "TARVEX_ATTR_P2P_MANUAL_CONFIGURATION_ENABLED", IVI_VAL_BOOLEAN, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150344, "TARVEX_ATTR_P2P_ENDPOINT_OVERFLOW", IVI_VAL_BOOLEAN, kPlain, kP2PStreams, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150373, "TARVEX_ATTR_P2P_STREAM_RELATIVE_TO", IVI_VAL_INT32, kPlain, kP2PStreams, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150380, "TARVEX_ATTR_P2P_SAMPLES_TRANSFERRED_PER_RECORD", IVI_VAL_INT32, kPlain, kP2PStreams, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150137, "TARVEX_ATTR_CABLE_SENSE_VOLTAGE", IVI_VAL_REAL64, kPlain, kChannel, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150138, "TARVEX_ATTR_CABLE_SENSE_MODE", IVI_VAL_INT32, kPlain, kChannel, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1100147, "TARVEX_ATTR_SKIP_OFFSET_SETTLING_TIME", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150513, "TARVEX_ATTR_DRIVER_VERSION", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1150140, "TARVEX_ATTR_ENABLED_CHANNELS", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1100148, "TARVEX_ATTR_FETCH_CACHE_INVALID", IVI_VAL_BOOLEAN, kPlain, nullptr, kReadOnly, 0x4, 0, nullptr, Read::kTyped, Write::kNone},
    {1100149, "TARVEX_ATTR_FREEZE_ADC_INTERLEAVING_ENGINE", IVI_VAL_BOOLEAN, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    // The measurement attributes register here.
    {1150228, "TARVEX_ATTR_TRIG_HIGH_DAC", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150227, "TARVEX_ATTR_TRIG_LOW_DAC", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150234, "TARVEX_ATTR_CAL_SIGNAL", IVI_VAL_INT32, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
    {1150263, "TARVEX_ATTR_BUILDER_TREE", IVI_VAL_STRING, kPlain, nullptr, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1150365, "TARVEX_ATTR_MAX_DIGITAL_GAIN", IVI_VAL_REAL64, kPlain, kChannel, kReadOnly, 0x10, 0, nullptr, Read::kTyped, Write::kNone},
    {1100143, "TARVEX_ATTR_SIMULATION_ONBOARD_MEMORY_SIZE", IVI_VAL_INT64, kPlain, nullptr, kCallbacks, 0x0, 0, nullptr, Read::kTyped, Write::kTyped},
};

// Catches a row lost or doubled in an edit, and has to change together with the table. It checks
// the number only: a row moved across the point where the measurement attributes go in still
// compiles. Columns that a row's kind does not use are ignored, so a default in a kCallbacks row,
// for instance, would have no effect.
static_assert(std::size(kRows) == 226);

// The callbacks of value type T.
template <class T> struct TypedCallbacks;
// The primary template is declared but not defined, so a value type without a specialisation, such
// as ViSession or ViAddr, has no read or write member. The selection functions below test for
// exactly that. The callbacks are kept as function pointers, ready to be assigned.
template <> struct TypedCallbacks<ViInt32> {
    static constexpr auto read = readCallbackViInt32;
    static constexpr auto write = writeCallbackViInt32;
};
// Needed apart from the 32-bit pair because the engine hands a read callback a pointer to the
// value: the width behind that pointer has to match the type the attribute was registered with.
template <> struct TypedCallbacks<ViInt64> {
    static constexpr auto read = readCallbackViInt64;
    static constexpr auto write = writeCallbackViInt64;
};
// The general pair for real values. Rows that need more than a plain transfer name one of the
// special callbacks instead, and writeDroppingPartner calls the general writer itself once its own
// work is done.
template <> struct TypedCallbacks<ViReal64> {
    static constexpr auto read = readCallbackViReal64;
    static constexpr auto write = writeCallbackViReal64;
};
// ViBoolean is a 16-bit unsigned integer, so it is a type of its own beside ViInt32 and gets its
// own pair. A Boolean row registered as an integer would make the callback work on a value of the
// wrong width.
template <> struct TypedCallbacks<ViBoolean> {
    static constexpr auto read = readCallbackViBoolean;
    static constexpr auto write = writeCallbackViBoolean;
};

// Turns the table's symbolic read choice into a function pointer with the signature for T. A
// choice that does not exist for T gives null rather than an error: Read::kStartTime in a ViInt32
// row would compile and leave the attribute without a read callback.
template <class T> auto readCallbackOf(Read read) noexcept {
    typename APIAttributeTraits<T>::Read callback = nullptr;
    // For session and address values the test is false and the branch is discarded. Without it the
    // template would not compile for those types, since their TypedCallbacks is incomplete.
    if constexpr (requires { TypedCallbacks<T>::read; })
        if (read == Read::kTyped)
            callback = TypedCallbacks<T>::read;
    // The special readers take a ViReal64 pointer, so assigning them may only be compiled for that
    // type. At most one of the tests matches, because a row carries a single choice.
    if constexpr (std::is_same_v<T, ViReal64>) {
        if (read == Read::kNotSupported)
            callback = readCallbackNotSupported;
        if (read == Read::kStartTime)
            callback = readCallbackAcquisitionStartTime;
    }
    // Null stands for no read callback. The engine then answers a get from the value it holds,
    // which is why rows with Read::kNone and a default, such as TARVEX_ATTR_POLL_INTERVAL with 1,
    // work without access to the device.
    return callback;
}

// The write counterpart of readCallbackOf, with the same rule that an unsuitable choice ends as
// null. Write::kTriggerSource is not looked at here, because its callback takes text;
// registerString handles it.
template <class T> auto writeCallbackOf(Write write) noexcept {
    typename APIAttributeTraits<T>::Write callback = nullptr;
    if constexpr (requires { TypedCallbacks<T>::write; })
        if (write == Write::kTyped)
            callback = TypedCallbacks<T>::write;
    // These writers take the value as ViReal64. The first two go through writeDroppingPartner, the
    // third spreads its value over other attributes, so replacing one of them with Write::kTyped
    // in the table would lose that extra work without any compile error.
    if constexpr (std::is_same_v<T, ViReal64>) {
        if (write == Write::kMinSampleRate)
            callback = writeCallbackMinSampleRate;
        if (write == Write::kTimePerRecord)
            callback = writeCallbackTimePerRecord;
        if (write == Write::kStartTime)
            callback = writeCallbackAcquisitionStartTime;
    }
    return callback;
}

// Value initialisation leaves the extras empty, which means no range table. The poll interval
// alone gets one, and only while its row stays IVI_VAL_INT32: with another type the test is
// compiled out and the limits 0 to 32767 would no longer be registered.
template <class T> typename APIAttributeTraits<T>::Extras extrasOf(const DriverAttribute& row) {
    typename APIAttributeTraits<T>::Extras extras{};
    if constexpr (std::is_same_v<T, ViInt32>)
        if (row.id == kPollInterval)
            extras.rangeTable = &gPollIntervalTable;
    return extras;
}

// Registers a numeric, Boolean, session or address object as its row says.
template <class T>
ViStatus registerValue(tAPIAttributeValue<T>& object, const DriverAttribute& row) noexcept {
    // The three values are worked out before the kind is known, which costs nothing but lookups.
    // Each kind then passes on just the part it needs, so a column that does not suit the kind is
    // dropped without notice.
    const auto read = readCallbackOf<T>(row.read);
    const auto write = writeCallbackOf<T>(row.write);
    const auto extras = extrasOf<T>(row);
    switch (row.kind) {
    case kCallbacks:
        // Of the kinds handled here, this is the one that registers the common resetCallback. Such
        // a row has no default value in the table that a reset could fall back on; a kWithDefault
        // row passes its default instead.
        return object.add(row.name, read, write, resetCallback, extras);
    case kReadOnly:
        // The write callback is not passed on, so a writer named in a read-only row would have no
        // effect.
        return object.addReadOnly(row.name, read, extras);
    case kWithDefault: {
        // The default column is converted to the type of the attribute: -1 becomes a ViInt64 for
        // TARVEX_ATTR_FETCH_MEAS_NUM_SAMPLES, 1.0 a ViReal64 for TARVEX_ATTR_SIGNAL_COND_GAIN. An
        // address is a pointer, to which a number cannot be cast, so the test keeps that case out
        // of the compilation and leaves the default null.
        T defaultValue{};
        if constexpr (std::is_arithmetic_v<T>)
            defaultValue = static_cast<T>(row.defaultValue);
        return object.addWithDefault(row.name, defaultValue, read, write, extras);
    }
    // The engine has registered this attribute itself, and adding it a second time would collide
    // with its own entry. The wrapper alone is enough here, so the function reports success.
    case kExisting:
        break;
    }
    return VI_SUCCESS;
}

// Does for text what registerValue does for the other types. It stands apart because text has
// other callback signatures, takes its default from the defaultText column and has no extras.
ViStatus registerString(tAPIAttributeString& object, const DriverAttribute& row) noexcept {
    const ReadAttrViString_CallbackPtr read =
        row.read == Read::kTyped ? readCallbackViString : nullptr;
    // Unlike the read side, text has two possible writers. The trigger source needs its own, since
    // its value may be a channel name that has to be translated before the general string writer
    // sees it.
    WriteAttrViString_CallbackPtr write = nullptr;
    if (row.write == Write::kTyped)
        write = writeCallbackViString;
    if (row.write == Write::kTriggerSource)
        write = writeCallbackTriggerSource;
    switch (row.kind) {
    case kCallbacks:
        return object.add(row.name, read, write, resetCallback);
    case kReadOnly:
        return object.addReadOnly(row.name, read);
    case kWithDefault:
        // The numeric default column is not looked at for text, so a string row of this kind has
        // to fill defaultText. TARVEX_ATTR_TRIGGER_SOURCE, for example, starts as VAL_IMMEDIATE.
        return object.addWithDefault(row.name, row.defaultText, read, write);
    case kExisting:
        break;
    }
    return VI_SUCCESS;
}

// Creates the object for a row and gives it to the session in one step. The pointer comes back
// through a reference and is set even if the addition fails, so callers may use it only after a
// successful status.
template <class Object>
ViStatus addObject(ViSession vi, cTarvexBasicImpl& session, const DriverAttribute& row,
                   Object*& object) noexcept {
    // The nothrow form gives null when memory runs out. An exception could not leave this noexcept
    // function and would end the process instead.
    object = new (std::nothrow) Object(vi, row.id, row.repCap);
    // The map owns the object from here on, also when the addition fails.
    return session.addAttributeObject(vi, object);
}

// What the engine attributes get beyond their wrapper.
ViStatus extendEngineAttribute(ViSession vi, iAPIAttributeTypeless& object) noexcept {
    // The rule gathers the statuses of several calls. Its add tells whether to go on, so calls
    // joined with && stop at the first failure and the later ones are not made.
    StatusRule rule;
    switch (object.getAttributeId()) {
    case IVI_ATTR_CACHE: {
        // The engine took the option string's value before the device could
        // hold it, and the device's own default is not the session's: the
        // value given is the default that every reset, the initialisation's
        // among them, writes to the device.
        ViBoolean given = VI_TRUE;
        // The order matters. The value is fetched while the attribute still has the engine's own
        // behaviour; once the read callback is installed, the same get could go to the device and
        // return its default instead of the value from the option string.
        rule.add(Ivi_GetAttributeViBoolean(vi, VI_NULL, IVI_ATTR_CACHE, 0, &given)) &&
            rule.add(Ivi_SetAttrReadCallbackViBoolean(vi, IVI_ATTR_CACHE, readCallbackViBoolean)) &&
            rule.add(Ivi_SetAttrWriteCallbackViBoolean(vi, IVI_ATTR_CACHE, writeCallbackViBoolean));
        // The cast is unchecked and relies on the table: the row of this attribute must stay
        // IVI_VAL_BOOLEAN, since that is what makes addRow create a tAPIAttributeBool. The
        // conditional reduces any non-zero value to VI_TRUE, so a 2 would be kept as 1. After a
        // failure the default is left alone, because the value may not have been read.
        if (!rule.failed())
            static_cast<tAPIAttributeBool&>(object).setDefaultValue(given ? VI_TRUE : VI_FALSE);
        break;
    }
    case IVI_ATTR_SIMULATE:
        // The engine runs a check callback before it takes a new value, so this one can refuse a
        // set before anything changes. The attribute's other callbacks stay as the engine has
        // them.
        rule.add(Ivi_SetAttrCheckCallbackViBoolean(vi, IVI_ATTR_SIMULATE, checkSimulateUnchanged));
        break;
    case IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION:
        // Only the read side is replaced, with the general string reader used for the driver's own
        // text attributes. That reader tells attributes apart by the id it is called with.
        rule.add(Ivi_SetAttrReadCallbackViString(vi, IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION,
                                                 readCallbackViString));
        break;
    case kEngineAddress:
        // Gives the attribute a known starting value, null, for the whole session. The option flag
        // keeps the engine from counting this as a set by the user, so a later query whether the
        // user has set it is not misled by the initialisation.
        rule.add(Ivi_SetAttributeViAddr(vi, VI_NULL, kEngineAddress,
                                        IVI_VAL_DONT_MARK_AS_SET_BY_USER, VI_NULL));
        break;
    case kEngineBoolean:
        // The same treatment with a Boolean: the value starts as VI_FALSE and does not count as
        // set by the user.
        rule.add(Ivi_SetAttributeViBoolean(vi, VI_NULL, kEngineBoolean,
                                           IVI_VAL_DONT_MARK_AS_SET_BY_USER, VI_FALSE));
        break;
    // Not an error: the other engine attributes in the table need no more than the wrapper they
    // already have.
    default:
        break;
    }
    return rule.status();
}

// Takes one row through all its steps: object, registration, flags, then the extension for engine
// attributes. The first failure ends the row, and its status makes addDriverAttributes stop as
// well.
ViStatus addRow(ViSession vi, cTarvexBasicImpl& session, const DriverAttribute& row) noexcept {
    StatusRule rule;
    iAPIAttributeTypeless* added = nullptr;
    // The argument is a null pointer that serves only to name the class: auto deduces it from the
    // pointer's type, and addObject overwrites the pointer with the new object. The variable added
    // is set only after the session has accepted the object, so the code after the switch cannot
    // reach one whose addition failed.
    auto addValue = [&](auto* typed) {
        if (rule.add(addObject(vi, session, row, typed))) {
            added = typed;
            rule.add(registerValue(*typed, row));
        }
    };
    switch (row.type) {
    case IVI_VAL_INT32:
        // The object class column refines the choice for the two integer types.
        // TARVEX_ATTR_TRIGGER_TYPE, a 32-bit row marked kAuthorisation, gets the class wrapped in
        // tAPIAttributeAuthFlag, while TARVEX_ATTR_RESOLUTION gets the plain one. Both are
        // registered by the same code, because registerValue accepts any class derived from the
        // common value base.
        if (row.objectClass == kAuthorisation)
            addValue(static_cast<tAPIAttributeAuthFlag<tAPIAttributeI32>*>(nullptr));
        else
            addValue(static_cast<tAPIAttributeI32*>(nullptr));
        break;
    case IVI_VAL_INT64:
        // TARVEX_ATTR_FETCH_NUM_RECORDS takes this branch. On a type whose case does not test for
        // kAuthorisation, the mark would be ignored and the plain class used.
        if (row.objectClass == kAuthorisation)
            addValue(static_cast<tAPIAttributeAuthFlag<tAPIAttributeI64>*>(nullptr));
        else
            addValue(static_cast<tAPIAttributeI64*>(nullptr));
        break;
    case IVI_VAL_REAL64:
        // kComposite counts for real values only. TARVEX_ATTR_ACQUISITION_START_TIME uses it; its
        // value is worked out from other attributes by the two callbacks at the end.
        if (row.objectClass == kComposite)
            addValue(static_cast<tAPIAttributeComposite*>(nullptr));
        else
            addValue(static_cast<tAPIAttributeR64*>(nullptr));
        break;
    case IVI_VAL_BOOLEAN:
        addValue(static_cast<tAPIAttributeBool*>(nullptr));
        break;
    case IVI_VAL_SESSION:
        // Session rows have no typed callbacks to choose from, so they register with a default and
        // null callbacks. Their default of 0 is VI_NULL, meaning no session yet.
        addValue(static_cast<tAPIAttributeSession*>(nullptr));
        break;
    case IVI_VAL_ADDR:
        addValue(static_cast<tAPIAttributeAddr*>(nullptr));
        break;
    case IVI_VAL_STRING: {
        // Written out instead of going through the lambda, because that ends in registerValue,
        // which does not fit a string object. The steps and their order are the same.
        tAPIAttributeString* text = nullptr;
        if (rule.add(addObject(vi, session, row, text))) {
            added = text;
            rule.add(registerString(*text, row));
        }
        break;
    }
    default:
        // Reached only by a mistake in the table, a type without a case above. No object has been
        // created at this point, so there is nothing to undo.
        return recordError(vi, kErrorInternal);
    }
    // From here on the code uses the object, so both conditions have to hold: no failure so far,
    // and an object that the session has accepted.
    if (rule.failed() || !added)
        return rule.status();
    // The flags follow the registration because they are applied to an attribute the engine must
    // already know. Zero means that the row asks for none, and the call is left out.
    if (row.addedFlags != 0)
        rule.add(added->setAttributeFlags(row.addedFlags));
    // Comes last, since the extension replaces callbacks or sets values on an attribute whose
    // object must already be in place. It applies to kExisting rows alone, which registered
    // nothing above.
    if (row.kind == kExisting)
        rule.add(extendEngineAttribute(vi, *added));
    return rule.status();
}

// Records a callback's non-zero result as the session's error information.
ViStatus recordResult(ViSession vi, ViStatus status) noexcept {
    // Warnings are recorded too, not just errors. VI_FALSE tells the engine not to overwrite error
    // information that is already there, so a more detailed entry made further down survives. The
    // status itself is passed through unchanged.
    if (status != 0)
        Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

// The partner rule of the minimum sample rate and the time per record.
ViStatus writeDroppingPartner(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                              ViReal64 value, ViAttr partner) noexcept {
    // Setting one of the two attributes takes back a value the user gave the other, so that the
    // two cannot both stand as user settings. The partner goes first and the new value is written
    // after it; if the reset fails, the new value is not written.
    StatusRule rule;
    cTarvexBasicImpl* session = nullptr;
    if (!rule.add(cTarvexBasicImpl::ofSession(vi, session)))
        return rule.status();
    // A partner the user has not set is left alone, which saves a needless reset. The channel is
    // passed on, so the question is asked for the same channel as the write.
    if (Ivi_AttributeWasSetByUser(vi, channel, partner)) {
        // Has to come before the reset. Afterwards the user's old value would be gone, and a
        // refused write could no longer be undone by putting it back.
        ConfigureWrites::remember(vi, channel, partner);
        if (!rule.add(session->resetAttribute(vi, channel, partner)))
            return rule.status();
    }
    // The general writer is called directly, not through the engine, because this code already
    // runs as the engine's write callback for the same attribute. Its result is recorded for the
    // session, warnings included.
    rule.add(recordResult(vi, writeCallbackViReal64(vi, io, channel, id, value)));
    return rule.status();
}

} // namespace

// The span points into static storage, so it stays valid for the life of the library. Its order is
// the order of registration.
std::span<const DriverAttribute> driverAttributes() noexcept { return kRows; }

// Returns the one shared table, not a copy. The caller must not free it, and a change made through
// the pointer would affect the limits in all sessions.
IviRangeTablePtr pollIntervalRangeTable() noexcept { return &gPollIntervalTable; }

// Runs once through the table and stops at the first failure. Objects added up to then stay with
// the session, which owns them; nothing is rolled back here.
ViStatus addDriverAttributes(ViSession vi, cTarvexBasicImpl& session) noexcept {
    StatusRule rule;
    const auto rows = driverAttributes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The measurement attributes go in just before the row with this index, at the place the
        // remark in the table marks. The constant therefore counts the rows above that remark and
        // has to change when a row is added or removed there, otherwise the group would land
        // between the wrong neighbours. A failure here leaves the loop before the row itself is
        // added.
        if (i == kAttributesBeforeMeasurements && !rule.add(session.addMeasurementAttributes(vi)))
            break;
        if (!rule.add(addRow(vi, session, rows[i])))
            break;
    }
    return rule.status();
}

ViStatus writeCallbackMinSampleRate(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                                    ViReal64 value) {
    // If the user had set a time per record of 0.001 s and now asks for a minimum rate of 1e6, the
    // time per record is remembered and reset, and then 1e6 is written.
    return writeDroppingPartner(vi, io, channel, id, value, TARVEX_ATTR_HORZ_TIME_PER_RECORD);
}

ViStatus writeCallbackTimePerRecord(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                                    ViReal64 value) {
    // The mirror image of the callback above: here a minimum sample rate set by the user is the
    // one that gives way. Together the two make the most recent setting win.
    return writeDroppingPartner(vi, io, channel, id, value, TARVEX_ATTR_MIN_SAMPLE_RATE);
}

// Serves the rows for the trigger delays to and from other lines, which exist by id and name but
// have no value to give. The value parameter is unnamed and not written, so the caller's variable
// keeps its content.
ViStatus readCallbackNotSupported(ViSession vi, ViSession, ViConstString, ViAttr id, ViReal64*) {
    qverr::ScopedStatus status;
    // The detail below is added only if this call reports that it set the code.
    if (qverr_Status_setCodeWithConstant(status.get(), kErrorAttributeNotSupported,
                                         QVERR_SITE(kErrorAttributeNotSupported), nullptr)) {
        // One callback serves several attributes, so the id is attached to show which of them was
        // asked for. The result of attaching is not needed, hence the cast.
        static_cast<void>(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status.get())
                              .addUsageUint32(qverr::kUsageTypeAttributeIdentifier, id));
    }
    // The conversion reads the status object while it is still in scope and returns a plain code
    // for the engine.
    return convertStatus(vi, status.get());
}

// Accepts both channel names and terminal names. A channel name, which may be a virtual one, is
// translated to the driver's own; text that is no channel is written as it was given.
ViStatus writeCallbackTriggerSource(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                                    ViConstString value) {
    ViConstString coerced = nullptr;
    // The engine's look-up may return a warning along with a usable name, so its status is kept
    // for the end and not just tested for failure.
    ViStatus coercion = Ivi_CoerceChannelName(vi, value, &coerced);
    ViConstString text = coerced;
    if (coercion == IVI_ERROR_UNKNOWN_CHANNEL_NAME) {
        // A terminal name, not a channel: no trace of the failed look-up.
        Ivi_ClearErrorInfo(vi);
        // The look-up may have left its error on the thread as well as on the session. VI_NULL
        // selects the thread's entry, so both are cleared; otherwise a successful set could still
        // show an unknown channel afterwards.
        Ivi_ClearErrorInfo(VI_NULL);
        // From here on the look-up counts as successful, or the final return could hand its code
        // to the caller. The text goes back to the original value, because the failed look-up gave
        // no name to use.
        coercion = VI_SUCCESS;
        text = value;
    } else if (coercion < 0) {
        // Any other failure of the look-up is a real one. The device is not written, and the
        // engine gets the code as it came.
        return coercion;
    }
    const ViStatus written = recordResult(vi, writeCallbackViString(vi, io, channel, id, text));
    // A failed write outranks a warning from the look-up.
    if (written < 0)
        return written;
    // Here neither status is an error, and a warning from the look-up goes first. With a look-up
    // of 5 and a write of 0 the result is 5; with 0 and 7 it is 7. With 5 and 7 the caller gets 5,
    // though recordResult has already been given the 7.
    return coercion > 0 ? coercion : written;
}

// The start time is not stored but worked out from four attributes: the trigger delay minus the
// part of the record that lies before the reference position. With a delay of 0, a position of 50
// percent, 1000 points and a rate of 1e6, that is 0 - 0.5 * 1000 / 1e6, or -0.0005 s.
ViStatus readCallbackAcquisitionStartTime(ViSession vi, ViSession, ViConstString, ViAttr,
                                          ViReal64* value) {
    StatusRule rule;
    ViReal64 delay = 0.0, position = 0.0, rate = 0.0;
    ViInt64 points = 0;
    // The gets go through the engine without a channel, as these are attributes of the session.
    // The chain stops at the first failure, so the status returned belongs to the get that went
    // wrong.
    rule.add(Ivi_GetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_TRIGGER_DELAY_TIME, 0, &delay)) &&
        rule.add(Ivi_GetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_HORZ_RECORD_REF_POSITION, 0,
                                          &position)) &&
        rule.add(Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEX_ATTR_HORZ_MIN_NUM_PTS, 0, &points)) &&
        rule.add(Ivi_GetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_HORZ_SAMPLE_RATE, 0, &rate));
    // The result is stored only when all four values were read. After a failure some would still
    // be 0, a rate of 0 among them, and the caller's variable is better left untouched.
    if (!rule.failed())
        *value = delay - position / 100.0 * static_cast<ViReal64>(points) / rate;
    return rule.status();
}

// The inverse of the reader above. A start after the trigger becomes a delay with position 0; one
// at or before the trigger becomes a position with delay 0. So one of the two is zero after a
// successful write, and the reader gets the value back from the other.
ViStatus writeCallbackAcquisitionStartTime(ViSession vi, ViSession, ViConstString, ViAttr,
                                           ViReal64 value) {
    // Lives until the function returns, so it spans all the sets below, early returns included. It
    // has to stay the first statement for that.
    const SessionWrite write(vi);
    StatusRule rule;
    // What a refused set, reset or configuration writes back: the attributes
    // written here.
    for (ViAttr written : {TARVEX_ATTR_USE_SPEC_INITIAL_X, TARVEX_ATTR_TRIGGER_DELAY_TIME,
                           TARVEX_ATTR_HORZ_RECORD_REF_POSITION})
        ConfigureWrites::remember(vi, VI_NULL, written);
    // A start time before the trigger needs the time per record, a verified
    // value. A delay or a position the device refuses (a start time that was
    // no number, or minus infinity) would keep it unreadable, and this write
    // replaces them: they go first, so that it is read once. A refusal puts
    // back what was written, as for every write here.
    const bool before = value <= 0.0;
    // Filled only for a start at or before the trigger, the one case that divides by it. Zero
    // belongs to that case: it gives position 0 with delay 0. A value that is not a number
    // compares false and is passed on as a delay, for the set to judge.
    ViReal64 timePerRecord = 0.0;
    // The || chain runs strictly in order: delay to 0, position to 0, then the time per record is
    // read. The first step that fails ends the write with its status, before any new position is
    // calculated.
    if (before &&
        (!rule.add(Ivi_SetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_TRIGGER_DELAY_TIME, 0, 0.0)) ||
         !rule.add(Ivi_SetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_HORZ_RECORD_REF_POSITION, 0,
                                            0.0)) ||
         !rule.add(Ivi_GetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_HORZ_TIME_PER_RECORD, 0,
                                            &timePerRecord))))
        return rule.status();
    // The delay is skipped for a start at or before the trigger, since it was set to 0 above. With
    // a time per record of 0.001 s, a start of -0.00025 gives 0.00025 / 0.001 * 100, a position of
    // 25 percent. A start of +0.002 gives a delay of 0.002 and position 0. No range is checked
    // here: -0.002 would give 200 percent, which goes to the set as it is. The option flags are 0,
    // so these values count as set by the user.
    rule.add(Ivi_SetAttributeViBoolean(vi, VI_NULL, TARVEX_ATTR_USE_SPEC_INITIAL_X, 0, VI_TRUE)) &&
        (before || rule.add(Ivi_SetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_TRIGGER_DELAY_TIME,
                                                      0, value))) &&
        rule.add(Ivi_SetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_HORZ_RECORD_REF_POSITION, 0,
                                          before ? -value / timePerRecord * 100.0 : 0.0));
    return rule.status();
}

} // namespace tarvexsdi
