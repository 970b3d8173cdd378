/*
 * Raises the errors of attribute handling, each with its code, its site and the plug-in's
 * translator name. Callers pass plain values, and a lambda adds them to the payload as usages, so
 * that a message can name the attribute or channel concerned.
 */
#include "impexp/importexport/AttributeErrors.h"

#include "impexp/importexport/ImpExpErrors.h"
#include "support/exception.h"

namespace impexp {

void raiseAttributeNotFound(ViAttr id) {
    // The site is static so that its address stays valid after the exception has left this
    // function. Its last text spells the code as an expression: -2147483648 + 0x3FFA0000 is
    // 0xBFFA0000, and 0x0C more gives 0xBFFA000C.
    static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                      "(((-2147483647L-1) + 0x3FFA0000L) + 0x0C)"};
    qverr::raiseWith(
        IVI_ERROR_INVALID_ATTRIBUTE, &site, qverr::kTranslatorTarvex,
        [&](qverr::ErrorPayload p) { (void)p.addUsageUint32(kUsageTypeAttributeId, id); });
}

void raiseUnknownChannel(ViAttr id, const std::string& channel) {
    static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                      "(((-2147483647L-1) + 0x3FFA0000L) + 0x20)"};
    qverr::raiseWith(IVI_ERROR_UNKNOWN_CHANNEL_NAME, &site, qverr::kTranslatorTarvex,
                     [&](qverr::ErrorPayload p) {
                         (void)p.addUsageUint32(kUsageTypeAttributeId, id)
                             .addUsageString(kUsageTypeChannelName, channel);
                     });
}

// Carries the same two usages as raiseUnknownChannel, so the code tells the two apart: 0xBFFA0046
// by the site text here, 0xBFFA0020 there.
void raiseChannelNotValid(ViAttr id, const std::string& channel) {
    static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                      "(((-2147483647L-1) + 0x3FFA0000L) + 0x46)"};
    qverr::raiseWith(kErrorChannelNotValidForAttribute, &site, qverr::kTranslatorTarvex,
                     [&](qverr::ErrorPayload p) {
                         (void)p.addUsageUint32(kUsageTypeAttributeId, id)
                             .addUsageString(kUsageTypeChannelName, channel);
                     });
}

// Takes no attribute, so the payload gets a fixed comment in place of usages.
void raiseUnknownFacadeType() {
    QVERR_RAISE_DETAILS(qvmxl::kErrorSoftwareFault, qverr::kTranslatorTarvex,
                        [](qverr::ErrorPayload p) {
                            (void)p.addComment("Unknown type when creating attribute facade!");
                        });
}

void raiseTextWithNul(ViAttr id, const std::string& channel, const std::string& place) {
    static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                      "ivierrors::ERR_INVALID_VALUE"};
    qverr::raiseWith(IVI_ERROR_INVALID_VALUE, &site, qverr::kTranslatorTarvex,
                     [&](qverr::ErrorPayload p) {
                         (void)p.addUsageUint32(kUsageTypeAttributeId, id)
                             .addUsageString(kUsageTypeChannelName, channel)
                             .addUsageString(kUsageTypeAttributeConfigurationEntry, place);
                     });
}

// Shares its code and site text with raiseTextWithNul, but adds the attribute's id alone, without
// a channel or a place.
void raiseValueWithoutJSONForm(ViAttr id) {
    static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                      "ivierrors::ERR_INVALID_VALUE"};
    qverr::raiseWith(
        IVI_ERROR_INVALID_VALUE, &site, qverr::kTranslatorTarvex,
        [&](qverr::ErrorPayload p) { (void)p.addUsageUint32(kUsageTypeAttributeId, id); });
}

} // namespace impexp
