/*
 * Turns a code, a raise site and optional entries into a thrown error. The raise functions hand a
 * callback to the raiseHardwareError template, which appends the entries; the require functions
 * return normally when the value is acceptable. raiseHardwareErrorWithMember() builds its
 * exception directly, because its text is a top-level member and not an entry.
 */
#include "hardware/HardwareErrors.h"

#include <cmath>

#include "support/xlator/payloadWriter.h"

namespace qvK47API {

void raiseHardwareError(std::int32_t code, const qverr_ErrorSite* site) {
    raiseHardwareError(code, site, [](const qverr::ErrorPayload&) {});
}

void raiseHardwareErrorWithComment(std::int32_t code, const qverr_ErrorSite* site,
                                   const char* comment) {
    raiseHardwareError(code, site,
                       [&](const qverr::ErrorPayload& p) { return p.addComment(comment); });
}

void raiseInvalidArgument(const char* parameter, const char* comment) {
    raiseHardwareError(kErrorInvalidParameter.code,
                       QV_HARDWARE_SITE(kHardwareSource, kCalArgumentLine,
                                        kErrorInvalidParameter.constant),
                       [&](const qverr::ErrorPayload& p) {
                           // Each add call returns the payload to continue with, so the name entry
                           // comes before any comment.
                           const qverr::ErrorPayload named =
                               p.addUsageString(qverr::kUsageTypeParameterName, parameter);
                           return comment == nullptr ? named : named.addComment(comment);
                       });
}

void requireFiniteArgument(const char* parameter, double value) {
    // Catches NaN too, which an ordinary range comparison can let through.
    if (!std::isfinite(value)) {
        raiseInvalidArgument(parameter);
    }
}

void requireFittingArgument(const char* parameter, std::uint32_t value, std::uint32_t largest) {
    // The limit itself is accepted: with 65535 as the largest, 65535 passes and 65536 raises.
    if (value > largest) {
        raiseHardwareError(kErrorValueOutOfRange.code,
                           QV_HARDWARE_SITE(kHardwareSource, kCalValueRangeLine,
                                            kErrorValueOutOfRange.constant),
                           [&](const qverr::ErrorPayload& p) {
                               return p.addUsageString(qverr::kUsageTypeParameterName, parameter)
                                   .addUsageUint32(qverr::kUsageTypeInvalidValue, value)
                                   .addUsageUint32(qverr::kUsageTypeMaxValue, largest);
                           });
    }
}

void raiseHardwareErrorWithMember(std::int32_t code, const qverr_ErrorSite* site,
                                  const char* member, const char* text) {
    qverr::Exception error;
    // The translator is attached only when the writer is active, and a failure to attach it is
    // ignored.
    if (qvxlator::PayloadWriter::raise(&error.status, code, site).string(member, text).active()) {
        (void)qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &error.status);
    }
    // Reached in either case, so the caller gets an exception even without the member text.
    throw error;
}

} // namespace qvK47API
