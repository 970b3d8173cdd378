// The simulated kernel driver of the Garnel family: a table of the requests
// it knows, each with its block sizes and its handler.
//
// Adding behaviour to a request is one handler (declared below, defined beside
// its kind in SimHandlers.cpp or a new file) and its name in the request's row
// of SimRequestTable.cpp. The sizes in the table are the driver's own, written
// from the request specification and not from the proxy's packing, so a block
// the proxy packs in the wrong size is refused.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "SimModule.h"

namespace qvsim {

/// One request in flight: the blocks are the caller's memory.
struct Request {
    const std::uint8_t* input;
    std::uint32_t inputSize;
    std::uint8_t* output;
    std::uint32_t outputSize;
    /// Set by a handler to fail the system call instead (its status is then ignored).
    int errnoValue = 0;
    std::uint32_t code = 0;

    template <class T> T in(std::size_t offset) const {
        T value;
        std::memcpy(&value, input + offset, sizeof value);
        return value;
    }
    template <class T> void out(std::size_t offset, T value) {
        std::memcpy(output + offset, &value, sizeof value);
    }
};

/// Answers a request; returns the driver status.
using Handler = std::int32_t (*)(Module& module, Request& request);

struct RequestEntry {
    std::uint32_t code;
    const char* name;
    std::uint32_t inputSize;
    std::uint32_t outputSize; ///< 0: the request has no output block
    std::uint32_t statusAt;   ///< offset of the driver status in the output block
    Handler handler;
};

/// The driver's request table, sorted by code.
const RequestEntry* findRequest(std::uint32_t code);

/// Driver statuses of the handlers.
inline constexpr std::int32_t kStatusInvalidParameter = -52005;
inline constexpr std::int32_t kStatusBufferTooSmall = -52019;
inline constexpr std::int32_t kStatusRouteReserved = -89137;
inline constexpr std::int32_t kStatusNotFound = -52006;
inline constexpr std::int32_t kStatusIoError = -52024;

// Handlers ------------------------------------------------------------------

std::int32_t answerNothing(Module&, Request&);
std::int32_t getAttribute(Module&, Request&);
std::int32_t commitSettings(Module&, Request&);
std::int32_t resetDevice(Module&, Request&);
std::int32_t setSampleClock(Module&, Request&);
std::int32_t getSampleClock(Module&, Request&);
std::int32_t setAdcSettings(Module&, Request&);
std::int32_t setDecimationFactor(Module&, Request&);
std::int32_t setAfeChannel(Module&, Request&);
std::int32_t getAfeChannel(Module&, Request&);
std::int32_t setFrontEndControl(Module&, Request&);
std::int32_t getFrontEndControl(Module&, Request&);
std::int32_t setFetchChannelSelect(Module&, Request&);
std::int32_t setChannelEnable(Module&, Request&);
std::int32_t getChannelEnable(Module&, Request&);
std::int32_t commitSynxTrigger(Module&, Request&);
std::int32_t setAveraging(Module&, Request&);
std::int32_t getAveraging(Module&, Request&);
std::int32_t setFilterSelect(Module&, Request&);
std::int32_t getFilterSelect(Module&, Request&);
std::int32_t setEqualization(Module&, Request&);
std::int32_t getEqualization(Module&, Request&);
std::int32_t getOverload(Module&, Request&);
std::int32_t clearOverload(Module&, Request&);
std::int32_t setTriggerSettings(Module&, Request&);
std::int32_t getTriggerSettings(Module&, Request&);
std::int32_t windowFill(Module&, Request&);
std::int32_t windowWrite(Module&, Request&);
std::int32_t windowRead(Module&, Request&);
std::int32_t windowWriteData(Module&, Request&);
std::int32_t windowReadData(Module&, Request&);
std::int32_t windowErase(Module&, Request&);
// The routing side (SimRouting.cpp).
std::int32_t routingCalculate(Module&, Request&);
std::int32_t routingReserve(Module&, Request&);
std::int32_t routingTerminalPath(Module&, Request&);
std::int32_t routingTopographyName(Module&, Request&);
/// Notification registration requests, which carry no request descriptor:
/// true when `code` is one (the outcome is then in `result` and errno).
bool notificationRequest(Module& module, std::uint32_t code, std::uintptr_t argument,
                         int& result);
// The acquisition block (SimAcquisition.cpp).
std::int32_t readAcquisitionTraits(Module&, Request&);
std::int32_t restoreSampleTraits(Module&, Request&);
std::int32_t restoreLaneTraits(Module&, Request&);
std::int32_t writeAcquisitionSettings(Module&, Request&);
std::int32_t writeRecordLayout(Module&, Request&);
std::int32_t writeTriggerSamples(Module&, Request&);
std::int32_t writeImmediateTriggers(Module&, Request&);
std::int32_t writeInitializeFlag(Module&, Request&);
std::int32_t writeReadGrantTime(Module&, Request&);
std::int32_t writeWriteGrantTime(Module&, Request&);
std::int32_t commitAcquisitionPortion(Module&, Request&);
std::int32_t startAcquisition(Module&, Request&);
std::int32_t stopAcquisition(Module&, Request&);
std::int32_t abortAcquisition(Module&, Request&);
std::int32_t requestRecordProgress(Module&, Request&);
std::int32_t submitRecordRequest(Module&, Request&);
std::int32_t readDataOverflow(Module&, Request&);
std::int32_t initializeCommandControl(Module&, Request&);

} // namespace qvsim
