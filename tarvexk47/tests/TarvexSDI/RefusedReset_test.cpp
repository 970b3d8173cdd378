// TarvexK47_ResetAttribute with a channel name, on the session-wide
// attributes of simulated K47, K48 and K49 sessions (Noise:0): the engine
// takes any name for them, their own reset may refuse it. The resets taken
// stay taken; a refused one changes neither the value nor the set-by-user
// mark nor the acquisition the session holds, and says that the name does
// not apply to a session-wide attribute.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TarvexCommon/APIAttribute.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"

namespace tarvextest {
namespace refusedreset {
namespace {

constexpr ViStatus kUnknownAttribute = static_cast<ViStatus>(0xBFFA000C);
constexpr ViAttr kTriggerType = 1250012;
const char* const kModels[] = {"K47", "K48", "K49"};
const char* const kNames[] = {"0", "7", "0,1", " 0 ", "a"};

// The session-wide attributes whose reset with a channel name is taken: the
// session options, the driver's defaults without a device reset and the
// composites (found on the code before a refused reset kept the session as
// it was).
const std::set<ViAttr> kTaken = {1050002, 1050003, 1050004, 1050005, 1050006, 1050021, 1100119,
                                 1150001, 1150008, 1150067, 1150076, 1150081, 1150100, 1150106,
                                 1250013, 1250109, 1250607, 1250608, 1250609};

class RefusedReset : public DriverSessionTest {
protected:
    static ViSession open(const char* model) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("RefusedReset"), VI_FALSE, VI_TRUE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        return vi;
    }

    /// The attribute as a user sees it: the value asked for (as an export
    /// reads it) and the set-by-user mark.
    static std::string picture(ViSession vi, ViAttr id) {
        ViInt32 type = 0;
        EXPECT_EQ(Ivi_GetAttributeType(vi, id, &type), VI_SUCCESS);
        constexpr ViInt32 kDesired = 1;
        char text[512] = "";
        ViStatus read = 0;
        switch (type) {
        case IVI_VAL_INT32: {
            ViInt32 v = 0;
            read = TarvexK47_GetAttributeWithOptionsViInt32(vi, "", id, kDesired, &v);
            std::snprintf(text, sizeof text, "%d", v);
            break;
        }
        case IVI_VAL_INT64: {
            ViInt64 v = 0;
            read = TarvexK47_GetAttributeWithOptionsViInt64(vi, "", id, kDesired, &v);
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
            break;
        }
        case IVI_VAL_REAL64: {
            ViReal64 v = 0.0;
            read = TarvexK47_GetAttributeWithOptionsViReal64(vi, "", id, kDesired, &v);
            std::snprintf(text, sizeof text, "%a", v);
            break;
        }
        case IVI_VAL_BOOLEAN: {
            ViBoolean v = VI_FALSE;
            read = TarvexK47_GetAttributeWithOptionsViBoolean(vi, "", id, kDesired, &v);
            std::snprintf(text, sizeof text, "%d", v);
            break;
        }
        case IVI_VAL_STRING:
            read =
                TarvexK47_GetAttributeWithOptionsViString(vi, "", id, kDesired, sizeof text, text);
            break;
        default:
            std::snprintf(text, sizeof text, "type %d", type);
        }
        const std::string out = read < 0 ? "unreadable; " : std::string(text) + "; ";
        TarvexK47_ClearError(vi);
        ViBoolean set = VI_FALSE;
        EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "", id, &set), VI_SUCCESS);
        return out + (set ? "set" : "not set");
    }

    /// Marks the attribute as the user's by setting the value it asks for.
    static void setByUser(ViSession vi, ViAttr id) {
        ViInt32 type = 0;
        EXPECT_EQ(Ivi_GetAttributeType(vi, id, &type), VI_SUCCESS);
        switch (type) {
        case IVI_VAL_INT32: {
            ViInt32 v = 0;
            if (TarvexK47_GetAttributeWithOptionsViInt32(vi, "", id, 1, &v) >= 0)
                TarvexK47_SetAttributeViInt32(vi, "", id, v);
            break;
        }
        case IVI_VAL_INT64: {
            ViInt64 v = 0;
            if (TarvexK47_GetAttributeWithOptionsViInt64(vi, "", id, 1, &v) >= 0)
                TarvexK47_SetAttributeViInt64(vi, "", id, v);
            break;
        }
        case IVI_VAL_REAL64: {
            ViReal64 v = 0.0;
            if (TarvexK47_GetAttributeWithOptionsViReal64(vi, "", id, 1, &v) >= 0)
                TarvexK47_SetAttributeViReal64(vi, "", id, v);
            break;
        }
        case IVI_VAL_BOOLEAN: {
            ViBoolean v = VI_FALSE;
            if (TarvexK47_GetAttributeWithOptionsViBoolean(vi, "", id, 1, &v) >= 0)
                TarvexK47_SetAttributeViBoolean(vi, "", id, v);
            break;
        }
        case IVI_VAL_STRING: {
            char v[512] = "";
            if (TarvexK47_GetAttributeWithOptionsViString(vi, "", id, 1, sizeof v, v) >= 0)
                TarvexK47_SetAttributeViString(vi, "", id, v);
            break;
        }
        default:
            break;
        }
        TarvexK47_ClearError(vi);
    }

