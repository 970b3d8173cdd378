// Ready-made data consumers that copy a record's raw bytes into one flat
// array of the caller's, without de-interleaving or scaling.
#pragma once

#include <algorithm>
#include <cstdint>

#include "qvmrecacq/DataConsumerStrategyInterface.h"

namespace hsaiMrecacq {

// Raise helpers (they throw qverr::Exception).
/// -52005 with "qvmrecacq_debug": "strategy array offset is greater than array size".
[[noreturn]] void raiseStrategyArrayOffset();
/// -52002 with "qvmrecacq_debug": "1D array strategies have no buffer to move to next".
[[noreturn]] void raiseNoNextBuffer();
/// A data-manipulation status with "qvmrecacq_debug": "data manip error".
[[noreturn]] void raiseDataManipError(int32_t status);

/// Fails with -52005 when `offset` lies beyond `size`.
inline void checkStrategyArrayOffset(uint64_t offset, uint64_t size) {
    if (offset > size)
        raiseStrategyArrayOffset();
}

/// Copies source[sourceOffset ...] into destination[destinationIndex ...], each
/// element cast to T, as far as both reach; returns the elements copied (0
/// once the destination is full). Null pointers fail with 0xBFFA8604, an
/// offset or index beyond its array with 0xBFFA8601.
template <class T>
uint64_t typecastAndCopy(const signed char* source, uint64_t sourceLength, uint64_t sourceOffset,
                         T* destination, uint64_t destinationSize, uint64_t destinationIndex);

/// One flat array, written from `position` on; every element copied is also
/// added to the caller's counter.
template <class T> class DataConsumerStrategy1D : public qvmrecacq::DataConsumerStrategyInterface {
public:
    /// Fails with -52005 when `startOffset` lies beyond the array. The array
    /// and the counter stay the caller's.
    DataConsumerStrategy1D(T* array, uint64_t arraySize, uint64_t startOffset,
                           uint64_t* copiedCount)
        : array(array), arraySize(arraySize), position(startOffset), copiedCount(copiedCount) {
        checkStrategyArrayOffset(startOffset, arraySize);
    }

    /// The raw bytes [offset, length) of one piece.
    uint64_t consume(const void* data, uint64_t length, uint64_t offset) override {
        checkStrategyArrayOffset(offset, length);
        return consumeRange(static_cast<const signed char*>(data), length, offset);
    }
    void takeRecordReference(uint32_t, uint64_t, uint64_t) override {}
    /// A flat array has exactly one buffer: always fails with -52002.
    void moveToNextBuffer() override { raiseNoNextBuffer(); }
    bool wantsRecordReference() const override { return false; }

    virtual uint64_t consumeRange(const signed char* data, uint64_t length, uint64_t offset) = 0;

protected:
    T* array;
    uint64_t arraySize;
    uint64_t position;
    uint64_t* copiedCount;
};

template <class T>
class TypecastAndCopyDataConsumerStrategy1D final : public DataConsumerStrategy1D<T> {
public:
    using DataConsumerStrategy1D<T>::DataConsumerStrategy1D;

    uint64_t consumeRange(const signed char* data, uint64_t length, uint64_t offset) override {
        const uint64_t n =
            typecastAndCopy(data, length, offset, this->array, this->arraySize, this->position);
        *this->copiedCount += n;
        this->position += n;
        return n;
    }
};

extern template uint64_t typecastAndCopy<signed char>(const signed char*, uint64_t, uint64_t,
                                                      signed char*, uint64_t, uint64_t);
extern template class DataConsumerStrategy1D<signed char>;
extern template class TypecastAndCopyDataConsumerStrategy1D<signed char>;
extern template uint64_t typecastAndCopy<short>(const signed char*, uint64_t, uint64_t, short*,
                                                uint64_t, uint64_t);
extern template class DataConsumerStrategy1D<short>;
extern template class TypecastAndCopyDataConsumerStrategy1D<short>;

} // namespace hsaiMrecacq
