// The routing side of the simulated driver: scripted answers written through
// the array addresses of the request blocks, and the demotion notification's
// registration.
#include <algorithm>

#include "SimDriver.h"

namespace qvsim {
namespace {

constexpr std::size_t kSeedBytes = 12;
constexpr std::size_t kCandidateBytes = 20;
constexpr std::size_t kHolderBytes = 16;
// Registration requests: arm (write, a 16-byte block {identifier, port,
// index}) and disarm (the index as argument).
constexpr std::uint32_t kArmNotification = 0x4010FF00;
constexpr std::uint32_t kDisarmNotification = 0x0000FF01;

template <class T> T* callerArray(std::uint64_t address) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(address));
}

// Copies up to `capacity` records of `recordBytes` to the caller's array.
void writeRecords(const std::vector<std::uint8_t>& records, std::size_t recordBytes,
                  std::uint64_t address, std::uint32_t capacity) {
    const std::size_t count = std::min<std::size_t>(records.size() / recordBytes, capacity);
    if (count != 0 && address != 0) {
        std::memcpy(callerArray<std::uint8_t>(address), records.data(), count * recordBytes);
    }
}

} // namespace

// Request 1: seed array at 8 with its count at 16, destination array at 24
// with its count at 32 (both kept), candidate array at 40, its capacity at 48;
// answers the result word and the candidate count.
std::int32_t routingCalculate(Module& module, Request& request) {
    RoutingState& routing = module.routing;
    const auto* seeds = callerArray<const std::uint8_t>(request.in<std::uint64_t>(8));
    const std::size_t seedBytes = request.in<std::uint32_t>(16) * kSeedBytes;
    routing.lastSeeds.assign(seeds, seeds != nullptr ? seeds + seedBytes : seeds);
    const auto* destinations = callerArray<const std::uint32_t>(request.in<std::uint64_t>(24));
    routing.lastDestinations.assign(destinations, destinations != nullptr
                                                      ? destinations + request.in<std::uint32_t>(32)
                                                      : destinations);
    writeRecords(routing.candidates, kCandidateBytes, request.in<std::uint64_t>(40),
                 request.in<std::uint32_t>(48));
    request.out<std::uint32_t>(0, routing.calculationResult);
    request.out<std::uint32_t>(
        4, static_cast<std::uint32_t>(routing.candidates.size() / kCandidateBytes));
    return 0;
}

// Request 3: holder array at 8, its capacity at 16; answers the holder count.
std::int32_t routingReserve(Module& module, Request& request) {
    const RoutingState& routing = module.routing;
    const auto count = static_cast<std::uint32_t>(routing.holders.size() / kHolderBytes);
    request.out<std::uint32_t>(0, count);
    if (count == 0) {
        return 0;
    }
    writeRecords(routing.holders, kHolderBytes, request.in<std::uint64_t>(8),
                 request.in<std::uint32_t>(16));
    return kStatusRouteReserved;
}

// Request 7: id array at 8, its capacity at 16; answers the id count, which is
// the length needed when the array is too short.
std::int32_t routingTerminalPath(Module& module, Request& request) {
    const std::vector<std::uint32_t>& path = module.routing.path;
    const auto count = static_cast<std::uint32_t>(path.size());
    request.out<std::uint32_t>(0, count);
    if (count > request.in<std::uint32_t>(16)) {
        return kStatusBufferTooSmall;
    }
    if (count != 0 && request.in<std::uint64_t>(8) != 0) {
        std::memcpy(callerArray<std::uint32_t>(request.in<std::uint64_t>(8)), path.data(),
                    count * sizeof(std::uint32_t));
    }
    return 0;
}

// Request 8: name buffer at 0, its size at 8.
std::int32_t routingTopographyName(Module& module, Request& request) {
    const std::vector<std::uint8_t>& name = module.routing.topographyName;
    const std::size_t size = std::min<std::size_t>(name.size(), request.in<std::uint32_t>(8));
    if (size != 0 && request.in<std::uint64_t>(0) != 0) {
        std::memcpy(callerArray<std::uint8_t>(request.in<std::uint64_t>(0)), name.data(), size);
    }
    return 0;
}

bool notificationRequest(Module& module, std::uint32_t code, std::uintptr_t argument, int& result) {
    RoutingState& routing = module.routing;
    result = 0;
    if (code == kArmNotification) {
        module.traffic.record("ioctl armNotification", "armNotification");
        if (argument == 0) {
            errno = EFAULT;
            result = -1;
            return true;
        }
        const auto* block = reinterpret_cast<const std::uint8_t*>(argument);
        std::memcpy(&routing.identifier, block, 8);
        std::memcpy(&routing.port, block + 8, 4);
        std::memcpy(&routing.index, block + 12, 4);
        routing.armed = true;
        return true;
    }
    if (code == kDisarmNotification) {
        module.traffic.record("ioctl disarmNotification", "disarmNotification");
        if (routing.armed && routing.index == argument) {
            routing.armed = false;
        }
        return true;
    }
    return false;
}

} // namespace qvsim
