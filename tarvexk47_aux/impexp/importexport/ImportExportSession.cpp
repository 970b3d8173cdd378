/*
 * Builds the import and export session around an engine wrapper and keeps the process-wide
 * registry that finds such sessions by their ViSession handle. The constructor chains the wrapper,
 * value reader, facade factory and range of exportable attributes into the importer/exporter,
 * which the saver/restorer then uses. A session has to be registered before findSession,
 * closeSession or registerValueRetargeters can reach it by handle. The remaining functions read
 * single properties from the wrapper, falling back to preset values where an attribute read
 * delivers nothing.
 */
#include "impexp/importexport/ImportExportSession.h"

#include <new>
#include <utility>

#include "TarvexSDI/BridgeErrors.h"
#include "impexp/importexport/TextConversion.h"
#include "miivi/iviwrapper/AttributeAccess.h"
#include "qvsidl/errorMessages.h"
#include "qvxlatorclient/languages.h"
#include "support/exception.h"
#include "support/neverDestroyed.h"
#include "support/qvapal_status.h"

namespace impexp_auxTemplate {

// The base is initialised first and receives the released pointer, so the wrapper parameter is
// empty from then on and the members go through getIviWrapper(). Members are initialised in the
// order the class declares them, not the order listed here. The factory takes the reader's
// address, the iterators take the factory's, and the importer/exporter takes the header, iterators
// and driver, so that declaration order must keep each one after what it uses.
ImportExportSession::ImportExportSession(std::unique_ptr<miivi::IviWrapperInterface> wrapper,
                                         std::unique_ptr<impexp::GetDesiredAttributeHelper> reader,
                                         std::int32_t language, const char* resourceName,
                                         const char* channels, const char* optionString,
                                         std::vector<impexp::DeviceDescription> devices)
    : ImportExportSessionBase(wrapper.release(), language),
      header_{resourceName, channels, optionString, std::move(devices), 1, 1},
      reader_(std::move(reader)), facadeFactory_(getIviWrapper(), reader_.get()),
      exportableBegin_(
          impexp::ExportableAttributeIterator::begin(getIviWrapper(), &facadeFactory_)),
      exportableEnd_(impexp::ExportableAttributeIterator::end(getIviWrapper(), &facadeFactory_)),
      driver_(*this), importerExporter_(header_, exportableBegin_, exportableEnd_, driver_),
      saverRestorer_(importerExporter_) {}

// Hands over the elaboration text of the session's recorded error, but only if its primary code
// equals the given one. On a failed read or a different code it returns an empty text and leaves
// the recorded error in place.
std::string ImportExportSession::Driver::takeRecordedError(ViStatus code) {
    miivi::IviWrapperInterface& wrapper = *session_.getIviWrapper();
    ViInt32 primary = 0;
    if (wrapper.getAttributeViInt32("", IVI_ATTR_PRIMARY_ERROR, 0, &primary, 1) < 0 ||
        primary != code)
        return {};
    std::string elaboration;
    miivi::readStringAttribute(wrapper, "", IVI_ATTR_ERROR_ELABORATION, 0, elaboration);
    // Clearing comes after the elaboration is read, since it would discard the text. After that
    // the same error cannot be taken twice.
    wrapper.clearErrorInfo(0);
    return elaboration;
}

ImportExportSessionRegistry& getSessionRegistry() {
    // Never destroyed: a program's exit handler may close its sessions.
    static ImportExportSessionRegistry& registry = *[] {
        // A function-local static is built on the first call, once even when several threads
        // arrive together.
        static qvsupport::NeverDestroyed<ImportExportSessionRegistry> built;
        return &built.get();
    }();
    return registry;
}

miivi::LanguageAccessorInterface& getLanguageAccessor() {
    // Never destroyed, as the registry it consults.
    static miivi::LanguageAccessor<ImportExportSessionBase>& accessor = *[] {
        // Calling getSessionRegistry() here makes sure the registry exists before the accessor
        // that refers to it.
        static qvsupport::NeverDestroyed<miivi::LanguageAccessor<ImportExportSessionBase>> built(
            getSessionRegistry(), qvmxlate_getHostLanguage());
        return &built.get();
    }();
    return accessor;
}

std::shared_ptr<ImportExportSessionBase> findSession(ViSession vi) {
    return getSessionRegistry().getOrThrow(vi);
}

void registerSession(const std::shared_ptr<ImportExportSessionBase>& session) {
    // The key is the wrapper's own session handle, the same value callers later pass to
    // findSession.
    getSessionRegistry().add(session->getIviWrapper()->getSession(), session);
}

// The look-up comes first, so an unknown handle raises before anything is removed. The returned
// pointer keeps the session alive after it leaves the registry, and it is destroyed when the last
// owner lets go, not inside remove().
std::shared_ptr<ImportExportSessionBase> closeSession(ViSession vi) {
    std::shared_ptr<ImportExportSessionBase> session = findSession(vi);
    getSessionRegistry().remove(vi);
    return session;
}

// Turns an allocation failure into the status code qvapalerr_memoryFull. The recorded site is this
// function's, not that of the caller.
void raiseMemoryFull() {
    static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_memoryFull"};
    qverr::raiseWith(static_cast<std::int32_t>(qvapalerr_memoryFull), &site,
                     qverr::kTranslatorTarvex, [](qverr::ErrorPayload) {});
}

// Attaches value retargeters to the attributes that name terminals or trigger sources. The session
// must already be registered under this handle, otherwise findSession raises.
void registerValueRetargeters(ViSession vi) {
    struct Registration {
        ViAttr id;
        bool allowChannelList;
    };
    // The flag picks one of two retargeters: the last two entries, 1250013 and 1150310, use the
    // one built with true, and the other seventeen the one built with false.
    static constexpr Registration kRegistrations[] = {
        {1150053, false}, // Start Trigger Source
        {1150095, false}, // Arm Reference Trigger Source
        {1150094, false}, // Advance Trigger Source
        {1150087, false}, // Sample Clock Timebase Source
        {1150002, false}, // Reference Clock Source
        {1150003, false}, // Output Clock Source
        {1150007, false}, // Clock Sync Pulse Source
        {1150101, false}, // EndOfAcqEvent.OutputTerm
        {1150099, false}, // EndOfRecEvent.OutputTerm
        {1150109, false}, // AdvTrig.OutputTerm
        {1150098, false}, // RefTrig.OutputTerm
        {1150097, false}, // StartTrig.OutputTerm
        {1150091, false}, // Exported Sample Clock Output Terminal
        {1150112, false}, // RdyForAdvEvent.OutputTerm
        {1150111, false}, // RdyForRefEvent.OutputTerm
        {1150110, false}, // RdyForStartEvent.OutputTerm
        {1150129, false}, // 5VoltPower.OutputTerm
        {1250013, true},  // Trigger Source
        {1150310, true},  // Q Source
    };
    const std::shared_ptr<ImportExportSessionBase> session = findSession(vi);
    // Two shared objects serve all the entries. Both are made before the loop, so if creating
    // either runs out of memory, no attribute has been registered yet.
    std::shared_ptr<const impexp::StringValueRetargeter> terminals;
    std::shared_ptr<const impexp::StringValueRetargeter> channelLists;
    try {
        terminals = std::make_shared<impexp::FullyQualifiedAttributeValueRetargeter>(false);
        channelLists = std::make_shared<impexp::FullyQualifiedAttributeValueRetargeter>(true);
    } catch (const std::bad_alloc&) {
        raiseMemoryFull();
    }
    for (const Registration& registration : kRegistrations) {
        session->importerExporter().registerRetargeter(
            registration.id, registration.allowChannelList ? channelLists : terminals);
    }
}

std::int32_t readSessionLanguage(miivi::IviWrapperInterface& wrapper) {
    ViInt32 language = 0;
    wrapper.getAttributeViInt32("", SECM_ATTR_LANGUAGE, 0, &language, 0);
    // Only codes 0 to 5 are accepted: 3 stays 3, while 6 or -1 becomes 0. The read's status is not
    // examined, and 0 also results when the call leaves the variable untouched.
    return language >= 0 && language <= 5 ? language : 0;
}

std::string readResourceName(miivi::IviWrapperInterface& wrapper) {
    // Zero-filled, so the conversion below sees an empty text if the read writes nothing.
    ViChar buffer[256] = {};
    wrapper.getAttributeViString("", IVI_ATTR_RESOURCE_DESCRIPTOR, 0, sizeof buffer, buffer, 0);
    std::string name;
    const std::int32_t status = multibyteToUtf8(buffer, false, name);
    // Unlike the attribute read, a failed conversion to UTF-8 is raised with its own code.
    if (status < 0) {
        QVERR_RAISE_DETAILS(status, qverr::kTranslatorTarvex, [](qverr::ErrorPayload) {});
    }
    return name;
}

std::string buildOptionString(miivi::IviWrapperInterface& wrapper) {
    ViBoolean simulate = VI_FALSE;
    ViBoolean rangeCheck = VI_FALSE;
    ViBoolean cache = VI_FALSE;
    wrapper.getAttributeViBoolean("", IVI_ATTR_SIMULATE, 0, &simulate, 0);
    wrapper.getAttributeViBoolean("", IVI_ATTR_RANGE_CHECK, 0, &rangeCheck, 0);
    wrapper.getAttributeViBoolean("", IVI_ATTR_CACHE, 0, &cache, 0);
    std::string driverSetup;
    miivi::readStringAttribute(wrapper, "", IVI_ATTR_DRIVER_SETUP, 0, driverSetup);
    // Booleans appear as numbers, for example "Simulate=1,RangeCheck=1,Cache=0,DriverSetup="
    // followed by the setup text. That text is appended last and unchanged, so commas inside it
    // cannot come before another option.
    return "Simulate=" + std::to_string(simulate) + ",RangeCheck=" + std::to_string(rangeCheck) +
           ",Cache=" + std::to_string(cache) + ",DriverSetup=" + driverSetup;
}

std::int32_t readProductCode(miivi::IviWrapperInterface& wrapper) {
    // Stays 0 if the engine delivers no product code, because the status of the read is not passed
    // on.
    ViInt32 productCode = 0;
    wrapper.getAttributeViInt32("", tarvexsdi::TARVEX_ATTR_PRODUCT_CODE, 0, &productCode, 0);
    return productCode;
}

} // namespace impexp_auxTemplate
