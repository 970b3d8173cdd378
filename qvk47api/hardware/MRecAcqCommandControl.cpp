/*
 * Translates the acquisition engine's calls into numbered proxy requests and adds almost no logic
 * of its own. Structures go down by address, grant times and commit flags by value, and the
 * outcome comes back through the caller's status object. Reads are the exception: they go through
 * a local that reaches the caller only if the status is not fatal afterwards. One method sends no
 * request and just reports a software fault.
 */
#include "hardware/MRecAcqCommandControl.h"

#include "support/component.h"

namespace qvK47API {
namespace {

constexpr const char* kSource = "hardware/MRecAcqCommandControl";
/// The line the software-fault report of unsupportedCommand names.
constexpr std::int64_t kUnsupportedCommandLine = 71;
// The cast through 32 bits makes the code negative before it widens: 0xBFFA9178 becomes
// -1074097800. Without it the 64-bit constant would be the positive 3220869496.
constexpr std::int64_t kErrorSoftwareFault = static_cast<std::int32_t>(0xBFFA9178);

/// A driver flag byte as a bool: any byte but 0 is true. The flag keeps its
/// value when the request is not sent or fails.
template <class Request>
void readFlag(bool& flag, nQVAPALS100::tStatus& status, Request&& request) {
    // Seeded from the current flag, so a request that writes nothing without failing gives the
    // same value back: true goes in as 1 and comes out as true.
    std::uint8_t byte = flag ? 1 : 0;
    request(&byte);
    // The request must report into this same status object, as the callers' lambdas do by
    // capturing it by reference; otherwise a failure would go unnoticed here. A driver byte of 2
    // becomes true.
    if (!status.isFatal()) {
        flag = byte != 0;
    }
}

} // namespace

MRecAcqCommandControl::MRecAcqCommandControl(std::uint64_t memoryLimitBytes, Proxy* proxy,
                                             nQVAPALS100::tStatus& status)
    : proxy(proxy) {
    // Here the name means the parameter, which hides the member of the same name; both hold the
    // same pointer. It is dereferenced without a check, so it must not be null.
    proxy->initializeCommandControl(memoryLimitBytes, status);
}

void MRecAcqCommandControl::readTraits(qvmrecacq::HardwareTraits& traits,
                                       nQVAPALS100::tStatus& status, bool flag) {
    // The proxy delivers its output also with a driver error: only a
    // successful read reaches the caller's record.
    qvmrecacq::HardwareTraits answer = traits;
    // The output comes first and the flag last, unlike this method's own parameter order. The flag
    // travels as the number 1 or 0.
    proxy->command16(&answer, status, flag ? 1 : 0);
    if (!status.isFatal()) {
        traits = answer;
    }
}

void MRecAcqCommandControl::restoreSampleTraits(nQVAPALS100::tStatus& status) {
    proxy->command17(status);
}

void MRecAcqCommandControl::restoreLaneTraits(nQVAPALS100::tStatus& status) {
    proxy->command18(status);
}

void MRecAcqCommandControl::writeSettings(const qvmrecacq::AcquisitionSettings& settings,
                                          nQVAPALS100::tStatus& status) {
    proxy->command19(&settings, status);
}

void MRecAcqCommandControl::writeRecordLayout(const qvmrecacq::RecordLayout& layout,
                                              nQVAPALS100::tStatus& status) {
    proxy->command1A(&layout, status);
}

void MRecAcqCommandControl::writeTriggerSamples(const qvmrecacq::TriggerSamples& samples,
                                                nQVAPALS100::tStatus& status) {
    proxy->command1B(&samples, status);
}

void MRecAcqCommandControl::writeImmediateTriggers(const qvmrecacq::ImmediateTriggers& triggers,
                                                   nQVAPALS100::tStatus& status) {
    proxy->command1C(&triggers, status);
}

void MRecAcqCommandControl::writeInitializeFlag(std::uint8_t flag, nQVAPALS100::tStatus& status) {
    // The address is that of this method's own parameter, so it is valid only until the method
    // returns.
    proxy->command1D(&flag, status);
}

void MRecAcqCommandControl::writeMemoryReadGrantTime(std::uint32_t clocks,
                                                     nQVAPALS100::tStatus& status) {
    proxy->command1E(clocks, status);
}

void MRecAcqCommandControl::writeMemoryWriteGrantTime(std::uint32_t clocks,
                                                      nQVAPALS100::tStatus& status) {
    proxy->command1F(clocks, status);
}

void MRecAcqCommandControl::unsupportedCommand(nQVAPALS100::tStatus& status) {
    // Nothing goes to the driver. The report carries the fixed source name and line constant, not
    // the place of this statement.
    status.setCode(kErrorSoftwareFault, qvsupport::componentName(), kSource,
                   kUnsupportedCommandLine);
}

void MRecAcqCommandControl::commitPortion0(nQVAPALS100::tStatus& status, bool flag) {
    proxy->command20(status, flag);
}

void MRecAcqCommandControl::commitPortion1(nQVAPALS100::tStatus& status, bool flag) {
    proxy->command21(status, flag);
}

void MRecAcqCommandControl::commitPortion2(nQVAPALS100::tStatus& status, bool flag) {
    proxy->command22(status, flag);
}

void MRecAcqCommandControl::commitPortion3(nQVAPALS100::tStatus& status, bool flag) {
    proxy->command23(status, flag);
}

// Uses request 24, between portions 3 (23) and 4 (25), so request numbers do not follow portion
// numbers by one fixed offset.
void MRecAcqCommandControl::commitInitialize(nQVAPALS100::tStatus& status, bool flag) {
    proxy->command24(status, flag);
}

void MRecAcqCommandControl::commitPortion4(nQVAPALS100::tStatus& status, bool flag) {
    proxy->command25(status, flag);
}

void MRecAcqCommandControl::commitPortion5(nQVAPALS100::tStatus& status, bool flag) {
    proxy->command26(status, flag);
}

void MRecAcqCommandControl::start(nQVAPALS100::tStatus& status) {
    proxy->command27(status);
}

void MRecAcqCommandControl::stop(nQVAPALS100::tStatus& status) {
    proxy->command28(status);
}

void MRecAcqCommandControl::abort(nQVAPALS100::tStatus& status) {
    proxy->command29(status);
}

void MRecAcqCommandControl::requestRecordProgress(nQVAPALS100::tStatus& status) {
    // No output is passed, so the caller gets nothing back but the status.
    proxy->command2A(status);
}

void MRecAcqCommandControl::submitRecordRequest(const qvmrecacq::RecordRequestCommand& request,
                                                nQVAPALS100::tStatus& status) {
    proxy->command2B(&request, status);
}

void MRecAcqCommandControl::readDataOverflow(bool& overflow, nQVAPALS100::tStatus& status) {
    readFlag(overflow, status, [&](std::uint8_t* byte) { proxy->command2C(byte, status); });
}

void MRecAcqCommandControl::readEngineFlag(bool& flag, nQVAPALS100::tStatus& status) {
    readFlag(flag, status, [&](std::uint8_t* byte) { proxy->command2D(byte, status); });
}

} // namespace qvK47API
