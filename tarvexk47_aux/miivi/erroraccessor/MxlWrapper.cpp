/*
 * Hands status translation straight to the translator client and leaves error codes as they are;
 * both methods are virtual, so a derived class can replace either.
 */
#include "miivi/erroraccessor/MxlWrapper.h"

#include "qvxlatorclient/translateStatus.h"

namespace miivi {

void MxlWrapper::translate(const qverr_Status* record, std::int32_t language,
                           std::uint32_t kindFlags, qvhtl::String& out,
                           qverr_Status* status) const {
    qvmxlate_translateStatus(record, static_cast<std::uint32_t>(language), kindFlags, out, status);
}

void MxlWrapper::mapErrorCode(qverr_Status*) const {}

} // namespace miivi
