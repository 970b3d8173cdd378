// Typed views of one attribute value, either of the live session (engine and
// desired-value reader) or of an entry of a JSON attribute container, so that
// a value is copied by reading one view and writing the other.
#pragma once

#include <memory>
#include <string>

#include "IviEngine.h"
#include "impexp/importexport/AttributeKey.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
#include "impexp/importexport/IviAttributeBaseInterface.h"
#include "impexp/importexport/JSONAttributeContainer.h"

namespace miivi {
class IviWrapperInterface;
}

namespace impexp {

template <class T> class IviAttributeInterface : public IviAttributeBaseInterface {
public:
    virtual T getValue() const = 0;
    virtual void setValue(const T& value) = 0;
};

/// An attribute of the session. Construction checks that the engine knows
/// the attribute (0xBFFA000C) and accepts the channel for it (0xBFFA0046).
/// Values read are the desired ones; writes go to the engine with option 1.
/// T is one of int, long, double, std::string, void*, unsigned int and
/// unsigned short (the IVI types 1, 2, 4, 5, 10, 11 and 13).
template <class T> class AttributeFacade final : public IviAttributeInterface<T> {
public:
    AttributeFacade(miivi::IviWrapperInterface* wrapper, GetAttributeHelperInterface* reader,
                    AttributeKey key);
    AttributeFacade(const AttributeFacade&) = delete;
    AttributeFacade& operator=(const AttributeFacade&) = delete;

    AttributeKey getKey() const override { return key_; }
    /// What the engine writes into 256 bytes.
    std::string getName() const override;
    std::int32_t getType() const override;
    bool wasSetByUser() const override;
    T getValue() const override;
    /// A coercion warning is recorded by the wrapper and does not fail.
    void setValue(const T& value) override;

private:
    miivi::IviWrapperInterface* wrapper_;
    GetAttributeHelperInterface* reader_;
    AttributeKey key_;
};

/// An entry of a container; construction raises 0xBFFA000C when the
/// container has no entry of the key. Every entry counts as set by the user.
template <class T> class JSONAttributeFacade final : public IviAttributeInterface<T> {
public:
    JSONAttributeFacade(JSONAttributeContainerInterface* container, AttributeKey key);

    AttributeKey getKey() const override { return key_; }
    std::string getName() const override { return container_->getName(key_); }
    std::int32_t getType() const override { return container_->getType(key_); }
    bool wasSetByUser() const override { return true; }
    T getValue() const override;
    void setValue(const T& value) override { container_->setValue(key_, value); }

private:
    JSONAttributeContainerInterface* container_;
    AttributeKey key_;
};

class AttributeFacadeFactoryInterface {
public:
    virtual ~AttributeFacadeFactoryInterface() = default;
    /// The facade of the key's type; may be empty.
    virtual std::shared_ptr<IviAttributeBaseInterface> create(const AttributeKey& key) = 0;
};

/// Facades of the session's attributes; an attribute of another type than
/// the seven gives an empty pointer.
class AttributeFacadeFactory final : public AttributeFacadeFactoryInterface {
public:
    AttributeFacadeFactory(miivi::IviWrapperInterface* wrapper,
                           GetAttributeHelperInterface* reader) noexcept
        : wrapper_(wrapper), reader_(reader) {}
    AttributeFacadeFactory(const AttributeFacadeFactory&) = delete;
    AttributeFacadeFactory& operator=(const AttributeFacadeFactory&) = delete;

    std::shared_ptr<IviAttributeBaseInterface> create(const AttributeKey& key) override;

private:
    miivi::IviWrapperInterface* wrapper_;
    GetAttributeHelperInterface* reader_;
};

/// Facades of a container's entries; an entry of another type than the
/// seven raises 0xBFFA9178, a missing key 0xBFFA000C.
class JSONAttributeFacadeFactory final : public AttributeFacadeFactoryInterface {
public:
    explicit JSONAttributeFacadeFactory(JSONAttributeContainerInterface* container) noexcept
        : container_(container) {}
    JSONAttributeFacadeFactory(const JSONAttributeFacadeFactory&) = delete;
    JSONAttributeFacadeFactory& operator=(const JSONAttributeFacadeFactory&) = delete;

    std::shared_ptr<IviAttributeBaseInterface> create(const AttributeKey& key) override;

private:
    JSONAttributeContainerInterface* container_;
};

} // namespace impexp
