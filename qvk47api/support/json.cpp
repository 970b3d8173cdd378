/*
 * Edits JSON text in place inside a caller's buffer and reads JSON text without building a tree.
 * The writer works on an insertion point: each insert opens a gap there, adds a comma where needed
 * and returns the point for the next member, or null when the text does not fit. It relies on the
 * layout made by qvjson_initBuffer, where zero bytes after the text count as free space and a
 * final 'J' ends them. The reader's scanners return the position after a value, or null with the
 * error place and code in a Scan. The walking and getter functions are built on them and return
 * pointers into the text.
 */
#include "support/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/utf8.h"

namespace {

// ---------------------------------------------------------------------------
// Writer

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char kHex[] = "0123456789abcdef";

// How the text at p is written: a short escape, \u00XX for a control character
// or a byte that starts no well-formed UTF-8 sequence (outside text may hold
// any bytes, and the result must stay JSON), or the bytes of one character.
struct Piece {
    char shortEscape; ///< the character after the backslash of a short escape, else 0
    bool unicode;     ///< written as \u00XX
    int length;       ///< bytes of the text taken
};

Piece nextPiece(const char* p, const char* end) {
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
    case '\b': return {'b', false, 1};
    case '\t': return {'t', false, 1};
    case '\n': return {'n', false, 1};
    case '\f': return {'f', false, 1};
    case '\r': return {'r', false, 1};
    case '"': return {'"', false, 1};
    case '\\': return {'\\', false, 1};
    default: break;
    }
    if (c < 0x20 || c == 0x7F)
        return {0, true, 1};
    const int length = qvsstutf8::wellFormedLength(p, end);
    return length > 0 ? Piece{0, false, length} : Piece{0, true, 1};
}

size_t escapedLength(const char* s) {
    const char* end = s + std::strlen(s);
    size_t n = 0;
    for (const char* p = s; p < end;) {
        const Piece piece = nextPiece(p, end);
        // For a letter, a quote and a 0x01 byte this adds 1 + 2 + 6 = 9.
        n += piece.shortEscape ? 2 : piece.unicode ? 6 : static_cast<size_t>(piece.length);
        p += piece.length;
    }
    return n;
}

char* writeEscaped(char* out, const char* s) {
    const char* end = s + std::strlen(s);
    for (const char* p = s; p < end;) {
        const Piece piece = nextPiece(p, end);
        if (piece.shortEscape) {
            *out++ = '\\';
            *out++ = piece.shortEscape;
        } else if (piece.unicode) {
            const auto c = static_cast<unsigned char>(*p);
            *out++ = '\\';
            *out++ = 'u';
            *out++ = '0';
            *out++ = '0';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 0xF];
        } else {
            std::memcpy(out, p, static_cast<size_t>(piece.length));
            out += piece.length;
        }
        p += piece.length;
    }
    return out;
}

char matchingOpen(char close) { return close == '}' ? '{' : '['; }
char matchingClose(char open) { return open == '{' ? '}' : ']'; }

// Opens a gap of n bytes (plus a comma where one is needed) at the insertion
// point and returns where the member's text goes, or null when it does not fit.
char* makeRoom(char* at, size_t n) {
    char* pos;
    bool commaBefore = false;
    bool commaAfter = false;
    const char c = *at;
    if (c == '}' || c == ']') {
        pos = at;
        const char* q = at - 1;
        while (isBlank(*q))
            --q;
        // Directly after the opening bracket the container is empty and needs no comma: {} takes
        // the first member as it is, while {"a":1} needs one before the second.
        commaBefore = *q != matchingOpen(c);
    } else if (c == '{' || c == '[') {
        pos = at + 1;
        // Blanks before the closing bracket still make an empty container.
        const char* next = at + 1;
        while (isBlank(*next))
            ++next;
        commaAfter = *next != matchingClose(c) && *next != '\0';
    } else if (c == '\0') {
        pos = at;
    } else {
        pos = at;
        commaBefore = true;
    }
    const size_t need = n + (commaBefore || commaAfter ? 1 : 0);
    // term is the text's terminator and is not counted as free. For "{}" in a 16-byte buffer it
    // sits at 2, the zeros at 3 to 14 give 12 free bytes, and the 'J' at 15 stops the count.
    // Without that mark the loop could run past the buffer.
    char* term = pos + std::strlen(pos);
    size_t free = 0;
    for (const char* z = term + 1; *z == '\0' && free < need; ++z)
        ++free;
    // Nothing has been changed yet, so a failed insert leaves the text whole and can be tried
    // again in a larger buffer.
    if (free < need)
        return nullptr;
    // The extra byte carries the terminator along. The tail moves only into bytes just counted as
    // zero, so the rest of the free space stays zero for the next insert.
    std::memmove(pos + need, pos, static_cast<size_t>(term - pos) + 1);
    if (commaBefore) {
        *pos = ',';
        return pos + 1;
    }
    // The member will fill pos to pos + n - 1, so its comma goes right behind it. The insert then
    // returns a pointer to this comma.
    if (commaAfter)
        pos[n] = ',';
    return pos;
}

