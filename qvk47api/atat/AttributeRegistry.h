// Per-session index of the attributes by (identifier, channel name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/container/vector.hpp>

#include "midt/AttributeInterfaces.h"

namespace atat {

/// Entries are kept sorted: identifiers compare as unsigned 32-bit numbers,
/// channel names by Unicode case folding (names that differ only in letter case
/// name the same attribute). The registry never owns an attribute; an owner
/// removes its attribute before destroying it if the registry lives on.
///
/// No lock of its own: it is used under the owning session's mutex.
class AttributeRegistry : public virtual iattr::DirtyableInterface {
public:
    struct Entry {
        uint32_t id;
        std::string channelName;
        iattr::AttributeBaseInterface* attribute;
        /// The last facet asked for through facetOf and the cross-cast result
        /// (null: the attribute lacks it). It lives and dies with the entry, so
        /// it cannot outlast the attribute's registration.
        const void* castFacet = nullptr;
        void* castResult = nullptr;
    };

    AttributeRegistry(int32_t notFoundCode, int32_t typeMismatchCode, int32_t internalErrorCode);
    ~AttributeRegistry() override;

    /// Marks every registered attribute, in key order.
    void setDirty(bool dirty) override;
    /// True when any registered attribute is dirty.
    bool isDirty() const override;

    /// Refuses a key already present with the internal-error code.
    void add(iattr::AttributeBaseInterface* attribute);
    /// Erases the entry with the attribute's key (the pointer is not compared);
    /// a missing key raises the internal-error code.
    void remove(iattr::AttributeBaseInterface* attribute);
    /// The attribute under the key (null channel: ""); raises the not-found code.
    iattr::AttributeBaseInterface* get(int32_t id, const char* channel) const;
    bool contains(int32_t id, const char* channel) const;
    /// The entry under the key, as get; for facetOf. Valid until the next add
    /// or remove. Writes to the registry (the key last found is kept, so that
    /// a read and a write of one attribute search once): under the session
    /// mutex only.
    Entry& getEntry(int32_t id, const char* channel);

    /// The entry's attribute as Facet, or null when it has no such facet. The
    /// RTTI cross-cast is costly, so the result for the last facet asked for
    /// is kept in the entry: this writes to the registry, so call it only
    /// under the session mutex, like add and remove.
    template <class Facet> static Facet* facetOf(Entry& entry) {
        if (entry.castFacet != &kFacetTag<Facet>) {
            entry.castResult = dynamic_cast<Facet*>(entry.attribute);
            entry.castFacet = &kFacetTag<Facet>;
        }
        return static_cast<Facet*>(entry.castResult);
    }

    /// get, then the attribute's public face of the C type T; another value type
    /// raises the type-mismatch code naming the identifier and a non-empty channel.
    template <class T>
    iattr::PublicAPIAttributeInterface<T>& getPublicAPIAttribute(int32_t id,
                                                                 const char* channel) const {
        auto* typed = dynamic_cast<iattr::PublicAPIAttributeInterface<T>*>(get(id, channel));
        if (!typed) {
            raiseWrongAttributeType(id, channel);
        }
        return *typed;
    }

    /// getPublicAPIAttribute through facetOf (same result and errors); under
    /// the session mutex only.
    template <class T>
    iattr::PublicAPIAttributeInterface<T>& getPublicAPIAttributeCached(int32_t id,
                                                                       const char* channel) {
        auto* typed = facetOf<iattr::PublicAPIAttributeInterface<T>>(getEntry(id, channel));
        if (!typed) {
            raiseWrongAttributeType(id, channel);
        }
        return *typed;
    }

    int32_t getNotFoundCode() const { return notFoundCode; }
    /// Raised by getPublicAPIAttribute.
    int32_t getTypeMismatchCode() const { return typeMismatchCode; }
    int32_t getInternalErrorCode() const { return internalErrorCode; }

    size_t size() const { return entries.size(); }
    const Entry& entryAt(size_t index) const { return entries[index]; }

private:
    /// One address per facet type names it in Entry::castFacet.
    template <class Facet> static constexpr char kFacetTag = 0;

    [[noreturn]] void raiseWrongAttributeType(int32_t id, const char* channel) const;

    using Entries = boost::container::vector<Entry>;

    Entries::const_iterator lowerBound(uint32_t id, const char* channel) const;
    bool isAt(Entries::const_iterator it, uint32_t id, const char* channel) const;

    int32_t notFoundCode;
    int32_t typeMismatchCode;
    int32_t internalErrorCode;
    Entries entries;
    /// The entries' identifiers, in the same order: the search by identifier
    /// reads 4 bytes an entry, the channel names only among the entries of
    /// the identifier.
    std::vector<uint32_t> ids;
    /// The key getEntry found last, as asked (the same bytes find the same
    /// entry), and the entry's place; add and remove forget it.
    static constexpr size_t kNoEntry = static_cast<size_t>(-1);
    size_t lastFound = kNoEntry;
    uint32_t lastId = 0;
    std::string lastChannel;
};

} // namespace atat
