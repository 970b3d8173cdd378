// The driver attribute table as the engine stand-in sees it after a session
// registered it, checked row by row against the table's rules; and the
// callbacks that differ from the plain typed ones.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TarvexCommon/APIAttributeValues.h"
#include "TarvexCommon/APIAttributeVariants.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "TarvexSDI/BridgeErrors.h"
#include "TarvexSDI/DeviceBridge.h"
#include "TarvexSDI/DriverAttributeTable.h"
#include "TarvexSDI/FakeDevice.h"
#include "TarvexCommon/measurementAttributes.h"
#include "common/PluginTest.h"
#include "family/RecordingFamily.h"
#include "helpers/TestPaths.h"

namespace tarvextest {
namespace {

constexpr ViStatus tableCode(std::uint32_t bits) { return static_cast<ViStatus>(bits); }

// ---- the table's rules ------------------------------------------------------
const ViAttr kOrder[] = {
    1050203, 1150072, 1150311, 1250009, 1150009, 1250011, 1250001, 1250002,
    1250004, 1250003, 1250006, 1150377, 1150376, 1250103, 1150318, 1150319,
    1150001, 1150261, 1050004, 1050002, 1050003, 1050006, 1050005, 1050021,
    1050327, 1050401, 1050514, 1050302, 1050513, 1050515, 1050516, 1050551,
    1050511, 1050512, 1050510, 1050304, 1050305, 1050007, 1050603, 1050704,
    1100103, 1100105, 1150104, 1150323, 1150325, 1150324, 1150326, 1250005, 1250012,
    1150077, 1150086, 1150128, 1250014, 1250018, 1150006, 1150012, 1150013,
    1150014, 1250013, 1150078, 1150079, 1150080, 1150073, 1250010, 1250008,
    1150004, 1150067, 1250015, 1250016, 1150278, 1250102, 1250017, 1150081,
    1250101, 1150083, 1250106, 1150082, 1150084, 1150053, 1150094, 1150005,
    1150102, 1150299, 1150096, 1250007, 1150069, 1150068, 1150087, 1150002,
    1150088, 1150089, 1150367, 1150103, 1150366, 1100118, 1150074, 1150090,
    1250109, 1150076, 1150066, 1150100, 1150300, 1100122, 1150301, 1150304,
    1150369, 1150303, 1150305, 1150306, 1150302, 1150298, 1150297, 1150310,
    1150313, 1150312, 1150091, 1151303, 1250205, 1250206, 1250204, 1250201,
    1150093, 1100145, 1100146, 1250403, 1250401, 1250402, 1250504, 1250501,
    1250502, 1250503, 1250302, 1250301, 1250303, 1150132, 1150133, 1150134,
    1150008, 1150070, 1150071, 1150007, 1150095, 1150003, 1150047, 1150048,
    1150049, 1150050, 1150051, 1150052, 1150097, 1150145, 1150098, 1150144,
    1150099, 1150142, 1150101, 1150141, 1150114, 1150109, 1150143, 1150112,
    1150146, 1150116, 1150110, 1150148, 1150113, 1150111, 1150147, 1150115,
    1150381, 1150417, 1150353, 1150129, 1150374, 1100119, 1150106, 1150107,
    1150321, 1150322, 1150279, 1150280, 1150272, 1150119, 1150120, 1150355,
    1150316, 1150320, 1150314, 1150315, 1150309, 1150307, 1150308, 1150345,
    1150354, 1150338, 1150339, 1150340, 1150341, 1150342, 1150328, 1150329,
    1150330, 1150331, 1150332, 1150333, 1150334, 1150335, 1150336, 1150337,
    1150343, 1150344, 1150373, 1150380, 1150137, 1150138, 1100147, 1150513,
    1150140, 1100148, 1100149, 1150038, 1250608, 1150039, 1250609, 1150040,
    1250607, 1150045, 1150016, 1150018, 1150019, 1150020, 1150021, 1150022,
    1150023, 1150024, 1150025, 1150026, 1150027, 1150028, 1150029, 1150030,
    1150031, 1150032, 1150041, 1150033, 1150034, 1150035, 1150036, 1150037,
    1150042, 1150043, 1150044, 1150228, 1150227, 1150234, 1150263, 1150365,
    1100143,
};
const ViAttr kTableInt32[] = {
    1050203, 1250003, 1050515, 1050516, 1100103, 1100105, 1150324, 1250012,
    1150077, 1250014, 1250018, 1150012, 1250102, 1250101, 1250106, 1150005,
    1150102, 1150089, 1150367, 1150076, 1150100, 1100122, 1150304, 1150298,
    1150297, 1150312, 1250205, 1250206, 1250204, 1250201, 1250403, 1250402,
    1250504, 1250503, 1250303, 1150132, 1150070, 1150071, 1150107, 1150322,
    1150272, 1150314, 1150309, 1150345, 1150341, 1150342, 1150328, 1150330,
    1150332, 1150334, 1150336, 1150373, 1150380, 1150138, 1150228, 1150227,
    1150234,
    1150045, 1150016, 1150020, 1150021, 1150024, 1150029, 1150035, 1150036, 1150037, 1150042,
};
const ViAttr kTableBoolean[] = {
    1150072, 1150311, 1150376, 1150318, 1150319, 1050004, 1050002, 1050003,
    1050006, 1050005, 1050021, 1050704, 1250005, 1150128, 1150004, 1150067,
    1150278, 1150299, 1150096, 1150068, 1100118, 1150066, 1150300, 1150369,
    1150302, 1150313, 1151303, 1150093, 1100145, 1100146, 1150008, 1150106,
    1150119, 1150120, 1150355, 1150320, 1150354, 1150338, 1150343, 1150344,
    1100147, 1100148, 1100149,
};
const ViAttr kTableInt64[] = {
    1250009, 1150001, 1150078, 1150079, 1150080, 1250008, 1150081, 1150083,
    1150069, 1150316, 1150340, 1150329, 1150331, 1150333, 1150335, 1150337,
    1100143,
};
const ViAttr kReal64[] = {
    1150009, 1250011, 1250001, 1250002, 1250004, 1250006, 1150377, 1250103,
    1150261, 1150086, 1150006, 1150013, 1150014, 1150073, 1250010, 1250015,
    1250016, 1250017, 1150082, 1150084, 1250007, 1150088, 1150103, 1150366,
    1150074, 1150090, 1250109, 1150301, 1150303, 1150305, 1150306, 1250401,
    1250501, 1250502, 1250302, 1250301, 1150133, 1150134, 1150047, 1150048,
    1150049, 1150050, 1150051, 1150052, 1150374, 1100119, 1150321, 1150279,
    1150280, 1150315, 1150307, 1150308, 1150137, 1150365,
    1150038, 1250608, 1150039, 1250609, 1150040, 1250607, 1150019, 1150022, 1150023, 1150025, 1150026, 1150027, 1150028, 1150030, 1150031, 1150032, 1150041, 1150033, 1150034, 1150043, 1150044,
};
const ViAttr kString[] = {
    1050327, 1050401, 1050514, 1050302, 1050513, 1050551, 1050511, 1050512,
    1050510, 1050304, 1050305, 1050007, 1150104, 1150325, 1250013, 1150053,
    1150094, 1150087, 1150002, 1150310, 1150091, 1150007, 1150095, 1150003,
    1150097, 1150145, 1150098, 1150144, 1150099, 1150142, 1150101, 1150141,
    1150114, 1150109, 1150143, 1150112, 1150146, 1150116, 1150110, 1150148,
    1150113, 1150111, 1150147, 1150115, 1150381, 1150417, 1150353, 1150129,
    1150339, 1150513, 1150140, 1150263,
    1150018,
};
const ViAttr kAddr[] = {
    1050603,
};
const ViAttr kSession[] = {
    1150323, 1150326,
};
const ViAttr kChannelAttributes[] = {
    1250001, 1250002, 1250004, 1250003, 1250006, 1150377, 1150376, 1250103,
    1150318, 1150319, 1250005, 1150128, 1150299, 1150300, 1150303, 1150305,
    1150306, 1150302, 1150298, 1150310, 1150313, 1150312, 1150107, 1150279,
    1150280, 1150307, 1150308, 1150137, 1150138, 1150365,
    1150038, 1150039, 1150040, 1150045, 1150016, 1150018, 1150019, 1150020, 1150021, 1150022, 1150023, 1150024, 1150025, 1150026, 1150027, 1150028, 1150029, 1150030, 1150031, 1150032, 1150041, 1150033, 1150034, 1150035, 1150036, 1150037, 1150042, 1150043, 1150044,
};
const ViAttr kStreamAttributes[] = {
    1150338, 1150339, 1150340, 1150341, 1150342, 1150328, 1150329, 1150330,
    1150331, 1150332, 1150333, 1150334, 1150335, 1150336, 1150337, 1150343,
    1150344, 1150373, 1150380,
};
const ViAttr kNotWritable[] = {
    1150086, 1250010, 1250008, 1150278, 1150083, 1150082, 1150084, 1150145,
    1150144, 1150142, 1150141, 1150143, 1150146, 1150148, 1150147, 1150380,
    1150137, 1150513, 1150140, 1100148,
};
const ViAttr kNotUserWritable[] = {
    1150261, 1150073, 1250106, 1150102, 1150069, 1150074, 1100122, 1150312,
    1151303, 1100146, 1150047, 1150048, 1150049, 1150050, 1150051, 1150052,
    1150345, 1150340, 1150341, 1150342, 1150328, 1150329, 1150344, 1150263,
    1150365,
};
const ViAttr kExistingAttributes[] = {
    1050203, 1050004, 1050002, 1050003, 1050006, 1050005, 1050021, 1050327,
    1050401, 1050514, 1050302, 1050513, 1050515, 1050516, 1050551, 1050511,
    1050512, 1050510, 1050304, 1050305, 1050007, 1050603, 1050704, 1100103,
    1100105,
};
const std::pair<ViAttr, const char*> kNames[] = {
    {1150072, "TARVEX_ATTR_FETCH_INTERLEAVED_DATA"},
    {1150311, "TARVEX_ATTR_FETCH_INTERLEAVED_IQ_DATA"},
    {1250009, "TARVEX_ATTR_HORZ_MIN_NUM_PTS"},
    {1150009, "TARVEX_ATTR_MIN_SAMPLE_RATE"},
    {1250011, "TARVEX_ATTR_HORZ_RECORD_REF_POSITION"},
    {1250001, "TARVEX_ATTR_VERTICAL_RANGE"},
    {1250002, "TARVEX_ATTR_VERTICAL_OFFSET"},
    {1250004, "TARVEX_ATTR_PROBE_ATTENUATION"},
    {1250003, "TARVEX_ATTR_VERTICAL_COUPLING"},
    {1250006, "TARVEX_ATTR_MAX_INPUT_FREQUENCY"},
    {1150377, "TARVEX_ATTR_HIGH_PASS_FILTER_FREQUENCY"},
    {1150376, "TARVEX_ATTR_INTERLEAVING_OFFSET_CORRECTION_ENABLED"},
    {1250103, "TARVEX_ATTR_INPUT_IMPEDANCE"},
    {1150318, "TARVEX_ATTR_BANDPASS_FILTER_ENABLED"},
    {1150319, "TARVEX_ATTR_DITHER_ENABLED"},
    {1150001, "TARVEX_ATTR_HORZ_NUM_RECORDS"},
    {1150261, "TARVEX_ATTR_CONNECTOR_ALIGNMENT_DELAY"},
    {1100103, "TARVEX_ATTR_DAQ_DEVICE_ID"},
    {1100105, "TARVEX_ATTR_PRODUCT_CODE"},
    {1150104, "TARVEX_ATTR_SERIAL_NUMBER"},
    {1150323, "TARVEX_ATTR_ACCESSORY_SESSION_FOR_SCOPE"},
    {1150325, "TARVEX_ATTR_ACCESSORY_NAME"},
    {1150324, "TARVEX_ATTR_ACCESSORY_TYPE"},
    {1150326, "TARVEX_ATTR_SCOPE_SESSION_FOR_ACCESSORY"},
    {1250005, "TARVEX_ATTR_CHANNEL_ENABLED"},
    {1250012, "TARVEX_ATTR_TRIGGER_TYPE"},
    {1150077, "TARVEX_ATTR_FETCH_RELATIVE_TO"},
    {1150086, "TARVEX_ATTR_DEVICE_TEMPERATURE"},
    {1150128, "TARVEX_ATTR_ENABLE_TIME_INTERLEAVED_SAMPLING"},
    {1250014, "TARVEX_ATTR_TRIGGER_COUPLING"},
    {1250018, "TARVEX_ATTR_TRIGGER_SLOPE"},
    {1150006, "TARVEX_ATTR_TRIGGER_HYSTERESIS"},
    {1150012, "TARVEX_ATTR_TRIGGER_WINDOW_MODE"},
    {1150013, "TARVEX_ATTR_TRIGGER_WINDOW_LOW_LEVEL"},
    {1150014, "TARVEX_ATTR_TRIGGER_WINDOW_HIGH_LEVEL"},
    {1250013, "TARVEX_ATTR_TRIGGER_SOURCE"},
    {1150078, "TARVEX_ATTR_FETCH_OFFSET"},
    {1150079, "TARVEX_ATTR_FETCH_RECORD_NUMBER"},
    {1150080, "TARVEX_ATTR_FETCH_NUM_RECORDS"},
    {1150073, "TARVEX_ATTR_MAX_REAL_TIME_SAMPLING_RATE"},
    {1250010, "TARVEX_ATTR_HORZ_SAMPLE_RATE"},
    {1250008, "TARVEX_ATTR_HORZ_RECORD_LENGTH"},
    {1150004, "TARVEX_ATTR_HORZ_ENFORCE_REALTIME"},
    {1150067, "TARVEX_ATTR_USE_SPEC_INITIAL_X"},
    {1250015, "TARVEX_ATTR_TRIGGER_DELAY_TIME"},
    {1250016, "TARVEX_ATTR_TRIGGER_HOLDOFF"},
    {1150278, "TARVEX_ATTR_TRIGGER_AUTO_TRIGGERED"},
    {1250102, "TARVEX_ATTR_TRIGGER_MODIFIER"},
    {1250017, "TARVEX_ATTR_TRIGGER_LEVEL"},
    {1150081, "TARVEX_ATTR_FETCH_MEAS_NUM_SAMPLES"},
    {1250101, "TARVEX_ATTR_ACQUISITION_TYPE"},
    {1150083, "TARVEX_ATTR_RECORDS_DONE"},
    {1250106, "TARVEX_ATTR_SAMPLE_MODE"},
    {1150082, "TARVEX_ATTR_POINTS_DONE"},
    {1150084, "TARVEX_ATTR_BACKLOG"},
    {1150053, "TARVEX_ATTR_ACQ_ARM_SOURCE"},
    {1150094, "TARVEX_ATTR_ADV_TRIG_SRC"},
    {1150005, "TARVEX_ATTR_BINARY_SAMPLE_WIDTH"},
    {1150102, "TARVEX_ATTR_RESOLUTION"},
    {1150299, "TARVEX_ATTR_HW_CALIBRATION_ENABLED"},
    {1150096, "TARVEX_ATTR_REF_TRIG_TDC_ENABLE"},
    {1250007, "TARVEX_ATTR_HORZ_TIME_PER_RECORD"},
    {1150069, "TARVEX_ATTR_ONBOARD_MEMORY_SIZE"},
    {1150068, "TARVEX_ATTR_ALLOW_MORE_RECORDS_THAN_MEMORY"},
    {1150087, "TARVEX_ATTR_SAMP_CLK_TIMEBASE_SRC"},
    {1150002, "TARVEX_ATTR_INPUT_CLOCK_SOURCE"},
    {1150088, "TARVEX_ATTR_SAMP_CLK_TIMEBASE_RATE"},
    {1150089, "TARVEX_ATTR_SAMP_CLK_TIMEBASE_DIV"},
    {1150367, "TARVEX_ATTR_SAMP_CLK_TIMEBASE_MULT"},
    {1150103, "TARVEX_ATTR_START_TO_REF_TRIGGER_HOLDOFF"},
    {1150366, "TARVEX_ATTR_END_OF_RECORD_TO_ADVANCE_TRIGGER_HOLDOFF"},
    {1100118, "TARVEX_ATTR_ACQ_CONTINUOUS_SUPPORTED"},
    {1150074, "TARVEX_ATTR_MAX_RIS_RATE"},
    {1150090, "TARVEX_ATTR_REF_CLK_RATE"},
    {1250109, "TARVEX_ATTR_ACQUISITION_START_TIME"},
    {1150076, "TARVEX_ATTR_DEVICE_NUMBER"},
    {1150066, "TARVEX_ATTR_IS_PROBE_COMP_ON"},
    {1150100, "TARVEX_ATTR_POLL_INTERVAL"},
    {1150300, "TARVEX_ATTR_DDC_ENABLED"},
    {1100122, "TARVEX_ATTR_ACTUAL_NUM_COMPONENTS"},
    {1150301, "TARVEX_ATTR_DDC_IQ_RATE"},
    {1150304, "TARVEX_ATTR_DDC_DATA_PROCESSING_MODE"},
    {1150369, "TARVEX_ATTR_DDC_REF_TRIGGER_OVERRIDE"},
    {1150303, "TARVEX_ATTR_DDC_CENTER_FREQUENCY"},
    {1150305, "TARVEX_ATTR_DDC_FREQUENCY_TRANSLATION_PHASE_I"},
    {1150306, "TARVEX_ATTR_DDC_FREQUENCY_TRANSLATION_PHASE_Q"},
    {1150302, "TARVEX_ATTR_DDC_FREQUENCY_TRANSLATION_ENABLED"},
    {1150298, "TARVEX_ATTR_DDC_NCO_MUX_MODE"},
    {1150297, "TARVEX_ATTR_NUMBER_OF_VALID_DDC"},
    {1150310, "TARVEX_ATTR_DDC_Q_SOURCE"},
    {1150313, "TARVEX_ATTR_EQUALIZATION_FILTER_ENABLED"},
    {1150312, "TARVEX_ATTR_EQUALIZATION_NUM_COEFFICIENTS"},
    {1150091, "TARVEX_ATTR_EXPORT_SAMP_CLK_OUTPUT_TERM"},
    {1151303, "TARVEX_ATTR_PLL_LOCK_STATUS"},
    {1250205, "TARVEX_ATTR_TV_TRIGGER_EVENT"},
    {1250206, "TARVEX_ATTR_TV_TRIGGER_LINE_NUMBER"},
    {1250204, "TARVEX_ATTR_TV_TRIGGER_POLARITY"},
    {1250201, "TARVEX_ATTR_TV_TRIGGER_SIGNAL_FORMAT"},
    {1150093, "TARVEX_ATTR_ENABLE_DC_RESTORE"},
    {1100145, "TARVEX_ATTR_DERIVE_SYNX_FROM_SYNX_TIMEBASE"},
    {1100146, "TARVEX_ATTR_SYNX_ALIGNMENT_REQUIRED"},
    {1250403, "TARVEX_ATTR_GLITCH_CONDITION"},
    {1250401, "TARVEX_ATTR_GLITCH_WIDTH"},
    {1250402, "TARVEX_ATTR_GLITCH_POLARITY"},
    {1250504, "TARVEX_ATTR_WIDTH_CONDITION"},
    {1250501, "TARVEX_ATTR_WIDTH_LOW_THRESHOLD"},
    {1250502, "TARVEX_ATTR_WIDTH_HIGH_THRESHOLD"},
    {1250503, "TARVEX_ATTR_WIDTH_POLARITY"},
    {1250302, "TARVEX_ATTR_RUNT_LOW_THRESHOLD"},
    {1250301, "TARVEX_ATTR_RUNT_HIGH_THRESHOLD"},
    {1250303, "TARVEX_ATTR_RUNT_POLARITY"},
    {1150132, "TARVEX_ATTR_RUNT_TIME_CONDITION"},
    {1150133, "TARVEX_ATTR_RUNT_TIME_LOW_LIMIT"},
    {1150134, "TARVEX_ATTR_RUNT_TIME_HIGH_LIMIT"},
    {1150008, "TARVEX_ATTR_MASTER_ENABLE"},
    {1150070, "TARVEX_ATTR_RIS_NUM_AVERAGES"},
    {1150071, "TARVEX_ATTR_RIS_METHOD"},
    {1150007, "TARVEX_ATTR_CLOCK_SYNC_PULSE_SOURCE"},
    {1150095, "TARVEX_ATTR_ARM_REF_TRIG_SRC"},
    {1150003, "TARVEX_ATTR_OUTPUT_CLOCK_SOURCE"},
    {1150047, "TARVEX_ATTR_TRIGGER_TO_STAR_DELAY"},
    {1150048, "TARVEX_ATTR_TRIGGER_TO_VORT_DELAY"},
    {1150049, "TARVEX_ATTR_TRIGGER_TO_PFI_DELAY"},
    {1150050, "TARVEX_ATTR_TRIGGER_FROM_STAR_DELAY"},
    {1150051, "TARVEX_ATTR_TRIGGER_FROM_VORT_DELAY"},
    {1150052, "TARVEX_ATTR_TRIGGER_FROM_PFI_DELAY"},
    {1150097, "TARVEX_ATTR_EXPORTED_START_TRIGGER_OUTPUT_TERMINAL"},
    {1150145, "TARVEX_ATTR_START_TRIGGER_TERMINAL_NAME"},
    {1150098, "TARVEX_ATTR_EXPORTED_REF_TRIGGER_OUTPUT_TERMINAL"},
    {1150144, "TARVEX_ATTR_REF_TRIGGER_TERMINAL_NAME"},
    {1150099, "TARVEX_ATTR_END_OF_RECORD_EVENT_OUTPUT_TERMINAL"},
    {1150142, "TARVEX_ATTR_END_OF_RECORD_EVENT_TERMINAL_NAME"},
    {1150101, "TARVEX_ATTR_END_OF_ACQUISITION_EVENT_OUTPUT_TERMINAL"},
    {1150141, "TARVEX_ATTR_END_OF_ACQUISITION_EVENT_TERMINAL_NAME"},
    {1150114, "TARVEX_ATTR_ASYNC_REF_EVENT_OUTPUT_TERMINAL"},
    {1150109, "TARVEX_ATTR_EXPORTED_ADVANCE_TRIGGER_OUTPUT_TERMINAL"},
    {1150143, "TARVEX_ATTR_ADVANCE_TRIGGER_TERMINAL_NAME"},
    {1150112, "TARVEX_ATTR_READY_FOR_ADVANCE_EVENT_OUTPUT_TERMINAL"},
    {1150146, "TARVEX_ATTR_READY_FOR_ADVANCE_EVENT_TERMINAL_NAME"},
    {1150116, "TARVEX_ATTR_READY_FOR_START_OR_ADVANCE_EVENT_OUTPUT_TERMINAL"},
    {1150110, "TARVEX_ATTR_READY_FOR_START_EVENT_OUTPUT_TERMINAL"},
    {1150148, "TARVEX_ATTR_READY_FOR_START_EVENT_TERMINAL_NAME"},
    {1150113, "TARVEX_ATTR_READY_FOR_REF_ARM_EVENT_OUTPUT_TERMINAL"},
    {1150111, "TARVEX_ATTR_READY_FOR_REF_EVENT_OUTPUT_TERMINAL"},
    {1150147, "TARVEX_ATTR_READY_FOR_REF_EVENT_TERMINAL_NAME"},
    {1150115, "TARVEX_ATTR_STARTED_EVENT_OUTPUT_TERMINAL"},
    {1150381, "TARVEX_ATTR_ACQUISITION_ACTIVE_EVENT_OUTPUT_TERMINAL"},
    {1150417, "TARVEX_ATTR_END_OF_WAVEFORM_EVENT_OUTPUT_TERMINAL"},
    {1150353, "TARVEX_ATTR_TIMER_EVENT_OUTPUT_TERMINAL"},
    {1150129, "TARVEX_ATTR_5V_OUT_OUTPUT_TERMINAL"},
    {1150374, "TARVEX_ATTR_ABSOLUTE_SAMPLE_CLOCK_OFFSET"},
    {1100119, "TARVEX_ATTR_SAMP_CLK_RELATIVE_DELAY"},
    {1150106, "TARVEX_ATTR_RIS_IN_AUTO_SETUP_ENABLE"},
    {1150107, "TARVEX_ATTR_CHANNEL_TERMINAL_CONFIGURATION"},
    {1150321, "TARVEX_ATTR_DATA_TRANSFER_MAXIMUM_BANDWIDTH"},
    {1150322, "TARVEX_ATTR_DATA_TRANSFER_PREFERRED_PACKET_SIZE"},
    {1150279, "TARVEX_ATTR_SIGNAL_COND_GAIN"},
    {1150280, "TARVEX_ATTR_SIGNAL_COND_OFFSET"},
    {1150272, "TARVEX_ATTR_FETCH_RECORD_MODE"},
    {1150119, "TARVEX_ATTR_NUMBER_OF_RECORDS_IS_FINITE"},
    {1150120, "TARVEX_ATTR_NUMBER_OF_SAMPLES_IS_FINITE"},
    {1150355, "TARVEX_ATTR_ONBOARD_MEMORY_ENABLED"},
    {1150316, "TARVEX_ATTR_DATA_TRANSFER_BLOCK_SIZE"},
    {1150320, "TARVEX_ATTR_FRACTIONAL_RESAMPLE_ENABLED"},
    {1150314, "TARVEX_ATTR_REF_TRIGGER_DETECTOR_LOCATION"},
    {1150315, "TARVEX_ATTR_REF_TRIGGER_MINIMUM_QUIET_TIME"},
    {1150309, "TARVEX_ATTR_OVERFLOW_ERROR_REPORTING"},
    {1150307, "TARVEX_ATTR_DIGITAL_GAIN"},
    {1150308, "TARVEX_ATTR_DIGITAL_OFFSET"},
    {1150345, "TARVEX_ATTR_P2P_FIFO_ENDPOINT_COUNT"},
    {1150354, "TARVEX_ATTR_P2P_ONBOARD_MEMORY_ENABLED"},
    {1150338, "TARVEX_ATTR_P2P_ENABLED"},
    {1150339, "TARVEX_ATTR_P2P_CHANNELS_TO_STREAM"},
    {1150340, "TARVEX_ATTR_P2P_SAMPLES_TRANSFERRED"},
    {1150341, "TARVEX_ATTR_P2P_MOST_SAMPLES_AVAIL_IN_ENDPOINT"},
    {1150342, "TARVEX_ATTR_P2P_ENDPOINT_SIZE"},
    {1150328, "TARVEX_ATTR_P2P_SAMPLES_AVAIL_IN_ENDPOINT"},
    {1150329, "TARVEX_ATTR_P2P_DATA_TRANS_PERMISSION_ADDR"},
    {1150330, "TARVEX_ATTR_P2P_DATA_TRANS_PERMISSION_ADDR_TYPE"},
    {1150331, "TARVEX_ATTR_P2P_DESTINATION_WINDOW_ADDR"},
    {1150332, "TARVEX_ATTR_P2P_DESTINATION_WINDOW_ADDR_TYPE"},
    {1150333, "TARVEX_ATTR_P2P_DESTINATION_WINDOW_SIZE"},
    {1150334, "TARVEX_ATTR_P2P_NOTIFY_PUSH_MESSAGE_ON"},
    {1150335, "TARVEX_ATTR_P2P_NOTIFY_MESSAGE_PUSH_ADDR"},
    {1150336, "TARVEX_ATTR_P2P_NOTIFY_MESSAGE_PUSH_ADDR_TYPE"},
    {1150337, "TARVEX_ATTR_P2P_NOTIFY_MESSAGE_PUSH_VALUE"},
    {1150343, "TARVEX_ATTR_P2P_MANUAL_CONFIGURATION_ENABLED"},
    {1150344, "TARVEX_ATTR_P2P_ENDPOINT_OVERFLOW"},
    {1150373, "TARVEX_ATTR_P2P_STREAM_RELATIVE_TO"},
    {1150380, "TARVEX_ATTR_P2P_SAMPLES_TRANSFERRED_PER_RECORD"},
    {1150137, "TARVEX_ATTR_CABLE_SENSE_VOLTAGE"},
    {1150138, "TARVEX_ATTR_CABLE_SENSE_MODE"},
    {1100147, "TARVEX_ATTR_SKIP_OFFSET_SETTLING_TIME"},
    {1150513, "TARVEX_ATTR_DRIVER_VERSION"},
    {1150140, "TARVEX_ATTR_ENABLED_CHANNELS"},
    {1100148, "TARVEX_ATTR_FETCH_CACHE_INVALID"},
    {1100149, "TARVEX_ATTR_FREEZE_ADC_INTERLEAVING_ENGINE"},
    {1150228, "TARVEX_ATTR_TRIG_HIGH_DAC"},
    {1150227, "TARVEX_ATTR_TRIG_LOW_DAC"},
    {1150234, "TARVEX_ATTR_CAL_SIGNAL"},
    {1150263, "TARVEX_ATTR_BUILDER_TREE"},
    {1150365, "TARVEX_ATTR_MAX_DIGITAL_GAIN"},
    {1100143, "TARVEX_ATTR_SIMULATION_ONBOARD_MEMORY_SIZE"},
    {1150038, "TARVEX_ATTR_MEAS_CHAN_LOW_REF_LEVEL"},
    {1250608, "TARVEX_ATTR_MEAS_LOW_REF"},
    {1150039, "TARVEX_ATTR_MEAS_CHAN_MID_REF_LEVEL"},
    {1250609, "TARVEX_ATTR_MEAS_MID_REF"},
    {1150040, "TARVEX_ATTR_MEAS_CHAN_HIGH_REF_LEVEL"},
    {1250607, "TARVEX_ATTR_MEAS_HIGH_REF"},
    {1150045, "TARVEX_ATTR_MEAS_PERCENTAGE_METHOD"},
    {1150016, "TARVEX_ATTR_MEAS_REF_LEVEL_UNITS"},
    {1150018, "TARVEX_ATTR_MEAS_OTHER_CHANNEL"},
    {1150019, "TARVEX_ATTR_MEAS_HYSTERESIS_PERCENT"},
    {1150020, "TARVEX_ATTR_MEAS_LAST_ACQ_HISTOGRAM_SIZE"},
    {1150021, "TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE"},
    {1150022, "TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS"},
    {1150023, "TARVEX_ATTR_MEAS_VOLTAGE_HISTOGRAM_HIGH_VOLTS"},
    {1150024, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_SIZE"},
    {1150025, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS"},
    {1150026, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_HIGH_VOLTS"},
    {1150027, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME"},
    {1150028, "TARVEX_ATTR_MEAS_TIME_HISTOGRAM_HIGH_TIME"},
    {1150029, "TARVEX_ATTR_MEAS_POLYNOMIAL_INTERPOLATION_ORDER"},
    {1150030, "TARVEX_ATTR_MEAS_INTERPOLATION_SAMPLING_FACTOR"},
    {1150031, "TARVEX_ATTR_MEAS_FILTER_CUTOFF_FREQ"},
    {1150032, "TARVEX_ATTR_MEAS_FILTER_CENTER_FREQ"},
    {1150041, "TARVEX_ATTR_MEAS_FILTER_WIDTH"},
    {1150033, "TARVEX_ATTR_MEAS_FILTER_RIPPLE"},
    {1150034, "TARVEX_ATTR_MEAS_FILTER_TRANSIENT_WAVEFORM_PERCENT"},
    {1150035, "TARVEX_ATTR_MEAS_FILTER_TYPE"},
    {1150036, "TARVEX_ATTR_MEAS_FILTER_ORDER"},
    {1150037, "TARVEX_ATTR_MEAS_FILTER_TAPS"},
    {1150042, "TARVEX_ATTR_MEAS_FIR_FILTER_WINDOW"},
    {1150043, "TARVEX_ATTR_MEAS_ARRAY_GAIN"},
    {1150044, "TARVEX_ATTR_MEAS_ARRAY_OFFSET"},
};

struct WithDefault {
    ViAttr id;
    double value;       // numbers and Booleans
    const char* text;   // strings
    bool read, write;   // has a read / write callback
    IviAttrFlags flags; // added after the registration
};
const WithDefault kDefaults[] = {
    {1150001, 1, nullptr, true, true, 0},       {1150104, 0, "0", false, false, 0x10},
    {1150323, 0, nullptr, false, false, 0x10},  {1150325, 0, "", false, false, 0x10},
    {1150324, 0, nullptr, false, false, 0x10},  {1150326, 0, nullptr, false, false, 0x10},
    {1250013, 0, "VAL_IMMEDIATE", false, true, 0},
    {1150067, 1, nullptr, false, false, 0},     {1150081, -1, nullptr, false, false, 0},
    {1100118, 1, nullptr, false, false, 0x10},  {1250109, 0, nullptr, true, true, 0},
    {1150076, 0, nullptr, false, false, 0},     {1150066, 0, nullptr, true, true, 0x10},
    {1150100, 1, nullptr, false, false, 0},     {1150008, 0, nullptr, false, false, 0},
    {1100119, 0, nullptr, false, true, 0x2},    {1150106, 0, nullptr, false, false, 0},
    {1150279, 1, nullptr, true, true, 0x10},    {1150280, 0, nullptr, true, true, 0x10},
    // The per-channel measurement attributes keep the engine's storage; their write
    // callbacks only count the writes (the measurements read them again after one).
    {1150038, 10.0, nullptr, false, true, 0},
    {1250608, 10.0, nullptr, false, true, 0},
    {1150039, 50.0, nullptr, false, true, 0},
    {1250609, 50.0, nullptr, false, true, 0},
    {1150040, 90.0, nullptr, false, true, 0},
    {1250607, 90.0, nullptr, false, true, 0},
    {1150045, 2.0, nullptr, false, true, 0},
    {1150016, 1.0, nullptr, false, true, 0},
    {1150018, 0, "0", false, true, 0},
    {1150019, 2.0, nullptr, false, true, 0},
    {1150020, 256.0, nullptr, false, true, 0},
    {1150021, 256.0, nullptr, false, true, 0},
    {1150022, -10.0, nullptr, false, true, 0},
    {1150023, 10.0, nullptr, false, true, 0},
    {1150024, 256.0, nullptr, false, true, 0},
    {1150025, -10.0, nullptr, false, true, 0},
    {1150026, 10.0, nullptr, false, true, 0},
    {1150027, -0.0005, nullptr, false, true, 0},
    {1150028, 0.0005, nullptr, false, true, 0},
    {1150029, 1.0, nullptr, false, true, 0},
    {1150030, 2.0, nullptr, false, true, 0},
    {1150031, 1000000.0, nullptr, false, true, 0},
    {1150032, 1000000.0, nullptr, false, true, 0},
    {1150041, 1000.0, nullptr, false, true, 0},
    {1150033, 0.1, nullptr, false, true, 0},
    {1150034, 20.0, nullptr, false, true, 0},
    {1150035, 0.0, nullptr, false, true, 0},
    {1150036, 2.0, nullptr, false, true, 0},
    {1150037, 25.0, nullptr, false, true, 0},
    {1150042, 0.0, nullptr, false, true, 0},
    {1150043, 1.0, nullptr, false, true, 0},
    {1150044, 0.0, nullptr, false, true, 0},
};

template <std::size_t N> bool in(const ViAttr (&list)[N], ViAttr id) {
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

const WithDefault* defaultOf(ViAttr id) {
    for (const WithDefault& d : kDefaults)
        if (d.id == id)
            return &d;
    return nullptr;
}

ViInt32 typeOf(ViAttr id) {
    if (in(kTableInt32, id))
        return IVI_VAL_INT32;
    if (in(kTableInt64, id))
        return IVI_VAL_INT64;
    if (in(kReal64, id))
        return IVI_VAL_REAL64;
    if (in(kTableBoolean, id))
        return IVI_VAL_BOOLEAN;
    if (in(kString, id))
        return IVI_VAL_STRING;
    if (in(kSession, id))
        return IVI_VAL_SESSION;
    return IVI_VAL_ADDR;
}

// ---- a session as initialisation leaves it before the table ---------------

// Notes how many objects exist when the measurement attributes are added.
struct TableMeasuringFamily : RecordingFamily {
    std::size_t objectsBeforeMeasurements = 0;
    ViStatus addMeasurementAttributes(ViSession vi) override {
        objectsBeforeMeasurements = attributeObjects.size();
        return RecordingFamily::addMeasurementAttributes(vi);
    }
};

class DriverAttributeTableTest : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "Simulate=1", &vi), VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1199999, "SECM_ATTR_LANGUAGE", 0, 0x18, VI_NULL,
                                          VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, tarvexsdi::TARVEX_ATTR_PRODUCT_CODE, "PRODUCT",
                                          0x7C47, IVI_VAL_HIDDEN, VI_NULL, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1100103, "DEVICE_ID", 0, IVI_VAL_HIDDEN, VI_NULL,
                                          VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViAddr(vi, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, "OBJECT",
                                         &family, IVI_VAL_HIDDEN, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
        ASSERT_EQ(Ivi_BuildRepCapTable(vi, "P2PStreams", "default"), VI_SUCCESS);
        api = device.api();
        bridge = std::make_unique<tarvexsdi::tSDI>(api);
    }
    void TearDown() override {
        bridge.reset();
        PluginTest::TearDown();
    }

    // The table, then the bridge in 1100139 (the order initialisation keeps).
    void addTableAndBridge() {
        ASSERT_EQ(tarvexsdi::addDriverAttributes(vi, family), VI_SUCCESS) << log().back();
        ASSERT_EQ(bridge->open(vi, "PXI1Slot2", "Simulated_1", "Simulated_1", ""), VI_SUCCESS);
        ASSERT_EQ(tarvexsdi::registerAttributeHandler(vi, bridge.get()), VI_SUCCESS);
        device.calls.clear();
        ivi_standin_clearLog();
    }

    ViSession vi = 0;
    TableMeasuringFamily family;
    FakeDevice device;
    tarvexsdi::DeviceApi api{};
    std::unique_ptr<tarvexsdi::tSDI> bridge;
};

TEST_F(DriverAttributeTableTest, EveryRowAsTheTableGivesIt) {
    ASSERT_EQ(tarvexsdi::addDriverAttributes(vi, family), VI_SUCCESS);
    EXPECT_EQ(family.objectsBeforeMeasurements, 220u);
    EXPECT_EQ(family.attributeObjects.size(), 258u);

    // Objects in registration order (before any look-up sorts them).
    std::vector<ViAttr> order;
    for (const auto& entry : family.attributeObjects)
        order.push_back(entry.id);
    EXPECT_EQ(order, std::vector<ViAttr>(std::begin(kOrder), std::end(kOrder)));

    for (ViAttr id : kOrder) {
        SCOPED_TRACE(id);
        const bool existing = in(kExistingAttributes, id);
        const WithDefault* withDefault = defaultOf(id);
        const bool readOnly = in(kNotWritable, id) || in(kNotUserWritable, id);
        const ViInt32 type = typeOf(id);

        ViInt32 engineType = 0;
        ASSERT_EQ(Ivi_GetAttributeType(vi, id, &engineType), VI_SUCCESS);
        EXPECT_EQ(engineType, type);

        tarvexcommon::iAPIAttributeTypeless* object = nullptr;
        ASSERT_EQ(family.attributeObjects.lookup(id, &object), VI_SUCCESS);
        using namespace tarvexcommon;
        const bool authorisation = id == 1250012 || id == 1150077 || id == 1150272 || id == 1150080;
        EXPECT_EQ(dynamic_cast<tAPIAttributeAuthFlag<tAPIAttributeI32>*>(object) != nullptr ||
                      dynamic_cast<tAPIAttributeAuthFlag<tAPIAttributeI64>*>(object) != nullptr,
                  authorisation);
        EXPECT_EQ(dynamic_cast<tAPIAttributeComposite*>(object) != nullptr,
                  id == 1250109 || (id >= 1250607 && id <= 1250609));
        switch (type) {
        case IVI_VAL_INT32: EXPECT_NE(dynamic_cast<tAPIAttributeI32*>(object), nullptr); break;
        case IVI_VAL_INT64: EXPECT_NE(dynamic_cast<tAPIAttributeI64*>(object), nullptr); break;
        case IVI_VAL_REAL64: EXPECT_NE(dynamic_cast<tAPIAttributeR64*>(object), nullptr); break;
        case IVI_VAL_BOOLEAN: EXPECT_NE(dynamic_cast<tAPIAttributeBool*>(object), nullptr); break;
        case IVI_VAL_STRING: EXPECT_NE(dynamic_cast<tAPIAttributeString*>(object), nullptr); break;
        case IVI_VAL_SESSION:
            EXPECT_NE(dynamic_cast<tAPIAttributeSession*>(object), nullptr);
            break;
        default: EXPECT_NE(dynamic_cast<tAPIAttributeAddr*>(object), nullptr); break;
        }
        if (existing)
            continue;

        ViConstString repCap = nullptr;
        ASSERT_EQ(Ivi_GetAttributeRepCapName(vi, id, &repCap), VI_SUCCESS);
        const std::string expectedRepCap = in(kChannelAttributes, id)  ? "Channel"
                                           : in(kStreamAttributes, id) ? "P2PStreams"
                                                                       : "";
        EXPECT_EQ(std::string(repCap ? repCap : ""), expectedRepCap);

        IviAttrFlags added = 0;
        if (in(kNotWritable, id))
            added = 0x4;
        if (in(kNotUserWritable, id))
            added = 0x10;
        if (withDefault)
            added = withDefault->flags;
        IviAttrFlags flags = 0;
        ASSERT_EQ(Ivi_GetAttributeFlags(vi, id, &flags), VI_SUCCESS);
        EXPECT_EQ(flags, 0x4020 | (in(kChannelAttributes, id) ? 0x400 : 0) | added);

        char name[128] = "";
        EXPECT_EQ(Ivi_GetAttributeName(vi, id, sizeof name, name), VI_SUCCESS);
        const auto named = std::find_if(std::begin(kNames), std::end(kNames),
                                        [&](const auto& n) { return n.first == id; });
        ASSERT_NE(named, std::end(kNames));
        EXPECT_STREQ(name, named->second);

        ViAddr read = nullptr, write = nullptr;
        ASSERT_EQ(Ivi_GetAttrCallback(vi, id, type, IVI_VAL_READ_CALLBACK, &read), VI_SUCCESS);
        ASSERT_EQ(Ivi_GetAttrCallback(vi, id, type, IVI_VAL_WRITE_CALLBACK, &write), VI_SUCCESS);
        EXPECT_EQ(read != nullptr, withDefault ? withDefault->read : true);
        EXPECT_EQ(write != nullptr, withDefault ? withDefault->write : !readOnly);

        // Defaults as the engine holds them (where no callback answers).
        if (!withDefault || withDefault->read || (flags & IVI_VAL_NOT_READABLE))
            continue;
        // A per-channel default is read on the first channel.
        const ViConstString where = in(kChannelAttributes, id) ? "0" : VI_NULL;
        if (type == IVI_VAL_STRING) {
            char text[64] = "x";
            EXPECT_EQ(Ivi_GetAttributeViString(vi, where, id, 0, sizeof text, text), VI_SUCCESS);
            EXPECT_STREQ(text, withDefault->text);
            continue;
        }
        double value = -99;
        if (type == IVI_VAL_INT32) {
            ViInt32 v = 0;
            EXPECT_EQ(Ivi_GetAttributeViInt32(vi, where, id, 0, &v), VI_SUCCESS);
            value = v;
        } else if (type == IVI_VAL_INT64) {
            ViInt64 v = 0;
            EXPECT_EQ(Ivi_GetAttributeViInt64(vi, where, id, 0, &v), VI_SUCCESS);
            value = static_cast<double>(v);
        } else if (type == IVI_VAL_BOOLEAN) {
            ViBoolean v = 0;
            EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, where, id, 0, &v), VI_SUCCESS);
            value = v;
        } else if (type == IVI_VAL_SESSION) {
            ViSession v = 0;
            EXPECT_EQ(Ivi_GetAttributeViSession(vi, where, id, 0, &v), VI_SUCCESS);
            value = v;
        } else {
            ViReal64 v = 0;
            EXPECT_EQ(Ivi_GetAttributeViReal64(vi, where, id, 0, &v), VI_SUCCESS);
            value = v;
        }
        EXPECT_EQ(value, withDefault->value);
    }

    // The flags the table names as its own examples.
    const std::pair<ViAttr, IviAttrFlags> examples[] = {
        {1250001, 0x4420}, {1150338, 0x4020}, {1250010, 0x4024}, {1150104, 0x4030}};
    for (const auto& [id, expected] : examples) {
        IviAttrFlags flags = 0;
        EXPECT_EQ(Ivi_GetAttributeFlags(vi, id, &flags), VI_SUCCESS);
        EXPECT_EQ(flags, expected) << id;
    }
}

TEST_F(DriverAttributeTableTest, EngineAttributesGetTheirCallbacksAndValues) {
    ASSERT_EQ(tarvexsdi::addDriverAttributes(vi, family), VI_SUCCESS);
    const struct {
        ViAttr id;
        ViInt32 type;
        ViInt32 kind;
        ViAddr callback;
    } cases[] = {
        {IVI_ATTR_CACHE, IVI_VAL_BOOLEAN, IVI_VAL_READ_CALLBACK,
         reinterpret_cast<ViAddr>(tarvexsdi::readCallbackViBoolean)},
        {IVI_ATTR_CACHE, IVI_VAL_BOOLEAN, IVI_VAL_WRITE_CALLBACK,
         reinterpret_cast<ViAddr>(tarvexsdi::writeCallbackViBoolean)},
        {IVI_ATTR_SIMULATE, IVI_VAL_BOOLEAN, IVI_VAL_CHECK_CALLBACK,
         reinterpret_cast<ViAddr>(tarvexcommon::checkSimulateUnchanged)},
        {IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, IVI_VAL_STRING, IVI_VAL_READ_CALLBACK,
         reinterpret_cast<ViAddr>(tarvexsdi::readCallbackViString)},
    };
    for (const auto& c : cases) {
        ViAddr callback = nullptr;
        EXPECT_EQ(Ivi_GetAttrCallback(vi, c.id, c.type, c.kind, &callback), VI_SUCCESS);
        EXPECT_EQ(callback, c.callback) << c.id << " " << c.kind;
    }
    ViBoolean engineBoolean = VI_TRUE;
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, VI_NULL, 1050704, 0, &engineBoolean), VI_SUCCESS);
    EXPECT_EQ(engineBoolean, VI_FALSE);
    EXPECT_FALSE(Ivi_AttributeWasSetByUser(vi, VI_NULL, 1050704));
}

TEST_F(DriverAttributeTableTest, PollIntervalIsRangeChecked) {
    addTableAndBridge();
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, VI_NULL, IVI_ATTR_RANGE_CHECK, 0, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, 1150100, 0, 40000), tableCode(0xBFFA0010));
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, 1150100, 0, 32767), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, 1150100, 0, -1), tableCode(0xBFFA0010));
}

