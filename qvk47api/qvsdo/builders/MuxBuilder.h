// Copies one of several inputs to its output, chosen by an index node.
#pragma once

#include <memory>
#include <vector>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/builders/RuleErrors.h"

namespace qvsdo {

template <class T> class MuxBuilder : public midt::BuilderBase {
public:
    using Inputs = std::vector<midt::CoercedReaderRecruiterInterface<T>*>;

    /// The inputs' order gives the selector values 0, 1, ... Builds the selector reader, the
    /// writer, then one reader per input in order.
    MuxBuilder(midt::Dependency& root,
               midt::CoercedReaderRecruiterInterface<unsigned int>& selectorObject,
               const Inputs& inputObjects, midt::CoercedWriterRecruiterInterface<T>& outputObject)
        : BuilderBase(&root, "MuxBuilder"), selector(getDependencyEnabled(), selectorObject),
          output(getDependencyEnabled(), outputObject) {
        inputs.reserve(inputObjects.size());
        for (midt::CoercedReaderRecruiterInterface<T>* input : inputObjects)
            inputs.push_back(
                std::make_unique<midt::CoercedReaderAccessor<T>>(getDependencyEnabled(), *input));
    }

    /// Every input is resolved first, as a dependency; only the selected one is read.
    /// Without inputs (a session without channels) there is nothing to select: the output
    /// keeps its value, which only rules of channels that do not exist would look at. A
    /// selector past the last input is refused as a software fault and leaves the output
    /// as it was.
    void resolve() override {
        const unsigned int index = selector.read();
        if (inputs.empty())
            return;
        if (index >= inputs.size()) {
            raiseRuleError(
                kRuleSoftwareFault,
                QVSDO_RULE_SITE("qvsdo/builders/MuxBuilder", 36, kRuleSoftwareFault),
                [](const qverr::ErrorPayload& p) { return p.addComment(kCommentSelectorOutOfBounds); });
        }
        output.write(inputs[index]->read());
    }

private:
    midt::CoercedReaderAccessor<unsigned int> selector;
    std::vector<std::unique_ptr<midt::CoercedReaderAccessor<T>>> inputs;
    midt::CoercedWriterAccessor<T> output;
};

} // namespace qvsdo
