/*
 * Raises the errors of the fetch code and explicitly instantiates DataConsumer for six pairs of
 * sample type and modifier. Both raisers pass qverr a status code plus a static site record
 * holding file, line, component and a name. One has a fixed code, while the other looks up the
 * record by status.
 */
#include "qvsdo/fetch/DataConsumer.h"

#include "support/errorCodes.h"
#include "support/exception.h"
#include "support/qvapal_status.h"

namespace qvsdo {

namespace {

constexpr const char* kFile = "qvsdo/fetch/DataConsumer";

struct KernelSite {
    int32_t code;
    qverr_ErrorSite site;
};

} // namespace

namespace fetch_errors {

void raiseOffsetBeyondPiece() {
    static const qverr_ErrorSite site{kFile, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_invalidParameter"};
    qverr::raiseWithDebugText(static_cast<int32_t>(qvapalerr_invalidParameter), &site,
                              "qvsdo_debug", "strategy array offset is greater than array size");
}

void raiseConversionStatus(int32_t status) {
    // Static storage keeps the chosen record valid after this function is left, since only its
    // address is passed on.
    static const KernelSite sites[] = {
        {qvdatamanip::kErrorIndexOutOfRange,
         {kFile, __LINE__, QV_COMPONENT_NAME, "qvdatamanip::kErrorIndexOutOfRange"}},
        {qvdatamanip::kErrorModifierTableTooShort,
         {kFile, __LINE__, QV_COMPONENT_NAME, "qvdatamanip::kErrorModifierTableTooShort"}},
        {qvdatamanip::kErrorNullPointer,
         {kFile, __LINE__, QV_COMPONENT_NAME, "qvdatamanip::kErrorNullPointer"}},
        {qvdatamanip::kErrorInvalidSampleWidth,
         {kFile, __LINE__, QV_COMPONENT_NAME, "qvdatamanip::kErrorInvalidSampleWidth"}},
        {qvdatamanip::kErrorZeroStep,
         {kFile, __LINE__, QV_COMPONENT_NAME, "qvdatamanip::kErrorZeroStep"}},
    };
    static const qverr_ErrorSite other{kFile, __LINE__, QV_COMPONENT_NAME, "status"};
    // Starting from the fallback means the pointer is never null: an unlisted status is still
    // raised with its own value, but labelled "status".
    const qverr_ErrorSite* site = &other;
    for (const KernelSite& s : sites) {
        if (s.code == status)
            site = &s.site;
    }
    // The empty callback leaves the payload untouched, so no debug text is added here.
    qverr::raiseWith(status, site, qverr::kTranslatorQvK47API, [](qverr::ErrorPayload) {});
}

} // namespace fetch_errors

template class DataConsumer<signed char, qvdatamanip::StaticCastModifier>;
template class DataConsumer<signed char, RightShiftModifier>;
template class DataConsumer<short, qvdatamanip::StaticCastModifier>;
template class DataConsumer<short, LeftShiftModifier>;
template class DataConsumer<int, LeftShiftModifier>;
template class DataConsumer<double, ChannelScaling>;

} // namespace qvsdo
