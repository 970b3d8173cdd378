// The attribute objects of one session, owned and keyed by attribute id.
#pragma once

#include <cstddef>
#include <vector>

#include "TarvexCommon/APIAttribute.h"

namespace tarvexcommon {

/// Additions only append; the first look-up after an addition sorts the
/// entries once by id, later look-ups halve. No check for duplicate ids.
class APIAttributeMap {
public:
    struct Entry {
        ViAttr id;
        iAPIAttributeTypeless* object;
    };

    APIAttributeMap() noexcept = default;
    APIAttributeMap(const APIAttributeMap&) = delete;
    APIAttributeMap& operator=(const APIAttributeMap&) = delete;
    /// Deletes every object.
    virtual ~APIAttributeMap();

    /// Takes ownership. When the map cannot grow the object is deleted and
    /// 0xBFFF003C returned (also for a null object).
    ViStatus add(iAPIAttributeTypeless* object) noexcept;
    /// Sorts by ascending id unless sorted already.
    void sort() noexcept;
    /// Sorts, then finds an entry with the id: 0, or 0xBFFA000C.
    ViStatus lookup(ViAttr id, iAPIAttributeTypeless** object) noexcept;
    /// lookup, then the object as T: 0xBFFA4001 when it is of another class.
    template <class T> ViStatus lookupAs(ViAttr id, T** object) noexcept {
        *object = nullptr;
        iAPIAttributeTypeless* found = nullptr;
        const ViStatus status = lookup(id, &found);
        if (status < 0)
            return status;
        *object = dynamic_cast<T*>(found);
        return *object ? status : kErrorInternal;
    }

    /// The entries in array order: order of addition until a look-up has
    /// sorted them, ascending id afterwards.
    const Entry* begin() const noexcept { return m_entries.data(); }
    const Entry* end() const noexcept { return m_entries.data() + m_entries.size(); }
    std::size_t size() const noexcept { return m_entries.size(); }

private:
    std::vector<Entry> m_entries;
    bool m_sorted = false;
};

} // namespace tarvexcommon
