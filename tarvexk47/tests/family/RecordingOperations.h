// A driver session object whose every operation only records its call: the
// name and the arguments, and answers `results[name]` (0 when not set;
// hooks that answer no status answer a zero value). Arguments print as
//     numbers in decimal, reals with 17 significant digits,
//     pointers as null, or p<offset> for an offset into `argumentMemory`, or ptr.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "TarvexCommon/TarvexBasicImpl.h"

namespace tarvextest {

/// Memory that test arguments point into.
alignas(16) inline unsigned char argumentMemory[4096];

template <class T> std::string formatArgument(const T& value) {
    if constexpr (std::is_pointer_v<T>) {
        const auto* p = reinterpret_cast<const unsigned char*>(value);
        if (!p)
            return "null";
        if (p >= argumentMemory && p < argumentMemory + sizeof argumentMemory)
            return "p" + std::to_string(p - argumentMemory);
        return "ptr";
    } else if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", static_cast<double>(value));
        return text;
    } else {
        return std::to_string(static_cast<long long>(value));
    }
}

template <class... A> std::string formatCall(const char* name, const A&... args) {
    std::string line(name);
    line += "(";
    bool first = true;
    ((line += (first ? "" : ", ") + formatArgument(args), first = false), ...);
    return line + ")";
}

class RecordingOperations : public tarvexcommon::cTarvexBasicImpl {
public:
    std::vector<std::string> calls;
    std::map<std::string, ViStatus> results;

#define TARVEX_RECORD_OPERATION(group, result, name, params, args)                                 \
    result name params override {                                                                  \
        return answer<result>(#name, std::make_tuple args);                                        \
    }
    TARVEX_SCOPE_OPERATIONS(TARVEX_RECORD_OPERATION)
#undef TARVEX_RECORD_OPERATION

private:
    template <class R, class Tuple> R answer(const char* name, const Tuple& args) {
        calls.push_back(std::apply([&](const auto&... a) { return formatCall(name, a...); }, args));
        if constexpr (std::is_same_v<R, ViStatus>) {
            const auto found = results.find(name);
            return found == results.end() ? VI_SUCCESS : found->second;
        } else {
            return R{};
        }
    }
};

} // namespace tarvextest
