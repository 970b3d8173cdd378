/*
 * Carries a driver session's attribute accesses, state changes and fetches to the device library
 * through a table of C functions, and turns the outcome into an IVI status. A typical method
 * starts a fresh status record, calls the table with the session's handle and passes the record to
 * answer(). Since device functions skip their work on a record that holds an error, calls are
 * chained without a test in between. open() must come first: it stores the IVI session and the
 * names that a later reopen uses again. A handle of 0 means that no device session is open.
 */
#include "TarvexSDI/DeviceBridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexCommon/messageText.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "TarvexSDI/BridgeErrors.h"
#include "TarvexSDI/ErrorConversion.h"
#include "TarvexSDI/SessionErrors.h"
#include "TarvexSDI/TextEncoding.h"
#include "qvslid/ValueConverters.h"
#include "support/errorPayload.h"
#include "support/exception.h"
#include "support/utf8.h"

namespace tarvexsdi {

namespace {

using qverr::ScopedStatus;

// Size in bytes of the buffers for the "Noise" and "MemorySize" texts of the driver setup.
constexpr ViInt32 kDriverSetupValueSize = 256;
// Channel argument for settings that belong to no single channel: the fetch settings, the
// acquisition status and the simulation's values.
constexpr const char* kSessionWide = "";
// Option of the peekDesired reads; the plain attribute reads pass 0 instead.
constexpr ViInt32 kDesiredValue = 1;

// A quiet read's answer: the refusal's (negative) code, else 0.
ViStatus peeked(const ScopedStatus& status) noexcept {
    // Warnings (positive codes) are dropped here, and the record ends with the caller's scope
    // without passing through convertStatus.
    return status.code() < 0 ? status.code() : VI_SUCCESS;
}

// An engine or bridge status taken into a record (nothing for 0).
void takeStatus(qverr_Status* status, ViStatus code) noexcept {
    // Positive codes are handed on too, so a warning is not filtered out at this point.
    if (code != 0)
        qverr_Status_setCode(status, code);
}

// The one bitfile check: only a regular file will do.
bool isRegularFile(const char* path) noexcept {
    // stat follows symbolic links, so a link to a regular file passes while a directory does not.
    // The null test has to come first.
    struct stat info {};
    return path != nullptr && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Attaches the path to the error as a usage string, but only when setting the code reports true. A
// null path is shown as an empty text.
void raiseBitfileMissing(const char* path, qverr_Status* status) noexcept {
    if (qverr_Status_setCodeWithConstant(status, kErrorBitfileMissing,
                                         QVERR_SITE(kErrorBitfileMissing), nullptr)) {
        static_cast<void>(qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status)
                              .addUsageString(kUsageTypeFilePath, path ? path : ""));
    }
}

// The simulation's noise in percent of the signal: a finite number, the
// whole text.
bool parseNoisePercent(const char* text, double& percent) noexcept {
    // from_chars ignores the locale and takes no leading blank or plus sign. "2.5" passes; "2.5%"
    // stops before the end and is refused; "inf" and "nan" do parse, which is why isfinite is
    // tested as well.
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, percent);
    return error == std::errc() && at == end && std::isfinite(percent);
}

// Used by fetch() when the pointer lists do not cover the waveforms the device announced.
void raiseInternal(qverr_Status* status) noexcept {
    const ViStatus code = qverr::kErrorInternal;
    qverr_Status_setCodeWithConstant(status, code, QVERR_SITE(code), nullptr);
}

} // namespace

// Only takes the function table; the device session comes with open().
tSDI::tSDI(const DeviceApi& device) noexcept : m_device(device) {}

// The status of this close is lost, so a caller who needs it calls close() first. The second close
// then finds both handles 0 and leaves the device alone.
tSDI::~tSDI() { close(); }

// Pattern of the setters: a fresh record, one device call, then answer(). Any nonzero ViBoolean
// reaches the device as true.
ViStatus tSDI::setAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean value) {
    ScopedStatus status;
    m_device.SetAttributeBoolean(m_handle, channel, id, value != 0, status.get());
    return answer(status.get());
}

ViStatus tSDI::getAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean* value) {
    // Option 0 is the plain read, so both kinds of read share one path.
    return getAttributeWithOptionsViBoolean(channel, id, 0, value);
}

