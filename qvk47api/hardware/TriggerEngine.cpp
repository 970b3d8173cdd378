/*
 * Translates scope trigger settings into the codes of the device's trigger block and sends them
 * through the proxy. The constructor reads the capabilities and the current record, and later
 * changes start from the engine's copy of that record, so fields a call does not touch go back
 * unchanged. An analog reference trigger needs more than the record: its type, source, slope or
 * condition and levels follow in separate requests. Converters raise on values outside their
 * tables, and a failed request throws, so a sequence stops at the first error with the earlier
 * requests already sent.
 */
#include "hardware/TriggerEngine.h"

#include <boost/numeric/conversion/cast.hpp>

#include "hardware/HardwareErrors.h"
#include "hardware/iInterfaceProxy_garnel.h"
#include "hardware/throwIfApalStatusFailed.h"

namespace qvK47API {
namespace {

using qvsdo::TriggerType;

#define QV_TRIGGER_VALUE_SITE(line)                                                                \
    QV_HARDWARE_SITE(kTriggerEngineSource, line, kErrorInvalidAttributeValue.constant)

// Capability bytes the engine reads.
constexpr std::size_t kTriggerBlock = 0;
constexpr std::size_t kEdgeAndHysteresis = 13;
constexpr std::size_t kWindow = 14;
constexpr std::size_t kPulse = 15;
constexpr std::size_t kTimeQualifier = 16;
// All four of these must be present before any analog trigger type is offered; the bytes 13 to 16
// then decide which ones.
constexpr std::size_t kAnalogTrigger[] = {10, 1, 11, 12};

// Values of the slope and condition arguments.
constexpr std::int32_t kNegative = 0;
constexpr std::int32_t kPositive = 1;
// The setting value is 3 while its block code is 2, so slopes have to pass through a table and
// cannot be sent as they are.
constexpr std::int32_t kEither = 3;
constexpr std::int32_t kEntering = 0;
constexpr std::int32_t kLeaving = 1;

constexpr std::uint8_t kReferenceAnalog = 3;
constexpr std::uint8_t kDataTriggerEnable = 1;

// One row of a converter: a scope setting value and its trigger block code.
struct CodeOf {
    std::int32_t value;
    std::uint8_t code;
};

// Searches the table row by row and returns the code of the first match. The array reference lets
// the compiler deduce N, so a new row needs no separate count. A value without a row ends in the
// raise with the caller's site and message.
template <std::size_t N>
std::uint8_t codeOf(std::int32_t value, const CodeOf (&table)[N], const qverr_ErrorSite* site,
                    const char* message) {
    for (const CodeOf& row : table) {
        if (row.value == value) {
            return row.code;
        }
    }
    raiseHardwareErrorWithComment(kErrorInvalidAttributeValue.code, site, message);
}

// Brings the enum to the plain integer of CodeOf, so that trigger types and slopes can share one
// lookup.
constexpr std::int32_t valueOf(TriggerType type) {
    return static_cast<std::int32_t>(type);
}

// Shared by edgeSlope and pulseSlope, which differ only in the site and message they report.
// digitalSlope has its own table because it refuses kEither.
constexpr CodeOf kSlopeCodes[] = {{kPositive, 0}, {kNegative, 1}, {kEither, 2}};

} // namespace

namespace triggerCodes {

std::uint8_t basicTriggerType(TriggerType type) {
    static constexpr CodeOf table[] = {{valueOf(TriggerType::Immediate), 0},
                                       {valueOf(TriggerType::Software), 1},
                                       {valueOf(TriggerType::Digital), 2}};
    return codeOf(valueOf(type), table, QV_TRIGGER_VALUE_SITE(kBasicTriggerTypeLine),
                  kMessageInvalidBasicTriggerType);
}

std::uint8_t referenceTriggerType(TriggerType type) {
    // The six analog types share one code here, so the record alone does not say which of them is
    // meant. commitReferenceTrigger sends that separately, using dataTriggerType.
    static constexpr CodeOf table[] = {{valueOf(TriggerType::Immediate), 0},
                                       {valueOf(TriggerType::Software), 1},
                                       {valueOf(TriggerType::Digital), 2},
                                       {valueOf(TriggerType::Edge), kReferenceAnalog},
                                       {valueOf(TriggerType::Width), kReferenceAnalog},
                                       {valueOf(TriggerType::Runt), kReferenceAnalog},
                                       {valueOf(TriggerType::Glitch), kReferenceAnalog},
                                       {valueOf(TriggerType::Hysteresis), kReferenceAnalog},
                                       {valueOf(TriggerType::Window), kReferenceAnalog}};
    return codeOf(valueOf(type), table, QV_TRIGGER_VALUE_SITE(kReferenceTriggerTypeLine),
                  kMessageInvalidReferenceTriggerType);
}

std::uint8_t dataTriggerType(TriggerType type) {
    // Edge and Hysteresis share code 2, Width and Glitch share code 3. The types with code 0 are
    // those for which commitReferenceTrigger returns before it asks for a data code.
    static constexpr CodeOf table[] = {
        {valueOf(TriggerType::Immediate), 0},  {valueOf(TriggerType::Digital), 0},
        {valueOf(TriggerType::Software), 0},   {valueOf(TriggerType::Edge), 2},
        {valueOf(TriggerType::Hysteresis), 2}, {valueOf(TriggerType::Width), 3},
        {valueOf(TriggerType::Glitch), 3},     {valueOf(TriggerType::Runt), 4},
        {valueOf(TriggerType::Window), 5}};
    return codeOf(valueOf(type), table, QV_TRIGGER_VALUE_SITE(kDataTriggerTypeLine),
                  kMessageInvalidDataTriggerType);
}

std::uint8_t digitalSlope(std::int32_t slope) {
    static constexpr CodeOf table[] = {{kPositive, 0}, {kNegative, 1}};
    return codeOf(slope, table, QV_TRIGGER_VALUE_SITE(kDigitalSlopeLine),
                  kMessageInvalidDigitalSlope);
}

std::uint8_t edgeSlope(std::int32_t slope) {
    return codeOf(slope, kSlopeCodes, QV_TRIGGER_VALUE_SITE(kEdgeSlopeLine),
                  kMessageInvalidEdgeSlope);
}

std::uint8_t windowCondition(std::int32_t condition) {
    static constexpr CodeOf table[] = {{kEntering, 0}, {kLeaving, 1}, {3, 2}};
    return codeOf(condition, table, QV_TRIGGER_VALUE_SITE(kWindowConditionLine),
                  kMessageInvalidWindowCondition);
}

std::uint8_t pulseSlope(std::int32_t slope) {
    return codeOf(slope, kSlopeCodes, QV_TRIGGER_VALUE_SITE(kPulseSlopeLine),
                  kMessageInvalidPulseSlope);
}

std::uint8_t softwareTrigger(std::uint32_t which) {
    static constexpr CodeOf table[] = {{0, 0}, {1, 2}, {2, 3}, {3, 1}};
    // Values beyond int32 are refused like any other outside the table.
    const std::int32_t value = which <= 3 ? static_cast<std::int32_t>(which) : -1;
    return codeOf(value, table, QV_TRIGGER_VALUE_SITE(kSoftwareTriggerLine),
                  kMessageInvalidSoftwareTrigger);
}

std::uint8_t timeQualifierCondition(qvsdo::DataTriggerTimeQualifier condition) {
    using qvsdo::DataTriggerTimeQualifier;
    static constexpr CodeOf table[] = {
        {static_cast<std::int32_t>(DataTriggerTimeQualifier::None), 0},
        {static_cast<std::int32_t>(DataTriggerTimeQualifier::LessThan), 2},
        {static_cast<std::int32_t>(DataTriggerTimeQualifier::GreaterThan), 1},
        {static_cast<std::int32_t>(DataTriggerTimeQualifier::Within), 3},
        {static_cast<std::int32_t>(DataTriggerTimeQualifier::Outside), 4}};
    return codeOf(static_cast<std::int32_t>(condition), table,
                  QV_TRIGGER_VALUE_SITE(kTimeQualifierLine), kMessageInvalidTimeQualifier);
}

} // namespace triggerCodes

TriggerEngine::TriggerEngine(iInterfaceProxy_garnel& proxy_) : proxy(&proxy_) {
    // Read as bytes first and compared with 0 below, so any nonzero byte counts as present and no
    // bool is ever filled with a raw device value.
    std::array<std::uint8_t, kCapabilities> bytes{};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command42(bytes.data(), s); });
    for (std::size_t i = 0; i < kCapabilities; ++i) {
        capabilities[i] = bytes[i] != 0;
    }
    // Without the trigger block no record is requested and the engine's copy stays all zeros.
    if (capabilities[kTriggerBlock]) {
        TriggerSettingsRecord read{};
        checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->getTriggerSettings(&read, s); });
        record = read;
    }
}