// Two quotes and the colon make the 3. A null key stands for an array element and takes no space,
// matching writeKey.
size_t keySize(const char* key) { return key ? escapedLength(key) + 3 : 0; }

char* writeKey(char* out, const char* key) {
    if (!key)
        return out;
    *out++ = '"';
    out = writeEscaped(out, key);
    *out++ = '"';
    *out++ = ':';
    return out;
}

// The text is copied as it stands, without escaping, so it has to be valid JSON already. Key and
// text must lie outside the buffer's text, because makeRoom shifts that before they are copied.
char* insertRaw(char* at, const char* key, const char* text, size_t textLength) {
    if (!at)
        return nullptr;
    char* out = makeRoom(at, keySize(key) + textLength);
    if (!out)
        return nullptr;
    out = writeKey(out, key);
    std::memcpy(out, text, textLength);
    return out + textLength;
}

// Tries the insert and, when it does not fit, lets the callback supply a new insertion point
// before trying again. That point must lie in a buffer with the same zero tail and end mark, and
// with more room, since the loop goes on until the insert fits or the callback returns null.
template <class Insert> char* withGrowth(char* at, const qvjson_GrowCallback* grow, Insert insert) {
    if (!at)
        return nullptr;
    for (;;) {
        if (char* r = insert(at))
            return r;
        if (!grow || !grow->grow)
            return nullptr;
        at = grow->grow(at, grow->context);
        if (!at)
            return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Reader

const char* skipBlanks(const char* p) {
    while (isBlank(*p))
        ++p;
    return p;
}

// Holds the place and code of a failure while null travels up through the scanners. fail returns
// null so that a scanner can record and leave in one statement.
struct Scan {
    const char* errorAt = nullptr;
    int32_t errorCode = 0;

    const char* fail(const char* at, int32_t code) {
        errorAt = at;
        errorCode = code;
        return nullptr;
    }
};

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// Checks a string and reports its body without the quotes and still escaped. Surrogate pairs are
// not checked here but in decodeOne, when the body is decoded.
const char* scanString(const char* p, qvjson_Token* tok, Scan& s) {
    if (*p != '"')
        return s.fail(p, qvjson_kErrorString);
    const char* body = p + 1;
    const char* q = body;
    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*q);
        if (c == '"')
            break;
        // The terminator is below 0x20 too, so a string cut off by the end of the text fails here
        // without a separate test.
        if (c < 0x20)
            return s.fail(q, qvjson_kErrorString);
        if (c == '\\') {
            const char e = q[1];
            if (e == '"' || e == '/' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
                e == 't') {
                q += 2;
                continue;
            }
            // The tests run left to right and stop at the first mismatch, so a terminator among
            // the four digits ends them before anything behind it is read.
            if (e == 'u' && isHex(q[2]) && isHex(q[3]) && isHex(q[4]) && isHex(q[5])) {
                q += 6;
                continue;
            }
            return s.fail(q + 1, qvjson_kErrorEscape);
        }
        ++q;
    }
    if (tok) {
        tok->type = qvjson_kTypeString;
        tok->start = body;
        tok->length = static_cast<size_t>(q - body);
    }
    return q + 1;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* scanNumber(const char* p, qvjson_Token* tok, Scan& s) {
    const char* q = p;
    if (*q != '-' && !isDigit(*q))
        return s.fail(p, qvjson_kErrorString);
    if (*q == '-')
        ++q;
    while (isDigit(*q))
        ++q;
    bool nonInteger = false;
    if (*q == '.') {
        nonInteger = true;
        ++q;
        while (isDigit(*q))
            ++q;
    }
    if ((*q == 'e' || *q == 'E') && (q[1] == '+' || q[1] == '-' || isDigit(q[1]))) {
        nonInteger = true;
        // Takes the 'e' together with the sign or digit tested above. An 'e' followed by neither
        // is not part of the number: "1e" yields "1" and leaves the 'e' to the caller.
        q += 2;
        while (isDigit(*q))
            ++q;
    }
    if (tok) {
        tok->type = qvjson_kTypeNumber;
        tok->start = p;
        tok->length = static_cast<size_t>(q - p);
        tok->nonInteger = nonInteger;
    }
    return q;
}

// Matches a prefix only. What follows is the caller's business: inside an array, "truex" passes
// here and then fails as a missing separator. strncmp stops at the terminator, so short text is
// not overrun.
const char* scanLiteral(const char* p, const char* word, Scan& s) {
    const size_t n = std::strlen(word);
    if (std::strncmp(p, word, n) != 0)
        return s.fail(p, qvjson_kErrorString);
    return p + n;
}

// A scalar value: string, number, true, false or null, chosen by the first
// character. Only that scanner can get past the first character, so its error
// is the one found furthest into the text; a text that starts none of them
// reports error 2 there.
const char* scanScalar(const char* p, qvjson_Token* tok, Scan& s) {
    if (*p == '"')
        return scanString(p, tok, s);
    if (*p == '-' || isDigit(*p))
        return scanNumber(p, tok, s);
    const char* r;
    Scan ignored;
    if ((r = scanLiteral(p, "true", ignored)) || (r = scanLiteral(p, "false", ignored))) {
        if (tok) {
            tok->type = qvjson_kTypeBool;
            tok->boolValue = *p == 't';
        }
        return r;
    }
    if ((r = scanLiteral(p, "null", ignored))) {
        if (tok)
            tok->type = qvjson_kTypeNull;
        return r;
    }
    return s.fail(p, qvjson_kErrorString);
}

// "name" blanks ':' blanks of an object member at p; returns its value.
const char* scanMemberName(const char* p, Scan& s) {
    p = scanString(p, nullptr, s);
    if (!p)
        return nullptr;
    p = skipBlanks(p);
    if (*p != ':')
        return s.fail(p, qvjson_kErrorColon);
    return skipBlanks(p + 1);
}

// Validates the object or array whose opening bracket is at p and returns the
// position after its closing bracket. Payloads come from other libraries of
// the process, so the open containers are kept in a bounded stack of our own:
// no C++ call depth depends on the text.
const char* scanNested(const char* p, qvjson_Token* tok, Scan& s) {
    // One bit for each open container, set for an object and clear for an array. It tells which
    // bracket closes the innermost one and whether a name must come before the next value.
    uint64_t objectBits[(qvjson_kMaxDepth + 63) / 64] = {};
    int depth = 0;
    auto isObjectAt = [&](int level) { return (objectBits[level / 64] >> (level % 64)) & 1; };
    // This and closeOf look at level depth - 1, so they may be called only while a container is
    // open.
    auto endError = [&]() {
        return isObjectAt(depth - 1) ? qvjson_kErrorObject : qvjson_kErrorArray;
    };
    auto closeOf = [&]() { return isObjectAt(depth - 1) ? '}' : ']'; };

    const char* q = p;
    for (;;) {
        // q is at the start of a value.
        if (*q == '{' || *q == '[') {
            // Tested before the bit is stored, which keeps the index inside objectBits.
            if (depth == qvjson_kMaxDepth)
                return s.fail(q, qvjson_kErrorTooDeep);
            const bool isObject = *q == '{';
            const uint64_t bit = uint64_t{1} << (depth % 64);
            // The bit is cleared for an array, not just left alone, because an earlier object at
            // the same depth may have set it, as in [{},[]].
            objectBits[depth / 64] =
                isObject ? objectBits[depth / 64] | bit : objectBits[depth / 64] & ~bit;
            ++depth;
            q = skipBlanks(q + 1);
            if (*q == '\0')
                return s.fail(q, endError());
            if (*q == closeOf()) {
                ++q;
                --depth;
            } else {
                // For an object q moves past the name and colon, so the next round starts at a
                // value in both kinds of container.
                if (isObject && !(q = scanMemberName(q, s)))
                    return nullptr;
                continue;
            }
        } else if (!(q = scanScalar(q, nullptr, s))) {
            return nullptr;
        }
        // q is after a complete value: close every container that ends here.
        for (;;) {
            if (depth == 0) {
                // The token gets no length for a container; it stays 0 as clearToken left it, and
                // the end is known from the returned position.
                if (tok) {
                    tok->type = *p == '{' ? qvjson_kTypeObject : qvjson_kTypeArray;
                    tok->start = p;
                }
                return q;
            }
            q = skipBlanks(q);
            if (*q != closeOf())
                break;
            ++q;
            --depth;
        }
        if (*q == ',') {
            q = skipBlanks(q + 1);
            // Tested before the member name is scanned, so that {"a":1,} reports a trailing comma
            // instead of a bad string.
            if (*q == closeOf())
                return s.fail(q, qvjson_kErrorTrailingComma);
            if (*q == '\0')
                return s.fail(q, endError());
            if (isObjectAt(depth - 1) && !(q = scanMemberName(q, s)))
                return nullptr;
            continue;
        }
        if (*q == '\0')
            return s.fail(q, endError());
        return s.fail(q, qvjson_kErrorSeparator);
    }
}

// One value at p. Shallow: an object or array is only recognised by its
// opening bracket, which is returned.
const char* scanValueAt(const char* p, qvjson_Token* tok, Scan& s, bool deep) {
    if (*p != '{' && *p != '[')
        return scanScalar(p, tok, s);
    if (deep)
        return scanNested(p, tok, s);
    if (tok) {
        tok->type = *p == '{' ? qvjson_kTypeObject : qvjson_kTypeArray;
        tok->start = p;
    }
    // This is the position of the bracket, not the one after the value as in the other cases.
    // Shallow callers that go on from a container need qvjson_findValueEnd or a deep scan.
    return p;
}

void clearToken(qvjson_Token* tok) {
    if (tok)
        *tok = qvjson_Token{qvjson_kTypeError, nullptr, 0, false, false, 0};
}

const char* scanTop(const char* text, qvjson_Token* tok, bool deep) {
    clearToken(tok);
    if (!text) {
        if (tok)
            tok->errorCode = qvjson_kErrorNoText;
        return nullptr;
    }
    Scan s;
    // Only the value itself is judged. Text behind it is left to the caller, who gets the position
    // where it starts.
    const char* r = scanValueAt(skipBlanks(text), tok, s, deep);
    if (!r && tok) {
        clearToken(tok);
        // On failure start holds the place of the error instead of the start of a value, so type
        // must be read first.
        tok->start = s.errorAt;
        tok->errorCode = s.errorCode;
    }
    return r;
}

// Decodes one character of a string body at p (before end) into UTF-8 bytes.
// Returns the position after it, or null on an invalid escape. A lone or
// mismatched surrogate is invalid: it has no UTF-8 form.
const char* decodeOne(const char* p, const char* end, char out[4], size_t* n) {
    // Plain text goes through byte by byte, so a multi-byte UTF-8 character is copied unchanged
    // over several calls.
    if (*p != '\\') {
        out[0] = *p;
        *n = 1;
        return p + 1;
    }
    if (end - p < 2)
        return nullptr;
    const char e = p[1];
    char simple = 0;
    switch (e) {
    case '"': simple = '"'; break;
    case '/': simple = '/'; break;
    case '\\': simple = '\\'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    default: break;
    }
    if (simple) {
        out[0] = simple;
        *n = 1;
        return p + 2;
    }
    auto readUnit = [end](const char* q, uint32_t* unit) -> bool {
        // The distance to end is tested first, because the body is bounded by its length and the
        // second half of a pair may be absent.
        if (end - q < 6 || q[0] != '\\' || q[1] != 'u')
            return false;
        for (int i = 2; i < 6; ++i)
            if (!isHex(q[i]))
                return false;
        *unit = (hexValue(q[2]) << 12) | (hexValue(q[3]) << 8) | (hexValue(q[4]) << 4) |
                hexValue(q[5]);
        return true;
    };
    uint32_t cp;
    if (!readUnit(p, &cp))
        return nullptr;
    p += 6;
    // A low surrogate may only follow a high one, so it is invalid at the start.
    if (cp >= 0xDC00 && cp <= 0xDFFF)
        return nullptr;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        uint32_t low;
        if (!readUnit(p, &low) || low < 0xDC00 || low > 0xDFFF)
            return nullptr;
        p += 6;
        cp = (cp - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
    }
    if (cp > 0x10FFFF)
        return nullptr;
    *n = static_cast<size_t>(qvsstutf8::encodeUtf8(cp, out));
    return p;
}

// Compares a string body, decoded, with name.
bool bodyEquals(const char* body, size_t length, const char* name) {
    const char* end = body + length;
    const char* p = body;
    while (p < end) {
        char buf[4];
        size_t n;
        p = decodeOne(p, end, buf, &n);
        if (!p)
            return false;
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == '\0')
                return *name == '\0';
            // If name ends first, its terminator differs from the nonzero byte and the comparison
            // stops, so name is not read past its end.
            if (*name++ != buf[i])
                return false;
        }
    }
    return *name == '\0';
}

