// The family's driver session object: one per IVI session (private attribute
// 1100111, owning). It replaces the generic driver's operations that must
// reach the device, through the device bridge it owns, and adds the
// family's initialisation.
#pragma once

#include <cstdint>
#include <memory>

#include "TarvexCommon/CachedChannelData.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexSDI/DeviceBridge.h"
#include "TarvexSDI/ScopeSysapi.h"
#include "support/htl.h"

namespace tarvexsdi {

class tSDIBaseImpl : public tarvexcommon::cTarvexBasicImpl {
public:
    /// Takes the bridge out of the holder (left empty).
    tSDIBaseImpl(ViSession vi, ViBoolean simulating, std::unique_ptr<tSDI>& bridge) noexcept;
    /// Parsers, names and the lookup object first; the bridge (which closes
    /// the device session) after them.
    ~tSDIBaseImpl() override;

    ViStatus iviInit(ViConstRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                     ViSession vi) override;
    ViStatus iviClose(ViSession vi) override;
    ViStatus commit(ViSession vi) override;
    ViStatus uncommit(ViSession vi) override;
    ViStatus getSessionState(ViSession vi, ViInt32 reserved, ViInt32* state) override;
    ViStatus actualNumWfms(ViSession vi, ViConstString channelList, ViInt32* numWfms) override;
    ViStatus fetchCore(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                       FetchDataType dataType, ViAddr data, ViReal64 timeout,
                       WaveformInfo* waveformInfo,
                       tarvexcommon::iFetchDestination* destination) override;
    /// The number of records goes to the device for the fetch alone (the
    /// device's value exchanged for 1 and put back), not through the
    /// engine's attribute; the fetch takes what the measurement knows.
    ViStatus fetchMeasurementRecord(ViSession vi, std::uint32_t c, ViInt32 numSamples,
                                    ViReal64* data, ViReal64 timeout, WaveformInfo* info,
                                    MeasurementFetchState& state) override;
    void dropFetchesOfVanishedThread() noexcept override;
    /// A blank list: 0xBFFA0020 with message 3066; else fetchCore into the
    /// caller's arrays.
    ViStatus fetchComplex(ViSession vi, ViConstString channelList, ViReal64 timeout,
                          ViInt32 numSamples, FetchDataType dataType, ViAddr data,
                          WaveformInfo* waveformInfo) override;
    ViStatus initiateAcquisition(ViSession vi) override;
    ViStatus abort(ViSession vi) override;
    ViStatus acquisitionStatus(ViSession vi, ViInt32* status) override;
    ViStatus sendSoftwareTriggerEdge(ViSession vi, ViInt32 whichTrigger) override;
    ViStatus reset(ViSession vi) override;
    ViStatus resetDevice(ViSession vi) override;
    ViStatus selfTest(ViSession vi, ViInt16* testResult, ViChar testMessage[]) override;
    ViStatus probeCompensationSignalStart(ViSession vi) override;
    ViStatus probeCompensationSignalStop(ViSession vi) override;
    ViStatus cableSenseSignalStart(ViSession vi) override;
    ViStatus cableSenseSignalStop(ViSession vi) override;
    ViStatus calFetchDate(ViSession vi, ViInt32 which, ViInt32* year, ViInt32* month,
                          ViInt32* day) override;
    ViStatus calFetchTemperature(ViSession vi, ViInt32 which, ViReal64* temperature) override;
    ViStatus calSelfCalibrate(ViSession vi, ViConstString channelList, ViInt32 option) override;
    ViStatus getStartTimestampInformation(ViSession vi, ViUInt32* word0, ViUInt32* word1,
                                          ViUInt32* word2, ViUInt32* word3,
                                          ViReal64* seconds) override;
    ViStatus getScalingCoefficients(ViSession vi, ViConstString channelList, ViInt32 bufferSize,
                                    ViReal64 coefficientInfo[],
                                    ViInt32* numberOfCoefficientSets) override;
    ViStatus getNormalizationCoefficients(ViSession vi, ViConstString channelList,
                                          ViInt32 bufferSize, ViReal64 coefficientInfo[],
                                          ViInt32* numberOfCoefficientSets) override;
    ViStatus cachedFetch(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                         FetchDataType dataType, ViAddr data, WaveformInfo* waveformInfo) override;
    ViStatus requestPrivilege(ViSession vi, ViInt32 value) override;
    ViStatus addDriverAttributes(ViSession vi) override;
    /// The attribute state after a reset: 1050302 invalidated, then every
    /// attribute with a default or a user value reset.
    ViStatus restoreAttributeDefaults(ViSession vi) override;
    /// The input impedance of channel "0" read at initialisation.
    ViReal64 getInitialMaxInputFrequency() override { return inputImpedance; }
    tarvexcommon::tRepCapParser* getChannelParser() override { return channelParser.get(); }
    tarvexcommon::tRepCapParser* getP2PStreamParser() override { return p2pStreamParser.get(); }

    /// Opens the device session from bitfilePath, builds the channel and
    /// "P2PStreams" tables, registers the driver attributes and the bridge.
    virtual ViStatus iviInitWithExtensions(ViConstRsrc resourceName, ViBoolean idQuery,
                                           ViBoolean resetDevice, ViSession vi,
                                           ViConstString bitfilePath);

