// The device's probe-compensation signal.
#pragma once

namespace qvsdo {

class ProbeCompensationInterface {
public:
    virtual void signalStart() = 0;
    virtual void signalStop() = 0;
    virtual ~ProbeCompensationInterface() = default;
};

} // namespace qvsdo
