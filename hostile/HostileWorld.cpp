#include "HostileWorld.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "HostileTable.h"
#include "TarvexK47.h"
#include "hardware/QvFpgaDll.h"
#include "qvK47Cal.h"
#include "qvsim.h"

namespace hostile::detail {

namespace {

// Device attributes of the session's set-up, besides those the snapshot compares.
constexpr std::int32_t kFetchDataType = 1150502;
constexpr std::int32_t kFetchSelected = 1150501;

std::string tmpDir() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

/// The attributes a user session sets (userSettings): where the table has one
/// of a type and scope among them, attribute ids are taken from these, so that
/// a call on such an id meets a value the user set.
constexpr ViAttr kUserSet[] = {
    TARVEXK47_ATTR_TRIGGER_TYPE,      TARVEXK47_ATTR_TRIGGER_SOURCE,
    TARVEXK47_ATTR_TRIGGER_LEVEL,     TARVEXK47_ATTR_HORZ_MIN_NUM_PTS,
    TARVEXK47_ATTR_HORZ_ENFORCE_REALTIME, TARVEXK47_ATTR_VERTICAL_COUPLING,
    TARVEXK47_ATTR_VERTICAL_RANGE,    TARVEXK47_ATTR_CHANNEL_ENABLED};

/// Attributes whose write callback writes others as well: the session-wide
/// reference levels (each channel's), the acquisition start time (trigger
/// delay, reference position and the initial-x switch), and the minimum
/// sample rate and time per record (each drops the user's setting of the other).
constexpr ViAttr kSpreading[] = {
    TARVEXK47_ATTR_MEAS_LOW_REF,    TARVEXK47_ATTR_MEAS_MID_REF,
    TARVEXK47_ATTR_MEAS_HIGH_REF,   TARVEXK47_ATTR_ACQUISITION_START_TIME,
    TARVEXK47_ATTR_MIN_SAMPLE_RATE, TARVEXK47_ATTR_HORZ_TIME_PER_RECORD};

/// The engine's own attributes (the options among them) come below the driver's.
constexpr ViAttr kFirstDriverAttribute = 1100000;

/// The user's session rate, reference position and trigger delay: away from
/// the session's defaults, so that a call that puts one back shows.
constexpr ViReal64 kUserRate = 5.0e6;
constexpr ViReal64 kUserRefPosition = 40.0;
constexpr ViReal64 kUserTriggerDelay = 2.5e-6;

/// A fetch offset far beyond any record the check's sessions take: a set
/// takes it, a read's fetch refuses it after the acquisition.
constexpr ViInt64 kBeyondRecord = 1000000000;

/// The languages of a user's session by model (German, Japanese, French), as
/// DriverSetup names them and by index.
constexpr const char* kUserLanguageNames[] = {"de", "jp", "fr"};
constexpr ViInt32 kUserLanguages[] = {2, 3, 1};

/// The session options a user sets, each away from its default: range check
/// and cache off, coercions recorded, instrument status queried, interchange
/// checked; in the option string's names.
struct UserOption {
    ViAttr id;
    ViBoolean value;
    const char* name;
};
constexpr UserOption kUserOptions[] = {{IVI_ATTR_RANGE_CHECK, VI_FALSE, "RangeCheck"},
                                       {IVI_ATTR_QUERY_INSTRUMENT_STATUS, VI_TRUE, "QueryInstrStatus"},
                                       {IVI_ATTR_CACHE, VI_FALSE, "Cache"},
                                       {IVI_ATTR_RECORD_COERCIONS, VI_TRUE, "RecordCoercions"},
                                       {IVI_ATTR_INTERCHANGE_CHECK, VI_TRUE, "InterchangeCheck"}};

/// What a user does to a session before the calls, each value away from its
/// default (but one record, in real time, which the check's reads need):
/// the options one by one where the option string did not give them; channel
/// 1 on at another range, offset, coupling and probe; an edge trigger of the
/// other slope and coupling with a holdoff and a delay; the horizontal timing
/// with a rate and reference position of the user's; the reference levels,
/// and channel 0's mid level apart.
void userSettings(ViSession s, bool optionsGiven) {
    if (!optionsGiven)
        for (const UserOption& o : kUserOptions)
            TarvexK47_SetAttributeViBoolean(s, VI_NULL, o.id, o.value);
    TarvexK47_ConfigureVertical(s, "1", 4.0, 0.1, TARVEXK47_VAL_AC, 2.0, VI_TRUE);
    TarvexK47_ConfigureTriggerEdge(s, "0", 0.1, TARVEXK47_VAL_NEGATIVE, TARVEXK47_VAL_AC, 1.0e-6,
                                   kUserTriggerDelay);
    // The simulated input holds whole periods in any record: its mean and
    // root mean square then hold for any phase, as in the session the check opens.
    TarvexK47_ConfigureHorizontalTiming(s, kUserRate, kRecordLength, kUserRefPosition, 1, VI_TRUE);
    TarvexK47_ConfigureRefLevels(s, 20.0, 45.0, 80.0);
    TarvexK47_SetAttributeViReal64(s, "0", TARVEXK47_ATTR_MEAS_CHAN_MID_REF_LEVEL, 40.0);
}

} // namespace

std::string World::optionString() const {
    return std::string("Simulate=1,DriverSetup=Model:") + kModels[options.model] + ";Noise:0";
}

std::string World::userOptionString(bool withOptions) const {
    std::string text = "Simulate=1";
    for (const UserOption& o : kUserOptions)
        if (withOptions)
            text += std::string(",") + o.name + "=" + (o.value ? "1" : "0");
    return text + ",DriverSetup=Model:" + kModels[options.model] + ";Noise:0;Language:" +
           kUserLanguageNames[options.model];
}

const Acquisition& World::freshAcquisition(const std::string& key, const std::string& document,
                                           const SessionOptions& o) {
    const auto known = fresh.find(key);
    if (known != fresh.end())
        return known->second;
    Acquisition a;
    ViSession s = 0;
    const std::string name = baseResource() + "-fresh" + std::to_string(++freshSessions);
    a.imported = TarvexK47_InitWithOptions(const_cast<ViRsrc>(name.c_str()), VI_FALSE, VI_FALSE,
                                           optionString().c_str(), &s);
    // The options first: the document's values were taken under them.
    for (std::size_t i = 0; i < kOptionCount && a.imported >= 0; ++i)
        if (o.read[i] >= 0)
            a.imported = TarvexK47_SetAttributeViBoolean(s, VI_NULL, kSessionOptions[i].id,
                                                         o.value[i]);
    if (a.imported >= 0)
        a.imported = TarvexK47_ImportAttributeConfigurationBuffer(
            s, static_cast<ViInt32>(document.size() + 1), document.c_str());
    if (a.imported >= 0) {
        const ViStatus imported = a.imported;
        a = acquireAnew(s);
        a.imported = imported;
    } else {
        ViStatus primary = 0, secondary = 0;
        char text[256] = "";
        TarvexK47_GetErrorInfo(s, &primary, &secondary, text);
        a.refusal = text;
    }
    if (s != 0)
        TarvexK47_close(s);
    return fresh.emplace(key, std::move(a)).first->second;
}

ViSession World::openIvi(const std::string& name, const std::string& optionText) {
    ViSession s = 0;
    TarvexK47_InitWithOptions(const_cast<ViRsrc>(name.c_str()), VI_FALSE, VI_FALSE,
                              (optionText.empty() ? optionString() : optionText).c_str(), &s);
    if (s != 0) {
        TarvexK47_ConfigureVertical(s, "0", 2.0, 0.0, 1, 1.0, VI_TRUE);
        // The record length alone, as a caller who leaves the rate to the
        // session sets it: the session derives the rate (2 MS/s), and a
        // refusal must leave that so too.
        TarvexK47_SetAttributeViInt64(s, VI_NULL, TARVEXK47_ATTR_HORZ_MIN_NUM_PTS, kRecordLength);
        acquireIvi(s);
    }
    return s;
}

namespace {

/// The one attribute (or pair) of a pending mistake, at the mistaken value or
/// as the user mends it.
void setPending(ViSession s, Pending pending, bool mended) {
    switch (pending) {
    case Pending::NoRecords:
    case Pending::NegativeRecords:
        TarvexK47_SetAttributeViInt64(s, VI_NULL, TARVEXK47_ATTR_HORZ_NUM_RECORDS,
                                      mended                          ? 1
                                      : pending == Pending::NoRecords ? 0
                                                                      : -1);
        break;
    case Pending::NoAttenuation:
        TarvexK47_SetAttributeViReal64(s, "0", TARVEXK47_ATTR_PROBE_ATTENUATION,
                                       mended ? 1.0 : 0.0);
        break;
    case Pending::LevelsOutOfOrder:
        // Mended to the user's levels.
        TarvexK47_SetAttributeViReal64(s, VI_NULL, TARVEXK47_ATTR_MEAS_HIGH_REF,
                                       mended ? 80.0 : 10.0);
        TarvexK47_SetAttributeViReal64(s, VI_NULL, TARVEXK47_ATTR_MEAS_LOW_REF,
                                       mended ? 20.0 : 90.0);
        break;
    case Pending::FetchRecordBeyond:
        TarvexK47_SetAttributeViInt64(s, VI_NULL, TARVEXK47_ATTR_FETCH_RECORD_NUMBER,
                                      mended ? 0 : 5);
        break;
    case Pending::None:
        break;
    }
    TarvexK47_ClearError(s);
}

/// Several records, fetched as the model chooses: every record (the
/// waveforms of a list are its channels times the records), the records from
/// record 1 on, or two records from record 1.
void takeRecords(ViSession s, int records, int model) {
    TarvexK47_SetAttributeViInt64(s, VI_NULL, TARVEXK47_ATTR_HORZ_NUM_RECORDS, records);
    if (model >= 1)
        TarvexK47_SetAttributeViInt64(s, VI_NULL, TARVEXK47_ATTR_FETCH_RECORD_NUMBER, 1);
    if (model == 2)
        TarvexK47_SetAttributeViInt64(s, VI_NULL, TARVEXK47_ATTR_FETCH_NUM_RECORDS, 2);
    World::acquireIvi(s);
}

} // namespace

ViSession World::openUnderTest(const std::string& name) {
    // A user's session is given its options in the option string, but where
    // a mistake is pending: that user sets them one by one.
    const bool optionsGiven = options.userSession && !pending();
    ViSession s = openIvi(name, options.userSession ? userOptionString(optionsGiven) : "");
    underTestLanguage = options.userSession ? kUserLanguages[options.model] : 0;
    userOptions = SessionOptions{};
    for (std::size_t i = 0; i < kOptionCount && options.userSession; ++i)
        for (const UserOption& o : kUserOptions)
            if (o.id == kSessionOptions[i].id)
                userOptions.value[i] = o.value;
    if (s == 0)
        return s;
    if (options.userSession) {
        userSettings(s, optionsGiven);
        acquireIvi(s);
        // Measured once, as a user does: a measurement of the same
        // acquisition is no change after that.
        std::string results, statistics;
        measurementState(s, results, statistics);
    }
    if (options.records > 1)
        takeRecords(s, options.records, options.model);
    if (attributes.empty())
        chooseAttributes(s);
    // The user's mistake, made as users make it: a configuration call takes
    // the value and the next verification refuses it.
    switch (options.pending) {
    case Pending::NoRecords:
    case Pending::NegativeRecords:
        TarvexK47_ConfigureHorizontalTiming(s, kUserRate, kRecordLength, kUserRefPosition,
                                            options.pending == Pending::NoRecords ? 0 : -1,
                                            VI_TRUE);
        break;
    case Pending::NoAttenuation:
        TarvexK47_ConfigureVertical(s, "0", 2.0, 0.0, TARVEXK47_VAL_DC, 0.0, VI_TRUE);
        break;
    case Pending::LevelsOutOfOrder:
    case Pending::FetchRecordBeyond:
        setPending(s, options.pending, false);
        break;
    case Pending::None:
        break;
    }
    if (refusing)
        takeRefusedSlope(s);
    if (refusingFetch)
        TarvexK47_SetAttributeViInt64(s, VI_NULL, TARVEXK47_ATTR_FETCH_OFFSET, kBeyondRecord);
    TarvexK47_ClearError(s);
    return s;
}

void World::takeRefusedSlope(ViSession s) const {
    // A slope of 2 is taken by the call and refused when the session verifies
    // its settings, at the next acquisition; a user's trigger keeps its holdoff and delay.
    if (options.userSession)
        TarvexK47_ConfigureTriggerEdge(s, "0", 0.1, 2, TARVEXK47_VAL_AC, 1.0e-6, kUserTriggerDelay);
    else
        TarvexK47_ConfigureTriggerEdge(s, "0", 0.1, 2, TARVEXK47_VAL_DC, 0.0, 0.0);
}

void World::refuseAtAcquisition() {
    refusing = true;
    if (vi != 0) {
        takeRefusedSlope(vi);
        TarvexK47_ClearError(vi);
    }
}

void World::refuseAtFetch() {
    refusing = false;
    refusingFetch = true;
    renewUnderTest();
}

void World::mendPending() {
    if (vi != 0)
        setPending(vi, options.pending, true);
}

void World::leavePending() {
    if (vi != 0)
        setPending(vi, options.pending, false);
}

ViStatus World::acquireIvi(ViSession s) {
    const ViStatus started = TarvexK47_InitiateAcquisition(s);
    const ViStatus waited = TarvexK47_WaitForAcquisitionToFinish(s, 5000);
    return started < 0 ? started : waited;
}

bool World::makeFolder() {
    if (!folder.empty())
        return true;
    std::string pattern = tmpDir() + "/qvhostile-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    folder = pattern;
    return true;
}

bool World::makeModule() {
    if (!moduleResource.empty())
        return true;
    if (!makeFolder())
        return false;
    // A module of this world's own: the fuzz target keeps several worlds in one
    // process, and a snapshot one of them keeps must not see another's calls.
    static int modules = 0;
    const std::string name =
        "PXI1Slot" + std::to_string(::getpid()) + "-hostile-" + std::to_string(++modules);
    bitfile = folder + "/default.gxbitx";
    if (std::FILE* f = std::fopen(bitfile.c_str(), "wb")) {
        std::fputs("bitfile", f);
        std::fclose(f);
    }
    if (qvsim_createModule(name.c_str(), kProducts[options.model], folder.c_str()) != 0)
        return false;
    moduleResource = name;
    // Nothing reads the module's log or counters here.
    return qvsim_setLogging(moduleResource.c_str(), 0) == 0;
}

std::uint64_t World::openDevice() {
    std::uint64_t h = 0;
    if (options.realModule) {
        if (!makeModule())
            return 0;
        qvK47API_OpenSession("", moduleResource.c_str(), "DevHostile", bitfile.c_str(), true, 0,
                             &h, 0, nullptr);
    } else {
        static int serial = 0;
        const std::string name =
            "SimHostile" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        qvK47API_OpenSimulatedSession("", name.c_str(),
                                      static_cast<std::int32_t>(kProducts[options.model]), &h, 0,
                                      nullptr);
    }
    if (h == 0)
        return 0;
    qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr);
    qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, kRecordLength, nullptr);
    qvK47API_SetAttributeDouble(h, "", kMinSampleRate, 1.0e8, nullptr);
    qvK47API_SetAttributeInt32(h, "", kFetchDataType, 8, nullptr);
    for (const char* c : {"0", "1"}) {
        qvK47API_SetAttributeBoolean(h, c, kChannelEnabled, true, nullptr);
        qvK47API_SetAttributeBoolean(h, c, kFetchSelected, true, nullptr);
        qvK47API_SetAttributeDouble(h, c, kVerticalRange, 2.0, nullptr);
    }
    qvK47API_Commit(h, nullptr);
    qvK47API_Initiate(h, nullptr);
    return h;
}

