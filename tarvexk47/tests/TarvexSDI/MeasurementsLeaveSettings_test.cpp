// Measurement calls through the exported functions of simulated K47, K48 and
// K49 sessions (Noise:0) leave the session's settings as they were: a refused
// processing step on a channel list is taken back from every channel that
// took it.
#include <cmath>
#include <string>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"

namespace tarvextest {
namespace measurementsleavesettings {
namespace {

constexpr ViStatus kMeasurementFailed = static_cast<ViStatus>(0xBFFA2002);
const char* const kModels[] = {"K47", "K48", "K49"};

class MeasurementsLeaveSettings : public DriverSessionTest {
protected:
    /// A session with both channels enabled and one acquisition made.
    static ViSession acquired(const char* model) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("MeasurementsLeave"), VI_FALSE,
                                            VI_TRUE, options.c_str(), &vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0,1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        return vi;
    }
    static double maximum(ViSession vi, const char* channel) {
        double result = std::nan("");
        EXPECT_EQ(
            TarvexK47_FetchWaveformMeasurement(vi, channel, TARVEXK47_VAL_VOLTAGE_MAX, &result),
            VI_SUCCESS)
            << channel;
        return result;
    }
};

// Channel 1 refuses a channel-arithmetic step only because channel 0 has just
// taken one (its reference is channel 1): the call is refused and channel 0
// measures itself alone again.
TEST_F(MeasurementsLeaveSettings, ARefusedProcessingStepIsTakenBackFromEveryChannel) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = acquired(model);
        const double max0 = maximum(vi, "0");
        const double max1 = maximum(vi, "1");
        for (const ViInt32 step : {4012, 4013, 4014, 4015}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(TarvexK47_AddWaveformProcessing(vi, "0,1", step), kMeasurementFailed);
            EXPECT_EQ(maximum(vi, "0"), max0);
            EXPECT_EQ(maximum(vi, "1"), max1);
            // The channel is as able as before to take the step alone.
            EXPECT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", step), VI_SUCCESS);
            EXPECT_EQ(TarvexK47_ClearWaveformProcessing(vi, "0"), VI_SUCCESS);
            EXPECT_EQ(maximum(vi, "0"), max0);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace measurementsleavesettings
} // namespace tarvextest