// Parses "name" blanks ':' blanks at p; returns the value position.
const char* memberValue(const char* p, const char** name, size_t* nameLength) {
    qvjson_Token tok;
    Scan s;
    p = scanString(p, &tok, s);
    if (!p)
        return nullptr;
    if (name)
        *name = tok.start;
    if (nameLength)
        *nameLength = tok.length;
    p = skipBlanks(p);
    if (*p != ':')
        return nullptr;
    return skipBlanks(p + 1);
}

} // namespace

extern "C" {

// Lays the buffer out for the insert functions. A null text keeps what the buffer already holds,
// which must then be terminated.
char* qvjson_initBuffer(char* buffer, size_t size, const char* text) {
    if (!buffer)
        return nullptr;
    const char* src = text ? text : buffer;
    const size_t len = std::strlen(src);
    // Besides the text there must be room for a terminator and the end mark, so "{}" needs at
    // least 4 bytes.
    if (len + 1 >= size)
        return nullptr;
    if (src != buffer)
        std::memmove(buffer, src, len);
    std::memset(buffer + len, 0, size - len - 1);
    buffer[size - 1] = 'J';
    // The last character is the closing bracket of an initial {} or [], so the first insert goes
    // inside it. For an empty text the point is the terminator, and the first value is written
    // without a comma.
    return len ? buffer + len - 1 : buffer;
}

char* qvjson_insertStringMember(char* at, const char* key, const char* value) {
    if (!at)
        return nullptr;
    if (!value)
        value = "";
    // Counts the escaped text and its two quotes. The value is escaped straight into the gap,
    // which saves a temporary copy.
    const size_t valueSize = escapedLength(value) + 2;
    char* out = makeRoom(at, keySize(key) + valueSize);
    if (!out)
        return nullptr;
    out = writeKey(out, key);
    *out++ = '"';
    out = writeEscaped(out, value);
    *out++ = '"';
    return out;
}

char* qvjson_insertBoolMember(char* at, const char* key, int flag) {
    // Only the low byte of flag decides, so 256 writes false.
    return (flag & 0xFF) ? insertRaw(at, key, "true", 4) : insertRaw(at, key, "false", 5);
}

char* qvjson_insertIntMember(char* at, const char* key, int32_t value) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%i", value);
    // The longest result, -2147483648, has 11 characters, so it is not cut off and n is its true
    // length.
    return insertRaw(at, key, buf, static_cast<size_t>(n));
}

