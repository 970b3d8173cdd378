#include "impexp/importexport/JSONStringParser.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include <rapidjson/pointer.h>
#include <rapidjson/reader.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

#include "impexp/importexport/ImpExpErrors.h"
#include "support/exception.h"
#include "support/forkAware.h"

namespace impexp {

namespace {

constexpr const char* kInvalidJSON = "Invalid JSON File!!!";

template <class Pointer> std::string uriFragment(const Pointer& pointer) {
    rapidjson::StringBuffer buffer;
    pointer.StringifyUriFragment(buffer);
    return {buffer.GetString(), buffer.GetSize()};
}

} // namespace

bool isWithinDocumentBounds(const char* text, std::size_t size) noexcept {
    // Only these bytes matter: the scan passes over the others.
    static constexpr std::array<bool, 256> kMarks = [] {
        std::array<bool, 256> marks{};
        for (const unsigned char c : {'\0', '"', '\\', '[', ']', '{', '}'})
            marks[c] = true;
        return marks;
    }();
    // One byte beyond the cap tells a text that is too long.
    const std::size_t end = std::min(size, kMaxDocumentBytes + 1);
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kMarks[c])
            continue;
        if (c == '\0')
            return true;
        if (inString) {
            if (c == '"') {
                inString = false;
            } else if (c == '\\') {
                // The escaped byte is passed over, unless the text ends there.
                if (i + 1 < end && text[i + 1] == '\0')
                    return true;
                ++i;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDocumentDepth)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return end <= kMaxDocumentBytes;
}

void raiseInvalidJSON() {
    QVERR_RAISE_DETAILS(errors::corruptedFormat, qverr::kTranslatorTarvex,
                        [](qverr::ErrorPayload p) { (void)p.addComment(kInvalidJSON); });
}

void raiseTypeViolation(const std::string& rule, const std::string& path) {
    QVERR_RAISE_DETAILS(errors::invalidSchema, qverr::kTranslatorTarvex,
                        [&](qverr::ErrorPayload p) {
                            (void)p.addUsageString(kUsageTypeSchemaRuleViolation, rule)
                                .addUsageString(kUsageTypeSchemaViolationType, "type")
                                .addUsageString(kUsageTypeSchemaErrorPath, path);
                        });
}

std::optional<std::int32_t> lowInt32(const rapidjson::Value& value) noexcept {
    if (value.IsInt64())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.GetInt64()));
    if (value.IsUint64())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.GetUint64()));
    return std::nullopt;
}

std::int32_t lowInt32(const rapidjson::Value& value, const std::string& rule,
                      const std::string& path) {
    if (const std::optional<std::int32_t> low = lowInt32(value))
        return *low;
    raiseTypeViolation(rule, path);
}

namespace {

// The values written "-0" of the documents that have any, for as long as each
// document lives: the document holds the integer 0, which has no sign. A child
// forked while another thread of its parent changed them starts from none (the
// records of the moment are its parent's documents', never used again).
struct NegativeZeros {
    static void adopt(void* zeros, bool heldAtFork) noexcept {
        if (heldAtFork)
            new (&static_cast<NegativeZeros*>(zeros)->values) decltype(values);
    }
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    std::unordered_map<const rapidjson::Document*, std::vector<const rapidjson::Value*>> values;
};

NegativeZeros& negativeZeros() {
    static NegativeZeros& registry = *new NegativeZeros;
    return registry;
}

/// The number values of VALUE in document order whose places (counted from
/// NEXT) are listed in ORDINALS, from AT on.
void collectNumbers(const rapidjson::Value& value, const std::vector<std::size_t>& ordinals,
                    std::size_t& next, std::size_t& at, std::vector<const rapidjson::Value*>& out) {
    if (at == ordinals.size())
        return;
    if (value.IsNumber()) {
        if (next++ == ordinals[at]) {
            out.push_back(&value);
            ++at;
        }
    } else if (value.IsArray()) {
        for (const rapidjson::Value& item : value.GetArray())
            collectNumbers(item, ordinals, next, at, out);
    } else if (value.IsObject()) {
        for (const auto& member : value.GetObject())
            collectNumbers(member.value, ordinals, next, at, out);
    }
}

// Made while the library loads: newlocale takes the C library's locale lock,
// and a first use's guard would be one more lock a forked child could find
// taken by a thread it does not have.
const locale_t gCLocale = ::newlocale(LC_NUMERIC_MASK, "C", locale_t{});

locale_t cLocale() { return gCLocale; }

// Numbers reach the document through here as the reader found their text, so
// that each is converted exactly: RapidJSON's own full-precision conversion
// reads a zero with a large exponent as some other number and rounds halfway
// cases the wrong way. Integers keep the kinds the reader would give them.
class ExactNumbers {
public:
    explicit ExactNumbers(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool value) { return document_.Bool(value); }
    bool Int(int value) { return document_.Int(value); }
    bool Uint(unsigned value) { return document_.Uint(value); }
    bool Int64(std::int64_t value) { return document_.Int64(value); }
    bool Uint64(std::uint64_t value) { return document_.Uint64(value); }
    bool Double(double value) { return document_.Double(value); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    bool StartObject() { return document_.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType count) { return document_.EndObject(count); }
    bool StartArray() { return document_.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return document_.EndArray(count); }

    /// False for a number beyond the range of a double.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* const end = text + length;
        const std::size_t ordinal = numbers_++;
        if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) ==
            end) {
            if (text[0] == '-') {
                std::int64_t value = 0;
                if (const auto [at, error] = std::from_chars(text, end, value);
                    error == std::errc() && at == end) {
                    if (value == 0)
                        negativeZeros_.push_back(ordinal);
                    return value >= INT_MIN ? document_.Int(static_cast<int>(value))
                                            : document_.Int64(value);
                }
            } else {
                std::uint64_t value = 0;
                if (const auto [at, error] = std::from_chars(text, end, value);
                    error == std::errc() && at == end) {
                    return value <= UINT_MAX ? document_.Uint(static_cast<unsigned>(value))
                                             : document_.Uint64(value);
                }
            }
            // Beyond 64 bits: a double.
        }
        double value = 0;
        const auto [at, error] = std::from_chars(text, end, value);
        if (error == std::errc::result_out_of_range) {
            // Too small, or too large, for a double: the C library tells the
            // one (a zero or the nearest subnormal) from the other (an
            // infinity), with '.' whatever the process's locale (out of memory
            // there is none to read with: refused).
            const locale_t locale = cLocale();
            if (locale == locale_t{})
                return false;
            const std::string number(text, length);
            value = ::strtod_l(number.c_str(), nullptr, locale);
        } else if (error != std::errc() || at != end) {
            return false;
        }
        if (std::isinf(value))
            return false;
        return document_.Double(value);
    }

    const std::vector<std::size_t>& negativeZeros() const noexcept { return negativeZeros_; }

