// The attributes of the peer-to-peer streams of simulated K47, K48 and K49
// sessions, read and written with names that are no stream: each refusal
// records its error information, the code returned and a text naming the
// list, in the session's language.
#include <string>
#include <vector>

#include "TarvexCommon/driverErrors.h"
#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"

namespace tarvextest {
namespace streamattributerefusals {
namespace {

// The literal has its top bit set and does not fit a signed 32-bit status as written; the cast
// turns it into the negative value a failing call returns.
constexpr ViStatus kUnknownName = static_cast<ViStatus>(0xBFFA0020);
constexpr ViAttr kLanguage = 1199999;
// Two single digits, a comma-separated list and a plain word; the digits must be refused like the
// rest, since none of the four names a stream.
const char* const kModels[] = {"K47", "K48", "K49"};
const char* const kNames[] = {"0", "1", "0,1", "bogus"};

class StreamAttributeRefusals : public DriverSessionTest {
protected:
    // Walks the engine's attributes by their 1-based index, so the loop includes count itself, and
    // keeps the ids whose repeated capability is P2PStreams. The checks are EXPECT because a fatal
    // assertion cannot stand in a function that returns a value.
    static std::vector<ViAttr> streamAttributes(ViSession vi) {
        std::vector<ViAttr> ids;
        ViInt32 count = 0;
        EXPECT_EQ(Ivi_GetNumAttributes(vi, &count), VI_SUCCESS);
        for (ViInt32 i = 1; i <= count; ++i) {
            ViAttr id = 0;
            ViConstString repCap = VI_NULL;
            EXPECT_EQ(Ivi_GetNthAttribute(vi, i, &id), VI_SUCCESS);
            EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, id, &repCap), VI_SUCCESS);
            // The null test has to come first: building a std::string from a null pointer is
            // undefined.
            if (repCap && std::string(repCap) == "P2PStreams")
                ids.push_back(id);
        }
        return ids;
    }

    /// A read (WRITE false) or a write of the attribute's type on NAME.
    static ViStatus access(ViSession vi, ViAttr id, const char* name, bool write) {
        ViInt32 type = 0;
        EXPECT_EQ(Ivi_GetAttributeType(vi, id, &type), VI_SUCCESS);
        // The typed function must match the attribute's own type, so that the name is what gets
        // refused and not the type. Writes pass a zero or an empty string.
        switch (type) {
        case IVI_VAL_INT32: {
            ViInt32 v = 0;
            return write ? TarvexK47_SetAttributeViInt32(vi, name, id, v)
                         : TarvexK47_GetAttributeViInt32(vi, name, id, &v);
        }
        case IVI_VAL_INT64: {
            ViInt64 v = 0;
            return write ? TarvexK47_SetAttributeViInt64(vi, name, id, v)
                         : TarvexK47_GetAttributeViInt64(vi, name, id, &v);
        }
        case IVI_VAL_REAL64: {
            ViReal64 v = 0.0;
            return write ? TarvexK47_SetAttributeViReal64(vi, name, id, v)
                         : TarvexK47_GetAttributeViReal64(vi, name, id, &v);
        }
        case IVI_VAL_BOOLEAN: {
            ViBoolean v = VI_FALSE;
            return write ? TarvexK47_SetAttributeViBoolean(vi, name, id, v)
                         : TarvexK47_GetAttributeViBoolean(vi, name, id, &v);
        }
        default: {
            char v[64] = "";
            return write ? TarvexK47_SetAttributeViString(vi, name, id, v)
                         : TarvexK47_GetAttributeViString(vi, name, id, sizeof v, v);
        }
        }
    }
};

// Reads and writes alternate, and the session's language goes through the
// six in turn (a text costs milliseconds).
TEST_F(StreamAttributeRefusals, EveryRefusalRecordsItsErrorInformation) {
    // Not reset between models, so the cycle of directions and languages runs on from one session
    // to the next.
    int turn = 0;
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        ViSession vi = 0;
        const std::string options = std::string("Simulate=1,DriverSetup=Model:") + model;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("StreamRefusals"), VI_FALSE, VI_TRUE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        const std::vector<ViAttr> ids = streamAttributes(vi);
        EXPECT_EQ(ids.size(), 19u);
        for (const ViAttr id : ids) {
            for (const char* name : kNames) {
                ++turn;
                // With four names an attribute, the direction follows the name: for the first
                // attribute "0" is turn 1, read in language 1, and "bogus" is turn 4, written in
                // language 4. Adding or removing a name changes this pairing.
                const bool write = turn % 2 == 0;
                const ViInt32 language = turn % 6;
                SCOPED_TRACE(std::to_string(id) + (write ? " written on \"" : " read on \"") +
                             name + "\" in language " + std::to_string(language));
                // Set before the expected text is built and before the refused call, so that both
                // texts come out in the same language.
                ASSERT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, kLanguage, 0, language), VI_SUCCESS);
                const std::string invalidList =
                    messageText(vi, tarvexcommon::kMessageInvalidList) + " " + name;
                EXPECT_EQ(access(vi, id, name, write), kUnknownName);
                ViStatus code = 0;
                char text[2048] = "";
                EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
                EXPECT_EQ(code, kUnknownName);
                // A substring search, so the recorded text may hold more around the message and
                // the name.
                EXPECT_NE(std::string(text).find(invalidList), std::string::npos) << text;
            }
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace streamattributerefusals
} // namespace tarvextest