std::uint64_t World::openCal() {
    std::uint64_t h = 0;
    if (options.realModule) {
        if (!makeModule())
            return 0;
        if (fpga == 0 && QvFpgaDll_Open(bitfile.c_str(), nullptr, moduleResource.c_str(),
                                        QVFPGADLL_OPEN_ATTRIBUTE, &fpga) != 0)
            return 0;
        qvK47Cal_OpenHardwareSession(static_cast<std::int32_t>(fpga), 3, &h, nullptr);
    } else {
        qvK47Cal_OpenSimulatedSession(&h, nullptr);
    }
    return h;
}

std::string World::baseResource() const {
    return std::string("Hostile") + kModels[options.model] + "-" + std::to_string(::getpid());
}

World::Needs World::needsOf(const Export& row) {
    Needs n;
    for (int i = 0; i < row.count; ++i) {
        const Kind k = row.params[i].kind;
        n.translator = n.translator || k == Kind::Translator;
        n.ivi = n.ivi || k == Kind::IviSession;
        n.device = n.device || k == Kind::DeviceSession;
        n.closedDevice = n.closedDevice || k == Kind::DeviceSession;
        n.cal = n.cal || k == Kind::CalSession;
        n.ra = n.ra || k == Kind::RaSession || k == Kind::RaIterator;
        // A device path or a module's resource name names the simulated module.
        n.module = n.module || std::strcmp(row.params[i].name, "devicePath") == 0 ||
                   (std::strncmp(row.name, "qvK47API_OpenSession", 20) == 0 &&
                    std::strcmp(row.params[i].name, "resourceName") == 0);
    }
    if (std::strcmp(row.library, "tarvexk47") == 0 ||
        std::strcmp(row.library, "tarvexk47_aux") == 0)
        n.ivi = true;
    // "A session of the other library".
    n.device = n.device || n.ivi;
    return n;
}

