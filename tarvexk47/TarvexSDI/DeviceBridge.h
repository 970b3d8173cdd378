// The device bridge: the only place where the plug-in talks to the device
// library. One per IVI session (owned by the session object; attribute
// 1100139 refers to it). Every operation makes one device call with a fresh
// status record (two or three for open and fetch) and returns that record
// converted to the IVI form, its text already stored with the engine.
//
// No lock of its own: callers hold the IVI session lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TarvexCommon/AttributeHandlerInterface.h"
#include "TarvexSDI/DeviceApi.h"
#include "support/htl.h"
#include "support/status.h"

namespace tarvexsdi {

class tSDI : public tarvexcommon::AttributeHandlerInterface {
public:
    /// A bridge without a device session, over the device library's functions
    /// (tests pass their own table; it must outlive the bridge).
    explicit tSDI(const DeviceApi& device = deviceLibrary()) noexcept;
    tSDI(const tSDI&) = delete;
    tSDI& operator=(const tSDI&) = delete;
    /// Closes a device session still open.
    ~tSDI() override;

    ViStatus setAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean value) override;
    ViStatus getAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean* value) override;
    ViStatus setAttributeViInt32(ViConstString channel, ViAttr id, ViInt32 value) override;
    ViStatus getAttributeViInt32(ViConstString channel, ViAttr id, ViInt32* value) override;
    ViStatus setAttributeViInt64(ViConstString channel, ViAttr id, ViInt64 value) override;
    ViStatus getAttributeViInt64(ViConstString channel, ViAttr id, ViInt64* value) override;
    ViStatus setAttributeViReal64(ViConstString channel, ViAttr id, ViReal64 value) override;
    ViStatus getAttributeViReal64(ViConstString channel, ViAttr id, ViReal64* value) override;
    /// The text goes to the device in UTF-8.
    ViStatus setAttributeViString(ViConstString channel, ViAttr id, ViConstString value) override;
    ViStatus getAttributeViString(ViConstString channel, ViAttr id,
                                  tarvexcommon::StringStoreCallback store) override;
    /// 0, the value untouched.
    ViStatus getAttributeViSession(ViConstString channel, ViAttr id, ViSession* value) override;
    ViStatus resetAttribute(ViConstString channel, ViAttr id) override;
    ViStatus getAttributeWithOptionsViInt32(ViConstString channel, ViAttr id, ViInt32 options,
                                            ViInt32* value) override;
    ViStatus getAttributeWithOptionsViInt64(ViConstString channel, ViAttr id, ViInt32 options,
                                            ViInt64* value) override;
    ViStatus getAttributeWithOptionsViReal64(ViConstString channel, ViAttr id, ViInt32 options,
                                             ViReal64* value) override;
    /// Options 0: the text (in the locale's form) goes to store. Other
    /// options: copied into the buffer (when given) with a terminator; a
    /// buffer smaller than needed gets the needed size as the result.
    ViStatus getAttributeWithOptionsViString(ViConstString channel, ViAttr id, ViInt32 options,
                                             ViInt32 bufferSize, ViChar buffer[],
                                             tarvexcommon::StringStoreCallback store) override;
    ViStatus getAttributeWithOptionsViBoolean(ViConstString channel, ViAttr id, ViInt32 options,
                                              ViBoolean* value) override;
    ViStatus peekDesired(ViConstString channel, ViAttr id, ViInt32* value) override;
    ViStatus peekDesired(ViConstString channel, ViAttr id, ViInt64* value) override;
    ViStatus peekDesired(ViConstString channel, ViAttr id, ViReal64* value) override;
    ViStatus peekDesired(ViConstString channel, ViAttr id, ViBoolean* value) override;

    ViStatus open(ViSession vi, ViConstString resourceName, ViConstString deviceResourceName,
                  ViConstString driverDeviceName, ViConstString bitfilePath) override;
    ViStatus abort() override;
    ViStatus reopen() override;
    ViStatus reopenWithDownload() override;
    ViStatus close() override;
    ViStatus commit() override;
    ViStatus uncommit() override;
    ViStatus initiate() override;
    ViStatus acquisitionStatus(ViInt32* status) override;
    ViStatus getSessionState(ViInt32* state) override;
    ViStatus sendSoftwareTriggerEdge(ViInt32 which) override;
    ViStatus writeCableSenseSignalEnable(ViBoolean enable) override;
    ViStatus getStartTimestampInformation(ViUInt32* fractionLow, ViUInt32* fractionHigh,
                                          ViUInt32* secondsLow, ViUInt32* secondsHigh,
                                          ViReal64* deviceTime) override;
    /// 0, the value untouched.
    ViStatus getAttributeWithOptionsViSession(ViConstString channel, ViAttr id, ViInt32 options,
                                              ViSession* value) override;
    ViStatus fetch(ViConstString channelList, ViInt32 sampleCount, ViInt32 fetchValue,
                   void* const dataPointers[], void* infoRecords,
                   ViReal64 timeoutSeconds) override;

    /// Opens the device session: a simulated one (then the DriverSetup
    /// options "Noise" and "MemorySize") or a real one from the bitfile,
    /// which must be a regular file. A failed open with download is tried
    /// once more without, and the first error stays the result even when the
    /// second attempt opened the device (whose handle is then kept).
    void openDeviceSession(bool download, const char* bitfilePath, qverr_Status* status) noexcept;
    /// Closes the device session when one is open.
    void closeDeviceSession(qverr_Status* status) noexcept;
    /// Finishes a close of the device session that a thread of the parent
    /// began in a process forked meanwhile (a reset closes and reopens it):
    /// the device may have let go of it already.
    void finishInheritedClose(qverr_Status* status) noexcept;

    /// The device session handle, 0 while none is open.
    std::uint64_t handle() const noexcept { return m_handle; }

private:
    ViStatus reopenWith(bool download) noexcept;
    // A call's result, recorded as the session's error information.
    ViStatus answer(qverr_Status* status) noexcept;

    const DeviceApi& m_device;
    std::uint64_t m_handle = 0;
    // The handle being closed, out of m_handle until the device let go of it.
    std::uint64_t m_closing = 0;
    // The last reset closed the device and could not open it again.
    bool m_notReopened = false;
    qvhtl::String m_resourceName;
    qvhtl::String m_deviceResourceName;
    qvhtl::String m_driverDeviceName;
    ViSession m_vi = 0;
};

/// Builds the pointer arrays of a fetch: for each record r while r x N is
/// below the device's waveform count W (N channels), for each channel in
/// ascending index order, entry r x N + n of the caller's arrays (n: the
/// channel's first position in the caller's list). No entry at or beyond W
/// is built. Exposed for its tests.
void buildFetchPointers(const std::uint32_t* indices, std::size_t count,
                        std::uint64_t waveformCount, void* const dataPointers[],
                        void* infoRecords, std::vector<std::uint64_t>& data,
                        std::vector<void*>& info, qverr_Status* status) noexcept;

} // namespace tarvexsdi
