// The front end's CableSense condition.
#pragma once

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

/// CableSense needs a 50 Ω input: a mode other than "Disabled" at another impedance is
/// refused with 0xBFFA0010 naming both attributes. Writes nothing.
class CableSenseModeBuilder : public midt::BuilderBase {
public:
    CableSenseModeBuilder(
        midt::Dependency& root,
        midt::CoercedReaderAttributeRecruiterInterface<CableSenseMode>& modeObject,
        midt::CoercedReaderAttributeRecruiterInterface<double>& impedanceObject);
    void resolve() override;

private:
    midt::AttributeCoercedReaderAccessor<CableSenseMode> mode;
    midt::AttributeCoercedReaderAccessor<double> impedance;
};

} // namespace qvsdo
