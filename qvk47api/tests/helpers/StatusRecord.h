// A status record released at the end of each test.
#pragma once

#include <string>

#include "support/json.h"
#include "support/status.h"

namespace testing_status {

struct Record {
    qverr_Status s;
    Record() { qverr_Status_init(&s); }
    ~Record() { qverr_Status_release(&s); }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    qverr_Status* operator&() { return &s; }
    std::string text() const { return s.json ? s.json : ""; }
};

/// The string value of object member OUTER.INNER of the payload, or "<missing>".
inline std::string member(const qverr_Status& status, const char* outer, const char* inner) {
    const char* object = qvjson_findMember(status.json, outer);
    const char* value = object != nullptr ? qvjson_findMember(object, inner) : nullptr;
    size_t length = 0;
    const char* body = qvjson_getString(value, nullptr, &length, nullptr);
    return body != nullptr ? std::string(body, length) : std::string("<missing>");
}

} // namespace testing_status
