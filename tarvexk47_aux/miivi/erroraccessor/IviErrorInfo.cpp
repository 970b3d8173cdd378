#include "miivi/erroraccessor/IviErrorInfo.h"

#include <cstring>

#include "miivi/erroraccessor/AuxErrors.h"
#include "support/utf8.h"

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
        // Readers with 1024-byte buffers see the text end here. Whole
        // characters become full stops, byte for byte: the text keeps its
        // length and stays UTF-8.
        char* const data = text.data();
        const std::size_t from = qvsstutf8::boundedPrefixLength(data, text.length(), 1020);
        std::size_t to = 1023;
        while (to < text.length() && (static_cast<unsigned char>(data[to]) & 0xC0) == 0x80)
            ++to;
        std::memset(data + from, '.', to - from);
    }
    static_cast<void>(wrapper.setErrorInfo(VI_FALSE, status->code, 0, elaboration, 1));
}

} // namespace miivi
