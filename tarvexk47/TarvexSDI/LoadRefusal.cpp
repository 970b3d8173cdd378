#include "TarvexSDI/LoadRefusal.h"

#include "TarvexSDI/SessionErrors.h"
#include "qvsidl/errorMessages.h"
#include "support/cLibraryLocks.h"
#include "support/exception.h"
#include "support/json.h"
#include "support/qvapal_status.h"

namespace {

// A load's failure (its path under "qvdynlib_debug") in a child that refuses
// every load that would call the loader: the child's refusal. Its cause sits
// only in the payload's debug part, which the translators leave out of the
// text, and without the translator manager there is no text of the payload.
bool isRefusedAfterFork(const qverr_Status* record) noexcept {
    if (record->code != qvapalerr_invalidParameter || record->json == nullptr ||
        !qvsupport::cLibraryLockLost(qvsupport::CLibraryLock::loader))
        return false;
    const char* debug = qvjson_findMember(record->json, "qvdynlib_debug");
    return debug != nullptr && qvjson_findMember(debug, "path") != nullptr;
}

} // namespace

namespace tarvexsdi {

void appendLoadRefusalCause(const qverr_Status* record, std::int32_t language,
                            qvhtl::String& text) noexcept {
    if (!isRefusedAfterFork(record))
        return;
    qverr::ScopedStatus status;
    qvhtl::String cause;
    qvsidl::messageText(kMessageLoadRefusedAfterFork, language,
                        QVERR_SITE(kMessageLoadRefusedAfterFork), cause, status.get());
    if (status.code() < 0 || cause.empty())
        return;
    if (!text.empty()) {
        static constexpr char kNewline[] = "\n";
        text.append(kNewline, kNewline + 1, status.get());
    }
    text.append(cause.begin(), cause.end(), status.get());
}

} // namespace tarvexsdi
