// A calibration session: one hardware object of the family for an outside
// calibration tool, without attributes, rules or acquisition state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "atat/ErrorStore.h"
#include "atat/Session.h"
#include "hardware/GarnelHardwareInterface.h"

namespace qvK47API {

class GarnelCalSession : public atat::Session {
public:
    /// Mode 0: real hardware attached to the caller's FPGA session, which stays
    /// the caller's, with calibration data loaded by `calDataLevel` (0 to 5;
    /// others -52005 before anything is attached). Mode 1: a simulated K48.
    /// Other modes -52005.
    GarnelCalSession(std::int32_t mode, std::int32_t fpgaSession, std::int32_t calDataLevel);
    /// Over a hardware object built by the caller.
    explicit GarnelCalSession(std::shared_ptr<GarnelHardwareInterface> hardware);
    /// Ends the hardware's device session; a failure is only traced.
    ~GarnelCalSession() override;

    /// The decimal text of a process-wide counter: "1" for the first session
    /// built, then "2", and so on.
    const char* getName() override;
    /// Without a reference; lives as long as the session.
    virtual GarnelHardwareInterface* getHardware();
    /// Errors of calls on this session made without a status record.
    atat::ErrorStore& getErrorStore() { return errorStore; }

private:
    atat::ErrorStore errorStore;
    std::string name;
    std::shared_ptr<GarnelHardwareInterface> hardware;
};

} // namespace qvK47API