ViStatus tSDI::setAttributeViInt32(ViConstString channel, ViAttr id, ViInt32 value) {
    ScopedStatus status;
    m_device.SetAttributeInt32(m_handle, channel, id, value, status.get());
    return answer(status.get());
}

ViStatus tSDI::getAttributeViInt32(ViConstString channel, ViAttr id, ViInt32* value) {
    return getAttributeWithOptionsViInt32(channel, id, 0, value);
}

ViStatus tSDI::setAttributeViInt64(ViConstString channel, ViAttr id, ViInt64 value) {
    ScopedStatus status;
    m_device.SetAttributeInt64(m_handle, channel, id, value, status.get());
    return answer(status.get());
}

ViStatus tSDI::getAttributeViInt64(ViConstString channel, ViAttr id, ViInt64* value) {
    return getAttributeWithOptionsViInt64(channel, id, 0, value);
}

ViStatus tSDI::setAttributeViReal64(ViConstString channel, ViAttr id, ViReal64 value) {
    ScopedStatus status;
    m_device.SetAttributeDouble(m_handle, channel, id, value, status.get());
    return answer(status.get());
}

ViStatus tSDI::getAttributeViReal64(ViConstString channel, ViAttr id, ViReal64* value) {
    return getAttributeWithOptionsViReal64(channel, id, 0, value);
}

ViStatus tSDI::setAttributeViString(ViConstString channel, ViAttr id, ViConstString value) {
    ScopedStatus status;
    // The device takes UTF-8, while the engine's texts are in the locale's multibyte form.
    qvhtl::String utf8;
    qvsstutf8::mbsToUtf8(value, utf8, status.get());
    // Sees a failed conversion in the record and does nothing.
    m_device.SetAttributeString(m_handle, channel, id, utf8.c_str(), status.get());
    return answer(status.get());
}

ViStatus tSDI::getAttributeViString(ViConstString channel, ViAttr id,
                                    tarvexcommon::StringStoreCallback store) {
    // With option 0 the text goes to the store callback, so the buffer arguments are unused and
    // stay 0 and null.
    return getAttributeWithOptionsViString(channel, id, 0, 0, nullptr, store);
}

ViStatus tSDI::getAttributeViSession(ViConstString channel, ViAttr id, ViSession* value) {
    return getAttributeWithOptionsViSession(channel, id, 0, value);
}

ViStatus tSDI::resetAttribute(ViConstString channel, ViAttr id) {
    ScopedStatus status;
    m_device.ResetAttribute(m_handle, channel, id, status.get());
    return answer(status.get());
}

ViStatus tSDI::getAttributeWithOptionsViInt32(ViConstString channel, ViAttr id, ViInt32 options,
                                              ViInt32* value) {
    ScopedStatus status;
    // Seeded with the caller's value, so a refused read that writes nothing leaves it as it was: a
    // 7 goes in and the same 7 is written back. A null pointer is allowed and drops the result.
    std::int32_t local = value ? *value : 0;
    m_device.GetAttributeWithOptionsInt32(m_handle, channel, id, options, &local, status.get());
    if (value)
        *value = local;
    return answer(status.get());
}

ViStatus tSDI::getAttributeWithOptionsViInt64(ViConstString channel, ViAttr id, ViInt32 options,
                                              ViInt64* value) {
    ScopedStatus status;
    std::int64_t local = value ? *value : 0;
    m_device.GetAttributeWithOptionsInt64(m_handle, channel, id, options, &local, status.get());
    if (value)
        *value = local;
    return answer(status.get());
}

ViStatus tSDI::getAttributeWithOptionsViReal64(ViConstString channel, ViAttr id, ViInt32 options,
                                               ViReal64* value) {
    ScopedStatus status;
    m_device.GetAttributeWithOptionsDouble(m_handle, channel, id, options, value, status.get());
    return answer(status.get());
}

