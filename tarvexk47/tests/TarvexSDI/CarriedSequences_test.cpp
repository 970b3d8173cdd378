// The steps and measurements that carry something from one record to the next (the
// average over records, the running voltage and time histograms) over sequences of
// acquisitions of one and of three records on a simulated K47, through the exported
// functions: each record of each acquisition counts once, when it is first measured,
// whatever was asked between (size queries of every form, a second measurement of the
// same records, steps added, removed or rebuilt, a clear followed by a setting change,
// refused fetches, channel arithmetic in the chain), against the same quantities
// recomputed here from the raw records. Every output buffer is filled with a guard
// value first: no value the driver reports may be one.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Gx.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "measurement/helpers/CarriedReference.h"
#include "measurement/measSettings.h"

namespace tarvextest {
namespace carriedsequences {
namespace {

constexpr ViInt32 kProcessed = 4000;
constexpr ViInt32 kVoltageHistogram = 4004;
constexpr ViInt32 kTimeHistogram = 4005;
constexpr ViInt32 kAddChannels = 4013;
constexpr ViInt32 kAverage = 4016;
constexpr ViInt32 kGain = 4026;
constexpr ViInt32 kRiseTime = 0;
constexpr ViInt32 kPeakToPeak = 5;
constexpr ViInt32 kVoltageHits = 2004;
constexpr ViInt32 kTimeHits = 3004;
// Inside the array range, above the last array function: refused by the measurement.
constexpr ViInt32 kNoSuchArrayFunction = 4028;
constexpr ViInt32 kAllMeasurements = 10000;
constexpr ViStatus kMeasurementFailed = static_cast<ViStatus>(0xBFFA2002);
constexpr ViInt32 kLength = 1000;

// No value a measurement of these records could give.
constexpr double kGuard = -7.25e300;

// The running histograms' settings: the voltages of channel 0 (2 V range) in 50 bins over
// 3 V; the times of the samples strictly between 0 V and 1 V over the record (1000 samples
// at 100 MS/s, the trigger at its middle) in 64 bins.
constexpr ViInt32 kVoltageBins = 50;
constexpr double kLowVolts = -1.5, kHighVolts = 1.5;
constexpr ViInt32 kTimeBins = 64;
constexpr double kTimeLowVolts = 0.0, kTimeHighVolts = 1.0;
constexpr double kLowTime = -6.0e-6, kHighTime = 6.0e-6;

measSettings startSettings() {
    return meastest::histogramSettings(kVoltageBins, kLowVolts, kHighVolts, kTimeBins,
                                       kTimeLowVolts, kTimeHighVolts, kLowTime, kHighTime);
}

using meastest::RawRecord;

// The rule under test, recomputed: record j of the acquisition in hand joins what is
// carried when it is first measured; a clear restarts with the next record measured,
// the records measured before it included.
class CountedOnce {
public:
    CountedOnce(ViInt32 id, const measSettings& s)
        : id_(id), reference_(static_cast<std::uint32_t>(id), s) {}

