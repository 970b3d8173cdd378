/*
 * Reads the names of a repeated capability from the IVI engine once, in the constructor, and
 * answers later queries from that copy. Names lie end to end in one buffer, with an offset for
 * each, and a comma-separated list is built alongside. Only getIndex goes back to the engine, to
 * coerce the name it is given. A failure while loading turns every public query into -1 or an
 * empty string.
 */
#include "qvsidl/IviCapInfo.h"

#include <cstring>

namespace tarvexk47::nQVSIDL100 {

tIviCapInfo::tIviCapInfo(ViSession vi, const char* capability, std::int32_t count) noexcept
    : m_vi(vi), m_capability(capability), m_count(count) {
    qverr::ScopedStatus scoped;
    qverr_Status* status = scoped.get();
    // The engine counts names from 1, the stored offsets from 0. A failed append ends the loop
    // through the shared status.
    for (std::int32_t index = 1; index <= count && status->code >= 0; ++index) {
        ViConstString name = nullptr;
        if (isChannel())
            Ivi_GetNthChannelString(vi, index, &name);
        else
            Ivi_GetNthRepCapName(vi, capability, index, &name);
        if (name == nullptr)
            continue;
        const std::size_t length = std::strlen(name);
        if (!m_offsets.empty()) {
            static constexpr char kComma[] = ",";
            m_nameList.append(kComma, kComma + 1, status);
        }
        m_nameList.append(name, name + length, status);
        // Taken before the append, so it marks where this name starts. Names "0" and "1" give
        // offsets 0 and 2, since the NUL is copied too, and the list "0,1".
        const std::size_t offset = m_names.length();
        m_names.append(name, name + length + 1, status);
        m_offsets.insertRange(m_offsets.end(), &offset, &offset + 1, status);
    }
    m_valid = status->code >= 0;
}

bool tIviCapInfo::isChannel() const noexcept {
    return m_capability != nullptr && qvhtl::compareNoCase(m_capability, "channel") == 0;
}

std::int32_t tIviCapInfo::getIndex(const char* name) const noexcept {
    if (!m_valid)
        return -1;
    ViConstString coerced = nullptr;
    const ViStatus status = isChannel()
                                ? Ivi_CoerceChannelName(m_vi, name, &coerced)
                                : Ivi_CoerceRepCapName(m_vi, m_capability, name, &coerced);
    // Any status but VI_SUCCESS counts as a failure, positive warnings included.
    if (status != VI_SUCCESS || coerced == nullptr)
        return -1;
    for (std::size_t i = 0; i < m_offsets.size(); ++i) {
        if (qvhtl::compareNoCase(m_names.c_str() + m_offsets[i], coerced) == 0)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}

const char* tIviCapInfo::getName(std::uint32_t index) const noexcept {
    return m_valid && index < m_offsets.size() ? m_names.c_str() + m_offsets[index] : "";
}

const char* tIviCapInfo::getNameList() const noexcept { return m_valid ? m_nameList.c_str() : ""; }

std::int32_t tIviCapInfo::getCount() const noexcept { return m_valid ? m_count : -1; }

} // namespace tarvexk47::nQVSIDL100
