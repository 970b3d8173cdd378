// What a session-support operation left in a status record, for checks.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"

namespace slidtest {

/// Code, constant, translator and the entries as "type usage=value" texts.
struct Raised {
    std::int32_t code = 0;
    std::string constant;
    std::string translator;
    std::vector<std::string> entries;
    bool operator==(const Raised&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Raised& r) {
    os << std::hex << "{0x" << static_cast<std::uint32_t>(r.code) << std::dec << " " << r.constant
       << " " << r.translator << " [";
    for (const std::string& e : r.entries)
        os << e << "; ";
    return os << "]}";
}

inline Raised raised(const qverr_Status& status) {
    Raised r;
    r.code = status.code;
    if (status.code == 0)
        return r;
    const testing_payload::Payload payload(status);
    r.constant = payload.member("error_constant");
    r.translator = payload.member("translator");
    for (const testing_payload::Entry& e : payload.entries())
        r.entries.push_back(e.type + " " + e.usage + (e.type == "usage" ? "=" + e.value : ""));
    return r;
}

inline constexpr std::int32_t kBadOptionValue = static_cast<std::int32_t>(0xBFFA004Cu);
inline constexpr std::int32_t kSoftwareFault = -52003;

/// 0xBFFA004C as the parser raises it, with the given entries.
inline Raised badOption(std::vector<std::string> entries = {}) {
    return {kBadOptionValue, "ivierrors::ERR_BAD_OPTION_VALUE", "mxlator_Tarvex",
            std::move(entries)};
}

inline Raised softwareFault() {
    return {kSoftwareFault, "qvapalerr_softwareFaultAPALInternalUseOnly", "mxlator_Tarvex", {}};
}

} // namespace slidtest
