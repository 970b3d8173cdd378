/*
 * Turns an error record with its JSON payload into readable text, including the errors nested
 * inside it. qvxlatorclient_translateErrStatus() starts at depth 0;
 * translateErrStatusToFormattedText() builds one error's text from the static, dynamic and debug
 * sections, has the formatter finish it, appends it to out and then recurses into nested_error one
 * level deeper. The literal text around items comes from a sections record and a table searched by
 * item type, so the same walk can serve other layouts than raw text. A failure in status stops the
 * walk, but the text of outer errors already appended stays in out.
 */
#include "qvxlatorclient/json1.h"

#include <cstring>

#include "qvxlatorclient/jsonText.h"
#include "support/exception.h"
#include "support/json.h"
#include "support/qvapal_status.h"
#include "support/xlator/payloadWriter.h"

using qvxlator::PayloadWriter;

namespace {

constexpr const char* kDefaultTranslator = "qvxlator_default";

bool failed(const qverr_Status* status) { return status->code < 0; }

// Null stands for a piece that is not wanted, so the tables can leave out what they don't need.
void append(qvhtl::String& out, const char* text, qverr_Status* status) {
    if (text != nullptr) {
        out.append(text, text + std::strlen(text), status);
    }
}

PayloadWriter raiseInvalid(qverr_Status* status) {
    return PayloadWriter::raise(status, static_cast<int32_t>(qvapalerr_invalidParameter),
                                QVERR_SITE(qvapalerr_invalidParameter));
}

void raiseItem(qverr_Status* status, const char* what, const char* itemText) {
    raiseInvalid(status)
        .beginObject("qvxlator_debug")
        .string("formatDynamicReportItems", what)
        .string("json1DynamicObjectBegin", itemText)
        .endObject();
}

// The table row for an item type: exact match, else the closing default row.
const qvxlator_Json1Pieces& piecesOf(const qvxlator_Json1FormatEntry* table,
                                     const qvhtl::String& type) {
    const qvxlator_Json1FormatEntry* row = table;
    // The table must end in a row with a null typeName, or the loop would run past it. Lengths are
    // compared before the bytes, so a type "elab" does not match the row "elaboration" and gets
    // the closing row.
    for (; row->typeName != nullptr; ++row) {
        if (std::strlen(row->typeName) == type.size() &&
            std::memcmp(row->typeName, type.c_str(), type.size()) == 0) {
            break;
        }
    }
    return row->pieces;
}

// One element of a value: a string's decoded text between its pieces.
bool appendElement(const qvxlator_Json1Pieces& p, const char* element, qvhtl::String& out,
                   qverr_Status* status) {
    qvjson_Token token{};
    qvjson_scanValueShallow(element, &token);
    // Written before the type is checked, so a failure leaves a partial element in out;
    // formatDynamicReportItems() drops its whole buffer in that case.
    append(out, p.elementPrefix, status);
    if (token.type != qvjson_kTypeString) {
        raiseInvalid(status)
            .beginObject("qvxlator_debug")
            .string("formatDynamicReportItems",
                    "json1 dynamic object invalid. value can only be string")
            .integer("value type", token.type)
            .endObject();
        return false;
    }
    qvxlator::appendDecoded(token.start, token.length, out, status);
    append(out, p.elementSuffix, status);
    return !failed(status);
}

// Writes one item in the order prefix, key, value, suffix. Key and value are both optional: an
// item without them still gets its prefix and suffix. The value is a string or an array of
// strings; anything else fails the whole list.
bool appendItem(const qvxlator_Json1FormatEntry* table, const char* item, qvhtl::String& out,
                qverr_Status* status) {
    qvjson_Token token{};
    if (qvjson_scanValue(item, &token) == nullptr || token.type != qvjson_kTypeObject) {
        raiseItem(status, "json1 dynamic object invalid. each array item must be an object", item);
        return false;
    }
    qvhtl::String text;
    qvxlator::stringMember(item, "type", text, status);
    const qvxlator_Json1Pieces& p = piecesOf(table, text);

    append(out, p.itemPrefix, status);
    if (qvxlator::stringMember(item, "key", text, status) && !text.empty()) {
        append(out, p.keyPrefix, status);
        out.append(text.begin(), text.end(), status);
        append(out, p.keySuffix, status);
    }
    if (const char* value = qvjson_findMember(item, "value")) {
        qvjson_Token valueToken{};
        if (qvjson_scanValue(value, &valueToken) == nullptr) {
            raiseInvalid(status)
                .beginObject("qvxlator_debug")
                .string("formatDynamicReportItems",
                        "json1 dynamic object invalid. something's wrong with value item")
                .string("json1DynamicObjectBegin", item)
                .string("value", value)
                .endObject();
            return false;
        }
        append(out, p.valuePrefix, status);
        if (valueToken.type == qvjson_kTypeArray) {
            bool first = true;
            // For ["a","b"] this writes a, the separator, then b, with the element pieces around
            // both; an empty array leaves only the value's prefix and suffix.
            for (const char* e = qvjson_firstElement(value); e != nullptr;
                 e = qvjson_nextElement(qvjson_scanValue(e, nullptr))) {
                if (!first) {
                    append(out, p.elementSeparator, status);
                }
                first = false;
                if (!appendElement(p, e, out, status)) {
                    return false;
                }
            }
        } else if (!appendElement(p, value, out, status)) {
            return false;
        }
        append(out, p.valueSuffix, status);
    }
    append(out, p.itemSuffix, status);
    return !failed(status);
}

// The recursion into one nested error object.
void translateNested(qvxlator::Session* session, const qvxlator_Json1Sections& sections,
                     const qvxlator_Json1FormatEntry* table,
                     qvxlator::json1::NestedFormatter& formatter, uint32_t depth,
                     const char* object, uint32_t language, uint32_t flags, qvhtl::String& out,
                     qverr_Status* status) {
    const char* end = qvjson_findValueEnd(object);
    if (end == nullptr) {
        return; // the caller scanned it: cannot happen
    }
    // The nested object gets a string of its own so that its payload ends where the object ends;
    // end is its last character, hence end + 1 below. The copy has to live until the recursion
    // returns, which reads it as its payload.
    qvhtl::String copy;
    copy.append(object, end + 1, status);
    if (failed(status)) {
        return;
    }
    // A nested object without a code is translated as code 0; only the top-level record is skipped
    // for that code.
    const int32_t code = qvjson_getInt32(qvjson_findMember(copy.c_str(), "code"), 0, nullptr);
    // Static, dynamic and nested text are switched on for nested errors whatever was asked for the
    // outer one; only debug depends on the outer flags. Debug and nested alone thus become static,
    // dynamic, debug and nested one level down.
    const uint32_t nestedFlags =
        (flags & qvxlator_kFlagDebug) != 0
            ? qvxlator_kFlagStatic | qvxlator_kFlagDynamic | qvxlator_kFlagDebug |
                  qvxlator_kFlagNested
            : qvxlator_kFlagStatic | qvxlator_kFlagDynamic | qvxlator_kFlagNested;
    qvxlator::json1::translateErrStatusToFormattedText(session, sections, table, formatter, depth,
                                                       code, copy.c_str(), language, nestedFlags,
                                                       out, status);
}

void translateNestedErrors(qvxlator::Session* session, const qvxlator_Json1Sections& sections,
                           const qvxlator_Json1FormatEntry* table,
                           qvxlator::json1::NestedFormatter& formatter, uint32_t depth,
                           const char* payload, uint32_t language, uint32_t flags,
                           qvhtl::String& out, qverr_Status* status) {
    // The member may hold one object or an array of objects. The errors of an array are siblings
    // and share depth + 1, so two errors under a record at depth 0 are both formatted at depth 1,
    // not at 1 and 2.
    const char* nested = qvjson_findMember(payload, "nested_error");
    if (nested == nullptr) {
        return;
    }
    qvjson_Token token{};
    qvjson_scanValue(nested, &token);
    if (token.type == qvjson_kTypeObject) {
        translateNested(session, sections, table, formatter, depth + 1, nested, language, flags,
                        out, status);
        return;
    }
    if (token.type != qvjson_kTypeArray) {
        raiseInvalid(status)
            .beginObject("qvxlator_debug")
            .string("translateErrStatusToFormattedText", "nested_error contains invalid json type")
            .string("json", payload)
            .integer("jsonz_type", token.type)
            .endObject();
        return;
    }
    for (const char* e = qvjson_firstElement(nested); e != nullptr && !failed(status);
         e = qvjson_nextElement(qvjson_scanValue(e, nullptr))) {
        qvjson_Token element{};
        qvjson_scanValue(e, &element);
        if (element.type != qvjson_kTypeObject) {
            raiseInvalid(status)
                .beginObject("qvxlator_debug")
                .string("translateErrStatusToFormattedText",
                        "nested_error contains invalid json type on one of the element")
                .string("json", payload)
                .integer("invalid json_type", element.type)
                .endObject();
            return;
        }
        translateNested(session, sections, table, formatter, depth + 1, e, language, flags, out,
                        status);
    }
}

// Frees a translator's text through the client's allocator.
struct TranslatorText {
    // Owned: it must come from qvxlatorclient_reallocate(), which frees it when called with size
    // 0. Null is fine, as free() ignores it.
    char* text = nullptr;
    ~TranslatorText() { qvxlatorclient_reallocate(text, 0, nullptr, nullptr); }
};

const qvxlator_Json1Sections kRawSections = {nullptr, "\n", nullptr, "\n", nullptr, nullptr};

// An elaboration item has no pieces around it, so its text follows directly on what was written
// before; other types use the closing row.
const qvxlator_Json1FormatEntry kRawFormat[] = {
    {"elaboration", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {nullptr, {"\n", nullptr, nullptr, ": ", nullptr, nullptr, nullptr, nullptr, ", "}},
};

} // namespace

namespace qvxlator {

// Removes breaks at both ends and leaves those inside: "\r\nab\n" becomes "ab". A text of line
// breaks alone is emptied by the first erase, so the second loop stops at once.
void trimLineBreaks(qvhtl::String& text) noexcept {
    auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    size_t end = text.size();
    while (end > 0 && isBreak(text.c_str()[end - 1])) {
        --end;
    }
    text.erase(end, text.size() - end);
    size_t begin = 0;
    while (begin < text.size() && isBreak(text.c_str()[begin])) {
        ++begin;
    }
    text.erase(0, begin);
}

namespace json1 {

// Finishes one error's text: breaks at its ends go, lines are indented by three blanks for each
// level, and an empty line follows. At depth 1, "a\nb" becomes "   a\n   b\n\n".
void RawTextFormatter::format(uint32_t depth, qvhtl::String& text, qverr_Status* status) {
    if (failed(status)) {
        return;
    }
    trimLineBreaks(text);
    if (depth > 0) {
        qvhtl::String indent;
        for (uint32_t i = 0; i < depth && !failed(status); ++i) {
            append(indent, "   ", status);
        }
        text.insertRange(0, indent.begin(), indent.end(), status);
        // Every line after a line feed starts with the indentation too.
        for (size_t i = 1; i < text.size() && !failed(status); ++i) {
            if (text.c_str()[i - 1] == '\n') {
                text.insertRange(i, indent.begin(), indent.end(), status);
                // Steps over the indentation just inserted. With "   a\nb" at depth 1 the insert
                // is at 5, i moves to 8, where b now stands, and the loop goes on at 9.
                i += indent.size();
            }
        }
    }
    append(text, "\n\n", status);
}

void formatDynamicReportItems(const qvxlator_Json1FormatEntry* table, const char* array,
                              qvhtl::String& out, qverr_Status* status) noexcept {
    if (failed(status)) {
        return;
    }
    // Collected apart from out, so an item that fails leaves none of this list's text in out.
    qvhtl::String text;
    for (const char* item = qvjson_firstElement(array); item != nullptr;
         item = qvjson_nextElement(qvjson_scanValue(item, nullptr))) {
        if (!appendItem(table, item, text, status)) {
            return;
        }
    }
    out.append(text.begin(), text.end(), status);
}

void translateErrStatusToFormattedText(Session* session, const qvxlator_Json1Sections& sections,
                                       const qvxlator_Json1FormatEntry* table,
                                       NestedFormatter& formatter, uint32_t depth, int32_t code,
                                       const char* payload, uint32_t language, uint32_t flags,
                                       qvhtl::String& out, qverr_Status* status) noexcept {
    if (failed(status)) {
        return;
    }
    qvhtl::String name;
    // An error that names no translator is still looked up under the default one for its static
    // text.
    if (!stringMember(payload, "translator", name, status) || name.empty()) {
        name.assign(kDefaultTranslator, status);
    }
    if (failed(status)) {
        return;
    }

    TranslatorText staticText;
    if ((flags & qvxlator_kFlagStatic) != 0) {
        staticText.text = qvxlatorclient_getStaticDesc(session, code, name.c_str(), language,
                                                       qvxlatorclient_reallocate, nullptr, status);
    }
    TranslatorText dynamic;
    // One call serves both the dynamic and the debug section, so either flag asks for it. The
    // default translator is not asked, and a record without a translator name therefore has static
    // text only.
    if ((flags & (qvxlator_kFlagDynamic | qvxlator_kFlagDebug)) != 0 &&
        std::strcmp(name.c_str(), kDefaultTranslator) != 0) {
        dynamic.text = qvxlatorclient_getDynamicDesc(session, payload, language, "json1",
                                                     qvxlatorclient_reallocate, nullptr, status);
    }
    // One test covers both calls: qvxlatorclient_getDynamicDesc() returns at once when the static
    // description has failed. What was allocated is freed by TranslatorText.
    if (failed(status)) {
        return;
    }

    qvhtl::String text;
    if (staticText.text != nullptr) {
        append(text, sections.staticPrefix, status);
        append(text, staticText.text, status);
        append(text, sections.staticSuffix, status);
    }
    if ((flags & qvxlator_kFlagDynamic) != 0 && dynamic.text != nullptr) {
        append(text, sections.dynamicPrefix, status);
        // A missing member leaves the section empty but keeps its prefix and suffix.
        if (const char* items = qvjson_findMember(dynamic.text, "dynamic")) {
            formatDynamicReportItems(table, items, text, status);
        }
        append(text, sections.dynamicSuffix, status);
    }
    if ((flags & qvxlator_kFlagDebug) != 0 && dynamic.text != nullptr) {
        append(text, sections.debugPrefix, status);
        if (const char* items = qvjson_findMember(dynamic.text, "debug")) {
            formatDynamicReportItems(table, items, text, status);
        }
        append(text, sections.debugSuffix, status);
    }
    formatter.format(depth, text, status);
    out.append(text.begin(), text.end(), status);

    if (!failed(status) && (flags & qvxlator_kFlagNested) != 0 && payload != nullptr) {
        translateNestedErrors(session, sections, table, formatter, depth, payload, language, flags,
                              out, status);
    }
}

void translateErrStatusToRawText(Session* session, const qverr_Status* record, uint32_t language,
                                 uint32_t flags, qvhtl::String& out,
                                 qverr_Status* status) noexcept {
    RawTextFormatter formatter;
    qvxlatorclient_translateErrStatus(session, kRawSections, kRawFormat, formatter, record,
                                      language, flags, out, status);
}

} // namespace json1
} // namespace qvxlator

void qvxlatorclient_translateErrStatus(qvxlator::Session* session,
                                       const qvxlator_Json1Sections& sections,
                                       const qvxlator_Json1FormatEntry* table,
                                       qvxlator::json1::NestedFormatter& formatter,
                                       const qverr_Status* record, uint32_t language,
                                       uint32_t flags, qvhtl::String& out,
                                       qverr_Status* status) noexcept {
    // Code 0 is no error and leaves out untouched; positive codes are translated like negative
    // ones.
    if (record->code == 0 || failed(status)) {
        return;
    }
    qvxlator::json1::translateErrStatusToFormattedText(session, sections, table, formatter, 0,
                                                       record->code, record->json, language, flags,
                                                       out, status);
    // Drops the empty line the raw formatter puts after the last error. It trims the whole of out,
    // so line breaks that begin a text the caller already had there go too.
    qvxlator::trimLineBreaks(out);
}
