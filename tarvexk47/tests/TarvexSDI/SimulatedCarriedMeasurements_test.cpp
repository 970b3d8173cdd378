// The measurements that carry something from one record to the next (the average
// over records, the running voltage and time histograms) as processing steps of a
// simulated K47, through the exported functions: every record the session measures
// counts once, whatever was asked between (size queries of every form, refused
// fetches, changed settings, clears and resets), against the same quantities
// recomputed here from the raw records.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "measurement/helpers/CarriedReference.h"
#include "measurement/measSettings.h"

namespace tarvextest {
namespace simulatedcarried {
namespace {

constexpr ViInt32 kProcessed = 4000;
constexpr ViInt32 kAmpSpectrum = 4003;
constexpr ViInt32 kVoltageHistogram = 4004;
constexpr ViInt32 kTimeHistogram = 4005;
constexpr ViInt32 kAddChannels = 4013;
constexpr ViInt32 kAverage = 4016;
constexpr ViInt32 kRiseTime = 0;
// Inside the array range, above the last array function: refused by the measurement.
constexpr ViInt32 kNoSuchArrayFunction = 4028;
constexpr ViInt32 kAllMeasurements = 10000;
constexpr ViStatus kMeasurementFailed = static_cast<ViStatus>(0xBFFA2002);

// The running histograms' settings: bins over the 2 V range of channel 0 for the
// voltages; for the times, bins over the record (1000 samples at 100 MS/s, the
// trigger at its middle) of the samples strictly between 0 V and 1 V.
constexpr ViInt32 kBins = 64;
constexpr double kLowVolts = -1.0, kHighVolts = 1.0;
constexpr double kTimeLowVolts = 0.0, kTimeHighVolts = 1.0;
constexpr double kLowTime = -6.0e-6, kHighTime = 6.0e-6;

using meastest::RawRecord;

// The histogram settings the fixture gives channel 0, for the recomputation.
measSettings histogramSettings() {
    return meastest::histogramSettings(kBins, kLowVolts, kHighVolts, kBins, kTimeLowVolts,
                                       kTimeHighVolts, kLowTime, kHighTime);
}

// What the step carries, recomputed from the raw records.
class Recomputed : public meastest::CarriedReference {
public:
    explicit Recomputed(ViInt32 step)
        : CarriedReference(static_cast<std::uint32_t>(step), histogramSettings()) {}
    void add(const RawRecord& r) { CarriedReference::add(r.x, r.dx, r.x0); }
};

// Compares a processed waveform with its recomputation: counts exactly, sums and
// averages to rounding.
void expectValues(const std::vector<double>& got, const std::vector<double>& want,
                  const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!(std::fabs(got[i] - want[i]) <= 1e-12 * (1.0 + std::fabs(want[i]))))
            ++differing;
    EXPECT_EQ(differing, 0u) << "of " << got.size() << " values differ " << what;
}

void expectRecomputed(const std::vector<double>& got, const Recomputed& model) {
    expectValues(got, model.values(), "after " + std::to_string(model.records()) + " records");
}

class SimulatedCarriedMeasurements : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Carried"), VI_FALSE, VI_FALSE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        configure();
        setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS, kLowVolts);
        setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_HIGH_VOLTS, kHighVolts);
        setInt(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE, kBins);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS, kTimeLowVolts);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_HIGH_VOLTS, kTimeHighVolts);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME, kLowTime);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_HIGH_TIME, kHighTime);
        setInt(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_SIZE, kBins);
    }
    void TearDown() override {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        DriverSessionTest::TearDown();
    }

    void configure() {
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 1000, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ActualRecordLength(vi, &length), VI_SUCCESS);
        ASSERT_EQ(length, 1000);
    }
    void setReal(ViAttr id, ViReal64 value) {
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", id, value), VI_SUCCESS) << id;
    }
    void setInt(ViAttr id, ViInt32 value) {
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "0", id, value), VI_SUCCESS) << id;
    }

    // A new acquisition, and its record as a plain fetch gives it.
    RawRecord acquire() {
        EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        return held("0");
    }
    RawRecord held(ViConstString channel) {
        RawRecord r;
        r.x.resize(static_cast<std::size_t>(length));
        ViInt32 points = 0;
        EXPECT_EQ(TarvexK47_FetchWaveform(vi, channel, length, r.x.data(), &points, &r.x0, &r.dx),
                  VI_SUCCESS);
        EXPECT_EQ(points, length);
        return r;
    }
    // The processed waveform of a channel: the output of its last step.
    std::vector<double> processed(ViConstString channel = "0") {
        std::vector<double> data(static_cast<std::size_t>(length) + 8, -99.0);
        WaveformInfo info{};
        EXPECT_EQ(TarvexK47_FetchArrayMeasurement(vi, channel, 5.0, kProcessed,
                                                  static_cast<ViInt32>(data.size()), data.data(),
                                                  &info),
                  VI_SUCCESS);
        data.resize(static_cast<std::size_t>(std::max(info.actualSamples, 0)));
        return data;
    }

    ViSession vi = 0;
    ViInt32 length = 0;
};

