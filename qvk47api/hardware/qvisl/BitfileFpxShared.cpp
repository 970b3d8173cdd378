/*
 * Attaches to an FPGA session opened elsewhere: the constructor rejects a bad handle, then reads
 * the signature, and later look-ups reuse the stored session. Library result codes go through one
 * helper that turns failures into exceptions.
 */
#include "hardware/qvisl/BitfileFpxShared.h"

#include "hardware/QvFpgaDll.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "support/component.h"
#include "support/exception.h"

namespace qvisl {
namespace {

// The caller passes its own line, so the error site names the library call that failed, not this
// helper.
void throwIfFailed(std::int32_t result, std::int64_t line) {
    nQVAPALS100::tStatus status;
    status.setCode(result, qvsupport::componentName(), kBitfileSource, line);
    qvK47API::throwIfApalStatusFailed(status);
}

} // namespace

BitfileFpxShared::BitfileFpxShared(std::uint32_t session) : session_(session) {
    if ((session & kInvalidHandleBit) != 0) {
        static const qverr_ErrorSite site{kBitfileSource, __LINE__, QV_COMPONENT_NAME,
                                          kErrorInvalidFpxHandleConstant};
        qverr::Exception error;
        // The reason text is added only when this call returns true; the exception is thrown
        // either way.
        if (qverr_Status_setCodeWithConstant(&error.status, kErrorInvalidFpxHandle, &site,
                                             nullptr)) {
            char* at = qverr_Status_reserveJson(&error.status, 0);
            qverr_Status_addStringMember(&error.status, at, kInvalidHandleKey,
                                         kInvalidHandleReason);
        }
        throw error;
    }
    std::size_t count = kSignatureWords;
    throwIfFailed(QvFpgaDll_GetBitfileSignature(session_, signature_, &count), __LINE__);
}

std::uint32_t BitfileFpxShared::findResource(const char* name, std::int32_t kind) {
    std::uint32_t index = 0;
    // Both bounds are inclusive: kinds 36 and 71 search the FIFOs, 35 and 72 the registers.
    const bool isFifo = kind >= kFirstFifoKind && kind <= kLastFifoKind;
    const std::int32_t result =
        isFifo ? QvFpgaDll_FindFifoPrivate(session_, name, QVFPGADLL_ANY_RESOURCE, &index)
               : QvFpgaDll_FindRegisterPrivate(session_, name, QVFPGADLL_ANY_RESOURCE, &index);
    throwIfFailed(result, __LINE__);
    return index;
}

} // namespace qvisl
