#include "miivi/erroraccessor/IviErrorInfo.h"

#include "miivi/erroraccessor/AuxErrors.h"

namespace miivi {

void setIviErrorInfo(qverr_Status* status, IviWrapperInterface& wrapper, const MxlWrapper& mxl,
                     std::int32_t language, std::uint32_t kindFlags) noexcept {
    qverr::ScopedStatus own;
    if (status == nullptr)
        status = own.get();
    atat::translateException(status, auxExceptionCodes());
    mxl.mapErrorCode(status);
    qvhtl::String text;
    qverr::ScopedStatus translation;
    mxl.translate(status, language, kindFlags | 0x2u | 0x8u, text, translation.get());
    const char* elaboration = text.c_str();
    if (translation.code() < 0) {
        elaboration = "Could not retrieve error description.";
    } else if (text.length() > 1022) {
        // Readers with 1024-byte buffers see the text end here.
        text.data()[1020] = text.data()[1021] = text.data()[1022] = '.';
    }
    static_cast<void>(wrapper.setErrorInfo(VI_FALSE, status->code, 0, elaboration, 1));
}

} // namespace miivi
