// The family's driver session object: initialisation, device-backed
// operations and calibration facts.
#include "TarvexSDI/SessionObject.h"

#include <array>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/configureHelpers.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/messageText.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "TarvexSDI/DriverAttributeTable.h"
#include "TarvexSDI/ErrorConversion.h"
#include "TarvexSDI/SessionErrors.h"
#include "TarvexCommon/APIAttributeValues.h"
#include "measurement/measLib.h"
#include "support/utf8.h"

namespace tarvexsdi {

namespace {

using tarvexcommon::ConfigureWrites;
using tarvexcommon::errorWithMessage;
using tarvexcommon::recordError;
using tarvexcommon::StatusRule;

constexpr ViAttr kAttrFpgaBitfilePath = 1150375;
constexpr ViAttr kAttrInputImpedance = 1250103;
constexpr ViAttr kAttrProbeCompensation = 1150066;
constexpr ViAttr kAttrRangeCheck = 1050302;
constexpr ViAttr kAttrScalingA = 1150510;
constexpr ViAttr kAttrScalingB = 1150509;
constexpr ViAttr kAttrNormalizationA = 1150508;
constexpr ViAttr kAttrNormalizationB = 1150507;
constexpr IviAttrFlags kNotUserWritable = 0x10;
constexpr const char* kP2PStreams = "P2PStreams";

// A non-zero status becomes error information (an earlier error is kept).
ViStatus recorded(ViSession vi, ViStatus status) noexcept {
    // The VI_FALSE is the engine's overwrite argument and is what keeps an earlier error. Warnings
    // (positive codes) are recorded as well as errors, and the status passes through unchanged, so
    // a call can be wrapped in place.
    if (status != 0)
        Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

// "0,1,...,n-1"; empty for n <= 0.
std::string channelList(ViInt32 count) {
    std::string list;
    // A count of 1 gives "0" and a count of 3 gives "0,1,2". The comma goes before each entry but
    // the first, so none trails.
    for (ViInt32 i = 0; i < count; ++i) {
        if (i != 0)
            list += ',';
        list += std::to_string(i);
    }
    return list;
}

// The session options (kSessionOptions): no configuration document holds
// them, so a reopened device would otherwise take the driver's defaults for
// them, and refuse what the user's ones accepted (range check off).
struct KeptOption {
    ViAttr id;
    ViBoolean value;
    // Kept apart from the value, because an option can be marked as the user's while it holds the
    // same value as the default.
    bool setByUser;
};
using KeptOptions = std::array<KeptOption, std::size(kSessionOptions)>;

// Entries follow the order of kSessionOptions. A failed read returns at once and leaves the later
// entries unfilled, so kept may be used only after a success. Warnings from the reads are dropped.
ViStatus keepOptions(ViSession vi, KeptOptions& kept) noexcept {
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const ViAttr id = kSessionOptions[i];
        ViBoolean value = VI_FALSE;
        if (const ViStatus read = Ivi_GetAttributeViBoolean(vi, VI_NULL, id, 0, &value); read < 0)
            return read;
        kept[i] = {id, value, Ivi_AttributeWasSetByUser(vi, "", id) != VI_FALSE};
    }
    return VI_SUCCESS;
}

// Each option as it was kept, its set-by-user mark included: a mark the user
// had not set goes by the attribute's reset, a value by a write.
ViStatus putBackOptions(ViSession vi, tarvexcommon::cTarvexBasicImpl& session,
                        const KeptOptions& kept) noexcept {
    StatusRule rule;
    for (const KeptOption& option : kept) {
        ViBoolean value = VI_FALSE;
        if (!rule.add(Ivi_GetAttributeViBoolean(vi, VI_NULL, option.id, 0, &value)))
            break;
        const bool marked = Ivi_AttributeWasSetByUser(vi, "", option.id) != VI_FALSE;
        // Value and mark must both match for the option to be left alone. An option with the right
        // value but the wrong mark still needs work.
        if (marked == option.setByUser && value == option.value)
            continue;
        // A plain write cannot take the mark away, so the reset goes first. Example: kept as FALSE
        // and unmarked, now TRUE and marked. The reset clears the mark, then the write below sets
        // FALSE without marking it again.
        if (marked && !option.setByUser && !rule.add(session.resetAttribute(vi, "", option.id)))
            break;
        if (!rule.add(Ivi_SetAttributeViBoolean(
                vi, VI_NULL, option.id, option.setByUser ? 0 : IVI_VAL_DONT_MARK_AS_SET_BY_USER,
                option.value)))
            break;
    }
    return rule.status();
}

// Runs setting(channel name or VI_NULL, id) for each attribute of the session
// that the user may write, on each name the user set it on, until it answers
// false. False when the engine could not tell.
template <class Setting> bool forEachUserSetting(ViSession vi, Setting&& setting) noexcept {
    // True does not mean that the walk was complete: it is also the answer when the setting
    // callback stopped the walk early. Only a failing engine call gives false, and by then the
    // callback may already have run for some attributes.
    ViInt32 count = 0;
    if (Ivi_GetNumAttributes(vi, &count) != VI_SUCCESS)
        return false;
    // The engine numbers attributes from 1, so the last index is count itself.
    for (ViInt32 index = 1; index <= count; ++index) {
        ViAttr id = 0;
        IviAttrFlags flags = 0;
        ViConstString repCap = VI_NULL;
        if (Ivi_GetNthAttribute(vi, index, &id) != VI_SUCCESS ||
            Ivi_GetAttributeFlags(vi, id, &flags) != VI_SUCCESS)
            return false;
        // What the user cannot write, the driver set.
        if ((flags & (IVI_VAL_NOT_WRITABLE | IVI_VAL_NOT_USER_WRITABLE)) != 0)
            continue;
        if (Ivi_GetAttributeRepCapName(vi, id, &repCap) != VI_SUCCESS)
            return false;
        // An attribute without a repeated capability belongs to the whole session. It is asked
        // about once, under the empty name, and handed to the callback with VI_NULL as its
        // channel.
        if (repCap == VI_NULL || *repCap == '\0') {
            if (Ivi_AttributeWasSetByUser(vi, "", id) && !setting(VI_NULL, id))
                return true;
            continue;
        }
        // Copied, so that the identifier does not depend on the engine's own string during the
        // engine calls in the loop.
        const std::string identifier = repCap;
        // No count is asked for. The loop ends at the first null or empty name, which the engine
        // gives past the last entry.
        for (ViInt32 n = 1;; ++n) {
            ViConstString name = VI_NULL;
            if (Ivi_GetNthRepCapName(vi, identifier.c_str(), n, &name) != VI_SUCCESS)
                return false;
            if (name == VI_NULL || *name == '\0')
                break;
            if (Ivi_AttributeWasSetByUser(vi, name, id) && !setting(name, id))
                return true;
        }
    }
    return true;
}

// Whether the user set any attribute of the session that the user may write,
// on any channel (when the engine cannot tell: yes).
bool anyAttributeSetByUser(ViSession vi) noexcept {
    // The callback answers false on the first hit, which ends the walk early. An engine failure
    // counts as yes, so calSelfCalibrate then saves and restores the settings instead of leaving
    // the session at its defaults.
    bool any = false;
    const bool told = forEachUserSetting(vi, [&](ViConstString, ViAttr) {
        any = true;
        return false;
    });
    return any || !told;
}

// Turns range checking off for the settings the session took, some perhaps
// while it was off, without marking the option as the user's.
ViStatus suspendRangeCheck(ViSession vi) noexcept {
    ViBoolean on = VI_FALSE;
    const ViStatus read = Ivi_GetAttributeViBoolean(vi, VI_NULL, IVI_ATTR_RANGE_CHECK, 0, &on);
    // With checking already off nothing is written, and the status of the read is the result.
    // putBackOptions later restores the value that keepOptions saved.
    if (read < 0 || !on)
        return read;
    return Ivi_SetAttributeViBoolean(vi, VI_NULL, IVI_ATTR_RANGE_CHECK,
                                     IVI_VAL_DONT_MARK_AS_SET_BY_USER, VI_FALSE);
}

} // namespace

tSDIBaseImpl::tSDIBaseImpl(ViSession, ViBoolean, std::unique_ptr<tSDI>& holder) noexcept
    : bridge(std::move(holder)) {}

// The members' order gives the teardown order: parsers, names, lookup
// object, then the bridge.
tSDIBaseImpl::~tSDIBaseImpl() = default;

// The flag is set in iviInitWithExtensions once the resource name has been converted. A name that
// fails to convert therefore leaves the object open to another try, while any later failure makes
// each further initialisation end here.
ViStatus tSDIBaseImpl::refuseSecondInit(ViSession vi) const noexcept {
    // A second open would orphan the live device session, and its failure
    // would lose it: the open session is left exactly as it is.
    return initStarted ? errorWithMessage(vi, kErrorDeviceInUse, kMessageSessionAlreadyOpen) : 0;
}

ViStatus tSDIBaseImpl::iviInit(ViConstRsrc resource, ViBoolean idQuery, ViBoolean resetDev,
                               ViSession vi) {
    // Checked here too, although iviInitWithExtensions checks again, so that a refused call does
    // not first build a path and record that step's errors.
    if (const ViStatus refused = refuseSecondInit(vi); refused < 0)
        return refused;
    qvhtl::String path;
    const ViStatus built = recorded(vi, buildBitfilePath(vi, path));
    if (built < 0)
        return built;
    const ViStatus opened =
        recorded(vi, iviInitWithExtensions(resource, idQuery, resetDev, vi, path.c_str()));
    if (opened < 0)
        return opened;
    // Both statuses are zero or positive here. A warning from building the path came first and
    // wins over one from the opening.
    return built != 0 ? built : opened;
}

// The steps depend on each other: sysapi supplies the names, the bridge opens the device with
// them, and the open device tells the channel count for the channel table. Attributes and their
// handler follow, then the defaults, then the parsers. A failure returns at once and undoes
// nothing here. The ID query argument is ignored.
ViStatus tSDIBaseImpl::iviInitWithExtensions(ViConstRsrc resource, ViBoolean, ViBoolean resetDev,
                                             ViSession vi, ViConstString bitfilePath) {
    if (const ViStatus refused = refuseSecondInit(vi); refused < 0)
        return refused;
    StatusRule rule;
    qvhtl::String utf8Name;
    {
        qverr::ScopedStatus status;
        qvsstutf8::mbsToUtf8(resource, utf8Name, &status.record);
        // In the IVI form, its text recorded.
        if (status.record.code != 0)
            return convertStatus(vi, &status.record);
    }
    // From here the session holds what this initialisation builds.
    initStarted = true;
    if (!rule.add(recorded(vi, createSysapi(vi, utf8Name.c_str(), sysapi))))
        return rule.status();
    // The three names stay in members because calSelfCalibrate opens the device again with them.
    // The parsers also take resourceName.
    if (!rule.add(recorded(vi, sysapi->getResourceName(vi, resourceName))) ||
        !rule.add(recorded(vi, sysapi->getDeviceResourceName(vi, deviceResourceName))) ||
        !rule.add(recorded(vi, sysapi->getDriverDeviceName(vi, driverDeviceName))))
        return rule.status();
    if (!rule.add(recorded(vi, bridge->open(vi, resourceName.c_str(), deviceResourceName.c_str(),
                                            driverDeviceName.c_str(), bitfilePath))))
        return rule.status();

    // The path is stored as a session attribute so that calSelfCalibrate can read it back and
    // reopen the device with the same bitfile. The || chain uses the pointer only after
    // addAttributeObject has been accepted.
    auto* bitfile =
        new (std::nothrow) tarvexcommon::tAPIAttributeString(vi, kAttrFpgaBitfilePath, nullptr);
    if (!rule.add(addAttributeObject(vi, bitfile)) ||
        !rule.add(bitfile->addWithDefault("TARVEX_ATTR_FPGA_BITFILE_PATH", bitfilePath, nullptr,
                                          nullptr)) ||
        !rule.add(bitfile->setAttributeFlags(kNotUserWritable)))
        return rule.status();

    // The bridge is asked directly, because at this point the engine has no channel table and the
    // bridge is not yet registered as its attribute handler.
    ViInt32 count = 0;
    if (!rule.add(recorded(vi, bridge->getAttributeViInt32("", IVI_ATTR_CHANNEL_COUNT, &count))))
        return rule.status();
    // Building the string can throw. The exception is turned into a recorded status here, and a
    // count of 2 gives the table the names "0,1".
    try {
        const std::string list = channelList(count);
        const ViStatus built = Ivi_BuildChannelTable(vi, list.c_str(), VI_FALSE, VI_NULL);
        if (built != 0) {
            qverr::ScopedStatus status;
            qverr_Status_setCode(&status.record, built);
            if (!rule.add(convertStatus(vi, &status.record)))
                return rule.status();
        }
    } catch (...) {
        return recordError(vi, tarvexcommon::currentExceptionStatus());
    }
    // A negative count becomes 0 before the change to unsigned. Otherwise -1 would turn into
    // 4294967295, and invalidateMeasurements, which takes its loop bound from this field, would
    // run far past the measurement table.
    channelCount = count > 0 ? static_cast<std::uint32_t>(count) : 0;
    if (!rule.add(Ivi_BuildRepCapTable(vi, kP2PStreams, p2pStreamNames)) ||
        !rule.add(addDriverAttributes(vi)) || !rule.add(registerAttributeHandler(vi, bridge.get())))
        return rule.status();
    attributeHandler = bridge.get();
    // This must follow the registration above, since the defaults are applied to the attributes
    // just added. With resetDev the device opened above is also reopened before the defaults are
    // restored; without it only the defaults are applied.
    if (!rule.add(resetDev ? reset(vi) : restoreAttributeDefaults(vi)))
        return rule.status();

    {
        qverr::ScopedStatus status;
        p2pStreamParser.reset();
        channelParser.reset();
        channelParser.reset(new (std::nothrow) tarvexcommon::tScopeChannelParser(
            vi, resourceName.c_str(), &status.record));
        p2pStreamParser.reset(new (std::nothrow) tarvexcommon::tP2PStreamListParser(
            vi, static_cast<std::int32_t>(p2pStreamCount), resourceName.c_str(), &status.record));
        // A failed nothrow allocation yields a null pointer without running the constructor, so no
        // status is set. The out-of-memory code is filled in here unless the record already holds
        // an error.
        if ((!channelParser || !p2pStreamParser) && status.record.code >= 0)
            qverr_Status_setCode(&status.record, kErrorOutOfMemory);
        if (!rule.add(recorded(vi, status.record.code)))
            return rule.status();
    }
    // Only channel "0" is read, and getInitialMaxInputFrequency returns this stored value later. A
    // failed read fails the initialisation; the member's starting value of 1.0e6 is not used as a
    // fallback.
    const ViStatus read = Ivi_GetAttributeViReal64(vi, "0", kAttrInputImpedance, 0, &inputImpedance);
    if (read < 0)
        return recorded(vi, read);
    rule.add(read);
    return rule.status();
}

// Once the channel parser is gone, coefficients answers with kErrorInternal and does not reach the
// closed bridge. The stream parser stays until the object is destroyed.
ViStatus tSDIBaseImpl::iviClose(ViSession) {
    channelParser.reset();
    return bridge->close();
}

ViStatus tSDIBaseImpl::commit(ViSession vi) { return recorded(vi, bridge->commit()); }

// Results and cache are dropped before the device is asked, so they are gone even when the bridge
// reports an error.
ViStatus tSDIBaseImpl::uncommit(ViSession vi) {
    invalidateMeasurements();
    cachedChannelData.clear();
    return recorded(vi, bridge->uncommit());
}

ViStatus tSDIBaseImpl::getSessionState(ViSession vi, ViInt32, ViInt32* state) {
    if (state == nullptr)
        return errorWithMessage(vi, kErrorInvalidValue, kMessageNullOutput);
    return recorded(vi, bridge->getSessionState(state));
}

void tSDIBaseImpl::invalidateMeasurements() noexcept {
    if (measLibs != nullptr) {
        // The table holds two entries per channel: with 2 channels the indexes run from 0 to 3.
        // Entries can be null and are skipped.
        for (std::uint32_t i = 0; i < 2 * channelCount; ++i) {
            if (measLibs[i] != nullptr)
                measLibs[i]->markNewData();
        }
    }
}

// Old results are dropped before the start, so a failed start does not leave them looking current.
// The bridge's status is returned as it is, without being recorded here.
ViStatus tSDIBaseImpl::initiateAcquisition(ViSession) {
    invalidateMeasurements();
    cachedChannelData.clear();
    return bridge->initiate();
}

ViStatus tSDIBaseImpl::abort(ViSession) { return bridge->abort(); }

ViStatus tSDIBaseImpl::acquisitionStatus(ViSession, ViInt32* status) {
    return bridge->acquisitionStatus(status);
}

ViStatus tSDIBaseImpl::sendSoftwareTriggerEdge(ViSession vi, ViInt32 whichTrigger) {
    return recorded(vi, bridge->sendSoftwareTriggerEdge(whichTrigger));
}

ViStatus tSDIBaseImpl::reopenAndReset(ViSession vi, bool download) {
    // The reopened device holds none of the settings the engine keeps.
    markSessionChange(vi);
    // Nothing fetched before the reset describes the reopened device.
    invalidateMeasurements();
    cachedChannelData.clear();
    StatusRule rule;
    // The engine's cached values are invalidated only after the device has been reopened. If
    // reopening fails, the defaults are not applied either, but the measurement results and the
    // fetch cache are already gone.
    if (!rule.add(recorded(vi, download ? bridge->reopenWithDownload() : bridge->reopen())) ||
        !rule.add(Ivi_InvalidateAllAttributes(vi)))
        return rule.status();
    rule.add(restoreAttributeDefaults(vi));
    return rule.status();
}

ViStatus tSDIBaseImpl::reset(ViSession vi) { return reopenAndReset(vi, false); }

ViStatus tSDIBaseImpl::resetDevice(ViSession vi) { return reopenAndReset(vi, true); }

ViStatus tSDIBaseImpl::restoreAttributeDefaults(ViSession vi) {
    StatusRule rule;
    // The full reset runs only when the single invalidation was accepted.
    if (rule.add(Ivi_InvalidateAttribute(vi, VI_NULL, kAttrRangeCheck)))
        rule.add(resetAllAttributes(vi, VI_TRUE));
    return rule.status();
}

ViStatus tSDIBaseImpl::selfTest(ViSession vi, ViInt16* testResult, ViChar testMessage[]) {
    // Both pointers are checked before the reset below, so a bad call leaves the device settings
    // untouched. The positions 2 and 3 count vi as parameter 1.
    if (testResult == nullptr) {
        tarvexcommon::setErrorInfoWithMessage(vi, VI_FALSE, kErrorNullPointer,
                                              Ivi_ParamPositionError(2), kMessageNullTestResult);
        return kErrorNullPointer;
    }
    if (testMessage == nullptr) {
        tarvexcommon::setErrorInfoWithMessage(vi, VI_FALSE, kErrorNullPointer,
                                              Ivi_ParamPositionError(3), kMessageNullTestMessage);
        return kErrorNullPointer;
    }
    StatusRule rule;
    // The test starts with a full reset, so the settings made before it are replaced by the
    // defaults.
    if (!rule.add(recorded(vi, reset(vi))))
        return rule.status();
    // The status is held back until the caller's result and message are filled, so a failed test
    // still delivers both. Only 0 counts as passed: a positive warning is given to
    // getSelfTestResult as not passed.
    const ViStatus s = sysapi->selfTest(vi);
    if (!rule.add(recorded(vi, tarvexcommon::getSelfTestResult(vi, s == 0, testResult,
                                                               testMessage))))
        return rule.status();
    rule.add(recorded(vi, s));
    return rule.status();
}

ViStatus tSDIBaseImpl::signalUnderLock(ViSession vi, bool cableSense, ViBoolean on) {
    const ViStatus lock = Ivi_LockSession(vi, VI_NULL);
    ViStatus result = lock;
    if (lock >= 0) {
        // Cable sense is written straight to the bridge, while probe compensation goes through the
        // engine's attribute. Only the first is recorded here.
        const ViStatus set =
            cableSense ? recorded(vi, bridge->writeCableSenseSignalEnable(on))
                       : Ivi_SetAttributeViBoolean(vi, VI_NULL, kAttrProbeCompensation, 4, on);
        // An error from the write comes first, then a warning from the lock, then the write's own
        // status. A lock warning with a successful write therefore returns the lock warning.
        result = set < 0 ? set : (lock != 0 ? lock : set);
    }
    Ivi_UnlockSession(vi, VI_NULL);
    return result;
}

ViStatus tSDIBaseImpl::probeCompensationSignalStart(ViSession vi) {
    return signalUnderLock(vi, false, VI_TRUE);
}
ViStatus tSDIBaseImpl::probeCompensationSignalStop(ViSession vi) {
    return signalUnderLock(vi, false, VI_FALSE);
}
ViStatus tSDIBaseImpl::cableSenseSignalStart(ViSession vi) {
    return signalUnderLock(vi, true, VI_TRUE);
}
ViStatus tSDIBaseImpl::cableSenseSignalStop(ViSession vi) {
    return signalUnderLock(vi, true, VI_FALSE);
}

ViStatus tSDIBaseImpl::calFetchTemperature(ViSession vi, ViInt32 which, ViReal64* temperature) {
    if (which != 0 && which != 1)
        return recorded(vi, kErrorInvalidValue);
    // The value is read into a local, so a failed query leaves the caller's variable alone. The
    // null check comes after the query, so a device error is reported ahead of a null pointer.
    ViReal64 value = 0.0;
    const ViStatus queried = recorded(vi, which == 0 ? sysapi->getCalTemperature0(vi, &value)
                                                     : sysapi->getCalTemperature1(vi, &value));
    if (queried < 0)
        return queried;
    if (temperature == nullptr)
        return errorWithMessage(vi, kErrorNullParameter, kMessageNullOutput);
    *temperature = value;
    return queried;
}

ViStatus tSDIBaseImpl::calFetchDate(ViSession vi, ViInt32 which, ViInt32* year, ViInt32* month,
                                    ViInt32* day) {
    if (which != 0 && which != 1)
        return recorded(vi, kErrorInvalidValue);
    ViInt32 y = 0, m = 0, d = 0;
    const ViStatus queried = recorded(vi, which == 0 ? sysapi->getCalDate0(vi, &y, &m, &d)
                                                     : sysapi->getCalDate1(vi, &y, &m, &d));
    if (queried < 0)
        return queried;
    // One null pointer among the three is enough for none of them to be written, so the caller
    // never gets part of a date.
    if (year == nullptr || month == nullptr || day == nullptr)
        return errorWithMessage(vi, kErrorNullParameter, kMessageNullOutput);
    *year = y;
    *month = m;
    *day = d;
    return queried;
}

ViStatus tSDIBaseImpl::calSelfCalibrate(ViSession vi, ViConstString, ViInt32 option) {
    // Only option 0 is accepted, and the channel list is ignored.
    if (option != 0)
        return recorded(vi, kErrorInvalidValue);
    markSessionChange(vi);
    StatusRule rule;
    // The reopened device session starts from its defaults: the settings are
    // kept as a configuration document first, and given to it afterwards by
    // the configuration import, in the import's safe order, with range
    // checking off (the session took them, some perhaps while it was off),
    // then the session options the user had go back. A session whose
    // settings cannot be kept is not calibrated.
    std::string settings;
    KeptOptions options{};
    if (!rule.add(recorded(vi, keepOptions(vi, options))))
        return rule.status();
    // Each setting of the user is also kept on its own, with its mark: when
    // the import refuses the document, it goes back to the defaults, and the
    // settings are written back one by one (those that cannot be are named).
    ConfigureWrites kept(vi, this);
    // A session the user set nothing on has only the defaults to get back.
    const bool setByUser = anyAttributeSetByUser(vi);
    if (setByUser) {
        forEachUserSetting(vi, [&](ViConstString name, ViAttr id) {
            ConfigureWrites::remember(vi, name, id);
            return true;
        });
    }
    {
        // A size of 0 with no buffer asks for the size needed. A positive answer is a byte count,
        // not a warning, so the rule is given VI_SUCCESS in its place: an answer of 2048 makes a
        // buffer of 2048 bytes.
        const ViStatus need = TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL);
        if (!rule.add(need < 0 ? need : VI_SUCCESS))
            return rule.status();
        try {
            settings.assign(static_cast<std::size_t>(need), '\0');
        } catch (...) {
            return recordError(vi, tarvexcommon::currentExceptionStatus());
        }
        if (!rule.add(TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, need, settings.data())))
            return rule.status();
    }
    // Up to here the settings have only been read and copied, so an earlier return leaves the
    // device session open with its settings. From this close on they exist only in the saved
    // copies.
    if (!rule.add(recorded(vi, bridge->close())))
        return rule.status();
    // The result is not given to the rule yet: a failed calibration must not stop the reopening
    // and the restoring below. It is added as the last step.
    const ViStatus calibrated = sysapi->selfCalibrate(vi);
    qvhtl::String path;
    if (!rule.add(recorded(vi, tarvexcommon::getAttributeString(
                                   vi, "", kAttrFpgaBitfilePath, 0, path,
                                   TarvexK47_GetAttributeWithOptionsViString))))
        return rule.status();
    // The device is opened again whatever the calibration answered.
    if (!rule.add(recorded(vi, bridge->open(vi, resourceName.c_str(), deviceResourceName.c_str(),
                                            driverDeviceName.c_str(), path.c_str()))))
        return rule.status();
    // Nothing fetched before describes the reopened device; it gets the
    // driver's defaults, as at initialisation, then the user's settings.
    invalidateMeasurements();
    cachedChannelData.clear();
    // For a session without user settings this is the whole restore. Otherwise the options are put
    // back a second time below, because suspending the range check and the import can change them
    // again.
    if (!rule.add(restoreAttributeDefaults(vi)) || !rule.add(putBackOptions(vi, *this, options)))
        return rule.status();
    if (setByUser) {
        ViStatus imported = suspendRangeCheck(vi);
        if (imported >= 0) {
            imported = TarvexK47_aux_ImportAttributeConfigurationBuffer(
                vi, static_cast<ViInt32>(settings.size()), settings.c_str());
            // After a failed import, finish works from the settings remembered one by one, and its
            // status replaces the import's.
            if (imported < 0)
                imported = kept.finish(imported);
        }
        // The options as they were, their marks included, whatever the import did.
        const ViStatus putBack = putBackOptions(vi, *this, options);
        // Both steps have already run, so a failed import cannot skip putting the options back. It
        // only decides which status is added first.
        if (!rule.add(imported) || !rule.add(putBack))
            return rule.status();
    }
    rule.add(recorded(vi, calibrated));
    return rule.status();
}

