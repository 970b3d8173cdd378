// Measurements through the exported functions on a simulated K47 (the device
// library's own simulated session): the driver's results against those
// computed here from the same fetched samples, and the reuse of fetched data.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "measurement/helpers/References.h"

namespace tarvextest {
namespace {

constexpr ViInt32 kRms = 4;
constexpr ViInt32 kPeakToPeak = 5;
constexpr ViInt32 kMaximum = 6;
constexpr ViInt32 kMinimum = 7;
constexpr ViInt32 kAverage = 10;
constexpr ViInt32 kProcessed = 4000;
constexpr ViInt32 kArrayGain = 4026;
constexpr ViInt32 kLowRefVolts = 1000;
constexpr ViInt32 kLevelHistogram = 4001;
constexpr ViInt32 kAddChannels = 4013;
constexpr ViInt32 kFirFilter = 4021;
constexpr ViInt32 kUnitImpulse = 4027;
constexpr ViAttr kArrayGainAttribute = 1150043;
constexpr ViAttr kRangeCheck = 1050002;
constexpr ViStatus kMeasurementFailed = static_cast<ViStatus>(0xBFFA2002);

class SimulatedMeasurements : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Meas"), VI_FALSE, VI_FALSE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        acquire();
    }
    void acquire() {
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 1000, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ActualRecordLength(vi, &length), VI_SUCCESS);
        ASSERT_GT(length, 0);
    }
    void TearDown() override {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        DriverSessionTest::TearDown();
    }

    // The record as the measurements see it: the processed waveform without
    // processing steps.
    std::vector<double> samples(const char* channel = "0") {
        std::vector<double> data(static_cast<std::size_t>(length));
        WaveformInfo info{};
        EXPECT_EQ(TarvexK47_FetchArrayMeasurement(vi, channel, 5.0, kProcessed, length,
                                                  data.data(), &info),
                  VI_SUCCESS);
        EXPECT_EQ(info.actualSamples, length);
        EXPECT_GT(info.xIncrement, 0.0);
        return data;
    }
    // An array measurement of channel 0 into a buffer of the record's length.
    std::vector<double> measureArray(ViInt32 function, ViStatus expected = VI_SUCCESS) {
        std::vector<double> data(static_cast<std::size_t>(length));
        WaveformInfo info{};
        EXPECT_EQ(
            TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, function, length, data.data(), &info),
            expected)
            << function;
        data.resize(static_cast<std::size_t>(std::max(info.actualSamples, 0)));
        return data;
    }
    double measure(ViInt32 function) {
        double result = std::nan("");
        EXPECT_EQ(TarvexK47_FetchMeasurement(vi, "0", 5.0, function, &result), VI_SUCCESS)
            << function;
        return result;
    }
    // Fetches of the sample data seen in the engine log: every fetch reads
    // the listed channels' enabled state.
    static std::size_t fetchesLogged() {
        std::size_t count = 0;
        for (const std::string& line : log())
            if (line.rfind("Ivi_GetAttributeViBoolean(", 0) == 0 &&
                line.find(", 1250005, ") != std::string::npos)
                ++count;
        return count;
    }

    // The fetch attributes (offset, record number, number of records) as a
    // caller sees them: values and set-by-user marks.
    std::string fetchAttributes() {
        std::string out;
        for (ViAttr id : {1150078, 1150079, 1150080}) {
            ViInt64 value = -99;
            EXPECT_EQ(Ivi_GetAttributeViInt64(vi, VI_NULL, id, 0, &value), VI_SUCCESS);
            out += std::to_string(id) + "=" + std::to_string(value) +
                   (Ivi_AttributeWasSetByUser(vi, VI_NULL, id) ? " set; " : " default; ");
        }
        return out;
    }
    // A plain fetch of the acquisition the session holds.
    std::vector<double> fetchedRecord() {
        std::vector<double> data(static_cast<std::size_t>(length));
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        EXPECT_EQ(TarvexK47_FetchWaveform(vi, "0", length, data.data(), &points, &x0, &dx),
                  VI_SUCCESS);
        return data;
    }

    ViSession vi = 0;
    ViInt32 length = 0;
};

