// Option strings and their DriverSetup part, as a caller hands them to
// initialisation: the engine's refusal found again for its message, language
// and DriverSetup extraction, strict and lenient parses, every typed read, and
// the value converters on their own. A setup
// that parses must parse again, written back as "Tag:value;", to the same
// values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "IviEngine.h"
#include "TarvexCommon/DriverUtilities.h"
#include "ivi_standin.h"
#include "qvslid/DriverSetupParser.h"
#include "qvslid/OptionStringCheck.h"
#include "qvslid/ValueConverters.h"
#include "support/status.h"

namespace {

constexpr std::size_t kMaxInput = 4096;

constexpr const char* kTags[] = {"Model",    "BoardType",     "AutoCloseBehavior",
                                 "Priority", "Accessory",     "AccModel",
                                 "Language", "ParentSession", "ParentResource",
                                 "Token",    "QVBitfile",     "Bitfile",
                                 "Noise",    "MemorySize",    "CoexistenceBehavior"};

void check(bool condition) {
    if (!condition)
        std::abort();
}

// A record for one call; operator& hands the C record to the call.
struct Status : qverr::ScopedStatus {
    qverr_Status* operator&() noexcept { return get(); }
    bool failed() const noexcept { return code() < 0; }
};

// The values of every known tag: found flag and text.
std::vector<std::pair<bool, std::string>> readAll(qvslid::DriverSetupParser& parser) {
    std::vector<std::pair<bool, std::string>> values;
    for (const char* tag : kTags) {
        Status status;
        bool found = false;
        const std::int32_t needed = parser.getValue(tag, nullptr, 0, found, &status);
        std::string value;
        if (!status.failed() && needed > 0) {
            std::vector<char> buffer(static_cast<std::size_t>(needed));
            const std::int32_t length = parser.getValue(tag, buffer.data(), needed, found, &status);
            check(length >= 0 && length < needed && buffer[static_cast<std::size_t>(length)] == '\0');
            value.assign(buffer.data(), static_cast<std::size_t>(length));
        }
        values.emplace_back(found, value);
    }
    return values;
}

void typedReads(qvslid::DriverSetupParser& parser) {
    for (const char* tag : kTags) {
        bool found = false;
        std::int64_t i64;
        std::uint64_t u64;
        std::int32_t i32;
        std::uint32_t u32;
        bool b;
        {
            Status s;
            parser.getInt64(tag, i64, found, &s);
        }
        {
            Status s;
            parser.getUInt64(tag, u64, found, &s);
        }
        {
            Status s;
            parser.getInt32(tag, i32, found, &s);
        }
        {
            Status s;
            parser.getUInt32(tag, u32, found, &s);
        }
        {
            Status s;
            parser.getBoolean(tag, b, found, &s);
        }
        {
            Status s;
            parser.getAutoCloseBehavior(tag, i32, found, &s);
            check(s.failed() || (i32 >= 0 && i32 <= 2));
        }
        {
            Status s;
            parser.getCoexistenceBehavior(tag, i32, found, &s);
            check(s.failed() || (i32 >= 0 && i32 <= 1));
        }
    }
}

void registerTags(qvslid::DriverSetupParser& parser) {
    for (const char* tag : kTags) {
        Status s;
        parser.addTag(tag, &s);
        check(!s.failed());
    }
}

void parseSetup(const std::string& setup, bool strict) {
    qvslid::DriverSetupParser parser;
    registerTags(parser);
    Status status;
    parser.parseDriverSetup(setup.c_str(), strict, &status);
    typedReads(parser);
    if (status.failed())
        return;
    const auto values = readAll(parser);

    std::string written;
    for (std::size_t i = 0; i < std::size(kTags); ++i)
        if (values[i].first)
            written += std::string(kTags[i]) + ":" + values[i].second + ";";
    qvslid::DriverSetupParser again;
    registerTags(again);
    Status second;
    again.parseDriverSetup(written.c_str(), strict, &second);
    check(!second.failed());
    check(readAll(again) == values);
}

void converters(std::string_view text) {
    std::uint64_t u64;
    std::uint32_t u32;
    std::int64_t i64;
    std::int32_t i32;
    bool b;
    if (qvslid::tryParseUInt32(text, u32)) {
        check(qvslid::tryParseUInt64(text, u64) && u64 == u32);
    }
    if (qvslid::tryParseInt32(text, i32)) {
        check(qvslid::tryParseInt64(text, i64) && i64 == i32);
    }
    qvslid::tryParseBoolean(text, b);
    Status s1, s2, s3, s4, s5;
    qvslid::parseUInt64(text, &s1);
    qvslid::parseUInt32(text, &s2);
    qvslid::parseInt64(text, &s3);
    qvslid::parseInt32(text, &s4);
    qvslid::parseBoolean(text, &s5);
}

// The option string given to the engine, then every key read back through the
// plug-in's single-option reader with a short and a long buffer.
void engineOptions(const std::string& options) {
    // The engine's call log would grow with every input.
    ivi_standin_clearLog();
    ViSession vi = 0;
    const ViStatus created = Ivi_SpecificDriverNew("Tarvex", options.c_str(), &vi);
    // The refusal's explanation finds what the engine refused, and nothing in
    // what it took.
    const qvslid::RefusedOption refused = qvslid::findRefusedOption(options);
    using Kind = qvslid::RefusedOption::Kind;
    check(created == VI_SUCCESS ? refused.kind == Kind::kNone
          : created == IVI_ERROR_BAD_OPTION_NAME
              ? refused.kind == Kind::kUnknownName
              : created != IVI_ERROR_BAD_OPTION_VALUE || refused.kind == Kind::kBadValue ||
                    refused.kind == Kind::kNoValue);
    {
        Status s;
        qvslid::raiseRefusedOption(&s, refused);
        check(s.failed() == (refused.kind != Kind::kNone));
    }
    if (created != VI_SUCCESS)
        return;
    struct Dispose {
        ViSession vi;
        ~Dispose() { Ivi_Dispose(vi); }
    } dispose{vi};
    for (const char* key : kTags) {
        char small[4];
        char large[512];
        tarvexcommon::getDriverSetupOption(vi, key, sizeof small, small);
        check(std::memchr(small, '\0', sizeof small) != nullptr);
        tarvexcommon::getDriverSetupOption(vi, key, sizeof large, large);
        check(std::memchr(large, '\0', sizeof large) != nullptr);
        if (std::strcmp(key, "AutoCloseBehavior") == 0) {
            Status s;
            const std::int32_t behavior = tarvexcommon::parseAutoCloseBehavior(large, &s);
            check(behavior >= 0 && behavior <= 2);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput)
        return 0;
    // The converters take a length: the bytes go in as they are.
    converters(std::string_view(reinterpret_cast<const char*>(data), size));

    // The rest take C strings, as the option string arrives.
    const std::string options(reinterpret_cast<const char*>(data),
                              strnlen(reinterpret_cast<const char*>(data), size));
    qvslid::DriverSetupParser extractor;
    {
        Status s;
        qvhtl::String language, remainder;
        extractor.extractLanguage(options.c_str(), language, &remainder, &s);
    }
    {
        Status s;
        char language[16];
        char remainder[512];
        extractor.extractLanguageToBuffers(options.c_str(), language, remainder, &s);
        check(std::memchr(language, '\0', sizeof language) != nullptr);
        check(std::memchr(remainder, '\0', sizeof remainder) != nullptr);
    }
    std::string setup = options;
    {
        Status s;
        qvhtl::String driverSetup;
        extractor.extractDriverSetup(options.c_str(), driverSetup, &s);
        if (!s.failed() && driverSetup.c_str() != nullptr)
            setup = driverSetup.c_str();
    }
    engineOptions(options);
    parseSetup(setup, true);
    parseSetup(setup, false);
    return 0;
}