void TriggerEngine::getSupportedTriggerTypes(std::vector<std::int32_t>& types) const {
    const auto add = [&](TriggerType type) { types.push_back(static_cast<std::int32_t>(type)); };
    add(TriggerType::Immediate);
    if (!capabilities[kTriggerBlock]) {
        return;
    }
    add(TriggerType::Software);
    add(TriggerType::Digital);
    // One missing capability ends the list after Digital. With 0, 10, 1 and 11 set but 12 clear,
    // the result is Immediate, Software and Digital, even if byte 13 offers edges.
    for (std::size_t capability : kAnalogTrigger) {
        if (!capabilities[capability]) {
            return;
        }
    }
    if (capabilities[kEdgeAndHysteresis]) {
        add(TriggerType::Edge);
        add(TriggerType::Hysteresis);
    }
    if (capabilities[kWindow]) {
        add(TriggerType::Window);
    }
    // The pulse types need the time qualifier as well as the pulse capability, unlike Edge,
    // Hysteresis and Window, which depend on one byte each.
    if (capabilities[kPulse] && capabilities[kTimeQualifier]) {
        add(TriggerType::Glitch);
        add(TriggerType::Width);
        add(TriggerType::Runt);
    }
}

void TriggerEngine::writeRecord(const TriggerSettingsRecord& changed) {
    // This has to come before the assignment: a failed status throws here and leaves the copy at
    // the last accepted record, from which the next change starts.
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->setTriggerSettings(&changed, s); });
    record = changed;
}