TEST_F(SimulatedMeasurements, ResultsEqualTheReferenceFormulasOnTheFetchedSamples) {
    const std::vector<double> x = samples();
    const auto [low, high] = std::minmax_element(x.begin(), x.end());
    const double mean = std::accumulate(x.begin(), x.end(), 0.0) / static_cast<double>(x.size());
    const double rms = std::sqrt(std::inner_product(x.begin(), x.end(), x.begin(), 0.0) /
                                 static_cast<double>(x.size()));
    EXPECT_GT(*high - *low, 0.5) << "the simulated signal is a sine";
    EXPECT_DOUBLE_EQ(measure(kMaximum), *high);
    EXPECT_DOUBLE_EQ(measure(kMinimum), *low);
    EXPECT_DOUBLE_EQ(measure(kPeakToPeak), *high - *low);
    EXPECT_NEAR(measure(kAverage), mean, 1e-12);
    EXPECT_NEAR(measure(kRms), rms, 1e-12);

    // An array step: the gain of the channel's attribute on every sample.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", kArrayGainAttribute, 2.5), VI_SUCCESS);
    std::vector<double> gained(x.size());
    WaveformInfo info{};
    ASSERT_EQ(
        TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, kArrayGain, length, gained.data(), &info),
        VI_SUCCESS);
    ASSERT_EQ(info.actualSamples, length);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_DOUBLE_EQ(gained[i], 2.5 * x[i]) << i;
}

TEST_F(SimulatedMeasurements, SameRecordIsFetchedOnceUntilTheNextAcquisition) {
    ivi_standin_clearLog();
    const double first = measure(kPeakToPeak);
    EXPECT_EQ(fetchesLogged(), 1u);
    EXPECT_EQ(measure(kPeakToPeak), first);
    EXPECT_EQ(measure(kAverage), measure(kAverage));
    EXPECT_EQ(fetchesLogged(), 1u);

    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    measure(kPeakToPeak);
    EXPECT_EQ(fetchesLogged(), 2u);
}

// A measurement served from the record the session holds writes no fetch
// attribute (it measures the record the session's own attributes name); a
// fetch place changed between two measurements is fetched.
TEST_F(SimulatedMeasurements, HeldRecordLeavesTheFetchAttributesAndANewPlaceIsFetched) {
    const std::vector<double> first = samples();
    const std::string attributes = fetchAttributes();
    ivi_standin_clearLog();
    EXPECT_EQ(samples(), first);
    EXPECT_EQ(fetchesLogged(), 0u);
    EXPECT_EQ(fetchAttributes(), attributes);
    for (const auto& line : log())
        EXPECT_NE(line.rfind("Ivi_SetAttributeViInt64(", 0), 0u) << line;

    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_FETCH_OFFSET, 1),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_FETCH_MEAS_NUM_SAMPLES,
                                            length - 1),
              VI_SUCCESS);
    const std::string moved = fetchAttributes();
    std::vector<double> shifted = measureArray(kProcessed);
    EXPECT_EQ(fetchesLogged(), 1u);
    EXPECT_TRUE(std::equal(shifted.begin(), shifted.end(), first.begin() + 1, first.end()));
    EXPECT_EQ(shifted.size(), first.size() - 1);
    EXPECT_EQ(fetchAttributes(), moved);
}

