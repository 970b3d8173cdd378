/*
 * Keeps an error code together with a JSON text describing it, and decides which code wins when
 * several are offered. Raising and merging go through one precedence test, and the payload is
 * filled only once the code has been taken. Payload memory comes from the record's own reallocate
 * callback. Writers work at a cursor that moves when the buffer grows, so each step must use the
 * cursor the previous one returned. When raising or merging runs out of memory, the code is still
 * set and ok reports the loss.
 */
#include "support/status.h"

#include <cstdlib>
#include <cstring>

#include "support/json.h"

namespace {

// Largest payload text a record accepts; keeps every size below 2^31.
constexpr uint32_t kMaxJsonBytes = 0x7FFFFFFD;

char* insertionPointOf(qverr_Status* status) {
    // A payload is one object (or array) text: its closing bracket is where
    // top-level members go.
    return const_cast<char*>(qvjson_findValueEnd(status->json));
}

// Growth of a record's payload for the JSON writers.
qvjson_GrowCallback growthOf(qverr_Status* status) { return {qverr_Status_growCursor, status}; }

} // namespace

extern "C" {

// capacity is the total size wanted, not an increment. Zero frees the buffer, a size already
// covered changes nothing, and on failure the old buffer and text stay.
bool qverr_Status_defaultReallocate(qverr_Status* status, int32_t capacity) {
    if (capacity == 0) {
        std::free(status->json);
        status->json = nullptr;
        status->capacity = 0;
        return true;
    }
    if (static_cast<uint32_t>(capacity) <= status->capacity)
        return true;
    if (capacity < 0)
        return false;
    uint32_t size = 512;
    // Rounds up to a power of two: for 1000, the bits below the top one of 999 are filled, giving
    // 1023, and adding 1 gives 1024. Subtracting 1 first keeps 1024 at 1024.
    if (capacity > 512) {
        uint32_t v = static_cast<uint32_t>(capacity) - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        size = v + 1;
    }
    char* buffer = static_cast<char*>(std::malloc(size));
    if (!buffer)
        return false;
    // The old text must be copied before its block is freed; a first buffer starts as an empty
    // object that can take members.
    qvjson_initBuffer(buffer, size, status->json ? status->json : "{}");
    std::free(status->json);
    status->json = buffer;
    status->capacity = size;
    return true;
}

void qverr_Status_release(qverr_Status* status) {
    if (status && status->json)
        status->reallocate(status, 0);
}

char* qverr_Status_reserveJson(qverr_Status* status, uint32_t n) {
    if (n > kMaxJsonBytes)
        return nullptr;
    // A request of 0 would release the buffer.
    if (n == 0)
        n = 1;
    // n reaches the callback as the whole capacity, so the default one leaves a buffer that is
    // already this large alone.
    if (!status->reallocate(status, static_cast<int32_t>(n)) || !status->json)
        return nullptr;
    return insertionPointOf(status);
}

char* qverr_Status_setJson(qverr_Status* status, const char* text) {
    if (!text)
        text = "{}";
    const size_t len = std::strlen(text);
    if (len > kMaxJsonBytes)
        return nullptr;
    // The limit above keeps this sum in range: 0x7FFFFFFD + 2 is the largest int32_t.
    if (!status->reallocate(status, static_cast<int32_t>(len + 2)) || !status->json)
        return nullptr;
    return qvjson_initBuffer(status->json, status->capacity, text);
}

bool qverr_Status_copy(qverr_Status* status, const qverr_Status* other) {
    if (other->capacity == 0) {
        qverr_Status_release(status);
    } else if (!qverr_Status_setJson(status, other->json)) {
        return false;
    }
    // Assigned last, so a failed payload copy leaves the old code in place.
    status->code = other->code;
    return true;
}

bool qverr_Status_setCode(qverr_Status* status, int32_t code) {
    const int32_t old = status->code;
    // 0 then 5 is taken, and so is 5 then -3; 5 then 7, -3 then -4 and any offered 0 are refused.
    const bool taken = old == 0 ? code != 0 : (old > 0 && code < 0);
    if (!taken)
        return false;
    status->code = code;
    // Details written for a replaced warning must not be read as those of the new code.
    if (status->json)
        qvjson_initBuffer(status->json, status->capacity, "{}");
    return true;
}

bool qverr_Status_merge(qverr_Status* status, const qverr_Status* other, bool* ok) {
    if (ok)
        *ok = true;
    const bool taken = qverr_Status_setCode(status, other->code);
    // The code is already set here, so a failed payload copy still returns true and shows only
    // through ok.
    if (taken && other->json && !qverr_Status_setJson(status, other->json) && ok)
        *ok = false;
    return taken;
}

bool qverr_Status_mergeMove(qverr_Status* status, qverr_Status* other, bool* ok) {
    if (ok)
        *ok = true;
    if (!qverr_Status_setCode(status, other->code))
        return false;
    // A buffer may change hands only if both records free it through the same function. The old
    // payload is released before its pointer is overwritten, and other is emptied so that the
    // buffer is not freed twice; other keeps its code.
    if (status->reallocate == other->reallocate) {
        qverr_Status_release(status);
        status->capacity = other->capacity;
        status->json = other->json;
        other->capacity = 0;
        other->json = nullptr;
    } else if (!qverr_Status_setJson(status, other->json) && ok) {
        *ok = false;
    }
    return true;
}

char* qverr_Status_growJson(qverr_Status* status, char* insertionPoint) {
    if (!insertionPoint || !status->json || status->capacity == 0)
        return nullptr;
    // The buffer may move, so the cursor is carried over as an offset.
    const size_t offset = static_cast<size_t>(insertionPoint - status->json);
    const uint32_t before = status->capacity;
    // 512 gives 1022, which the default callback rounds to 1024. At 2^30 the result is 0x7FFFFFFE,
    // above the limit, so doubling ends there.
    const uint64_t want = 2 * static_cast<uint64_t>(before) - 2;
    if (want > kMaxJsonBytes || !qverr_Status_reserveJson(status, static_cast<uint32_t>(want)))
        return nullptr;
    // A callback that reports success without growing would make writers retry for ever.
    if (status->capacity <= before)
        return nullptr;
    return status->json + offset;
}

char* qverr_Status_growCursor(char* insertionPoint, void* status) {
    return qverr_Status_growJson(static_cast<qverr_Status*>(status), insertionPoint);
}

char* qverr_Status_addStringMember(qverr_Status* status, char* insertionPoint, const char* key,
                                   const char* value) {
    const qvjson_GrowCallback grow = growthOf(status);
    return qvjson_addStringMember(insertionPoint, key, value, &grow);
}

char* qverr_Status_addErrorSite(qverr_Status* status, char* insertionPoint,
                                const qverr_ErrorSite* site) {
    if (!site)
        return insertionPoint;
    const qvjson_GrowCallback grow = growthOf(status);
    char* at = qvjson_addStringMember(insertionPoint, "file", site->file, &grow);
    at = qvjson_addIntMember(at, "line", site->line, &grow);
    if (site->component)
        at = qvjson_addStringMember(at, "component", site->component, &grow);
    return at;
}

bool qverr_Status_setCodeWithContext(qverr_Status* status, int32_t code, const qverr_ErrorSite* site,
                                     bool* ok) {
    if (ok)
        *ok = true;
    // A refusal leaves both code and payload untouched, so the first error keeps its own site.
    if (!qverr_Status_setCode(status, code))
        return false;
    char* at = qverr_Status_setJson(status, nullptr);
    at = qverr_Status_addErrorSite(status, at, site);
    if (!at && ok)
        *ok = false;
    return true;
}

bool qverr_Status_setCodeWithConstant(qverr_Status* status, int32_t code,
                                      const qverr_ErrorSite* site, bool* ok) {
    if (ok)
        *ok = true;
    if (!qverr_Status_setCode(status, code))
        return false;
    char* at = qverr_Status_setJson(status, nullptr);
    // Without a site the payload stays "{}" and still counts as success.
    if (site)
        at = qverr_Status_addStringMember(status, at, "error_constant", site->errorConstant);
    at = qverr_Status_addErrorSite(status, at, site);
    if (!at && ok)
        *ok = false;
    return true;
}

} // extern "C"