ViStatus tSDI::getAttributeWithOptionsViString(ViConstString channel, ViAttr id, ViInt32 options,
                                               ViInt32 bufferSize, ViChar buffer[],
                                               tarvexcommon::StringStoreCallback store) {
    ScopedStatus status;
    // First of two calls: without a buffer the device only tells the size the UTF-8 text needs,
    // terminator included.
    const std::int32_t size =
        m_device.GetAttributeWithOptionsString(m_handle, channel, id, options, nullptr, 0,
                                               status.get());
    qvhtl::String converted;
    if (status.code() >= 0) {
        std::string utf8;
        try {
            // At least one byte, so a size of 0 or less neither wraps to a huge length nor leaves
            // the text without a terminator.
            utf8.assign(static_cast<std::size_t>(std::max(size, 1)), '\0');
        } catch (...) {
            qverr_Status_setCodeWithConstant(status.get(), kErrorMemoryFull,
                                             QVERR_SITE(kErrorMemoryFull), nullptr);
        }
        if (status.code() >= 0) {
            // The second call fills the buffer, and the text is then converted to the locale's
            // form. That can change its length, so the size given to the caller is taken from the
            // converted text.
            m_device.GetAttributeWithOptionsString(m_handle, channel, id, options, utf8.data(),
                                                   utf8.size(),
                                                   status.get());
            utf8ToMultibyte(utf8.c_str(), converted, status.get());
        }
    }
    if (status.code() < 0)
        return answer(status.get());
    // Reads with options copy into the caller's buffer; the plain read below goes through the
    // store callback.
    if (options != 0) {
        const ViInt32 needed = static_cast<ViInt32>(converted.size()) + 1;
        // A size of 0 or less copies nothing (there is no last byte to end).
        if (buffer && bufferSize > 0) {
            // Example: "abc" needs 4 bytes. With a bufferSize of 3, three characters are copied,
            // the last is overwritten by the terminator, the caller gets "ab" and the method
            // returns 4. With 4 or more the whole text fits and the status is returned.
            const ViInt32 copied = std::min(needed, bufferSize);
            std::strncpy(buffer, converted.c_str(), static_cast<std::size_t>(copied));
            buffer[copied - 1] = '\0';
        }
        if (bufferSize < needed)
            return needed;
        return answer(status.get());
    }
    if (store)
        takeStatus(status.get(), store(m_vi, id, converted.c_str()));
    return answer(status.get());
}

ViStatus tSDI::getAttributeWithOptionsViBoolean(ViConstString channel, ViAttr id,
                                                ViInt32 options, ViBoolean* value) {
    ScopedStatus status;
    // The device writes a one-byte bool, so the ViBoolean cannot be passed directly. After a
    // refused read the old value comes back normalised: a 5 becomes VI_TRUE.
    bool local = value && *value != 0;
    m_device.GetAttributeWithOptionsBoolean(m_handle, channel, id, options, &local,
                                            status.get());
    if (value)
        *value = local ? VI_TRUE : VI_FALSE;
    return answer(status.get());
}

// Reads without going through answer(), so a refusal is only a return code to the caller. The
// local starts at 0 and is stored in any case: a refusal that writes nothing yields 0, not the
// caller's old value. VALUE must not be null.
ViStatus tSDI::peekDesired(ViConstString channel, ViAttr id, ViInt32* value) {
    ScopedStatus status;
    std::int32_t local = 0;
    m_device.GetAttributeWithOptionsInt32(m_handle, channel, id, kDesiredValue, &local,
                                          status.get());
    *value = local;
    return peeked(status);
}

ViStatus tSDI::peekDesired(ViConstString channel, ViAttr id, ViInt64* value) {
    ScopedStatus status;
    std::int64_t local = 0;
    m_device.GetAttributeWithOptionsInt64(m_handle, channel, id, kDesiredValue, &local,
                                          status.get());
    *value = local;
    return peeked(status);
}

// Unlike the other overloads this one hands VALUE straight to the device, so nothing resets it to
// 0 before the read.
ViStatus tSDI::peekDesired(ViConstString channel, ViAttr id, ViReal64* value) {
    ScopedStatus status;
    m_device.GetAttributeWithOptionsDouble(m_handle, channel, id, kDesiredValue, value,
                                           status.get());
    return peeked(status);
}

ViStatus tSDI::peekDesired(ViConstString channel, ViAttr id, ViBoolean* value) {
    ScopedStatus status;
    bool local = false;
    m_device.GetAttributeWithOptionsBoolean(m_handle, channel, id, kDesiredValue, &local,
                                            status.get());
    *value = local ? VI_TRUE : VI_FALSE;
    return peeked(status);
}