// The other channel of two-channel measurements names one channel of the
// session by the rule every channel name follows. A value that does not is
// refused when it is set, naming the attribute and the value; the
// measurements of one channel never depend on it.
TEST_F(SimulatedMeasurements, OtherChannelIsCheckedWhenSetAndOneChannelMeasurementsIgnoreIt) {
    constexpr ViAttr kOtherChannel = 1150018;
    const double average = measure(kAverage);
    const double maximum = measure(kMaximum);
    char before[256] = "";
    ASSERT_EQ(TarvexK47_GetAttributeViString(vi, "0", kOtherChannel, sizeof before, before),
              VI_SUCCESS);
    for (const char* value : {"xyz", "", " ", "99", "0,1", "0:1", "Dev1/1", "-1"}) {
        SCOPED_TRACE(std::string("\"") + value + "\"");
        const double recorded = measure(kAverage);
        TarvexK47_ClearError(vi);
        EXPECT_EQ(TarvexK47_SetAttributeViString(vi, "0", kOtherChannel, value),
                  static_cast<ViStatus>(0xBFFA0010));
        ViStatus code = 0;
        char text[2048] = "";
        TarvexK47_GetError(vi, &code, sizeof text, text);
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0010));
        const std::string description = text;
        EXPECT_NE(description.find("Other Channel"), std::string::npos) << description;
        EXPECT_NE(description.find(std::string("Invalid Value: ") + value), std::string::npos)
            << description;
        char after[256] = "";
        EXPECT_EQ(TarvexK47_GetAttributeViString(vi, "0", kOtherChannel, sizeof after, after),
                  VI_SUCCESS);
        EXPECT_STREQ(after, before);

        // The same record: the same result.
        EXPECT_EQ(measure(kAverage), recorded);
        // A read acquires anew: the same signal on the same settings.
        double read = 0.0;
        EXPECT_EQ(TarvexK47_ReadWaveformMeasurement(vi, "0", kMaximum, 5000, &read), VI_SUCCESS);
        EXPECT_NEAR(read, maximum, 0.1 * std::fabs(maximum));
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        EXPECT_NEAR(measure(kMaximum), maximum, 0.1 * std::fabs(maximum));
        EXPECT_NEAR(measure(kAverage), average, 0.1 * std::fabs(maximum));
    }
    // Names of one channel are taken.
    for (const char* value : {"1", "0"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(TarvexK47_SetAttributeViString(vi, "0", kOtherChannel, value), VI_SUCCESS);
        EXPECT_NEAR(measure(kAverage), average, 0.1 * std::fabs(maximum));
    }
    // Without range checking a value is not checked; the measurements of
    // one channel still do not need it.
    ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, VI_NULL, 1050002, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "0", kOtherChannel, "xyz"), VI_SUCCESS);
    double read = 0.0;
    EXPECT_EQ(TarvexK47_ReadWaveformMeasurement(vi, "0", kMaximum, 5000, &read), VI_SUCCESS);
    EXPECT_NEAR(read, maximum, 0.1 * std::fabs(maximum));
    EXPECT_NEAR(measure(kAverage), average, 0.1 * std::fabs(maximum));
}

