// Tells the session state machine whether a running acquisition has finished.
#pragma once

#include "amiss/SessionState.h"
#include "qvsdo/HardwareInterface.h"

namespace qvsdo {

class HardwareIsDone : public amiss::HardwareIsDoneInterface {
public:
    /// The hardware is not owned and must outlive the adapter.
    explicit HardwareIsDone(HardwareInterface* hardware);
    ~HardwareIsDone() override;

    /// True with the data clock unlocked (nothing can be acquiring then), else
    /// the hardware's answer; a hardware query that throws counts as done, so
    /// that a failing device never locks the session's settings.
    bool isHardwareDone() override;

private:
    HardwareInterface* hardware;
};

} // namespace qvsdo
