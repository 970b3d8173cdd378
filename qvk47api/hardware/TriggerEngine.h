// The trigger block of a module: which trigger types its firmware offers, and the
// programming of its one 48-byte trigger record plus the single-purpose requests of the
// analog data trigger, the time qualifier and the software trigger.
//
// The engine keeps a copy of the record the device last accepted: every change copies it,
// changes some fields, writes the whole record and keeps the copy only when the write
// succeeded. The commit request that makes a change effective belongs to the caller.
// No lock: the session serialises the calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"

namespace qvK47API {

class iInterfaceProxy_garnel;

/// Trigger type and slope codes of one basic trigger.
struct BasicTriggerCodes {
    std::uint8_t type = 0;
    std::uint8_t slope = 0;
};

/// The trigger record as the driver exchanges it (48 bytes, little-endian).
struct TriggerSettingsRecord {
    std::uint64_t startToReferenceHoldoff = 0;     ///< FPGA clock cycles
    std::uint64_t referenceToReferenceHoldoff = 0; ///< FPGA clock cycles
    std::uint64_t triggerDelay = 0;                ///< FPGA clock cycles
    std::uint32_t autoTriggerLongWait = 0;
    std::uint32_t autoTriggerShortWait = 0;
    BasicTriggerCodes basic[3];                    ///< start, advance, reference arm
    std::uint8_t referenceType = 0;
    std::uint8_t referenceDigitalSlope = 0;
    std::uint8_t highResolution = 0;
    std::uint8_t autoTrigger = 0;
    std::uint8_t startTriggerMaster = 0;
    std::uint8_t referenceTriggerMaster = 0;
    std::uint32_t reserved = 0; ///< kept as read from the device
};
static_assert(sizeof(TriggerSettingsRecord) == 48);
static_assert(offsetof(TriggerSettingsRecord, triggerDelay) == 16);
static_assert(offsetof(TriggerSettingsRecord, autoTriggerLongWait) == 24);
static_assert(offsetof(TriggerSettingsRecord, basic) == 32);
static_assert(offsetof(TriggerSettingsRecord, referenceType) == 38);
static_assert(offsetof(TriggerSettingsRecord, startTriggerMaster) == 42);
static_assert(offsetof(TriggerSettingsRecord, reserved) == 44);

/// Scope setting values to trigger block codes. A value outside a converter's table raises
/// 0xBFFA9126 with the converter's message as comment.
namespace triggerCodes {
/// Immediate 0, Software 1, Digital 2.
std::uint8_t basicTriggerType(qvsdo::TriggerType type);
/// Immediate 0, Software 1, Digital 2, every analog type 3.
std::uint8_t referenceTriggerType(qvsdo::TriggerType type);
/// Immediate, Digital, Software 0; Edge, Hysteresis 2; Width, Glitch 3; Runt 4; Window 5.
std::uint8_t dataTriggerType(qvsdo::TriggerType type);
/// Positive (1) 0, Negative (0) 1.
std::uint8_t digitalSlope(std::int32_t slope);
/// Positive 0, Negative 1, either edge (3) 2.
std::uint8_t edgeSlope(std::int32_t slope);
/// Entering (0) 0, Leaving (1) 1, 3 2.
std::uint8_t windowCondition(std::int32_t condition);
/// Positive 0, Negative 1, either (3) 2.
std::uint8_t pulseSlope(std::int32_t slope);
/// Software trigger 0 -> 0, 1 -> 2, 2 -> 3, 3 -> 1.
std::uint8_t softwareTrigger(std::uint32_t which);
/// None 0, LessThan 2, GreaterThan 1, Within 3, Outside 4.
std::uint8_t timeQualifierCondition(qvsdo::DataTriggerTimeQualifier condition);
/// The 18-bit level code of a level word: its bits 46 to 63.
inline std::uint32_t level(std::uint64_t levelWord) {
    return static_cast<std::uint32_t>(levelWord >> 46);
}
} // namespace triggerCodes

class TriggerEngine {
public:
    static constexpr std::size_t kCapabilities = 26;
    using Capabilities = std::array<bool, kCapabilities>;

    /// Reads the capabilities and, when the trigger block is present (capability 0), the
    /// device's record. The proxy is not owned and must outlive the engine. A failed
    /// request is thrown.
    explicit TriggerEngine(iInterfaceProxy_garnel& proxy);
    TriggerEngine(const TriggerEngine&) = delete;
    TriggerEngine& operator=(const TriggerEngine&) = delete;

    Capabilities getCapabilities() const { return capabilities; }
    const TriggerSettingsRecord& getRecord() const { return record; }
    std::uint64_t getTriggerDelay() const { return record.triggerDelay; }
    /// Appends the types the firmware supports, without clearing `types`.
    void getSupportedTriggerTypes(std::vector<std::int32_t>& types) const;

    void setTriggerHoldoffs(std::uint64_t startToReferenceHoldoff,
                            std::uint64_t referenceToReferenceHoldoff);
    void setTriggerDelay(std::uint64_t fpgaCycles);
    void setStartTrigger(qvsdo::TriggerType type, qvsdo::TriggerSlope slope);
    void setAdvanceTrigger(qvsdo::TriggerType type, qvsdo::TriggerSlope slope);
    void setReferenceArmTrigger(qvsdo::TriggerType type, qvsdo::TriggerSlope slope);
    /// Index 0 start, 1 advance, 2 reference arm. Both codes are converted first.
    void setBasicTrigger(std::uint32_t index, qvsdo::TriggerType type, qvsdo::TriggerSlope slope);
    /// Writes the record, then for an analog type the data trigger requests. A source above
    /// 255 raises boost::numeric::positive_overflow after the first of them. A failure after
    /// the record write leaves the record written.
    void commitReferenceTrigger(std::uint32_t source, qvsdo::TriggerType type,
                                std::uint64_t highLevelWord, std::uint64_t lowLevelWord,
                                std::uint8_t highResolution, std::int32_t slopeOrCondition,
                                bool autoTrigger, std::uint32_t longWait, std::uint32_t shortWait);
    /// Nothing without the time qualifier (capability 16).
    void commitTimeQualifiedTrigger(qvsdo::DataTriggerTimeQualifier condition,
                                    std::uint64_t minimumSamples, std::uint64_t maximumSamples);
    void setSynxMasterFlags(std::uint8_t startTriggerMaster, std::uint8_t referenceTriggerMaster);
    /// An invalid `which` fails before any request.
    void sendSoftwareTrigger(std::uint32_t which);
    bool readTriggerFlag();

private:
    /// Sends `changed` and keeps it when the device took it.
    void writeRecord(const TriggerSettingsRecord& changed);

    iInterfaceProxy_garnel* proxy;
    Capabilities capabilities{};
    TriggerSettingsRecord record{};
};

} // namespace qvK47API
