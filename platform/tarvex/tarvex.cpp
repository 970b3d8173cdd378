// Main driver library stand-in: the three remote-session hooks answer what the
// test set and log their calls.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tarvex_standin.h"

#define TARVEX_STANDIN_API extern "C" __attribute__((visibility("default")))

namespace {

struct State {
    std::mutex mutex;
    std::map<std::string, int32_t> results;
    std::vector<std::string> log;
};

State& state() {
    static State s;
    return s;
}

int32_t answer(const char* function, const std::string& arguments) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.log.push_back(std::string(function) + "(" + arguments + ")");
    const auto found = s.results.find(function);
    return found == s.results.end() ? 0 : found->second;
}

std::string pointer(const void* p) {
    return p ? "ptr" : "null";
}

std::string quoted(const char* text) {
    std::string out("\"");
    out.append(text).append("\"");
    return out;
}

} // namespace

TARVEX_STANDIN_API int32_t Tarvex_AllocateServer(const char* allocationText, uint32_t vi,
                                                 void* argument) {
    std::string arguments = allocationText ? quoted(allocationText) : "null";
    arguments.append(", ").append(std::to_string(vi)).append(", ").append(pointer(argument));
    return answer("Tarvex_AllocateServer", arguments);
}

TARVEX_STANDIN_API int32_t Tarvex_FreeServer(uint32_t vi) {
    return answer("Tarvex_FreeServer", std::to_string(vi));
}

#ifndef TARVEX_OMIT_RevokeControl
TARVEX_STANDIN_API int32_t Tarvex_RevokeControl(uint32_t vi, uint16_t* revoked, int32_t reserved) {
    std::string arguments = std::to_string(vi);
    arguments.append(", ");
    if (revoked)
        arguments.append("&").append(std::to_string(*revoked));
    else
        arguments.append("null");
    arguments.append(", ").append(std::to_string(reserved));
    return answer("Tarvex_RevokeControl", arguments);
}
#endif

TARVEX_STANDIN_API void tarvex_standin_reset() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.results.clear();
    s.log.clear();
}

TARVEX_STANDIN_API void tarvex_standin_setResult(const char* function, int32_t code) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.results[function] = code;
}

TARVEX_STANDIN_API size_t tarvex_standin_logSize() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.log.size();
}

TARVEX_STANDIN_API const char* tarvex_standin_logLine(size_t index) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return index < s.log.size() ? s.log[index].c_str() : nullptr;
}
