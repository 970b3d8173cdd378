// The generic scope driver: one object per IVI session, implementing every
// scope operation that can be expressed as IVI attribute traffic. The
// operations that need the device stay pure; the family's driver session
// object derives from this class and supplies them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TarvexCommon/APIAttributeMap.h"
#include "TarvexCommon/FetchSettingsAside.h"
#include "TarvexCommon/SessionChangeMark.h"
#include "TarvexCommon/TarvexBase.h"
#include "TarvexCommon/configureHelpers.h"
#include "measurement/measSettings.h"

class measLib;
class measArray;

namespace tarvex_wrapper {
class TarvexLibrary;
}
namespace ivi_wrapper {
class IVILibrary;
}
namespace tarvexautosetup {
class AutoSetup;
}

namespace tarvexcommon {

class AttributeHandlerInterface;

/// Identifies the data now held in a channel's first measurement array. The
/// record number and offset keep the attributes' 64 bits: cut to 32 bits, two
/// places 2^32 apart would pass for the same data.
struct tChannelMeasurementRecord {
    std::int32_t channelIndex; ///< -1: the array holds no fetched data
    std::int64_t recordNumber;
    std::int32_t relativeTo;
    std::int64_t offset;
    std::int32_t sampleCount;

    bool operator==(const tChannelMeasurementRecord&) const = default;
};

/// A channel's measurement attributes as last read from the engine, and the
/// session's settings generation they were read at (0: none read).
struct tLoadedMeasurementSettings {
    tLoadedMeasurementSettings() noexcept { settings.init(); }

    std::uint64_t generation = 0;
    /// Everything but the hysteresis, which follows the vertical range.
    measSettings settings;
    double hysteresisPercent = 0.0;
};

class cTarvexBasicImpl : public cTarvexBase {
public:
    cTarvexBasicImpl() noexcept = default;
    cTarvexBasicImpl(const cTarvexBasicImpl&) = delete;
    cTarvexBasicImpl& operator=(const cTarvexBasicImpl&) = delete;
    /// Frees the measurement libraries, then their arrays, then the
    /// measurement records, the automatic setup and its two function tables;
    /// the attribute objects go last.
    ~cTarvexBasicImpl() override;

    // Every operation but the pure ones. Bodies: the unsupported answers and
    // the driver's own (calGetFREeprom, addAttributeObject) in
    // TarvexBasicImpl.cpp, the others in the source of their group.
#define TARVEX_BASIC_DECLARE(group, result, name, params, args)                                    \
    TARVEX_BASIC_DECLARE_##group(result, name, params)
#define TARVEX_BASIC_DECLARE_PURE(result, name, params)
#define TARVEX_BASIC_DECLARE_OVERRIDE(result, name, params) result name params override;
#define TARVEX_BASIC_DECLARE_UNSUPPORTED TARVEX_BASIC_DECLARE_OVERRIDE
#define TARVEX_BASIC_DECLARE_SILENT TARVEX_BASIC_DECLARE_OVERRIDE
#define TARVEX_BASIC_DECLARE_CONFIG_LIST TARVEX_BASIC_DECLARE_OVERRIDE
#define TARVEX_BASIC_DECLARE_BASIC TARVEX_BASIC_DECLARE_OVERRIDE
#define TARVEX_BASIC_DECLARE_CONFIGURE TARVEX_BASIC_DECLARE_OVERRIDE
#define TARVEX_BASIC_DECLARE_ATTRIBUTES TARVEX_BASIC_DECLARE_OVERRIDE
#define TARVEX_BASIC_DECLARE_FETCH TARVEX_BASIC_DECLARE_OVERRIDE
#define TARVEX_BASIC_DECLARE_MEASURE TARVEX_BASIC_DECLARE_OVERRIDE
#define TARVEX_BASIC_DECLARE_AUTOSETUP TARVEX_BASIC_DECLARE_OVERRIDE
    TARVEX_SCOPE_OPERATIONS(TARVEX_BASIC_DECLARE)
#undef TARVEX_BASIC_DECLARE
#undef TARVEX_BASIC_DECLARE_PURE
#undef TARVEX_BASIC_DECLARE_OVERRIDE
#undef TARVEX_BASIC_DECLARE_UNSUPPORTED
#undef TARVEX_BASIC_DECLARE_SILENT
#undef TARVEX_BASIC_DECLARE_CONFIG_LIST
#undef TARVEX_BASIC_DECLARE_BASIC
#undef TARVEX_BASIC_DECLARE_CONFIGURE
#undef TARVEX_BASIC_DECLARE_ATTRIBUTES
#undef TARVEX_BASIC_DECLARE_FETCH
#undef TARVEX_BASIC_DECLARE_MEASURE
#undef TARVEX_BASIC_DECLARE_AUTOSETUP

