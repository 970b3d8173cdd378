/*
 * Turns each FIFO operation into one call of the FPGA library, or two for a restart, and notes the
 * outcome in the caller's status. A method wraps its library call in a lambda and hands it to
 * forward, or to fetch when a value comes back; both skip the lambda once the status is fatal and
 * otherwise pass its result to record. Where the element type matters, small overloads pick the U8
 * or U64 call. A series of operations can thus share one status, and the first error stops the
 * rest. The two unsupported acquires bypass the library and record an error directly.
 */
#include "hardware/qvisl/FifoFpgaHw.h"

#include "hardware/QvFpgaDll.h"
#include "hardware/qvisl/QvislErrors.h"
#include "support/component.h"

namespace qvisl {
namespace {

// Component and source are the same for every report made here, so the line alone tells one call
// site from another.
void record(nQVAPALS100::tStatus& status, std::int32_t result, std::int64_t line) {
    status.setCode(result, qvsupport::componentName(), kFifoSource, line);
}

// The library's element-typed calls for the two element types.
std::int32_t readFifo(std::uint32_t s, std::uint32_t f, unsigned char* d, std::size_t n,
                      std::uint32_t t, std::size_t* r) {
    return QvFpgaDll_ReadFifoU8(s, f, d, n, t, r);
}
// Overload resolution on the pointer type picks the library call, so the class template needs no
// branch on T. An element type that lacks one of these overloads fails to compile when the class
// is instantiated for it.
std::int32_t readFifo(std::uint32_t s, std::uint32_t f, unsigned long* d, std::size_t n,
                      std::uint32_t t, std::size_t* r) {
    return QvFpgaDll_ReadFifoU64(s, f, d, n, t, r);
}
std::int32_t writeFifo(std::uint32_t s, std::uint32_t f, const unsigned char* d, std::size_t n,
                       std::uint32_t t, std::size_t* r) {
    return QvFpgaDll_WriteFifoU8(s, f, d, n, t, r);
}
std::int32_t writeFifo(std::uint32_t s, std::uint32_t f, const unsigned long* d, std::size_t n,
                       std::uint32_t t, std::size_t* r) {
    return QvFpgaDll_WriteFifoU64(s, f, d, n, t, r);
}
// The acquire calls take a pointer to a pointer: the library hands back where the elements are
// instead of filling an array of the caller's. They also report two counts, acquired and
// remaining, where a plain read reports one.
std::int32_t acquireRead(std::uint32_t s, std::uint32_t f, unsigned char** e, std::size_t n,
                         std::uint32_t t, std::size_t* a, std::size_t* r) {
    return QvFpgaDll_AcquireFifoReadElementsU8(s, f, e, n, t, a, r);
}
std::int32_t acquireRead(std::uint32_t s, std::uint32_t f, unsigned long** e, std::size_t n,
                         std::uint32_t t, std::size_t* a, std::size_t* r) {
    return QvFpgaDll_AcquireFifoReadElementsU64(s, f, e, n, t, a, r);
}
std::int32_t acquireWrite(std::uint32_t s, std::uint32_t f, unsigned char** e, std::size_t n,
                          std::uint32_t t, std::size_t* a, std::size_t* r) {
    return QvFpgaDll_AcquireFifoWriteElementsU8(s, f, e, n, t, a, r);
}
std::int32_t acquireWrite(std::uint32_t s, std::uint32_t f, unsigned long** e, std::size_t n,
                          std::uint32_t t, std::size_t* a, std::size_t* r) {
    return QvFpgaDll_AcquireFifoWriteElementsU64(s, f, e, n, t, a, r);
}

// Every operation: nothing once the status holds an error, else one library
// call whose result is recorded; getters return their out value.
template <class Call> void forward(nQVAPALS100::tStatus& status, std::int64_t line, Call&& call) {
    // The test comes before the call, so a skipped operation leaves the caller's out parameters as
    // they were. The lambda runs before this function returns, which is why the methods may
    // capture their parameters by reference.
    if (!status.isFatal()) {
        record(status, call(), line);
    }
}

// Value cannot be deduced from the arguments, so callers name it, as in fetch<std::uint32_t>.
template <class Value, class Call>
Value fetch(nQVAPALS100::tStatus& status, std::int64_t line, Call&& call) {
    // Value-initialised so that a skipped call yields 0 or a null pointer. Callers need the status
    // to tell such a 0 from one the library delivered.
    Value value{};
    if (!status.isFatal()) {
        record(status, call(&value), line);
    }
    return value;
}

} // namespace

template <class T>
void FifoFpgaHw<T>::read(T* data, std::size_t count, std::uint32_t timeout,
                         std::size_t* elementsRemaining, nQVAPALS100::tStatus& status) {
    // __LINE__ has to be expanded in each method; inside forward it would give the same line for
    // every operation.
    forward(status, __LINE__,
            [&] { return readFifo(session_, fifo_, data, count, timeout, elementsRemaining); });
}

template <class T>
void FifoFpgaHw<T>::write(const T* data, std::size_t count, std::uint32_t timeout,
                          std::size_t* emptyElementsRemaining, nQVAPALS100::tStatus& status) {
    forward(status, __LINE__, [&] {
        return writeFifo(session_, fifo_, data, count, timeout, emptyElementsRemaining);
    });
}

template <class T>
void FifoFpgaHw<T>::configure(std::size_t requestedDepth, std::size_t* actualDepth,
                              nQVAPALS100::tStatus& status) {
    // The library alone writes actualDepth, which can differ from the depth requested.
    forward(status, __LINE__,
            [&] { return QvFpgaDll_ConfigureFifo2(session_, fifo_, requestedDepth, actualDepth); });
}

template <class T> void FifoFpgaHw<T>::restart(nQVAPALS100::tStatus& status) {
    // An error from the stop makes the status fatal, and the start below is then skipped. The two
    // calls pass different lines, so the status shows which of them failed.
    forward(status, __LINE__, [&] { return QvFpgaDll_StopFifo(session_, fifo_); });
    // A warning from the stop does not keep the FIFO from starting.
    forward(status, __LINE__, [&] { return QvFpgaDll_StartFifo(session_, fifo_); });
}

template <class T> void FifoFpgaHw<T>::start(nQVAPALS100::tStatus& status) {
    forward(status, __LINE__, [&] { return QvFpgaDll_StartFifo(session_, fifo_); });
}

template <class T> void FifoFpgaHw<T>::stop(nQVAPALS100::tStatus& status) {
    forward(status, __LINE__, [&] { return QvFpgaDll_StopFifo(session_, fifo_); });
}

template <class T>
void FifoFpgaHw<T>::acquireReadElements(T** elements, std::size_t count, std::uint32_t timeout,
                                        std::size_t* elementsAcquired,
                                        std::size_t* elementsRemaining,
                                        nQVAPALS100::tStatus& status) {
    // Neither the pointer nor the acquired count is kept in this object, so the caller has to
    // remember how many elements to hand to releaseElements.
    forward(status, __LINE__, [&] {
        return acquireRead(session_, fifo_, elements, count, timeout, elementsAcquired,
                           elementsRemaining);
    });
}

template <class T>
void FifoFpgaHw<T>::acquireWriteElements(T** elements, std::size_t count, std::uint32_t timeout,
                                         std::size_t* elementsAcquired,
                                         std::size_t* elementsRemaining,
                                         nQVAPALS100::tStatus& status) {
    forward(status, __LINE__, [&] {
        return acquireWrite(session_, fifo_, elements, count, timeout, elementsAcquired,
                            elementsRemaining);
    });
}

template <class T>
void FifoFpgaHw<T>::unsupportedAcquireRead(T**, std::size_t, std::uint32_t, std::size_t*,
                                           std::size_t*, nQVAPALS100::tStatus& status) {
    // No library call needs guarding here, so forward is not used. An error already in the status
    // survives, because a second one does not replace it.
    record(status, static_cast<std::int32_t>(qvapalerr_featureUnsupported), __LINE__);
}

template <class T>
void FifoFpgaHw<T>::unsupportedAcquireWrite(T**, std::size_t, std::uint32_t, std::size_t*,
                                            std::size_t*, nQVAPALS100::tStatus& status) {
    record(status, static_cast<std::int32_t>(qvapalerr_featureUnsupported), __LINE__);
}

template <class T>
void FifoFpgaHw<T>::releaseElements(std::size_t count, nQVAPALS100::tStatus& status) {
    // Elements are given back by count alone, without the pointer from the acquire, and the same
    // call serves read and write acquires.
    forward(status, __LINE__,
            [&] { return QvFpgaDll_ReleaseFifoElements(session_, fifo_, count); });
}

template <class T>
std::uint32_t FifoFpgaHw<T>::getPeerToPeerEndpoint(nQVAPALS100::tStatus& status) {
    // The pointer the lambda receives is the address of fetch's local value, valid only during the
    // call.
    return fetch<std::uint32_t>(status, __LINE__, [&](std::uint32_t* endpoint) {
        return QvFpgaDll_GetPeerToPeerFifoEndpoint(session_, fifo_, endpoint);
    });
}

template <class T>
void FifoFpgaHw<T>::setPropertyI32(std::uint32_t property, std::int32_t value,
                                   nQVAPALS100::tStatus& status) {
    // The typed setters differ only in the library call they name. Neither property number nor
    // value is converted or checked here, so the caller picks the setter that fits the property.
    forward(status, __LINE__,
            [&] { return QvFpgaDll_SetFifoPropertyI32(session_, fifo_, property, value); });
}

template <class T>
void FifoFpgaHw<T>::setPropertyU32(std::uint32_t property, std::uint32_t value,
                                   nQVAPALS100::tStatus& status) {
    forward(status, __LINE__,
            [&] { return QvFpgaDll_SetFifoPropertyU32(session_, fifo_, property, value); });
}

template <class T>
void FifoFpgaHw<T>::setPropertyI64(std::uint32_t property, std::int64_t value,
                                   nQVAPALS100::tStatus& status) {
    forward(status, __LINE__,
            [&] { return QvFpgaDll_SetFifoPropertyI64(session_, fifo_, property, value); });
}

template <class T>
void FifoFpgaHw<T>::setPropertyU64(std::uint32_t property, std::uint64_t value,
                                   nQVAPALS100::tStatus& status) {
    forward(status, __LINE__,
            [&] { return QvFpgaDll_SetFifoPropertyU64(session_, fifo_, property, value); });
}

template <class T>
void FifoFpgaHw<T>::setPropertyPtr(std::uint32_t property, void* value,
                                   nQVAPALS100::tStatus& status) {
    forward(status, __LINE__,
            [&] { return QvFpgaDll_SetFifoPropertyPtr(session_, fifo_, property, value); });
}

template <class T>
std::int32_t FifoFpgaHw<T>::getPropertyI32(std::uint32_t property, nQVAPALS100::tStatus& status) {
    return fetch<std::int32_t>(status, __LINE__, [&](std::int32_t* value) {
        return QvFpgaDll_GetFifoPropertyI32(session_, fifo_, property, value);
    });
}

template <class T>
std::uint32_t FifoFpgaHw<T>::getPropertyU32(std::uint32_t property, nQVAPALS100::tStatus& status) {
    return fetch<std::uint32_t>(status, __LINE__, [&](std::uint32_t* value) {
        return QvFpgaDll_GetFifoPropertyU32(session_, fifo_, property, value);
    });
}

template <class T>
std::int64_t FifoFpgaHw<T>::getPropertyI64(std::uint32_t property, nQVAPALS100::tStatus& status) {
    return fetch<std::int64_t>(status, __LINE__, [&](std::int64_t* value) {
        return QvFpgaDll_GetFifoPropertyI64(session_, fifo_, property, value);
    });
}

template <class T>
std::uint64_t FifoFpgaHw<T>::getPropertyU64(std::uint32_t property, nQVAPALS100::tStatus& status) {
    return fetch<std::uint64_t>(status, __LINE__, [&](std::uint64_t* value) {
        return QvFpgaDll_GetFifoPropertyU64(session_, fifo_, property, value);
    });
}

template <class T>
void* FifoFpgaHw<T>::getPropertyPtr(std::uint32_t property, nQVAPALS100::tStatus& status) {
    // With Value as void*, the lambda gets a void** to fill, and a skipped call returns a null
    // pointer.
    return fetch<void*>(status, __LINE__, [&](void** value) {
        return QvFpgaDll_GetFifoPropertyPtr(session_, fifo_, property, value);
    });
}

template <class T> void FifoFpgaHw<T>::commitConfiguration(nQVAPALS100::tStatus& status) {
    forward(status, __LINE__, [&] { return QvFpgaDll_CommitFifoConfiguration(session_, fifo_); });
}

// The member definitions live in this source file, so other sources link against these two
// instantiations, which the header declares extern. A further element type needs a line here, one
// in the header and its own overloads above.
template class FifoFpgaHw<unsigned char>;
template class FifoFpgaHw<unsigned long>;

} // namespace qvisl
