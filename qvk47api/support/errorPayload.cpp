/*
 * Builds the structured details of an error inside the JSON text of a status.
 * qvxlator_attachTranslatorName finds or creates the "ordered_data" array and returns an
 * ErrorPayload, a cursor at the array's closing bracket plus the callback that makes room for more
 * text. The add methods insert one entry there through EntryWriter and return a new payload behind
 * it, so calls are chained and entries keep the order of the calls. When details can't be attached
 * the cursor is null and the whole chain does nothing.
 */
#include "support/errorPayload.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/trace.h"

namespace qverr {
namespace {

// Writes "ordered_data" entries: each entry is an element object at the
// array's ']'. Returns the writer at the array's ']' again, or inactive.
class EntryWriter {
public:
    // A null key makes the object an element of the array instead of a named member. The callback
    // is copied, so the writer doesn't depend on the payload it came from.
    EntryWriter(char* at, const qvjson_GrowCallback& grow) : grow_(grow) {
        entry_ = qvjson_beginObjectMember(at, nullptr, &grow_);
    }
    EntryWriter& string(const char* key, const char* value) {
        entry_ = qvjson_addStringMember(entry_, key, value, &grow_);
        return *this;
    }
    EntryWriter& raw(const char* key, const char* text) {
        entry_ = qvjson_addRawMemberIndirect(entry_, key, &text, &grow_);
        return *this;
    }
    EntryWriter& uint32(const char* key, uint32_t value) {
        entry_ = qvjson_addUIntMember(entry_, key, value, &grow_);
        return *this;
    }
    EntryWriter& int32(const char* key, int32_t value) {
        entry_ = qvjson_addIntMember(entry_, key, value, &grow_);
        return *this;
    }
    EntryWriter& boolean(const char* key, bool value) {
        entry_ = qvjson_addBoolMember(entry_, key, value ? 1 : 0, &grow_);
        return *this;
    }
    EntryWriter& enumType(const ErrorPayload& p, int32_t enumId) {
        entry_ = p.addEnumValueType(entry_, enumId);
        return *this;
    }
    // Begins an array member; fill writes its elements at the array's ']'.
    template <class Fill> EntryWriter& array(const char* key, Fill fill) {
        // The cursor moves into the new array, and fill must return the cursor it ends with: the
        // position it was given is out of date after the first element. endArray then steps back
        // out to the entry object.
        char* at = qvjson_beginArrayMember(entry_, key, &grow_);
        at = fill(at, grow_);
        entry_ = qvjson_endArray(at);
        return *this;
    }
    // Leaves the entry object, so the payload returned points at the array's end again, ready for
    // the next entry.
    ErrorPayload done() { return ErrorPayload(qvjson_endObject(entry_), grow_); }

private:
    qvjson_GrowCallback grow_;
    char* entry_;
};

// A "usage" entry opened with its type and usage; the caller adds the value.
EntryWriter usageEntry(char* at, const qvjson_GrowCallback& grow, const char* usage) {
    EntryWriter entry(at, grow);
    entry.string("type", "usage").string("usage", usage);
    return entry;
}

} // namespace

// An inactive payload is returned unchanged, here and in the other add methods, so callers can
// chain without testing each step. Continue with the returned payload: this one's cursor still
// marks the place before the new entry.
ErrorPayload ErrorPayload::addUsageString(const char* usage, const char* text) const noexcept {
    if (!at_)
        return *this;
    return usageEntry(at_, grow_, usage)
        .string("value", text)
        .string("value_type", "string")
        .done();
}

ErrorPayload ErrorPayload::addUsageUint32(const char* usage, uint32_t value) const noexcept {
    if (!at_)
        return *this;
    return usageEntry(at_, grow_, usage)
        .uint32("value", value)
        .string("value_type", "uint32_t")
        .done();
}

namespace {
// Null until a lookup is registered; attribute entries then go out without a name. It is a plain
// pointer without a lock, so set it before other threads build payloads.
AttributeNameFn gAttributeName = nullptr;
} // namespace

void setAttributeNameLookup(AttributeNameFn lookup) noexcept { gAttributeName = lookup; }

// Compares whole strings, so a usage that merely starts like one of these doesn't count. A null
// usage gives false.
bool isAttributeUsage(const char* usage) noexcept {
    static const char* const kUsages[] = {
        "kUsageTypeAttributeId",         "kUsageTypeAttributeIdentifier",
        "kUsageTypeAffectedAttribute",   "kUsageTypeConflictingAttr",
        "kUsageTypeConflictingProperty", "kUsageTypeUnspecifiedProperty",
    };
    for (const char* u : kUsages) {
        if (usage != nullptr && std::strcmp(u, usage) == 0)
            return true;
    }
    return false;
}

ErrorPayload ErrorPayload::addUsageInt32(const char* usage, int32_t value) const noexcept {
    if (!at_)
        return *this;
    EntryWriter entry = usageEntry(at_, grow_, usage);
    entry.int32("value", value).string("value_type", "int32_t");
    // The number alone says little to a reader, so the attribute's name goes beside it as a
    // "comment" member; value and value_type stay as for other integers.
    if (gAttributeName != nullptr && isAttributeUsage(usage))
        entry.string("comment", gAttributeName(value));
    return entry.done();
}

ErrorPayload ErrorPayload::addUsageUint64(const char* usage, uint64_t value) const noexcept {
    if (!at_)
        return *this;
    // The value is written as decimal text, since JSON readers that hold numbers as doubles can't
    // keep integers above 2^53 exact: 9007199254740993 would become 9007199254740992. The longest
    // value has 20 digits, well within the buffer.
    char buf[100];
    std::snprintf(buf, sizeof buf, "%" PRIu64, value);
    return usageEntry(at_, grow_, usage)
        .string("value", buf)
        .string("value_type", "uint64_t")
        .done();
}

ErrorPayload ErrorPayload::addUsageInt64(const char* usage, int64_t value) const noexcept {
    if (!at_)
        return *this;
    char buf[100];
    std::snprintf(buf, sizeof buf, "%" PRId64, value);
    return usageEntry(at_, grow_, usage)
        .string("value", buf)
        .string("value_type", "int64_t")
        .done();
}

ErrorPayload ErrorPayload::addUsageBool(const char* usage, bool value) const noexcept {
    if (!at_)
        return *this;
    return usageEntry(at_, grow_, usage)
        .boolean("value", value)
        .string("value_type", "bool")
        .done();
}

ErrorPayload ErrorPayload::addUsageFloat(const char* usage, double value) const noexcept {
    if (!at_)
        return *this;
    // Floats are text as well: JSON numbers have no form for NaN or infinity, which
    // formatEngineering writes as words.
    char buf[100];
    formatEngineering(buf, sizeof buf, 6, value);
    return usageEntry(at_, grow_, usage)
        .string("value", buf)
        .string("value_type", "float")
        .done();
}

ErrorPayload ErrorPayload::addUsageEnum(const char* usage, int32_t enumId,
                                        int32_t value) const noexcept {
    if (!at_)
        return *this;
    // The number is stored as it is; the enum's id in value_type tells a reader which enum to look
    // it up in.
    return usageEntry(at_, grow_, usage)
        .int32("value", value)
        .enumType(*this, enumId)
        .done();
}

ErrorPayload ErrorPayload::addComment(const char* text) const noexcept {
    if (!at_)
        return *this;
    return EntryWriter(at_, grow_).string("type", "comment").string("comment", text).done();
}

ErrorPayload ErrorPayload::addEmpty() const noexcept {
    if (!at_)
        return *this;
    return EntryWriter(at_, grow_).string("type", "empty").done();
}

ErrorPayload ErrorPayload::addHeaderEntry(const char* text) const noexcept {
    if (!at_)
        return *this;
    return EntryWriter(at_, grow_).string("type", "header").string("usage", text).done();
}

// The key names a term, such as the kAuxTerm constants, and is stored under "usage" and not as a
// finished sentence.
ErrorPayload ErrorPayload::addElaboration(const char* key) const noexcept {
    if (!at_)
        return *this;
    return EntryWriter(at_, grow_).string("type", "elaboration").string("usage", key).done();
}

// The list becomes one entry whose "value" is an array, while "value_type" describes a single
// element. An empty vector still adds the entry, with an empty array. A string holding a zero byte
// ends there, because it is passed as a C string.
ErrorPayload ErrorPayload::addUsageStringList(const char* usage,
                                              const std::vector<std::string>& values) const noexcept {
    if (!at_)
        return *this;
    return usageEntry(at_, grow_, usage)
        .array("value",
               [&](char* at, const qvjson_GrowCallback& grow) {
                   for (const std::string& v : values)
                       at = qvjson_addStringMember(at, nullptr, v.c_str(), &grow);
                   return at;
               })
        .string("value_type", "string")
        .done();
}

ErrorPayload ErrorPayload::addUsageFloatList(const char* usage,
                                             const std::vector<double>& values) const noexcept {
    if (!at_)
        return *this;
    return usageEntry(at_, grow_, usage)
        .array("value",
               [&](char* at, const qvjson_GrowCallback& grow) {
                   for (double v : values) {
                       // Each element is formatted by itself, so one list can mix forms: 5 and
                       // 1500 give "5.0" and "1.500000e3".
                       char buf[100];
                       formatEngineering(buf, sizeof buf, 6, v);
                       at = qvjson_addStringMember(at, nullptr, buf, &grow);
                   }
                   return at;
               })
        .string("value_type", "float")
        .done();
}

// The elements stay plain integers, and the enum's id is written once for the whole list.
ErrorPayload ErrorPayload::addUsageEnumList(const char* usage, int32_t enumId,
                                            const std::vector<int32_t>& values) const noexcept {
    if (!at_)
        return *this;
    return usageEntry(at_, grow_, usage)
        .array("value",
               [&](char* at, const qvjson_GrowCallback& grow) {
                   for (int32_t v : values)
                       at = qvjson_addIntMember(at, nullptr, v, &grow);
                   return at;
               })
        .enumType(*this, enumId)
        .done();
}

ErrorPayload ErrorPayload::addUsageUint32List(const char* usage,
                                              const std::vector<uint32_t>& values) const noexcept {
    if (!at_)
        return *this;
    return usageEntry(at_, grow_, usage)
        .array("value",
               [&](char* at, const qvjson_GrowCallback& grow) {
                   for (uint32_t v : values)
                       at = qvjson_addUIntMember(at, nullptr, v, &grow);
                   return at;
               })
        .string("value_type", "uint32_t")
        .done();
}

// Adds a bare string as the array element, with no object and no "type" member around it, unlike
// the other entries.
ErrorPayload ErrorPayload::addPlainText(const char* text) const noexcept {
    if (!at_)
        return *this;
    return ErrorPayload(qvjson_addStringMember(at_, nullptr, text, &grow_), grow_);
}

// Here "value_type" is an object and not a string: for id 7 it holds type "enum", id 7 and
// value_type "int32_t". The cursor passed in must be inside the open entry; the one returned is in
// that entry again, behind the new member.
char* ErrorPayload::addEnumValueType(char* entry, int32_t enumId) const noexcept {
    char* at = qvjson_beginObjectMember(entry, "value_type", &grow_);
    at = qvjson_addStringMember(at, "type", "enum", &grow_);
    at = qvjson_addIntMember(at, "id", enumId, &grow_);
    at = qvjson_addStringMember(at, "value_type", "int32_t", &grow_);
    return qvjson_endObject(at);
}

// Writes x with an exponent that is a multiple of 3, leaving it out when it is 0: 1500 with 6
// decimals gives "1.500000e3", -2500 gives "-2.500000e3" and 12 gives "12.0". A null buffer or
// zero size writes nothing.
void formatEngineering(char* buffer, size_t size, int decimals, double x) noexcept {
    if (!buffer || size == 0)
        return;
    // Scaling never ends on these.
    if (std::isnan(x)) {
        std::snprintf(buffer, size, "NaN");
        return;
    }
    if (std::isinf(x)) {
        std::snprintf(buffer, size, x > 0 ? "Infinity" : "-Infinity");
        return;
    }
    const char* sign = x >= 0 ? "" : "-";
    double m = std::fabs(x);
    int e = 0;
    // Zero must skip the scaling, as multiplying it by 1000 never takes it above 1. It is printed
    // as "0.0".
    if (x != 0) {
        // The test includes 1 itself, so exactly 1 goes up to 1000 with e = -3, and the second
        // loop brings it back to 1 with e = 0. For 0.25 the result is 250 with e = -3. The second
        // loop must therefore come after this one.
        while (m <= 1) {
            m *= 1000;
            e -= 3;
        }
        while (m >= 1000) {
            m /= 1000;
            e += 3;
        }
    }
    // A whole mantissa gets one decimal whatever the caller asked for: 12000 gives "12.0e3", not
    // "12.000000e3".
    if (m == std::floor(m))
        decimals = 1;
    if (e != 0)
        qvsdbg_snprintf(buffer, size, "%s%.*fe%d", sign, decimals, m, e);
    else
        qvsdbg_snprintf(buffer, size, "%s%.*f", sign, decimals, m);
}

} // namespace qverr

