// Verification rules of the device family.
#pragma once

#include <cstdint>

#include "devcaps/DevCapsInterface.h"
#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"

namespace qvK47API {

/// Decides the time-interleaving factor: 1 while the requested rate is within the model's
/// highest real-time rate (1e-8 slack), else 2. With the mode set to 2 (no interleaving
/// possible) a rate beyond that is refused with 0xBFFA40B5.
class TimeInterleavedSamplingBuilder : public midt::BuilderBase {
public:
    TimeInterleavedSamplingBuilder(
        midt::Dependency& root, const DevCapsInterface* capabilities,
        midt::DesiredReaderAttributeRecruiterInterface<double>& rateAttributeObject,
        midt::CoercedReaderRecruiterInterface<unsigned int>& modeObject,
        midt::CoercedReaderRecruiterInterface<double>& rateObject,
        midt::CoercedWriterRecruiterInterface<unsigned int>& outputObject);
    void resolve() override;

private:
    const DevCapsInterface* capabilities;
    midt::AttributeDesiredReaderAccessor<double> rateAttribute;
    midt::CoercedReaderAccessor<unsigned int> mode;
    midt::CoercedReaderAccessor<double> rate;
    midt::CoercedWriterAccessor<unsigned int> output;
};

} // namespace qvK47API