ViStatus tSDIBaseImpl::getStartTimestampInformation(ViSession vi, ViUInt32* word0,
                                                    ViUInt32* word1, ViUInt32* word2,
                                                    ViUInt32* word3, ViReal64* seconds) {
    return recorded(vi, bridge->getStartTimestampInformation(word0, word1, word2, word3, seconds));
}

ViStatus tSDIBaseImpl::coefficients(ViSession vi, ViConstString list, ViInt32 bufferSize,
                                    ViReal64 coefficientInfo[], ViInt32* numberOfSets,
                                    ViAttr first, ViAttr second) {
    // The parser exists only between a completed initialisation and iviClose.
    if (channelParser == nullptr)
        return recordError(vi, tarvexcommon::kErrorInternal);
    const ViStatus parsed = channelParser->setList(list);
    if (parsed < 0)
        return parsed;
    std::int32_t count = 0;
    {
        qverr::ScopedStatus status;
        count = channelParser->getCount(&status.record);
        if (status.record.code < 0)
            return channelParser->checkStatus(&status.record);
    }
    // An empty selection is an error, not zero sets, and the caller's count is left unwritten.
    if (count == 0)
        return errorWithMessage(vi, kErrorNoChannel, kMessageNoChannel);
    if (numberOfSets == nullptr)
        return errorWithMessage(vi, kErrorNullParameter, kMessageNullOutput);
    *numberOfSets = count;
    // A buffer size of 0 is the size query: the count has been delivered and no array is needed.
    // Because the count is written before the size check, a call with too small a buffer also
    // learns how many sets it needs.
    if (bufferSize == 0)
        return parsed;
    // The size counts sets, not numbers. The list "0,1" needs a bufferSize of 2, which stands for
    // an array of 8 ViReal64 values.
    if (bufferSize < count)
        return errorWithMessage(vi, kErrorInvalidValue, kMessageBufferTooSmall);
    if (coefficientInfo == nullptr)
        return errorWithMessage(vi, kErrorNullParameter, kMessageNullArray);
    StatusRule rule;
    rule.add(parsed);
    try {
        std::vector<std::string> names;
        qverr::ScopedStatus status;
        channelParser->getNames(names, &status.record);
        if (status.record.code < 0)
            return channelParser->checkStatus(&status.record);
        ViReal64* record = coefficientInfo;
        // Each set takes four values, of which only the first two are written. With two channels,
        // elements 0, 1, 4 and 5 are filled and the others keep what the caller had there. A
        // failed read ends the loop, and the sets already filled stay.
        for (const std::string& name : names) {
            if (!rule.add(bridge->getAttributeViReal64(name.c_str(), first, &record[0])) ||
                !rule.add(bridge->getAttributeViReal64(name.c_str(), second, &record[1])))
                break;
            record += 4;
        }
    } catch (...) {
        return recordError(vi, tarvexcommon::currentExceptionStatus());
    }
    return rule.status();
}

ViStatus tSDIBaseImpl::getScalingCoefficients(ViSession vi, ViConstString channelList,
                                              ViInt32 bufferSize, ViReal64 coefficientInfo[],
                                              ViInt32* numberOfCoefficientSets) {
    // The order matters: the first attribute lands in element 0 of each set and the second in
    // element 1.
    return coefficients(vi, channelList, bufferSize, coefficientInfo, numberOfCoefficientSets,
                        kAttrScalingA, kAttrScalingB);
}

ViStatus tSDIBaseImpl::getNormalizationCoefficients(ViSession vi, ViConstString channelList,
                                                    ViInt32 bufferSize,
                                                    ViReal64 coefficientInfo[],
                                                    ViInt32* numberOfCoefficientSets) {
    return coefficients(vi, channelList, bufferSize, coefficientInfo, numberOfCoefficientSets,
                        kAttrNormalizationA, kAttrNormalizationB);
}

ViStatus tSDIBaseImpl::addDriverAttributes(ViSession vi) {
    // The namespace must be spelled out: inside the class the plain name would find this member,
    // not the free function that takes the session object.
    return tarvexsdi::addDriverAttributes(vi, *this);
}

} // namespace tarvexsdi
