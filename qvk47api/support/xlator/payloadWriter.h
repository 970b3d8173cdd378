// Writes the platform details of an error (objects such as "qvxlator_debug",
// "qvsysq_debug" and "internal_error") into a status payload.
#pragma once

#include <cstdint>

#include "support/json.h"
#include "support/status.h"

namespace qvxlator {

/// Writer at one insertion point of a status payload. Every write grows the
/// buffer as needed; after a failed write the writer is inactive and writes
/// nothing more (the code stays set).
class PayloadWriter {
public:
    /// Sets code at site; the writer is active only when the code was taken.
    static PayloadWriter raise(qverr_Status* status, int32_t code,
                               const qverr_ErrorSite* site) noexcept;

    PayloadWriter& beginObject(const char* key) noexcept {
        at_ = qvjson_beginObjectMember(at_, key, &grow_);
        return *this;
    }
    PayloadWriter& endObject() noexcept {
        at_ = qvjson_endObject(at_);
        return *this;
    }
    PayloadWriter& string(const char* key, const char* value) noexcept {
        at_ = qvjson_addStringMember(at_, key, value != nullptr ? value : "", &grow_);
        return *this;
    }
    /// Adds text as it stands; it must be one well-formed JSON value.
    PayloadWriter& raw(const char* key, const char* text) noexcept {
        at_ = qvjson_addRawMemberIndirect(at_, key, &text, &grow_);
        return *this;
    }
    PayloadWriter& integer(const char* key, int32_t value) noexcept {
        at_ = qvjson_addIntMember(at_, key, value, &grow_);
        return *this;
    }
    PayloadWriter& uint64(const char* key, uint64_t value) noexcept {
        at_ = qvjson_addUInt64Member(at_, key, value, &grow_);
        return *this;
    }
    /// Adds "internal_error":{"api":"errno","code":error,"string":<message>}.
    PayloadWriter& errnoError(int error) noexcept;

    bool active() const noexcept { return at_ != nullptr; }

private:
    PayloadWriter(qverr_Status* status, char* at) noexcept
        : at_(at), grow_{qverr_Status_growCursor, status} {}

    char* at_;
    qvjson_GrowCallback grow_;
};

} // namespace qvxlator
