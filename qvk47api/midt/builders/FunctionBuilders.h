// Rules whose whole computation is a stored function.
//
// Resolving one reads every input, then calls the function with the inputs in order
// (function builders write its result). An empty function throws Boost's bad-function-call
// after the inputs were read and before anything is written.
#pragma once

#include <boost/function.hpp>

#include <string>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"

namespace midt {

namespace internal {
template <class F> void requireCallable(const F& function) {
    if (function.empty())
        throw boost::bad_function_call();
}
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
