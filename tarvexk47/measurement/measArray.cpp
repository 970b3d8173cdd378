/*
 * Owns one aligned sample buffer and moves it between arrays by pointer, without copying samples.
 * data and capacity change together, while release and allocate leave count alone, so it can be
 * stale after either.
 */
#include "measurement/measArray.h"

#include <algorithm>
#include <utility>

#include "measurement/dsp/dspArrays.h"
#include "measurement/measCodes.h"

measArray::~measArray() { dspFreeAligned(data); }

bool measArray::sameLayout(const measArray& other) const {
    return xIncrement == other.xIncrement && count == other.count && initialX == other.initialX;
}

void measArray::copyFrom(measArray& other) {
    // Without this test, self-assignment would free the buffer and then keep its dangling pointer.
    if (&other == this) return;
    dspFreeAligned(data);
    data = std::exchange(other.data, nullptr);
    xIncrement = other.xIncrement;
    initialX = other.initialX;
    count = std::exchange(other.count, 0);
    capacity = std::exchange(other.capacity, 0);
}

double* measArray::at(std::uint32_t i) { return data + i; }

void measArray::release() {
    dspFreeAligned(data);
    data = nullptr;
    capacity = 0;
}

std::uint32_t measArray::allocate(std::uint32_t n) {
    // Widened first because 10 * n overflows 32 bits above n = 429496729. For n = 1000 the limit
    // is 100000, so a buffer of 200000 is replaced.
    const std::uint64_t limit = std::max<std::uint64_t>(100000, 10 * std::uint64_t{n});
    if (data != nullptr && capacity >= n && capacity <= limit) return measCode::kSuccess;
    // Old samples are lost here, even if the allocation then fails.
    release();
    if (n == 0) return measCode::kSuccess;
    // On a cache line: the transforms and the vector loops run slower on arrays off one.
    data = dspAllocateAligned(n);
    if (data == nullptr) return measCode::kOutOfMemory;
    capacity = n;
    return measCode::kSuccess;
}

void measArray::swap(measArray& other) {
    std::swap(data, other.data);
    std::swap(xIncrement, other.xIncrement);
    std::swap(initialX, other.initialX);
    std::swap(count, other.count);
    std::swap(capacity, other.capacity);
}
