// Selects one of two inputs by a flag.
#pragma once

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"

namespace qvsdo {

// A rule that forwards one of two inputs of type T. Its four accessors are bound to the rule's own
// dependency, through which the graph knows what it reads and writes.
template <class T> class BooleanMuxBuilder : public midt::BuilderBase {
public:
    // The base is built first, so getDependencyEnabled() is usable in the member initialisers. The
    // false input precedes the true one; both have the same type, so swapped arguments would still
    // compile.
    BooleanMuxBuilder(midt::Dependency& root,
                      midt::CoercedReaderRecruiterInterface<bool>& selectorObject,
                      midt::CoercedReaderRecruiterInterface<T>& whenFalseObject,
                      midt::CoercedReaderRecruiterInterface<T>& whenTrueObject,
                      midt::CoercedWriterRecruiterInterface<T>& outputObject)
        : BuilderBase(&root, "Boolean Mux Builder"),
          selector(getDependencyEnabled(), selectorObject),
          whenFalse(getDependencyEnabled(), whenFalseObject),
          whenTrue(getDependencyEnabled(), whenTrueObject),
          output(getDependencyEnabled(), outputObject) {}

    /// Reads only the chosen input.
    void resolve() override { output.write(selector.read() ? whenTrue.read() : whenFalse.read()); }

private:
    midt::CoercedReaderAccessor<bool> selector;
    midt::CoercedReaderAccessor<T> whenFalse;
    midt::CoercedReaderAccessor<T> whenTrue;
    midt::CoercedWriterAccessor<T> output;
};

} // namespace qvsdo
