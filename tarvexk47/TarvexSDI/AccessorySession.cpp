// Accessory sessions: a signal-conditioning front end opened as a second
// session of this driver during the scope's initialisation, linked to the
// scope through attributes of both sessions, and closed before the scope.
#include <cstdio>

#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexK47.h"
#include "TarvexSDI/BridgeErrors.h"
#include "TarvexSDI/SessionErrors.h"
#include "TarvexSDI/SessionInit.h"
#include "qvsidl/ProductTable.h"
#include "qvsidl/errorMessages.h"

namespace tarvexk47 {

namespace {

// Numbers from 1050000 up are the IVI engine's own public attributes. These four are read from the
// scope and passed to the accessory in its option string.
constexpr ViAttr kAttrRangeCheck = 1050002;
constexpr ViAttr kAttrQueryInstrumentStatus = 1050003;
constexpr ViAttr kAttrCache = 1050004;
constexpr ViAttr kAttrSimulate = 1050005;
constexpr ViAttr kAttrAccessorySession = 1150323;
constexpr ViAttr kAttrAccessoryType = 1150324;
constexpr ViAttr kAttrAccessoryName = 1150325;
constexpr ViAttr kAttrScopeSession = 1150326;
constexpr ViAttr kAttrTerminalConfiguration = 1150107;
constexpr ViAttr kAttrVerticalCoupling = 1250003;
constexpr ViAttr kAttrInputImpedance = 1250103;
constexpr ViAttr kAttrSignalConditioningGain = 1150279;
// Option value for the attributes that record the link between the two sessions. The input and
// gain settings are written with 0 instead.
constexpr ViInt32 kNotUserSet = 4;
constexpr ViInt32 kAccessoryType = 1;
constexpr ViInt32 kAccessoryTerminalConfiguration = 1;
constexpr ViInt32 kAccessoryCoupling = 1;
// A whole number that a double holds exactly, which lets prepareInputs compare the value read back
// with != and no tolerance.
constexpr ViReal64 kAccessoryImpedance = 1e6;
constexpr ViReal64 kAccessoryGain = 0.25;
constexpr ViInt32 kOptionSize = 256;
constexpr const char* kDefaultAccessoryBoardType = "PXI";

// A step's status joins the sequence; a non-zero one is also recorded on VI.
bool step(tarvexcommon::StatusRule& r, ViSession vi, ViStatus status) noexcept {
    // VI_FALSE asks the engine not to override an error it already holds, so the first error of a
    // sequence stays the recorded one. Code that wants to report a different error must clear the
    // old one first.
    if (status != 0)
        Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return r.add(status);
}

// With VI_NULL the engine clears the error of the current thread, and with a session handle that
// of the session. An error left in either place could still be reported later.
void clearErrorInfo(ViSession scopeVi) noexcept {
    Ivi_ClearErrorInfo(VI_NULL);
    Ivi_ClearErrorInfo(scopeVi);
}

// The scope's inputs as the accessory drives them: terminal configuration 1
// where the channels take it (best effort), coupling 1 and 1 MOhm on
// channels 0 and 1 (required).
bool prepareInputs(ViSession scopeVi) noexcept {
    ViInt32 remembered = 0;
    // Channel 0 stands for all channels in this step: its value is remembered, tested after the
    // write and, if the write did not take, written back to every channel. When the first read
    // fails there is no old value, and nothing is written back.
    const bool known =
        Ivi_GetAttributeViInt32(scopeVi, "0", kAttrTerminalConfiguration, 0, &remembered) >= 0;
    Ivi_SetAttributeViInt32(scopeVi, IVI_ALL_CHANNELS, kAttrTerminalConfiguration, 0,
                            kAccessoryTerminalConfiguration);
    ViInt32 now = 0;
    const bool taken =
        Ivi_GetAttributeViInt32(scopeVi, "0", kAttrTerminalConfiguration, 0, &now) >= 0 &&
        now == kAccessoryTerminalConfiguration;
    if (!taken && known)
        Ivi_SetAttributeViInt32(scopeVi, IVI_ALL_CHANNELS, kAttrTerminalConfiguration, 0,
                                remembered);
    // The attempts above may fail without ending the link, so the errors they left are removed
    // before the required settings start.
    clearErrorInfo(scopeVi);

    // Each setting is written and then read back, because a write can succeed while the device
    // keeps another value. An impedance that reads back as 50, for example, ends the function with
    // false.
    for (const char* channel : {"0", "1"}) {
        ViInt32 coupling = 0;
        ViReal64 impedance = 0.0;
        if (Ivi_SetAttributeViInt32(scopeVi, channel, kAttrVerticalCoupling, 0,
                                    kAccessoryCoupling) < 0 ||
            Ivi_GetAttributeViInt32(scopeVi, channel, kAttrVerticalCoupling, 0, &coupling) < 0 ||
            coupling != kAccessoryCoupling ||
            Ivi_SetAttributeViReal64(scopeVi, channel, kAttrInputImpedance, 0,
                                     kAccessoryImpedance) < 0 ||
            Ivi_GetAttributeViReal64(scopeVi, channel, kAttrInputImpedance, 0, &impedance) < 0 ||
            impedance != kAccessoryImpedance)
            return false;
    }
    return true;
}

// Steps after the accessory session exists; their first error is returned.
ViStatus linkAccessory(ViSession scopeVi, ViSession accessoryVi, ViConstString accessoryResource,
                       tarvexcommon::StatusRule& r) noexcept {
    // The accessory learns its scope first. The scope's own link attributes are written last, so
    // until then the scope does not point to an accessory that may still be refused.
    if (!step(r, scopeVi,
              Ivi_SetAttributeViSession(accessoryVi, "", kAttrScopeSession, kNotUserSet, scopeVi)))
        return r.status();
    ViInt32 productCode = 0;
    if (!step(r, scopeVi,
              Ivi_GetAttributeViInt32(accessoryVi, "", tarvexsdi::TARVEX_ATTR_PRODUCT_CODE, 0,
                                      &productCode)))
        return r.status();
    // The model can be checked only now, since the product code is read from the opened session.
    // On a mismatch no input of the scope has been changed yet.
    if (productCode != qvsidl::accessoryProduct().productCode) {
        step(r, scopeVi, tarvexsdi::kErrorWrongAccessoryModel);
        return r.status();
    }

    // The failed setting may have left its own error on the scope. Because step does not override
    // a held error, that one is cleared so that kErrorAccessoryInputs gets recorded.
    if (!prepareInputs(scopeVi)) {
        clearErrorInfo(scopeVi);
        step(r, scopeVi, tarvexsdi::kErrorAccessoryInputs);
        return r.status();
    }

    // Ivi_GetNthChannelString counts from 1, so this covers the scope's first two channels. A
    // channel that does not exist ends the loop without an error.
    for (ViInt32 index = 1; index <= 2; ++index) {
        ViConstString channel = VI_NULL;
        if (Ivi_GetNthChannelString(scopeVi, index, &channel) < 0 || channel == VI_NULL)
            break;
        // The device may verify a setting only later: the gain is read back
        // now, so that a refused gain ends the link here and not in every
        // later call of the scope, which could never write it back.
        ViReal64 gain = 0.0;
        if (!step(r, scopeVi,
                  Ivi_SetAttributeViReal64(scopeVi, channel, kAttrSignalConditioningGain, 0,
                                           kAccessoryGain)) ||
            !step(r, scopeVi,
                  Ivi_GetAttributeViReal64(scopeVi, channel, kAttrSignalConditioningGain, 0,
                                           &gain)))
            return r.status();
    }

    // The && chain stops at the first failure. The session handle comes last, so the scope holds
    // it only once the type and the name are stored.
    step(r, scopeVi,
         Ivi_SetAttributeViInt32(scopeVi, "", kAttrAccessoryType, kNotUserSet, kAccessoryType)) &&
        step(r, scopeVi,
             Ivi_SetAttributeViString(scopeVi, "", kAttrAccessoryName, kNotUserSet,
                                      accessoryResource)) &&
        step(r, scopeVi,
             Ivi_SetAttributeViSession(scopeVi, "", kAttrAccessorySession, kNotUserSet,
                                       accessoryVi));
    return r.status();
}

} // namespace

// Opens the accessory with the scope's own engine options and then links the two sessions. On
// success the accessory session stays open, and closeLinkedSession finds it through the scope's
// attribute.
ViStatus openAccessorySession(ViSession scopeVi, ViConstString accessoryResource) noexcept {
    tarvexcommon::StatusRule r;
    ViBoolean rangeCheck = VI_FALSE, queryStatus = VI_FALSE, cache = VI_FALSE,
              simulate = VI_FALSE;
    if (!step(r, scopeVi, Ivi_GetAttributeViBoolean(scopeVi, VI_NULL, kAttrRangeCheck, 0, &rangeCheck)) ||
        !step(r, scopeVi,
              Ivi_GetAttributeViBoolean(scopeVi, VI_NULL, kAttrQueryInstrumentStatus, 0,
                                        &queryStatus)) ||
        !step(r, scopeVi, Ivi_GetAttributeViBoolean(scopeVi, VI_NULL, kAttrCache, 0, &cache)) ||
        !step(r, scopeVi, Ivi_GetAttributeViBoolean(scopeVi, VI_NULL, kAttrSimulate, 0, &simulate)))
        return r.status();

    // Room for both option values and the fixed text. Two values of 255 characters and about 80
    // characters of names, digits and separators come to 590, below the 640 available.
    char options[2 * kOptionSize + 128];
    // Only a simulated accessory needs a model and a board type in its options. Empty values fall
    // back to the accessory product's model and to "PXI".
    if (simulate) {
        char model[kOptionSize] = "";
        char boardType[kOptionSize] = "";
        if (!r.add(tarvexcommon::getDriverSetupOption(scopeVi, "AccModel", kOptionSize, model)) ||
            !r.add(tarvexcommon::getDriverSetupOption(scopeVi, "AccBoardType", kOptionSize,
                                                      boardType)))
            return r.status();
        std::snprintf(options, sizeof options,
                      "Simulate=%d,RangeCheck=%d,QueryInstrStatus=%d,Cache=%d,"
                      "DriverSetup=Model:%s;BoardType:%s",
                      int(simulate != VI_FALSE), int(rangeCheck != VI_FALSE),
                      int(queryStatus != VI_FALSE), int(cache != VI_FALSE),
                      model[0] != '\0' ? model : qvsidl::accessoryProduct().model,
                      boardType[0] != '\0' ? boardType : kDefaultAccessoryBoardType);
    } else {
        std::snprintf(options, sizeof options, "Simulate=%d,RangeCheck=%d,QueryInstrStatus=%d,Cache=%d",
                      int(simulate != VI_FALSE), int(rangeCheck != VI_FALSE),
                      int(queryStatus != VI_FALSE), int(cache != VI_FALSE));
    }

    // The accessory speaks the scope's language; its initialisation sets the
    // process's language too, which must stay the scope's.
    ViSession accessoryVi = 0;
    std::int32_t language = 0;
    qvsidl_getSessionLanguage(scopeVi, &language);
    if (!step(r, scopeVi,
              initSession(const_cast<ViRsrc>(accessoryResource), VI_FALSE, VI_FALSE, options,
                          &accessoryVi, language, true)))
        return r.status();

    const ViStatus linked = linkAccessory(scopeVi, accessoryVi, accessoryResource, r);
    // A failed link leaves no session behind. The result of the close is dropped, so the caller
    // gets the error that ended the link.
    if (linked < 0)
        TarvexK47_close(accessoryVi);
    return linked;
}

// Expects a scope with a linked accessory, as the handle read goes straight to the close. If the
// close fails, the link attributes stay as they were.
ViStatus closeLinkedSession(ViSession scopeVi) noexcept {
    tarvexcommon::StatusRule r;
    ViSession accessoryVi = 0;
    if (!r.add(Ivi_GetAttributeViSession(scopeVi, "", kAttrAccessorySession, 0, &accessoryVi)) ||
        !r.add(TarvexK47_close(accessoryVi)))
        return r.status();
    // The handle is reset first after the close, so the scope stops referring to a closed session
    // even if a later step fails.
    if (!step(r, scopeVi,
              Ivi_SetAttributeViSession(scopeVi, "", kAttrAccessorySession, kNotUserSet, 0)) ||
        !step(r, scopeVi,
              Ivi_SetAttributeViString(scopeVi, "", kAttrAccessoryName, kNotUserSet, "")))
        return r.status();
    step(r, scopeVi, Ivi_SetAttributeViInt32(scopeVi, "", kAttrAccessoryType, kNotUserSet, 0));
    return r.status();
}

} // namespace tarvexk47