TEST_F(DriverAttributeTableTest, AttributesTheUserCannotWriteCannotBeReset) {
    addTableAndBridge();
    for (ViAttr id : {1250010u, 1150104u}) {
        EXPECT_EQ(family.resetAttribute(vi, VI_NULL, id), tableCode(0xBFFA000D)) << id;
        EXPECT_EQ(takeError(vi).primary, tableCode(0xBFFA000D));
    }
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(DriverAttributeTableTest, FailedRegistrationStopsAndKeepsWhatCameBefore) {
    // The first 64-bit registration is the fourth row (1250009).
    ivi_standin_inject("Ivi_AddAttributeViInt64", tableCode(0xBFFA0056), 0, 1);
    EXPECT_EQ(tarvexsdi::addDriverAttributes(vi, family), tableCode(0xBFFA0056));
    ViInt32 type = 0;
    EXPECT_EQ(Ivi_GetAttributeType(vi, 1150072, &type), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeType(vi, 1150311, &type), VI_SUCCESS);
    EXPECT_LT(Ivi_GetAttributeType(vi, 1250009, &type), 0);
    EXPECT_LT(Ivi_GetAttributeType(vi, 1150009, &type), 0);
    EXPECT_EQ(family.objectsBeforeMeasurements, 0u);
    EXPECT_EQ(family.attributeObjects.size(), 4u);
}

TEST_F(DriverAttributeTableTest, DelaysBetweenTriggersAreNotSupported) {
    addTableAndBridge();
    const char* const names[] = {"Trigger To STAR Delay",   "Trigger To VORT Delay",
                                 "Trigger To PFI Delay",    "Trigger From STAR Delay",
                                 "Trigger From VORT Delay", "Trigger From PFI Delay"};
    for (ViAttr id = 1150047; id <= 1150052; ++id) {
        ViReal64 value = 0;
        EXPECT_EQ(Ivi_GetAttributeViReal64(vi, VI_NULL, id, 0, &value), tableCode(0xBFFA0012)) << id;
        const ErrorInfo info = errorInfo(vi);
        EXPECT_EQ(info.primary, tableCode(0xBFFA0012));
        // The translator names the attribute by its display name, not its number.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(id));
        EXPECT_EQ(info.elaboration.find(hex), std::string::npos) << info.elaboration;
        EXPECT_NE(info.elaboration.find(std::string("Property: ") + names[id - 1150047]),
                  std::string::npos)
            << info.elaboration;
        takeError(vi);
    }
    EXPECT_TRUE(device.calls.empty());
}

TEST_F(DriverAttributeTableTest, TriggerSourceTakesChannelsInTheEnginesSpellingAndTerminalsAsTheyAre) {
    addTableAndBridge();
    ASSERT_EQ(Ivi_BuildChannelTable(vi, "Ch0,Ch1", VI_FALSE, VI_NULL), VI_SUCCESS);
    const struct {
        const char* written;
        const char* device;
    } cases[] = {{"PFI0", "PFI0"}, {"ch1", "Ch1"}, {"VAL_IMMEDIATE", "VAL_IMMEDIATE"}};
    for (const auto& c : cases) {
        ASSERT_EQ(Ivi_SetAttributeViString(vi, VI_NULL, 1250013, 0, c.written), VI_SUCCESS);
        EXPECT_EQ((device.texts[{"", 1250013}]), c.device);
        EXPECT_EQ(errorInfo(vi).primary, 0) << c.written;
        ViStatus process = -1;
        ViStatus secondary = 0;
        char text[256];
        EXPECT_EQ(Ivi_GetErrorInfo(0, &process, &secondary, text), VI_SUCCESS);
        EXPECT_EQ(process, 0);
    }
}

TEST_F(DriverAttributeTableTest, TimePerRecordAndMinimumSampleRateDropEachOther) {
    addTableAndBridge();
    const struct {
        ViAttr first, second;
    } cases[] = {{1150009, 1250007}, {1250007, 1150009}};
    for (const auto& c : cases) {
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, VI_NULL, c.first, 0, 1.0e6), VI_SUCCESS);
        ASSERT_TRUE(Ivi_AttributeWasSetByUser(vi, "", c.first));
        device.calls.clear();
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, VI_NULL, c.second, 0, 2.0e-3), VI_SUCCESS);
        EXPECT_FALSE(Ivi_AttributeWasSetByUser(vi, "", c.first)) << c.first;
        EXPECT_TRUE(Ivi_AttributeWasSetByUser(vi, "", c.second));
        const std::vector<std::string> expected = {
            // The reset hook of a session-wide attribute names no channel.
            "ResetAttribute(null, " + std::to_string(c.first) + ")",
            "SetAttributeDouble(, " + std::to_string(c.second) + ")=0.002000",
        };
        EXPECT_EQ(device.calls, expected);
        ASSERT_EQ(Ivi_ResetAttribute(vi, VI_NULL, c.second), VI_SUCCESS);
    }
}

