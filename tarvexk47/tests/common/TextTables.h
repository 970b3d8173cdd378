// The texts of the build's text tables, read from the checkout: what a test
// expects a translated text to say comes from the table the texts are written
// from, not from memory.
#pragma once

#include <fstream>
#include <string>

#include "helpers/TestPaths.h"

namespace texttables {

/// The English text of ENTRY (a code or message number as the table writes
/// it) in TABLE (its path below the checkout); "" when it has none.
inline std::string englishText(const char* table, const std::string& entry) {
    std::ifstream file(std::string(QV_TEST_SOURCE_DIR) + "/" + table);
    std::string line;
    bool found = false;
    while (std::getline(file, line)) {
        if (line == entry)
            found = true;
        else if (found && line.rfind("  en: ", 0) == 0)
            return line.substr(6);
        else if (found && line.rfind("  ", 0) != 0)
            return {};
    }
    return {};
}

/// The English text of the translator term KEY, as the term script writes it
/// (`["KEY"] = "text",`); "" when it has none.
inline std::string englishTerm(const std::string& key) {
    std::ifstream file(std::string(QV_TEST_SOURCE_DIR) +
                       "/qvk47api/xlator/scripts/commonTerms_eng.lua");
    const std::string start = "[\"" + key + "\"] = \"";
    std::string line;
    while (std::getline(file, line)) {
        const auto at = line.find(start);
        const auto end = line.rfind('"');
        if (at != std::string::npos && end > at + start.size())
            return line.substr(at + start.size(), end - at - start.size());
    }
    return {};
}

/// The plug-in's message texts.
inline constexpr const char* kPluginMessages = "tarvexk47/xlator/messageTexts.tbl";

} // namespace texttables