std::string World::Needs::key() const {
    return std::string(ivi ? "i" : "") + (device ? "d" : "") + (closedDevice ? "c" : "") +
           (cal ? "k" : "") + (ra ? "r" : "") + (translator ? "t" : "") + (module ? "m" : "");
}

void World::open(const Export& row) {
    const Needs n = needsOf(row);
    language = TarvexK47_getGlobalLanguage();
    resource = baseResource();
    makeFolder();
    exportFile = folder + "/export.json";
    calFile = folder + "/sections.cal.xml";
    if (n.translator && translator == nullptr) {
        Record r;
        translator = qvxlator_exported_create("mxlator_qvK47API", "", &r.s);
        setTableTranslator(translator);
    }
    if (n.ivi) {
        // A closed handle: an IVI session of this driver's prefix, disposed
        // (a driver close waits for the session table's watcher).
        Ivi_SpecificDriverNew("TarvexK47", "", &closedVi);
        Ivi_Dispose(closedVi);
        vi = openUnderTest(resource);
        bystander = openIvi(resource + "-bystander");
        Ivi_SpecificDriverNew("Other", "", &otherDriver);
    }
    if (n.device) {
        // A closed handle only where a device session is a parameter.
        if (n.closedDevice) {
            closedDev = openDevice();
            qvK47API_CloseSession(closedDev, nullptr);
        }
        dev = openDevice();
    }
    if (n.cal) {
        closedCal = openCal();
        qvK47Cal_CloseSession(closedCal, nullptr);
        this->cal = openCal();
    }
    if (n.module)
        makeModule();
    if (n.ra && makeModule()) {
        this->ra = qvroco_ra_qvk47api_createSession(
            (QVSIM_DEVICE_PREFIX + moduleResource).c_str(), &allocateText, nullptr);
        if (this->ra != nullptr)
            iterator = qvroco_ra_qvk47api_getAllTerminals(this->ra, nullptr);
    }
}