// Channel 1 averages its records; channel 0 adds channel 1's processed record to its
// own. A refused fetch of channel 0 fetches both records, a refused rise time of
// channel 1 (its reference levels out of order, then mended) fetches channel 1's
// again; neither runs a chain. A size query of channel 0 then runs channel 0's chain
// and, through it, channel 1's over its record: the average of the reference channel
// counts that record once, when it is measured.
TEST_F(SimulatedCarriedMeasurements, SizeQueryThroughAReferenceCountsItsRecordOnce) {
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "0", TARVEXK47_ATTR_MEAS_OTHER_CHANNEL, "1"),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "1", kAverage), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", kAddChannels), VI_SUCCESS);
    Recomputed model(kAverage);
    for (int acquisition = 0; acquisition < 4; ++acquisition) {
        SCOPED_TRACE(testing::Message() << "acquisition " << acquisition);
        RawRecord own = acquire();
        model.add(held("1"));
        if (acquisition == 1) {
            std::vector<double> buffer(static_cast<std::size_t>(length));
            WaveformInfo info{};
            EXPECT_EQ(TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, kNoSuchArrayFunction, length,
                                                      buffer.data(), &info),
                      kMeasurementFailed);
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "1",
                                                     TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL, 60.0),
                      VI_SUCCESS);
            double rise = 0.0;
            EXPECT_EQ(TarvexK47_FetchMeasurement(vi, "1", 5.0, kRiseTime, &rise),
                      kMeasurementFailed);
            TarvexK47_ClearError(vi);
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "1",
                                                     TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL, 10.0),
                      VI_SUCCESS);
            ViInt32 size = 0;
            EXPECT_EQ(TarvexK47_ActualMeasWfmSize(vi, kProcessed, &size), VI_SUCCESS);
            EXPECT_EQ(size, length);
        }
        expectRecomputed(processed("1"), model);
        for (std::size_t i = 0; i < own.x.size(); ++i)
            own.x[i] += model.values()[i];
        expectValues(processed(), own.x, "from channel 0's record and channel 1's average");
    }
}

// The size of the processed waveform as each form of the size query answers it: the
// exported size function, the measurement fetch without a buffer (time-out 0 and a
// time-out), and the two graphical-environment forms with a buffer of no room.
struct SizeForm {
    const char* name;
    std::function<ViStatus(ViSession, ViInt32*)> size;
};

const std::vector<SizeForm>& sizeForms() {
    static const std::vector<SizeForm> forms = {
        {"ActualMeasWfmSize",
         [](ViSession vi, ViInt32* n) { return TarvexK47_ActualMeasWfmSize(vi, kProcessed, n); }},
        {"FetchArrayMeasurement time-out 0",
         [](ViSession vi, ViInt32* n) {
             WaveformInfo info{};
             const ViStatus s =
                 TarvexK47_FetchArrayMeasurement(vi, "0", 0.0, kProcessed, 0, nullptr, &info);
             *n = info.actualSamples;
             return s;
         }},
        {"FetchArrayMeasurement time-out 1 s",
         [](ViSession vi, ViInt32* n) {
             WaveformInfo info{};
             const ViStatus s =
                 TarvexK47_FetchArrayMeasurement(vi, "0", 1.0, kProcessed, 0, nullptr, &info);
             *n = info.actualSamples;
             return s;
         }},
        {"GxGenericFetchArrayMeasurement",
         [](ViSession vi, ViInt32* n) {
             double buffer[1] = {0.0};
             ViReal64 absolute = 0.0, relative = 0.0, dx = 0.0, offset = 0.0, gain = 0.0;
             ViReal64 reserved1 = 0.0, reserved2 = 0.0;
             return TarvexK47_GxGenericFetchArrayMeasurement(vi, "0", kProcessed, 0, n, &absolute,
                                                             &relative, &dx, &offset, &gain,
                                                             &reserved1, &reserved2, buffer, 0.0);
         }},
        {"FetchWaveformMeasurementArray",
         [](ViSession vi, ViInt32* n) {
             double buffer[1] = {0.0};
             ViReal64 x0 = 0.0, dx = 0.0;
             return TarvexK47_FetchWaveformMeasurementArray(vi, "0", 0, kProcessed, 0, buffer, n,
                                                            &x0, &dx);
         }},
    };
    return forms;
}

