/*
 * Turns a raw time-to-digital reading from the device into seconds and works out how long a caller
 * has to wait for one Synx period. Both results rest on the Synx divisor that the setter stores in
 * the engine, so it has to be set before a measurement is fetched. The wait also depends on the
 * trigger flag.
 */
#include "hardware/SyncEngine.h"

#include <cmath>
#include <cstring>

#include <boost/numeric/conversion/cast.hpp>

#include "hardware/HardwareErrors.h"
#include "hardware/iInterfaceProxy_garnel.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "support/qvapal_clock.h"

namespace qvK47API {
namespace {

// The converter of the family: 40 MHz timebase x 496 / 135, start pulse of 4 cycles of a
// 100 MHz start clock.
constexpr std::uint64_t kMclkMultiplier = 496;
constexpr std::uint64_t kMclkDivisor = 135;
constexpr std::uint64_t kStartPulseCycles = 4;
constexpr double kMclkTimebaseRate = 4e7;
constexpr double kStartClockRate = 1e8;

constexpr std::size_t kFixedPointBytes = 16;

// A fixed-point value as the driver returns it: raw bits, then the format (signedness,
// word length, integer word length).
FXP::Value fixedPointOf(const std::uint8_t (&bytes)[kFixedPointBytes]) {
    // memcpy reads the fields without alignment or aliasing trouble: bytes 0 to 7 hold the bits,
    // byte 8 the signedness, byte 9 the word length, bytes 10 and 11 the integer word length.
    std::uint64_t bits = 0;
    std::int16_t integerWordLength = 0;
    std::memcpy(&bits, bytes, sizeof bits);
    std::memcpy(&integerWordLength, bytes + 10, sizeof integerWordLength);
    return FXP::Value(bits, FXP::Format(bytes[8] != 0, bytes[9], integerWordLength));
}

} // namespace

SyncEngine::SyncEngine(iInterfaceProxy_garnel& proxy_, double defaultFpgaClockRate)
    : proxy(&proxy_), fpgaClockPeriod(1.0 / defaultFpgaClockRate),
      computer(kMclkMultiplier, kMclkDivisor, kStartPulseCycles, kMclkTimebaseRate,
               kStartClockRate) {}

double SyncEngine::fetchTdcMeasurement(std::uint32_t value) {
    if (synxDivisor == 0) {
        raiseHardwareErrorWithMember(
            kErrorInvalidParameter.code,
            QV_HARDWARE_SITE(kSyncEngineSource, kSyncEngineNoDivisorLine,
                             kErrorInvalidParameter.constant),
            kSyncEngineMember, kMessageNoSynxDivisor);
    }
    std::uint8_t start[kFixedPointBytes] = {};
    std::uint8_t stop[kFixedPointBytes] = {};
    std::uint64_t count = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->fetchTdcMeasurement(value, start, stop, &count, s);
    });
    return computer.computeTriggerTime(fixedPointOf(start), fixedPointOf(stop), count,
                                       fpgaClockPeriod, getSynxPeriod());
}

std::uint32_t synxWaitMilliseconds(const SyncEngine& engine) {
    if (!engine.isSynxTriggerEnabled()) {
        return 0;
    }
    // ceil keeps the wait from ending before the period does: 0.0123 s gives 12.3 and so 13 ms.
    return boost::numeric_cast<std::uint32_t>(std::ceil(engine.getSynxPeriod() / 0.001));
}

void waitSynxPeriod(const SyncEngine& engine) {
    const std::uint32_t ms = synxWaitMilliseconds(engine);
    if (ms != 0) {
        // Widened to 64 bits before the factor of 1000000, because a 32-bit product would wrap
        // from 4295 ms on.
        nQVAPAL000::sleepFor(std::uint64_t{ms} * 1000000u);
    }
}

} // namespace qvK47API
