/*
 * Turns string values inside JSON text into plain decoded text: stringMember locates the member
 * and passes its still-escaped body to appendDecoded, which decodes into a temporary buffer so
 * that out grows only by a complete result.
 */
#include "qvxlatorclient/jsonText.h"

#include <cstdlib>

#include "support/json.h"

namespace qvxlator {

void appendDecoded(const char* body, size_t length, qvhtl::String& out,
                   qverr_Status* status) noexcept {
    if (status->code < 0 || length == 0) {
        return;
    }
    char* decoded = static_cast<char*>(std::malloc(length + 1));
    if (decoded == nullptr) {
        qvhtl::detail::raiseMemoryFull(status);
        return;
    }
    if (const char* end = qvjson_unescapeString(body, length, decoded)) {
        out.append(decoded, end, status);
    }
    std::free(decoded);
}

bool stringMember(const char* object, const char* name, qvhtl::String& out,
                  qverr_Status* status) noexcept {
    // Emptied before the checks, so a false return leaves no earlier text behind.
    out.erase(0, out.size());
    if (object == nullptr) {
        return false;
    }
    size_t length = 0;
    const char* body = qvjson_getString(qvjson_findMember(object, name), nullptr, &length, nullptr);
    if (body == nullptr) {
        return false;
    }
    appendDecoded(body, length, out, status);
    return true;
}

} // namespace qvxlator