struct Between;

struct CarriedCase {
    ViInt32 step;
    const Between* between;
};

class CarriedStepCountsEachRecordOnce : public SimulatedCarriedMeasurements,
                                        public testing::WithParamInterface<CarriedCase> {
public:
    using SimulatedCarriedMeasurements::configure;
    using SimulatedCarriedMeasurements::length;
    using SimulatedCarriedMeasurements::vi;

    // Every size form answers the processed waveform's length: the record's for the
    // average, the bins for the histograms.
    void askEverySize() {
        const ViInt32 expected = GetParam().step == kAverage ? length : kBins;
        for (const SizeForm& form : sizeForms()) {
            SCOPED_TRACE(form.name);
            ViInt32 n = -1;
            EXPECT_EQ(form.size(vi, &n), VI_SUCCESS);
            EXPECT_EQ(n, expected);
        }
    }
};

// What a case does to the session before an acquisition, with its record held before
// the first measurement of it, and after that measurement; `model` learns what the
// session was asked to forget.
struct Between {
    using Action = std::function<void(CarriedStepCountsEachRecordOnce&, Recomputed&)>;
    const char* name;
    Action before;
    Action after;
    Action beforeAcquisition = nullptr;
};

std::string caseName(const testing::TestParamInfo<CarriedCase>& info) {
    std::string name = std::string(info.param.step == kAverage            ? "Average"
                                   : info.param.step == kVoltageHistogram ? "VoltageHistogram"
                                                                          : "TimeHistogram") +
                       "_" + info.param.between->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// The case acts on every other acquisition: a record counted twice among records
// counted once shows even in the average (every record twice averages the same).
TEST_P(CarriedStepCountsEachRecordOnce, AgainstTheRawRecords) {
    const CarriedCase& c = GetParam();
    ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", c.step), VI_SUCCESS);
    Recomputed model(c.step);
    for (int acquisition = 0; acquisition < 5; ++acquisition) {
        SCOPED_TRACE(testing::Message() << "acquisition " << acquisition);
        const bool acts = acquisition % 2 == 1;
        if (acts && c.between->beforeAcquisition)
            c.between->beforeAcquisition(*this, model);
        const RawRecord raw = acquire();
        if (acts && c.between->before)
            c.between->before(*this, model);
        model.add(raw);
        expectRecomputed(processed(), model);
        if (acts && c.between->after)
            c.between->after(*this, model);
        // The same record again: nothing more is counted.
        if (model.records() > 0)
            expectRecomputed(processed(), model);
    }
}

const Between kBetween[] = {
    {"Nothing", nullptr, nullptr},
    {"EverySizeFormBeforeAndAfter",
     [](CarriedStepCountsEachRecordOnce& s, Recomputed&) { s.askEverySize(); },
     [](CarriedStepCountsEachRecordOnce& s, Recomputed&) { s.askEverySize(); }},
    // A refused array fetch has fetched the record: the size query that follows runs
    // the chain over it, and the measurement after it counts it once.
    {"RefusedFetchThenSize",
     [](CarriedStepCountsEachRecordOnce& s, Recomputed&) {
         std::vector<double> buffer(static_cast<std::size_t>(s.length));
         WaveformInfo info{};
         EXPECT_EQ(TarvexK47_FetchArrayMeasurement(s.vi, "0", 5.0, kNoSuchArrayFunction, s.length,
                                                   buffer.data(), &info),
                   kMeasurementFailed);
         EXPECT_EQ(TarvexK47_FetchArrayMeasurement(s.vi, "0", 5.0, kNoSuchArrayFunction, 0, nullptr,
                                                   &info),
                   kMeasurementFailed);
         TarvexK47_ClearError(s.vi);
         ViInt32 n = 0;
         EXPECT_EQ(TarvexK47_ActualMeasWfmSize(s.vi, kAmpSpectrum, &n), VI_SUCCESS);
         s.askEverySize();
     },
     nullptr},
    // Reference levels out of order refuse a rise time; mended, the settings differ
    // from those of the refused call, and the size query runs the chain again.
    {"RefusedLevelsMendedThenSize",
     [](CarriedStepCountsEachRecordOnce& s, Recomputed&) {
         ASSERT_EQ(TarvexK47_SetAttributeViReal64(s.vi, "0", TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL,
                                                  60.0),
                   VI_SUCCESS);
         double rise = 0.0;
         EXPECT_EQ(TarvexK47_FetchMeasurement(s.vi, "0", 5.0, kRiseTime, &rise),
                   kMeasurementFailed);
         TarvexK47_ClearError(s.vi);
         ASSERT_EQ(TarvexK47_SetAttributeViReal64(s.vi, "0", TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL,
                                                  10.0),
                   VI_SUCCESS);
         ViInt32 n = 0;
         EXPECT_EQ(TarvexK47_ActualMeasWfmSize(s.vi, kAmpSpectrum, &n), VI_SUCCESS);
     },
     nullptr},
    // A measurement setting changed between two measurements of the same record.
    {"SettingChangedOnTheSameRecord",
     [](CarriedStepCountsEachRecordOnce& s, Recomputed&) {
         double peak = 0.0;
         EXPECT_EQ(TarvexK47_FetchMeasurement(s.vi, "0", 5.0, 5, &peak), VI_SUCCESS);
         double mid = 0.0;
         ASSERT_EQ(TarvexK47_GetAttributeViReal64(s.vi, "0", TARVEXK47_ATTR_MEAS_CHAN_MID_REF_LEVEL,
                                                  &mid),
                   VI_SUCCESS);
         ASSERT_EQ(TarvexK47_SetAttributeViReal64(s.vi, "0", TARVEXK47_ATTR_MEAS_CHAN_MID_REF_LEVEL,
                                                  mid == 50.0 ? 40.0 : 50.0),
                   VI_SUCCESS);
     },
     [](CarriedStepCountsEachRecordOnce& s, Recomputed&) {
         ASSERT_EQ(
             TarvexK47_SetAttributeViReal64(s.vi, "0", TARVEXK47_ATTR_MEAS_HYSTERESIS_PERCENT, 3.0),
             VI_SUCCESS);
         s.askEverySize();
         ASSERT_EQ(
             TarvexK47_SetAttributeViReal64(s.vi, "0", TARVEXK47_ATTR_MEAS_HYSTERESIS_PERCENT, 2.0),
             VI_SUCCESS);
     }},
    // Clearing the statistics restarts with the next record; the size queries after
    // the clear count nothing.
    {"StatisticsClearedThenSize", nullptr,
     [](CarriedStepCountsEachRecordOnce& s, Recomputed& model) {
         ASSERT_EQ(TarvexK47_ClearWaveformMeasurementStats(s.vi, "0", kAllMeasurements),
                   VI_SUCCESS);
         model.clear();
         ViInt32 n = 0;
         for (const SizeForm& form : sizeForms())
             EXPECT_EQ(form.size(s.vi, &n), VI_SUCCESS) << form.name;
     }},
    // A reset keeps the processing steps and what they carry: the next records join.
    // The size query after it has no acquisition to measure.
    {"ResetThenSize", nullptr, nullptr,
     [](CarriedStepCountsEachRecordOnce& s, Recomputed&) {
         ASSERT_EQ(TarvexK47_reset(s.vi), VI_SUCCESS);
         s.configure();
         ViInt32 n = 0;
         EXPECT_EQ(TarvexK47_ActualMeasWfmSize(s.vi, kProcessed, &n), VI_SUCCESS);
         EXPECT_EQ(n, s.GetParam().step == kAverage ? s.length : kBins);
     }},
};

std::vector<CarriedCase> carriedCases() {
    std::vector<CarriedCase> cases;
    for (ViInt32 step : {kAverage, kVoltageHistogram, kTimeHistogram})
        for (const Between& b : kBetween)
            cases.push_back({step, &b});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryCarriedStep, CarriedStepCountsEachRecordOnce,
                         testing::ValuesIn(carriedCases()), caseName);

} // namespace
} // namespace simulatedcarried
} // namespace tarvextest
