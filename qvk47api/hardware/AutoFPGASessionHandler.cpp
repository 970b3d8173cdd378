/*
 * Carries one FPGA session from opening or adoption through download and run to closing. open or
 * attach stores the handle that downloadAndRun and close work on, so one of them has to come
 * first. Negative library statuses leave as exceptions through raiseFpgaStatus.
 */
#include "hardware/AutoFPGASessionHandler.h"

#include "hardware/HardwareErrors.h"
#include "hardware/QvFpgaDll.h"
#include "support/json.h"

namespace qvK47API {
namespace {

// Handler errors carry the FPGA library's own code and one empty string for the
// translator, which explains the code from its tables.
[[noreturn]] void raiseFpgaStatus(std::int32_t code, const qverr_ErrorSite* site) {
    raiseHardwareError(code, site, [](const qverr::ErrorPayload& p) {
        if (p.isActive()) {
            qvjson_addStringMember(p.insertionPoint(), nullptr, "", &p.growCallback());
        }
    });
}

} // namespace

AutoFPGASessionHandler::~AutoFPGASessionHandler() {
    close();
}

void AutoFPGASessionHandler::open(const char* resourceName, const char* bitfilePath) {
    std::uint32_t opened = 0;
    const std::int32_t status =
        QvFpgaDll_Open(bitfilePath, nullptr, resourceName, QVFPGADLL_OPEN_ATTRIBUTE, &opened);
    if (status < 0) {
        raiseFpgaStatus(status, QV_HARDWARE_SITE(kFpgaSessionHandlerSource, kFpgaOpenLine,
                                                 kFpgaStatusConstant));
    }
    // Reached only when the status is not negative, so a failed open never stores a handle that
    // close would act on. Positive statuses pass as success.
    session = opened;
}

void AutoFPGASessionHandler::attach(const std::uint32_t& handle, bool owns) {
    session = handle;
    ownsSession = owns;
}

void AutoFPGASessionHandler::downloadAndRun() {
    std::int32_t status = QvFpgaDll_Download(session);
    if (status < 0) {
        raiseFpgaStatus(status, QV_HARDWARE_SITE(kFpgaSessionHandlerSource, kFpgaDownloadLine,
                                                 kFpgaStatusConstant));
    }
    // A failed download throws above, so the FPGA is never started without its bitfile.
    status = QvFpgaDll_Run(session, 0);
    if (status < 0) {
        raiseFpgaStatus(status, QV_HARDWARE_SITE(kFpgaSessionHandlerSource, kFpgaRunLine,
                                                 kFpgaStatusConstant));
    }
}

void AutoFPGASessionHandler::close() noexcept {
    if (session != 0 && ownsSession && !closed) {
        // The status is dropped because the destructor calls this and must not throw.
        closed = true;
        (void)QvFpgaDll_Close(session, QVFPGADLL_CLOSE_ATTRIBUTE);
    }
}

} // namespace qvK47API
