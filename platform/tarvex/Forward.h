// Shared by the stand-in's sources: the call log, the refusal of a function
// the stand-in does not offer, and the forwarding of the functions the
// automatic setup calls to the plug-in's export of the same suffix.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "TarvexFunctions.h"

#define TARVEX_STANDIN_API extern "C" __attribute__((visibility("default")))
#define TARVEX_STANDIN_EXPAND(...) __VA_ARGS__

namespace tarvexstandin {

inline constexpr ViStatus kNotSupported = static_cast<ViStatus>(0xBFFA0011);

void logLine(std::string line);

/// The answer a test set for the function (tarvex_standin_setResult), if any.
bool injectedResult(const char* name, ViStatus& code);

/// The plug-in's function for a forwarded name ("Tarvex_Abort" gives
/// "TarvexK47_Abort"), looked up in the running process; null for a name
/// that is not forwarded or not found.
void* forwardTarget(const char* name);

inline std::string formatArgument(const char* text) {
    if (text == nullptr)
        return "null";
    // Appended piece by piece: GCC 12 warns (-Wrestrict) on "x" + std::string&&.
    std::string quoted(1, '"');
    quoted += text;
    quoted += '"';
    return quoted;
}
inline std::string formatArgument(char* buffer) {
    return buffer ? "ptr" : "null";
}
template <class T> std::string formatArgument(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return value ? "ptr" : "null";
    } else if constexpr (std::is_floating_point_v<T>) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    } else {
        return std::to_string(value);
    }
}

template <class... A> std::string formatCall(const char* name, A... arguments) {
    std::string line(name);
    line += "(";
    bool first = true;
    ((line += (first ? "" : ", ") + formatArgument(arguments), first = false), ...);
    return line + ")";
}

/// Logs the call and answers what the test set for it, or runs it in the
/// plug-in, or refuses it with 0xBFFA0011 (0 for a function whose result is
/// no status).
template <class R, class... P, class... A>
R forwardOrRefuse(const char* name, R (*)(P...), A... arguments) {
    logLine(formatCall(name, arguments...));
    if constexpr (std::is_same_v<R, ViStatus>) {
        ViStatus injected = 0;
        if (injectedResult(name, injected))
            return injected;
    }
    if (auto target = reinterpret_cast<R (*)(P...)>(forwardTarget(name)))
        return target(arguments...);
    if constexpr (std::is_same_v<R, ViStatus>)
        return kNotSupported;
    else
        return R();
}

} // namespace tarvexstandin