private:
    rapidjson::Document& document_;
    std::size_t numbers_ = 0;
    std::vector<std::size_t> negativeZeros_;
};

} // namespace

std::shared_ptr<rapidjson::Document> parseJSONText(const char* text) {
    auto document = std::make_shared<rapidjson::Document>();
    bool parsed = false;
    std::vector<std::size_t> ordinals;
    auto generate = [&](rapidjson::Document& target) {
        ExactNumbers handler(target);
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text);
        parsed = !reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, handler).IsError();
        ordinals = handler.negativeZeros();
        return parsed;
    };
    document->Populate(generate);
    if (!parsed)
        return nullptr;
    if (ordinals.empty())
        return document;
    std::vector<const rapidjson::Value*> values;
    std::size_t next = 0;
    std::size_t at = 0;
    collectNumbers(*document, ordinals, next, at, values);
    NegativeZeros& registry = negativeZeros();
    {
        const std::lock_guard lock(registry.mutex);
        registry.values[document.get()] = std::move(values);
    }
    // The record goes with the document.
    return std::shared_ptr<rapidjson::Document>(
        document.get(), [kept = document](rapidjson::Document* done) {
            NegativeZeros& zeros = negativeZeros();
            const std::lock_guard lock(zeros.mutex);
            zeros.values.erase(done);
        });
}

bool isNegativeZero(const rapidjson::Document& document, const rapidjson::Value& value) {
    if (!value.IsInt() || value.GetInt() != 0)
        return false;
    NegativeZeros& registry = negativeZeros();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.values.find(&document);
    return found != registry.values.end() &&
           std::find(found->second.begin(), found->second.end(), &value) != found->second.end();
}

JSONStringParser::JSONStringParser(std::string schema) : schema_(std::move(schema)) {
    schemaText_.Parse(schema_.c_str());
    schemaDocument_ = std::make_unique<const ConfigurationSchema>(schemaText_);
}

std::shared_ptr<rapidjson::Document> JSONStringParser::parse(const char* text) const {
    if (text == nullptr) {
        QVERR_RAISE_DETAILS(qvmxl::kErrorNULLPtr, qverr::kTranslatorTarvex,
                            [](qverr::ErrorPayload p) { (void)p.addComment(kInvalidJSON); });
    }
    if (!isWithinDocumentBounds(text))
        raiseInvalidJSON();
    std::shared_ptr<rapidjson::Document> document = parseJSONText(text);
    if (document == nullptr)
        raiseInvalidJSON();

    rapidjson::GenericSchemaValidator<ConfigurationSchema> validator(*schemaDocument_);
    if (document->Accept(validator))
        return document;
    const std::string rule = uriFragment(validator.GetInvalidSchemaPointer());
    const std::string keyword = validator.GetInvalidSchemaKeyword();
    const std::string path = uriFragment(validator.GetInvalidDocumentPointer());
    QVERR_RAISE_DETAILS(errors::invalidSchema, qverr::kTranslatorTarvex,
                        [&](qverr::ErrorPayload p) {
                            (void)p.addUsageString(kUsageTypeSchemaRuleViolation, rule)
                                .addUsageString(kUsageTypeSchemaViolationType, keyword)
                                .addUsageString(kUsageTypeSchemaErrorPath, path);
                        });
}

} // namespace impexp