// A refused measurement fetch leaves the fetch attributes (record number,
// number of records) as it found them, values and marks, so the next fetch is
// the session's own; so does the size query of an array measurement.
TEST_F(SimulatedMeasurements, RefusedMeasurementFetchesLeaveTheFetchAttributesAsTheyWere) {
    const double nan = std::nan("");
    std::vector<double> buffer(static_cast<std::size_t>(length));
    double r = 0.0, mean = 0.0, stdev = 0.0, low = 0.0, high = 0.0, x0 = 0.0, dx = 0.0;
    ViInt32 count = 0, points = 0;
    WaveformInfo info{};
    double* b = buffer.data();
    const ViInt32 n = length;
    // The session acquires one record: record 5 does not exist.
    const std::vector<std::pair<const char*, std::function<ViStatus()>>> cases = {
        {"FetchMeasurement blank list",
         [&] { return TarvexK47_FetchMeasurement(vi, "", 5.0, kAverage, &r); }},
        {"FetchMeasurement NaN time-out",
         [&] { return TarvexK47_FetchMeasurement(vi, "0", nan, kAverage, &r); }},
        {"FetchMeasurementStats NaN time-out",
         [&] {
             return TarvexK47_FetchMeasurementStats(vi, "0", nan, kAverage, &r, &mean, &stdev, &low,
                                                    &high, &count);
         }},
        {"FetchArrayMeasurement NaN time-out",
         [&] { return TarvexK47_FetchArrayMeasurement(vi, "0", nan, kProcessed, n, b, &info); }},
        {"FetchMultiWaveformMeasurement record 5",
         [&] { return TarvexK47_FetchMultiWaveformMeasurement(vi, "0", 5, kAverage, &r); }},
        {"FetchWaveformMeasurementStats record 5",
         [&] {
             return TarvexK47_FetchWaveformMeasurementStats(vi, "0", 5, kAverage, &r, &mean, &stdev,
                                                            &low, &high, &count);
         }},
        {"FetchWaveformMeasurementArray record 5",
         [&] {
             return TarvexK47_FetchWaveformMeasurementArray(vi, "0", 5, kProcessed, n, b, &points,
                                                            &x0, &dx);
         }},
        {"FetchWaveformMeasurement unknown function",
         [&] { return TarvexK47_FetchWaveformMeasurement(vi, "0", -1, &r); }},
        {"GxSingleFetchMeasurement blank list",
         [&] { return TarvexK47_GxSingleFetchMeasurement(vi, "", kAverage, &r, 5.0); }},
        {"ActualMeasWfmSize scalar function",
         [&] { return TarvexK47_ActualMeasWfmSize(vi, kAverage, &points); }},
    };
    const std::string attributes = fetchAttributes();
    const std::vector<double> record = fetchedRecord();
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        EXPECT_LT(call(), 0);
        TarvexK47_ClearError(vi);
        EXPECT_EQ(fetchAttributes(), attributes);
        EXPECT_TRUE(fetchedRecord() == record) << "a fetch of the same acquisition differs";
    }
}