    /// The session's attribute objects (the composite callbacks look up their
    /// targets here).
    APIAttributeMap& attributeObjectMap() noexcept { return attributeObjects; }
    /// The object a session holds (TARVEX_ATTR_CPP_CLASS_PTR), for the engine's
    /// callbacks: the engine's status of the read, or the internal error
    /// recorded when the session holds none.
    static ViStatus ofSession(ViSession vi, cTarvexBasicImpl*& object) noexcept;
    /// The one channel TEXT names, by the rule of every channel list of the
    /// session (its channel parser); false for a text naming none, several
    /// or an unknown one, or before the parser exists. Leaves the error
    /// information as it was.
    bool resolveOneChannel(ViSession vi, ViConstString text, std::uint32_t& index) noexcept;
    /// Whether TEXT names two channels of the session or more by that rule;
    /// false for a text it refuses. Leaves the error information as it was.
    bool namesSeveralChannels(ViSession vi, ViConstString text) noexcept;

    /// A sample count as the count exports take it: -1 becomes the actual
    /// record length (the device's whole record, which callers size their
    /// arrays by); a count still negative is refused with 0xBFFA000F and
    /// message 3175 (recorded).
    ViStatus resolveSampleCount(ViSession vi, ViInt32& numSamples);
    /// What a read's fetch would refuse, refused (recorded) before the read
    /// enables a channel or starts an acquisition: a time-out checkReadTimeout
    /// refuses (0xBFFA0010, message 3229), a count below -1 (0xBFFA000F,
    /// 3175), a blank list (0xBFFA0020, 3066), a data type of no known size
    /// (0xBFFA0010, 3230).
    ViStatus checkReadRequest(ViSession vi, ViConstString channelList, ViReal64 timeout,
                              ViInt32 numSamples, FetchDataType dataType);
    /// What the device's fetch refuses of the session's fetch settings,
    /// refused the way the fetch refuses it (0xBFFA0010, recorded) before a
    /// read enables a channel: interleaved data or interleaved I/Q data asked
    /// for.
    ViStatus checkFetchSettings(ViSession vi);
    /// What the measurement fetch of a read would refuse before or while it
    /// measures, refused (recorded) before the read enables a channel or
    /// starts an acquisition: what checkReadRequest refuses, a function out of
    /// range or of no measurement the library files, a null result, a DDC
    /// acquisition, a relative-to of the read pointer or now, a sample count
    /// beyond 32 bits, and measurement settings of a listed channel that the
    /// measurement refuses (reference levels out of order and the like).
    ViStatus checkMeasurementRead(ViSession vi, ViConstString channelList, ViReal64 timeout,
                                  ViInt32 measFunction, const ViReal64* results);
    /// Channel c's (< channelCount) measurement settings as every measurement
    /// but the processed waveform checks them: a code of the settings check
    /// is reported as the measurement reports it (0xBFFA2002).
    ViStatus checkMeasurementSettings(ViSession vi, std::uint32_t c);
    /// The fetch settings every measurement fetch refuses: a relative-to of
    /// the read pointer or now (0xBFFA4017), and checkFetchSettings.
    ViStatus checkMeasurementFetch(ViSession vi);
    /// What an automatic setup's measurements would refuse of the session's
    /// settings, refused (recorded) before the run writes anything: the fetch
    /// settings of checkMeasurementFetch, a fetch record number other than 0
    /// or a sample count beyond 32 bits (0xBFFA0010), and any channel's
    /// measurement settings (checkMeasurementSettings). Nothing for a model
    /// the run does not know, which the run refuses itself.
    ViStatus checkAutoSetup(ViSession vi);

