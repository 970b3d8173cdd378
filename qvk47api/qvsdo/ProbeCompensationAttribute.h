// The session-wide probe-compensation switch (attribute 1150066): a Boolean attribute
// whose setter starts or stops the device's compensation signal.
#pragma once

#include "atat/Attribute.h"
#include "qvsdo/ProbeCompensationInterface.h"

namespace qvsdo {

/// Setter strategy that owns its attribute. The session registers the attribute; no graph
/// node is bound to it.
class ProbeCompensationAttribute : public atat::Setter<bool> {
public:
    static constexpr int kAttributeId = 1150066;

    /// The control is not owned and must outlive this object.
    explicit ProbeCompensationAttribute(ProbeCompensationInterface* control);

    atat::Attribute<bool>& getAttribute() { return attribute; }

    void beforeSet(iattr::AttributeInterface<bool>&) override {}
    void beforeReset(iattr::AttributeInterface<bool>&) override {}
    /// Switches to the value just set; setting the current value switches again.
    void afterSet(iattr::AttributeInterface<bool>& attr) override;
    /// Back to the default, and the signal follows it, so that the attribute never reads
    /// false while the signal still runs.
    void afterReset(iattr::AttributeInterface<bool>& attr) override;

private:
    void apply(bool on);

    atat::Attribute<bool> attribute;
    ProbeCompensationInterface* control;
};

} // namespace qvsdo
