// Small pieces for rule-graph tests: an attribute bound to the graph the way the scope's
// attribute classes bind theirs, a value source that counts its reads, flag helpers.
#pragma once

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "atat/AttributeRegistry.h"
#include "midt/AttributeNodes.h"
#include "midt/AttributeWrapper.h"
#include "midt/ValueNodes.h"
#include "midt/builders/BuilderBase.h"
#include "support/errorCodes.h"

namespace graph_test {

inline bool flagged(midt::DependencyEnabledInterface& node) {
    return static_cast<midt::Dependency*>(node.getDependency())->isResolveRequired();
}
inline bool flagged(midt::Dependency& node) {
    return node.isResolveRequired();
}

inline atat::AttributeRegistry makeRegistry() {
    return atat::AttributeRegistry(qverr::kErrorAttributeNotFound, qverr::kErrorTypeMismatch,
                                   qverr::kErrorInternal);
}

/// Registered, graph-bound attribute (dirty from birth), unregistered when destroyed.
template <class T> class BoundAttribute : public midt::DependencyAttribute<T> {
public:
    BoundAttribute(atat::AttributeRegistry& registry, std::int32_t id, const char* channel,
                   const T& initial, atat::Range<T>* range = nullptr,
                   atat::Setter<T>* setter = nullptr)
        : midt::DependencyAttribute<T>(static_cast<std::uint32_t>(id), channel,
                                       std::make_unique<midt::internal::AttributeWrapper<T>>(
                                           id, channel, true, initial, range, nullptr, setter)),
          registry(registry) {
        registry.add(&wrapper());
        auto& bound =
            dynamic_cast<midt::internal::AttributeWrapper<T>&>(*registry.get(id, channel));
        bound.setDesiredDependency(&this->getDesiredNode());
    }
    ~BoundAttribute() override {
        try {
            registry.remove(&wrapper());
        } catch (const std::exception&) {
        }
    }

    midt::internal::AttributeWrapper<T>& wrapper() {
        return dynamic_cast<midt::internal::AttributeWrapper<T>&>(this->getAttributeObject());
    }
    midt::DependencyEnabledInterface& desired() { return this->getDesiredNode(); }
    midt::DependencyEnabledInterface& coerced() { return this->getCoercedNode(); }

private:
    atat::AttributeRegistry& registry;
};

/// A value source whose reads are counted.
template <class T>
class CountingSource : public midt::internal::NodeBase,
                       public midt::CoercedReaderRecruiterInterface<T> {
public:
    CountingSource(std::string name, T value) : NodeBase(std::move(name)), container(value) {}

    iattr::CoercedReaderAccessibleInterface<T>* recruitCoercedReader() override {
        return &container;
    }
    midt::DependencyEnabledInterface* recruitCoercedDependency() override { return this; }
    int reads() const { return container.reads; }

private:
    struct Container : iattr::CoercedReaderAccessibleInterface<T> {
        explicit Container(T v) : value(v) {}
        T readCoerced() const override {
            ++reads;
            return value;
        }
        T value;
        mutable int reads = 0;
    } container;
};

/// A node whose value interfaces cannot be recruited: an accessor makes its edge first,
/// then recruiting throws std::bad_alloc.
template <class T>
class UnrecruitableNode : public midt::internal::NodeBase,
                          public midt::CoercedWriterRecruiterInterface<T> {
public:
    UnrecruitableNode() : NodeBase("broken") {}
    iattr::CoercedReaderAccessibleInterface<T>* recruitCoercedReader() override {
        throw std::bad_alloc();
    }
    iattr::CoercedWriterAccessibleInterface<T>* recruitCoercedWriter() override {
        throw std::bad_alloc();
    }
    midt::DependencyEnabledInterface* recruitCoercedDependency() override { return this; }
};

/// Owns builders made by the factories; declared after the nodes they bind, so that they go first.
class Builders {
public:
    midt::BuilderBase* operator()(midt::BuilderBase* b) {
        list.emplace_back(b);
        return b;
    }

private:
    std::vector<std::unique_ptr<midt::BuilderBase>> list;
};

/// No edge in either direction.
inline bool hasNoEdges(midt::DependencyEnabledInterface& node) {
    auto* d = static_cast<midt::Dependency*>(node.getDependency());
    return d->getDependencies().empty() && d->getDependents().empty();
}

} // namespace graph_test
