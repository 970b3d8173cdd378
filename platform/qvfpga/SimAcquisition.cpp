// What the simulated driver does for the module's acquisition block.
#include <string>

#include "SimDriver.h"

namespace qvsim {

std::int32_t requestRecordProgress(Module& module, Request&) {
    const AcquisitionBlock& block = module.acquisition;
    if (!block.progressAnswer.empty()) {
        Fifo* fifo = module.fifoByName("acq.status fifo " + std::to_string(block.progressFifo));
        if (fifo != nullptr) {
            fifo->push(block.progressAnswer.data(), block.progressAnswer.size());
        }
    }
    return 0;
}

} // namespace qvsim
