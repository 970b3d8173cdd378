// The bitfile path of a session and the creation of its session objects.
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexSDI/ErrorConversion.h"
#include "TarvexSDI/ExportFrame.h"
#include "TarvexSDI/SessionErrors.h"
#include "TarvexSDI/SessionObject.h"
#include "TarvexSDI/SessionObjectTable.h"
#include "qvslid/DriverSetupParser.h"
#include "qvslid/SlidErrors.h"
#include "qvslid/ValueConverters.h"
#include "support/installPaths.h"

namespace tarvexsdi {

namespace {

constexpr ViAttr kAttrDaqDeviceId = 1100103;
constexpr ViAttr kAttrProductCode = 1100105;
constexpr IviAttrFlags kHidden = 0x18;
constexpr IviAttrFlags kNotWritable = 0x4;
constexpr const char* kTagQVBitfile = "QVBitfile";
constexpr const char* kTagBitfile = "Bitfile";
constexpr const char* kDefaultBitfile = "default.gxbitx";
constexpr std::size_t kMaxBitfileName = 255;

std::atomic<const DeviceApi*> g_deviceForNewSessions{nullptr};

// The engine's own value: the model is read before the session object can
// answer for it.
ViStatus readEngineString(ViSession vi, ViConstString channel, ViAttr id, ViInt32,
                          ViInt32 bufferSize, ViChar buffer[]) {
    return Ivi_GetAttributeViString(vi, channel, id, 0, bufferSize, buffer);
}

// Bitfile names no bitfile here: the entry, and the tag that does.
void refuseBitfileTag(qverr_Status* status, const std::string& value) {
    std::string entry;
    try {
        entry = std::string(kTagBitfile) + ":" + value;
    } catch (...) {
        qvslid::raise(status, qvslid::kErrorBadOptionValue,
                      QVSLID_SITE(qvslid::kErrorBadOptionValue));
        return;
    }
    qvslid::raise(status, qvslid::kErrorBadOptionValue,
                  QVSLID_SITE(qvslid::kErrorBadOptionValue),
                  [&](const qverr::ErrorPayload& p) {
                      return p.addElaboration(qvslid::kSidlBitfileTag)
                          .addUsageString(qvslid::kSidlInvalidTag, kTagBitfile)
                          .addUsageString(qverr::kUsageTypeInvalidInput, entry);
                  });
}

// A tag's value, whole; false when the tag was not given.
bool readTag(qvslid::DriverSetupParser& parser, const char* tag, std::string& value,
             qverr_Status* status) {
    value.clear();
    bool found = false;
    const std::int32_t needed = parser.getValue(tag, nullptr, 0, found, status);
    if (!found || needed <= 0)
        return false;
    try {
        value.assign(static_cast<std::size_t>(needed), '\0');
    } catch (...) {
        qverr_Status_setCode(status, kErrorOutOfMemory);
        return false;
    }
    parser.getValue(tag, value.data(), needed, found, status);
    value.resize(static_cast<std::size_t>(needed) - 1);
    return found;
}

// The session's DriverSetup text (empty when it cannot be read: the status
// says why).
std::string driverSetupText(ViSession vi, qverr_Status* s) noexcept {
    const ViInt32 size = Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, 0, VI_NULL);
    if (size < 0)
        qvslid::raise(s, qvslid::kErrorBadOptionValue, QVSLID_SITE(qvslid::kErrorBadOptionValue),
                      [](const qverr::ErrorPayload& p) {
                          return p.addUsageString(qvslid::kSidlInvalidTag, "DriverSetup");
                      });
    std::string setup;
    const std::size_t n = size > 0 ? static_cast<std::size_t>(size) : 0;
    try {
        setup.assign(n, '\0');
    } catch (...) {
        qverr_Status_setCode(s, kErrorOutOfMemory);
    }
    if (n != 0 && setup.size() == n) {
        const ViStatus read = Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0,
                                                       static_cast<ViInt32>(n), setup.data());
        if (read != 0)
            qverr_Status_setCode(s, read);
    }
    return setup;
}

// The bitfile tags of a DriverSetup text, as its parse (any tag taken) finds them.
struct BitfileTags {
    std::string qvBitfile;
    std::string bitfile;
    bool hasQVBitfile = false;
    bool hasBitfile = false;
};