// Both holdoffs go out in one write, so no record with only one of them changed is sent.
void TriggerEngine::setTriggerHoldoffs(std::uint64_t startToReferenceHoldoff,
                                       std::uint64_t referenceToReferenceHoldoff) {
    TriggerSettingsRecord changed = record;
    changed.startToReferenceHoldoff = startToReferenceHoldoff;
    changed.referenceToReferenceHoldoff = referenceToReferenceHoldoff;
    writeRecord(changed);
}

void TriggerEngine::setTriggerDelay(std::uint64_t fpgaCycles) {
    TriggerSettingsRecord changed = record;
    changed.triggerDelay = fpgaCycles;
    writeRecord(changed);
}

void TriggerEngine::setStartTrigger(TriggerType type, qvsdo::TriggerSlope slope) {
    // The indexes 0, 1 and 2 used by this and the next two setters are positions in the record's
    // basic array and must follow its order.
    setBasicTrigger(0, type, slope);
}

void TriggerEngine::setAdvanceTrigger(TriggerType type, qvsdo::TriggerSlope slope) {
    setBasicTrigger(1, type, slope);
}

void TriggerEngine::setReferenceArmTrigger(TriggerType type, qvsdo::TriggerSlope slope) {
    setBasicTrigger(2, type, slope);
}

void TriggerEngine::setBasicTrigger(std::uint32_t index, TriggerType type,
                                    qvsdo::TriggerSlope slope) {
    const std::uint8_t typeCode = triggerCodes::basicTriggerType(type);
    const std::uint8_t slopeCode = triggerCodes::digitalSlope(static_cast<std::int32_t>(slope));
    // Guards the array access below. It comes after the conversions, so an invalid type or slope
    // is reported first even when the index is wrong too.
    if (index >= std::size(record.basic)) {
        raiseHardwareErrorWithComment(kErrorInvalidAttributeValue.code,
                                      QV_TRIGGER_VALUE_SITE(kBasicTriggerIndexLine),
                                      kMessageInvalidBasicTrigger);
    }
    TriggerSettingsRecord changed = record;
    changed.basic[index] = {typeCode, slopeCode};
    writeRecord(changed);
}

