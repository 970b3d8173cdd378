// The texts of the translators a thread keeps are those of translators made
// for each text alone (a session of the translator client without kept
// translators): every catalogued code and message number in every language,
// and payload-built and nested texts with every combination of parts, asked
// in one process in mixed order from several threads. The CTest entry
// tarvexk47_manager_tests asks them again with the translator manager on the
// library path (the device library's translator then renders its payloads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/PluginTest.h"
#include "helpers/Sanitizers.h"
#include "qvxlatorclient/KeptTranslators.h"
#include "qvxlatorclient/Session.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"

namespace {

using plugintest::Status;

struct KeptTextsCatalogueEntry {
    bool message;
    std::int32_t code;
    const char* constant;
    const char* module;
};

const KeptTextsCatalogueEntry kKeptTextsCatalogue[] = {
#include "errorCatalogue.inc"
};

// Payloads as the driver builds them: the plug-in's with usages of every
// kind, the device library's, levels nested in both forms, a translator no
// one has, a nested error the walk refuses, and none at all.
const char* const kKeptTextsPayloads[] = {
    ("{\"translator\":\"mxlator_Tarvex\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
    "\"value_type\":\"uint32_t\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":\"0\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeInvalidValue\",\"value\":-3.5},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeValidValues\",\"value\":[\"1\",\"2\"]},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeValue\",\"value\":1,"
    "\"value_type\":{\"type\":\"enum\",\"id\":1250003}},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1},"
    "{\"type\":\"elaboration\",\"usage\":\"kSidlInvalidTag\"},{\"type\":\"empty\"}]},"
    "\"component\":\"tarvexk47\",\"file\":\"f.cpp\",\"line\":7}"),
    ("{\"translator\":\"mxlator_qvK47API\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
    "\"value_type\":\"uint32_t\"},"
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeMinValue\",\"value\":\"0\"}]}}"),
    ("{\"translator\":\"mxlator_Tarvex\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeDevice\",\"value\":\"PXI1Slot2\"}]},"
    "\"nested_error\":[{\"code\":-1074118362,\"translator\":\"mxlator_qvK47API\","
    "\"translator_info\":{\"ordered_data\":[{\"type\":\"usage\",\"usage\":"
    "\"kUsageTypeChannelName\",\"value\":\"1\"}]},\"nested_error\":{\"code\":3098,"
    "\"translator\":\"mxlator_Tarvex\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":\"2\"}]}}},"
    "{\"code\":3099,\"translator\":\"mxlator_Tarvex\"}]}"),
    ("{\"translator\":\"mxlator_Nobody\",\"translator_info\":{\"ordered_data\":["
    "{\"type\":\"usage\",\"usage\":\"kUsageTypeValue\",\"value\":\"v\"}]}}"),
    "{\"translator\":\"mxlator_Tarvex\",\"nested_error\":7}",
    "{}",
};

struct TextRequest {
    std::int32_t code;
    const char* translator; // for a record raised with the code; null: none
    const char* payload;    // a record holding this payload instead; null: none
    std::uint32_t language;
    std::uint32_t flags;
};

std::vector<TextRequest> everyRequest() {
    std::vector<TextRequest> requests;
    for (std::uint32_t language = 0; language <= 6; ++language) {
        for (const KeptTextsCatalogueEntry& entry : kKeptTextsCatalogue) {
            requests.push_back({entry.code, "mxlator_Tarvex", nullptr, language,
                                qvmxlate_kStaticText});
            if (!entry.message)
                requests.push_back({entry.code, nullptr, nullptr, language, qvmxlate_kStaticText});
        }
        for (const char* payload : kKeptTextsPayloads) {
            for (const std::int32_t code : {-1074135024, 3098}) {
                for (const std::uint32_t flags :
                     {qvmxlate_kStaticText, qvmxlate_kDynamicItems, qvmxlate_kStaticAndDynamic,
                      qvmxlate_kDynamicAndNested, std::uint32_t{0x4000000F}}) {
                    requests.push_back({code, nullptr, payload, language, flags});
                }
            }
        }
    }
    return requests;
}

// The text, the status code and the status payload, in one line.
std::string describeRequest(const TextRequest& r, bool kept) {
    Status record;
    if (r.payload != nullptr) {
        qverr_Status_setCode(record.get(), r.code);
        qverr_Status_setJson(record.get(), r.payload);
    } else {
        EXPECT_TRUE(qverr_Status_setCodeWithConstant(record.get(), r.code, QVERR_SITE(code),
                                                     nullptr));
        if (r.translator != nullptr)
            static_cast<void>(qvxlator_attachTranslatorName(r.translator, record.get()));
    }
    Status status;
    qvhtl::String out;
    if (kept) {
        qvmxlate_translateStatus(record.get(), r.language, r.flags, out, status.get());
    } else {
        qvxlator::Session* session = qvxlatorclient_createSession(status.get());
        qvmxlate_translateStatusInSession(session, record.get(), r.language, r.flags, out,
                                          status.get());
        qvxlatorclient_destroySession(session);
    }
    return plugintest::text(out) + "\n" + std::to_string(status.code()) + " " + status.json();
}

std::string requestName(const TextRequest& r) {
    return std::to_string(r.code) + " " + (r.translator ? r.translator : "-") + " " +
           (r.payload ? r.payload : "-") + " language " + std::to_string(r.language) +
           " flags " + std::to_string(r.flags);
}

void expectKeptTextsAreFreshTexts() {
    qvxlator::releaseKeptTranslators();
    const std::vector<TextRequest> requests = everyRequest();
    ASSERT_GT(requests.size(), 3000u);
    std::vector<std::string> fresh;
    for (const TextRequest& r : requests)
        fresh.push_back(describeRequest(r, false));

    // In order on this thread, then shuffled on four threads at once: each
    // thread every request, or under a sanitizer a quarter of them (together
    // every request), whose checks a fourfold repetition adds nothing to.
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(describeRequest(requests[i], true), fresh[i]) << requestName(requests[i]);
    std::vector<std::vector<std::string>> mismatches(4);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::size_t> order;
            for (std::size_t i = 0; i < requests.size(); ++i) {
                if (!qvtest::kUnderSanitizer || i % mismatches.size() == t)
                    order.push_back(i);
            }
            std::shuffle(order.begin(), order.end(), std::mt19937(1000 + t));
            for (const std::size_t i : order) {
                if (describeRequest(requests[i], true) != fresh[i])
                    mismatches[t].push_back(requestName(requests[i]));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (unsigned t = 0; t < mismatches.size(); ++t) {
        EXPECT_TRUE(mismatches[t].empty())
            << "thread " << t << ": " << mismatches[t].size() << " texts differ, the first: "
            << mismatches[t].front();
    }
    qvxlator::releaseKeptTranslators();
}

class KeptTexts : public plugintest::PluginTest {};

} // namespace

TEST_F(KeptTexts, AreTheTextsOfTranslatorsMadeForEachText) { expectKeptTextsAreFreshTexts(); }

class KeptTextsWithTranslatorManager : public plugintest::PluginTest {};

TEST_F(KeptTextsWithTranslatorManager, DISABLED_AreTheTextsOfTranslatorsMadeForEachText) {
    expectKeptTextsAreFreshTexts();
}
