// Route calculation requests as the route controller may send them, on a
// route adapter session over the simulated module's routing side: the input
// holds the seeds, destinations and modifiers texts separated by NUL bytes (a
// missing text is null). A request is answered with a JSON list or refused
// with -52005 and a payload that reads back as JSON (UTF-8 included, whatever
// bytes the texts hold); what reaches the driver never outgrows the texts it
// came from.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "qvsim.h"
#include "routing/ARKRoutingAdaptor.h"
#include "support/exception.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr std::int32_t kInvalidParameter = -52005;
// The shortest seed the session takes: {"terminal":"","cost":0,"constraints":0}.
constexpr std::size_t kShortestSeed = 40;

void check(bool condition) {
    if (!condition)
        std::abort();
}

char g_untouched = 0;

void* allocateAnswer(void* previous, std::size_t size) {
    return std::realloc(previous == &g_untouched ? nullptr : previous, size);
}

// A text a validating reader takes whole: one value of the type, in UTF-8.
bool readsAsJson(const char* text, rapidjson::Type type) {
    rapidjson::Document document;
    document.Parse<rapidjson::kParseValidateEncodingFlag>(text);
    return !document.HasParseError() && document.GetType() == type;
}

struct Module {
    std::string resource = "PXI1Slot" + std::to_string(::getpid()) + "-route";
    std::unique_ptr<qvark::ARKRoutingAdaptorSession> session;

    Module() {
        check(qvsim_createModule(resource.c_str(), 0x7C47, nullptr) == 0);
        // One candidate to a terminal with a row, one to an id without one.
        const qvark::RouteCandidate candidates[2] = {{7, 2, 3, 0, 1, {}}, {8, 999, 4, 0, 0, {}}};
        check(qvsim_setRoutingCandidates(resource.c_str(), candidates, 2, 0x55) == 0);
        session = std::make_unique<qvark::ARKRoutingAdaptorSession>(
            (QVSIM_DEVICE_PREFIX + resource).c_str(), &allocateAnswer, nullptr, nullptr);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Module module;
    if (size > kMaxInput)
        return 0;
    // Up to three texts, each terminated where the input had a NUL (the last
    // one by us): the session takes C strings.
    std::vector<char> bytes(data, data + size);
    bytes.push_back('\0');
    const char* texts[3] = {nullptr, nullptr, nullptr};
    std::size_t lengths[3] = {0, 0, 0};
    std::size_t at = 0;
    for (int i = 0; i < 3 && at < bytes.size(); ++i) {
        texts[i] = bytes.data() + at;
        lengths[i] = std::strlen(texts[i]);
        at += lengths[i] + 1;
    }

    qvsim_clearLog(module.resource.c_str());
    char* output = &g_untouched;
    bool refused = false;
    try {
        module.session->calculateRoute(texts[0], texts[1], texts[2], &output);
    } catch (const qverr::Exception& e) {
        refused = true;
        check(e.code() == kInvalidParameter);
        check(e.status.json == nullptr || readsAsJson(e.status.json, rapidjson::kObjectType));
    }
    if (refused) {
        check(output == &g_untouched);
        return 0;
    }
    check(output != &g_untouched && output != nullptr);
    const bool answerIsList = readsAsJson(output, rapidjson::kArrayType);
    std::free(output);
    check(answerIsList);

    // The driver is asked at most once, with records that the texts account for.
    const std::int64_t asked = qvsim_count(module.resource.c_str(), "routingRequest01");
    check(asked == 0 || asked == 1);
    if (asked == 1) {
        const std::size_t seeds = qvsim_lastRoutingSeeds(module.resource.c_str(), nullptr, 0);
        const std::size_t destinations =
            qvsim_lastRoutingDestinations(module.resource.c_str(), nullptr, 0);
        check(seeds >= 1 && seeds <= (lengths[0] + 1) / (kShortestSeed + 1));
        // Each destination is at least "" and a separator.
        check(destinations >= 1 && destinations <= (lengths[1] + 1) / 3);
    }
    return 0;
}