// Keeps the three names for later reopens. The bitfile path is not kept; reopenWith() reads it
// again from the session's attribute.
ViStatus tSDI::open(ViSession vi, ViConstString resourceName, ViConstString deviceResourceName,
                    ViConstString driverDeviceName, ViConstString bitfilePath) {
    ScopedStatus status;
    // Set before anything else, because the product code, the driver setup and the error
    // conversion below all go through this session.
    m_vi = vi;
    m_resourceName.assign(resourceName, status.get());
    m_deviceResourceName.assign(deviceResourceName, status.get());
    m_driverDeviceName.assign(driverDeviceName, status.get());
    openDeviceSession(false, bitfilePath, status.get());
    // A self-calibration's open after its close.
    m_notReopened = m_handle == 0;
    return convertStatus(m_vi, status.get());
}

// Opens the real or the simulated device and leaves its handle in m_handle. It does not close an
// earlier session, so callers arrive with m_handle 0. A record that already holds an error makes
// it do nothing.
void tSDI::openDeviceSession(bool download, const char* bitfilePath,
                             qverr_Status* status) noexcept {
    if (status->code < 0)
        return;
    ViInt32 productCode = 0;
    // Any nonzero result is recorded, but only a negative one stops the open.
    const ViStatus read =
        Ivi_GetAttributeViInt32(m_vi, VI_NULL, TARVEX_ATTR_PRODUCT_CODE, 0, &productCode);
    if (read != 0)
        qverr_Status_setCodeWithContext(status, read, QVERR_SITE(read), nullptr);
    if (status->code < 0)
        return;

    // The simulated open needs neither a bitfile nor a download, so both arguments are ignored in
    // this branch.
    if (Ivi_Simulating(m_vi)) {
        // The simulation's DriverSetup values are read whole before the
        // device opens: a value that is not one is refused, not half taken.
        char noise[kDriverSetupValueSize] = "";
        // Both buffers start empty, and an empty value later skips both the check and the write,
        // leaving the simulation's own setting in place.
        char memory[kDriverSetupValueSize] = "";
        double percent = 0.0;
        std::uint64_t bytes = 0;
        takeStatus(status, tarvexcommon::getDriverSetupOption(m_vi, "Noise", sizeof noise, noise));
        if (status->code >= 0 && noise[0] != '\0' && !parseNoisePercent(noise, percent))
            qvslid::raiseBadOptionValue(status, "Noise", noise);
        if (status->code >= 0)
            takeStatus(status,
                       tarvexcommon::getDriverSetupOption(m_vi, "MemorySize", sizeof memory, memory));
        // The attribute is a signed 64-bit number, so 9223372036854775807 is the largest size
        // accepted; one more would turn negative in the cast below.
        if (status->code >= 0 && memory[0] != '\0' &&
            (!qvslid::tryParseUInt64(memory, bytes) ||
             bytes > static_cast<std::uint64_t>(std::numeric_limits<ViInt64>::max())))
            qvslid::raiseBadOptionValue(status, "MemorySize", memory);
        if (status->code < 0)
            return;
        m_device.OpenSimulatedSession(m_resourceName.c_str(), m_deviceResourceName.c_str(),
                                      productCode, &m_handle, m_vi, status);
        if (status->code < 0)
            return;
        // The option is in percent, the attribute a fraction: "5" is written as 0.05. These writes
        // need the handle from the open above. If one fails the handle stays set, so close() still
        // ends the session.
        if (noise[0] != '\0')
            takeStatus(status, setAttributeViReal64(kSessionWide, TARVEX_ATTR_SIMULATION_NOISE,
                                                    percent / 100.0));
        if (status->code >= 0 && memory[0] != '\0')
            takeStatus(status, setAttributeViInt64(kSessionWide,
                                                   TARVEX_ATTR_SIMULATION_ONBOARD_MEMORY_SIZE,
                                                   static_cast<ViInt64>(bytes)));
        return;
    }

    // Checked before the device is asked, so the error can name the path.
    if (!isRegularFile(bitfilePath)) {
        raiseBitfileMissing(bitfilePath, status);
        return;
    }
    m_device.OpenSession(m_resourceName.c_str(), m_deviceResourceName.c_str(),
                         m_driverDeviceName.c_str(), bitfilePath, download, productCode,
                         &m_handle, m_vi, status);
    if (download && status->code < 0) {
        // The device may come up from the bitfile it already holds; the
        // caller still learns that the download failed.
        ScopedStatus retry;
        // Needs a record of its own, since the device would skip the call on the failed one. When
        // the retry succeeds, m_handle is valid although STATUS still holds the download's error;
        // its own failure is not reported.
        m_device.OpenSession(m_resourceName.c_str(), m_deviceResourceName.c_str(),
                             m_driverDeviceName.c_str(), bitfilePath, false, productCode, &m_handle,
                             m_vi, retry.get());
    }
}

