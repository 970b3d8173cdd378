// Rules deriving the Synx trigger flags and the minimum Synx timebase adjustment.
#pragma once

#include <cstdint>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"

namespace qvsdo {

/// From the session number of a Synx master: is the trigger synchronised at all, and is
/// this device its master. A source of 0 means no synchronisation: both flags false.
class SynxTriggerBuilder : public midt::BuilderBase {
public:
    SynxTriggerBuilder(midt::Dependency& root,
                       midt::CoercedReaderRecruiterInterface<unsigned int>& sourceObject,
                       std::int32_t matchValue,
                       midt::CoercedWriterRecruiterInterface<bool>& enabledObject,
                       midt::CoercedWriterRecruiterInterface<bool>& matchObject);
    void resolve() override;

private:
    midt::CoercedReaderAccessor<unsigned int> source;
    std::int32_t matchValue;
    midt::CoercedWriterAccessor<bool> enabled;
    midt::CoercedWriterAccessor<bool> match;
};

/// The target's coerced value is the computed value when the deciding attribute was last
/// set through the public API, else the target's default; written on every resolution.
class minSynxTimebaseAdjustmentBuilder : public midt::BuilderBase {
public:
    minSynxTimebaseAdjustmentBuilder(
        midt::Dependency& root, midt::CoercedReaderAttributeRecruiterInterface<double>& deciding,
        midt::CoercedReaderRecruiterInterface<double>& computed,
        midt::CoercedWriterAttributeRecruiterInterface<double>& target);
    void resolve() override;

private:
    midt::AttributeCoercedReaderAccessor<double> deciding;
    midt::CoercedReaderAccessor<double> computed;
    midt::AttributeCoercedWriterAccessor<double> target;
};

} // namespace qvsdo