// Returns a payload at the end of "ordered_data", creating the members that are missing. The first
// translator to put its name in the status keeps it: a call with the same name adds to its
// entries, a call with another name gets an inactive payload and changes no member.
qverr::ErrorPayload qvxlator_attachTranslatorName(const char* translator,
                                                  qverr_Status* status) noexcept {
    const qvjson_GrowCallback grow{qverr_Status_growCursor, status};
    char* top = qverr_Status_reserveJson(status, 2);
    // Details only go into an object payload.
    if (!top || !translator || *top != '}')
        return {};
    // Leaves the cursor inside the new, empty array. Nothing is closed afterwards, because the
    // closing brackets already stand behind the cursor. Note that "is_debug" is the string "0"
    // while "version" is a number.
    auto startInfo = [&](char* infoAt) -> char* {
        infoAt = qvjson_addStringMember(infoAt, "is_debug", "0", &grow);
        infoAt = qvjson_addIntMember(infoAt, "version", 1, &grow);
        return qvjson_beginArrayMember(infoAt, "ordered_data", &grow);
    };
    auto appendInfo = [&](char* topAt) -> char* {
        return startInfo(qvjson_beginObjectMember(topAt, "translator_info", &grow));
    };

    // The look-ups below yield pointers into the JSON text, so they are used before anything is
    // inserted, which would shift the text. For the same reason top is still valid where
    // appendInfo uses it.
    const char* named = qvjson_findMember(status->json, "translator");
    if (!named) {
        top = qvjson_addStringMember(top, "translator", translator, &grow);
        return {appendInfo(top), grow};
    }
    size_t length = 0;
    const char* next = nullptr;
    const char* body = qvjson_getString(named, nullptr, &length, &next);
    // The lengths are compared first, so memcmp stays within both strings and a name that is only
    // a prefix of the other doesn't match. A null next means that no string could be read.
    if (!next || length != std::strlen(translator) || std::memcmp(body, translator, length) != 0)
        return {};
    const char* info = qvjson_findMember(status->json, "translator_info");
    if (!info)
        return {appendInfo(top), grow};
    if (*info != '{')
        return {};
    // Continue an existing array at its end, so new entries follow those of earlier calls. A
    // member of this name that isn't an array is left alone.
    if (const char* data = qvjson_findMember(info, "ordered_data")) {
        if (*data != '[')
            return {};
        return {const_cast<char*>(qvjson_findValueEnd(data)), grow};
    }
    // Prepend the missing members at the start of the existing object.
    return {startInfo(const_cast<char*>(info)), grow};
}
