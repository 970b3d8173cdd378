// Value nodes: intermediate results and constants that rules pass to each other.
//
// A value node computes nothing: the rule that writes it does. A written node depends on
// its writer and every reader depends on the node, so resolving a reader runs the writer.
#pragma once

#include <string>
#include <utility>

#include "midt/Dependency.h"
#include "midt/Recruiters.h"

namespace midt {

namespace internal {

/// A node whose value interfaces are one container: the writers write it, the readers read it.
template <class T, class Container>
class WritableNode : public NodeBase, public CoercedWriterRecruiterInterface<T> {
public:
    iattr::CoercedWriterAccessibleInterface<T>* recruitCoercedWriter() override {
        return &container;
    }
    iattr::CoercedReaderAccessibleInterface<T>* recruitCoercedReader() override {
        return &container;
    }
    DependencyEnabledInterface* recruitCoercedDependency() override { return this; }

protected:
    template <class... Args>
    WritableNode(std::string name, Args&&... args)
        : NodeBase(std::move(name)), container(std::forward<Args>(args)...) {}

private:
    Container container;
};

/// Holds its value.
template <class T>
class ValueContainer : public iattr::CoercedReaderAccessibleInterface<T>,
                       public iattr::CoercedWriterAccessibleInterface<T> {
public:
    T readCoerced() const override { return value; }
    void writeCoerced(const T& newValue) override { value = newValue; }

private:
    T value{}; // zero for numbers and enumerations, empty otherwise
};

/// Reads and writes a value owned elsewhere.
template <class T>
class TargetContainer : public iattr::CoercedReaderAccessibleInterface<T>,
                        public iattr::CoercedWriterAccessibleInterface<T> {
public:
    explicit TargetContainer(T* target) : target(target) {}
    T readCoerced() const override { return *target; }
    void writeCoerced(const T& newValue) override { *target = newValue; }

private:
    T* target;
};

} // namespace internal

/// Holds its value.
template <class T>
class IntermediateNode : public internal::WritableNode<T, internal::ValueContainer<T>> {
public:
    explicit IntermediateNode(std::string name)
        : internal::WritableNode<T, internal::ValueContainer<T>>(std::move(name)) {}
};

/// Refers to a value owned elsewhere; writes reach the owner's storage at once.
template <class T>
class ReferenceNode : public internal::WritableNode<T, internal::TargetContainer<T>> {
public:
    /// The target must outlive the node.
    ReferenceNode(std::string name, T* target)
        : internal::WritableNode<T, internal::TargetContainer<T>>(std::move(name), target) {}
};

/// A value fixed at construction; it has no writer, so once resolved it stays resolved.
template <class T>
class ConstNode : public internal::NodeBase, public CoercedReaderRecruiterInterface<T> {
public:
    ConstNode(std::string name, T value) : NodeBase(std::move(name)), container(std::move(value)) {}

    iattr::CoercedReaderAccessibleInterface<T>* recruitCoercedReader() override {
        return &container;
    }
    DependencyEnabledInterface* recruitCoercedDependency() override { return this; }

    class Container : public iattr::CoercedReaderAccessibleInterface<T> {
    public:
        explicit Container(T value) : value(std::move(value)) {}
        T readCoerced() const override { return value; }

    private:
        T value;
    };

private:
    Container container;
};

} // namespace midt
