// The acquisition settings of the engine as the module receives them: the
// whole record (68 bytes on the wire, then the initialise flag the engine
// keeps) and the groups that are written one at a time, each laid out from
// offset 0 in the order of the whole record.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvmrecacq {

struct AcquisitionSettings {
    std::uint64_t recordSlots;
    /// Memory words per slot (0 where no slot size applies).
    std::uint64_t recordStride;
    /// Records of a finite acquisition, 0 for an endless number.
    std::uint64_t numRecords;
    bool finiteSamples;
    bool finiteRecords;
    bool variableSizedRecords;
    std::uint32_t maxTimestampsPerRecord;
    std::uint64_t pretriggerSamples;
    std::uint64_t posttriggerSamples;
    /// Bits of the last, incomplete clock of the posttrigger samples.
    std::uint32_t posttriggerRemainderBits;
    /// The immediate triggers start a new 8-byte unit.
    alignas(8) bool immediateStartTrigger;
    bool immediateReferenceTrigger;
    bool immediateAdvanceTrigger;
    std::uint32_t memoryReadGrantTime;
    std::uint32_t memoryWriteGrantTime;
    /// Not part of the record the module receives with writeSettings.
    bool initializeFlag;
};

/// Bytes of the record sent by writeSettings.
inline constexpr std::size_t kAcquisitionSettingsWireBytes = 68;

/// Record slots, stride, count, flags and timestamps per record (32 bytes).
struct RecordLayout {
    std::uint64_t recordSlots;
    std::uint64_t recordStride;
    std::uint64_t numRecords;
    bool finiteSamples;
    bool finiteRecords;
    bool variableSizedRecords;
    std::uint32_t maxTimestampsPerRecord;
};

/// Pretrigger and posttrigger lengths (20 bytes of data).
struct TriggerSamples {
    std::uint64_t pretriggerSamples;
    std::uint64_t posttriggerSamples;
    std::uint32_t posttriggerRemainderBits;
};
inline constexpr std::size_t kTriggerSamplesWireBytes = 20;

/// Immediate start, reference and advance triggers (3 bytes).
struct ImmediateTriggers {
    bool immediateStartTrigger;
    bool immediateReferenceTrigger;
    bool immediateAdvanceTrigger;
};

static_assert(offsetof(AcquisitionSettings, maxTimestampsPerRecord) == 28);
static_assert(offsetof(AcquisitionSettings, pretriggerSamples) == 32);
static_assert(offsetof(AcquisitionSettings, posttriggerRemainderBits) == 48);
static_assert(offsetof(AcquisitionSettings, immediateStartTrigger) == 56);
static_assert(offsetof(AcquisitionSettings, memoryReadGrantTime) == 60);
static_assert(offsetof(AcquisitionSettings, memoryWriteGrantTime) == 64);
static_assert(offsetof(AcquisitionSettings, initializeFlag) == kAcquisitionSettingsWireBytes);
static_assert(sizeof(RecordLayout) == 32 && offsetof(RecordLayout, maxTimestampsPerRecord) == 28);
static_assert(offsetof(TriggerSamples, posttriggerRemainderBits) == 16);
static_assert(sizeof(ImmediateTriggers) == 3);

} // namespace qvmrecacq
