// The engine's data FIFO as the fetch manager takes record data from it.
#pragma once

#include <cstdint>

#include "hsaiMrecacq/FetchRecords.h"

namespace qvmrecacq {

class FetchFifoInterface {
public:
    /// Releases what is held and discards whatever the FIFO still holds.
    virtual void drain() = 0;
    /// Keeps the setting until applySetting.
    virtual void setSetting(const FetchFifoSetting& setting) = 0;
    /// Configures, sets the property and starts the FIFO, only where the
    /// setting changed since it was last applied.
    virtual void applySetting() = 0;
    /// Takes the next data of `request` in place (no copy): `data` points into
    /// the FIFO's buffer until release. The request's padding is taken with
    /// its last data and never counted in `elements`.
    virtual void acquireRecordData(CurrentRequest& request, std::int32_t timeoutMs,
                                   std::uint8_t*& data, std::uint64_t& elements,
                                   FetchChunkInfo& chunk, std::uint32_t& sampleLanes) = 0;
    /// With endOfRequest, the request's padding goes with its last data.
    virtual void release(std::uint64_t elements, bool endOfRequest) = 0;
    /// A transfer into caller memory; not supported.
    virtual void acquireRecordDataDirect(CurrentRequest& request, std::int32_t timeoutMs,
                                         std::uint32_t& first, std::uint64_t& second,
                                         std::uint64_t& third, FetchChunkInfo& chunk,
                                         std::uint32_t& fourth) = 0;
    virtual ~FetchFifoInterface() = default;
};

} // namespace qvmrecacq