void World::nextExport(const Options& next) {
    static int exportsSoFar = 0;
    const std::string suffix = "-x" + std::to_string(++exportsSoFar);
    options.userSession = next.userSession;
    options.pending = next.pending;
    options.maxCalls = next.maxCalls;
    refusing = false;
    refusingFetch = false;
    if (vi != 0)
        TarvexK47_close(vi);
    resource = baseResource() + suffix;
    vi = openUnderTest(resource);
    mendSessions(suffix);
}

bool World::mendSessions(const std::string& suffix) {
    static int mended = 0;
    bool any = false;
    if (vi != 0 && Ivi_ValidateSession(vi) != VI_SUCCESS) {
        vi = openUnderTest(resource);
        any = true;
    }
    if (vi != 0 && (bystander == 0 || Ivi_ValidateSession(bystander) != VI_SUCCESS)) {
        bystander =
            openIvi(baseResource() + "-bystander" + suffix + "-m" + std::to_string(++mended));
        any = true;
    }
    if (vi != 0 && (otherDriver == 0 || Ivi_ValidateSession(otherDriver) != VI_SUCCESS)) {
        otherDriver = 0;
        Ivi_SpecificDriverNew("Other", "", &otherDriver);
        any = true;
    }
    std::int32_t state = 0;
    if (dev != 0 && qvK47API_GetSessionState(dev, &state, nullptr) < 0) {
        dev = openDevice();
        any = true;
    }
    std::remove(exportFile.c_str());
    TarvexK47_setGlobalLanguage(language);
    TarvexK47_ClearError(0);
    qvK47API_clearLastError(0);
    return any;
}