void TriggerEngine::commitReferenceTrigger(std::uint32_t source, TriggerType type,
                                           std::uint64_t highLevelWord, std::uint64_t lowLevelWord,
                                           std::uint8_t highResolution,
                                           std::int32_t slopeOrCondition, bool autoTrigger,
                                           std::uint32_t longWait, std::uint32_t shortWait) {
    // Converted before anything is sent, so a type without a code leaves the device and the copy
    // untouched.
    const std::uint8_t referenceCode = triggerCodes::referenceTriggerType(type);
    TriggerSettingsRecord changed = record;
    // Only a digital trigger keeps its slope in the record. For other types the previous digital
    // slope stays and is written again, while slopeOrCondition is used further down for the analog
    // ones.
    if (type == TriggerType::Digital) {
        changed.referenceDigitalSlope = triggerCodes::digitalSlope(slopeOrCondition);
    }
    changed.autoTriggerLongWait = longWait;
    changed.autoTriggerShortWait = shortWait;
    changed.referenceType = referenceCode;
    changed.highResolution = highResolution;
    changed.autoTrigger = autoTrigger ? 1 : 0;
    writeRecord(changed);
    // Immediate, Software and Digital are fully described by the record and need no further
    // request.
    if (referenceCode != kReferenceAnalog) {
        return;
    }

    // Goes out ahead of the analog settings; a failure from here on leaves the new record in place
    // on the device and in the copy.
    const std::uint8_t reset[24] = {};
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command47(reset, s); });
    const std::uint8_t dataCode = triggerCodes::dataTriggerType(type);
    // The checked cast throws where a plain one would wrap: source 256 would become 0 and select a
    // different channel.
    const auto channel = boost::numeric_cast<std::uint8_t>(source);
    // Bytes 1 to 4 of the block: data trigger type, 0, source, 0.
    const std::uint32_t selection =
        static_cast<std::uint32_t>(dataCode) | static_cast<std::uint32_t>(channel) << 16;
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->command48(kDataTriggerEnable, selection, s); });

    // The type decides how slopeOrCondition is read and which request carries it. An invalid value
    // is found only here, after the record and the selection have been sent.
    switch (type) {
    case TriggerType::Edge:
    case TriggerType::Hysteresis: {
        const std::uint8_t code = triggerCodes::edgeSlope(slopeOrCondition);
        checkedRequest(
            [&](nQVAPALS100::tStatus& s) { proxy->command49(kDataTriggerEnable, code, s); });
        break;
    }
    case TriggerType::Window: {
        const std::uint8_t code = triggerCodes::windowCondition(slopeOrCondition);
        checkedRequest(
            [&](nQVAPALS100::tStatus& s) { proxy->command4B(kDataTriggerEnable, code, s); });
        break;
    }
    case TriggerType::Width:
    case TriggerType::Runt:
    case TriggerType::Glitch: {
        const std::uint8_t code = triggerCodes::pulseSlope(slopeOrCondition);
        checkedRequest(
            [&](nQVAPALS100::tStatus& s) { proxy->command4C(kDataTriggerEnable, code, s); });
        break;
    }
    // Each type with reference code 3 has a case above, so this is reached only if a type gains
    // rows in both type tables but no case here.
    default:
        raiseHardwareErrorWithComment(kErrorSoftwareFault.code,
                                      QV_HARDWARE_SITE(kTriggerEngineSource,
                                                       kUnmatchedTriggerTypeLine,
                                                       kErrorSoftwareFault.constant),
                                      kMessageInvalidTriggerType);
    }

    // Low level code in bytes 4 to 7 of the block, high level code in bytes 8 to 11.
    const std::uint64_t levels = static_cast<std::uint64_t>(triggerCodes::level(lowLevelWord)) |
                                 static_cast<std::uint64_t>(triggerCodes::level(highLevelWord))
                                     << 32;
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->command4A(kDataTriggerEnable, levels, s); });
}

void TriggerEngine::commitTimeQualifiedTrigger(qvsdo::DataTriggerTimeQualifier condition,
                                               std::uint64_t minimumSamples,
                                               std::uint64_t maximumSamples) {
    // Returns before the conversion, so without this capability even an invalid condition passes
    // without an error.
    if (!capabilities[kTimeQualifier]) {
        return;
    }
    const std::uint8_t code = triggerCodes::timeQualifierCondition(condition);
    // Bytes 8 to 31 of the block: minimum, maximum, condition code, then zeros.
    struct {
        std::uint64_t minimum;
        std::uint64_t maximum;
        std::uint8_t condition;
        // Named bytes instead of compiler padding, so that the initialiser sets them to zero and
        // the whole block sent has defined contents.
        std::uint8_t zeros[7];
    } qualifier{minimumSamples, maximumSamples, code, {}};
    // 8 + 8 + 1 + 7 bytes. The request gets only a pointer, so a changed layout would otherwise go
    // unnoticed.
    static_assert(sizeof(qualifier) == 24);
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->command4E(kDataTriggerEnable, &qualifier, s); });
}

// The flags go into the record exactly as given; unlike autoTrigger they are not reduced to 0 or
// 1.
void TriggerEngine::setSynxMasterFlags(std::uint8_t startTriggerMaster,
                                       std::uint8_t referenceTriggerMaster) {
    TriggerSettingsRecord changed = record;
    changed.startTriggerMaster = startTriggerMaster;
    changed.referenceTriggerMaster = referenceTriggerMaster;
    writeRecord(changed);
}

void TriggerEngine::sendSoftwareTrigger(std::uint32_t which) {
    // The code differs from the argument for some triggers: 1 is sent as 2 and 3 as 1. The record
    // plays no part in this request.
    const std::uint8_t code = triggerCodes::softwareTrigger(which);
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command45(code, s); });
}

// Asks the device on every call and caches nothing; any nonzero byte counts as set.
bool TriggerEngine::readTriggerFlag() {
    std::uint8_t flag = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command46(&flag, s); });
    return flag != 0;
}

} // namespace qvK47API
