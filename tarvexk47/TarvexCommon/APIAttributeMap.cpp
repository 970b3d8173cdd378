/*
 * Owns attribute objects in a vector and finds them by id. Adding clears m_sorted and the next
 * look-up sorts again, so both can invalidate or reorder entries that a caller is walking.
 */
#include "TarvexCommon/APIAttributeMap.h"

#include <algorithm>

namespace tarvexcommon {

APIAttributeMap::~APIAttributeMap() {
    for (const Entry& entry : m_entries)
        delete entry.object;
}

ViStatus APIAttributeMap::add(iAPIAttributeTypeless* object) noexcept {
    if (!object)
        return kErrorOutOfMemory;
    try {
        m_entries.push_back({object->getAttributeId(), object});
    } catch (...) {
        delete object;
        return currentExceptionStatus();
    }
    m_sorted = false;
    return VI_SUCCESS;
}

void APIAttributeMap::sort() noexcept {
    if (m_sorted)
        return;
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.id < b.id; });
    m_sorted = true;
}

ViStatus APIAttributeMap::lookup(ViAttr id, iAPIAttributeTypeless** object) noexcept {
    *object = nullptr;
    sort();
    const auto found =
        std::lower_bound(m_entries.begin(), m_entries.end(), id,
                         [](const Entry& entry, ViAttr wanted) { return entry.id < wanted; });
    // lower_bound gives the first id not below the wanted one: among 5, 9 and 12, a search for 10
    // lands on 12, so equality must still be checked.
    if (found == m_entries.end() || found->id != id)
        return IVI_ERROR_INVALID_ATTRIBUTE;
    *object = found->object;
    return VI_SUCCESS;
}

} // namespace tarvexcommon
