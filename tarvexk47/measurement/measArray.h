// Sample buffer of the measurement library: the fetched waveform, the result array of a
// measurement or the destination of an array result.
#pragma once

#include <cstdint>

class measArray {
public:
    /// Owned samples (null while there are none).
    double* data = nullptr;
    /// Seconds between samples, or the bin width or frequency step of a derived array.
    double xIncrement = 0.0;
    /// Position of the first sample (relative time, first bin centre or first frequency).
    double initialX = 0.0;
    /// Samples that are valid.
    std::uint32_t count = 0;
    /// Samples the buffer holds.
    std::uint32_t capacity = 0;

    measArray() = default;
    measArray(const measArray&) = delete;
    measArray& operator=(const measArray&) = delete;
    virtual ~measArray();

    /// True when xIncrement, count and initialX are equal (NaN is never equal).
    virtual bool sameLayout(const measArray& other) const;
    /// Takes over the five fields of `other`, its buffer included (no copy of the
    /// samples); `other` is left empty so that the buffer has one owner.
    virtual void copyFrom(measArray& other);
    /// Address of element i.
    virtual double* at(std::uint32_t i);
    /// Frees the buffer: data null, capacity 0.
    virtual void release();

    /// Makes room for n samples: the present buffer stays while capacity >= n and
    /// capacity <= max(100000, 10 n); otherwise it is freed and, for n > 0, exactly n
    /// samples are allocated. count is not changed. Returns 0, or 4 without memory.
    std::uint32_t allocate(std::uint32_t n);

    /// Exchanges all fields with `other`.
    void swap(measArray& other);
};