// A measurement setting written between two measurements of the same record (no new
// acquisition: only the setting differs) takes effect in the second, through the
// setters of every type, the session-wide reference level that writes every channel's,
// and the resets that return the settings to their defaults. Each step expects what the
// settings before it would not give.
TEST_F(SimulatedMeasurements, SettingsChangedBetweenMeasurementsTakeEffect) {
    // Channel arithmetic reads the other channel's record too.
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    const std::vector<double> x = samples();
    const std::vector<double> x1 = samples("1");
    const double maximum = measure(kMaximum), minimum = measure(kMinimum);
    auto setReal = [this](ViConstString channel, ViAttr id, ViReal64 value) {
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, channel, id, value), VI_SUCCESS) << id;
    };
    auto setInt = [this](ViAttr id, ViInt32 value) {
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "0", id, value), VI_SUCCESS) << id;
    };
    auto scaled = [](const std::vector<double>& v, double gain) {
        std::vector<double> out(v);
        for (double& e : out)
            e *= gain;
        return out;
    };
    auto histogramHolds = [this](std::size_t bins) {
        const std::vector<double> counts = measureArray(kLevelHistogram);
        EXPECT_EQ(counts.size(), bins);
        EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0.0), static_cast<double>(length));
    };

    // Real, per channel.
    EXPECT_EQ(measureArray(kArrayGain), x);
    setReal("0", TARVEXK47_ATTR_MEAS_ARRAY_GAIN, 2.5);
    EXPECT_EQ(measureArray(kArrayGain), scaled(x, 2.5));
    // Integer: the level histogram has the configured number of bins.
    histogramHolds(256);
    setInt(TARVEXK47_ATTR_MEAS_LAST_ACQ_HISTOGRAM_SIZE, 16);
    histogramHolds(16);
    // Integers choosing how the low reference level becomes volts: origin + L x 0.01 x
    // span, the span and origin of minimum and maximum; then the level itself in volts.
    const double baseTop = measure(kLowRefVolts);
    setInt(TARVEXK47_ATTR_MEAS_PERCENTAGE_METHOD, 1);
    const double minMax = minimum + 10.0 * 0.01 * (maximum - minimum);
    EXPECT_NE(minMax, baseTop);
    EXPECT_EQ(measure(kLowRefVolts), minMax);
    setInt(TARVEXK47_ATTR_MEAS_REF_LEVEL_UNITS, 0);
    EXPECT_EQ(measure(kLowRefVolts), 10.0);
    // Real: the session-wide level, written to every channel's; then the channel's own.
    setReal("", TARVEXK47_ATTR_MEAS_LOW_REF, 5.0);
    EXPECT_EQ(measure(kLowRefVolts), 5.0);
    setReal("0", TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL, 2.0);
    EXPECT_EQ(measure(kLowRefVolts), 2.0);
    // Text: the reference of channel arithmetic. A name of no channel (taken without
    // range checking) leaves none; naming the other channel again brings it back.
    std::vector<double> sum(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        sum[i] = x[i] + x1[i];
    EXPECT_EQ(measureArray(kAddChannels), sum);
    ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, VI_NULL, kRangeCheck, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "0", TARVEXK47_ATTR_MEAS_OTHER_CHANNEL, "xyz"),
              VI_SUCCESS);
    measureArray(kAddChannels, kMeasurementFailed);
    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "0", TARVEXK47_ATTR_MEAS_OTHER_CHANNEL, "1"),
              VI_SUCCESS);
    EXPECT_EQ(measureArray(kAddChannels), sum);

    // Resets: the settings set by the user return to their defaults.
    const struct {
        const char* name;
        ViStatus (*reset)(ViSession);
    } resets[] = {{"reset", TarvexK47_reset}, {"reset with defaults", TarvexK47_ResetWithDefaults}};
    for (const auto& r : resets) {
        SCOPED_TRACE(r.name);
        setReal("0", TARVEXK47_ATTR_MEAS_ARRAY_GAIN, 2.5);
        setInt(TARVEXK47_ATTR_MEAS_LAST_ACQ_HISTOGRAM_SIZE, 16);
        acquire();
        const std::vector<double> y = samples();
        // Both settings in force on a new record.
        EXPECT_EQ(measureArray(kArrayGain), scaled(y, 2.5));
        histogramHolds(16);
        ASSERT_EQ(r.reset(vi), VI_SUCCESS);
        acquire();
        // Both settings at their defaults on the new record.
        EXPECT_EQ(measureArray(kArrayGain), samples());
        histogramHolds(256);
    }
}