    /// What a read runs before it fetches: the listed channels enabled
    /// (enableReadChannels), then BETWEEN (the read's own steps between, 0
    /// when they let it go on), then the acquisition started. Refused before
    /// the acquisition runs, the read leaves the enables as they were, marks
    /// included; inside keepingSettings, so does a read refused later.
    template <class Between>
    ViStatus startRead(ViSession vi, ViConstString channelList, Between&& between) {
        ConfigureWrites writes(vi, this);
        StatusRule rule;
        rule.add(enableReadChannels(vi, channelList)) && rule.add(between()) &&
            rule.add(initiateAcquisition(vi));
        return writes.finish(rule.status());
    }
    ViStatus startRead(ViSession vi, ViConstString channelList) {
        return startRead(vi, channelList, [] { return VI_SUCCESS; });
    }
    /// A whole read (BODY: its status): refused wherever, after its
    /// acquisition too, it leaves the enables and whatever else it wrote as
    /// they were, marks included.
    template <class Body> ViStatus keepingSettings(ViSession vi, Body&& body) {
        ConfigureWrites writes(vi, this);
        return writes.finish(body());
    }

    /// The handler in attribute 1100139 as the session object keeps it; null
    /// before the family's initialisation stored it.
    AttributeHandlerInterface* knownAttributeHandler() const noexcept { return attributeHandler; }
    /// Which thread is changing the session in more than one call.
    SessionChangeMark& changeMark() noexcept { return sessionChange; }
    /// What the fetches of one measurement call know of the session: the
    /// fetch cache flag the measurement read (it holds until the next fetch,
    /// which takes it), and the channels the device has selected for
    /// fetching: the call's list as its waveform count left them (the call's
    /// own, not copied), or those a fetch selected since (none, or empty:
    /// not known; a fetch keeps it up to date).
    /// The fetch settings a running fetch or measurement set aside.
    FetchSettingsAside& fetchSettingsAside() noexcept {
        return fetchAside;
    }
    /// In a forked child: puts back the fetch settings that a thread of the
    /// parent the fork did not copy had set aside, and drops the results and
    /// the data that thread may have been renewing; 0, else the first error
    /// (what was set aside stays, to be put back at the next call).
    ViStatus putBackFetchSettingsSetAside(ViSession vi) noexcept;
    struct MeasurementFetchState {
        bool cacheFlagKnown = false;
        bool cacheInvalid = false;
        const std::vector<std::uint32_t>* listed = nullptr;
        std::vector<std::uint32_t> fetched;
        bool fetchSelected = false;
        const std::vector<std::uint32_t>* selected() const noexcept {
            return fetchSelected ? &fetched : listed;
        }
    };
    /// The memory a configuration call's ConfigureWrites borrows.
    ConfigureWrites::Spare& spareConfigureWrites() noexcept { return configureWritesSpare; }

    /// How a configuration call keeps attribute ID: found from the engine the
    /// first time, then known. False for an attribute the engine does not
    /// know (the engine's error recorded).
    bool keptAttributeRead(ViSession vi, ViAttr id, KeptAttributeRead& read) noexcept;
    /// The same when already found; false otherwise (nothing asked).
    bool knownKeptAttributeRead(ViAttr id, KeptAttributeRead& read) const noexcept;
    /// Whether NAME is a name of the engine's channel table (read once).
    bool isChannelName(ViSession vi, std::string_view name) noexcept;