    void acquired(std::vector<RawRecord> records) {
        records_ = std::move(records);
        counted_.assign(records_.size(), false);
    }
    const std::vector<double>& measure(std::size_t j) {
        if (!counted_[j]) {
            reference_.add(records_[j].x, records_[j].dx, records_[j].x0);
            counted_[j] = true;
        }
        return reference_.values();
    }
    void cleared() {
        reference_.clear();
        counted_.assign(counted_.size(), false);
    }
    void reconfigured(const measSettings& s) {
        reference_ = meastest::CarriedReference(static_cast<std::uint32_t>(id_), s);
        counted_.assign(counted_.size(), false);
    }
    /// The length of the carried result: the record's for the average, the bins for
    /// the histograms.
    std::size_t size() const {
        return id_ == kAverage ? static_cast<std::size_t>(kLength) : reference_.values().size();
    }

private:
    ViInt32 id_;
    meastest::CarriedReference reference_;
    std::vector<RawRecord> records_;
    std::vector<bool> counted_;
};

void expectValues(const double* got, std::size_t n, const std::vector<double>& want,
                  const std::string& what) {
    std::size_t guards = 0;
    for (std::size_t i = 0; i < n; ++i)
        guards += got[i] == kGuard;
    EXPECT_EQ(guards, 0u) << "of " << n << " values reported were never written " << what;
    ASSERT_EQ(n, want.size()) << what;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(got[i] - want[i]) <= 1e-12 * (1.0 + std::fabs(want[i]))))
            ++differing;
    EXPECT_EQ(differing, 0u) << "of " << n << " values differ " << what;
}

struct Between;

struct SequenceCase {
    ViInt32 carried;
    // A processing step (the processed waveform is measured), or fetched on its own
    // behind a step of gain 1.
    bool asStep;
    ViInt32 records;
    const Between* between;
};

class CarriedSequences : public DriverSessionTest,
                         public testing::WithParamInterface<SequenceCase> {
public:
    void SetUp() override {
        DriverSessionTest::SetUp();
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Sequences"), VI_FALSE,
                                            VI_FALSE, "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        const SequenceCase& c = GetParam();
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kLength, 50.0, c.records, VI_TRUE),
                  VI_SUCCESS);
        for (ViConstString channel : {"0", "1"})
            ASSERT_EQ(TarvexK47_ConfigureVertical(vi, channel, 2.0, 0.0, 1, 1.0, VI_TRUE),
                      VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "0", TARVEXK47_ATTR_MEAS_OTHER_CHANNEL, "1"),
                  VI_SUCCESS);
        settings = startSettings();
        setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS, kLowVolts);
        setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_HIGH_VOLTS, kHighVolts);
        setInt(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE, kVoltageBins);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS, kTimeLowVolts);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_HIGH_VOLTS, kTimeHighVolts);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME, kLowTime);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_HIGH_TIME, kHighTime);
        setInt(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_SIZE, kTimeBins);
        everyRecord();
        addBaseChain();
    }
    void TearDown() override {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        DriverSessionTest::TearDown();
    }

    void setReal(ViAttr id, ViReal64 value) {
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", id, value), VI_SUCCESS) << id;
    }
    void setInt(ViAttr id, ViInt32 value) {
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "0", id, value), VI_SUCCESS) << id;
    }
    // The measurements take every record of the acquisition, from the first.
    void everyRecord() {
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS, -1),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER, 0),
                  VI_SUCCESS);
    }
    // The chain the case starts with: the carried step, or a step that changes no sample
    // before the carried measurement (channel arithmetic first once a case asked for it).
    void addBaseChain() {
        if (arithmetic) {
            ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", kAddChannels), VI_SUCCESS);
        }
        ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0",
                                                  GetParam().asStep ? GetParam().carried : kGain),
                  VI_SUCCESS);
    }
    void rebuildChain() {
        ASSERT_EQ(TarvexK47_ClearWaveformProcessing(vi, "0"), VI_SUCCESS);
        addBaseChain();
    }

    // The records as plain fetches give them, one by one.
    std::vector<RawRecord> raw(ViConstString channel) {
        std::vector<RawRecord> records(static_cast<std::size_t>(GetParam().records));
        EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS, 1),
                  VI_SUCCESS);
        for (std::size_t j = 0; j < records.size(); ++j) {
            RawRecord& r = records[j];
            r.x.resize(kLength);
            ViInt32 actual = 0;
            EXPECT_EQ(TarvexK47_FetchMultiWaveform(vi, channel, static_cast<ViInt32>(j), 0, kLength,
                                                   r.x.data(), &actual, &r.x0, &r.dx),
                      VI_SUCCESS);
            EXPECT_EQ(actual, kLength);
        }
        everyRecord();
        return records;
    }
    // A new acquisition; the records the carried step or measurement reads.
    void acquire() {
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        std::vector<RawRecord> records = raw("0");
        if (arithmetic) {
            const std::vector<RawRecord> reference = raw("1");
            for (std::size_t j = 0; j < records.size(); ++j)
                for (std::size_t i = 0; i < records[j].x.size(); ++i)
                    records[j].x[i] += reference[j].x[i];
        }
        model.acquired(std::move(records));
    }

    // Measures every record of the acquisition: the processed waveform behind the step,
    // or the carried measurement itself.
    void measureAll() {
        const SequenceCase& c = GetParam();
        const ViInt32 capacity = kLength + 8;
        const auto n = static_cast<std::size_t>(c.records);
        std::vector<double> buffer(n * capacity, kGuard);
        std::vector<WaveformInfo> info(n);
        ASSERT_EQ(TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, c.asStep ? kProcessed : c.carried,
                                                  capacity, buffer.data(), info.data()),
                  VI_SUCCESS);
        for (std::size_t j = 0; j < n; ++j) {
            ASSERT_GE(info[j].actualSamples, 0);
            ASSERT_LE(info[j].actualSamples, capacity);
            expectValues(&buffer[j * capacity], static_cast<std::size_t>(info[j].actualSamples),
                         model.measure(j), "in record " + std::to_string(j));
        }
    }
    // The last record measured on its own, before the others.
    void measureLastFirst() {
        const SequenceCase& c = GetParam();
        const ViInt32 capacity = kLength + 8;
        std::vector<double> buffer(capacity, kGuard);
        ViInt32 actual = -1;
        ViReal64 x0 = 0.0, dx = 0.0;
        ASSERT_EQ(TarvexK47_FetchWaveformMeasurementArray(
                      vi, "0", c.records - 1, c.asStep ? kProcessed : c.carried, capacity,
                      buffer.data(), &actual, &x0, &dx),
                  VI_SUCCESS);
        everyRecord();
        ASSERT_GE(actual, 0);
        ASSERT_LE(actual, capacity);
        expectValues(buffer.data(), static_cast<std::size_t>(actual),
                     model.measure(static_cast<std::size_t>(c.records - 1)), "in the last record");
    }
    // Another measurement of every record: the peak-to-peak of the processed waveform
    // behind the step, the histogram's hits, or the average again.
    void measureAgain() {
        const SequenceCase& c = GetParam();
        if (!c.asStep && c.carried == kAverage) {
            measureAll();
            return;
        }
        const auto n = static_cast<std::size_t>(c.records);
        std::vector<double> results(n, kGuard);
        const ViInt32 function = c.asStep                         ? kPeakToPeak
                                 : c.carried == kVoltageHistogram ? kVoltageHits
                                                                  : kTimeHits;
        ASSERT_EQ(TarvexK47_FetchMeasurement(vi, "0", 5.0, function, results.data()), VI_SUCCESS);
        for (std::size_t j = 0; j < n; ++j) {
            const std::vector<double>& v = model.measure(j);
            const double want = function == kPeakToPeak ? *std::max_element(v.begin(), v.end()) -
                                                              *std::min_element(v.begin(), v.end())
                                                        : [&] {
                                                              double hits = 0.0;
                                                              for (double b : v)
                                                                  hits += b;
                                                              return hits;
                                                          }();
            EXPECT_NEAR(results[j], want, 1e-12 * (1.0 + std::fabs(want)))
                << "function " << function << " of record " << j;
        }
    }

    // Every form of the size query answers the carried result's length and counts
    // nothing: the exported size function, the array fetch without a buffer (time-out 0
    // and a time-out), the graphical environment's fetch with a buffer of no room, and
    // the class function of the last record (which leaves one record set).
    void askEverySize() {
        const SequenceCase& c = GetParam();
        const ViInt32 id = c.asStep ? kProcessed : c.carried;
        const auto expected = static_cast<ViInt32>(model.size());
        const auto n = static_cast<std::size_t>(c.records);
        ViInt32 size = -1;
        EXPECT_EQ(TarvexK47_ActualMeasWfmSize(vi, id, &size), VI_SUCCESS);
        EXPECT_EQ(size, expected) << "ActualMeasWfmSize";
        for (const ViReal64 timeout : {0.0, 1.0}) {
            std::vector<WaveformInfo> info(n);
            EXPECT_EQ(
                TarvexK47_FetchArrayMeasurement(vi, "0", timeout, id, 0, nullptr, info.data()),
                VI_SUCCESS);
            for (const WaveformInfo& i : info)
                EXPECT_EQ(i.actualSamples, expected)
                    << "FetchArrayMeasurement, time-out " << timeout;
        }
        std::vector<ViInt32> actual(n, -1);
        std::vector<ViReal64> absolute(n), relative(n), dx(n), offset(n), gain(n);
        ViReal64 reserved1 = 0.0, reserved2 = 0.0, none[1] = {kGuard};
        EXPECT_EQ(TarvexK47_GxGenericMultiFetchArrayMeasurement(
                      vi, "0", id, 0, actual.data(), absolute.data(), relative.data(), dx.data(),
                      offset.data(), gain.data(), &reserved1, &reserved2, none, 0.0),
                  VI_SUCCESS);
        for (ViInt32 a : actual)
            EXPECT_EQ(a, expected) << "GxGenericMultiFetchArrayMeasurement";
        ViReal64 x0 = 0.0, step = 0.0;
        size = -1;
        EXPECT_EQ(TarvexK47_FetchWaveformMeasurementArray(vi, "0", c.records - 1, id, 0, none,
                                                          &size, &x0, &step),
                  VI_SUCCESS);
        EXPECT_EQ(size, expected) << "FetchWaveformMeasurementArray";
        everyRecord();
    }

    // Fetches refused after they fetched a record, and a size query after them.
    void refuseFetches() {
        const auto n = static_cast<std::size_t>(GetParam().records);
        std::vector<double> buffer(n * kLength, kGuard);
        std::vector<WaveformInfo> info(n);
        EXPECT_EQ(TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, kNoSuchArrayFunction, kLength,
                                                  buffer.data(), info.data()),
                  kMeasurementFailed);
        everyRecord();
        setReal(TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL, 60.0);
        std::vector<double> rise(n, 0.0);
        EXPECT_EQ(TarvexK47_FetchMeasurement(vi, "0", 5.0, kRiseTime, rise.data()),
                  kMeasurementFailed);
        TarvexK47_ClearError(vi);
        setReal(TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL, 10.0);
        everyRecord();
        askEverySize();
    }

    // Clears what the case's measurement carries, then changes one setting (none when
    // `attribute` is 0); a measurement fetched on its own computes with the new settings,
    // a step keeps those it was added with.
    void clearThenSet(ViInt32 cleared, ViAttr attribute) {
        ASSERT_EQ(TarvexK47_ClearWaveformMeasurementStats(vi, "0", cleared), VI_SUCCESS);
        model.cleared();
        switch (attribute) {
        case 0:
            return;
        case TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE:
            settings.voltageHistogramSize =
                settings.voltageHistogramSize == kVoltageBins ? 100 : 20;
            setInt(attribute, settings.voltageHistogramSize);
            break;
        case TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_SIZE:
            settings.timeHistogramSize = settings.timeHistogramSize == kTimeBins ? 100 : 20;
            setInt(attribute, settings.timeHistogramSize);
            break;
        case TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS:
            settings.voltageHistogramLowVolts += 0.25;
            setReal(attribute, settings.voltageHistogramLowVolts);
            break;
        case TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME:
            settings.timeHistogramLowTime += 1.0e-6;
            setReal(attribute, settings.timeHistogramLowTime);
            break;
        case TARVEXK47_ATTR_MEAS_FILTER_ORDER:
            filterOrder = filterOrder == 2 ? 3 : 2;
            setInt(attribute, filterOrder);
            return;
        default:
            FAIL() << "no setting " << attribute;
        }
        if (!GetParam().asStep)
            model.reconfigured(settings);
    }
    // The setting of the carried measurement itself: its size or a limit.
    ViAttr ownSize() const {
        return GetParam().carried == kVoltageHistogram ? TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE
               : GetParam().carried == kTimeHistogram  ? TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_SIZE
                                                       : 0;
    }
    ViAttr ownLimit() const {
        return GetParam().carried == kVoltageHistogram
                   ? TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS
               : GetParam().carried == kTimeHistogram ? TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME
                                                      : 0;
    }

    ViSession vi = 0;
    measSettings settings = startSettings();
    ViInt32 filterOrder = 2;
    bool arithmetic = false;
    CountedOnce model{GetParam().carried, startSettings()};
};