char* qvjson_insertUIntMember(char* at, const char* key, uint32_t value) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%u", value);
    return insertRaw(at, key, buf, static_cast<size_t>(n));
}

char* qvjson_insertUInt64Member(char* at, const char* key, uint64_t value) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(value));
    return insertRaw(at, key, buf, static_cast<size_t>(n));
}

char* qvjson_insertObjectMember(char* at, const char* key) { return insertRaw(at, key, "{}", 2); }

char* qvjson_insertArrayMember(char* at, const char* key) { return insertRaw(at, key, "[]", 2); }

char* qvjson_insertRawMember(char* at, const char* key, const char* text) {
    if (!text)
        text = "";
    return insertRaw(at, key, text, std::strlen(text));
}

char* qvjson_addStringMember(char* at, const char* key, const char* value,
                             const qvjson_GrowCallback* grow) {
    return withGrowth(at, grow, [&](char* p) { return qvjson_insertStringMember(p, key, value); });
}

char* qvjson_addStringMemberIndirect(char* at, const char* key, const char* const* value,
                                     const qvjson_GrowCallback* grow) {
    return qvjson_addStringMember(at, key, value ? *value : nullptr, grow);
}

char* qvjson_addRawMemberIndirect(char* at, const char* key, const char* const* text,
                                  const qvjson_GrowCallback* grow) {
    // The pointer is read once, before any growth, so each retry inserts the same text.
    const char* t = text ? *text : nullptr;
    return withGrowth(at, grow, [&](char* p) { return qvjson_insertRawMember(p, key, t); });
}

