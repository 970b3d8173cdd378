/*
 * Supplies the out-of-line half of the flat-array consumers: the functions that throw with fixed
 * debug texts, the copy loop, and the instantiations for signed char and short. A consumer passes
 * its stored write position to the loop and advances it by the returned count, so successive
 * pieces land one after another in the array.
 */
#include "hsaiMrecacq/DataConsumerStrategy.h"

#include "qvdatamanip/DataManipErrors.h"
#include "support/exception.h"
#include "support/qvapal_status.h"

namespace hsaiMrecacq {

namespace {

constexpr const char* kFile = "hsaiMrecacq/DataConsumerStrategy";
constexpr const char* kDebugKey = "qvmrecacq_debug";

} // namespace

void raiseStrategyArrayOffset() {
    // Static, so the address passed to the raise call stays valid after the throw has unwound this
    // function.
    static const qverr_ErrorSite site{kFile, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_invalidParameter"};
    qverr::raiseWithDebugText(static_cast<int32_t>(qvapalerr_invalidParameter), &site, kDebugKey,
                              "strategy array offset is greater than array size");
}

void raiseNoNextBuffer() {
    static const qverr_ErrorSite site{kFile, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_featureUnsupported"};
    qverr::raiseWithDebugText(static_cast<int32_t>(qvapalerr_featureUnsupported), &site, kDebugKey,
                              "1D array strategies have no buffer to move to next");
}

void raiseDataManipError(int32_t status) {
    static const qverr_ErrorSite nullSite{kFile, __LINE__, QV_COMPONENT_NAME,
                                          "qvdatamanip::kErrorNullPointer"};
    static const qverr_ErrorSite rangeSite{kFile, __LINE__, QV_COMPONENT_NAME,
                                           "qvdatamanip::kErrorIndexOutOfRange"};
    // Any status other than the null-pointer one is reported with the index site; the status
    // itself is passed on unchanged.
    qverr::raiseWithDebugText(status,
                              status == qvdatamanip::kErrorNullPointer ? &nullSite : &rangeSite,
                              kDebugKey, "data manip error");
}

template <class T>
uint64_t typecastAndCopy(const signed char* source, uint64_t sourceLength, uint64_t sourceOffset,
                         T* destination, uint64_t destinationSize, uint64_t destinationIndex) {
    if (source == nullptr)
        raiseDataManipError(qvdatamanip::kErrorNullPointer);
    // An offset equal to the length passes and copies nothing. Both range checks must come before
    // the subtractions below, whose unsigned results would otherwise wrap to huge counts.
    if (sourceOffset > sourceLength)
        raiseDataManipError(qvdatamanip::kErrorIndexOutOfRange);
    if (destination == nullptr)
        raiseDataManipError(qvdatamanip::kErrorNullPointer);
    if (destinationIndex > destinationSize)
        raiseDataManipError(qvdatamanip::kErrorIndexOutOfRange);
    // The shorter remainder wins: source length 10 at offset 4 leaves 6, destination size 8 at
    // index 5 leaves 3, so 3 elements are copied.
    const uint64_t n = std::min(sourceLength - sourceOffset, destinationSize - destinationIndex);
    const signed char* from = source + sourceOffset;
    T* to = destination + destinationIndex;
    for (uint64_t i = 0; i < n; ++i)
        to[i] = static_cast<T>(from[i]);
    return n;
}

template uint64_t typecastAndCopy<signed char>(const signed char*, uint64_t, uint64_t, signed char*,
                                               uint64_t, uint64_t);
// Pairs with the extern template declarations in the header; a further element type needs both.
template class DataConsumerStrategy1D<signed char>;
template class TypecastAndCopyDataConsumerStrategy1D<signed char>;
template uint64_t typecastAndCopy<short>(const signed char*, uint64_t, uint64_t, short*, uint64_t,
                                         uint64_t);
template class DataConsumerStrategy1D<short>;
template class TypecastAndCopyDataConsumerStrategy1D<short>;

} // namespace hsaiMrecacq
