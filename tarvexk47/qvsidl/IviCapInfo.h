// The names of a repeated capability of an IVI session, loaded once from the
// engine's channel table ("Channel") or repeated-capability table.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "qvslid/RepCapInfo.h"
#include "support/htl.h"

namespace tarvexk47::nQVSIDL100 {

class tIviCapInfo final : public qvslid::iRepCapInfo {
public:
    /// Loads names 1 to COUNT of the capability (the channel table when
    /// CAPABILITY equals "channel" without regard to case); a name the engine
    /// does not hand out is skipped. Not valid when memory ran out.
    /// CAPABILITY is not copied and must outlive the object.
    tIviCapInfo(ViSession vi, const char* capability, std::int32_t count) noexcept;
    tIviCapInfo(const tIviCapInfo&) = delete;
    tIviCapInfo& operator=(const tIviCapInfo&) = delete;

    /// The engine coerces NAME (any failure: -1), then the first stored name
    /// equal to it without regard to case gives its index.
    std::int32_t getIndex(const char* name) const noexcept override;
    const char* getName(std::uint32_t index) const noexcept override;
    const char* getNameList() const noexcept override;
    std::int32_t getCount() const noexcept override;

private:
    bool isChannel() const noexcept;

    ViSession m_vi;
    const char* m_capability;
    std::int32_t m_count;
    qvhtl::String m_nameList;
    qvhtl::String m_names;                  ///< the names, each with its NUL
    qvhtl::Vector<std::size_t> m_offsets;   ///< start of each name in m_names
    bool m_valid = false;
};

} // namespace tarvexk47::nQVSIDL100