void parseBitfileTags(const char* setup, BitfileTags& tags, qverr_Status* s) noexcept {
    qvslid::DriverSetupParser parser;
    parser.addTag(kTagQVBitfile, s);
    parser.addTag(kTagBitfile, s);
    parser.parseDriverSetup(setup, false, s);
    tags.hasQVBitfile = readTag(parser, kTagQVBitfile, tags.qvBitfile, s);
    tags.hasBitfile = readTag(parser, kTagBitfile, tags.bitfile, s);
}

// The parse an initialisation made before it took the session table, for
// this thread's bitfile path of the same session and text.
struct PreparedParse {
    ViSession vi = 0;
    std::string setup;
    BitfileTags tags;
    qverr::ScopedStatus status;
};
thread_local PreparedParse* t_prepared = nullptr;

} // namespace

PreparedDriverSetup::PreparedDriverSetup(ViSession vi) noexcept {
    if (t_prepared != nullptr)
        return; // an outer initialisation's (an accessory's) stays
    std::unique_ptr<PreparedParse> prepared(new (std::nothrow) PreparedParse);
    if (!prepared)
        return; // parsed where the path is built
    prepared->vi = vi;
    qverr::ScopedStatus read;
    prepared->setup = driverSetupText(vi, &read.record);
    if (read.record.code != 0)
        return; // read again, and refused, where the path is built
    parseBitfileTags(prepared->setup.c_str(), prepared->tags, &prepared->status.record);
    t_prepared = prepared.release();
    m_owner = true;
}

PreparedDriverSetup::~PreparedDriverSetup() {
    if (!m_owner)
        return;
    delete t_prepared;
    t_prepared = nullptr;
}

namespace {

} // namespace

void setDeviceApiForNewSessions(const DeviceApi* device) noexcept {
    g_deviceForNewSessions = device;
}

namespace {
std::atomic<std::uint64_t> g_parsesWherePathBuilt{0};
} // namespace

std::uint64_t bitfileParsesWherePathBuiltForTests() noexcept {
    return g_parsesWherePathBuilt.load(std::memory_order_relaxed);
}

void buildBitfilePath(ViSession vi, qvhtl::String& path, qverr_Status* s) noexcept {
    const std::string setup = driverSetupText(vi, s);
    qvhtl::String model;
    const ViStatus modelRead = tarvexcommon::getAttributeString(
        vi, "", IVI_ATTR_INSTRUMENT_MODEL, 0, model, readEngineString);
    if (modelRead != 0)
        qverr_Status_setCode(s, modelRead);

    BitfileTags parsed;
    const BitfileTags* chosen = &parsed;
    if (t_prepared != nullptr && t_prepared->vi == vi && t_prepared->setup == setup &&
        s->code == 0) {
        // Parsed already, before the session table was taken.
        bool merged = true;
        qverr_Status_merge(s, &t_prepared->status.record, &merged);
        chosen = &t_prepared->tags;
    } else {
        g_parsesWherePathBuilt.fetch_add(1, std::memory_order_relaxed);
        parseBitfileTags(setup.c_str(), parsed, s);
    }
    const BitfileTags& tags = *chosen;
    const bool hasQVBitfile = tags.hasQVBitfile;
    const bool hasBitfile = tags.hasBitfile;
    const std::string& qvBitfile = tags.qvBitfile;
    const std::string& bitfile = tags.bitfile;
    if (hasBitfile)
        refuseBitfileTag(s, bitfile);
    // The name is the caller's: it must stay a file of the bitfile directory,
    // and a name a folder entry can hold.
    else if (hasQVBitfile && (qvBitfile.find('/') != std::string::npos || qvBitfile == ".." ||
                              qvBitfile.size() > kMaxBitfileName))
        qvslid::raiseBadOptionValue(s, kTagQVBitfile, qvBitfile);

    // The path is built also after an error: the caller reports it with it.
    qvhtl::String root;
    {
        qverr::ScopedStatus rootStatus;
        qvsysq_getDataRootDir(root, &rootStatus.record);
        if (rootStatus.record.code != 0)
            qverr_Status_setCode(s, rootStatus.record.code);
    }
    const char* name = hasBitfile     ? bitfile.c_str()
                       : hasQVBitfile ? qvBitfile.c_str()
                                      : kDefaultBitfile;
    try {
        const std::string built = std::string(root.c_str()) + "/tarvex/bitfiles/" +
                                  model.c_str() + "/" + name;
        qverr::ScopedStatus copy;
        path.assign(built.c_str(), &copy.record);
        if (copy.record.code != 0)
            qverr_Status_setCode(s, copy.record.code);
    } catch (...) {
        qverr_Status_setCode(s, kErrorOutOfMemory);
    }
}

