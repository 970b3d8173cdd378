// Prints a failed status the way a user reads it: the device library's
// translator describes the error in English, then the raw JSON payload follows
// for tools. Uses only the public header and the shared library.
#pragma once

#include <cstdio>

#include "qvK47API.h"

namespace qvexample {

/// A status record of the caller's own, released at scope end.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    qverr_Status* get() { return &record_; }
    const qverr_Status& record() const { return record_; }

private:
    qverr_Status record_;
};

/// Writes the translator's description of the status, then its payload.
/// Writes nothing for a status without error or warning.
void printReadableError(const qverr_Status& status, std::FILE* out = stdout);

} // namespace qvexample
