// A rule that writes one constant, on every resolution of its node.
#pragma once

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"

namespace qvsdo {

template <class T> class ConstBuilder : public midt::BuilderBase {
public:
    ConstBuilder(midt::Dependency& root, T constant,
                 midt::CoercedWriterRecruiterInterface<T>& outputObject)
        : BuilderBase(&root, "ConstBuilder"), constant(std::move(constant)),
          output(getDependencyEnabled(), outputObject) {}

    void resolve() override { output.write(constant); }

private:
    T constant;
    midt::CoercedWriterAccessor<T> output;
};

} // namespace qvsdo
