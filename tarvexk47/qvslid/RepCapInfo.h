// The names of one repeated capability of a session (its channels or its
// peer-to-peer streams), as the channel-name parsers read them.
#pragma once

#include <cstdint>

namespace qvslid {

class iRepCapInfo {
public:
    /// 0-based index of the name, -1 when it is unknown.
    virtual std::int32_t getIndex(const char* name) const noexcept = 0;
    /// The name at the 0-based index; "" beyond the names.
    virtual const char* getName(std::uint32_t index) const noexcept = 0;
    /// All names joined by ",".
    virtual const char* getNameList() const noexcept = 0;
    /// Number of names of the capability; -1 when they could not be loaded.
    virtual std::int32_t getCount() const noexcept = 0;
    virtual ~iRepCapInfo() = default;
};

} // namespace qvslid
