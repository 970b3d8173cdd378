// Value enumerations of the scope attributes.
//
// Every enumeration is carried as a 32-bit integer through the public attribute
// API, and a public set stores any integer without checking it (the rule graph
// judges the value later). The fixed underlying type makes every int32 value a
// valid value of the type, so such a store is well defined.
#pragma once

#include <cstdint>

namespace qvsdo {

enum class AcquisitionStatus : int32_t {
    InProgress = 0,
    Complete = 1,
    Unknown = -1,
};

enum class AcquisitionType : int32_t {
    Normal = 0,
    FlexRes = 1001,
    Ddc = 1002,
};

enum class CableSenseMode : int32_t {
    Disabled = 0,
    OnDemand = 1,
};

// Only the values the expert allows have a meaning; they carry no names.
enum class CalSignal : int32_t {};

enum class ChannelTerminalConfiguration : int32_t {
    SingleEnded = 0,
    UnbalancedDifferential = 1,
    Differential = 2,
};

/// Element type of a fetch buffer, by its size in bytes (8: scaled doubles).
enum class FetchDataType : int32_t {
    Int8 = 1,
    Int16 = 2,
    Int32 = 4,
    Scaled = 8,
};

enum class FetchRecordMode : int32_t {
    Default = 0,
};

enum class FetchRelativeTo : int32_t {
    ReadPointer = 388,
    Pretrigger = 477,
    Now = 481,
    Start = 482,
    Trigger = 483,
};

enum class GlitchCondition : int32_t {
    LessThan = 1,
    GreaterThan = 2,
};

enum class GlitchPolarity : int32_t {
    Positive = 1,
    Negative = 2,
    Either = 3,
};

enum class RisMethod : int32_t {
    ExactNumAverages = 1,
    MinNumAverages = 2,
    Incomplete = 3,
    LimitBinWidth = 5,
};

enum class RuntPolarity : int32_t {
    Positive = 1,
    Negative = 2,
    Either = 3,
};

enum class RuntTimeCondition : int32_t {
    None = 0,
    Within = 1,
    Outside = 2,
};

enum class SampleMode : int32_t {
    RealTime = 0,
};

enum class TriggerCoupling : int32_t {
    Ac = 0,
    Dc = 1,
    HfReject = 3,
    LfReject = 4,
    AcPlusHfReject = 1001,
};

enum class TriggerModifier : int32_t {
    None = 1,
    AutoTrigger = 2,
};

enum class TriggerSlope : int32_t {
    Negative = 0,
    Positive = 1,
};

enum class TriggerType : int32_t {
    Edge = 1,
    Width = 2,
    Runt = 3,
    Glitch = 4,
    Video = 5,
    Immediate = 6,
    Hysteresis = 1001,
    Digital = 1002,
    Window = 1003,
    Software = 1004,
};

enum class TriggerWindowMode : int32_t {
    Entering = 0,
    Leaving = 1,
};

enum class TvTriggerEvent : int32_t {
    Field1 = 1,
    Field2 = 2,
    AnyField = 3,
    AnyLine = 4,
    LineNumber = 5,
};

enum class TvTriggerPolarity : int32_t {
    Positive = 1,
    Negative = 2,
};

enum class TvTriggerSignalFormat : int32_t {
    MNtsc = 1,
    BgPal = 2,
    Secam = 3,
    MPal = 1001,
    I480At59_94 = 1010,
    I480At60 = 1011,
    P480At59_94 = 1015,
    P480At60 = 1016,
    I576At50 = 1020,
    P576At50 = 1025,
    P720At50 = 1031,
    P720At59_94 = 1032,
    P720At60 = 1033,
    I1080At50 = 1040,
    I1080At59_94 = 1041,
    I1080At60 = 1042,
    P1080At24 = 1045,
};

enum class VerticalCoupling : int32_t {
    Ac = 0,
    Dc = 1,
    Ground = 2,
};

enum class WidthCondition : int32_t {
    Within = 1,
    Outside = 2,
};

enum class WidthPolarity : int32_t {
    Positive = 1,
    Negative = 2,
    Either = 3,
};

} // namespace qvsdo