void World::renewRouteAdapter() {
    if (iterator != nullptr)
        qvroco_ra_qvk47api_TerminalIterator_destroy(iterator);
    if (ra != nullptr)
        qvroco_ra_qvk47api_destroySession(ra);
    iterator = nullptr;
    ra = qvroco_ra_qvk47api_createSession((QVSIM_DEVICE_PREFIX + moduleResource).c_str(),
                                          &allocateText, nullptr);
    if (ra != nullptr)
        iterator = qvroco_ra_qvk47api_getAllTerminals(ra, nullptr);
}

void World::renewUnderTest() {
    static int renewals = 0;
    if (vi == 0)
        return;
    TarvexK47_close(vi);
    resource = resource.substr(0, resource.find("-u")) + "-u" + std::to_string(++renewals);
    vi = openUnderTest(resource);
}

void World::renew() {
    static int renewals = 0;
    if (vi != 0) {
        TarvexK47_close(vi);
        resource = resource.substr(0, resource.find("-r")) + "-r" + std::to_string(++renewals);
        vi = openUnderTest(resource);
    }
    if (dev != 0) {
        qvK47API_CloseSession(dev, nullptr);
        dev = openDevice();
    }
    if (cal != 0) {
        qvK47Cal_CloseSession(cal, nullptr);
        cal = openCal();
    }
}

