// One module of the simulated module for a benchmark: a bitfile file, an FPGA
// session, the driver proxy on its device file and the family's acquisition
// command control over it. The module is destroyed with the object.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hardware/MRecAcqCommandControl.h"
#include "hardware/QvFpgaDll.h"
#include "qvsim.h"

namespace qvbench {

struct SimulatedModuleDevice {
    /// `tag` keeps the resources of two benchmarks of one process apart.
    explicit SimulatedModuleDevice(const char* tag) : proxy(*qvsim_deviceSystemCalls()) {
        const char* tmp = std::getenv("TMPDIR");
        const std::string id = std::string(tag) + std::to_string(::getpid());
        bitfile =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bench-" + id + ".gxbitx";
        if (std::FILE* f = std::fopen(bitfile.c_str(), "wb")) {
            std::fputs("bitfile", f);
            std::fclose(f);
        }
        resource = "PXI9Slot" + id;
        qvsim_createModule(resource.c_str(), 0x7C47, nullptr);
        QvFpgaDll_Open(bitfile.c_str(), nullptr, resource.c_str(), QVFPGADLL_OPEN_ATTRIBUTE,
                       &session);
        nQVAPALS100::tStatus status;
        proxy.open((QVSIM_DEVICE_PREFIX + resource).c_str(), status);
        device = std::make_unique<qvK47API::MRecAcqCommandControl>(0, &proxy, status);
    }
    ~SimulatedModuleDevice() {
        device.reset();
        qvsim_destroyModule(resource.c_str());
        std::remove(bitfile.c_str());
    }
    SimulatedModuleDevice(const SimulatedModuleDevice&) = delete;
    SimulatedModuleDevice& operator=(const SimulatedModuleDevice&) = delete;

    std::string bitfile;
    std::string resource;
    std::uint32_t session = 0;
    atut::ProxyHelper<qvK47API::tInterfaceProxy_garnel> proxy;
    std::unique_ptr<qvK47API::MRecAcqCommandControl> device;
};

} // namespace qvbench
