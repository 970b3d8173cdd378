/*
 * Appends a value to an error payload in the form that fits its C++ type, and supplies the raise
 * sites for rules that enforce a default. The throwing template in the header nests two such
 * calls, the desired value inside and the default outside, so each works on the payload the
 * previous one returned.
 */
#include "midt/builders/DefaultEnforcer.h"

namespace midt {
namespace internal {

// The attribute id stays unnamed here because only the enumeration template in the header uses it;
// taking it everywhere lets the template make the same call for each value type.
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage, std::int32_t,
                                  const std::string& value) {
    return p.addUsageString(usage, value);
}
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage, std::int32_t,
                                  int value) {
    return p.addUsageInt32(usage, value);
}
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage, std::int32_t,
                                  unsigned int value) {
    return p.addUsageUint32(usage, value);
}
// Needed beside the int overload: a long would otherwise convert equally well to several of the
// others, and the call would be ambiguous.
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage, std::int32_t,
                                  long value) {
    return p.addUsageInt64(usage, value);
}
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage, std::int32_t,
                                  unsigned long value) {
    return p.addUsageUint64(usage, value);
}
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage, std::int32_t,
                                  double value) {
    return p.addUsageFloat(usage, value);
}
qverr::ErrorPayload addUsageValue(const qverr::ErrorPayload& p, const char* usage, std::int32_t,
                                  bool value) {
    return p.addUsageBool(usage, value);
}

// The sites are function-local statics, so the returned pointer stays valid after the call and can
// be kept by an error.
const qverr_ErrorSite* defaultEnforcerSite(bool enumeration) noexcept {
    static const qverr_ErrorSite plain{"midt/builders/DefaultEnforcer", 24, QV_COMPONENT_NAME,
                                       "errorCode"};
    static const qverr_ErrorSite enumerated{"midt/builders/DefaultEnforcer", 40, QV_COMPONENT_NAME,
                                            "errorCode"};
    return enumeration ? &enumerated : &plain;
}

} // namespace internal
} // namespace midt