char* qvjson_addIntMember(char* at, const char* key, int32_t value,
                          const qvjson_GrowCallback* grow) {
    return withGrowth(at, grow, [&](char* p) { return qvjson_insertIntMember(p, key, value); });
}

char* qvjson_addUIntMember(char* at, const char* key, uint32_t value,
                           const qvjson_GrowCallback* grow) {
    return withGrowth(at, grow, [&](char* p) { return qvjson_insertUIntMember(p, key, value); });
}

char* qvjson_addUInt64Member(char* at, const char* key, uint64_t value,
                             const qvjson_GrowCallback* grow) {
    return withGrowth(at, grow, [&](char* p) { return qvjson_insertUInt64Member(p, key, value); });
}

char* qvjson_addBoolMember(char* at, const char* key, int flag, const qvjson_GrowCallback* grow) {
    return withGrowth(at, grow, [&](char* p) { return qvjson_insertBoolMember(p, key, flag); });
}

char* qvjson_beginObjectMember(char* at, const char* key, const qvjson_GrowCallback* grow) {
    char* r = withGrowth(at, grow, [&](char* p) { return qvjson_insertObjectMember(p, key); });
    if (!r)
        return nullptr;
    // After a prepend the member is followed by a comma: its '}' is the one before.
    return *(r - 1) == '}' ? r - 1 : nullptr;
}

