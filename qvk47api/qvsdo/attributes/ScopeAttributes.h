// The attribute classes of a scope session.
//
// Each class is a rule-graph attribute node (midt::DependencyAttribute<T>) that
// creates its attribute object, enters it in the session's registry and binds it
// to its desired node. The classes differ only in the getter, setter and range
// they install; afterwards the attribute object and the installed strategies do
// all the work. Destroying an attribute takes it out of the registry first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/function.hpp>

#include "atat/AttributeRegistry.h"
#include "atat/FunctorGetter.h"
#include "atat/Strategies.h"
#include "midt/AttributeNodes.h"
#include "midt/AttributeWrapper.h"
#include "qvsdo/ActuallyNullRange.h"
#include "qvsdo/attributes/AccessStrategySet.h"
#include "qvsdo/attributes/AttributeContext.h"
#include "qvsdo/attributes/MappedSourceStrategySet.h"

namespace qvsdo {
namespace detail {

/// Removes the entry of (id, channel) from the registry without touching the
/// attribute object, which may already be gone. Never throws.
void unregisterKey(atat::AttributeRegistry* registry, int32_t id, const std::string& channel) noexcept;

/// First base of every attribute class: creates the attribute object and enters
/// it in the registry before the graph node exists, and takes the entry out
/// again unless the attribute class finishes its construction.
template <class T>
class PendingRegistration {
protected:
    PendingRegistration(atat::AttributeRegistry* registry, int32_t id, const char* channel,
                        const T& defaultValue, atat::Range<T>* range, atat::Getter<T>* getter,
                        atat::Setter<T>* setter)
        : registry_(registry), id_(id), channel_(channel ? channel : "") {
        auto object = std::make_unique<midt::internal::AttributeWrapper<T>>(
            id, channel_.c_str(), true, defaultValue, range, getter, setter);
        registry_->add(object.get());
        pending_ = std::move(object);
        armed_ = true;
    }

    /// Adopts an object already created and entered in the registry.
    PendingRegistration(std::unique_ptr<iattr::AttributeInterface<T>> adopted,
                        atat::AttributeRegistry* registry, int32_t id, const char* channel)
        : registry_(registry), id_(id), channel_(channel ? channel : ""),
          pending_(std::move(adopted)), armed_(true) {}

    PendingRegistration(const PendingRegistration&) = delete;
    PendingRegistration& operator=(const PendingRegistration&) = delete;

    ~PendingRegistration() {
        if (armed_) {
            unregisterKey(registry_, id_, channel_);
        }
    }

    std::unique_ptr<iattr::AttributeInterface<T>> takePending() { return std::move(pending_); }
    const std::string& keyChannel() const { return channel_; }
    void completed() { armed_ = false; }

private:
    atat::AttributeRegistry* registry_;
    int32_t id_;
    std::string channel_;
    std::unique_ptr<iattr::AttributeInterface<T>> pending_;
    bool armed_ = false;
};

/// What the six attribute classes share: construction, binding and removal.
template <class T>
class GraphAttribute : private PendingRegistration<T>, public midt::DependencyAttribute<T> {
public:
    GraphAttribute(const GraphAttribute&) = delete;
    GraphAttribute& operator=(const GraphAttribute&) = delete;

    ~GraphAttribute() override {
        try {
            registry->remove(registryEntry);
        } catch (const std::exception&) {
            // Destruction never throws, also for an entry removed behind our back.
        }
    }

    /// The registry the attribute object was entered in.
    atat::AttributeRegistry* getRegistry() const { return registry; }
    /// What the registry returned for the attribute's key after construction.
    iattr::AttributeBaseInterface* getRegistryEntry() const { return registryEntry; }

protected:
    GraphAttribute(atat::AttributeRegistry* registry, int32_t id, const char* channel,
                   const T& defaultValue, atat::Range<T>* range, atat::Getter<T>* getter,
                   atat::Setter<T>* setter)
        : PendingRegistration<T>(registry, id, channel, defaultValue, range, getter, setter),
          midt::DependencyAttribute<T>(static_cast<uint32_t>(id), this->keyChannel().c_str(),
                                       this->takePending()),
          registry(registry) {
        bind(id);
    }

    GraphAttribute(std::unique_ptr<iattr::AttributeInterface<T>> adopted,
                   atat::AttributeRegistry* registry, int32_t id, const char* channel)
        : PendingRegistration<T>(std::move(adopted), registry, id, channel),
          midt::DependencyAttribute<T>(static_cast<uint32_t>(id), this->keyChannel().c_str(),
                                       this->takePending()),
          registry(registry) {
        bind(id);
    }

private:
    /// Finds the registered object again and lets it mark the desired node.
    void bind(int32_t id) {
        iattr::AttributeBaseInterface* entry = registry->get(id, this->keyChannel().c_str());
        auto& wrapper = dynamic_cast<midt::internal::AttributeWrapper<T>&>(*entry);
        wrapper.setDesiredDependency(&this->getDesiredNode());
        registryEntry = entry;
        this->completed();
    }

    atat::AttributeRegistry* registry;
    iattr::AttributeBaseInterface* registryEntry = nullptr;
};

} // namespace detail

/// A setting: reads verify the session first, changes are refused while an
/// acquisition runs and drop the session to not verified; every value passes
/// the range (NaN included), the rule graph judges it.
template <class T>
class StandardAttribute : public detail::GraphAttribute<T> {
public:
    StandardAttribute(const AttributeContext& context, int32_t id, const T& defaultValue)
        : detail::GraphAttribute<T>(context.registry, id, context.channelName, defaultValue,
                                    &sharedActuallyNullRange<T>,
                                    context.accessStrategies->template getter<T>(),
                                    context.accessStrategies->template setter<T>()) {}

