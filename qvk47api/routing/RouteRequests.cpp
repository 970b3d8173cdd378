// The route calculation request of the controller: seeds, destinations and
// modifiers as JSON texts, read in place, turned into the driver's records;
// the driver's candidates written back as JSON.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "hardware/proxyRequest.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "routing/ARKRoutingAdaptor.h"
#include "routing/RoutingErrors.h"
#include "support/exception.h"
#include "support/qvapal_status.h"
#include "support/utf8.h"
#include "support/xlator/payloadWriter.h"

namespace qvark {
namespace {

using nQVAPALS100::tStatus;
using qvK47API::throwIfApalStatusFailed;
using qvK47API::codegen::address;

// Payload member that holds the messages of raiseWithText, raisePlain and the constraint type
// error.
constexpr const char kDebug[] = "qvroco_debug";
// Only the first reservation of the seed vector, not a limit: a request with more seeds makes the
// vector grow.
constexpr std::size_t kSeedRoom = 16;
// Bit of RouteModifiers::flags, the word calculateRoute passes on to the driver.
constexpr std::uint32_t kIgnoresReservationsBit = 1u;

/// A constraint the session understands: its name, what it sets and the
/// value kind it expects.
struct HandledConstraint {
    // Compared with the decoded member name, and also the text that getHandledConstraints
    // announces.
    const char* name;
    // Selects the branch in readConstraints that stores the value; a new kind needs its own branch
    // there.
    int kind;
    // A qvjson_kType value; another scalar type under this name is an error, reported with both
    // type numbers.
    std::int32_t expectedType;
};
constexpr int kInversionNeeded = 1;
// Read by both getHandledConstraints and readConstraints, so a row added here is announced to the
// controller at once and must be stored and written back as well.
constexpr HandledConstraint kHandledConstraints[] = {
    {"inversionNeeded", kInversionNeeded, qvjson_kTypeBool}};

// The terminator is not a blank, which is what stops skipBlanks at the end of a text.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
const char* skipBlanks(const char* p) {
    while (isBlank(*p)) {
        ++p;
    }
    return p;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number exactly as the JSON grammar writes it; the reader takes a few
// forms more ("1.", "01", "-").
bool isStrictNumber(const char* p, const char* end) {
    // Follows the grammar in order: sign, integer part, fraction, exponent. A part that starts
    // must have a digit, so "-" and "1." fail where the digit is missing.
    if (p < end && *p == '-') {
        ++p;
    }
    if (p == end || !isDigit(*p)) {
        return false;
    }
    // A leading zero is the whole integer part. For "01" the cursor stays on the 1, no later part
    // takes it, and the final comparison with the end fails; "0.5" goes on to its fraction.
    if (*p == '0') {
        ++p;
    } else {
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    if (p < end && *p == '.') {
        ++p;
        if (p == end || !isDigit(*p)) {
            return false;
        }
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (p == end || !isDigit(*p)) {
            return false;
        }
        while (p < end && isDigit(*p)) {
            ++p;
        }
    }
    return p == end;
}

// A number a double holds whatever its mantissa: a reader refuses one beyond
// its range (41e309, "number too big") by the written exponent even when the
// mantissa is zero (0e400), and an integer part longer than the largest
// double's; it reads one below the range (1e-400) as another value. A zero
// mantissa is judged as 1 with the same exponent.
bool fitsDouble(const char* p, const char* end) {
    // Counted in digits, without the sign: 308 pass, and 309 are refused whatever a negative
    // exponent would make of the value.
    constexpr std::ptrdiff_t kLongestIntegerPart = 308;
    // Equals `end` when the number has no exponent; the checks below use that to tell the two
    // cases apart.
    const char* exponent = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
    const char* integer = p + (*p == '-' ? 1 : 0);
    if (std::find(integer, exponent, '.') - integer > kLongestIntegerPart) {
        return false;
    }
    // from_chars reports out of range both above a double's range (41e309) and below it (1e-400),
    // so one test covers the two.
    double value = 0.0;
    if (std::from_chars(p, end, value).ec == std::errc::result_out_of_range) {
        return false;
    }
    // Only a zero mantissa with an exponent goes on from here; a non-zero value has already been
    // judged, and a plain zero fits.
    if (value != 0.0 || exponent == end) {
        return true;
    }
    // from_chars sees 0e400 as zero, so the exponent is tried behind a 1 instead: "1e400" is out
    // of range and refused, while 0e5 becomes "1e5" and passes.
    std::string unit = "1";
    unit.append(exponent, end);
    return std::from_chars(unit.data(), unit.data() + unit.size(), value).ec !=
           std::errc::result_out_of_range;
}

// Reads four hexadecimal digits without checking them, so the caller must hold a string the reader
// accepted. Setting bit 0x20 folds capitals to small letters: for "D83D" the value runs 13, 216,
// 3459, 55357, which is 0xD83D.
unsigned hexUnit(const char* p) {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        value = value * 16 + static_cast<unsigned>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
}

// A string body the reader accepted whose \u escapes pair their surrogates.
bool hasPairedSurrogates(const char* p, const char* end) {
    while (p < end) {
        if (*p != '\\') {
            ++p;
            continue;
        }
        if (p[1] != 'u') {
            p += 2;
            continue;
        }
        const unsigned unit = hexUnit(p + 2);
        p += 6;
        // A low half met here has no high half before it, because a proper pair is consumed whole
        // further down.
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (end - p < 6 || p[0] != '\\' || p[1] != 'u') {
                return false;
            }
            const unsigned low = hexUnit(p + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            // Steps over the low half too; left in place, it would be refused as unpaired on the
            // next round.
            p += 6;
        }
    }
    return true;
}

// A string token as written, each byte that starts no well-formed UTF-8
// sequence as \u00XX: the reader takes any bytes, a payload must be UTF-8.
void appendStringToken(const char* begin, const char* end, std::string& out) {
    static const char hex[] = "0123456789abcdef";
    for (const char* p = begin; p < end;) {
        // A length of zero means that no well-formed sequence starts here. Quotes and existing
        // escapes are plain ASCII and are copied unchanged.
        if (const int length = qvsstutf8::wellFormedLength(p, end)) {
            out.append(p, static_cast<std::size_t>(length));
            p += length;
        } else {
            const auto byte = static_cast<unsigned char>(*p++);
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
}

// The value at [begin, end), which the reader accepted, written again token by
// token without blanks; false when a token is one that only the reader takes.
bool rewriteValue(const char* begin, const char* end, std::string& out) {
    const char* p = begin;
    while (p < end) {
        const char c = *p;
        if (isBlank(c)) {
            ++p;
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') {
            // Brackets and separators are copied without tracking depth: the reader has already
            // accepted the nesting, so a flat walk over the tokens is enough.
            out += c;
            ++p;
        } else {
            qvjson_Token token;
            const char* after = qvjson_scanValueShallow(p, &token);
            if (after == nullptr || after > end) {
                // A refusal can leave part of the value in `out`; the caller must use the text
                // only when the result is true.
                return false;
            }
            // The token's start and length cover the body between the quotes, whereas p and after
            // enclose the quotes as well.
            if (token.type == qvjson_kTypeString &&
                !hasPairedSurrogates(token.start, token.start + token.length)) {
                return false;
            }
            if (token.type == qvjson_kTypeNumber &&
                (!isStrictNumber(p, after) || !fitsDouble(p, after))) {
                return false;
            }
            if (token.type == qvjson_kTypeString) {
                appendStringToken(p, after, out);
            } else {
                out.append(p, after);
            }
            p = after;
        }
    }
    return true;
}

// One request text: its single value, or none for a text without any.
struct RequestValue {
    const char* text = nullptr;
    // Points into the caller's text, as does the end; nothing is copied, so that text has to stay
    // unchanged while the request is being read. Both are null when there is no value.
    const char* begin = nullptr;
    const char* end = nullptr;
    // Stays at the error type when the text held no value, so the tests for an array or an object
    // treat a missing text like one of another type.
    std::int32_t type = qvjson_kTypeError;
};

/// Raises -52005 with "qvroco_debug" as written by `fill(writer)`.
template <class Fill> [[noreturn]] void raiseInvalid(Fill&& fill) {
    qverr::Exception e;
    qvxlator::PayloadWriter writer = qvxlator::PayloadWriter::raise(
        &e.status, static_cast<std::int32_t>(qvapalerr_invalidParameter),
        QVERR_SITE(qvapalerr_invalidParameter));
    // The exception is thrown whether or not the payload could be written; `fill` must not be
    // relied on to run.
    if (writer.active()) {
        fill(writer);
    }
    throw e;
}

// Caller text goes into a payload only as JSON that reads back: a value the
// reader took, written again, else the text as a string.
void writeJsonMember(qvxlator::PayloadWriter& writer, const char* begin, const char* end,
                     bool wellFormed) {
    std::string value;
    // A text that failed to parse skips the rewriting, which counts on tokens the reader has
    // accepted.
    if (wellFormed && rewriteValue(begin, end, value)) {
        writer.raw("json", value.c_str());
    } else {
        // The range may be a slice of a longer text, such as one seed of the array, so it is
        // copied to get a terminator of its own.
        writer.string("json", std::string(begin, end).c_str());
    }
}

[[noreturn]] void raiseWithText(const char* message, const char* begin, const char* end,
                                bool wellFormed = true) {
    // The payload member is an object here, holding "msg" and "json"; raisePlain writes the
    // message directly as a string.
    raiseInvalid([&](qvxlator::PayloadWriter& writer) {
        writer.beginObject(kDebug).string("msg", message);
        writeJsonMember(writer, begin, end, wellFormed);
        writer.endObject();
    });
}

// Only for a request that has a value: the range of an empty one is a pair of null pointers.
[[noreturn]] void raiseWithText(const char* message, const RequestValue& value) {
    raiseWithText(message, value.begin, value.end);
}

[[noreturn]] void raisePlain(const char* message) {
    raiseInvalid([&](qvxlator::PayloadWriter& writer) { writer.string(kDebug, message); });
}

// Reads the whole text: one value, nothing but blanks after it. A text that is
// not well-formed is refused before any of it is used; the reader stops at its
// terminator.
RequestValue readRequest(const char* text) {
    RequestValue value;
    value.text = text;
    // A null text, an empty one and one of blanks alone all count as "nothing given" and are not
    // errors.
    if (text == nullptr || *skipBlanks(text) == '\0') {
        return value;
    }
    qvjson_Token token;
    const char* after = qvjson_scanValue(text, &token);
    // One value must fill the text: "[] x" is refused because of what follows the array.
    if (after == nullptr || *skipBlanks(after) != '\0') {
        raiseWithText("malformed JSON", text, text + std::strlen(text), false);
    }
    value.begin = skipBlanks(text);
    value.end = after;
    value.type = token.type;
    return value;
}

// A member name as decoded equals `want`.
bool nameIs(const char* body, std::size_t length, const char* want) {
    std::string decoded(length + 1, '\0');
    const char* end = qvjson_unescapeString(body, length, decoded.data());
    // The lengths are compared first, so neither a longer name that begins with `want` nor one
    // with an embedded zero character passes as equal.
    return end != nullptr && static_cast<std::size_t>(end - decoded.data()) == std::strlen(want) &&
           std::memcmp(decoded.data(), want, std::strlen(want)) == 0;
}

// Walks the members of the object at `object` (validated): calls
// visit(name, nameLength, value, token, after) for each.
template <class Visit> void forEachMember(const char* object, Visit&& visit) {
    const char* name = nullptr;
    std::size_t nameLength = 0;
    bool found = false;
    const char* value = qvjson_firstMember(object, &name, &nameLength, &found);
    // Repeated names are not merged: each occurrence is visited in the order of the text, and the
    // visitors decide what a repetition means. A visitor ends the walk early by throwing.
    while (value != nullptr && found) {
        qvjson_Token token;
        // Scans the whole value, nested content included, so that the next step starts behind it.
        const char* after = qvjson_scanValue(value, &token);
        visit(name, nameLength, value, token, after);
        value = qvjson_nextMember(after, &name, &nameLength, &found);
    }
}

// Walks the elements of the array at `array` (validated).
template <class Visit> void forEachElement(const char* array, Visit&& visit) {
    // An empty array gives no first element and the visitor is not called.
    for (const char* element = qvjson_firstElement(array); element != nullptr;) {
        qvjson_Token token;
        const char* after = qvjson_scanValue(element, &token);
        visit(element, token, after);
        element = qvjson_nextElement(after);
    }
}

void readConstraints(const char* object, RouteSeed& seed) {
    forEachMember(object, [&](const char* name, std::size_t nameLength, const char*,
                              const qvjson_Token& token, const char*) {
        // Null, arrays and objects are passed over before the name is looked at:
        // {"inversionNeeded":null} leaves the seed as it is, while {"inversionNeeded":1} is a type
        // error.
        if (token.type != qvjson_kTypeBool && token.type != qvjson_kTypeNumber &&
            token.type != qvjson_kTypeString) {
            return;
        }
        for (const HandledConstraint& row : kHandledConstraints) {
            if (!nameIs(name, nameLength, row.name)) {
                continue;
            }
            if (token.type != row.expectedType) {
                raiseInvalid([&](qvxlator::PayloadWriter& writer) {
                    writer.beginObject(kDebug)
                        .string("msg", "Unexpected constraint type")
                        .string("constraint", row.name)
                        .integer("expected_type", row.expectedType)
                        .integer("actual_type", token.type)
                        .endObject();
                });
            }
            if (row.kind == kInversionNeeded) {
                seed.inversionNeeded = token.boolValue ? 1 : 0;
            }
        }
        // A name outside the table is not ours to judge: ignored.
    });
}

RouteSeed readSeed(ARKRoutingAdaptorSession& session, const char* begin, const char* end) {
    // Zeroed as a whole, padding included, since the record goes to the driver as it lies in
    // memory.
    RouteSeed seed{};
    bool terminalSeen = false;
    bool costSeen = false;
    bool constraintsSeen = false;
    // Lives outside the visitor so that it outlasts one member: a number that does not convert
    // leaves the cost at 4294967295, or at the value of an earlier "cost" member.
    std::uint32_t cost = 0xFFFFFFFFu;
    forEachMember(begin, [&](const char* name, std::size_t nameLength, const char* value,
                             const qvjson_Token& token, const char*) {
        if (nameIs(name, nameLength, "terminal")) {
            if (token.type != qvjson_kTypeString) {
                raiseWithText("terminal name must be a string", begin, end);
            }
            // The name is looked up as written, without decoding escapes. An unknown name gives id
            // 0 and still counts as seen, so such a seed is sent to the driver rather than
            // refused.
            seed.terminalId = session.terminalId(token.start, token.length);
            terminalSeen = true;
        } else if (nameIs(name, nameLength, "srcDeviceToken")) {
            // Optional, and only its type is checked: RouteSeed has no field for it.
            if (token.type != qvjson_kTypeString) {
                raiseWithText("srcDeviceToken name must be a string", begin, end);
            }
        } else if (nameIs(name, nameLength, "cost")) {
            if (token.type != qvjson_kTypeNumber) {
                raiseWithText("cost must be a number", begin, end);
            }
            std::uint32_t converted = 0;
            if (qvjson_numberToUInt32(&token, &converted)) {
                cost = converted;
            }
            seed.cost = cost;
            costSeen = true;
        } else if (nameIs(name, nameLength, "constraints")) {
            // A repeated member overrides; a value that is no object is empty.
            seed.inversionNeeded = 0;
            if (token.type == qvjson_kTypeObject) {
                readConstraints(value, seed);
            }
            constraintsSeen = true;
        }
    });
    // Presence is judged after the walk, so the members may come in any order and others are
    // ignored. With several missing, the terminal is reported first, then the cost, then the
    // constraints.
    if (!terminalSeen) {
        raiseWithText("terminal field missing", begin, end);
    }
    if (!costSeen) {
        raiseWithText("cost field missing or invalid", begin, end);
    }
    if (!constraintsSeen) {
        raiseWithText("constraints field missing", begin, end);
    }
    return seed;
}

struct RouteModifiers {
    std::uint32_t flags = 0;
    // Makes calculateRoute answer with an empty array, without asking the driver and without an
    // error.
    bool unsupportedRequired = false;
};

void readModifierGroup(const char* object, bool required, RouteModifiers& modifiers) {
    forEachMember(object, [&](const char* name, std::size_t nameLength, const char*,
                              const qvjson_Token& token, const char*) {
        if (token.type == qvjson_kTypeBool) {
            if (nameIs(name, nameLength, "calculateIgnoresReservations")) {
                // Sets or clears the bit, so the last occurrence decides, even across groups: true
                // under "required" followed by false under "optional" ends with the bit clear.
                modifiers.flags = token.boolValue ? modifiers.flags | kIgnoresReservationsBit
                                                  : modifiers.flags & ~kIgnoresReservationsBit;
            } else if (required) {
                // An unknown required modifier counts as unsupported even when its value is false.
                modifiers.unsupportedRequired = true;
            }
        } else if (token.type == qvjson_kTypeString) {
            // No string-valued modifier is understood.
            if (required) {
                modifiers.unsupportedRequired = true;
            }
        } else if (required) {
            // Numbers, null, arrays and objects are an error only in the required group; among the
            // optional modifiers they are skipped.
            raisePlain("Required route modifier has unrecognized type");
        }
    });
}

RouteModifiers readModifiers(const RequestValue& text) {
    RouteModifiers modifiers;
    // No text, or a value that is not an object, means no modifiers.
    if (text.type != qvjson_kTypeObject) {
        return modifiers;
    }
    forEachMember(text.begin, [&](const char* name, std::size_t nameLength, const char* value,
                                  const qvjson_Token& token, const char*) {
        // Checked before the name, so an unknown member with a plain value is refused too, while
        // an unknown member holding an object is ignored.
        if (token.type != qvjson_kTypeObject) {
            raiseWithText("modifiers type must be object", text);
        }
        if (nameIs(name, nameLength, "required")) {
            readModifierGroup(value, true, modifiers);
        } else if (nameIs(name, nameLength, "optional")) {
            readModifierGroup(value, false, modifiers);
        }
    });
    return modifiers;
}

void writeCandidates(ARKRoutingAdaptorSession& session, AnswerText& answer,
                     const std::vector<RouteCandidate>& candidates) {
    // Growing the answer can move its buffer, so the position returned by one call must be the one
    // given to the next; an older one may point into freed memory.
    char* at = answer.at();
    for (const RouteCandidate& candidate : candidates) {
        const qvjson_GrowCallback* grow = answer.grow();
        // Elements of an array have no name, hence the null.
        char* inside = qvjson_beginObjectMember(at, nullptr, grow);
        inside = qvjson_addUIntMember(inside, "ticket", candidate.ticket, grow);
        inside = qvjson_addStringMember(
            inside, "destination", session.terminalName(candidate.destinationTerminalId), grow);
        inside = qvjson_addUIntMember(inside, "cost", candidate.cost, grow);
        inside = qvjson_addUIntMember(inside, "indexOfStartingSeed", candidate.indexOfStartingSeed,
                                      grow);
        // Written even when it stays empty: a candidate without inversion carries
        // "constraints":{}.
        char* constraints = qvjson_beginObjectMember(inside, "constraints", grow);
        if (candidate.inversionNeeded != 0) {
            constraints = qvjson_addBoolMember(constraints, "inversionNeeded", 1, grow);
        }
        // The inner call closes the constraints, the outer one the candidate; the result is the
        // place in the array for the next candidate.
        at = qvjson_endObject(qvjson_endObject(constraints));
        // One check stands for the whole candidate, so the calls above have to pass a failed
        // growth on as null.
        if (at == nullptr) {
            throw std::bad_alloc();
        }
    }
    answer.setAt(at);
}

// An array rather than a pointer, so that sizeof gives 3: two brackets and the terminator.
constexpr const char kEmptyAnswer[] = "[]";

} // namespace

void ARKRoutingAdaptorSession::getHandledConstraints(char** output) {
    std::vector<const char*> names;
    for (const HandledConstraint& row : kHandledConstraints) {
        names.push_back(row.name);
    }
    AnswerText answer;
    writeStringList(answer, names);
    // Receives the caller's present pointer, so *output must be initialized before the call. The
    // size is that of the whole answer buffer, though only the text and its terminator are copied
    // into it.
    void* buffer = allocate_(*output, answer.bufferSize());
    *output = static_cast<char*>(buffer);
    // *output has been overwritten by now, so the caller finds null there when the allocation
    // failed.
    if (buffer == nullptr) {
        QVERR_RAISE(qvapalerr_memoryFull);
    }
    std::memcpy(buffer, answer.text(), std::strlen(answer.text()) + 1);
}

std::uint32_t ARKRoutingAdaptorSession::calculateRoute(const char* seedsText,
                                                       const char* destinationsText,
                                                       const char* modifiersText, char** output) {
    // Every text is read whole before anything is used or handed back.
    const RequestValue seedsValue = readRequest(seedsText);
    const RequestValue destinationsValue = readRequest(destinationsText);
    const RequestValue modifiersValue = readRequest(modifiersText);

    std::vector<RouteSeed> seeds;
    seeds.reserve(kSeedRoom);
    // A seeds value of another type is not an error: the list stays empty and the answer is "[]".
    if (seedsValue.type == qvjson_kTypeArray) {
        forEachElement(seedsValue.begin,
                       [&](const char* element, const qvjson_Token& token, const char* after) {
                           if (token.type != qvjson_kTypeObject) {
                               raisePlain("seed must be an object");
                           }
                           seeds.push_back(readSeed(*this, element, after));
                       });
    }
    std::vector<std::uint32_t> destinations;
    if (destinationsValue.type == qvjson_kTypeArray) {
        forEachElement(destinationsValue.begin,
                       [&](const char*, const qvjson_Token& token, const char*) {
                           if (token.type != qvjson_kTypeString) {
                               raiseWithText("Terminals must be strings", destinationsValue);
                           }
                           // An unknown destination becomes id 0 and keeps its place in the list.
                           destinations.push_back(terminalId(token.start, token.length));
                       });
    }
    const RouteModifiers modifiers = readModifiers(modifiersValue);

    // Comes after the parsing, so a faulty text still throws even when another one is empty. The
    // driver is not called, and 0 is returned as the result word.
    if (seeds.empty() || destinations.empty() || modifiers.unsupportedRequired) {
        handBack(allocate_, output, kEmptyAnswer, sizeof kEmptyAnswer);
        return 0;
    }

    // Room for two candidates per destination: three destinations give six records.
    std::vector<RouteCandidate> candidates(2 * destinations.size(), RouteCandidate{});
    const auto capacity = static_cast<std::uint32_t>(candidates.size());
    // Goes in as the room available and comes back as the driver's count. The sizes passed along
    // with it are numbers of records, not bytes.
    std::uint32_t count = capacity;
    tStatus status;
    const std::uint32_t result = proxy_.routingRequest01(
        sessionId(), address(seeds.data()), static_cast<std::uint32_t>(seeds.size()),
        address(destinations.data()), static_cast<std::uint32_t>(destinations.size()),
        modifiers.flags, address(candidates.data()), &count, status);
    // The caller gets a valid empty array even when the driver fails, so the answer is handed back
    // before the throw. If that allocation fails, its own error is thrown instead of the driver's.
    if (status.isFatal()) {
        handBack(allocate_, output, kEmptyAnswer, sizeof kEmptyAnswer);
        throwIfApalStatusFailed(status);
    }
    // The driver writes no more candidates than it was given room for.
    candidates.resize(std::min(count, capacity));
    AnswerText answer;
    writeCandidates(*this, answer, candidates);
    handBack(allocate_, output, answer);
    // Passed on without being judged: the status alone decides whether the call failed.
    return result;
}

} // namespace qvark