// Does nothing when the record holds an error, and then the handle stays open.
void tSDI::closeDeviceSession(qverr_Status* status) noexcept {
    if (status->code < 0 || m_handle == 0)
        return;
    // A process forked at any point of the close finds the handle in one of
    // the two, and its own close finishes what this one began.
    m_closing = m_handle;
    // Keeps the compiler from moving the store of 0 to m_handle ahead of the copy to m_closing;
    // otherwise a fork in between could find the handle in neither.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    m_handle = 0;
    m_device.CloseSession(m_closing, status);
    // Cleared even when the device refuses the close, so it is not tried a second time.
    m_closing = 0;
}

// Acts only in a process that was forked while closeDeviceSession() was running; otherwise
// m_closing is 0 here.
void tSDI::finishInheritedClose(qverr_Status* status) noexcept {
    if (status->code < 0 || m_closing == 0)
        return;
    // A separate record, so that the one harmless refusal can be left out and other results copied
    // to the caller's.
    ScopedStatus closing;
    m_device.CloseSession(m_closing, closing.get());
    // Unknown there: the parent's thread had closed it before the fork.
    if (closing.code() != tarvexsdi::kErrorNoSessionObject)
        qverr_Status_copy(status, closing.get());
    m_closing = 0;
}

ViStatus tSDI::close() {
    ScopedStatus status;
    finishInheritedClose(status.get());
    closeDeviceSession(status.get());
    // After a deliberate close a missing session is reported as such, not with the message about a
    // failed reopen.
    m_notReopened = false;
    return answer(status.get());
}

// Closes the device session and opens it again with the names kept by open(). The steps share one
// record: if the bitfile path cannot be read, the old session is neither closed nor replaced, and
// if the close fails, no open follows.
ViStatus tSDI::reopenWith(bool download) noexcept {
    ScopedStatus status;
    qvhtl::String bitfilePath;
    takeStatus(status.get(),
               tarvexcommon::getAttributeString(m_vi, VI_NULL, TARVEX_ATTR_FPGA_BITFILE_PATH, 0,
                                                bitfilePath, getAttributeViStringWithOptions));
    closeDeviceSession(status.get());
    openDeviceSession(download, bitfilePath.c_str(), status.get());
    // Only the reopen without a download releases the routes. After a failed open the record holds
    // the error and the device skips the call.
    if (!download)
        m_device.ReleaseAllRoutes(m_handle, status.get());
    // Stays false when the old session was kept or when the retry without a download came up.
    m_notReopened = m_handle == 0;
    // Converted directly, not through answer(), so the open's own error is reported and not
    // replaced by the message about a missing device.
    return convertStatus(m_vi, status.get());
}

// Last step of most calls. The special message needs all three conditions, so other errors of a
// session that failed to reopen keep their own text.
ViStatus tSDI::answer(qverr_Status* status) noexcept {
    // The device knows no handle 0: the user learns what happened instead,
    // and what brings the device back.
    if (m_handle == 0 && m_notReopened && status->code == kErrorNoSessionObject)
        return tarvexcommon::errorWithMessage(m_vi, kErrorNoSessionObject,
                                              kMessageDeviceNotReopened);
    return convertStatus(m_vi, status);
}

ViStatus tSDI::reopen() { return reopenWith(false); }

ViStatus tSDI::reopenWithDownload() { return reopenWith(true); }