    /// The session-wide attributes of the driver's attribute table that the
    /// user may write.
    static std::vector<ViAttr> sessionWideAttributes(ViSession vi) {
        tarvexcommon::cTarvexBasicImpl* object = nullptr;
        EXPECT_EQ(tarvexcommon::cTarvexBasicImpl::ofSession(vi, object), VI_SUCCESS);
        std::vector<ViAttr> ids;
        ViInt32 count = 0;
        EXPECT_EQ(Ivi_GetNumAttributes(vi, &count), VI_SUCCESS);
        for (ViInt32 i = 1; i <= count && object; ++i) {
            ViAttr id = 0;
            IviAttrFlags flags = 0;
            ViConstString repCap = VI_NULL;
            tarvexcommon::iAPIAttributeTypeless* attribute = nullptr;
            EXPECT_EQ(Ivi_GetNthAttribute(vi, i, &id), VI_SUCCESS);
            EXPECT_EQ(Ivi_GetAttributeFlags(vi, id, &flags), VI_SUCCESS);
            EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, id, &repCap), VI_SUCCESS);
            if (object->attributeObjectMap().lookup(id, &attribute) < 0 || !attribute ||
                (repCap && *repCap) || (flags & (IVI_VAL_NOT_WRITABLE | IVI_VAL_NOT_USER_WRITABLE)))
                continue;
            ids.push_back(id);
        }
        Ivi_ClearErrorInfo(vi);
        return ids;
    }
};

// Each attribute with one of the names, in turn (a refused reset costs
// milliseconds: the device's refusal is rendered each time).
TEST_F(RefusedReset, ARefusedResetKeepsValueAndMarkAndTheTakenOnesStayTaken) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        const std::string notApplicable = messageText(vi, tarvexcommon::kMessageNameOfSessionWide);
        const std::vector<ViAttr> ids = sessionWideAttributes(vi);
        EXPECT_GE(ids.size(), 100u);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const ViAttr id = ids[i];
            const char* name = kNames[i % std::size(kNames)];
            SCOPED_TRACE(std::to_string(id) + " \"" + name + "\"");
            setByUser(vi, id);
            const std::string before = picture(vi, id);
            const ViStatus reset = TarvexK47_ResetAttribute(vi, name, id);
            EXPECT_EQ(reset >= 0, kTaken.count(id) == 1) << reset;
            if (reset >= 0)
                continue;
            EXPECT_EQ(reset, kUnknownAttribute);
            ViStatus code = 0;
            char text[4096] = "";
            EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
            EXPECT_EQ(code, reset);
            EXPECT_NE(std::string(text).find(notApplicable + " \"" + name + "\""),
                      std::string::npos)
                << text;
            EXPECT_EQ(picture(vi, id), before);
        }
        for (const ViAttr id : kTaken)
            EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A reset refused for its name is refused before anything is written: the
// session still holds the record of the acquisition it made after the user
// set the attribute.
TEST_F(RefusedReset, ARefusedResetLeavesTheHeldAcquisition) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        const std::vector<ViAttr> ids = sessionWideAttributes(vi);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const ViAttr id = ids[i];
            if (kTaken.count(id) == 1)
                continue;
            const char* name = kNames[i % std::size(kNames)];
            SCOPED_TRACE(std::to_string(id) + " \"" + name + "\"");
            setByUser(vi, id);
            acquire(vi);
            const std::string held = heldRecord(vi);
            EXPECT_EQ(held.rfind("status 0x00000000", 0), 0u) << held;
            EXPECT_EQ(TarvexK47_ResetAttribute(vi, name, id), kUnknownAttribute);
            EXPECT_EQ(heldRecord(vi), held);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// What a lost mark did later: a reset of all attributes left the edge
// trigger (no longer the user's) on the immediate source (the user's), and
// every read failed.
TEST_F(RefusedReset, ARefusedResetLeavesTheSettingToLaterCalls) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        ASSERT_EQ(TarvexK47_ConfigureTriggerEdge(vi, "0", 0.1, 1, 1, 0.0, 0.0), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ResetAttribute(vi, "0", kTriggerType), kUnknownAttribute);
        ViBoolean set = VI_FALSE;
        EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "", kTriggerType, &set), VI_SUCCESS);
        EXPECT_EQ(set, VI_TRUE);
        EXPECT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
        std::vector<ViReal64> volts(4000);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        EXPECT_EQ(TarvexK47_ReadWaveform(vi, "0", static_cast<ViInt32>(volts.size()), 5000,
                                         volts.data(), &points, &x0, &dx),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace refusedreset
} // namespace tarvextest
