/*
 * Keeps a list of typed attribute entries and finds them by key, so that callers can add entries
 * and then read or write their values without knowing the entry classes. An entry is created from
 * its type code with no value, and the value accessors reach it later by a checked cast to the
 * matching class. Lookups go through a position index that is filled lazily from the shared list,
 * so entries appended to the list elsewhere are picked up at the next lookup.
 */
#include "impexp/importexport/JSONAttributeContainer.h"

#include <memory>
#include <typeinfo>

#include "impexp/importexport/AttributeErrors.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "impexp/importexport/JSONAttribute.h"
#include "support/exception.h"

namespace impexp {

namespace {

template <class T>
std::unique_ptr<IviAttributeBaseInterface> makeEntry(const AttributeKey& key,
                                                     const std::string& name) {
    return std::make_unique<JSONAttribute<T>>(key, name);
}

} // namespace

// Only the entries past indexed_ are visited, so repeated lookups cost no new walk of the list.
// emplace does not overwrite: of two entries with an equal key, the earlier position stays the one
// found.
void JSONAttributeContainer::index() const {
    // An emptied list starts a new index.
    if (indexed_ > entries_->size()) {
        firstOf_.clear();
        indexed_ = 0;
    }
    for (; indexed_ < entries_->size(); ++indexed_)
        firstOf_.emplace((*entries_)[indexed_]->getKey(), indexed_);
}

IviAttributeBaseInterface* JSONAttributeContainer::lookUp(const AttributeKey& key) const {
    index();
    const auto found = firstOf_.find(key);
    return found == firstOf_.end() ? nullptr : (*entries_)[found->second];
}

IviAttributeBaseInterface& JSONAttributeContainer::find(const AttributeKey& key) const {
    if (IviAttributeBaseInterface* entry = lookUp(key))
        return *entry;
    // The error carries the attribute id only, not the channel. This call must not return, as
    // there is no entry to refer to.
    raiseAttributeNotFound(key.id);
}

std::int32_t JSONAttributeContainer::getType(const AttributeKey& key) const {
    return find(key).getType();
}

std::string JSONAttributeContainer::getName(const AttributeKey& key) const {
    return find(key).getName();
}

bool JSONAttributeContainer::contains(const AttributeKey& key) const {
    return lookUp(key) != nullptr;
}

std::size_t JSONAttributeContainer::size() const {
    return entries_->size();
}

AttributeKey JSONAttributeContainer::getKeyAt(std::size_t index) const {
    if (index >= entries_->size()) {
        QVERR_RAISE_DETAILS(qvmxl::kErrorOutOfRange, qverr::kTranslatorTarvex,
                            [](qverr::ErrorPayload p) {
                                (void)p.addComment("Index out of range for attributeVector.");
                            });
    }
    return (*entries_)[index]->getKey();
}

// An unknown type code adds nothing and raises nothing; a later getValue or setValue of that key
// then fails as not found.
void JSONAttributeContainer::add(const AttributeKey& key, std::int32_t type,
                                 const std::string& name) {
    std::unique_ptr<IviAttributeBaseInterface> entry;
    switch (type) {
    case IVI_VAL_INT32:
        entry = makeEntry<ViInt32>(key, name);
        break;
    case IVI_VAL_INT64:
        entry = makeEntry<ViInt64>(key, name);
        break;
    case IVI_VAL_REAL64:
        entry = makeEntry<ViReal64>(key, name);
        break;
    case IVI_VAL_STRING:
        entry = makeEntry<std::string>(key, name);
        break;
    case IVI_VAL_ADDR:
        entry = makeEntry<ViAddr>(key, name);
        break;
    case IVI_VAL_SESSION:
        entry = makeEntry<ViSession>(key, name);
        break;
    case IVI_VAL_BOOLEAN:
        entry = makeEntry<ViBoolean>(key, name);
        break;
    default:
        return;
    }
    // Run before the append so that an emptied list is noticed while it is still shorter than
    // indexed_. With 3 entries indexed and the list emptied, 3 > 0 clears the index here; without
    // this call, three adds would bring the size back to 3 and the old positions would stay.
    index();
    entries_->push_back(entry.get());
    // Released only after push_back has succeeded: if that throws, the unique_ptr still frees the
    // entry.
    entry.release();
}

// T must be exactly the type the entry was added with, as nothing is converted: reading a ViInt32
// entry as ViInt64 throws std::bad_cast. An entry never set gives T{}, such as 0 or an empty
// string.
template <class T> void JSONAttributeContainer::read(const AttributeKey& key, T& value) const {
    auto* entry = dynamic_cast<JSONAttribute<T>*>(&find(key));
    if (!entry)
        throw std::bad_cast();
    value = entry->value();
}

template <class T> void JSONAttributeContainer::write(const AttributeKey& key, const T& value) {
    auto* entry = dynamic_cast<JSONAttribute<T>*>(&find(key));
    if (!entry)
        throw std::bad_cast();
    entry->setValue(value);
}

// The overloads cover the same seven types as the switch in add, so a type added there needs a
// line here too.
#define QV_CONTAINER_VALUE_ACCESS(T)                                                               \
    void JSONAttributeContainer::getValue(const AttributeKey& key, T& value) const {               \
        read(key, value);                                                                          \
    }                                                                                              \
    void JSONAttributeContainer::setValue(const AttributeKey& key, const T& value) {               \
        write(key, value);                                                                         \
    }
QV_CONTAINER_VALUE_ACCESS(ViAddr)
QV_CONTAINER_VALUE_ACCESS(ViBoolean)
QV_CONTAINER_VALUE_ACCESS(ViInt32)
QV_CONTAINER_VALUE_ACCESS(ViInt64)
QV_CONTAINER_VALUE_ACCESS(ViReal64)
QV_CONTAINER_VALUE_ACCESS(ViSession)
QV_CONTAINER_VALUE_ACCESS(std::string)
#undef QV_CONTAINER_VALUE_ACCESS

} // namespace impexp
