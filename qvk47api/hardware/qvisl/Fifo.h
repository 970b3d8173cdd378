// A DMA FIFO of the running bitfile as the acquisition engine uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/qvapal_status.h"

namespace qvisl {

/// Operations take the caller's status last, do nothing once it holds an
/// error (getters then return 0) and never throw. Counts and depths are in
/// elements, time-outs in milliseconds.
template <class T> class Fifo {
public:
    virtual ~Fifo() = default;
    virtual void read(T* data, std::size_t count, std::uint32_t timeout,
                      std::size_t* elementsRemaining, nQVAPALS100::tStatus& status) = 0;
    virtual void write(const T* data, std::size_t count, std::uint32_t timeout,
                       std::size_t* emptyElementsRemaining, nQVAPALS100::tStatus& status) = 0;
    virtual void configure(std::size_t requestedDepth, std::size_t* actualDepth,
                           nQVAPALS100::tStatus& status) = 0;
    /// Stop, then start unless the stop failed (a warning does not stop it).
    virtual void restart(nQVAPALS100::tStatus& status) = 0;
    virtual void start(nQVAPALS100::tStatus& status) = 0;
    virtual void stop(nQVAPALS100::tStatus& status) = 0;
    /// Elements in place in the FIFO's host buffer, released oldest first.
    virtual void acquireReadElements(T** elements, std::size_t count, std::uint32_t timeout,
                                     std::size_t* elementsAcquired, std::size_t* elementsRemaining,
                                     nQVAPALS100::tStatus& status) = 0;
    virtual void acquireWriteElements(T** elements, std::size_t count, std::uint32_t timeout,
                                      std::size_t* elementsAcquired, std::size_t* elementsRemaining,
                                      nQVAPALS100::tStatus& status) = 0;
    /// For FIFOs without in-place access: report -52002, call nothing.
    virtual void unsupportedAcquireRead(T** elements, std::size_t count, std::uint32_t timeout,
                                        std::size_t* elementsAcquired,
                                        std::size_t* elementsRemaining,
                                        nQVAPALS100::tStatus& status) = 0;
    virtual void unsupportedAcquireWrite(T** elements, std::size_t count, std::uint32_t timeout,
                                         std::size_t* elementsAcquired,
                                         std::size_t* elementsRemaining,
                                         nQVAPALS100::tStatus& status) = 0;
    virtual void releaseElements(std::size_t count, nQVAPALS100::tStatus& status) = 0;
    virtual std::uint32_t getPeerToPeerEndpoint(nQVAPALS100::tStatus& status) = 0;
    virtual void setPropertyI32(std::uint32_t property, std::int32_t value,
                                nQVAPALS100::tStatus& status) = 0;
    virtual void setPropertyU32(std::uint32_t property, std::uint32_t value,
                                nQVAPALS100::tStatus& status) = 0;
    virtual void setPropertyI64(std::uint32_t property, std::int64_t value,
                                nQVAPALS100::tStatus& status) = 0;
    virtual void setPropertyU64(std::uint32_t property, std::uint64_t value,
                                nQVAPALS100::tStatus& status) = 0;
    virtual void setPropertyPtr(std::uint32_t property, void* value,
                                nQVAPALS100::tStatus& status) = 0;
    virtual std::int32_t getPropertyI32(std::uint32_t property, nQVAPALS100::tStatus& status) = 0;
    virtual std::uint32_t getPropertyU32(std::uint32_t property, nQVAPALS100::tStatus& status) = 0;
    virtual std::int64_t getPropertyI64(std::uint32_t property, nQVAPALS100::tStatus& status) = 0;
    virtual std::uint64_t getPropertyU64(std::uint32_t property, nQVAPALS100::tStatus& status) = 0;
    virtual void* getPropertyPtr(std::uint32_t property, nQVAPALS100::tStatus& status) = 0;
    virtual void commitConfiguration(nQVAPALS100::tStatus& status) = 0;
};

} // namespace qvisl
