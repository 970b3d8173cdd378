// Identifiers of the public scope attributes that the generic configuration
// operations write or read. The comment gives the value type the driver
// registers.
#pragma once

#include "IviEngine.h"

namespace tarvexcommon {

// Vertical and channel.
inline constexpr ViAttr TARVEX_ATTR_VERTICAL_RANGE = 1250001;      // Real64
// In the IVI numbering 1250000 is the base of the class attributes and 1150000 that of a driver's
// own public ones, so one group here can mix both ranges.
inline constexpr ViAttr TARVEX_ATTR_VERTICAL_OFFSET = 1250002;     // Real64
// AccessorySession.cpp writes this number through a constant of its own, kAttrVerticalCoupling, so
// a changed value has to be changed there too.
inline constexpr ViAttr TARVEX_ATTR_VERTICAL_COUPLING = 1250003;   // Int32
inline constexpr ViAttr TARVEX_ATTR_PROBE_ATTENUATION = 1250004;   // Real64
inline constexpr ViAttr TARVEX_ATTR_CHANNEL_ENABLED = 1250005;     // Boolean
inline constexpr ViAttr TARVEX_ATTR_MAX_INPUT_FREQUENCY = 1250006; // Real64
// Also repeated in AccessorySession.cpp, as kAttrInputImpedance, where 1e6 is written and must
// read back as exactly 1e6.
inline constexpr ViAttr TARVEX_ATTR_INPUT_IMPEDANCE = 1250103;     // Real64

// Samples and records.
inline constexpr ViAttr TARVEX_ATTR_NUMBER_OF_SAMPLES = 1150122;           // Int32, not registered
inline constexpr ViAttr TARVEX_ATTR_NUMBER_OF_SAMPLES_IS_FINITE = 1150120; // Boolean
// A 64-bit count: it needs the engine's ViInt64 calls and a ViInt64 variable, since a ViInt32 ends
// at 2147483647.
inline constexpr ViAttr TARVEX_ATTR_HORZ_NUM_RECORDS = 1150001;            // Int64
inline constexpr ViAttr TARVEX_ATTR_NUMBER_OF_RECORDS_IS_FINITE = 1150119; // Boolean
inline constexpr ViAttr TARVEX_ATTR_ALLOW_MORE_RECORDS_THAN_MEMORY = 1150068; // Boolean
inline constexpr ViAttr TARVEX_ATTR_FETCH_NUM_RECORDS = 1150080;              // Int64
inline constexpr ViAttr TARVEX_ATTR_FETCH_RECORD_MODE = 1150272;              // Int32
// The values 388 and 481 (kFetchRelativeToReadPointer and kFetchRelativeToNow) belong to this
// attribute, and measurements refuse both.
inline constexpr ViAttr TARVEX_ATTR_FETCH_RELATIVE_TO = 1150077;              // Int32
// ViInt64 is signed, so the type itself allows offsets on both sides of zero.
inline constexpr ViAttr TARVEX_ATTR_FETCH_OFFSET = 1150078;                   // Int64
inline constexpr ViAttr TARVEX_ATTR_FETCH_RECORD_NUMBER = 1150079;            // Int64
inline constexpr ViAttr TARVEX_ATTR_FETCH_MEAS_NUM_SAMPLES = 1150081;         // Int64
inline constexpr ViAttr TARVEX_ATTR_FETCH_INTERLEAVED_DATA = 1150072;         // Boolean
inline constexpr ViAttr TARVEX_ATTR_FETCH_INTERLEAVED_IQ_DATA = 1150311;      // Boolean
/// Boolean, read through the device: the fetched data are stale.
inline constexpr ViAttr TARVEX_ATTR_FETCH_CACHE_INVALID = 1100148;

// Horizontal timing.
inline constexpr ViAttr TARVEX_ATTR_HORZ_ENFORCE_REALTIME = 1150004;    // Boolean
inline constexpr ViAttr TARVEX_ATTR_USE_SPEC_INITIAL_X = 1150067;       // Boolean
// Has the same type as TARVEX_ATTR_HORZ_RECORD_LENGTH, so the two can be compared without a
// conversion.
inline constexpr ViAttr TARVEX_ATTR_HORZ_MIN_NUM_PTS = 1250009;         // Int64
inline constexpr ViAttr TARVEX_ATTR_MIN_SAMPLE_RATE = 1150009;          // Real64
inline constexpr ViAttr TARVEX_ATTR_HORZ_RECORD_REF_POSITION = 1250011; // Real64
inline constexpr ViAttr TARVEX_ATTR_ACQUISITION_START_TIME = 1250109;   // Real64
// The constants of this group do not stand in numeric order: 1250008 is followed by 1250010 and
// then 1250007. Search for a number before giving it to a new constant.
inline constexpr ViAttr TARVEX_ATTR_HORZ_RECORD_LENGTH = 1250008;       // Int64
inline constexpr ViAttr TARVEX_ATTR_HORZ_SAMPLE_RATE = 1250010;         // Real64
inline constexpr ViAttr TARVEX_ATTR_HORZ_TIME_PER_RECORD = 1250007;     // Real64

// Clocks and acquisition.
inline constexpr ViAttr TARVEX_ATTR_INPUT_CLOCK_SOURCE = 1150002;      // String
// Clock sources are strings, so a read needs a buffer and its size rather than a plain number
// variable.
inline constexpr ViAttr TARVEX_ATTR_OUTPUT_CLOCK_SOURCE = 1150003;     // String
inline constexpr ViAttr TARVEX_ATTR_CLOCK_SYNC_PULSE_SOURCE = 1150007; // String
// One of its values is 1002, kAcquisitionTypeDDC in measurementAttributes.h.
inline constexpr ViAttr TARVEX_ATTR_ACQUISITION_TYPE = 1250101;        // Int32
inline constexpr ViAttr TARVEX_ATTR_SAMPLE_MODE = 1250106;             // Int32

// Trigger.
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_TYPE = 1250012;              // Int32
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_SOURCE = 1250013;            // String
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_COUPLING = 1250014;          // Int32
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_DELAY_TIME = 1250015;        // Real64
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_HOLDOFF = 1250016;           // Real64
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_LEVEL = 1250017;             // Real64
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_SLOPE = 1250018;             // Int32
// The number lies in the 1150000 range although the trigger attributes just above use 1250000,
// because the grouping follows the subject and not the number.
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_HYSTERESIS = 1150006;        // Real64
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_WINDOW_MODE = 1150012;       // Int32
// Low comes first here, 1150013 before 1150014 for high. The runt thresholds below are numbered
// the other way round.
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_WINDOW_LOW_LEVEL = 1150013;  // Real64
inline constexpr ViAttr TARVEX_ATTR_TRIGGER_WINDOW_HIGH_LEVEL = 1150014; // Real64
inline constexpr ViAttr TARVEX_ATTR_ENABLE_DC_RESTORE = 1150093;         // Boolean
inline constexpr ViAttr TARVEX_ATTR_TV_TRIGGER_SIGNAL_FORMAT = 1250201;  // Int32
// The numbers jump from 1250201 to 1250204, so the next one cannot be found by counting on from
// the line above.
inline constexpr ViAttr TARVEX_ATTR_TV_TRIGGER_POLARITY = 1250204;       // Int32
inline constexpr ViAttr TARVEX_ATTR_TV_TRIGGER_EVENT = 1250205;          // Int32
inline constexpr ViAttr TARVEX_ATTR_TV_TRIGGER_LINE_NUMBER = 1250206;    // Int32
inline constexpr ViAttr TARVEX_ATTR_GLITCH_WIDTH = 1250401;              // Real64
inline constexpr ViAttr TARVEX_ATTR_GLITCH_POLARITY = 1250402;           // Int32
inline constexpr ViAttr TARVEX_ATTR_GLITCH_CONDITION = 1250403;          // Int32
// Low is 1250501 and high 1250502, while for the runt thresholds high is 1250301 and low 1250302.
// Working out one pair's numbers from the other would swap its thresholds.
inline constexpr ViAttr TARVEX_ATTR_WIDTH_LOW_THRESHOLD = 1250501;       // Real64
inline constexpr ViAttr TARVEX_ATTR_WIDTH_HIGH_THRESHOLD = 1250502;      // Real64
inline constexpr ViAttr TARVEX_ATTR_WIDTH_POLARITY = 1250503;            // Int32
inline constexpr ViAttr TARVEX_ATTR_WIDTH_CONDITION = 1250504;           // Int32
inline constexpr ViAttr TARVEX_ATTR_RUNT_HIGH_THRESHOLD = 1250301;       // Real64
inline constexpr ViAttr TARVEX_ATTR_RUNT_LOW_THRESHOLD = 1250302;        // Real64
inline constexpr ViAttr TARVEX_ATTR_RUNT_POLARITY = 1250303;             // Int32

// Exported signals: comma-separated terminal lists (String).
inline constexpr ViAttr TARVEX_ATTR_EXPORTED_REF_TRIGGER_OUTPUT_TERMINAL = 1150098;
// One string holds the whole list, so a write replaces it. To add terminal B to a list that holds
// A, the value written is "A,B".
inline constexpr ViAttr TARVEX_ATTR_EXPORTED_START_TRIGGER_OUTPUT_TERMINAL = 1150097;
inline constexpr ViAttr TARVEX_ATTR_END_OF_ACQUISITION_EVENT_OUTPUT_TERMINAL = 1150101;
inline constexpr ViAttr TARVEX_ATTR_END_OF_RECORD_EVENT_OUTPUT_TERMINAL = 1150099;
inline constexpr ViAttr TARVEX_ATTR_EXPORTED_ADVANCE_TRIGGER_OUTPUT_TERMINAL = 1150109;
inline constexpr ViAttr TARVEX_ATTR_READY_FOR_ADVANCE_EVENT_OUTPUT_TERMINAL = 1150112;
inline constexpr ViAttr TARVEX_ATTR_READY_FOR_START_EVENT_OUTPUT_TERMINAL = 1150110;
inline constexpr ViAttr TARVEX_ATTR_READY_FOR_START_OR_ADVANCE_EVENT_OUTPUT_TERMINAL = 1150116;
inline constexpr ViAttr TARVEX_ATTR_READY_FOR_REF_ARM_EVENT_OUTPUT_TERMINAL = 1150113;
inline constexpr ViAttr TARVEX_ATTR_READY_FOR_REF_EVENT_OUTPUT_TERMINAL = 1150111;
inline constexpr ViAttr TARVEX_ATTR_ASYNC_REF_EVENT_OUTPUT_TERMINAL = 1150114;
inline constexpr ViAttr TARVEX_ATTR_STARTED_EVENT_OUTPUT_TERMINAL = 1150115;
inline constexpr ViAttr TARVEX_ATTR_5V_OUT_OUTPUT_TERMINAL = 1150129;
// Far from the other numbers of this group, which lie between 1150097 and 1150129, so a test on a
// number range would miss it.
inline constexpr ViAttr TARVEX_ATTR_TIMER_EVENT_OUTPUT_TERMINAL = 1150353;
// Single terminals (String).
inline constexpr ViAttr TARVEX_ATTR_EXPORT_SAMP_CLK_OUTPUT_TERM = 1150091;

} // namespace tarvexcommon
