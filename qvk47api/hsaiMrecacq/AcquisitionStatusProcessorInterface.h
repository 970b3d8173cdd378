// The engine's status queries over the module's record status stream.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/RecordStatus.h"

namespace qvmrecacq {

class AcquisitionStatusProcessorInterface {
public:
    /// Returns the number of records completed.
    virtual std::uint64_t getAcquisitionStatus(bool readOverflow, AcquisitionStatus& status) = 0;
    virtual void getRecordInfo(std::uint64_t record, bool requestProgress, RecordInfo& info) = 0;
    virtual void getRecordTimestamps(std::uint64_t record, std::uint64_t* buffer,
                                     std::uint64_t capacity, std::uint64_t* written) = 0;
    /// Waits for the completion report of the oldest record request.
    virtual void waitForRequestStatus(bool wait, bool checkOverflow) = 0;
    virtual bool readOverflow() = 0;
    virtual bool isRunning() = 0;
    /// Moves the reference triggers of `count` records by the (non-positive) adjustments.
    virtual void adjustReferenceTrigger(std::uint64_t firstRecord, const std::int64_t* adjustments,
                                        std::uint64_t count, std::int32_t timeoutMs) = 0;
    virtual void getReferenceTriggerCorrections(std::uint64_t firstRecord, std::uint32_t count,
                                                std::int32_t timeoutMs, std::int32_t* buffer,
                                                std::uint64_t capacity, std::uint64_t* written) = 0;
    virtual void setWaitStrategy(std::int32_t kind) = 0;
    virtual ~AcquisitionStatusProcessorInterface() = default;
};

} // namespace qvmrecacq
