// Maps the identifiers under which the outside synchronisation library asks for
// attributes to the public attributes that answer for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvsdo {

class AttributeAliasTable {
public:
    struct Entry {
        int32_t internalId; ///< identifier the synchronisation library uses; unique, sort key
        int32_t publicId;   ///< session attribute that answers for it
        bool translate;     ///< values differ in form between the two views
    };

    /// What a look-up gives the synchronisation attribute controller.
    struct Target {
        int32_t id;
        bool translate;
    };

    /// The session's eleven aliases.
    AttributeAliasTable();

    /// Inserts an alias keeping the table sorted. The first alias of an internal
    /// identifier stays; a later one is ignored. Aliasing an identifier to itself
    /// raises 0xBFFA000F and leaves the table unchanged.
    void add(int32_t internalId, int32_t publicId, bool translate);

    /// The entry of internalId, or null.
    const Entry* find(int32_t internalId) const noexcept;

    /// The public identifier and translate flag of an aliased identifier; any
    /// other identifier unchanged, without translation.
    Target resolve(int32_t id) const noexcept;

    const std::vector<Entry>& entries() const noexcept { return entries_; }

private:
    std::vector<Entry>::const_iterator lowerBound(int32_t internalId) const noexcept;

    std::vector<Entry> entries_;
};

} // namespace qvsdo
