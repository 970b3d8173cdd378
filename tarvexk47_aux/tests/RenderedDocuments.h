// Keeps every document a test renders for the independent check run after
// the tests (scripts/check-aux-documents): schema validation with Python's
// jsonschema and the round trip of its doubles through Python's float.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "helpers/TestPaths.h"

namespace rendered_documents {

/// Folder of this test binary's documents, emptied once per run.
inline std::filesystem::path folder(const char* binary) {
    static const std::filesystem::path dir = [&] {
        std::filesystem::path d =
            std::filesystem::path(qvtest::binaryDir()) / "tarvexk47_aux" / "rendered" / binary;
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

/// Checks that TEXT is one JSON document for RapidJSON's DOM and stores it as
/// NAME.json; DOUBLES pairs an index of "attributes" with the double its
/// "value" must read back as (stored as NAME.doubles, in C's %a form).
inline void keep(const char* binary, const std::string& name, const std::string& text,
                 const std::vector<std::pair<int, double>>& doubles = {}) {
    rapidjson::Document dom;
    dom.Parse(text.c_str(), text.size());
    EXPECT_FALSE(dom.HasParseError()) << name << ":\n" << text;
    const std::filesystem::path dir = folder(binary);
    std::ofstream(dir / (name + ".json"), std::ios::binary) << text;
    if (!doubles.empty()) {
        std::ofstream out(dir / (name + ".doubles"));
        for (const auto& [index, value] : doubles) {
            char hex[64];
            std::snprintf(hex, sizeof hex, "%a", value);
            out << index << ' ' << hex << '\n';
        }
    }
}

} // namespace rendered_documents