// What a case does on the acquisitions it acts on: before the acquisition, after it and
// before its first measurement, and between that and the next measurement of the same
// records.
struct Between {
    using Action = std::function<void(CarriedSequences&)>;
    const char* name;
    Action beforeAcquisition;
    Action before;
    Action after;
};

const Between kBetween[] = {
    {"Nothing", nullptr, nullptr, nullptr},
    {"EverySizeForm", nullptr, [](CarriedSequences& s) { s.askEverySize(); },
     [](CarriedSequences& s) { s.askEverySize(); }},
    {"RefusedFetchesThenSize", nullptr, [](CarriedSequences& s) { s.refuseFetches(); },
     [](CarriedSequences& s) { s.refuseFetches(); }},
    {"AnotherMeasurementFirst", nullptr, [](CarriedSequences& s) { s.measureAgain(); }, nullptr},
    {"AnotherMeasurementAfter", nullptr, nullptr, [](CarriedSequences& s) { s.measureAgain(); }},
    {"LastRecordFirst", nullptr, [](CarriedSequences& s) { s.measureLastFirst(); }, nullptr},
    {"StepAdded", nullptr, nullptr,
     [](CarriedSequences& s) {
         ASSERT_EQ(TarvexK47_AddWaveformProcessing(s.vi, "0", kGain), VI_SUCCESS);
     }},
    {"StepsRebuilt", nullptr, nullptr, [](CarriedSequences& s) { s.rebuildChain(); }},
    {"StepRemoved",
     [](CarriedSequences& s) {
         ASSERT_EQ(TarvexK47_AddWaveformProcessing(s.vi, "0", kGain), VI_SUCCESS);
     },
     nullptr, [](CarriedSequences& s) { s.rebuildChain(); }},
    {"ClearedThenNothing", nullptr, nullptr,
     [](CarriedSequences& s) { s.clearThenSet(s.GetParam().carried, 0); }},
    {"ClearedThenOwnSize", nullptr, nullptr,
     [](CarriedSequences& s) { s.clearThenSet(s.GetParam().carried, s.ownSize()); }},
    {"ClearedThenOwnLimit", nullptr, nullptr,
     [](CarriedSequences& s) { s.clearThenSet(s.GetParam().carried, s.ownLimit()); }},
    {"AllClearedThenUnrelated", nullptr, nullptr,
     [](CarriedSequences& s) {
         s.clearThenSet(kAllMeasurements, TARVEXK47_ATTR_MEAS_FILTER_ORDER);
     }},
    // Channel 1's records added to channel 0's ahead of the carried step, from this
    // acquisition on; the size queries go through the arithmetic.
    {"ChannelArithmeticThenSize",
     [](CarriedSequences& s) {
         s.arithmetic = true;
         s.rebuildChain();
     },
     [](CarriedSequences& s) { s.askEverySize(); }, [](CarriedSequences& s) { s.askEverySize(); }},
};