TEST_F(DriverAttributeTableTest, AcquisitionStartTimeSpreadsOverDelayAndReferencePosition) {
    addTableAndBridge();
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, VI_NULL, 1250007, 0, 4e-3), VI_SUCCESS);
    const struct {
        double start, delay, position;
    } cases[] = {{-1e-3, 0.0, 25.0}, {1e-3, 1e-3, 0.0}, {0.0, 0.0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, VI_NULL, 1150067, 0, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, VI_NULL, 1250109, 0, c.start), VI_SUCCESS);
        EXPECT_DOUBLE_EQ((device.numbers[{"", 1250015}]), c.delay);
        EXPECT_DOUBLE_EQ((device.numbers[{"", 1250011}]), c.position);
        ViBoolean initialX = VI_FALSE;
        ASSERT_EQ(Ivi_GetAttributeViBoolean(vi, VI_NULL, 1150067, 0, &initialX), VI_SUCCESS);
        EXPECT_EQ(initialX, VI_TRUE);
    }
    // Read back: delay - position / 100 * points / rate.
    device.numbers[{"", 1250015}] = 1e-3;
    device.numbers[{"", 1250011}] = 50.0;
    device.numbers[{"", 1250009}] = 1000;
    device.numbers[{"", 1250010}] = 1e6;
    ViReal64 start = 0.0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, VI_NULL, 1250109, 0, &start), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(start, 1e-3 - 0.5 * 1000 / 1e6);
}

