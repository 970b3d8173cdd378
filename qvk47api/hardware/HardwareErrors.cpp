#include "hardware/HardwareErrors.h"

#include <cmath>
#include <limits>

#include "support/xlator/payloadWriter.h"

namespace qvK47API {
namespace {

/// A caller's time-out that waits without limit.
constexpr std::uint32_t kWaitForeverMilliseconds = 0xFFFFFFFFu;

} // namespace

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
                           const qverr::ErrorPayload named =
                               p.addUsageString(qverr::kUsageTypeParameterName, parameter);
                           return comment == nullptr ? named : named.addComment(comment);
                       });
}

void requireFiniteArgument(const char* parameter, double value) {
    if (!std::isfinite(value)) {
        raiseInvalidArgument(parameter);
    }
}

void requireFittingArgument(const char* parameter, std::uint32_t value, std::uint32_t largest,
                            const char* comment) {
    if (value > largest) {
        raiseHardwareError(kErrorValueOutOfRange.code,
                           QV_HARDWARE_SITE(kHardwareSource, kCalValueRangeLine,
                                            kErrorValueOutOfRange.constant),
                           [&](const qverr::ErrorPayload& p) {
                               const qverr::ErrorPayload named =
                                   p.addUsageString(qverr::kUsageTypeParameterName, parameter)
                                       .addUsageUint32(qverr::kUsageTypeInvalidValue, value)
                                       .addUsageUint32(qverr::kUsageTypeMaxValue, largest);
                               return comment == nullptr ? named : named.addComment(comment);
                           });
    }
}

std::int32_t timeoutArgument(const char* parameter, std::uint32_t milliseconds) {
    if (milliseconds == kWaitForeverMilliseconds) {
        return -1;
    }
    // Cast as it is, a larger value would turn negative: a time-out the engine refuses, or
    // takes as no wait at all.
    requireFittingArgument(parameter, milliseconds, std::numeric_limits<std::int32_t>::max(),
                           kMessageTimeoutMilliseconds);
    return static_cast<std::int32_t>(milliseconds);
}

void raiseHardwareErrorWithMember(std::int32_t code, const qverr_ErrorSite* site,
                                  const char* member, const char* text) {
    qverr::Exception error;
    if (qvxlator::PayloadWriter::raise(&error.status, code, site).string(member, text).active()) {
        (void)qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &error.status);
    }
    throw error;
}

} // namespace qvK47API
