/*
 * Turns translator path settings with "$name" parts into real paths, using a fixed table that
 * pairs a name with its getter. Both entry points share one lookup, which takes the name with a
 * length, so a name can be matched inside a longer path without copying it. A getter's failure
 * travels in the status, apart from the found flag.
 */
#include "support/xlator/pathVariables.h"

#include <cstring>

#include "support/exception.h"
#include "support/installPaths.h"
#include "support/qvapal_status.h"
#include "support/xlator/payloadWriter.h"

namespace {

using Getter = void (*)(qvhtl::BasicString<char>&, qverr_Status*);

struct Variable {
    const char* name;
    Getter get;
};

const Variable kVariables[] = {
    {"_qvShared32Dir", qvsysq_getShared32Dir}, {"_multiarchlibdir", qvsysq_getMultiarchLibDir},
    {"_qvSharedDir", qvsysq_getSharedDir},     {"_commonAppDataDir", qvsysq_getCommonAppDataDir},
    {"_tempDir", qvsysq_getTempDir},
};

bool lookup(const char* name, size_t length, qvhtl::BasicString<char>& value,
            qverr_Status* status) {
    for (const Variable& v : kVariables) {
        // Comparing lengths first keeps memcmp inside both texts and stops "_tempDirX" from
        // matching "_tempDir".
        if (std::strlen(v.name) == length && std::memcmp(v.name, name, length) == 0) {
            v.get(value, status);
            return true;
        }
    }
    return false;
}

} // namespace

bool qvxlator_lookupVariable(const char* name, qvhtl::BasicString<char>& value,
                             qverr_Status* status) {
    value.erase(0, value.size());
    return lookup(name, std::strlen(name), value, status);
}

void qvxlator_expandPath(const char* path, qvhtl::BasicString<char>& output, qverr_Status* status) {
    // After an earlier error the output keeps its old text.
    if (status->code < 0) {
        return;
    }
    output.erase(0, output.size());
    qvhtl::BasicString<char> value;
    const char* rest = path;
    while (const char* dollar = std::strchr(rest, '$')) {
        const char* slash = std::strchr(dollar + 1, '/');
        if (slash == nullptr) {
            qvxlator::PayloadWriter::raise(status, qvapalerr_invalidParameter,
                                           QVERR_SITE(qvapalerr_invalidParameter))
                .beginObject("qvxlator_debug")
                .string("qvxlatordll", "plugin dll path invalid")
                .string("dllPath", path)
                .endObject();
            // Drops what earlier rounds appended: in "$_tempDir/a/$x" the first variable is
            // already expanded when "$x" is refused.
            output.erase(0, output.size());
            return;
        }
        output.append(rest, dollar, status);
        value.erase(0, value.size());
        // For "$_tempDir/errors" the length is 8. An unknown name adds nothing, so "$x/errors"
        // becomes "/errors".
        if (lookup(dollar + 1, static_cast<size_t>(slash - dollar - 1), value, status)) {
            output.append(value.c_str(), value.c_str() + value.size(), status);
        }
        // Scanning goes on after the variable name in the original text, so a
        // '$' inside a value is never expanded.
        rest = slash;
    }
    output.append(rest, rest + std::strlen(rest), status);
}