    /// Called on every write of a measurement attribute (the write callbacks
    /// of measurementAttributes.h): the next measurement reads the settings
    /// from the engine again instead of using those it read before.
    void measurementSettingsChanged() noexcept { ++measurementSettingsGeneration; }

protected:
    /// Refuses a list of more than one waveform with 0xBFFA402B (recorded);
    /// else the status of counting them.
    ViStatus singleWaveform(ViSession vi, ViConstString channelList);
    /// gxGenericMultiFetch for the variants that offer only some outputs:
    /// bit i of offered (0 actual samples, 1 absolute initial X, 2 relative
    /// initial X, 3 x increment, 4 gain, 5 offset) says that output i is the
    /// caller's and must not be null; the others are neither checked nor
    /// written.
    ViStatus multiFetch(ViSession vi, ViConstString channelList, ViReal64 timeout,
                        ViInt32 numSamples, FetchDataType dataType, ViInt32 actualSamples[],
                        ViReal64 absoluteInitialX[], ViReal64 relativeInitialX[],
                        ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[], ViAddr data,
                        unsigned offered);
    /// The multi-waveform variants: fetch offset, record number and one
    /// record written first, then multiFetch without a timeout.
    ViStatus multiWaveform(ViSession vi, ViConstString channelList, ViInt32 recordNumber,
                           ViInt32 fetchOffset, ViInt32 numSamples, FetchDataType dataType,
                           ViAddr data, ViInt32 actualSamples[], ViReal64 relativeInitialX[],
                           ViReal64 xIncrement[], ViReal64 gain[], ViReal64 offset[]);

    /// The answer of an unsupported function: error information 0xBFFA0011
    /// without elaboration, and 0xBFFA0011.
    static ViStatus notSupported(ViSession vi) noexcept;

    /// The fetch of one record of channel c (the fetch record number as the
    /// session holds it) into numSamples doubles: the device fetches one
    /// record, and the number of records is as it was on every way out. This
    /// form writes the attribute 1 through the engine around fetchCore; the
    /// family's session object hands the count to its fetch instead.
    virtual ViStatus fetchMeasurementRecord(ViSession vi, std::uint32_t c, ViInt32 numSamples,
                                            ViReal64* data, ViReal64 timeout, WaveformInfo* info,
                                            MeasurementFetchState& state);
    /// What a fetch a forked child's parent thread did not finish may have
    /// left half renewed: every measurement library takes new data; the
    /// family's session object drops a fetch cache left half stored too.
    virtual void dropFetchesOfVanishedThread() noexcept;
    /// Makes channel c's first array hold the data of key (fetched when
    /// fetchData, one record, by fetchMeasurementRecord; else a placeholder of
    /// NaN samples), when it holds other data or the library asks for new
    /// data or the device said its cache is stale (cacheInvalid).
    ViStatus renewMeasurementData(ViSession vi, std::uint32_t c,
                                  const tChannelMeasurementRecord& key, bool cacheInvalid,
                                  MeasurementFetchState& state, bool fetchData, ViReal64 timeout,
                                  ViReal64 sampleRate);
    /// A 64-bit attribute read over the list into 32 bits: a value beyond
    /// them fails 0xBFFA0010 and leaves VALUE alone.
    ViStatus getInt64AsInt32(ViSession vi, ViConstString channelName, ViAttr attributeId,
                             ViInt32 options, ViInt32* value);
    /// The device session's state of a running acquisition (1 not verified,
    /// 2 verified, 4 committed, 8 running).
    static constexpr ViInt32 kSessionStateRunning = 8;
    /// True while the device session still runs the acquisition last fetched.
    bool acquisitionStillValid(ViSession vi);
    /// Index of the channel whose first library is c's reference, -1 for none.
    std::int32_t referenceChannelOf(std::uint32_t c) const noexcept;
    /// prepareFetchRecords for the record the caller just wrote to the fetch
    /// record number (its value, not read again); state carries what the
    /// call's fetches know.
    ViStatus prepareFetchRecord(ViSession vi, ViInt32 channelIndex, ViInt64 recordNumber,
                                ViInt32 measFunction, ViBoolean fetchData, ViReal64 timeout,
                                MeasurementFetchState& state);
    /// loadMeasurementSettings for channel c (< channelCount, its libraries
    /// built), named channelName.
    ViStatus loadChannelSettings(ViSession vi, ViConstString channelName, std::uint32_t c);
    /// The measurement attributes of channel c into loadedMeasurementSettings
    /// (read again only after a write of one), without the vertical range.
    ViStatus loadChannelAttributes(ViSession vi, ViConstString channelName, std::uint32_t c);
    /// The channels TEXT names by the session's channel parser; false for a
    /// blank text or one the parser refuses. Leaves the error information
    /// as it was.
    bool parseChannelsQuietly(ViSession vi, ViConstString text,
                              std::vector<std::uint32_t>& indices) noexcept;
    /// Reads one channel's measurement attributes (all but the vertical range).
    ViStatus readMeasurementAttributes(ViSession vi, ViConstString channelName, std::uint32_t c,
                                       tLoadedMeasurementSettings& loaded);