// Returns the new array's own ']', so later inserts append inside it. Adding "a" to {} gives
// {"a":[]}; the insert returns the outer brace and the step back lands on the bracket.
char* qvjson_beginArrayMember(char* at, const char* key, const qvjson_GrowCallback* grow) {
    char* r = withGrowth(at, grow, [&](char* p) { return qvjson_insertArrayMember(p, key); });
    if (!r)
        return nullptr;
    return *(r - 1) == ']' ? r - 1 : nullptr;
}

// Steps over the object's closing brace to what follows in the parent, where the next insert adds
// its comma. The point must be on that brace, as the begin call and appending inserts leave it.
char* qvjson_endObject(char* at) { return at ? at + 1 : nullptr; }

char* qvjson_endArray(char* at) { return at ? at + 1 : nullptr; }

const char* qvjson_scanValue(const char* text, qvjson_Token* token) {
    return scanTop(text, token, true);
}

const char* qvjson_scanValueShallow(const char* text, qvjson_Token* token) {
    return scanTop(text, token, false);
}

// Walks the members in order, so of duplicate names the first is returned. Errors in the text
// after the match go unnoticed, as scanning stops there.
const char* qvjson_findMember(const char* objectText, const char* name) {
    if (!objectText || !name)
        return nullptr;
    bool found = false;
    const char* memberName = nullptr;
    size_t memberLength = 0;
    const char* value = qvjson_firstMember(objectText, &memberName, &memberLength, &found);
    // A non-null value with found false is the end of the object, not a member, hence both tests.
    while (value && found) {
        if (bodyEquals(memberName, memberLength, name))
            return value;
        // The full scan is needed to get past nested containers; a shallow one would stop at their
        // opening bracket.
        const char* after = qvjson_scanValue(value, nullptr);
        if (!after)
            return nullptr;
        value = qvjson_nextMember(after, &memberName, &memberLength, &found);
    }
    return nullptr;
}