void World::close() {
    if (translator != nullptr)
        translator->destroy(translator);
    translator = nullptr;
    setTableTranslator(nullptr);
    if (iterator != nullptr)
        qvroco_ra_qvk47api_TerminalIterator_destroy(iterator);
    if (ra != nullptr)
        qvroco_ra_qvk47api_destroySession(ra);
    iterator = nullptr;
    ra = nullptr;
    for (ViSession* s : {&vi, &bystander})
        if (*s != 0)
            TarvexK47_close(*s);
    if (otherDriver != 0)
        Ivi_Dispose(otherDriver);
    vi = bystander = otherDriver = 0;
    if (dev != 0)
        qvK47API_CloseSession(dev, nullptr);
    if (cal != 0)
        qvK47Cal_CloseSession(cal, nullptr);
    dev = cal = 0;
    if (fpga != 0)
        QvFpgaDll_Close(fpga, QVFPGADLL_CLOSE_ATTRIBUTE);
    fpga = 0;
    if (!moduleResource.empty())
        qvsim_destroyModule(moduleResource.c_str());
    moduleResource.clear();
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
}

namespace {

/// Whether the session answers a read of the attribute (on channel "0" where
/// it has one value per channel).
bool readsOnModel(ViSession s, const AttributeChoice& a) {
    const char* channel = a.scope == Scope::Channel ? "0" : VI_NULL;
    ViStatus status = 0;
    switch (a.type) {
    case IVI_VAL_INT32: {
        ViInt32 v = 0;
        status = Ivi_GetAttributeViInt32(s, channel, a.id, 0, &v);
        break;
    }
    case IVI_VAL_INT64: {
        ViInt64 v = 0;
        status = Ivi_GetAttributeViInt64(s, channel, a.id, 0, &v);
        break;
    }
    case IVI_VAL_REAL64: {
        ViReal64 v = 0.0;
        status = Ivi_GetAttributeViReal64(s, channel, a.id, 0, &v);
        break;
    }
    case IVI_VAL_BOOLEAN: {
        ViBoolean v = VI_FALSE;
        status = Ivi_GetAttributeViBoolean(s, channel, a.id, 0, &v);
        break;
    }
    case IVI_VAL_SESSION: {
        ViSession v = 0;
        status = Ivi_GetAttributeViSession(s, channel, a.id, 0, &v);
        break;
    }
    case IVI_VAL_STRING: {
        char text[1024] = "";
        status = Ivi_GetAttributeViString(s, channel, a.id, 0, sizeof text, text);
        break;
    }
    default:
        break;
    }
    return status >= 0;
}

} // namespace

