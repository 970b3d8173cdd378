// How an attribute joins the rule graph.
//
// An attribute contributes two nodes: its desired node (a source: nothing computes a
// user's value) and its coerced node, which depends on the desired node and on every rule
// that writes the coerced value. Rules reading the desired value depend on the desired
// node, rules reading the coerced value on the coerced node. So a change of the desired
// value reaches the rules that read the coerced value even where no rule writes it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "midt/AttributeInterfaces.h"
#include "midt/Dependency.h"
#include "midt/Recruiters.h"

namespace midt {
namespace internal {

/// "<id>[@<channel>]<suffix>", e.g. "1250001@0::Desired", "1150446::Coerced".
std::string makeDependencyName(std::uint32_t attributeId, const std::string& channelName,
                               const char* suffix);

class DesiredDependency : public DependencyEnabled {
public:
    DesiredDependency(std::uint32_t attributeId, const std::string& channelName,
                      iattr::DirtyableInterface* owner);

    void serialize(SerializeVisitorInterface& visitor) override;
    /// Marks this node and, through it, everything downstream not yet marked.
    virtual void markResolveRequired() { getDependency()->markResolveRequired(); }
    void resolve() override {}
    /// Resolving the desired node makes the attribute clean again.
    void onResolved() override { owner->setDirty(false); }

    std::uint32_t getAttributeId() const { return attributeId; }
    const std::string& getChannelName() const { return channelName; }

private:
    iattr::DirtyableInterface* owner;
    std::uint32_t attributeId;
    std::string channelName;
};

class CoercedDependency : public DependencyEnabled {
public:
    CoercedDependency(std::uint32_t attributeId, const std::string& channelName);

    void serialize(SerializeVisitorInterface& visitor) override;
    void resolve() override {}
    void onResolved() override {}

private:
    std::uint32_t attributeId;
    std::string channelName;
};

} // namespace internal

class AttributeNodeBase : public virtual CoercedDependencyRecruiterInterface,
                          public virtual DesiredDependencyRecruiterInterface {
public:
    DependencyEnabledInterface* recruitCoercedDependency() override { return &coercedNode; }
    ~AttributeNodeBase() override = default;
    /// Marks the desired node when the attribute is dirty.
    virtual void markDesiredIfDirty() = 0;
    DependencyEnabledInterface* recruitDesiredDependency() override { return &desiredNode; }

    internal::DesiredDependency& getDesiredNode() { return desiredNode; }
    internal::CoercedDependency& getCoercedNode() { return coercedNode; }

protected:
    /// A null channel name is the session-wide "".
    AttributeNodeBase(std::uint32_t attributeId, const char* channelName,
                      iattr::DirtyableInterface* owner);

private:
    internal::DesiredDependency desiredNode;
    internal::CoercedDependency coercedNode;
    DependencyOwner edges; // the coerced node depends on the desired node
};

template <class T>
class AttributeNode : public AttributeNodeBase,
                      public virtual CoercedReaderAttributeRecruiterInterface<T>,
                      public virtual CoercedWriterAttributeRecruiterInterface<T>,
                      public virtual DesiredWriterAttributeRecruiterInterface<T> {
public:
    void markDesiredIfDirty() override {
        if (attribute->isDirty())
            getDesiredNode().markResolveRequired();
    }
    iattr::CoercedReaderAccessibleInterface<T>* recruitCoercedReader() override {
        return attribute;
    }
    iattr::CoercedWriterAccessibleInterface<T>* recruitCoercedWriter() override {
        return attribute;
    }
    iattr::DesiredReaderAccessibleInterface<T>* recruitDesiredReader() override {
        return static_cast<iattr::DesiredWriterAccessibleInterface<T>*>(attribute);
    }
    iattr::AttributeAccessibleInterface<T>* recruitErrorInfo() override { return attribute; }
    iattr::DesiredWriterAccessibleInterface<T>* recruitDesiredWriter() override {
        return attribute;
    }

    // The recruiters are reached through several bases; these name the one answer.
    DependencyEnabledInterface* recruitCoercedDependency() override {
        return AttributeNodeBase::recruitCoercedDependency();
    }
    DependencyEnabledInterface* recruitDesiredDependency() override {
        return AttributeNodeBase::recruitDesiredDependency();
    }

    iattr::AttributeInterface<T>& getAttributeObject() { return *attribute; }

protected:
    AttributeNode(std::uint32_t attributeId, const char* channelName,
                  iattr::AttributeInterface<T>* attribute)
        : AttributeNodeBase(attributeId, channelName, attribute), attribute(attribute) {}

private:
    iattr::AttributeInterface<T>* attribute;
};

namespace internal {

template <class T> struct OwnedAttribute {
    explicit OwnedAttribute(std::unique_ptr<iattr::AttributeInterface<T>> attribute)
        : ownedAttribute(std::move(attribute)) {
        if (!ownedAttribute)
            throw std::invalid_argument("attribute node without an attribute");
    }
    std::unique_ptr<iattr::AttributeInterface<T>> ownedAttribute;
};

/// Owns the attribute object. It takes ownership before the nodes are built, so a failed
/// construction does not leak it; on destruction it deletes the attribute first, then the
/// edge and the nodes go.
template <class T> class DependencyNode : private OwnedAttribute<T>, public AttributeNode<T> {
public:
    DependencyNode(std::uint32_t attributeId, const char* channelName,
                   std::unique_ptr<iattr::AttributeInterface<T>> attribute)
        : OwnedAttribute<T>(std::move(attribute)), AttributeNode<T>(attributeId, channelName,
                                                                    this->ownedAttribute.get()) {}
    ~DependencyNode() override { this->ownedAttribute.reset(); }
};

} // namespace internal

/// What the attribute classes derive from. Whoever registers the attribute unregisters it
/// before this is destroyed, and every rule bound to it is destroyed before.
template <class T> class DependencyAttribute : public internal::DependencyNode<T> {
public:
    DependencyAttribute(std::uint32_t attributeId, const char* channelName,
                        std::unique_ptr<iattr::AttributeInterface<T>> attribute)
        : internal::DependencyNode<T>(attributeId, channelName, std::move(attribute)) {}
};

} // namespace midt
