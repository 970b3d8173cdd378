// Reads an error payload back for checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "support/exception.h"

namespace testing_payload {

/// One entry of "ordered_data", its value rendered as text.
struct Entry {
    std::string type;
    std::string usage;    ///< usage, elaboration and header entries
    std::string value;
    std::string valueType;
    std::string comment;  ///< comment entries
};

// Strings come back without quotes, so the string "5" and the number 5 both render as "5".
inline std::string render(const rapidjson::Value& v) {
    if (v.IsString()) return v.GetString();
    if (v.IsBool()) return v.GetBool() ? "true" : "false";
    // Non-negative integers stop here; a negative one such as -3 fails this check and is taken by
    // the signed one below.
    if (v.IsUint64()) return std::to_string(v.GetUint64());
    if (v.IsInt64()) return std::to_string(v.GetInt64());
    // std::to_string writes six decimals, so 0.5 becomes "0.500000"; expected values must be spelt
    // that way.
    if (v.IsDouble()) return std::to_string(v.GetDouble());
    if (v.IsArray()) {
        std::string list;
        // Recursion flattens nested arrays: [1,[2,3]] gives "1, 2, 3".
        for (const rapidjson::Value& element : v.GetArray())
            list += (list.empty() ? "" : ", ") + render(element);
        return list;
    }
    // Null and objects end here, also as array elements.
    return "?";
}

struct Payload {
    explicit Payload(const char* json) {
        if (json && *json) {
            doc.Parse(json);
        }
        // Null or empty input is never parsed and leaves the document a JSON null, so it is as
        // invalid as malformed text or a top-level array.
        valid = !doc.HasParseError() && doc.IsObject();
    }
    explicit Payload(const qverr_Status& status) : Payload(status.json) {}

    /// A top-level string or number member, "" when absent.
    std::string member(const char* key) const {
        if (!valid || !doc.HasMember(key)) return "";
        return render(doc[key]);
    }

    std::vector<Entry> entries() const {
        std::vector<Entry> out;
        if (!valid || !doc.HasMember("translator_info")) return out;
        const auto& info = doc["translator_info"];
        if (!info.HasMember("ordered_data")) return out;
        for (const auto& e : info["ordered_data"].GetArray()) {
            Entry entry;
            // Each entry must carry a string "type": rapidjson asserts on a missing member or a
            // wrong type.
            entry.type = e["type"].GetString();
            if (entry.type == "usage") {
                entry.usage = e["usage"].GetString();
                entry.value = render(e["value"]);
                // A "value_type" that is present but not a string, such as null, reads as "enum".
                entry.valueType = e["value_type"].IsString() ? e["value_type"].GetString() : "enum";
            } else if (e.HasMember("usage")) {
                entry.usage = e["usage"].GetString(); // elaboration and header entries
            } else if (e.HasMember("comment")) {
                entry.comment = e["comment"].GetString();
            }
            out.push_back(entry);
        }
        return out;
    }

    rapidjson::Document doc;
    bool valid = false;
};

/// Runs f, expects a qverr::Exception and returns its code and payload.
template <class F>
std::pair<int32_t, std::string> catchStatus(F&& f) {
    try {
        f();
    } catch (const qverr::Exception& e) {
        // Copies the text into the pair, so the result doesn't depend on the exception's lifetime;
        // a null payload becomes "".
        return {e.status.code, e.status.json ? e.status.json : ""};
    }
    // Non-fatal, so the caller goes on with code 0 and an empty payload; exceptions of other types
    // pass through.
    ADD_FAILURE() << "no qverr::Exception thrown";
    return {0, ""};
}

} // namespace testing_payload