const char* qvjson_findValueEnd(const char* p) {
    if (!p || (*p != '{' && *p != '['))
        return nullptr;
    Scan s;
    const char* r = scanNested(p, nullptr, s);
    // The scan ends one past the closing bracket, and the step back makes the result the bracket
    // itself, which is also a valid insertion point for the writer.
    return r ? r - 1 : nullptr;
}

// The result has three cases: null for text that is no object or has a bad first member, a
// position with found false for an empty object, and the first value with found true. The name
// points into the text, still escaped and without a terminator.
const char* qvjson_firstMember(const char* objectText, const char** name, size_t* nameLength,
                               bool* found) {
    if (found)
        *found = false;
    if (!objectText)
        return nullptr;
    const char* p = skipBlanks(objectText);
    if (*p != '{')
        return nullptr;
    p = skipBlanks(p + 1);
    if (*p == '}')
        return p + 1;
    p = memberValue(p, name, nameLength);
    if (p && found)
        *found = true;
    return p;
}

const char* qvjson_nextMember(const char* afterValue, const char** name, size_t* nameLength,
                              bool* found) {
    if (found)
        *found = false;
    if (!afterValue)
        return nullptr;
    const char* p = skipBlanks(afterValue);
    if (*p == '}')
        return p + 1;
    if (*p != ',')
        return nullptr;
    // After a comma a name is required, so a '}' here fails in memberValue and returns null
    // instead of passing as the end of the object.
    p = memberValue(skipBlanks(p + 1), name, nameLength);
    if (p && found)
        *found = true;
    return p;
}

const char* qvjson_firstElement(const char* arrayText) {
    if (!arrayText)
        return nullptr;
    const char* p = skipBlanks(arrayText);
    if (*p != '[')
        return nullptr;
    p = skipBlanks(p + 1);
    // An empty array gives null just like text that is no array, so the two look the same to the
    // caller.
    if (*p == ']' || *p == '\0')
        return nullptr;
    return p;
}

// Takes the position after the previous element, as a deep scan returns it. The closing bracket
// ends the walk with null, and so does a missing comma.
const char* qvjson_nextElement(const char* afterElement) {
    if (!afterElement)
        return nullptr;
    const char* p = skipBlanks(afterElement);
    if (*p != ',')
        return nullptr;
    return skipBlanks(p + 1);
}

const char* qvjson_getString(const char* text, const char* defaultValue, size_t* length,
                             const char** next) {
    qvjson_Token tok;
    const char* after = qvjson_scanValueShallow(text, &tok);
    if (after && tok.type == qvjson_kTypeString) {
        if (length)
            *length = tok.length;
        if (next)
            *next = after;
        // The result points into the text, still escaped and not terminated, so it is usable only
        // with length. The default, in contrast, is returned as an ordinary C string.
        return tok.start;
    }
    if (length)
        *length = defaultValue ? std::strlen(defaultValue) : 0;
    if (next)
        *next = nullptr;
    return defaultValue;
}

int32_t qvjson_getInt32(const char* text, int32_t defaultValue, const char** next) {
    qvjson_Token tok;
    const char* after = qvjson_scanValueShallow(text, &tok);
    int32_t value;
    // value is set only when the conversion succeeds. A fraction is accepted and truncated, while
    // a number out of range gives the default.
    if (after && tok.type == qvjson_kTypeNumber && qvjson_numberToInt32(&tok, &value)) {
        if (next)
            *next = after;
        return value;
    }
    // A null next tells the caller that the default was used, even when the text holds the same
    // number.
    if (next)
        *next = nullptr;
    return defaultValue;
}

} // extern "C"

