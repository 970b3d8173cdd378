// Reading back the failures of the calibration data model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/exception.h"

namespace caldata_test {

/// What a raise left in its exception's payload.
struct Failure {
    std::int32_t code = 0;
    std::string constant;     ///< "error_constant"
    std::string file;         ///< "file"
    std::string translator;   ///< "translator"
    std::string orderedData;  ///< "translator_info"."ordered_data" as compact JSON
    std::string what;         ///< "std_exception_what"
    int errnoCode = -1;       ///< "internal_error"."code" (-1: none)
};

inline std::string member(const rapidjson::Value& object, const char* key) {
    return object.IsObject() && object.HasMember(key) && object[key].IsString()
               ? object[key].GetString()
               : "<missing>";
}

/// Runs F, expects a qverr::Exception and returns what it carries.
template <class F>
Failure failureOf(F&& f) {
    Failure out;
    try {
        f();
        ADD_FAILURE() << "no qverr::Exception thrown";
        return out;
    } catch (const qverr::Exception& e) {
        out.code = e.status.code;
        rapidjson::Document doc;
        doc.Parse(e.status.json ? e.status.json : "");
        if (doc.HasParseError() || !doc.IsObject()) {
            ADD_FAILURE() << "payload is no JSON object: " << (e.status.json ? e.status.json : "");
            return out;
        }
        out.constant = member(doc, "error_constant");
        out.file = member(doc, "file");
        out.translator = member(doc, "translator");
        out.what = member(doc, "std_exception_what");
        if (doc.HasMember("internal_error") && doc["internal_error"].IsObject() &&
            doc["internal_error"].HasMember("code") && doc["internal_error"]["code"].IsInt())
            out.errnoCode = doc["internal_error"]["code"].GetInt();
        if (doc.HasMember("translator_info") && doc["translator_info"].HasMember("ordered_data")) {
            rapidjson::StringBuffer text;
            rapidjson::Writer<rapidjson::StringBuffer> writer(text);
            doc["translator_info"]["ordered_data"].Accept(writer);
            out.orderedData = text.GetString();
        }
    }
    return out;
}

/// The ordered data of an invalid-parameter failure with MESSAGE.
inline std::string bareMessage(const char* message) {
    return std::string("[\"") + message + "\"]";
}

/// Expects the failure of a key-field check with MESSAGE.
template <class F>
void expectInvalidParameter(F&& f, const char* message, const std::string& what = "") {
    const Failure failure = failureOf(std::forward<F>(f));
    EXPECT_EQ(failure.code, -52005) << what;
    EXPECT_EQ(failure.constant, "qvapalerr_invalidParameter") << what;
    EXPECT_EQ(failure.translator, "mxlator_qvK47API") << what;
    EXPECT_EQ(failure.orderedData, bareMessage(message)) << what;
}

/// Expects CODE with CONSTANT, the translator named and no entries.
template <class F>
void expectPlainError(F&& f, std::uint32_t code, const char* constant,
                      const std::string& what = "") {
    const Failure failure = failureOf(std::forward<F>(f));
    EXPECT_EQ(failure.code, static_cast<std::int32_t>(code)) << what;
    EXPECT_EQ(failure.constant, constant) << what;
    EXPECT_EQ(failure.translator, "mxlator_qvK47API") << what;
    EXPECT_EQ(failure.orderedData, "[]") << what;
}

/// Keyed query without an entry.
template <class F>
void expectNotFound(F&& f, const std::string& what = "") {
    expectPlainError(std::forward<F>(f), 0xBFFA8313,
                     "hsaiCalDataErrors::kErrorChannelConfigurationNotFound", what);
}

} // namespace caldata_test