void World::chooseAttributes(ViSession s) {
    // Every attribute of the driver's table a user may read and write, in the
    // table's order, by type and scope; a hidden one apart.
    std::vector<AttributeChoice> all;
    ViInt32 count = 0;
    Ivi_GetNumAttributes(s, &count);
    for (ViInt32 n = 1; n <= count; ++n) {
        AttributeChoice a;
        IviAttrFlags flags = 0;
        ViConstString repCap = nullptr;
        char name[256] = "";
        if (Ivi_GetNthAttribute(s, n, &a.id) < 0 || a.id < kFirstDriverAttribute ||
            Ivi_GetAttributeFlags(s, a.id, &flags) < 0 ||
            Ivi_GetAttributeType(s, a.id, &a.type) < 0 ||
            Ivi_GetAttributeName(s, a.id, sizeof name, name) < 0)
            continue;
        Ivi_GetAttributeRepCapName(s, a.id, &repCap);
        a.label = name;
        if (a.label.rfind("TARVEX_ATTR_", 0) == 0)
            a.label.erase(0, std::strlen("TARVEX_ATTR_"));
        if ((flags & IVI_VAL_HIDDEN) == IVI_VAL_HIDDEN) {
            if (hidden.id == 0)
                hidden = a;
            continue;
        }
        a.writable = (flags & (IVI_VAL_NOT_USER_WRITABLE | IVI_VAL_NOT_WRITABLE)) == 0;
        a.scope = (flags & IVI_VAL_MULTI_CHANNEL) != 0           ? Scope::Channel
                  : repCap != nullptr && repCap[0] != '\0' ? Scope::Stream
                                                           : Scope::Session;
        if (std::find(std::begin(kSpreading), std::end(kSpreading), a.id) != std::end(kSpreading))
            spreading.push_back(a);
        if ((flags & (IVI_VAL_NOT_USER_READABLE | IVI_VAL_NOT_READABLE)) != 0)
            continue;
        a.readable = a.scope == Scope::Stream || readsOnModel(s, a);
        all.push_back(a);
    }
    Ivi_ClearErrorInfo(s);
    static constexpr ViInt32 kTypes[] = {IVI_VAL_INT32,  IVI_VAL_INT64,   IVI_VAL_REAL64,
                                         IVI_VAL_STRING, IVI_VAL_BOOLEAN, IVI_VAL_SESSION};
    for (const ViInt32 type : kTypes) {
        for (const Scope scope : {Scope::Session, Scope::Channel, Scope::Stream}) {
            // One the user set, else the first the user may write, else the
            // first the user may read (the table has read-only types); one
            // this model answers before one it has not (the DDC's on models
            // without one).
            const auto rank = [](const AttributeChoice& a) {
                return (a.readable ? 2 : 0) + (a.writable ? 1 : 0);
            };
            const AttributeChoice* chosen = nullptr;
            for (const AttributeChoice& a : all) {
                if (a.type != type || a.scope != scope)
                    continue;
                if (chosen == nullptr || rank(a) > rank(*chosen))
                    chosen = &a;
                if (std::find(std::begin(kUserSet), std::end(kUserSet), a.id) != std::end(kUserSet)) {
                    chosen = &a;
                    break;
                }
            }
            if (chosen != nullptr)
                attributes.push_back(*chosen);
        }
    }
}

ViInt32 World::languageOf(ViSession holder, ViInt32 otherwise) const {
    if (holder != 0 && holder == vi)
        return underTestLanguage;
    if (holder != 0 && holder == bystander)
        return 0;
    return otherwise;
}

ViInt32 World::globalLanguage() {
    // Other values read as English.
    const ViInt32 global = TarvexK47_getGlobalLanguage();
    return global >= 0 && global <= 5 ? global : 0;
}

std::string World::optionsAsGiven() const {
    if (!options.userSession || vi == 0)
        return "";
    const SessionOptions now = readOptions(vi);
    std::string out;
    for (std::size_t i = 0; i < kOptionCount; ++i)
        if (now.read[i] >= 0 && now.value[i] != userOptions.value[i])
            out += std::string(out.empty() ? "" : ", ") + kSessionOptions[i].name + " reads " +
                   std::to_string(now.value[i]) + " (given " +
                   std::to_string(userOptions.value[i]) + ")";
    Ivi_ClearErrorInfo(vi);
    return out;
}

const AttributeChoice* World::attribute(ViInt32 type, Scope scope) const {
    for (const AttributeChoice& a : attributes)
        if (a.type == type && a.scope == scope)
            return &a;
    return nullptr;
}

const AttributeChoice* World::normalAttribute(const Export& row) const {
    const ViInt32 type = attributeTypeOf(row);
    if (type == 0)
        return attribute(IVI_VAL_INT32, Scope::Session);
    if (const AttributeChoice* a = attribute(type, Scope::Channel))
        return a;
    return attribute(type, Scope::Session);
}

} // namespace hostile::detail
