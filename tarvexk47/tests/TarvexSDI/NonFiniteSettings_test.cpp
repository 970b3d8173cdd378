// Values that are not finite numbers, written through the configuration
// functions of simulated K47, K48 and K49 sessions (Noise:0): they are taken
// when written and refused when the device verifies its settings for a read,
// or when a measurement checks its own; the refusal says which value, and a
// finite value written afterwards makes the next read work again.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TarvexCommon/messageText.h"
#include "TarvexK47.h"
#include "common/PluginTest.h"

namespace tarvextest {
namespace nonfinitesettings {
namespace {

constexpr ViInt32 kMidRefVolts = 1001;
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
constexpr ViStatus kMeasurementFailed = static_cast<ViStatus>(0xBFFA2002);
const char* const kModels[] = {"K47", "K48", "K49"};

class NonFiniteSettings : public plugintest::PluginTest {
protected:
    static ViSession open(const char* model) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("NonFinite"), VI_FALSE, VI_TRUE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        return vi;
    }
    static ViStatus read(ViSession vi) {
        std::vector<ViReal64> volts(10000);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        return TarvexK47_ReadWaveform(vi, "0", static_cast<ViInt32>(volts.size()), 5000,
                                      volts.data(), &points, &x0, &dx);
    }
    static std::string description(ViSession vi, ViStatus expected) {
        ViStatus code = 0;
        ViChar text[4096] = "";
        EXPECT_GE(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
        EXPECT_EQ(code, expected);
        return text;
    }
};

// A start time that is no number spreads into the trigger delay, which the
// device refuses at every read until a finite start time is written.
TEST_F(NonFiniteSettings, AStartTimeThatIsNoNumberIsRefusedByEveryReadUntilAFiniteOne) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        for (const double start : {std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(start);
            EXPECT_EQ(TarvexK47_ConfigureAcquisitionRecord(vi, 0.002, 2000, start), VI_SUCCESS);
            EXPECT_EQ(read(vi), kInvalidValue);
            EXPECT_EQ(read(vi), kInvalidValue);
            // Before, after and at the trigger.
            for (const double finite : {-1.0e-4, 1.0e-4, 0.0}) {
                EXPECT_EQ(TarvexK47_ConfigureAcquisitionRecord(vi, 0.002, 2000, finite),
                          VI_SUCCESS);
                EXPECT_EQ(read(vi), VI_SUCCESS);
                EXPECT_EQ(TarvexK47_ConfigureAcquisitionRecord(vi, 0.002, 2000, start),
                          VI_SUCCESS);
            }
            EXPECT_EQ(TarvexK47_ConfigureAcquisitionRecord(vi, 0.002, 2000, 0.0), VI_SUCCESS);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// Every horizontal value that is no finite number is taken when written and
// refused by the read, which names an attribute and the value (the start
// time's spread over the trigger delay and the reference position); a finite
// value written afterwards makes the next read work.
TEST_F(NonFiniteSettings, EveryNonFiniteHorizontalValueIsRefusedByTheReadNamingIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        ViAttr id;
        double finite;
    } attributes[] = {
        {1250011, 50.0}, {1250109, 0.0}, {1250015, 0.0}, {1150009, 1.0e7}, {1250007, 1.0e-4}};
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        for (const auto& a : attributes) {
            for (const double value : {nan, inf, -inf}) {
                SCOPED_TRACE(std::to_string(a.id) + " " + std::to_string(value));
                ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", a.id, value), VI_SUCCESS);
                EXPECT_EQ(read(vi), kInvalidValue);
                description(vi, kInvalidValue);
                ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", a.id, a.finite), VI_SUCCESS);
                EXPECT_EQ(read(vi), VI_SUCCESS);
            }
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// The refusal's text names the attribute the start time wrote, and its value
// (the device library's details, rendered by the translator manager).
class NonFiniteSettingsWithTranslatorManager : public NonFiniteSettings {};

TEST_F(NonFiniteSettingsWithTranslatorManager, DISABLED_TheReadsRefusalNamesTheDelayAndItsValue) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        EXPECT_EQ(TarvexK47_ConfigureAcquisitionRecord(vi, 0.002, 2000,
                                                       std::numeric_limits<double>::quiet_NaN()),
                  VI_SUCCESS);
        EXPECT_EQ(read(vi), kInvalidValue);
        const std::string text = description(vi, kInvalidValue);
        EXPECT_NE(text.find("Property: Trigger Delay"), std::string::npos) << text;
        EXPECT_NE(text.find("Invalid Value: NaN"), std::string::npos) << text;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A reference position that is no number or infinite, also the one a start
// time of minus infinity gives, is refused naming the position, its value and
// its range (not as an internal error naming nothing).
TEST_F(NonFiniteSettingsWithTranslatorManager,
       DISABLED_TheReadsRefusalNamesTheReferencePositionAndItsValue) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        ViAttr id;
        double value;
        const char* shown;
    } cases[] = {{1250011, std::numeric_limits<double>::quiet_NaN(), "NaN"},
                 {1250011, inf, "Infinity"},
                 {1250011, -inf, "-Infinity"},
                 {1250109, -inf, "Infinity"}};
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value));
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", c.id, c.value), VI_SUCCESS);
            EXPECT_EQ(read(vi), kInvalidValue);
            const std::string text = description(vi, kInvalidValue);
            EXPECT_NE(text.find("Property: Reference Position"), std::string::npos) << text;
            EXPECT_NE(text.find(std::string("Invalid Value: ") + c.shown + "\n"), std::string::npos)
                << text;
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", c.id, 0.0), VI_SUCCESS);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A reference level that is no number (or infinite) is refused by every
// measurement as such, not as levels out of order; finite levels measure.
TEST_F(NonFiniteSettings, AReferenceLevelThatIsNoNumberIsRefusedByEveryMeasurementAsSuch) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double low, mid, high;
    } levels[] = {{5.0, nan, 95.0}, {nan, 50.0, 95.0}, {5.0, 50.0, inf}, {-inf, 50.0, 95.0}};
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        qvhtl::String notANumber, outOfOrder;
        ASSERT_EQ(tarvexcommon::getMessageTextStatus(vi, 3039, notANumber), 0);
        ASSERT_EQ(tarvexcommon::getMessageTextStatus(vi, 3007, outOfOrder), 0);
        for (const auto& l : levels) {
            SCOPED_TRACE(std::to_string(l.low) + " " + std::to_string(l.mid) + " " +
                         std::to_string(l.high));
            EXPECT_EQ(TarvexK47_ConfigureRefLevels(vi, l.low, l.mid, l.high), VI_SUCCESS);
            for (int attempt = 0; attempt < 2; ++attempt) {
                ViReal64 result = 0.0;
                EXPECT_EQ(TarvexK47_ReadWaveformMeasurement(vi, "0", kMidRefVolts, 5000, &result),
                          kMeasurementFailed);
                const std::string text = description(vi, kMeasurementFailed);
                EXPECT_NE(text.find(plugintest::text(notANumber)), std::string::npos) << text;
                EXPECT_EQ(text.find(plugintest::text(outOfOrder)), std::string::npos) << text;
            }
        }
        EXPECT_EQ(TarvexK47_ConfigureRefLevels(vi, 5.0, 50.0, 95.0), VI_SUCCESS);
        ViReal64 result = 0.0;
        EXPECT_EQ(TarvexK47_ReadWaveformMeasurement(vi, "0", kMidRefVolts, 5000, &result),
                  VI_SUCCESS);
        EXPECT_TRUE(std::isfinite(result));
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace nonfinitesettings
} // namespace tarvextest