std::string caseName(const testing::TestParamInfo<SequenceCase>& info) {
    const SequenceCase& c = info.param;
    std::string name = std::string(c.carried == kAverage            ? "Average"
                                   : c.carried == kVoltageHistogram ? "VoltageHistogram"
                                                                    : "TimeHistogram") +
                       (c.asStep ? "Step" : "Measured") + "_" + std::to_string(c.records) +
                       "Records_" + c.between->name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// Four acquisitions; the case acts on the second and the fourth, so that what it did
// shows against records counted around it.
TEST_P(CarriedSequences, EachRecordCountsOnceAgainstTheRawRecords) {
    const Between& between = *GetParam().between;
    for (int acquisition = 0; acquisition < 4; ++acquisition) {
        SCOPED_TRACE(testing::Message() << "acquisition " << acquisition);
        const bool acts = acquisition % 2 == 1;
        if (acts && between.beforeAcquisition)
            between.beforeAcquisition(*this);
        acquire();
        if (acts && between.before)
            between.before(*this);
        measureAll();
        if (acts && between.after)
            between.after(*this);
        // The same records again: nothing more counts.
        measureAll();
        if (HasFatalFailure())
            return;
    }
}

std::vector<SequenceCase> sequenceCases() {
    std::vector<SequenceCase> cases;
    for (ViInt32 carried : {kAverage, kVoltageHistogram, kTimeHistogram})
        for (bool asStep : {true, false})
            for (ViInt32 records : {1, 3})
                for (const Between& b : kBetween)
                    cases.push_back({carried, asStep, records, &b});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryCarriedStep, CarriedSequences, testing::ValuesIn(sequenceCases()),
                         caseName);

} // namespace
} // namespace carriedsequences
} // namespace tarvextest