    /// With the strategies given; a null one becomes the shared null object of T.
    StandardAttribute(int32_t id, const char* channel, atat::AttributeRegistry* registry,
                      const T& defaultValue, atat::Range<T>* range, atat::Getter<T>* getter,
                      atat::Setter<T>* setter)
        : detail::GraphAttribute<T>(registry, id, channel, defaultValue, range, getter, setter) {}
};

/// A value the rule graph computes: read like a setting, every public write
/// refused with 0xBFFA000D.
template <class T>
class ReadOnlyAttribute : public detail::GraphAttribute<T> {
public:
    ReadOnlyAttribute(const AttributeContext& context, int32_t id, const T& defaultValue)
        : detail::GraphAttribute<T>(context.registry, id, context.channelName, defaultValue,
                                    nullptr, context.accessStrategies->template getter<T>(),
                                    context.accessStrategies->template notSettable<T>()) {}

    ReadOnlyAttribute(int32_t id, const char* channel, atat::AttributeRegistry* registry,
                      const T& defaultValue, atat::Getter<T>* getter, atat::Setter<T>* setter)
        : detail::GraphAttribute<T>(registry, id, channel, defaultValue, nullptr, getter, setter) {}

    /// Takes over an attribute object already created and registered under
    /// (id, channel); `adopted` is left empty.
    ReadOnlyAttribute(std::unique_ptr<iattr::AttributeInterface<T>>&& adopted,
                      atat::AttributeRegistry* registry, int32_t id, const char* channel)
        : detail::GraphAttribute<T>(std::move(adopted), registry, id, channel) {}
};

/// A fetch parameter: no strategy of its own, so it is read and written in
/// every session state without verifying or invalidating anything.
template <class T>
class FetchAttribute : public detail::GraphAttribute<T> {
public:
    FetchAttribute(const AttributeContext& context, int32_t id, const T& defaultValue)
        : detail::GraphAttribute<T>(context.registry, id, context.channelName, defaultValue,
                                    nullptr, nullptr, nullptr) {}

    FetchAttribute(int32_t id, const char* channel, atat::AttributeRegistry* registry,
                   const T& defaultValue)
        : detail::GraphAttribute<T>(registry, id, channel, defaultValue, nullptr, nullptr, nullptr) {}
};

/// A fetch parameter computed from the fetch settings: every read resolves
/// them first; writes behave as for FetchAttribute.
template <class T>
class FetchVerifyAttribute : public detail::GraphAttribute<T> {
public:
    FetchVerifyAttribute(const AttributeContext& context, int32_t id, const T& defaultValue)
        : detail::GraphAttribute<T>(context.registry, id, context.channelName, defaultValue,
                                    nullptr, context.accessStrategies->template fetchGetter<T>(),
                                    nullptr) {}

    FetchVerifyAttribute(int32_t id, const char* channel, atat::AttributeRegistry* registry,
                         const T& defaultValue, atat::Getter<T>* getter)
        : detail::GraphAttribute<T>(registry, id, channel, defaultValue, nullptr, getter, nullptr) {}
};

/// A setting whose every read asks the device through a function; writes as
/// for StandardAttribute, except that NaN is refused (0xBFFA9126).
template <class T>
class ReadOnTheFlyAttribute : public detail::GraphAttribute<T> {
    static_assert(std::is_same_v<T, double>, "read-on-the-fly attributes are double");

public:
    using FunctorGetter = atat::FunctorGetter<T, boost::function<T()>>;

    /// The getter belongs to the caller, which keeps it alive as long as the attribute.
    ReadOnTheFlyAttribute(const AttributeContext& context, int32_t id, const T& defaultValue,
                          FunctorGetter* getter)
        : detail::GraphAttribute<T>(context.registry, id, context.channelName, defaultValue,
                                    nullptr, getter,
                                    context.accessStrategies->template setter<T>()) {}

    ReadOnTheFlyAttribute(int32_t id, const char* channel, atat::AttributeRegistry* registry,
                          const T& defaultValue, atat::Getter<T>* getter, atat::Setter<T>* setter)
        : detail::GraphAttribute<T>(registry, id, channel, defaultValue, nullptr, getter, setter) {}
};

/// Start Trigger Source: a string setting whose accepted changes and resets
/// also set the synchronisation start-trigger kind (5011).
class MappedAttribute : public detail::GraphAttribute<std::string> {
public:
    MappedAttribute(const MappedAttributeContext& context, int32_t id,
                    const std::string& defaultValue);

    MappedAttribute(int32_t id, const char* channel, atat::AttributeRegistry* registry,
                    const std::string& defaultValue, atat::Getter<std::string>* getter,
                    atat::Setter<std::string>* setter);
};

/// An attribute outside the rule graph that always reads its construction
/// value: no read strategy, and a not-settable setter of its own (0xBFFA000D).
/// Session-wide, clean from the start; leaves the registry when destroyed.
template <class T>
class ConstantAttribute {
public:
    ConstantAttribute(atat::AttributeRegistry* registry, int32_t id, const T& value)
        : notSettable(qverr::kErrorAttributeReadOnly),
          attribute(id, nullptr, false, value, nullptr, nullptr, &notSettable),
          registry(registry) {
        registry->add(&attribute);
    }
    ConstantAttribute(const ConstantAttribute&) = delete;
    ConstantAttribute& operator=(const ConstantAttribute&) = delete;

    ~ConstantAttribute() {
        try {
            registry->remove(&attribute);
        } catch (const std::exception&) {
        }
    }

    atat::Attribute<T>& get() { return attribute; }

private:
    atat::NotSettable<T> notSettable;
    atat::Attribute<T> attribute;
    atat::AttributeRegistry* registry;
};

} // namespace qvsdo
