/*
 * Builds a calibration session around one hardware object, either attached to the caller's FPGA
 * session or simulated, and gives it a unique number as its name. The public constructor picks the
 * hardware by mode and delegates to the one that begins the device session. The destructor ends
 * that device session, so each successful begin is matched by an end.
 */
#include "calibration/GarnelCalSession.h"

#include <atomic>
#include <exception>
#include <utility>

#include "hardware/GarnelHardwareFactory.h"
#include "hardware/HardwareErrors.h"
#include "qvK47ProductIds.h"
#include "session/ScopeExitCleanupHelper.h"
#include "support/trace.h"

namespace qvK47API {

namespace {

const qvsdbg_LineInfo kEndSessionLine{"calibration/GarnelCalSession", 0, "\n"};
constexpr const char* kSource = "calibration/GarnelCalSession";
constexpr std::int32_t kLastCalDataLevel = 5;

/// The next session's name; only a session that was built uses a number up.
std::atomic<std::uint64_t> gNameCounter{1};

// The site comes from the caller so that the error carries the line of the failed check, not of
// this helper.
[[noreturn]] void refuse(const qverr_ErrorSite* site, const char* parameter, std::int32_t value) {
    qvsdo::raiseRuleError(kErrorInvalidParameter, site, [&](const qverr::ErrorPayload& p) {
        return p.addUsageString(qverr::kUsageTypeParameterName, parameter)
            .addUsageInt32(qverr::kUsageTypeInvalidValue, value);
    });
}

// With mode 1 the other two arguments are neither checked nor used.
std::shared_ptr<GarnelHardwareInterface> makeHardware(std::int32_t mode, std::int32_t fpgaSession,
                                                      std::int32_t calDataLevel) {
    switch (mode) {
    case 0:
        // The hardware takes the level as 16 bits: 65539 would become 3.
        if (calDataLevel < 0 || calDataLevel > kLastCalDataLevel)
            refuse(QVSDO_RULE_SITE(kSource, __LINE__, kErrorInvalidParameter), "calDataLevel",
                   calDataLevel);
        return attachHardware(fpgaSession, static_cast<std::uint16_t>(calDataLevel));
    case 1:
        return createSimulated(QVK47_PRODUCT_ID_K48);
    default:
        refuse(QVSDO_RULE_SITE(kSource, __LINE__, kErrorInvalidParameter), "mode", mode);
    }
}

} // namespace

GarnelCalSession::GarnelCalSession(std::int32_t mode, std::int32_t fpgaSession,
                                   std::int32_t calDataLevel)
    : GarnelCalSession(makeHardware(mode, fpgaSession, calDataLevel)) {}

GarnelCalSession::GarnelCalSession(std::shared_ptr<GarnelHardwareInterface> hw)
    : hardware(std::move(hw)) {
    // Begun before the guard exists: if this throws there is nothing to end. If a later step
    // throws, the destructor does not run, so the guard ends the session while the hardware member
    // is still alive.
    hardware->beginSession();
    const std::shared_ptr<ScopeExitCleanupHelperInterface> guard =
        makeScopeExitCleanup([h = hardware.get()] { h->endSession(); });
    // The number is taken only once its text exists.
    std::uint64_t number = gNameCounter.load();
    // A failed exchange reloads the number, so the text is built again. If two threads both read
    // 7, one keeps "7" and the other goes round and takes "8".
    do {
        name = std::to_string(number);
    } while (!gNameCounter.compare_exchange_weak(number, number + 1));
    // From here on the destructor is responsible for ending the device session.
    guard->dismiss();
}

GarnelCalSession::~GarnelCalSession() {
    // Destructors are implicitly noexcept, so an exception escaping here would terminate the
    // process.
    try {
        hardware->endSession();
    } catch (const std::exception& e) {
        qvsdbg_printAtLevel(0x4000, &kEndSessionLine, "e.what(): %s", e.what());
    }
}

const char* GarnelCalSession::getName() {
    return name.c_str();
}

GarnelHardwareInterface* GarnelCalSession::getHardware() {
    return hardware.get();
}

} // namespace qvK47API
