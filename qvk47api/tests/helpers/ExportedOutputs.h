#pragma once

// The exports a public header declares that hand something back through a
// parameter: a pointer or array whose target is not const (ViAddr and host
// handles too), other than the status record and callbacks. Read from the
// header's text, so that an export added later is seen without being named.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/TestPaths.h"

namespace testing_exports {

namespace detail {

// The header without comments and preprocessor lines (an export declared by
// a macro table is not a declaration in the text).
inline std::string declarationsOf(const std::string& text) {
    std::string code;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "//") == 0)
            i = std::min(text.find('\n', i), text.size()) - 1;
        else if (text.compare(i, 2, "/*") == 0)
            i = std::min(text.find("*/", i), text.size()) + 1;
        else
            code += text[i];
    }
    std::istringstream lines(code);
    std::string kept, line;
    bool continued = false;
    while (std::getline(lines, line)) {
        const std::size_t first = line.find_first_not_of(" \t");
        const bool directive = continued || (first != std::string::npos && line[first] == '#');
        continued = directive && !line.empty() && line.back() == '\\';
        if (!directive)
            kept += line + '\n';
    }
    return kept;
}

inline std::string trimmed(std::string_view s) {
    const std::size_t a = s.find_first_not_of(" \t\n");
    const std::size_t b = s.find_last_not_of(" \t\n");
    return a == std::string_view::npos ? std::string() : std::string(s.substr(a, b - a + 1));
}

inline bool isOutput(const std::string& parameter) {
    if (parameter.starts_with("const ") || parameter.starts_with("qverr_Status") ||
        parameter.find("(*") != std::string::npos)
        return false;
    return parameter.find('*') != std::string::npos || parameter.find('[') != std::string::npos ||
           parameter.starts_with("ViAddr ") || parameter.starts_with("TarvexK47_GxHandle ");
}

} // namespace detail

/// The names of the exports of HEADER (relative to the checkout) declared
/// with MACRO that have an output parameter.
inline std::vector<std::string> exportsWithOutputs(const std::string& header,
                                                   std::string_view macro) {
    std::ifstream in(std::string(qvtest::sourceDir()) + "/" + header);
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = detail::declarationsOf(text.str());
    std::vector<std::string> names;
    for (std::size_t at = code.find(macro); at != std::string::npos;
         at = code.find(macro, at + macro.size())) {
        const std::size_t open = code.find('(', at);
        std::size_t nameEnd = open;
        while (nameEnd > at && std::isspace(static_cast<unsigned char>(code[nameEnd - 1])))
            --nameEnd;
        std::size_t nameStart = nameEnd;
        while (nameStart > at && (std::isalnum(static_cast<unsigned char>(code[nameStart - 1])) ||
                                  code[nameStart - 1] == '_'))
            --nameStart;
        bool output = false;
        int depth = 0;
        std::string parameter;
        for (std::size_t i = open; i < code.size(); ++i) {
            const char c = code[i];
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            if ((c == ',' && depth == 1) || depth == 0) {
                output = output || detail::isOutput(detail::trimmed(parameter));
                parameter.clear();
                if (depth == 0)
                    break;
            } else if (i != open) {
                parameter += c;
            }
        }
        if (output)
            names.push_back(code.substr(nameStart, nameEnd - nameStart));
    }
    return names;
}

} // namespace testing_exports
