// Errors raised by the rules and builders of the settings graph.
//
// A refusal throws qverr::Exception whose payload names the raise site, the translator
// "mxlator_qvK47API" and the ordered usage entries the translator renders. The entry names,
// their order and the constant texts are read by the translator, so they are fixed.
//
//     using qvsdo::kRuleInvalidValue;
//     qvsdo::raiseRuleError(kRuleInvalidValue,
//                           QVSDO_RULE_SITE("qvsdo/builders/FetchBuilders", 40, kRuleInvalidValue),
//                           [&](qverr::ErrorPayload p) {
//                               p.addUsageAttribute(accessor)
//                                   .addUsageFloat(qverr::kUsageTypeInvalidValue, v)
//                                   .addUsageFloat(qverr::kUsageTypeMaxValue, max);
//                           });
#pragma once

#include <cstdint>
#include <utility>

#include "support/errorCodes.h"
#include "support/exception.h"

namespace qvsdo {

/// A status code and the text the payload quotes as its "error_constant".
struct RuleError {
    std::int32_t code;
    const char* constant;
};

/// A value outside its range or not among its allowed values.
inline constexpr RuleError kRuleInvalidValue{qverr::code(0xBFFA0010),
                                             "(((-2147483647L-1) + 0x3FFA0000L) + 0x10)"};
/// An identifier aliased to itself.
inline constexpr RuleError kRuleBadSelector{qverr::code(0xBFFA000F),
                                            "(((-2147483647L-1) + 0x3FFA0000L) + 0x0F)"};
/// The requested records do not fit the onboard memory.
inline constexpr RuleError kRuleRecordsDoNotFit{
    qverr::code(0xBFFA4003), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 3L)"};
/// Vertical range above the largest available range.
inline constexpr RuleError kRuleVerticalRangeTooLarge{
    qverr::code(0xBFFA4074), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 116L)"};
/// Vertical offset beyond the allowed offset.
inline constexpr RuleError kRuleVerticalOffsetTooLarge{
    qverr::code(0xBFFA4075), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 117L)"};
/// A synchronisation text setting that cannot be used.
inline constexpr RuleError kRuleInvalidSynxSetting{
    qverr::code(0xBFFA40B8), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 184L)"};
/// Reference clock source not allowed with the chosen sample clock source.
inline constexpr RuleError kRuleInvalidRefClkSrcGivenSampClkSrc{
    qverr::code(0xBFFA90B1), "qvmxl::kErrorInvalidRefClkSrcGivenSampClkSrc"};
/// A value the device cannot take (slopes, polarities, vertical values).
inline constexpr RuleError kRuleInvalidAttributeValue{qverr::code(0xBFFA9126),
                                                      "qvmxl::kErrorInvalidAttributeValue"};
/// Internal inconsistency; raised with one comment entry.
inline constexpr RuleError kRuleSoftwareFault{qverr::code(0xBFFA9178),
                                              "qvmxl::kErrorSoftwareFault"};

// Comments of kRuleSoftwareFault.
inline constexpr const char* kCommentVectorSizesDoNotMatch =
    "Vector sizes do not match in mapDesired";
inline constexpr const char* kCommentInvalidTimeQualifierCondition =
    "Invalid time qualifier condition";
inline constexpr const char* kCommentSelectorOutOfBounds = "'at()' out of bounds";

/// Throws the error with its site; when the code is taken, names the translator and calls
/// fill(qverr::ErrorPayload) to append the entries. A code of 0 throws an exception that
/// holds neither code nor payload.
template <class Fill>
[[noreturn]] void raiseRuleError(std::int32_t code, const qverr_ErrorSite* site, Fill&& fill) {
    qverr::raiseWith(code, site, qverr::kTranslatorQvK47API, std::forward<Fill>(fill));
}

template <class Fill>
[[noreturn]] void raiseRuleError(const RuleError& error, const qverr_ErrorSite* site, Fill&& fill) {
    raiseRuleError(error.code, site, std::forward<Fill>(fill));
}

} // namespace qvsdo

/// Static raise site of a rule: the file as the payload names it (without extension), the
/// line, and the constant text of a qvsdo::RuleError.
#define QVSDO_RULE_SITE(file, line, error)                                                         \
    ([]() noexcept -> const qverr_ErrorSite* {                                                     \
        static const qverr_ErrorSite qvsdoRuleSite_{(file), (line), QV_COMPONENT_NAME,             \
                                                    (error).constant};                             \
        return &qvsdoRuleSite_;                                                                    \
    }())
