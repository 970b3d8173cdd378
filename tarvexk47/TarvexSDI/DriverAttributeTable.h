// The driver's own attributes: what a session registers with the IVI engine
// beyond the engine's own, each as an attribute object owned by the session
// object's map, and the callbacks that differ from the plain typed ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "IviEngine.h"

namespace tarvexcommon {
class cTarvexBasicImpl;
}

namespace tarvexsdi {

enum class AttributeKind : std::uint8_t {
    kExisting,    ///< the engine has it; only wrapped
    kCallbacks,   ///< read and write callbacks, reset hook, default 0
    kReadOnly,    ///< read callback only, default 0
    kWithDefault, ///< the object's own default, no reset hook
};

enum class AttributeClass : std::uint8_t {
    kPlain,         ///< the class of the value type
    kAuthorisation, ///< 32- or 64-bit, its values captured at every export
    kComposite,     ///< real, spread over other attributes
};

enum class ReadCallback : std::uint8_t { kNone, kTyped, kNotSupported, kStartTime };
enum class WriteCallback : std::uint8_t {
    kNone,
    kTyped,
    kMinSampleRate,
    kTimePerRecord,
    kTriggerSource,
    kStartTime,
};

struct DriverAttribute {
    ViAttr id;
    const char* name; ///< null for the engine's attributes
    ViInt32 type;     ///< IVI_VAL_INT32 ... IVI_VAL_BOOLEAN
    AttributeClass objectClass;
    const char* repCap; ///< null, "Channel" or "P2PStreams"
    AttributeKind kind;
    IviAttrFlags addedFlags; ///< set after the registration
    double defaultValue;     ///< kWithDefault, all types but strings
    const char* defaultText; ///< kWithDefault strings
    ReadCallback read;
    WriteCallback write;
};

/// Rows registered before the measurement attributes; the rest follow them.
inline constexpr std::size_t kAttributesBeforeMeasurements = 220;

/// Every row in registration order.
std::span<const DriverAttribute> driverAttributes() noexcept;

/// The range table of TARVEX_ATTR_POLL_INTERVAL (1150100): ranged, 0 to 32767.
IviRangeTablePtr pollIntervalRangeTable() noexcept;

/// Registers the rows, the measurement attributes between them, with the
/// session object (which owns every object from its addition on). The first
/// error ends it and is returned (what was registered stays); else the
/// first warning, else 0.
ViStatus addDriverAttributes(ViSession vi, tarvexcommon::cTarvexBasicImpl& session) noexcept;

/// 1150009 and 1250007: a user setting of the partner (1250007 for the
/// minimum sample rate and the reverse) on this channel is reset through the
/// session object first, then the value goes to the device.
ViStatus writeCallbackMinSampleRate(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                                    ViReal64 value);
ViStatus writeCallbackTimePerRecord(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                                    ViReal64 value);
/// Always 0xBFFA0012, naming the attribute.
ViStatus readCallbackNotSupported(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                                  ViReal64* value);
/// A channel name is written in the engine's spelling; any other text (a
/// terminal name) as it stands, leaving no error information behind.
ViStatus writeCallbackTriggerSource(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                                    ViConstString value);
/// 1250109 from and to the trigger delay and the reference position.
ViStatus readCallbackAcquisitionStartTime(ViSession vi, ViSession io, ViConstString channel,
                                          ViAttr id, ViReal64* value);
ViStatus writeCallbackAcquisitionStartTime(ViSession vi, ViSession io, ViConstString channel,
                                           ViAttr id, ViReal64 value);

} // namespace tarvexsdi
