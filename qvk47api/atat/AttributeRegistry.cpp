/*
 * Finds attributes by binary search over two parallel arrays: the identifiers alone first, then
 * the channel names among the entries sharing that identifier. Look-ups, additions and removals
 * share this search and then test whether the place found really holds the key. Both arrays must
 * keep the same length and order, because a position in one is used as an index into the other. A
 * one-entry memory of the last key found lets repeated access skip the search, and add and remove
 * clear it because they shift positions.
 */
#include "atat/AttributeRegistry.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "atat/Strategies.h"
#include "support/errorCodes.h"
#include "support/exception.h"
#include "support/unicode.h"

namespace atat {

namespace {

const qverr_ErrorSite kNotFoundSite{"atat/attributes/AttributeRegistry", 86, QV_COMPONENT_NAME,
                                    "errorAttributeNotFound"};
const qverr_ErrorSite kDuplicateSite{"atat/attributes/AttributeRegistry", 52, QV_COMPONENT_NAME,
                                     "errorInternalError"};
const qverr_ErrorSite kWrongTypeSite{"atat/attributes/AttributeRegistry", 112, QV_COMPONENT_NAME,
                                     "errorWrongAttributeType"};
const qverr_ErrorSite kNotRegisteredSite{"atat/attributes/AttributeRegistry", 70, QV_COMPONENT_NAME,
                                         "errorInternalError"};

const char* orEmpty(const char* channel) { return channel ? channel : ""; }

/// Key order: identifier unsigned, then channel name without regard to case.
bool keyBefore(uint32_t idA, std::string_view channelA, uint32_t idB, std::string_view channelB) {
    if (idA != idB) {
        return idA < idB;
    }
    return qvunicode::compareIgnoringCase(channelA, channelB) < 0;
}

// Every registry error names the identifier and channel; a null comment leaves the payload without
// one.
[[noreturn]] void raise(int32_t code, const qverr_ErrorSite* site, int32_t id, const char* channel,
                        const char* comment) {
    qverr::raiseWith(code, site, qverr::kTranslatorQvK47API, [&](qverr::ErrorPayload p) {
        p = addAttributeUsage(p, id, channel);
        return comment ? p.addComment(comment) : p;
    });
}

} // namespace

AttributeRegistry::AttributeRegistry(int32_t notFoundCode, int32_t typeMismatchCode,
                                     int32_t internalErrorCode)
    : notFoundCode(notFoundCode), typeMismatchCode(typeMismatchCode),
      internalErrorCode(internalErrorCode) {}

AttributeRegistry::~AttributeRegistry() = default;

// Returns the first entry not ordered before the key, which is also where a new entry belongs.
// With ids {5, 7, 7, 9}, identifier 7 gives first = 1 and last = 3, so only entries 1 and 2 have
// their names compared. Identifier 8 gives an empty range at 3, the place to insert it.
AttributeRegistry::Entries::const_iterator AttributeRegistry::lowerBound(uint32_t id,
                                                                        const char* channel) const {
    const auto first = std::lower_bound(ids.begin(), ids.end(), id);
    const auto last = std::upper_bound(first, ids.end(), id);
    return std::lower_bound(entries.begin() + (first - ids.begin()),
                            entries.begin() + (last - ids.begin()), std::string_view(channel),
                            [](const Entry& entry, std::string_view key) {
                                return qvunicode::compareIgnoringCase(entry.channelName, key) < 0;
                            });
}

// Expects a result of lowerBound, which is never ordered before the key, so one comparison the
// other way settles equality. A missing channel of identifier 7 may land on an entry of identifier
// 9, which this rejects.
bool AttributeRegistry::isAt(Entries::const_iterator it, uint32_t id, const char* channel) const {
    return it != entries.end() && !keyBefore(id, channel, it->id, it->channelName);
}

void AttributeRegistry::add(iattr::AttributeBaseInterface* attribute) {
    const int32_t id = attribute->getId();
    const char* channel = orEmpty(attribute->getChannelName());
    const auto it = lowerBound(static_cast<uint32_t>(id), channel);
    if (isAt(it, static_cast<uint32_t>(id), channel)) {
        raise(internalErrorCode, &kDuplicateSite, id, channel,
              "The attribute id was already added to the attribute registry.");
    }
    // Taken as an index because both arrays need the same place and an iterator of one cannot
    // address the other.
    const auto at = it - entries.begin();
    ids.insert(ids.begin() + at, static_cast<uint32_t>(id));
    // Inserting the entry can throw, for instance when memory runs out; the identifier is then
    // taken out again so that the arrays stay aligned.
    try {
        entries.insert(it, Entry{static_cast<uint32_t>(id), channel, attribute});
    } catch (...) {
        ids.erase(ids.begin() + at);
        throw;
    }
    lastFound = kNoEntry;
}

void AttributeRegistry::remove(iattr::AttributeBaseInterface* attribute) {
    const int32_t id = attribute->getId();
    const char* channel = orEmpty(attribute->getChannelName());
    // add refuses a second entry under a key, so there is at most one.
    const auto it = lowerBound(static_cast<uint32_t>(id), channel);
    if (!isAt(it, static_cast<uint32_t>(id), channel)) {
        raise(internalErrorCode, &kNotRegisteredSite, id, channel,
              "Trying to remove an attribute that was not registered.");
    }
    // The identifier goes first because its index is computed from the iterator, which erasing the
    // entry invalidates.
    ids.erase(ids.begin() + (it - entries.begin()));
    entries.erase(it);
    lastFound = kNoEntry;
}

iattr::AttributeBaseInterface* AttributeRegistry::get(int32_t id, const char* channel) const {
    channel = orEmpty(channel);
    const auto it = lowerBound(static_cast<uint32_t>(id), channel);
    if (!isAt(it, static_cast<uint32_t>(id), channel)) {
        raise(notFoundCode, &kNotFoundSite, id, channel, nullptr);
    }
    return it->attribute;
}

AttributeRegistry::Entry& AttributeRegistry::getEntry(int32_t id, const char* channel) {
    channel = orEmpty(channel);
    // Compares the channel byte for byte, which is cheaper than case folding. The same name in
    // other letter case misses here but still reaches the same entry through the search.
    if (lastFound != kNoEntry && lastId == static_cast<uint32_t>(id) && lastChannel == channel) {
        return entries[lastFound];
    }
    const auto it = lowerBound(static_cast<uint32_t>(id), channel);
    if (!isAt(it, static_cast<uint32_t>(id), channel)) {
        raise(notFoundCode, &kNotFoundSite, id, channel, nullptr);
    }
    const size_t found = static_cast<size_t>(it - entries.begin());
    // Forgotten before the key is overwritten and set again last, so a failed string assignment
    // cannot leave an old position paired with a new key.
    lastFound = kNoEntry;
    try {
        lastChannel.assign(channel);
        lastId = static_cast<uint32_t>(id);
        lastFound = found;
    } catch (const std::bad_alloc&) {
        // Not kept: the next look-up searches.
    }
    return entries[found];
}

bool AttributeRegistry::contains(int32_t id, const char* channel) const {
    channel = orEmpty(channel);
    return isAt(lowerBound(static_cast<uint32_t>(id), channel), static_cast<uint32_t>(id), channel);
}

void AttributeRegistry::raiseWrongAttributeType(int32_t id, const char* channel) const {
    raise(typeMismatchCode, &kWrongTypeSite, id, orEmpty(channel), nullptr);
}

void AttributeRegistry::setDirty(bool dirty) {
    for (const Entry& entry : entries) {
        entry.attribute->setDirty(dirty);
    }
}

bool AttributeRegistry::isDirty() const {
    for (const Entry& entry : entries) {
        if (entry.attribute->isDirty()) {
            return true;
        }
    }
    return false;
}

} // namespace atat
