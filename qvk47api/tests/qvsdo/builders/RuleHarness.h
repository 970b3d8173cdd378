// A small settings graph for rule tests: attributes and value nodes owned by one fixture,
// rules bound through builder adapters under one root, and a compact view of the payload
// of a refusal.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "../../midt/GraphTestSupport.h"
#include "qvsdo/ActuallyNullRange.h"
#include "qvsdo/builders/BuilderAdapter.h"
#include "support/exception.h"

namespace rule_harness {

using graph_test::BoundAttribute;

class Harness {
public:
    /// A graph-bound attribute that accepts any desired value (the rules judge it).
    template <class T>
    BoundAttribute<T>& attribute(std::int32_t id, const char* channel, const T& initial) {
        auto owned = std::make_shared<BoundAttribute<T>>(registry, id, channel, initial,
                                                         &qvsdo::sharedActuallyNullRange<T>);
        objects.push_back(owned);
        return *owned;
    }
    template <class T> midt::IntermediateNode<T>& node(const char* name, const T& value = T{}) {
        auto owned = std::make_shared<midt::IntermediateNode<T>>(name);
        owned->recruitCoercedWriter()->writeCoerced(value);
        objects.push_back(owned);
        return *owned;
    }
    template <class T> midt::ConstNode<T>& constant(const char* name, const T& value) {
        auto owned = std::make_shared<midt::ConstNode<T>>(name, value);
        objects.push_back(owned);
        return *owned;
    }
    /// Binds the rule through its adapter under the root.
    template <class... Accessors, class... Nodes>
    void bind(void (*rule)(Accessors&...), Nodes&... nodes) {
        builders.emplace_back(qvsdo::createBuilderAdapter(root, rule, nodes...));
    }
    /// Takes a builder built elsewhere under root().
    void own(midt::BuilderBase* builder) { builders.emplace_back(builder); }

    void resolve() { root.resolve(); }

    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::Dependency root{"Verify Root Node"};

private:
    std::vector<std::shared_ptr<void>> objects;
    std::vector<std::unique_ptr<midt::BuilderBase>> builders;
};

template <class T> void set(midt::IntermediateNode<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
}
template <class T> T value(midt::IntermediateNode<T>& node) {
    return node.recruitCoercedReader()->readCoerced();
}
template <class T> T coerced(BoundAttribute<T>& attribute) {
    return attribute.wrapper().readCoerced();
}

/// A refusal: its code, the payload's site and its entries as "usage=value" (texts and
/// numbers alike), "empty" and "comment:text".
struct Refusal {
    std::int32_t code = 0;
    std::string file;
    int line = 0;
    std::string constant;
    std::vector<std::string> entries;
    std::vector<std::string> valueTypes;
};

inline std::string renderValue(const rapidjson::Value& v) {
    if (v.IsString())
        return v.GetString();
    if (v.IsUint64())
        return std::to_string(v.GetUint64());
    if (v.IsInt64())
        return std::to_string(v.GetInt64());
    if (v.IsArray()) {
        std::string out = "[";
        for (const auto& e : v.GetArray())
            out += (out.size() > 1 ? "," : "") + renderValue(e);
        return out + "]";
    }
    return "?";
}

inline Refusal parseRefusal(std::int32_t code, const char* json) {
    Refusal r;
    r.code = code;
    rapidjson::Document doc;
    doc.Parse(json ? json : "");
    if (doc.HasParseError() || !doc.IsObject()) {
        ADD_FAILURE() << "payload is no JSON object: " << (json ? json : "(null)");
        return r;
    }
    r.file = doc.HasMember("file") ? doc["file"].GetString() : "";
    r.line = doc.HasMember("line") ? doc["line"].GetInt() : 0;
    r.constant = doc.HasMember("error_constant") ? doc["error_constant"].GetString() : "";
    if (!doc.HasMember("translator_info"))
        return r;
    EXPECT_STREQ(doc["translator"].GetString(), "mxlator_qvK47API");
    for (const auto& e : doc["translator_info"]["ordered_data"].GetArray()) {
        const std::string type = e["type"].GetString();
        if (type == "usage") {
            r.entries.push_back(std::string(e["usage"].GetString()) + "=" +
                                renderValue(e["value"]));
            r.valueTypes.push_back(e["value_type"].IsString() ? e["value_type"].GetString()
                                                              : "enum");
        } else if (type == "comment") {
            r.entries.push_back(std::string("comment:") + e["comment"].GetString());
            r.valueTypes.push_back("");
        } else {
            r.entries.push_back(type);
            r.valueTypes.push_back("");
        }
    }
    return r;
}

/// Runs f and returns the qverr::Exception it throws.
template <class F> Refusal refusal(F&& f) {
    try {
        f();
    } catch (const qverr::Exception& e) {
        return parseRefusal(e.status.code, e.status.json);
    }
    ADD_FAILURE() << "no qverr::Exception thrown";
    return {};
}

} // namespace rule_harness
