// The support base's JSON reader on any text (it reads up to a terminator, so
// the input is handed terminated): a value is scanned, and a valid object or
// array is walked member by member and element by element, each value read
// again with the string, integer and lookup helpers. Every position the reader
// returns lies inside the text and moves forward; a refusal carries one of
// the reader's codes; nesting beyond its depth is refused, never followed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/json.h"

namespace {

constexpr std::size_t kMaxInput = 256 * 1024;
// How deep the walk below descends; the scan itself goes to the reader's limit.
constexpr int kWalkDepth = 24;

void check(bool condition) {
    if (!condition)
        std::abort();
}

struct Text {
    const char* begin;
    const char* end; // the terminator
    bool inside(const char* p) const { return p >= begin && p <= end; }
};

void readValue(const Text& text, const char* value, int depth);

// A string body decodes into at most its own length, and decodes the same way
// each time it is looked up by name.
void readString(const Text& text, const qvjson_Token& token) {
    check(token.start > text.begin && token.start + token.length < text.end);
    check(token.start[token.length] == '"');
    std::unique_ptr<char[]> decoded(new char[token.length + 1]);
    char* stop = qvjson_unescapeString(token.start, token.length, decoded.get());
    if (stop != nullptr)
        check(stop >= decoded.get() && stop <= decoded.get() + token.length && *stop == '\0');
}

void readNumber(const Text& text, const qvjson_Token& token) {
    check(token.start >= text.begin && token.start + token.length <= text.end);
    check(token.length > 0);
    std::int32_t signedValue = 0;
    std::uint32_t unsignedValue = 0;
    const bool isInt = qvjson_numberToInt32(&token, &signedValue);
    const bool isUInt = qvjson_numberToUInt32(&token, &unsignedValue);
    // Every int32 is also read as its uint32 bit pattern.
    if (isInt)
        check(isUInt && unsignedValue == static_cast<std::uint32_t>(signedValue));
    const char* next = nullptr;
    const std::int32_t viaGet = qvjson_getInt32(token.start, -17, &next);
    check(viaGet == (isInt ? signedValue : -17));
    check(isInt ? next == token.start + token.length : next == nullptr);
}

void walkObject(const Text& text, const char* object, int depth) {
    const char* name = nullptr;
    std::size_t nameLength = 0;
    bool found = false;
    const char* value = qvjson_firstMember(object, &name, &nameLength, &found);
    const char* last = object;
    while (value != nullptr && found) {
        check(value > last && value < text.end);
        check(name > object && name + nameLength < value);
        // The first member of that name (decoded, up to any NUL it holds)
        // is this one or an earlier one.
        std::unique_ptr<char[]> decoded(new char[nameLength + 1]);
        if (qvjson_unescapeString(name, nameLength, decoded.get()) != nullptr) {
            const char* first = qvjson_findMember(object, decoded.get());
            check(first != nullptr && first > object && first <= value);
        }
        readValue(text, value, depth + 1);
        const char* after = qvjson_scanValue(value, nullptr);
        check(after != nullptr && after > value && after <= text.end);
        last = value;
        value = qvjson_nextMember(after, &name, &nameLength, &found);
    }
    // A validated object's walk ends after its closing brace.
    check(value != nullptr && value[-1] == '}');
}

void walkArray(const Text& text, const char* array, int depth) {
    const char* element = qvjson_firstElement(array);
    const char* last = array;
    while (element != nullptr) {
        check(element > last && element < text.end);
        readValue(text, element, depth + 1);
        const char* after = qvjson_scanValue(element, nullptr);
        check(after != nullptr && after > element && after <= text.end);
        last = element;
        element = qvjson_nextElement(after);
    }
}

// A value known to be valid.
void readValue(const Text& text, const char* value, int depth) {
    qvjson_Token token;
    const char* after = qvjson_scanValue(value, &token);
    check(after != nullptr && after > value && after <= text.end);
    qvjson_Token shallow;
    const char* shallowAfter = qvjson_scanValueShallow(value, &shallow);
    check(shallowAfter != nullptr && shallow.type == token.type);
    switch (token.type) {
    case qvjson_kTypeString: {
        readString(text, token);
        std::size_t length = 0;
        const char* next = nullptr;
        check(qvjson_getString(value, nullptr, &length, &next) == token.start);
        check(length == token.length && next == after);
        break;
    }
    case qvjson_kTypeNumber:
        readNumber(text, token);
        break;
    case qvjson_kTypeObject:
    case qvjson_kTypeArray: {
        const char* close = qvjson_findValueEnd(token.start);
        check(close == after - 1);
        check(*close == (token.type == qvjson_kTypeObject ? '}' : ']'));
        if (depth < kWalkDepth) {
            if (token.type == qvjson_kTypeObject)
                walkObject(text, token.start, depth);
            else
                walkArray(text, token.start, depth);
        }
        break;
    }
    case qvjson_kTypeNull:
    case qvjson_kTypeBool:
        break;
    default:
        check(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput)
        return 0;
    std::unique_ptr<char[]> buffer(new char[size + 1]);
    std::memcpy(buffer.get(), data, size);
    buffer[size] = '\0';
    const Text text{buffer.get(), buffer.get() + std::strlen(buffer.get())};

    qvjson_Token token;
    const char* after = qvjson_scanValue(text.begin, &token);
    if (after == nullptr) {
        check(token.type == qvjson_kTypeError);
        check(token.errorCode >= qvjson_kErrorString && token.errorCode <= qvjson_kErrorTooDeep);
        check(text.inside(token.start));
        // The walks on a refused text stay inside it too.
        const char* name = nullptr;
        std::size_t nameLength = 0;
        bool found = false;
        const char* member = qvjson_firstMember(text.begin, &name, &nameLength, &found);
        check(member == nullptr || text.inside(member));
        const char* element = qvjson_firstElement(text.begin);
        check(element == nullptr || text.inside(element));
        const char* close = qvjson_findValueEnd(text.begin);
        check(close == nullptr || (close >= text.begin && close < text.end));
        return 0;
    }
    check(after > text.begin && after <= text.end);
    const char* start = text.begin;
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r')
        ++start;
    readValue(text, start, 0);
    return 0;
}
