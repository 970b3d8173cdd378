// Rules whose whole computation is a stored function.
//
// Resolving one reads every input, then calls the function with the inputs in order
// (function builders write its result). An empty function throws Boost's bad-function-call
// after the inputs were read and before anything is written.
//
// Each class has a factory `create` that builds one under a root and hands it to the caller,
// who passes it on to a builder group at once; a failed build leaves nothing registered.
//
//     group.addBuilder(midt::UnaryFunctionBuilder<bool, bool>::create(
//         root, midt::internal::NotEqualTo<bool>{true}, enabled, disabled));
//     group.addBuilder(midt::UnaryActionBuilder<int>::create(
//         commitRoot, decimation, boost::bind(&qvsdo::HardwareInterface::commitDecimationFactor,
//                                             hardware, boost::placeholders::_1)));
#pragma once

#include <boost/function.hpp>

#include <string>
#include <type_traits>
#include <utility>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"

namespace midt {

namespace internal {
template <class F> void requireCallable(const F& function) {
    if (function.empty())
        throw boost::bad_function_call();
}

/// Identity: copies a value from one node into another.
template <class T>
struct id {
    T operator()(const T& value) const { return value; }
};

/// Whether the input equals the bound value.
template <class T>
struct EqualTo {
    T bound;
    bool operator()(const T& value) const { return value == bound; }
};

/// Whether the input differs from the bound value (for bool: negation when bound to true,
/// a copy when bound to false).
template <class T>
struct NotEqualTo {
    T bound;
    bool operator()(const T& value) const { return value != bound; }
};
} // namespace internal

template <class In, class Out> class UnaryFunctionBuilder : public BuilderBase {
public:
    using Function = boost::function<Out(In)>;

    UnaryFunctionBuilder(Dependency& root, Function callable,
                         CoercedReaderRecruiterInterface<In>& inputObject,
                         CoercedWriterRecruiterInterface<Out>& outputObject)
        : BuilderBase(&root, "Unary Function Builder"), function(std::move(callable)),
          input(getDependencyEnabled(), inputObject), output(getDependencyEnabled(), outputObject) {
    }

    /// A null function pointer gives an empty function: the first resolve throws.
    static BuilderBase* create(Dependency& root, Function callable,
                               CoercedReaderRecruiterInterface<In>& inputObject,
                               CoercedWriterRecruiterInterface<Out>& outputObject) {
        return new UnaryFunctionBuilder(root, std::move(callable), inputObject, outputObject);
    }
    /// The identity instance.
    static BuilderBase* create(Dependency& root, CoercedReaderRecruiterInterface<In>& inputObject,
                               CoercedWriterRecruiterInterface<Out>& outputObject)
        requires std::is_same_v<In, Out>
    {
        return create(root, internal::id<In>(), inputObject, outputObject);
    }

    void resolve() override {
        In value = input.read();
        internal::requireCallable(function);
        output.write(function(value));
    }

private:
    Function function;
    CoercedReaderAccessor<In> input;
    CoercedWriterAccessor<Out> output;
};

template <class In1, class In2, class Out> class BinaryFunctionBuilder : public BuilderBase {
public:
    using Function = boost::function<Out(In1, In2)>;

    BinaryFunctionBuilder(Dependency& root, Function callable,
                          CoercedReaderRecruiterInterface<In1>& firstObject,
                          CoercedReaderRecruiterInterface<In2>& secondObject,
                          CoercedWriterRecruiterInterface<Out>& outputObject)
        : BuilderBase(&root, "Binary Function Builder"), function(std::move(callable)),
          first(getDependencyEnabled(), firstObject), second(getDependencyEnabled(), secondObject),
          output(getDependencyEnabled(), outputObject) {}

    static BuilderBase* create(Dependency& root, Function callable,
                               CoercedReaderRecruiterInterface<In1>& firstObject,
                               CoercedReaderRecruiterInterface<In2>& secondObject,
                               CoercedWriterRecruiterInterface<Out>& outputObject) {
        return new BinaryFunctionBuilder(root, std::move(callable), firstObject, secondObject,
                                         outputObject);
    }

    void resolve() override {
        In1 a = first.read();
        In2 b = second.read();
        internal::requireCallable(function);
        output.write(function(a, b));
    }

private:
    Function function;
    CoercedReaderAccessor<In1> first;
    CoercedReaderAccessor<In2> second;
    CoercedWriterAccessor<Out> output;
};

/// Writes nothing: a function that finds its input invalid throws.
template <class In> class UnaryActionBuilder : public BuilderBase {
public:
    using Function = boost::function<void(In)>;

    UnaryActionBuilder(Dependency& root, Function callable,
                       CoercedReaderRecruiterInterface<In>& inputObject)
        : BuilderBase(&root, "Unary Action Builder"), function(std::move(callable)),
          input(getDependencyEnabled(), inputObject) {}

    /// The action is typically a hardware operation bound to the session's hardware.
    static BuilderBase* create(Dependency& root, CoercedReaderRecruiterInterface<In>& inputObject,
                               Function action) {
        return new UnaryActionBuilder(root, std::move(action), inputObject);
    }

    void resolve() override {
        In value = input.read();
        internal::requireCallable(function);
        function(value);
    }

private:
    Function function;
    CoercedReaderAccessor<In> input;
};

template <class In1, class In2> class BinaryActionBuilder : public BuilderBase {
public:
    using Function = boost::function<void(In1, In2)>;

    BinaryActionBuilder(Dependency& root, Function callable,
                        CoercedReaderRecruiterInterface<In1>& firstObject,
                        CoercedReaderRecruiterInterface<In2>& secondObject)
        : BuilderBase(&root, "Binary Action Builder"), function(std::move(callable)),
          first(getDependencyEnabled(), firstObject), second(getDependencyEnabled(), secondObject) {
    }

    static BuilderBase* create(Dependency& root, CoercedReaderRecruiterInterface<In1>& firstObject,
                               CoercedReaderRecruiterInterface<In2>& secondObject, Function action) {
        return new BinaryActionBuilder(root, std::move(action), firstObject, secondObject);
    }

    void resolve() override {
        In1 a = first.read();
        In2 b = second.read();
        internal::requireCallable(function);
        function(a, b);
    }

private:
    Function function;
    CoercedReaderAccessor<In1> first;
    CoercedReaderAccessor<In2> second;
};

} // namespace midt