    /// Two per channel, null until the first measurement builds them; owned.
    measLib** measLibs = nullptr;
    /// Element i is the sample buffer of measLibs[i]; owned.
    measArray** measArrays = nullptr;
    /// One per channel, null until built; owned.
    tChannelMeasurementRecord* channelMeasurementRecords = nullptr;
    /// One per channel, built with the records; owned.
    tLoadedMeasurementSettings* loadedMeasurementSettings = nullptr;
    /// Counts the writes of measurement attributes; starts above every
    /// loaded generation so that the first measurement reads them.
    std::uint64_t measurementSettingsGeneration = 1;
    /// Set by the family's initialisation from the channel table it builds.
    std::uint32_t channelCount = 0;
    /// Names of the peer-to-peer streams ("P2PStreams").
    const char* p2pStreamNames = "default";
    std::uint32_t p2pStreamCount = 1;
    /// The session's attribute objects, owned.
    APIAttributeMap attributeObjects;
    /// The handler the family's initialisation stored in attribute 1100139
    /// (not owning): reads with options reach it without looking it up.
    /// Null: looked up at each read.
    AttributeHandlerInterface* attributeHandler = nullptr;
    SessionChangeMark sessionChange;
    FetchSettingsAside fetchAside;
    /// What keptAttributeRead found, by ascending id.
    std::vector<KeptAttributeRead> keptAttributeReads;
    /// The engine's channel names, once isChannelName needed them.
    std::vector<std::string> channelNames;
    /// Lent to the session's configuration calls.
    ConfigureWrites::Spare configureWritesSpare;
    /// The function tables of the main driver and the IVI engine and the
    /// automatic setup running on them: null until the first automatic
    /// setup, then kept (a table that missed a name too); owned.
    tarvex_wrapper::TarvexLibrary* tarvexLibrary = nullptr;
    ivi_wrapper::IVILibrary* iviLibrary = nullptr;
    tarvexautosetup::AutoSetup* autoSetupObject = nullptr;
    /// The libraries the function tables are loaded from (never unloaded).
    const char* mainDriverLibraryName = "libtarvex.so";
    const char* engineLibraryName = "libivi.so";
};

/// Refuses (recorded, 0xBFFA0010 and message 3229) the fetch time-outs the
/// device refuses, before anything is changed: NaN, and longer than
/// kLongestFetchTimeout. -1 waits without limit; any other value of 0 or
/// less does not wait.
ViStatus checkFetchTimeout(ViSession vi, ViReal64 timeout) noexcept;
/// A read's time-out, refused the same way: as a fetch's, and -inf, which
/// is no time a caller can mean.
ViStatus checkReadTimeout(ViSession vi, ViReal64 timeout) noexcept;

/// Pass/fail answer of a self test: result 0 and the text of message 3098
/// when passed, else 1 and the text of 3099, in the session language, cut to
/// 255 characters plus the terminator (testMessage holds 256). When the text
/// cannot be translated: error information and 0xBFFA4001, with the result
/// written and the message untouched.
ViStatus getSelfTestResult(ViSession vi, ViBoolean passed, ViInt16* testResult,
                           ViChar testMessage[]) noexcept;

/// Check callback of the simulate attribute (1050005): the simulation state
/// of a session cannot change after initialisation (0xBFFA0062 with message
/// 3089 when it simulates, 3090 when it does not).
ViStatus checkSimulateUnchanged(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                ViBoolean value);

} // namespace tarvexcommon
