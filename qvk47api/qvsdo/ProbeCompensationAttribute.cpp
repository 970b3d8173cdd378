/*
 * Turns sets and resets of a Boolean attribute into start and stop calls on the control, both
 * through apply().
 */
#include "qvsdo/ProbeCompensationAttribute.h"

namespace qvsdo {

ProbeCompensationAttribute::ProbeCompensationAttribute(ProbeCompensationInterface* control_)
    : attribute(kAttributeId, "", false, false, nullptr, nullptr, this), control(control_) {}

void ProbeCompensationAttribute::apply(bool on) {
    if (on)
        control->signalStart();
    else
        control->signalStop();
}

void ProbeCompensationAttribute::afterSet(iattr::AttributeInterface<bool>& attr) {
    apply(attr.readCoerced());
}

void ProbeCompensationAttribute::afterReset(iattr::AttributeInterface<bool>& attr) {
    const bool value = attr.readDefault();
    // The default is stored as the coerced value before apply() runs, so attribute and signal
    // match.
    attr.writeCoerced(value);
    attr.setDirty(true);
    apply(value);
}

} // namespace qvsdo