// ---- callbacks and reads with options over the bridge -------------------

TEST_F(DriverAttributeTableTest, DeviceWarningOnAWriteIsNoFailure) {
    addTableAndBridge();
    // 52010 is a warning of the device's platform range: 0x3FFA9400 + 10.
    device.failures["SetAttributeInt32"] = 52010;
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "0", 1250003, 0, 1), VI_SUCCESS);
    const ErrorInfo info = errorInfo(vi);
    EXPECT_EQ(info.primary, tableCode(0x3FFA940A));
    EXPECT_FALSE(info.elaboration.empty());
}

TEST_F(DriverAttributeTableTest, ReadsWithOptionsChooseEngineOrDevice) {
    addTableAndBridge();
    ViInt32 value = 0;
    EXPECT_EQ(tarvexsdi::getAttributeViInt32WithOptions(vi, "0", 1250003, 0, &value), VI_SUCCESS);
    const std::string session = std::to_string(vi);
    EXPECT_EQ(log().front(), "Ivi_GetAttributeViInt32(" + session + ", \"0\", 1250003, 0x1, out)");
    EXPECT_EQ(device.calls, std::vector<std::string>{"GetAttributeWithOptionsInt32(0, 1250003)"});

    device.calls.clear();
    ivi_standin_clearLog();
    EXPECT_EQ(tarvexsdi::getAttributeViInt32WithOptions(vi, "0", 1250003, 1, &value), VI_SUCCESS);
    EXPECT_EQ(device.calls, std::vector<std::string>{"GetAttributeWithOptionsInt32(0, 1250003)"});
    for (const std::string& line : log())
        EXPECT_EQ(line.find("Ivi_GetAttributeViInt32"), std::string::npos) << line;

    ivi_standin_clearLog();
    ViSession accessory = 5;
    EXPECT_EQ(tarvexsdi::getAttributeViSessionWithOptions(vi, VI_NULL, 1150323, 2, &accessory),
              VI_SUCCESS);
    EXPECT_EQ(accessory, 0u);
    EXPECT_EQ(log().front(), "Ivi_GetAttributeViSession(" + session + ", null, 1150323, 0x1, out)");
}

