// A status record released at the end of each test.
#pragma once

#include <string>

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

} // namespace testing_status
