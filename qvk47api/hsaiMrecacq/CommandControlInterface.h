// Every command the acquisition engine gives the module's acquisition block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hsaiMrecacq/AcquisitionSettings.h"
#include "hsaiMrecacq/HardwareTraits.h"
#include "support/qvapal_status.h"

namespace qvmrecacq {

/// A range of one record sent to the data FIFO (48 bytes, little-endian).
struct RecordRequestCommand {
    std::uint64_t memoryOffset;
    /// Start within the slot's memory, in bits.
    std::uint64_t ringOffsetBits;
    std::uint64_t lengthBits;
    std::uint64_t startBit;
    std::uint64_t recordNumber;
    std::uint8_t requestFlag;
    std::uint32_t requestParameter;
};
static_assert(sizeof(RecordRequestCommand) == 48);
static_assert(offsetof(RecordRequestCommand, requestParameter) == 44);

/// Operations take the caller's status and report only through it: nothing
/// is sent once it holds an error, and none throws.
class CommandControlInterface {
public:
    /// Outputs of the module's traits; on failure the record stays as passed.
    virtual void readTraits(HardwareTraits& traits, nQVAPALS100::tStatus& status, bool flag) = 0;
    virtual void restoreSampleTraits(nQVAPALS100::tStatus& status) = 0;
    virtual void restoreLaneTraits(nQVAPALS100::tStatus& status) = 0;
    /// All settings but the initialise flag.
    virtual void writeSettings(const AcquisitionSettings& settings,
                               nQVAPALS100::tStatus& status) = 0;
    virtual void writeRecordLayout(const RecordLayout& layout, nQVAPALS100::tStatus& status) = 0;
    virtual void writeTriggerSamples(const TriggerSamples& samples,
                                     nQVAPALS100::tStatus& status) = 0;
    virtual void writeImmediateTriggers(const ImmediateTriggers& triggers,
                                        nQVAPALS100::tStatus& status) = 0;
    virtual void writeInitializeFlag(std::uint8_t flag, nQVAPALS100::tStatus& status) = 0;
    virtual void writeMemoryReadGrantTime(std::uint32_t clocks, nQVAPALS100::tStatus& status) = 0;
    virtual void writeMemoryWriteGrantTime(std::uint32_t clocks, nQVAPALS100::tStatus& status) = 0;
    /// Sends nothing; reports a software fault.
    virtual void unsupportedCommand(nQVAPALS100::tStatus& status) = 0;
    // Apply what was written for a portion (or the initialise flag).
    virtual void commitPortion0(nQVAPALS100::tStatus& status, bool flag) = 0;
    virtual void commitPortion1(nQVAPALS100::tStatus& status, bool flag) = 0;
    virtual void commitPortion2(nQVAPALS100::tStatus& status, bool flag) = 0;
    virtual void commitPortion3(nQVAPALS100::tStatus& status, bool flag) = 0;
    virtual void commitInitialize(nQVAPALS100::tStatus& status, bool flag) = 0;
    virtual void commitPortion4(nQVAPALS100::tStatus& status, bool flag) = 0;
    virtual void commitPortion5(nQVAPALS100::tStatus& status, bool flag) = 0;
    virtual void start(nQVAPALS100::tStatus& status) = 0;
    /// Stops and unconfigures.
    virtual void stop(nQVAPALS100::tStatus& status) = 0;
    /// Stops whatever the acquisition block is doing.
    virtual void abort(nQVAPALS100::tStatus& status) = 0;
    /// Asks for a sample-progress message of the record in progress.
    virtual void requestRecordProgress(nQVAPALS100::tStatus& status) = 0;
    virtual void submitRecordRequest(const RecordRequestCommand& request,
                                     nQVAPALS100::tStatus& status) = 0;
    /// The flag keeps its value when nothing is sent or the request fails.
    virtual void readDataOverflow(bool& overflow, nQVAPALS100::tStatus& status) = 0;
    virtual void readEngineFlag(bool& flag, nQVAPALS100::tStatus& status) = 0;
    virtual ~CommandControlInterface() = default;
};

} // namespace qvmrecacq
