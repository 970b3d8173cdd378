// A DMA FIFO of an FPGA session, reached through the FPGA interface library.
#pragma once

#include <cstdint>

#include "hardware/qvisl/Fifo.h"

namespace qvisl {

/// Forwards every operation to the library with the session and FIFO number
/// first and records the library's result in the status (component
/// "qvk47api", site "qvisl/FifoFpgaHw"): an error replaces a success or a
/// warning, a warning only a success. Getters return their out value also when
/// the library reported an error. Owns nothing. Instantiated for unsigned char
/// (U8 calls) and unsigned long (U64 calls).
template <class T> class FifoFpgaHw : public Fifo<T> {
public:
    FifoFpgaHw(std::uint32_t session, std::uint32_t fifo) noexcept
        : session_(session), fifo_(fifo) {}

    void read(T* data, std::size_t count, std::uint32_t timeout, std::size_t* elementsRemaining,
              nQVAPALS100::tStatus& status) override;
    void write(const T* data, std::size_t count, std::uint32_t timeout,
               std::size_t* emptyElementsRemaining, nQVAPALS100::tStatus& status) override;
    void configure(std::size_t requestedDepth, std::size_t* actualDepth,
                   nQVAPALS100::tStatus& status) override;
    void restart(nQVAPALS100::tStatus& status) override;
    void start(nQVAPALS100::tStatus& status) override;
    void stop(nQVAPALS100::tStatus& status) override;
    void acquireReadElements(T** elements, std::size_t count, std::uint32_t timeout,
                             std::size_t* elementsAcquired, std::size_t* elementsRemaining,
                             nQVAPALS100::tStatus& status) override;
    void acquireWriteElements(T** elements, std::size_t count, std::uint32_t timeout,
                              std::size_t* elementsAcquired, std::size_t* elementsRemaining,
                              nQVAPALS100::tStatus& status) override;
    void unsupportedAcquireRead(T** elements, std::size_t count, std::uint32_t timeout,
                                std::size_t* elementsAcquired, std::size_t* elementsRemaining,
                                nQVAPALS100::tStatus& status) override;
    void unsupportedAcquireWrite(T** elements, std::size_t count, std::uint32_t timeout,
                                 std::size_t* elementsAcquired, std::size_t* elementsRemaining,
                                 nQVAPALS100::tStatus& status) override;
    void releaseElements(std::size_t count, nQVAPALS100::tStatus& status) override;
    std::uint32_t getPeerToPeerEndpoint(nQVAPALS100::tStatus& status) override;
    void setPropertyI32(std::uint32_t property, std::int32_t value,
                        nQVAPALS100::tStatus& status) override;
    void setPropertyU32(std::uint32_t property, std::uint32_t value,
                        nQVAPALS100::tStatus& status) override;
    void setPropertyI64(std::uint32_t property, std::int64_t value,
                        nQVAPALS100::tStatus& status) override;
    void setPropertyU64(std::uint32_t property, std::uint64_t value,
                        nQVAPALS100::tStatus& status) override;
    void setPropertyPtr(std::uint32_t property, void* value, nQVAPALS100::tStatus& status) override;
    std::int32_t getPropertyI32(std::uint32_t property, nQVAPALS100::tStatus& status) override;
    std::uint32_t getPropertyU32(std::uint32_t property, nQVAPALS100::tStatus& status) override;
    std::int64_t getPropertyI64(std::uint32_t property, nQVAPALS100::tStatus& status) override;
    std::uint64_t getPropertyU64(std::uint32_t property, nQVAPALS100::tStatus& status) override;
    void* getPropertyPtr(std::uint32_t property, nQVAPALS100::tStatus& status) override;
    void commitConfiguration(nQVAPALS100::tStatus& status) override;

private:
    std::uint32_t session_;
    std::uint32_t fifo_;
};

extern template class FifoFpgaHw<unsigned char>;
extern template class FifoFpgaHw<unsigned long>;

} // namespace qvisl
