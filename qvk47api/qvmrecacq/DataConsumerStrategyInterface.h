// What the acquisition engine feeds with the raw bytes of a record.
#pragma once

#include <cstdint>

namespace qvmrecacq {

/// The engine hands a record over in pieces of any length, each to `consume`
/// in turn; a consumer is used by one transfer at a time.
class DataConsumerStrategyInterface {
public:
    /// Takes the bytes [offset, length) of one piece; returns the samples per
    /// channel it consumed.
    virtual uint64_t consume(const void* data, uint64_t length, uint64_t offset) = 0;
    /// A whole record by reference instead of copied pieces: the three values
    /// of the engine's direct retrieval, in its order. Used only when
    /// wantsRecordReference answers true.
    virtual void takeRecordReference(uint32_t first, uint64_t second, uint64_t third) = 0;
    /// Switches to the next destination buffer.
    virtual void moveToNextBuffer() = 0;
    virtual bool wantsRecordReference() const = 0;
    virtual ~DataConsumerStrategyInterface() = default;
};

} // namespace qvmrecacq