// The four state changes differ only in the device function. Without an open session they pass
// handle 0 on, and answer() words the refusal.
#define TARVEX_BRIDGE_STATE_CHANGE(operation, Function)                                            \
    ViStatus tSDI::operation() {                                                                   \
        ScopedStatus status;                                                                       \
        m_device.Function(m_handle, status.get());                                                 \
        return answer(status.get());                                                  \
    }
TARVEX_BRIDGE_STATE_CHANGE(abort, Abort)
TARVEX_BRIDGE_STATE_CHANGE(commit, Commit)
TARVEX_BRIDGE_STATE_CHANGE(uncommit, Uncommit)
TARVEX_BRIDGE_STATE_CHANGE(initiate, Initiate)
#undef TARVEX_BRIDGE_STATE_CHANGE

ViStatus tSDI::acquisitionStatus(ViInt32* value) {
    ScopedStatus status;
    // Seeded like the attribute reads, so a refused read leaves the caller's value alone.
    std::int32_t local = value ? *value : 0;
    m_device.GetAttributeInt32(m_handle, kSessionWide, kDeviceAcquisitionStatus, &local,
                               status.get());
    if (value)
        *value = local;
    return answer(status.get());
}

ViStatus tSDI::getSessionState(ViInt32* state) {
    ScopedStatus status;
    std::int32_t local = state ? *state : 0;
    m_device.GetSessionState(m_handle, &local, status.get());
    if (state)
        *state = local;
    return answer(status.get());
}

// Example: -1 arrives at the device as 4294967295.
ViStatus tSDI::sendSoftwareTriggerEdge(ViInt32 which) {
    ScopedStatus status;
    // A negative edge becomes one the device refuses (above 3).
    m_device.SendSoftwareTriggerEdge(m_handle, static_cast<std::uint32_t>(which), status.get());
    return answer(status.get());
}

ViStatus tSDI::writeCableSenseSignalEnable(ViBoolean enable) {
    ScopedStatus status;
    m_device.WriteCableSenseSignalEnable(m_handle, enable != 0, status.get());
    return answer(status.get());
}

ViStatus tSDI::getStartTimestampInformation(ViUInt32* fractionLow, ViUInt32* fractionHigh,
                                            ViUInt32* secondsLow, ViUInt32* secondsHigh,
                                            ViReal64* deviceTime) {
    ScopedStatus status;
    // The order must match the device function's parameters, since the locals are passed by index
    // below. Each of these four outputs may be null.
    ViUInt32* outs[] = {fractionLow, fractionHigh, secondsLow, secondsHigh};
    std::uint32_t locals[4];
    // Seeded from the caller's values, so outputs the device does not write come back unchanged.
    for (int i = 0; i < 4; ++i)
        locals[i] = outs[i] ? *outs[i] : 0;
    m_device.GetStartTimestampInformation(m_handle, &locals[0], &locals[1], &locals[2],
                                          &locals[3], deviceTime, status.get());
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = locals[i];
    return answer(status.get());
}

ViStatus tSDI::getAttributeWithOptionsViSession(ViConstString, ViAttr, ViInt32, ViSession*) {
    return VI_SUCCESS;
}

// Reorders the user's buffers from the order of the channel list to ascending channel order, one
// group of COUNT waveforms after another. Example: indices {2, 0} and 4 waveforms give the entries
// 1, 0, 3, 2. DATA and INFO stay parallel. The indices must be distinct, because the search stops
// at the first match.
void buildFetchPointers(const std::uint32_t* indices, std::size_t count,
                        std::uint64_t waveformCount, void* const dataPointers[],
                        void* infoRecords, std::vector<std::uint64_t>& data,
                        std::vector<void*>& info, qverr_Status* status) noexcept {
    data.clear();
    info.clear();
    // A count of 0 has to leave here, since the loop below advances by it and would never end.
    if (status->code < 0 || count == 0)
        return;
    try {
        std::vector<std::uint32_t> ascending(indices, indices + count);
        std::sort(ascending.begin(), ascending.end());
        auto* records = static_cast<unsigned char*>(infoRecords);
        for (std::uint64_t first = 0; first < waveformCount; first += count) {
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t n = static_cast<std::size_t>(
                    std::find(indices, indices + count, ascending[k]) - indices);
                // Position in the user's arrays. With indices {2, 0} and 3 waveforms the second
                // group starts at entry 3, which is past the end: the lists stop at 2 entries, and
                // fetch() sees the mismatch.
                const std::uint64_t entry = first + n;
                // Neither array may reach past the W waveforms of the fetch.
                if (first + k >= waveformCount || entry >= waveformCount)
                    return;
                data.push_back(reinterpret_cast<std::uintptr_t>(dataPointers[entry]));
                // Byte offset into the packed records: entry 3 starts at byte 192.
                info.push_back(records + entry * kWaveformInfoSize);
            }
        }
    } catch (...) {
        // The function is noexcept, so a failed allocation has to become a status here. The lists
        // may be partly filled, but the error keeps the device from using them.
        qverr_Status_setCodeWithConstant(status, kErrorMemoryFull, QVERR_SITE(kErrorMemoryFull),
                                         nullptr);
    }
}

