/*
 * Checks how ARKRoutingAdaptorSession turns JSON route requests into the driver's records and the
 * driver's candidates back into JSON. The fixture opens a session on a simulated module preset
 * with two candidates; calculate() sends seeds, destinations and modifiers and gathers the return
 * value, the answer, the error payload and whether the output was written. The tests then compare
 * that outcome with what the simulated driver last received. Tables cover accepted, skipped and
 * refused requests; the later tests cover malformed text, numbers at the limits of a double, and
 * nesting depth.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "hardware/simulatedModule.h"
#include "routing/ARKRoutingAdaptor.h"
#include "support/exception.h"

namespace {

using qvark::ARKRoutingAdaptorSession;

// What the output variable holds before a call; never a heap block.
char routeRequestUntouched = 0;

// Works like realloc on whatever the output variable holds. The marker is not a heap block and
// must not reach realloc, so it is replaced by null, which makes realloc allocate a new block.
void* routeRequestAllocate(void* previous, size_t size) {
    return std::realloc(previous == &routeRequestUntouched ? nullptr : previous, size);
}

// Ids of the family's topography: FLOAT 1, PXI_Trig0 2, PFI0 10, AppSrc1 144
// (shared with ExportedStartTrigger); 999 has no row.
constexpr uint32_t kRouteRequestPfi0 = 10;

// Writes without spaces and keeps the member order, so a quoted value can be compared as text
// however the payload was laid out.
std::string compactJson(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// One outcome of a calculation: the answer handed back, or the refusal.
struct RouteRequestOutcome {
    // Stays 0 when no exception was thrown.
    int32_t code = 0;
    uint32_t result = 0;
    std::string payload;
    // Tells an output that was left alone from one that was set, even to null.
    bool outputTouched = false;
    std::string answer;
};

class RouteRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two candidates: one with inversion to PXI_Trig0, one to an id without a row.
        qvark::RouteCandidate candidates[2] = {{7, 2, 3, 0, 1, {}}, {8, 999, 4, 0, 0, {}}};
        // In the order of the fields, the first candidate has ticket 7, terminal id 2, cost 3,
        // seed index 0 and inversion 1. The value 0x55 is what calculateRoute must return once the
        // driver has been asked.
        ASSERT_EQ(qvsim_setRoutingCandidates(module.resource(), candidates, 2, 0x55), 0);
        session = std::make_unique<ARKRoutingAdaptorSession>(
            module.devicePath().c_str(), &routeRequestAllocate, nullptr, nullptr);
        // Opening the session may leave entries in the log; from here on it holds just what a test
        // causes.
        qvsim_clearLog(module.resource());
    }

    // Turns an exception into data, so that accepted and refused requests can be checked from the
    // same table. The output starts at the marker, which makes any write to it visible.
    RouteRequestOutcome calculate(const char* seeds, const char* destinations,
                                  const char* modifiers) {
        RouteRequestOutcome outcome;
        char* output = &routeRequestUntouched;
        try {
            outcome.result = session->calculateRoute(seeds, destinations, modifiers, &output);
        } catch (const qverr::Exception& e) {
            outcome.code = e.code();
            outcome.payload = e.status.json != nullptr ? e.status.json : "";
        }
        outcome.outputTouched = output != &routeRequestUntouched;
        if (outcome.outputTouched && output != nullptr) {
            outcome.answer = output;
            // The session got this block from routeRequestAllocate, hence from realloc, so the
            // caller must give it back with free.
            std::free(output);
        }
        return outcome;
    }

    int calculations() const { return static_cast<int>(module.count("routingRequest01")); }

    uint32_t lastFlags() const {
        uint8_t block[56] = {};
        // The whole input block of 56 bytes must have been recorded; the four bytes of flags start
        // at offset 36 and are copied out with memcpy, which needs no alignment.
        EXPECT_EQ(qvsim_lastRequestInput(module.resource(), 0x00208001, block, sizeof block), 56u);
        uint32_t flags = 0;
        std::memcpy(&flags, block + 36, 4);
        return flags;
    }

    std::vector<qvark::RouteSeed> lastSeeds() const {
        // The first call, with no buffer, just returns the number of seeds and so sizes the
        // vector; the second call fills it. lastDestinations works the same way.
        std::vector<qvark::RouteSeed> seeds(qvsim_lastRoutingSeeds(module.resource(), nullptr, 0));
        qvsim_lastRoutingSeeds(module.resource(), seeds.data(), seeds.size());
        return seeds;
    }

    std::vector<uint32_t> lastDestinations() const {
        std::vector<uint32_t> ids(qvsim_lastRoutingDestinations(module.resource(), nullptr, 0));
        qvsim_lastRoutingDestinations(module.resource(), ids.data(), ids.size());
        return ids;
    }

    // Declared before the session, so the session is closed while its module still exists.
    qvtest::SimulatedModule module;
    std::unique_ptr<ARKRoutingAdaptorSession> session;
};

constexpr const char* kRouteRequestSeed = R"([{"terminal":"PFI0","cost":1,"constraints":{}}])";
constexpr const char* kRouteRequestDestinations = R"(["PXI_Trig0"])";
// This is the text form of the two candidates from SetUp. Id 999 has no row, so its destination is
// an empty name, and a candidate without inversion gets empty constraints.
constexpr const char* kRouteRequestAnswer =
    R"([{"ticket":7,"destination":"PXI_Trig0","cost":3,"indexOfStartingSeed":0,)"
    R"("constraints":{"inversionNeeded":true}},)"
    R"({"ticket":8,"destination":"","cost":4,"indexOfStartingSeed":0,"constraints":{}}])";

} // namespace

// There are three outcomes. A request with nothing to route, or with a required modifier that is
// unknown or a string, gives "[]" without asking the driver. A usable one is sent, unknown
// optional modifiers being ignored. A malformed one is refused with -52005. A seed member of the
// wrong type is reported even when others are missing: {"terminal":5} complains about the type,
// while {} complains about the missing terminal.
TEST_F(RouteRequestTest, RequestsAreReadIntoTheDriversRecordsOrRefused) {
    struct Case {
        const char* what;
        const char* seeds;
        const char* destinations;
        const char* modifiers;
        // Success: the answer, whether the driver was asked, its flags and the
        // first seed it got. Failure: the debug message (a text, or "msg") and
        // the "json" it quotes.
        const char* answer;
        // False with an answer of "[]" means that the request ended before the driver.
        bool asked;
        uint32_t flags;
        // Costs are cut to whole numbers and limited to 32 bits: 1.9 arrives as 1 and 1e30 as
        // 0xFFFFFFFF. A terminal name without a row arrives as id 0 and is not refused.
        qvark::RouteSeed seed;
        const char* message;
        // Null when the debug entry is plain text rather than an object that quotes the offending
        // JSON.
        const char* json;
    };
    // Terminal id 10, cost 1, no inversion: the record that most of the accepted rows must
    // produce.
    const qvark::RouteSeed pfi0{kRouteRequestPfi0, 1, 0, {}};
    const char* seed = kRouteRequestSeed;
    const char* dest = kRouteRequestDestinations;
    const char* full = kRouteRequestAnswer;
    // clang-format off
    const Case cases[] = {
        {"no seeds", "[]", dest, "{}", "[]", false, 0, {}, nullptr, nullptr},
        {"no destinations", seed, "[]", "{}", "[]", false, 0, {}, nullptr, nullptr},
        {"empty texts", "", " ", "", "[]", false, 0, {}, nullptr, nullptr},
        {"plain request", seed, dest, "{}", full, true, 0, pfi0, nullptr, nullptr},
        {"ignoring reservations", seed, dest,
         R"({"required":{"calculateIgnoresReservations":true}})", full, true, 1, pfi0, nullptr,
         nullptr},
        {"reservations set then cleared", seed, dest,
         R"({"required":{"calculateIgnoresReservations":true},)"
         R"("optional":{"calculateIgnoresReservations":false}})",
         full, true, 0, pfi0, nullptr, nullptr},
        {"required unknown boolean", seed, dest, R"({"required":{"fast":true}})", "[]", false, 0,
         {}, nullptr, nullptr},
        {"required string", seed, dest, R"({"required":{"calculateIgnoresReservations":"yes"}})",
         "[]", false, 0, {}, nullptr, nullptr},
        {"optional members ignored", seed, dest,
         R"({"optional":{"fast":true,"mode":"x","level":5},"other":{}})", full, true, 0, pfi0,
         nullptr, nullptr},
        {"group not an object", seed, dest, R"({"optional":5})", nullptr, false, 0, {},
         "modifiers type must be object", R"({"optional":5})"},
        {"required number", seed, dest, R"({"required":{"level":5}})", nullptr, false, 0, {},
         "Required route modifier has unrecognized type", nullptr},
        {"fraction of a cost", R"([{"terminal":"PFI0","cost":1.9,"constraints":{}}])", dest, "{}",
         full, true, 0, pfi0, nullptr, nullptr},
        {"lower-case name, inversion", R"([{"cost":2,"terminal":"pfi0","srcDeviceToken":"t",)"
                                       R"("constraints":{"inversionNeeded":true}}])",
         dest, "{}", full, true, 0, {kRouteRequestPfi0, 2, 1, {}}, nullptr, nullptr},
        {"null constraint ignored", R"([{"terminal":"PFI0","cost":1,)"
                                    R"("constraints":{"inversionNeeded":null,"other":1}}])",
         dest, "{}", full, true, 0, pfi0, nullptr, nullptr},
        {"unknown terminal and huge cost",
         R"([{"terminal":"nothing","cost":1e30,"constraints":[]}])", dest, "{}", full, true, 0,
         {0, 0xFFFFFFFFu, 0, {}}, nullptr, nullptr},
        {"constraints missing", R"([{"terminal":"PFI0","cost":1}])", dest, "{}", nullptr, false, 0,
         {}, "constraints field missing", R"({"terminal":"PFI0","cost":1})"},
        {"terminal missing", R"([{"cost":1,"constraints":{}}])", dest, "{}", nullptr, false, 0, {},
         "terminal field missing", R"({"cost":1,"constraints":{}})"},
        {"empty seed", "[{}]", dest, "{}", nullptr, false, 0, {}, "terminal field missing", "{}"},
        {"cost missing", R"([{"terminal":"PFI0","constraints":{}}])", dest, "{}", nullptr, false,
         0, {}, "cost field missing or invalid", R"({"terminal":"PFI0","constraints":{}})"},
        {"cost a string", R"([{"terminal":"PFI0","cost":"1","constraints":{}}])", dest, "{}",
         nullptr, false, 0, {}, "cost must be a number",
         R"({"terminal":"PFI0","cost":"1","constraints":{}})"},
        {"terminal a number", R"([{"terminal":5}])", dest, "{}", nullptr, false, 0, {},
         "terminal name must be a string", R"({"terminal":5})"},
        {"token a number", R"([{"srcDeviceToken":5}])", dest, "{}", nullptr, false, 0, {},
         "srcDeviceToken name must be a string", R"({"srcDeviceToken":5})"},
        {"seed not an object", "[5]", dest, "{}", nullptr, false, 0, {}, "seed must be an object",
         nullptr},
        {"destination not a string", seed, R"(["PFI0", 5])", "{}", nullptr, false, 0, {},
         "Terminals must be strings", R"(["PFI0",5])"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the count of calculations and the last recorded input belong to
        // this row alone.
        qvsim_clearLog(module.resource());
        const RouteRequestOutcome outcome = calculate(c.seeds, c.destinations, c.modifiers);
        EXPECT_EQ(calculations(), c.asked ? 1 : 0);
        // A null answer marks a row that must be refused; those rows are checked below the
        // continue.
        if (c.answer != nullptr) {
            EXPECT_EQ(outcome.code, 0) << outcome.payload;
            EXPECT_EQ(outcome.answer, c.answer);
            rapidjson::Document answer;
            answer.Parse(outcome.answer.c_str());
            EXPECT_TRUE(!answer.HasParseError() && answer.IsArray()) << outcome.answer;
            // Without a driver call there is no result to pass on, so the return value is 0.
            EXPECT_EQ(outcome.result, c.asked ? 0x55u : 0u);
            if (c.asked) {
                EXPECT_EQ(lastFlags(), c.flags);
                const std::vector<qvark::RouteSeed> seeds = lastSeeds();
                ASSERT_EQ(seeds.size(), 1u);
                EXPECT_EQ(seeds[0].terminalId, c.seed.terminalId);
                EXPECT_EQ(seeds[0].cost, c.seed.cost);
                EXPECT_EQ(seeds[0].inversionNeeded, c.seed.inversionNeeded);
                // Every row that reaches the driver asks for PXI_Trig0, which has the id 2.
                EXPECT_EQ(lastDestinations(), std::vector<uint32_t>{2});
            }
            continue;
        }
        EXPECT_EQ(outcome.code, -52005);
        // A refused parameter must leave the output variable as the caller had it, neither
        // allocated nor set to null.
        EXPECT_FALSE(outcome.outputTouched);
        rapidjson::Document payload;
        payload.Parse(outcome.payload.c_str());
        ASSERT_FALSE(payload.HasParseError()) << outcome.payload;
        EXPECT_STREQ(payload["error_constant"].GetString(), "qvapalerr_invalidParameter");
        // The debug entry has two shapes: a bare string, or an object with "msg" and the quoted
        // "json".
        const rapidjson::Value& debug = payload["qvroco_debug"];
        if (c.json == nullptr) {
            ASSERT_TRUE(debug.IsString());
            EXPECT_STREQ(debug.GetString(), c.message);
        } else {
            ASSERT_TRUE(debug.IsObject());
            EXPECT_STREQ(debug["msg"].GetString(), c.message);
            EXPECT_EQ(compactJson(debug["json"]), c.json);
        }
    }
}

// Each destination keeps its place in the list: the unknown name becomes 0, "pfi0" is found
// without regard to case as 10, and ExportedStartTrigger gives the id 144 that it shares with
// AppSrc1.
TEST_F(RouteRequestTest, DestinationsWithoutARowAreSentAsZero) {
    const RouteRequestOutcome outcome =
        calculate(kRouteRequestSeed, R"(["nothing", "pfi0", "ExportedStartTrigger"])", "{}");
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(lastDestinations(), (std::vector<uint32_t>{0, kRouteRequestPfi0, 144}));

    // A candidate to a shared id is named by the first row with it.
    qvark::RouteCandidate alias[1] = {{9, 144, 0, 0, 0, {}}};
    ASSERT_EQ(qvsim_setRoutingCandidates(module.resource(), alias, 1, 0), 0);
    EXPECT_EQ(calculate(kRouteRequestSeed, kRouteRequestDestinations, "{}").answer,
              R"([{"ticket":9,"destination":"AppSrc1","cost":0,"indexOfStartingSeed":0,)"
              R"("constraints":{}}])");
}

// The constraint takes a boolean, kind 2 in the payload; the number 1 is reported as kind 3 and
// the string as kind 4. A null is not refused in this way but ignored, as the table above shows.
TEST_F(RouteRequestTest, ConstraintOfTheWrongKindNamesBothKinds) {
    struct Case {
        const char* value;
        int actual;
    };
    for (Case c : {Case{"1", 3}, Case{"\"yes\"", 4}}) {
        SCOPED_TRACE(c.value);
        const std::string seeds =
            std::string(R"([{"terminal":"PFI0","cost":1,"constraints":{"inversionNeeded":)") +
            c.value + "}}]";
        const RouteRequestOutcome outcome =
            calculate(seeds.c_str(), kRouteRequestDestinations, "{}");
        EXPECT_EQ(outcome.code, -52005);
        rapidjson::Document payload;
        payload.Parse(outcome.payload.c_str());
        ASSERT_FALSE(payload.HasParseError()) << outcome.payload;
        const rapidjson::Value& debug = payload["qvroco_debug"];
        EXPECT_STREQ(debug["msg"].GetString(), "Unexpected constraint type");
        EXPECT_STREQ(debug["constraint"].GetString(), "inversionNeeded");
        EXPECT_EQ(debug["expected_type"].GetInt(), 2);
        EXPECT_EQ(debug["actual_type"].GetInt(), c.actual);
    }
}

// Here the request itself was fine and the driver said no. The driver's code is thrown, yet the
// output has already been set to an empty list that the caller has to free, unlike a refused
// parameter, which leaves the output untouched.
TEST_F(RouteRequestTest, DriverRefusalHandsBackAnEmptyList) {
    ASSERT_EQ(qvsim_injectRequest(module.resource(), 0x00208001, -52024, 0, 0, 1), 0);
    const RouteRequestOutcome outcome =
        calculate(kRouteRequestSeed, kRouteRequestDestinations, "{}");
    EXPECT_EQ(outcome.code, -52024);
    EXPECT_EQ(outcome.answer, "[]");
}

TEST_F(RouteRequestTest, HandledConstraintsAreListed) {
    // Starting from null is allowed as well: realloc then allocates a new block.
    char* output = nullptr;
    session->getHandledConstraints(&output);
    ASSERT_NE(output, nullptr);
    EXPECT_STREQ(output, R"(["inversionNeeded"])");
    std::free(output);

    // An allocator that gives nothing: memory full, the output null.
    ARKRoutingAdaptorSession refusing(
        module.devicePath().c_str(), [](void*, size_t) -> void* { return nullptr; }, nullptr,
        nullptr);
    // Starts at the marker rather than at null, so the check at the end proves that the call
    // itself stored the null.
    char* refused = &routeRequestUntouched;
    try {
        refusing.getHandledConstraints(&refused);
        ADD_FAILURE() << "nothing thrown";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), -52000);
        rapidjson::Document payload;
        payload.Parse(e.status.json);
        EXPECT_STREQ(payload["error_constant"].GetString(), "qvapalerr_memoryFull");
    }
    EXPECT_EQ(refused, nullptr);
}

// Malformed texts are refused before use and never read past their end (each
// lies in a heap block of its own size); every payload reads back as JSON,
// valid UTF-8 included, with the caller's text inside it as a string when it is
// not JSON itself. A byte that is no UTF-8 comes back as the character U+00XX.
TEST_F(RouteRequestTest, CallerTextReachesPayloadsOnlyAsWellFormedJson) {
    struct Case {
        const char* what;
        std::string seeds;
        std::string destinations;
        // Null where the message is not compared, which is the case for texts that cannot be
        // parsed at all.
        const char* message;
        bool quoted;          // the "json" member is the text as a string
        std::string expected; // that string, or the "json" member written compactly
    };
    const std::string controls = std::string("[{\"terminal\":\"a\x01\"b\\\\\",\n") + '\t' + "\"";
    // The reader accepts the leading zero although JSON does not allow it, so the request gets as
    // far as the missing constraints; the seed must then be quoted as a string, or the payload
    // would not be JSON.
    const std::string nonStrict = R"([{"terminal":"PFI0","cost":01}])";
    // The reader also accepts half of a surrogate pair, but it stands for no character and cannot
    // be written as UTF-8, so the payload keeps the escape as text.
    const std::string loneSurrogate = R"([{"terminal":"\ud800","cost":1}])";
    const std::string escaped = R"([{"terminal":"q\"\\\n\u00e9","cost":1}])";
    // A double holds magnitudes from about 4.9e-324 to 1.7976931348623157e308.
    const auto costOf = [](const char* cost) {
        // Leaves out the constraints on purpose: the seed is refused for that whatever its cost,
        // and the payload then has to quote the number under test.
        return std::string(R"({"terminal":"PFI0","cost":)") + cost + "}";
    };
    // A one with 320 zeros, scaled by 10 to the power of -220, which makes 10 to the power of 100.
    const std::string longInteger = "1" + std::string(320, '0') + "e-220";
    const Case cases[] = {
        {"unclosed", R"([{"terminal":)", "[]", nullptr, true, R"([{"terminal":)"},
        {"two values", "[] []", "[]", nullptr, true, "[] []"},
        {"control characters in a string", controls, "[]", nullptr, true, controls},
        {"destinations unclosed", kRouteRequestSeed, R"(["PFI0)", nullptr, true, R"(["PFI0)"},
        {"number only the reader takes", nonStrict, kRouteRequestDestinations,
         "constraints field missing", true, R"({"terminal":"PFI0","cost":01})"},
        {"lone surrogate", loneSurrogate, kRouteRequestDestinations, "constraints field missing",
         true, R"({"terminal":"\ud800","cost":1})"},
        {"escapes kept", escaped, kRouteRequestDestinations, "constraints field missing", false,
         R"({"terminal":"q\"\\\n)" "\xc3\xa9" R"(","cost":1})"},
        {"seed terminal of bytes that are no UTF-8", "[{\"terminal\":\"\xff\xfe\",\"cost\":1}]",
         kRouteRequestDestinations, "constraints field missing", false,
         "{\"terminal\":\"\xc3\xbf\xc3\xbe\",\"cost\":1}"},
        {"member name of bytes that are no UTF-8", "[{\"\xc3\":1}]", kRouteRequestDestinations,
         "terminal field missing", false, "{\"\xc3\x83\":1}"},
        {"destination of bytes that are no UTF-8", kRouteRequestSeed, "[\"\xff\xfe\",5]",
         "Terminals must be strings", false, "[\"\xc3\xbf\xc3\xbe\",5]"},
        {"malformed text with bytes that are no UTF-8", "[{\"terminal\":\"\xc3", "[]", nullptr,
         true, "[{\"terminal\":\"\xc3\x83"},
        {"number beyond a double", "[" + costOf("41e309") + "]", kRouteRequestDestinations,
         "constraints field missing", true, costOf("41e309")},
        {"negative number beyond a double", "[" + costOf("-1.7976931348623159e308") + "]",
         kRouteRequestDestinations, "constraints field missing", true,
         costOf("-1.7976931348623159e308")},
        {"number below a double", "[" + costOf("1e-400") + "]", kRouteRequestDestinations,
         "constraints field missing", true, costOf("1e-400")},
        {"largest double", "[" + costOf("1.7976931348623157e308") + "]",
         kRouteRequestDestinations, "constraints field missing", false,
         costOf("1.7976931348623157e308")},
        // The exponent decides, whatever the mantissa: a zero is no exception.
        {"zero with an exponent beyond a double", "[" + costOf("0e400") + "]",
         kRouteRequestDestinations, "constraints field missing", true, costOf("0e400")},
        {"negative zero with an exponent beyond a double", "[" + costOf("-0e999") + "]",
         kRouteRequestDestinations, "constraints field missing", true, costOf("-0e999")},
        {"zero with a capital exponent beyond a double", "[" + costOf("0E9999") + "]",
         kRouteRequestDestinations, "constraints field missing", true, costOf("0E9999")},
        {"zero fraction with an exponent beyond a double", "[" + costOf("0.000e400") + "]",
         kRouteRequestDestinations, "constraints field missing", true, costOf("0.000e400")},
        {"zero with an exponent of 20 digits", "[" + costOf("0e99999999999999999999") + "]",
         kRouteRequestDestinations, "constraints field missing", true,
         costOf("0e99999999999999999999")},
        {"zero with an exponent below a double", "[" + costOf("0e-400") + "]",
         kRouteRequestDestinations, "constraints field missing", true, costOf("0e-400")},
        {"zero with the largest exponent", "[" + costOf("0e308") + "]", kRouteRequestDestinations,
         "constraints field missing", false, costOf("0.0")},
        // 1e100, written with 321 integer digits: more than the largest double has.
        {"integer part longer than a double's", "[" + costOf(longInteger.c_str()) + "]",
         kRouteRequestDestinations, "constraints field missing", true,
         costOf(longInteger.c_str())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the text and its terminating zero into a block of exactly that size, so a memory
        // checker sees any read beyond the zero.
        auto exact = [](const std::string& text) {
            auto copy = std::make_unique<char[]>(text.size() + 1);
            std::memcpy(copy.get(), text.c_str(), text.size() + 1);
            return copy;
        };
        auto seeds = exact(c.seeds);
        auto destinations = exact(c.destinations);
        const RouteRequestOutcome outcome = calculate(seeds.get(), destinations.get(), "{}");
        EXPECT_EQ(outcome.code, -52005);
        EXPECT_FALSE(outcome.outputTouched);
        // The log is not cleared between rows because the count must stay 0 through all of them.
        EXPECT_EQ(calculations(), 0);
        rapidjson::Document payload;
        // Without this flag the parser would take invalid UTF-8 inside strings, and a payload with
        // raw caller bytes in it would pass unnoticed.
        payload.Parse<rapidjson::kParseValidateEncodingFlag>(outcome.payload.c_str());
        ASSERT_FALSE(payload.HasParseError()) << outcome.payload;
        EXPECT_STREQ(payload["error_constant"].GetString(), "qvapalerr_invalidParameter");
        const rapidjson::Value& json = payload["qvroco_debug"]["json"];
        if (c.message != nullptr) {
            EXPECT_STREQ(payload["qvroco_debug"]["msg"].GetString(), c.message);
        }
        if (c.quoted) {
            ASSERT_TRUE(json.IsString());
            // Compared with its length, so that a zero byte inside the string could not cut the
            // comparison short.
            EXPECT_EQ(std::string(json.GetString(), json.GetStringLength()), c.expected);
        } else {
            // Numbers are written again from their double value, which is why the row with 0e308
            // expects 0.0.
            EXPECT_EQ(compactJson(json), c.expected);
        }
    }
}

TEST_F(RouteRequestTest, NestingIsReadTo1000Levels) {
    // The modifiers object, its group and 998 arrays in an ignored member: 1000 levels.
    auto modifiers = [](int arrays) {
        // The arrays sit in an optional member that is otherwise ignored, so the depth of the text
        // is the one thing that can make the request fail.
        return R"({"optional":{"deep":)" + std::string(arrays, '[') + std::string(arrays, ']') +
               "}}";
    };
    const std::string deepest = modifiers(998);
    // Two objects and 998 arrays make exactly 1000 levels, and the request is answered like the
    // plain one.
    EXPECT_EQ(calculate(kRouteRequestSeed, kRouteRequestDestinations, deepest.c_str()).answer,
              kRouteRequestAnswer);

    // One array more makes 1001 levels. The text is refused before use, and the payload carries it
    // whole as a string, so its own nesting does not deepen the payload.
    const std::string tooDeep = modifiers(999);
    const RouteRequestOutcome outcome =
        calculate(kRouteRequestSeed, kRouteRequestDestinations, tooDeep.c_str());
    EXPECT_EQ(outcome.code, -52005);
    EXPECT_FALSE(outcome.outputTouched);
    rapidjson::Document payload;
    payload.Parse(outcome.payload.c_str());
    ASSERT_FALSE(payload.HasParseError());
    EXPECT_EQ(std::string(payload["qvroco_debug"]["json"].GetString()), tooDeep);
}
