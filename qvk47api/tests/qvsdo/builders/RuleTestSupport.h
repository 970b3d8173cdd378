// Running one rule over plain value nodes and attributes, and reading its refusal.
#pragma once

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

#include "../../helpers/PayloadJson.h"
#include "../../midt/GraphTestSupport.h"
#include "qvsdo/ActuallyNullRange.h"
#include "qvsdo/builders/BuilderAdapter.h"

namespace rule_test {

using graph_test::BoundAttribute;

/// A graph-bound attribute that, like the scope's, takes any value (NaN included) and
/// leaves the judging to the rules.
template <class T>
class ScopeAttribute : public BoundAttribute<T> {
public:
    ScopeAttribute(atat::AttributeRegistry& registry, std::int32_t id, const char* channel,
                   const T& initial)
        : BoundAttribute<T>(registry, id, channel, initial, &qvsdo::sharedActuallyNullRange<T>) {}
    /// A set through the public API.
    void set(const T& value) { this->wrapper().setValue(value); }
    T coerced() { return this->wrapper().readCoerced(); }
};

template <class T>
void put(midt::IntermediateNode<T>& node, const T& value) {
    node.recruitCoercedWriter()->writeCoerced(value);
}
template <class T>
T value(midt::IntermediateNode<T>& node) {
    return node.recruitCoercedReader()->readCoerced();
}

/// Binds the rule to the nodes the way the expert does (one adapter under a root) and
/// resolves the root once.
template <class... Accessors, class... Nodes>
void runRule(void (*rule)(Accessors&...), Nodes&... nodes) {
    midt::Dependency root("Verify Root Node");
    std::unique_ptr<midt::BuilderBase> adapter(qvsdo::createBuilderAdapter(root, rule, nodes...));
    root.resolve();
}

/// Builds one builder under a fresh root and resolves the root once.
template <class Builder, class... Args>
void runBuilder(Args&&... args) {
    midt::Dependency root("Verify Root Node");
    Builder builder(root, std::forward<Args>(args)...);
    root.resolve();
}

inline std::string text(const rapidjson::Value& v) {
    if (v.IsString())
        return v.GetString();
    if (v.IsArray()) {
        std::string out = "[";
        for (const auto& e : v.GetArray())
            out += (out.size() > 1 ? "," : "") + text(e);
        return out + "]";
    }
    return testing_payload::render(v);
}

/// What a refusal carried: code, site and the entries of "ordered_data", each written
/// "usage=value:type" ("enum<id>" for an enumeration), "comment:<text>" or "empty".
struct Refusal {
    int32_t code = 0;
    std::string constant;
    std::string file;
    std::string line;
    std::string translator;
    std::vector<std::string> entries;
};

template <class F>
Refusal refusal(F&& f) {
    Refusal r;
    auto [code, json] = testing_payload::catchStatus(std::forward<F>(f));
    r.code = code;
    testing_payload::Payload payload(json.c_str());
    r.constant = payload.member("error_constant");
    r.file = payload.member("file");
    r.line = payload.member("line");
    r.translator = payload.member("translator");
    if (!payload.valid || !payload.doc.HasMember("translator_info"))
        return r;
    for (const auto& e : payload.doc["translator_info"]["ordered_data"].GetArray()) {
        const std::string type = e["type"].GetString();
        if (type == "comment") {
            r.entries.push_back("comment:" + std::string(e["comment"].GetString()));
        } else if (type == "usage") {
            const auto& vt = e["value_type"];
            const std::string kind =
                vt.IsString() ? vt.GetString() : "enum" + std::to_string(vt["id"].GetInt64());
            r.entries.push_back(std::string(e["usage"].GetString()) + "=" + text(e["value"]) + ":" +
                                kind);
        } else {
            r.entries.push_back(type);
        }
    }
    return r;
}

using Entries = std::vector<std::string>;

} // namespace rule_test