// The FIR of a record is the record filtered, whatever impulse was fetched, cleared
// or acquired over before it; only while the impulse is a processing step, and so
// the FIR's input, is the FIR the impulse response (its coefficients, then zeros).
// The coefficients are the reference's: 25 taps of a Hamming-windowed lowpass at a
// tenth of the sample rate (the record's, or the impulse's, whose sample interval
// is 1).
TEST_F(SimulatedMeasurements, FirIsTheFilteredRecordUnlessTheImpulseIsItsInput) {
    const measref::Record coefficients = measref::load("processing.txt", "firimpulse").at(0);
    const std::vector<double>& h = coefficients.values;
    const ViInt32 taps = static_cast<ViInt32>(h.size());
    ASSERT_EQ(taps, 25);
    // The sample interval of the records.
    WaveformInfo layout{};
    std::vector<double> record(static_cast<std::size_t>(length));
    ASSERT_EQ(
        TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, kProcessed, length, record.data(), &layout),
        VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "0", TARVEXK47_ATTR_MEAS_FILTER_TAPS, taps),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "0", TARVEXK47_ATTR_MEAS_FIR_FILTER_WINDOW,
                                            static_cast<ViInt32>(coefficients.integer("window"))),
              VI_SUCCESS);
    const std::size_t kept = static_cast<std::size_t>(length - taps + 1);

    const struct {
        const char* before;
        std::function<void()> action;
        bool impulseIsTheInput;
    } steps[] = {
        {"nothing", [] {}, false},
        {"the impulse fetched",
         [&] {
             const std::vector<double> impulse = measureArray(kUnitImpulse);
             ASSERT_EQ(impulse.size(), static_cast<std::size_t>(length));
             EXPECT_EQ(impulse[0], 1.0);
             EXPECT_EQ(std::count(impulse.begin(), impulse.end(), 0.0), length - 1);
         },
         false},
        {"the statistics cleared",
         [&] { ASSERT_EQ(TarvexK47_ClearWaveformMeasurementStats(vi, "0", 10000), VI_SUCCESS); },
         false},
        {"a new acquisition", [&] { ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS); },
         false},
        {"the impulse added as a step",
         [&] { ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", kUnitImpulse), VI_SUCCESS); },
         true},
        {"a new acquisition over the impulse step",
         [&] { ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS); }, true},
        {"the processing cleared",
         [&] { ASSERT_EQ(TarvexK47_ClearWaveformProcessing(vi, "0"), VI_SUCCESS); }, false},
        {"the statistics cleared after the step",
         [&] { ASSERT_EQ(TarvexK47_ClearWaveformMeasurementStats(vi, "0", 10000), VI_SUCCESS); },
         false},
        {"a new acquisition after the step",
         [&] { ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after ") + step.before);
        step.action();
        const double rate = step.impulseIsTheInput ? 1.0 : 1.0 / layout.xIncrement;
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", TARVEXK47_ATTR_MEAS_FILTER_CUTOFF_FREQ,
                                                 coefficients.number("cutoff") * rate),
                  VI_SUCCESS);
        std::vector<double> expected(kept, 0.0);
        double x0 = 0.0, dx = 1.0;
        if (step.impulseIsTheInput) {
            std::copy(h.begin(), h.end(), expected.begin());
        } else {
            // The record as a plain fetch gives it, filtered as numpy.convolve(x, h,
            // 'valid'): sample i covers x[i] to x[i + taps - 1].
            std::vector<double> x(static_cast<std::size_t>(length));
            ViInt32 points = 0;
            ASSERT_EQ(TarvexK47_FetchWaveform(vi, "0", length, x.data(), &points, &x0, &dx),
                      VI_SUCCESS);
            ASSERT_EQ(points, length);
            for (std::size_t i = 0; i < kept; ++i)
                for (std::size_t k = 0; k < h.size(); ++k)
                    expected[i] += h[k] * x[i + h.size() - 1 - k];
        }
        std::vector<double> fir(static_cast<std::size_t>(length), -99.0);
        WaveformInfo info{};
        ASSERT_EQ(
            TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, kFirFilter, length, fir.data(), &info),
            VI_SUCCESS);
        ASSERT_EQ(info.actualSamples, static_cast<ViInt32>(kept));
        EXPECT_DOUBLE_EQ(info.relativeInitialX, x0 + (taps - 1) * dx);
        fir.resize(kept);
        const double scale =
            *std::max_element(expected.begin(), expected.end(),
                              [](double a, double b) { return std::fabs(a) < std::fabs(b); });
        std::size_t differing = 0;
        for (std::size_t i = 0; i < kept; ++i)
            if (!(std::fabs(fir[i] - expected[i]) <= 1e-12 * std::fabs(scale)))
                ++differing;
        EXPECT_EQ(differing, 0u) << "of " << kept << " samples differ from the recomputed FIR";
    }
}

