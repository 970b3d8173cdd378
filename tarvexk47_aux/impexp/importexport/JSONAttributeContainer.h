// Typed access by key to the attribute list of one import or export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "IviEngine.h"
#include "impexp/importexport/AttributeKey.h"
#include "impexp/importexport/IviAttributeBaseInterface.h"

namespace impexp {

class JSONAttributeContainerInterface {
public:
    virtual ~JSONAttributeContainerInterface() = default;
    virtual std::int32_t getType(const AttributeKey& key) const = 0;
    virtual std::string getName(const AttributeKey& key) const = 0;
    virtual bool contains(const AttributeKey& key) const = 0;
    virtual std::size_t size() const = 0;
    virtual AttributeKey getKeyAt(std::size_t index) const = 0;
    virtual void add(const AttributeKey& key, std::int32_t type, const std::string& name) = 0;

    virtual void getValue(const AttributeKey& key, ViAddr& value) const = 0;
    virtual void getValue(const AttributeKey& key, ViBoolean& value) const = 0;
    virtual void getValue(const AttributeKey& key, ViInt32& value) const = 0;
    virtual void getValue(const AttributeKey& key, ViInt64& value) const = 0;
    virtual void getValue(const AttributeKey& key, ViReal64& value) const = 0;
    virtual void getValue(const AttributeKey& key, ViSession& value) const = 0;
    virtual void getValue(const AttributeKey& key, std::string& value) const = 0;

    virtual void setValue(const AttributeKey& key, const ViAddr& value) = 0;
    virtual void setValue(const AttributeKey& key, const ViBoolean& value) = 0;
    virtual void setValue(const AttributeKey& key, const ViInt32& value) = 0;
    virtual void setValue(const AttributeKey& key, const ViInt64& value) = 0;
    virtual void setValue(const AttributeKey& key, const ViReal64& value) = 0;
    virtual void setValue(const AttributeKey& key, const ViSession& value) = 0;
    virtual void setValue(const AttributeKey& key, const std::string& value) = 0;
};

/// View over an entry list that someone else owns (and frees). Look-ups find
/// the first entry of a key (through an index of the keys, kept up with the
/// list as long as it only grows through add() or is emptied); a key that is
/// absent raises 0xBFFA000C, a value of another type than the entry's throws
/// std::bad_cast.
class JSONAttributeContainer final : public JSONAttributeContainerInterface {
public:
    using EntryList = std::vector<IviAttributeBaseInterface*>;

    explicit JSONAttributeContainer(EntryList* entries) : entries_(entries) {}
    JSONAttributeContainer(const JSONAttributeContainer&) = delete;
    JSONAttributeContainer& operator=(const JSONAttributeContainer&) = delete;

    std::int32_t getType(const AttributeKey& key) const override;
    std::string getName(const AttributeKey& key) const override;
    bool contains(const AttributeKey& key) const override;
    std::size_t size() const override;
    /// Raises 0xBFFA916E for an index not below size().
    AttributeKey getKeyAt(std::size_t index) const override;
    /// Appends an entry without value, also for a key already present; a type
    /// code that names no entry type adds nothing.
    void add(const AttributeKey& key, std::int32_t type, const std::string& name) override;

    void getValue(const AttributeKey& key, ViAddr& value) const override;
    void getValue(const AttributeKey& key, ViBoolean& value) const override;
    void getValue(const AttributeKey& key, ViInt32& value) const override;
    void getValue(const AttributeKey& key, ViInt64& value) const override;
    void getValue(const AttributeKey& key, ViReal64& value) const override;
    void getValue(const AttributeKey& key, ViSession& value) const override;
    void getValue(const AttributeKey& key, std::string& value) const override;

    void setValue(const AttributeKey& key, const ViAddr& value) override;
    void setValue(const AttributeKey& key, const ViBoolean& value) override;
    void setValue(const AttributeKey& key, const ViInt32& value) override;
    void setValue(const AttributeKey& key, const ViInt64& value) override;
    void setValue(const AttributeKey& key, const ViReal64& value) override;
    void setValue(const AttributeKey& key, const ViSession& value) override;
    void setValue(const AttributeKey& key, const std::string& value) override;

private:
    /// Brings the index up to the list.
    void index() const;
    /// The first entry of KEY, or null.
    IviAttributeBaseInterface* lookUp(const AttributeKey& key) const;
    IviAttributeBaseInterface& find(const AttributeKey& key) const;
    template <class T> void read(const AttributeKey& key, T& value) const;
    template <class T> void write(const AttributeKey& key, const T& value);

    EntryList* entries_;
    /// Position of each key's first entry among the first indexed_ entries.
    mutable std::unordered_map<AttributeKey, std::size_t, AttributeKeyHash> firstOf_;
    mutable std::size_t indexed_ = 0;
};

} // namespace impexp