namespace {

// Reads an integer token in decimal (leading zeros are not octal). Fails when
// the magnitude exceeds 2^63.
bool parseDecimal(const qvjson_Token* t, bool* negative, uint64_t* magnitude) {
    const char* p = t->start;
    const char* end = t->start + t->length;
    *negative = p < end && *p == '-';
    if (*negative)
        ++p;
    if (p == end)
        return false;
    uint64_t m = 0;
    for (; p < end; ++p) {
        const uint64_t d = static_cast<uint64_t>(*p - '0');
        // Tests whether m * 10 + d would pass UINT64_MAX before computing it. With m =
        // 1844674407370955161 a digit of 5 still fits and a 6 is refused.
        if (m > (UINT64_MAX - d) / 10)
            return false;
        m = m * 10 + d;
    }
    // 2^63 itself is let through because it is the magnitude of the smallest 64-bit integer. The
    // callers apply their own limits by sign.
    if (m > (uint64_t{1} << 63))
        return false;
    *magnitude = m;
    return true;
}

// Reads a number with fraction or exponent in the process's numeric locale.
bool parseDouble(const qvjson_Token* t, double* value) {
    char probe[16];
    // Prints a known number to learn the decimal separator strtod expects now: "1,5" shows a comma
    // at index 1.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    char local[64];
    const char* text = t->start;
    if (probe[1] == ',') {
        // The text is read-only, so the separator is replaced in a copy. Its 64 bytes hold 63
        // characters and the terminator, and a longer number fails.
        if (t->length > 63)
            return false;
        std::memcpy(local, t->start, t->length);
        local[t->length] = '\0';
        char* sep = std::strpbrk(local, ".,");
        if (sep && *sep == '.')
            *sep = ',';
        text = local;
    }
    char* end = nullptr;
    // Without the copy the token has no terminator of its own; strtod stops at the first character
    // that cannot belong to the number.
    const double d = std::strtod(text, &end);
    if (end == text)
        return false;
    *value = d;
    return true;
}

} // namespace

extern "C" {

bool qvjson_numberToInt32(const qvjson_Token* token, int32_t* value) {
    if (!token || token->type != qvjson_kTypeNumber || !value)
        return false;
    if (!token->nonInteger) {
        bool negative;
        uint64_t m;
        if (!parseDecimal(token, &negative, &m))
            return false;
        // The negative side reaches one further. 2147483648 has no positive int32 form, so the
        // sign is applied in 64 bits before narrowing.
        if (negative ? m > 2147483648u : m > 2147483647u)
            return false;
        *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(m)) : static_cast<int32_t>(m);
        return true;
    }
    double d;
    if (!parseDouble(token, &d))
        return false;
    // Truncation toward zero is defined only inside the target range.
    if (std::isnan(d) || !(d > -2147483649.0 && d < 2147483648.0))
        return false;
    *value = static_cast<int32_t>(d);
    return true;
}

bool qvjson_numberToUInt32(const qvjson_Token* token, uint32_t* value) {
    if (!token || token->type != qvjson_kTypeNumber || !value)
        return false;
    if (!token->nonInteger) {
        bool negative;
        uint64_t m;
        if (!parseDecimal(token, &negative, &m))
            return false;
        // Keeps whole numbers to the same 64-bit signed range as the fractional form below. Larger
        // values than 32 bits are not refused but keep their low bits, so 4294967297 gives 1.
        if (!negative && m > static_cast<uint64_t>(INT64_MAX))
            return false;
        // Negative values keep their low 32 bits, as in the fractional form.
        *value = static_cast<uint32_t>(negative ? uint64_t{0} - m : m);
        return true;
    }
    double d;
    if (!parseDouble(token, &d))
        return false;
    if (std::isnan(d) || !(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return false;
    *value = static_cast<uint32_t>(static_cast<int64_t>(d));
    return true;
}

char* qvjson_unescapeString(const char* body, size_t length, char* output) {
    if (!body || !output)
        return nullptr;
    const char* end = body + length;
    const char* p = body;
    char* out = output;
    while (p < end) {
        char buf[4];
        size_t n;
        p = decodeOne(p, end, buf, &n);
        // Bytes decoded before the bad escape are already in output, without a terminator, so it
        // must not be used as a string after null.
        if (!p)
            return nullptr;
        for (size_t i = 0; i < n; ++i) {
            if (buf[i] == '\0') {
                *out = '\0';
                return out;
            }
            *out++ = buf[i];
        }
    }
    *out = '\0';
    return out;
}

} // extern "C"