ViStatus buildBitfilePath(ViSession vi, qvhtl::String& path) noexcept {
    qverr::ScopedStatus status;
    buildBitfilePath(vi, path, &status.record);
    return convertStatus(vi, &status.record);
}

namespace {

// TARVEX_ATTR_CONFIGURATION_CHANGE's write callback: a change by the calling
// thread begins (true) or ends (false).
ViStatus writeConfigurationChange(ViSession vi, ViSession, ViConstString, ViAttr,
                                  ViBoolean changing) {
    ViAddr object = VI_NULL;
    const ViStatus found =
        Ivi_GetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0, &object);
    if (found < 0)
        return found;
    if (object) {
        tarvexcommon::SessionChangeMark& mark =
            static_cast<tarvexcommon::cTarvexBasicImpl*>(object)->changeMark();
        if (changing)
            mark.begin();
        else
            mark.end();
    }
    return VI_SUCCESS;
}

// Its read callback: true only where a change of ours was left half done by a
// thread this process lost at its fork, so that the auxiliary library, which
// goes to the engine directly, refuses the session as our exports do. A true
// answer records our refusal's text too: the library's own translation of the
// code has no words for why, and it keeps an error recorded already.
ViStatus readConfigurationChange(ViSession vi, ViSession, ViConstString, ViAttr,
                                 ViBoolean* halfChanged) {
    *halfChanged = tarvexk47::halfChangedRefusal(vi) < 0 ? VI_TRUE : VI_FALSE;
    return VI_SUCCESS;
}

} // namespace

ViStatus createSessionObjects(ViSession vi, ViInt32 productCode, ViBoolean simulating) noexcept {
    const DeviceApi* device = g_deviceForNewSessions.load();
    std::unique_ptr<tSDI> bridge(new (std::nothrow) tSDI(device ? *device : deviceLibrary()));
    std::unique_ptr<tSDIBaseImpl> object;
    if (bridge)
        object.reset(new (std::nothrow) tSDIBaseImpl(vi, simulating, bridge));
    if (!object) {
        Ivi_SetErrorInfo(vi, VI_FALSE, kErrorOutOfMemory, 0, VI_NULL);
        return kErrorOutOfMemory;
    }
    tarvexcommon::StatusRule rule;
    rule.add(Ivi_AddAttributeViInt32(vi, kAttrDaqDeviceId, "TARVEX_ATTR_DAQ_DEVICE_ID", 0, kHidden,
                                     VI_NULL, VI_NULL, VI_NULL)) &&
        rule.add(Ivi_AddAttributeViInt32(vi, kAttrProductCode, "TARVEX_ATTR_PRODUCT_CODE",
                                         productCode, kHidden | kNotWritable, VI_NULL, VI_NULL,
                                         VI_NULL)) &&
        rule.add(Ivi_AddAttributeViBoolean(vi, TARVEX_ATTR_CONFIGURATION_CHANGE,
                                           "TARVEX_ATTR_CONFIGURATION_CHANGE", VI_FALSE,
                                           kHidden | IVI_VAL_NEVER_CACHE,
                                           &readConfigurationChange, &writeConfigurationChange)) &&
        rule.add(Ivi_AddAttributeViAddr(vi, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR,
                                        "TARVEX_ATTR_CPP_CLASS_PTR", VI_NULL, kHidden, VI_NULL,
                                        VI_NULL)) &&
        rule.add(Ivi_SetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 4,
                                        static_cast<tarvexcommon::cTarvexBasicImpl*>(object.get())));
    if (rule.failed())
        return rule.status();
    if (const ViStatus remembered = rememberSessionObject(vi, object.get()); remembered < 0) {
        Ivi_SetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 4, VI_NULL);
        Ivi_SetErrorInfo(vi, VI_FALSE, remembered, 0, VI_NULL);
        return remembered;
    }
    object.release(); // the IVI session owns it now
    return rule.status();
}

} // namespace tarvexsdi