// A size query of a record the session does not hold answers for a record of the
// asked length run through the processing steps, not for the record it held: a
// FIR step of 25 taps keeps n - 24 samples.
TEST_F(SimulatedMeasurements, SizeOfARecordNotHeldPassesThroughTheSteps) {
    ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", kFirFilter), VI_SUCCESS);
    ViInt32 size = 0;
    ASSERT_EQ(TarvexK47_ActualMeasWfmSize(vi, kProcessed, &size), VI_SUCCESS);
    EXPECT_EQ(size, length - 24);
    EXPECT_EQ(measureArray(kProcessed).size(), static_cast<std::size_t>(length - 24));
    const struct {
        const char* what;
        ViInt64 offset;
        ViInt64 count;
        ViInt32 samples;
    } places[] = {
        {"fewer samples", 0, 500, 500},
        {"all samples again", 0, -1, length},
        {"another offset and fewer samples", 100, 300, 300},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.what);
        ASSERT_EQ(
            TarvexK47_SetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_FETCH_OFFSET, place.offset),
            VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, VI_NULL, TARVEXK47_ATTR_FETCH_MEAS_NUM_SAMPLES,
                                                place.count),
                  VI_SUCCESS);
        size = 0;
        ASSERT_EQ(TarvexK47_ActualMeasWfmSize(vi, kProcessed, &size), VI_SUCCESS);
        EXPECT_EQ(size, place.samples - 24);
        EXPECT_EQ(measureArray(kProcessed).size(), static_cast<std::size_t>(place.samples - 24));
    }
}

// The size query answers the first enabled channel: channel 0 takes a derivative
// (n - 2 samples), channel 1 an interpolation by 2 (trunc(2 n)); a fetch of the
// channel it answers, given that size, writes the whole waveform. Every call but the
// refused fetch leaves no error behind.
TEST_F(SimulatedMeasurements, SizeQueryAnswersTheFirstEnabledChannel) {
    constexpr ViInt32 kDerivative = 4007, kInterpolation = 4011;
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", kDerivative), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "1", kInterpolation), VI_SUCCESS);
    const ViInt32 derived = length - 2, interpolated = 2 * length;
    const struct {
        bool enabled0, enabled1;
        ViInt32 size;
        const char* fetched; // the channel whose fetch the size serves
    } cases[] = {
        {false, true, interpolated, "1"},
        {true, true, derived, "0"},
        {true, false, derived, "0"},
        {false, false, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel 0 " << (c.enabled0 ? "on" : "off")
                                        << ", channel 1 " << (c.enabled1 ? "on" : "off"));
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "0", TARVEXK47_ATTR_CHANNEL_ENABLED,
                                                  c.enabled0 ? VI_TRUE : VI_FALSE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "1", TARVEXK47_ATTR_CHANNEL_ENABLED,
                                                  c.enabled1 ? VI_TRUE : VI_FALSE),
                  VI_SUCCESS);
        if (c.enabled0 || c.enabled1) {
            ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        }
        ViInt32 size = -1;
        EXPECT_EQ(TarvexK47_ActualMeasWfmSize(vi, kProcessed, &size), VI_SUCCESS);
        EXPECT_EQ(size, c.size);
        ViStatus held = -1;
        ViChar description[1024] = {};
        EXPECT_EQ(TarvexK47_GetError(vi, &held, sizeof description, description), VI_SUCCESS);
        EXPECT_EQ(held, VI_SUCCESS) << description;
        // A disabled channel's size query is refused as its fetch is.
        for (const char* channel : {"0", "1"}) {
            if ((channel[0] == '0' ? c.enabled0 : c.enabled1))
                continue;
            WaveformInfo info{};
            EXPECT_EQ(TarvexK47_FetchArrayMeasurement(vi, channel, 0.0, kProcessed, 0, nullptr,
                                                      &info),
                      static_cast<ViStatus>(0xBFFA2001))
                << "channel " << channel;
            TarvexK47_ClearError(vi);
        }
        if (c.fetched == nullptr)
            continue;
        const ViInt32 room = size + 8;
        std::vector<double> data(static_cast<std::size_t>(room), -7.25e300);
        WaveformInfo info{};
        ASSERT_EQ(TarvexK47_FetchArrayMeasurement(vi, c.fetched, 5.0, kProcessed, room,
                                                  data.data(), &info),
                  VI_SUCCESS);
        EXPECT_EQ(info.actualSamples, size) << "the fetch writes what the size query answered";
    }
}

} // namespace
} // namespace tarvextest