// Resolves the channel list to indices, writes the two fetch settings, asks how many waveforms
// they give, lines the user's buffers up with them and fetches. After a success the new settings
// stay in the device.
ViStatus tSDI::fetch(ViConstString channelList, ViInt32 sampleCount, ViInt32 fetchValue,
                     void* const dataPointers[], void* infoRecords, ViReal64 timeoutSeconds) {
    ScopedStatus status;
    std::vector<std::uint32_t> indices;
    {
        // The inner block ends the parser before the device calls; only the indices are used
        // afterwards.
        tarvexcommon::tScopeChannelParser parser(m_vi, m_resourceName.c_str(), status.get());
        if (status.code() < 0)
            return answer(status.get());
        // A list the parser refuses returns its code as it came, before any device setting is
        // touched.
        const ViStatus parsed = parser.setList(channelList);
        if (parsed < 0)
            return parsed;
        parser.getIndices(indices, status.get());
    }
    // The device keeps a sample count or fetch value it refuses, and every
    // later waveform count (so every later fetch) would fail on it: a failed
    // fetch puts the values it found back.
    std::int64_t previousSampleCount = 0;
    std::int32_t previousFetchValue = 0;
    m_device.GetAttributeInt64(m_handle, kSessionWide, kDeviceFetchSampleCount,
                               &previousSampleCount, status.get());
    m_device.GetAttributeInt32(m_handle, kSessionWide, kDeviceFetchValue, &previousFetchValue,
                               status.get());
    // True only when both old values were read. Otherwise nothing is written below, and a restore
    // would put the initial zeros into the device.
    const bool writing = status.code() >= 0;
    std::int64_t waveformCount = 0;
    m_device.SetAttributeInt64(m_handle, kSessionWide, kDeviceFetchSampleCount, sampleCount,
                               status.get());
    m_device.SetAttributeInt32(m_handle, kSessionWide, kDeviceFetchValue, fetchValue,
                               status.get());
    // Read after both writes, because the count depends on the settings just made.
    m_device.GetAttributeInt64(m_handle, kSessionWide, kDeviceFetchWaveformCount,
                               &waveformCount, status.get());
    std::vector<std::uint64_t> data;
    std::vector<void*> info;
    // A negative count becomes 0; cast directly, -1 would be 18446744073709551615.
    const std::uint64_t expected = waveformCount > 0 ? static_cast<std::uint64_t>(waveformCount) : 0;
    buildFetchPointers(indices.data(), indices.size(), expected, dataPointers, infoRecords, data,
                       info, status.get());
    // The device writes W waveforms through the arrays: never hand it fewer.
    if (status.code() >= 0 && data.size() != expected)
        raiseInternal(status.get());
    m_device.Fetch(m_handle, data.data(), info.data(), timeoutSeconds, status.get());
    // Covers every failure after the reads, a timeout of the fetch included. The restore uses its
    // own record because the device would skip writes on the failed one, and the caller gets the
    // fetch's error, not the restore's.
    if (writing && status.code() < 0) {
        ScopedStatus restore;
        m_device.SetAttributeInt64(m_handle, kSessionWide, kDeviceFetchSampleCount,
                                   previousSampleCount, restore.get());
        m_device.SetAttributeInt32(m_handle, kSessionWide, kDeviceFetchValue, previousFetchValue,
                                   restore.get());
    }
    return answer(status.get());
}

} // namespace tarvexsdi
