// Injected results of the stand-ins' control interfaces: per function name,
// the next `skip` calls pass and the `times` calls after them (negative: all
// later calls) get `code`. Header only: each stand-in keeps its own table.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace standin {

struct Injection {
    int32_t code = 0;
    int32_t skip = 0;
    int32_t times = 0;
};

using Injections = std::map<std::string, Injection>;

/// The code injected into this call of `function`, or 0.
inline int32_t takeInjection(Injections& injections, const std::string& function) {
    auto it = injections.find(function);
    if (it == injections.end())
        return 0;
    Injection& inj = it->second;
    if (inj.skip > 0) {
        --inj.skip;
        return 0;
    }
    if (inj.times == 0)
        return 0;
    if (inj.times > 0)
        --inj.times;
    return inj.code;
}

} // namespace standin
