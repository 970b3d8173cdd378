// The cache option, read through the device on simulated K47, K48 and K49
// sessions (Noise:0) while the session holds a setting the device refuses
// only when it verifies its settings: the read gives the option's value,
// verifies nothing and leaves no error information, so that the next refusal
// reports itself; the pending setting is still refused by the next read.
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "common/PluginTest.h"

namespace tarvextest {
namespace sessionoptionreads {
namespace {

constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
constexpr ViStatus kUnknownAttribute = static_cast<ViStatus>(0xBFFA000C);
constexpr ViAttr kNoAttribute = 1159999;
const char* const kModels[] = {"K47", "K48", "K49"};

class SessionOptionReads : public plugintest::PluginTest {
protected:
    static ViSession open(const char* model) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("OptionReads"), VI_FALSE, VI_TRUE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        return vi;
    }

    static ViStatus errorCode(ViSession vi) {
        ViStatus code = 0;
        char text[4096] = "";
        EXPECT_GE(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
        return code;
    }

    static ViStatus read(ViSession vi) {
        std::vector<ViReal64> volts(4000);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        return TarvexK47_ReadWaveform(vi, "1", static_cast<ViInt32>(volts.size()), 5000,
                                      volts.data(), &points, &x0, &dx);
    }
};

TEST_F(SessionOptionReads, TheCacheReadsWhileAnotherSettingIsPendingAndLeavesNoError) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        for (const ViBoolean cache : {VI_FALSE, VI_TRUE}) {
            SCOPED_TRACE(cache);
            const ViSession vi = open(model);
            // A probe attenuation of 0 is taken, and refused when verified.
            ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "1", 0.2, -0.5, 1, 0.0, VI_TRUE),
                      VI_SUCCESS);
            ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", IVI_ATTR_CACHE, cache), VI_SUCCESS);
            for (const ViInt32 options : {-1, 0, 1}) {
                SCOPED_TRACE(options);
                ViBoolean value = !cache;
                const ViStatus status =
                    options < 0
                        ? TarvexK47_GetAttributeViBoolean(vi, "", IVI_ATTR_CACHE, &value)
                        : TarvexK47_GetAttributeWithOptionsViBoolean(vi, "", IVI_ATTR_CACHE,
                                                                     options, &value);
                EXPECT_EQ(status, VI_SUCCESS);
                EXPECT_EQ(value, cache);
                EXPECT_EQ(errorCode(vi), VI_SUCCESS);
            }
            // The next refusal is reported as itself.
            EXPECT_EQ(TarvexK47_ResetAttribute(vi, "", kNoAttribute), kUnknownAttribute);
            EXPECT_EQ(errorCode(vi), kUnknownAttribute);
            // The pending setting is still the user's and still refused.
            EXPECT_EQ(read(vi), kInvalidValue);
            EXPECT_EQ(errorCode(vi), kInvalidValue);
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
    }
}

} // namespace
} // namespace sessionoptionreads
} // namespace tarvextest
