/*
 * Turns refusals by the attribute strategies into errors that carry their details. A NaN or a
 * write to a read-only attribute raises a new exception, while addAttributeContext extends one
 * already in flight; both attribute paths append their usages through addAttributeUsage.
 */
#include "atat/Strategies.h"

namespace atat {

namespace {

const qverr_ErrorSite kNotANumberSite{"atat/ranges/NullRange", 78, QV_COMPONENT_NAME, "errorCode"};
const qverr_ErrorSite kReadOnlyBeforeSetSite{"atat/attributes/NotSettable", 62, QV_COMPONENT_NAME,
                                             "errorCode"};
const qverr_ErrorSite kReadOnlyAfterSetSite{"atat/attributes/NotSettable", 70, QV_COMPONENT_NAME,
                                            "errorCode"};

} // namespace

qverr::ErrorPayload addAttributeUsage(qverr::ErrorPayload payload, int32_t id, const char* channel) {
    // The usage is unsigned, so a negative id wraps: -1 is recorded as 4294967295.
    payload = payload.addUsageUint32(qverr::kUsageTypeAttributeIdentifier, static_cast<uint32_t>(id));
    if (channel && *channel) {
        payload = payload.addUsageString(qverr::kUsageTypeChannelName, channel);
    }
    return payload;
}

// FunctorGetter calls this while handling the exception and then rethrows it, so the details have
// to land in e.status itself; the returned payload is dropped.
void addAttributeContext(qverr::ExceptionBase& e, int32_t id, const char* channel) {
    if (e.status.code == 0) {
        return;
    }
    addAttributeUsage(qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &e.status), id,
                      channel);
}

namespace detail {

void throwNotANumber(int32_t code, double value) {
    qverr::raiseWith(code, &kNotANumberSite, qverr::kTranslatorQvK47API,
                     [value](qverr::ErrorPayload p) {
                         return p.addUsageFloat(qverr::kUsageTypeInvalidInput, value)
                             .addComment("The input value is not a number.");
                     });
}

void throwReadOnly(int32_t code, int32_t id, const char* channel, bool afterSet) {
    // NotSettable passes false from beforeSet and true from afterSet, so the site tells apart two
    // refusals with the same code.
    qverr::raiseWith(code, afterSet ? &kReadOnlyAfterSetSite : &kReadOnlyBeforeSetSite,
                     qverr::kTranslatorQvK47API,
                     [id, channel](qverr::ErrorPayload p) { addAttributeUsage(p, id, channel); });
}

} // namespace detail

} // namespace atat
