/*
 * Produces message text for a status record by rendering it and, on failure, rendering again with
 * fewer parts. qvmxlate_translateStatus provides a session, qvmxlate_translateStatusInSession
 * turns away calls with nothing to translate, and qvmxlate_translateWithFallback runs the
 * attempts. The caller's status steers the chain: a negative code in it starts the next attempt,
 * so it has to be cleared in between.
 */
#include "qvxlatorclient/translateStatus.h"

#include <cstring>

#include "qvxlatorclient/KeptTranslators.h"
#include "qvxlatorclient/Session.h"
#include "qvxlatorclient/json1.h"
#include "support/exception.h"

namespace {

bool failed(const qverr_Status* status) { return status->code < 0; }

using TranslateFn = void (*)(qvxlator::Session*, const qverr_Status*, uint32_t, uint32_t,
                             qvhtl::String&, qverr_Status*);

// Clears the code, the payload and any partial text, so the next attempt neither looks failed from
// the start nor appends to leftovers.
void reset(qverr_Status* status, qvhtl::String& work) {
    status->code = 0;
    qverr_Status_setJson(status, nullptr);
    work.erase(0, work.size());
}

void qvmxlate_translateWithFallback(qvxlator::Session* session, TranslateFn translate,
                                    const qverr_Status* record, uint32_t language, uint32_t flags,
                                    qvhtl::String& out, qverr_Status* status) {
    qvhtl::String work;
    translate(session, record, language, flags, work, status);
    if ((flags & qvxlator_kFlagNested) != 0 && failed(status)) {
        reset(status, work);
        // The other bits stay: 0x4000000A is tried again as 0x40000002. Without bit 0 in the flags
        // this is the last attempt.
        translate(session, record, language, flags & ~uint32_t{qvxlator_kFlagNested}, work,
                  status);
    }
    if ((flags & qvxlator_kFlagStatic) != 0 && failed(status)) {
        reset(status, work);
        // Passes the static bit alone, so a request of 0x40000003 loses its dynamic items here.
        translate(session, record, language, qvxlator_kFlagStatic, work, status);
        if (failed(status)) {
            // The bare code: a payload that names no translator reaches the
            // default one.
            reset(status, work);
            // A fresh record carries over just the code, which leaves the caller's record
            // unchanged.
            qverr::ScopedStatus statusin;
            qverr_Status_setCodeWithConstant(statusin.get(), record->code,
                                             QVERR_SITE(statusin.code), nullptr);
            translate(session, statusin.get(), language, qvxlator_kFlagStatic, work, status);
        }
    }
    // Attempts write to work, so out receives the text of the last one and nothing from those
    // before it.
    out.assignRange(work.c_str(), work.size(), status);
    if (failed(status)) {
        // The failure is shown where the text would be; the caller's status
        // keeps it, so the appends report into a record of their own.
        qverr::ScopedStatus own;
        if (!out.empty()) {
            static constexpr char kBlankLine[] = "\n\n";
            out.append(kBlankLine, kBlankLine + 2, own.get());
        }
        const char* payload = status->json != nullptr ? status->json : "{}";
        out.append(payload, payload + std::strlen(payload), own.get());
    }
}

} // namespace

void qvmxlate_translateStatus(const qverr_Status* record, uint32_t language, uint32_t flags,
                              qvhtl::String& out, qverr_Status* status) noexcept {
    // A kept set is borrowed by a session on the stack; otherwise a session is created for this
    // call and destroyed after it.
    if (qvxlator::KeptTranslators* kept = qvxlator::KeptTranslators::ofThisThread()) {
        qvxlator::Session session(kept);
        qvmxlate_translateStatusInSession(&session, record, language, flags, out, status);
        return;
    }
    qvxlator::Session* session = qvxlatorclient_createSession(status);
    qvmxlate_translateStatusInSession(session, record, language, flags, out, status);
    qvxlatorclient_destroySession(session);
}

void qvmxlate_translateStatusInSession(qvxlator::Session* session, const qverr_Status* record,
                                       uint32_t language, uint32_t flags, qvhtl::String& out,
                                       qverr_Status* status) noexcept {
    if (session != nullptr && record->code != 0 && !failed(status)) {
        qvmxlate_translateWithFallback(session, qvxlator::json1::translateErrStatusToRawText,
                                       record, language, flags, out, status);
    }
}
