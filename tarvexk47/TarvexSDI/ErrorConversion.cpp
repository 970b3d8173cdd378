#include "TarvexSDI/ErrorConversion.h"

#include <cstring>

#include "TarvexCommon/UnreadRefusals.h"
#include "TarvexSDI/SessionErrors.h"
#include "qvmrecacq/EngineErrors.h"
#include "qvsidl/errorMessages.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"
#include "support/json.h"
#include "xlator/errorCodeMapping.h"

namespace {

constexpr ViStatus kErrorWrapped = static_cast<ViStatus>(0xBFFA4001);
// The warning that carries the device part's usage entry.
constexpr int32_t kDevicePartCode = 1;
constexpr int32_t kDescriptorSize = 256;

// Errors of the IVI driver range and of the engine's range stay as they are.
bool isForeignError(int32_t code) {
    const auto bits = static_cast<uint32_t>(code);
    return code < 0 && !(bits >= 0xBFFA0000u && bits <= 0xBFFAFFFFu) &&
           !(bits >= 0xBFFF0000u && bits <= 0xBFFFFFFFu);
}

// Puts the record's error under "nested_error" of a new 0xBFFA4001; false
// (record unchanged but for its "code" member) when a payload cannot grow.
bool wrap(qverr_Status* status) {
    const int32_t code = status->code;
    if (status->json == nullptr || qvjson_findMember(status->json, "code") == nullptr) {
        const qvjson_GrowCallback grow{qverr_Status_growCursor, status};
        if (qvjson_addIntMember(qverr_Status_reserveJson(status, 2), "code", code, &grow) ==
            nullptr) {
            return false;
        }
    }
    qverr::ScopedStatus outer;
    qverr_Status_setCodeWithConstant(outer.get(), kErrorWrapped, QVERR_SITE(kErrorWrapped), nullptr);
    const qvjson_GrowCallback grow{qverr_Status_growCursor, outer.get()};
    char* at = qvjson_beginArrayMember(qverr_Status_reserveJson(outer.get(), 2), "nested_error", &grow);
    const char* inner = status->json;
    if (qvjson_addRawMemberIndirect(at, nullptr, &inner, &grow) == nullptr) {
        return false;
    }
    status->code = 0;
    qverr_Status_setJson(status, nullptr);
    qverr_Status_mergeMove(status, outer.get(), nullptr);
    return true;
}

// Refusals of the device library whose reason is a term of the device's
// translator, which only the translator manager renders; ours renders the
// same terms in-process.
struct ReasonInDeviceTerms {
    int32_t code;
    const char* term;
    const qverr_ErrorSite* (*site)() noexcept;
};

constexpr ReasonInDeviceTerms kReasonsInDeviceTerms[] = {
    // A session a thread the fork did not copy left half changed.
    {tarvexsdi::kErrorNoSessionObject, qverr::kAuxTermSessionLeftHalfChangedAtFork,
     []() noexcept { return QVERR_SITE(tarvexsdi::kErrorNoSessionObject); }},
    // A fetch of a thread the fork did not copy left its request and data in the engine.
    {qvmrecacq::kErrorFetchStreamLost.code, qverr::kAuxTermFetchLeftAtFork,
     []() noexcept { return QVERR_SITE(qvmrecacq::kErrorFetchStreamLost); }},
};

const ReasonInDeviceTerms* reasonInDeviceTerms(const qverr_Status* status) {
    if (status->json == nullptr) {
        return nullptr;
    }
    for (const ReasonInDeviceTerms& reason : kReasonsInDeviceTerms) {
        if (status->code == reason.code && std::strstr(status->json, reason.term) != nullptr) {
            return &reason;
        }
    }
    return nullptr;
}

void sayInOurTerms(qverr_Status* status, const ReasonInDeviceTerms& reason) {
    status->code = 0;
    qverr_Status_setJson(status, nullptr);
    if (qverr_Status_setCodeWithConstant(status, reason.code, reason.site(), nullptr)) {
        // A payload that cannot grow keeps the code.
        static_cast<void>(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status)
                              .addElaboration(reason.term));
    }
}

bool isAscii(const char* text) {
    for (; *text != '\0'; ++text) {
        if (static_cast<unsigned char>(*text) >= 0x80) {
            return false;
        }
    }
    return true;
}

// "Device: <descriptor>" and a line feed, or nothing.
void appendDevicePart(ViSession vi, uint32_t language, qvhtl::String& out) {
    char descriptor[kDescriptorSize] = "";
    if (Ivi_GetAttributeViString(vi, VI_NULL, IVI_ATTR_RESOURCE_DESCRIPTOR, 0, kDescriptorSize,
                                 descriptor) != 0 ||
        !isAscii(descriptor)) {
        return;
    }
    qverr::ScopedStatus device;
    if (qverr_Status_setCodeWithConstant(device.get(), kDevicePartCode, QVERR_SITE(kDevicePartCode),
                                         nullptr)) {
        // A payload that cannot grow keeps the code; nothing else to do then.
        static_cast<void>(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, device.get())
                              .addUsageString("kUsageTypeDevice", descriptor));
    }
    qvhtl::String text;
    qverr::ScopedStatus failure;
    qvmxlate_translateStatus(device.get(), language, qvmxlate_kDynamicItems, text, failure.get());
    if (failure.code() >= 0) {
        out.append(text.begin(), text.end(), failure.get());
        static constexpr char kNewline[] = "\n";
        out.append(kNewline, kNewline + 1, failure.get());
    }
}

} // namespace

namespace tarvexsdi {

void mapStatusCode(qverr_Status* status) noexcept { status->code = qvmxl_mapErrorCode(status->code); }

ViStatus convertStatus(ViSession vi, qverr_Status* status) noexcept {
    if (status->code == 0) {
        return 0;
    }
    mapStatusCode(status);
    if (const ReasonInDeviceTerms* reason = reasonInDeviceTerms(status)) {
        sayInOurTerms(status, *reason);
    }
    if (isForeignError(status->code)) {
        wrap(status);
    }
    if (tarvexcommon::UnreadRefusals::active()) {
        Ivi_SetErrorInfo(vi, VI_FALSE, status->code, 0, VI_NULL);
        return status->code;
    }
    const auto lang = static_cast<uint32_t>(qvsidl::sessionLanguageOrEnglish(vi));

    qvhtl::String elaboration;
    appendDevicePart(vi, lang, elaboration);
    qvhtl::String text;
    qverr::ScopedStatus failure;
    qvmxlate_translateStatus(status, lang, qvmxlate_kDynamicAndNested, text, failure.get());
    if (failure.code() >= 0) {
        elaboration.append(text.begin(), text.end(), failure.get());
    }
    Ivi_SetErrorInfo(vi, VI_FALSE, status->code, 0,
                     elaboration.empty() ? VI_NULL : elaboration.c_str());
    return status->code;
}

} // namespace tarvexsdi