    tSDI& deviceBridge() noexcept { return *bridge; }
    /// The session's fetch cache (off until requestPrivilege turns it on).
    tarvexcommon::tCachedChannelData& fetchCache() noexcept { return cachedChannelData; }

private:
    /// 0xBFFA402E with message 3186 once an initialisation has begun to
    /// build the session; 0 before.
    ViStatus refuseSecondInit(ViSession vi) const noexcept;
    /// Reads 1100148 (or takes the value a measurement read, once); true
    /// drops the measurement results and the fetch cache.
    ViStatus refreshFetchCache(ViSession vi, MeasurementFetchState* known = nullptr) noexcept;
    /// The start of a device or cached fetch: the cache refreshed, the list
    /// given to the channel parser (returned in parser) and counted (count);
    /// a blank list or one naming no channel is 0xBFFA0020 with message 3066.
    ViStatus beginFetch(ViSession vi, ViConstString channelList,
                        tarvexcommon::tRepCapParser*& parser, std::int32_t& count,
                        MeasurementFetchState* known = nullptr) noexcept;
    /// fetchCore, with what a measurement knows (null: nothing): the cache
    /// flag it read and the channels the device has selected, which the
    /// fetch keeps up to date.
    ViStatus fetchKnowing(ViSession vi, ViConstString channelList, ViInt32 numSamples,
                          FetchDataType dataType, ViAddr data, ViReal64 timeout,
                          WaveformInfo* waveformInfo, tarvexcommon::iFetchDestination* destination,
                          MeasurementFetchState* known);
    /// Results measured on the previous acquisition no longer hold.
    void invalidateMeasurements() noexcept;
    ViStatus reopenAndReset(ViSession vi, bool download);
    ViStatus coefficients(ViSession vi, ViConstString channelList, ViInt32 bufferSize,
                          ViReal64 coefficientInfo[], ViInt32* numberOfCoefficientSets,
                          ViAttr first, ViAttr second);
    ViStatus signalUnderLock(ViSession vi, bool cableSense, ViBoolean on);

    std::unique_ptr<tSDI> bridge;
    /// An initialisation got past its argument checks (set also when it
    /// failed later: the session is then torn down, not opened again).
    bool initStarted = false;
    ViReal64 inputImpedance = 1.0e6;
    std::unique_ptr<ScopeSysapiInterface> sysapi;
    qvhtl::String resourceName;
    qvhtl::String deviceResourceName;
    qvhtl::String driverDeviceName;
    std::unique_ptr<tarvexcommon::tScopeChannelParser> channelParser;
    std::unique_ptr<tarvexcommon::tP2PStreamListParser> p2pStreamParser;
    tarvexcommon::tCachedChannelData cachedChannelData;
};

/// The bitfile path of the session: <data root>/tarvex/bitfiles/<model>/
/// followed by the DriverSetup's "QVBitfile" value, else "default.gxbitx".
/// "Bitfile", and a "QVBitfile" value that leaves the bitfile directory, are
/// refused with 0xBFFA004C naming the tag. The path is written also on error.
ViStatus buildBitfilePath(ViSession vi, qvhtl::String& path) noexcept;
/// The same with the raw status record: each step runs also after an error,
/// and the first code set wins.
void buildBitfilePath(ViSession vi, qvhtl::String& path, qverr_Status* status) noexcept;

/// Test hook: how often buildBitfilePath parsed the DriverSetup itself, where
/// no PreparedDriverSetup of the same session and text was there.
std::uint64_t bitfileParsesWherePathBuiltForTests() noexcept;

/// Parses the DriverSetup of VI for its bitfile tags now: while it lives,
/// buildBitfilePath on this thread, for VI and the same text, takes this
/// parse (and its errors) in place of its own. An initialisation makes it
/// before it takes the session table, so that a long text is not parsed
/// under it. Within one already made (an accessory's initialisation inside
/// its scope's) it does nothing.
class PreparedDriverSetup {
public:
    explicit PreparedDriverSetup(ViSession vi) noexcept;
    ~PreparedDriverSetup();
    PreparedDriverSetup(const PreparedDriverSetup&) = delete;
    PreparedDriverSetup& operator=(const PreparedDriverSetup&) = delete;

private:
    bool m_owner = false;
};

/// ViBoolean, hidden, never cached: true while the auxiliary library imports
/// or restores the session's configuration (it sets it around the change),
/// so that a child forked meanwhile refuses the session. Its write callback
/// marks the session object as changed by the writing thread; a read answers
/// true only where a change of the session (any, also one of the driver's
/// own) was left half done by a thread a forked child lacks, and then records
/// the driver's refusal of the session (0xBFFA1190 with the text saying why)
/// unless an error is recorded already.
inline constexpr ViAttr TARVEX_ATTR_CONFIGURATION_CHANGE = 1100150;

/// Creates the bridge and the session object and stores the object in
/// 1100111 (adding 1100103 and 1100105 with the product code, and 1100150).
ViStatus createSessionObjects(ViSession vi, ViInt32 productCode, ViBoolean simulating) noexcept;

/// The device functions a new session's bridge uses (tests put a fake in
/// place); null restores the device library's.
void setDeviceApiForNewSessions(const DeviceApi* device) noexcept;

} // namespace tarvexsdi
