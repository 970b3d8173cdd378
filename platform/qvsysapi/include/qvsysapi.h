/* The system configuration library (libqvsysapi) as the driver plug-in uses
 * it: the framework start-up and a reference-counted object model to search
 * devices and read their properties.
 *
 * Objects are C++ interfaces. Every object comes with one reference held by
 * whoever received it; addRef adds one, release drops one and the last
 * release destroys the object. Every operation returns a qvsysResult: 0 for
 * success, negative values for failures, and 1 where an operation says it
 * found nothing.
 *
 * Texts passed in and out are wide strings (wchar_t) of UTF-16 code units:
 * a character above U+FFFF is a surrogate pair. Texts handed out are counted
 * wide strings: one block allocated with malloc holding a 32-bit length word,
 * the characters and a terminating 0; the caller receives a pointer to the
 * first character and frees the block with free applied to the length word's
 * address (the address 4 bytes before the characters). */
#ifndef QV_QVSYSAPI_H
#define QV_QVSYSAPI_H

#include <stdint.h>
#include <wchar.h>

typedef int32_t qvsysResult;

/// Identifier of an interface the framework hands out.
struct qvsysInterfaceId {
    uint8_t bytes[16];
};

/// Value of a time-stamp property.
struct qvsysTimestamp {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

namespace qvsys {

// Results ---------------------------------------------------------------------
inline constexpr qvsysResult kOk = 0;
/// findHardware: no device matched; next: no further item.
inline constexpr qvsysResult kNothingFound = 1;
/// The device does not have the property.
inline constexpr qvsysResult kErrorPropertyMissing = static_cast<int32_t>(0x80040371u);
/// More than one device matches where one is expected.
inline constexpr qvsysResult kErrorNotUnique = static_cast<int32_t>(0x80040375u);
/// The property holds another type than the one read.
inline constexpr qvsysResult kErrorTypeMismatch = static_cast<int32_t>(0x80040380u);
/// No device has the given key.
inline constexpr qvsysResult kErrorDeviceNotFound = static_cast<int32_t>(0x80040381u);
/// The object does not offer the interface asked for.
inline constexpr qvsysResult kErrorNoInterface = static_cast<int32_t>(0x80040382u);
/// A null argument, or a version the library does not serve.
inline constexpr qvsysResult kErrorInvalidArgument = static_cast<int32_t>(0x80040383u);

// Device properties -----------------------------------------------------------
inline constexpr uint32_t kPropertyDeviceKey = 0x1000000;          // string
inline constexpr uint32_t kPropertyIdentifierKind = 0x1002000;     // uint32: 1 when the parts below compose the identifier
inline constexpr uint32_t kPropertyProductCodeFallback = 0x1005000;// uint32
inline constexpr uint32_t kPropertySerialNumber = 0x1007000;       // string of hexadecimal digits
inline constexpr uint32_t kPropertySimulated = 0x1009000;          // int32: 1 when simulated
inline constexpr uint32_t kPropertyCalDate1 = 0x1011000;           // time stamp
inline constexpr uint32_t kPropertyCalTemperature1 = 0x1012000;    // real
inline constexpr uint32_t kPropertyCalDate0 = 0x1015000;           // time stamp
inline constexpr uint32_t kPropertyCalTemperature0 = 0x1016000;    // real
inline constexpr uint32_t kPropertyIdentifierPart1 = 0x1018000;    // uint32
inline constexpr uint32_t kPropertyIdentifierPart2 = 0x1019000;    // uint32
inline constexpr uint32_t kPropertyIdentifierPart3 = 0x101A000;    // uint32
inline constexpr uint32_t kPropertyEntryCount = 0x101C000;         // uint32: driver entries of the device
inline constexpr uint32_t kPropertyEntryResourceName = 0x101D000;  // + entry: string
inline constexpr uint32_t kPropertyEntryDriverName = 0x101E000;    // + entry: string
inline constexpr uint32_t kPropertyEntryAlias = 0x101F000;         // + entry: string
inline constexpr uint32_t kPropertyIdentifier = 0x1022000;         // 16 bytes
inline constexpr uint32_t kPropertyPresent = 0x1024000;            // int32: 1 for a device that can be opened
inline constexpr uint32_t kPropertyProductCode = 0x103E000;        // uint32
inline constexpr uint32_t kPropertyCandidateFlag = 0x12000000;     // int32: non-zero yields to another match
inline constexpr uint32_t kPropertyEntryDriverDeviceName = 0x1600A000;  // + entry: string

// Objects ---------------------------------------------------------------------
class iUnknown {
public:
    virtual qvsysResult queryInterface(const qvsysInterfaceId& id, void** object) = 0;
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;

protected:
    ~iUnknown() = default;
};

/// Search filter: a device matches when one of its texts at a property set
/// here (or at that property plus an entry number) equals the value.
class iFilter : public iUnknown {
public:
    virtual qvsysResult setProperty(uint32_t id, const wchar_t* value) = 0;

protected:
    ~iFilter() = default;
};

/// One device of the configuration. String reads hand out a counted wide
/// string (see above).
class iDevice : public iUnknown {
public:
    virtual qvsysResult getPropertyInt32(uint32_t id, int32_t* value) = 0;
    virtual qvsysResult getPropertyUInt32(uint32_t id, uint32_t* value) = 0;
    virtual qvsysResult getPropertyReal64(uint32_t id, double* value) = 0;
    virtual qvsysResult getPropertyBytes16(uint32_t id, uint8_t value[16]) = 0;
    virtual qvsysResult getPropertyString(uint32_t id, wchar_t** value) = 0;
    virtual qvsysResult getPropertyTimestamp(uint32_t id, qvsysTimestamp* value) = 0;
    /// Reads the property's current value from the system again.
    virtual qvsysResult refreshProperty(uint32_t id) = 0;

protected:
    ~iDevice() = default;
};

/// Result of a search.
class iDeviceEnumerator : public iUnknown {
public:
    /// Delivers up to COUNT devices; 0 when COUNT were delivered, 1 when fewer.
    virtual qvsysResult next(uint32_t count, iDevice** items, uint32_t* fetched) = 0;

protected:
    ~iDeviceEnumerator() = default;
};

class iFramework : public iUnknown {
public:
    /// Searches the devices below EXPERTPATH (empty: all) that match FILTER;
    /// 1 and no enumerator when none does.
    virtual qvsysResult findHardware(const wchar_t* expertPath, int32_t mode, iFilter* filter,
                                     iDeviceEnumerator** result) = 0;
    virtual qvsysResult createFilter(iFilter** filter) = 0;
    /// The device whose kPropertyDeviceKey equals KEY.
    virtual qvsysResult getDeviceByKey(const wchar_t* key, iDevice** device) = 0;

protected:
    ~iFramework() = default;
};

/// Self test and self-calibration of a device, from the framework's
/// queryInterface with kSelfTestCalibrationInterfaceId.
class iSelfTestCalibration : public iUnknown {
public:
    /// 0 when the device passed.
    virtual qvsysResult selfTest(const wchar_t* deviceKey, int32_t mode) = 0;
    /// Runs the calibration; ANSWER receives its text (a counted wide string):
    /// a number, or a text with a number after a colon, names a failure.
    virtual qvsysResult selfCalibrate(const wchar_t* deviceKey, wchar_t** answer) = 0;

protected:
    ~iSelfTestCalibration() = default;
};

inline constexpr qvsysInterfaceId kSelfTestCalibrationInterfaceId = {
    {0x5a, 0x1c, 0x93, 0x0e, 0x47, 0xd2, 0x4b, 0x61, 0x8e, 0x03, 0xc9, 0x2f, 0x71, 0xb4, 0x58, 0xa6}};

} // namespace qvsys

/// Instantiates the framework for version (major, minor) 1.0 and a flavour
/// (1 or 2); TARGET names the drivers the caller works with. On success
/// *framework holds one reference.
extern "C" __attribute__((visibility("default"))) qvsysResult qvsysInstantiateFramework3(
    uint32_t versionMajor, uint32_t versionMinor, uint32_t flavour, const wchar_t* target,
    qvsys::iFramework** framework);

#endif /* QV_QVSYSAPI_H */
