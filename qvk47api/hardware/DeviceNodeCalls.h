// Which system calls reach a module's device node. Paths under the reserved prefix
// "/dev/qvsim/" belong to the simulated module: their calls are those the loaded FPGA
// library exports under kSimulatedSystemCallsSymbol. The real FPGA library has no such
// symbol, so there such a path is a node that does not exist.
#pragma once

#include "support/deviceInterfaceProxy.h"

namespace qvK47API {

inline constexpr const char* kSimulatedDevicePrefix = "/dev/qvsim/";
inline constexpr const char* kSimulatedSystemCallsSymbol = "qvsim_deviceSystemCalls";

/// The kernel's calls for an ordinary path; for a reserved path the calls `symbol` of the
/// loaded FPGA library returns (kSimulatedSystemCallsSymbol's found once, while the library
/// loads or at its first use; another symbol looked up on every call), or calls whose open
/// fails with ENOENT when the library has no such symbol. The calls live as long as the
/// library.
nQVAPAL000::iDeviceSystemCalls& deviceNodeCalls(const char* path,
                                                const char* symbol = kSimulatedSystemCallsSymbol);

} // namespace qvK47API
