// The status record every layer carries: a 32-bit code and a JSON payload
// that says where the error was raised and what the translator needs.
//
// Plain data with a function pointer, so that it crosses library boundaries
// without a constructor and costs nothing until an error occurs.
#pragma once

#include <stdbool.h>
#include <stdint.h>

// The record itself is public: qverr_Status and qverr_ReallocateFn.
#include "qvK47API.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Static read-only description of one raise site.
typedef struct qverr_ErrorSite {
    const char* file;
    int32_t line;
    const char* component; ///< may be null
    const char* errorConstant;
} qverr_ErrorSite;

bool qverr_Status_defaultReallocate(qverr_Status* status, int32_t capacity);

static inline void qverr_Status_init(qverr_Status* status) {
    status->code = 0;
    status->capacity = 0;
    status->reallocate = qverr_Status_defaultReallocate;
    status->json = 0;
}

/// Releases the payload buffer (if any) through the record's callback.
void qverr_Status_release(qverr_Status* status);

/// Makes room for n more bytes; returns the closing brace of the top-level
/// object (creating "{}" when there is no buffer), or null.
char* qverr_Status_reserveJson(qverr_Status* status, uint32_t n);

/// Replaces the payload ("{}" for null); returns the text's last character.
char* qverr_Status_setJson(qverr_Status* status, const char* text);

/// Copies code (without precedence) and payload of other.
bool qverr_Status_copy(qverr_Status* status, const qverr_Status* other);

/// Precedence: 0 takes any code, a warning only an error, an error nothing.
/// A taken code resets an existing payload to "{}".
bool qverr_Status_setCode(qverr_Status* status, int32_t code);

bool qverr_Status_merge(qverr_Status* status, const qverr_Status* other, bool* ok);

/// Like merge, but takes over other's buffer when both use the same callback.
bool qverr_Status_mergeMove(qverr_Status* status, qverr_Status* other, bool* ok);

/// Doubles the buffer; returns the insertion point rebased, or null.
char* qverr_Status_growJson(qverr_Status* status, char* insertionPoint);

/// Grow function of the pair {qverr_Status_growCursor, record}.
char* qverr_Status_growCursor(char* insertionPoint, void* status);

char* qverr_Status_addStringMember(qverr_Status* status, char* insertionPoint, const char* key,
                                   const char* value);

/// Writes "file", "line" and (when the site names one) "component".
char* qverr_Status_addErrorSite(qverr_Status* status, char* insertionPoint,
                                const qverr_ErrorSite* site);

bool qverr_Status_setCodeWithContext(qverr_Status* status, int32_t code, const qverr_ErrorSite* site,
                                     bool* ok);

/// The way every error is raised: the payload becomes
/// {"error_constant":...,"file":...,"line":...,"component":...}.
bool qverr_Status_setCodeWithConstant(qverr_Status* status, int32_t code,
                                      const qverr_ErrorSite* site, bool* ok);

#ifdef __cplusplus
} // extern "C"

namespace qverr {

/// A status record that lives for one scope: starts at 0, releases its
/// payload at the end. For code that reports through records, not exceptions.
struct ScopedStatus {
    ScopedStatus() noexcept { qverr_Status_init(&record); }
    ~ScopedStatus() { qverr_Status_release(&record); }
    ScopedStatus(const ScopedStatus&) = delete;
    ScopedStatus& operator=(const ScopedStatus&) = delete;
    qverr_Status* get() noexcept { return &record; }
    int32_t code() const noexcept { return record.code; }
    qverr_Status record;
};

} // namespace qverr
#endif
