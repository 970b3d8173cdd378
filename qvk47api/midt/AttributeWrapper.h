// The typed attribute an attribute node owns: setting it dirty marks its desired node.
//
// Every accepted change and every rollback of the guarded set calls setDirty(true), so a
// change reaches the rules downstream; resolving the desired node calls setDirty(false).
#pragma once

#include <cstdint>
#include <memory>

#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"
#include "midt/Dependency.h"

namespace midt {
namespace internal {

template <class T> class AttributeWrapper : public atat::Attribute<T> {
public:
    AttributeWrapper(std::int32_t id, const char* channel, bool dirty, const T& initialValue,
                     atat::Range<T>* range, atat::Getter<T>* getter, atat::Setter<T>* setter)
        : atat::Attribute<T>(id, channel, dirty, initialValue, range, getter, setter) {}
    ~AttributeWrapper() override = default;

    void setDirty(bool dirty) override {
        // An unbound wrapper has no graph to mark yet; it only keeps the flag.
        if (dirty && desiredDependency)
            desiredDependency->getDependency()->markResolveRequired();
        atat::Attribute<T>::setDirty(dirty);
    }

    /// Binds the owner's desired node; done once, before any set.
    void setDesiredDependency(DependencyEnabledInterface* node) { desiredDependency = node; }
    DependencyEnabledInterface* getDesiredDependency() const { return desiredDependency; }

private:
    DependencyEnabledInterface* desiredDependency = nullptr;
};

} // namespace internal
} // namespace midt

namespace atat {

/// Creates a graph-bindable attribute outside an attribute class and registers it under
/// (id, channel). Null strategies become the shared null objects of T. When the registry
/// refuses it, the attribute is deleted and the error propagates.
template <class T>
iattr::AttributeInterface<T>* makeAttribute(std::int32_t id, const char* channel, bool dirty,
                                            AttributeRegistry& registry, const T& initialValue,
                                            Range<T>* range, Getter<T>* getter, Setter<T>* setter) {
    auto attribute = std::make_unique<midt::internal::AttributeWrapper<T>>(
        id, channel, dirty, initialValue, range, getter, setter);
    registry.add(attribute.get());
    return attribute.release();
}

} // namespace atat