// ---- the public header's attribute ids ---------------------------------------

// The generator of the header's attribute block: every named row in
// registration order (the measurement attributes after the first rows), its
// name under the driver's public prefix, its id and its type.
std::string generatedAttributeBlock() {
    const auto typeName = [](ViInt32 type) -> std::string {
        switch (type) {
        case IVI_VAL_INT32:
            return "ViInt32";
        case IVI_VAL_INT64:
            return "ViInt64";
        case IVI_VAL_REAL64:
            return "ViReal64";
        case IVI_VAL_STRING:
            return "ViString";
        case IVI_VAL_BOOLEAN:
            return "ViBoolean";
        case IVI_VAL_SESSION:
            return "ViSession";
        default:
            return "ViAddr";
        }
    };
    std::string block;
    const auto line = [&](ViAttr id, const char* name, ViInt32 type) {
        const std::string prefix = "TARVEX_ATTR_";
        const std::string text = name;
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        block += "#define TARVEXK47_ATTR_" + text.substr(prefix.size()) + " " + std::to_string(id) +
                 " /* " + typeName(type) + " */\n";
    };
    const auto rows = tarvexsdi::driverAttributes();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == tarvexsdi::kAttributesBeforeMeasurements)
            for (const auto& m : tarvexcommon::measurementAttributes())
                line(m.id, m.name, m.type);
        if (rows[i].name != nullptr)
            line(rows[i].id, rows[i].name, rows[i].type);
    }
    return block;
}

TEST(PublicAttributeHeader, HoldsTheAttributesTheDriverRegisters) {
    const std::string path =
        std::string(QV_TEST_SOURCE_DIR) + "/tarvexk47/include/TarvexK47Attributes.h";
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr) << path;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    const std::string begin = "generated from the driver's table, do not edit ---- */\n";
    const std::string end = "/* ---- end of the generated attributes";
    const std::size_t from = text.find(begin);
    const std::size_t to = text.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string block = generatedAttributeBlock();
    EXPECT_EQ(text.substr(from + begin.size(), to - from - begin.size()), block)
        << "the attribute block to put in " << path << ":\n"
        << block;
}

} // namespace
} // namespace tarvextest
