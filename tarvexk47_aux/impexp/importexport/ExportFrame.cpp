#include "impexp/importexport/ExportFrame.h"

#include <cstdint>

#include "miivi/erroraccessor/IviErrorInfo.h"
#include "miivi/erroraccessor/MxlWrapper.h"

namespace impexp_auxTemplate {

namespace {
/// Text kinds the exports ask the translator for.
constexpr std::uint32_t kExportTextKinds = 0x40000000;
} // namespace

void reportException(qverr_Status* status, miivi::IviWrapperInterface& wrapper) noexcept {
    std::int32_t language = 0;
    try {
        language = getLanguageAccessor().getLanguage(wrapper);
    } catch (...) {
        // No accessor: the text is English; the error itself still counts.
    }
    const miivi::MxlWrapper mxl;
    miivi::setIviErrorInfo(status, wrapper, mxl, language, kExportTextKinds);
}

void reportExceptionForNoSession(qverr_Status* status) noexcept {
    miivi::IviWrapper noSession(0);
    reportException(status, noSession);
}

} // namespace impexp_auxTemplate
