// The steps and measurements that carry something from one record to the next (the
// average over records, the running voltage and time histograms) over sequences of
// acquisitions of one and of three records on a simulated K47, through the exported
// functions: each record of each acquisition counts once, when it is first measured,
// whatever was asked between (size queries of every form, a second measurement of the
// same records, steps added, removed or rebuilt, a clear followed by a setting change,
// refused fetches, channel arithmetic in the chain), against the same quantities
// recomputed here from the raw records. Every output buffer is filled with a guard
// value first: no value the driver reports may be one.
//
// Then what a cached result read besides its own record: the reference channel's
// processed waveform (its steps, clears and settings changed between two measurements
// of the channel that reads it), the measurements a step reads of its own input (not of
// the waveform behind it), and a carried object used twice (whose size query answers
// what the next fetch writes); and random sequences of all of it over both channels.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Gx.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "helpers/Sanitizers.h"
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
// Room for a record interpolated by 2 and more.
constexpr ViInt32 kRoom = 4 * kLength + 8;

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
                  const std::string& what, bool approximate = false) {
    // Values computed through a transform of their own differ from the driver's in the
    // last bits, by a part of the largest value.
    double largest = 0.0;
    if (approximate)
        for (double v : want)
            largest = std::max(largest, std::fabs(v));
    std::size_t guards = 0;
    for (std::size_t i = 0; i < n; ++i)
        guards += got[i] == kGuard;
    EXPECT_EQ(guards, 0u) << "of " << n << " values reported were never written " << what;
    ASSERT_EQ(n, want.size()) << what;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(got[i] - want[i]) <=
              (approximate ? 1e-9 * (1.0 + largest) : 1e-12 * (1.0 + std::fabs(want[i])))))
            ++differing;
    EXPECT_EQ(differing, 0u) << "of " << n << " values differ " << what;
}

// A simulated K47 session with channels 0 and 1 enabled (2 V range), channel 0's
// reference channel 1, acquisitions of `records` records of kLength samples, and the
// measurements taking every record from the first.
class SequenceSession : public DriverSessionTest {
public:
    void open(ViInt32 recordsPerAcquisition) {
        records = recordsPerAcquisition;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Sequences"), VI_FALSE,
                                            VI_FALSE, "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kLength, 50.0, records, VI_TRUE),
                  VI_SUCCESS);
        for (ViConstString channel : {"0", "1"})
            ASSERT_EQ(TarvexK47_ConfigureVertical(vi, channel, 2.0, 0.0, 1, 1.0, VI_TRUE),
                      VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "0", TARVEXK47_ATTR_MEAS_OTHER_CHANNEL, "1"),
                  VI_SUCCESS);
        everyRecord();
    }
    void TearDown() override {
        if (vi != 0) {
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
        DriverSessionTest::TearDown();
    }

    void setReal(ViAttr id, ViReal64 value, ViConstString channel = "0") {
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, channel, id, value), VI_SUCCESS) << id;
    }
    void setInt(ViAttr id, ViInt32 value, ViConstString channel = "0") {
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, channel, id, value), VI_SUCCESS) << id;
    }
    // The measurements take every record of the acquisition, from the first.
    void everyRecord() {
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS, -1),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER, 0),
                  VI_SUCCESS);
    }
    // The records as plain fetches give them, one by one.
    std::vector<RawRecord> raw(ViConstString channel) {
        std::vector<RawRecord> held(static_cast<std::size_t>(records));
        EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS, 1),
                  VI_SUCCESS);
        for (std::size_t j = 0; j < held.size(); ++j) {
            RawRecord& r = held[j];
            r.x.resize(kLength);
            ViInt32 actual = 0;
            EXPECT_EQ(TarvexK47_FetchMultiWaveform(vi, channel, static_cast<ViInt32>(j), 0, kLength,
                                                   r.x.data(), &actual, &r.x0, &r.dx),
                      VI_SUCCESS);
            EXPECT_EQ(actual, kLength);
        }
        everyRecord();
        return held;
    }
    // The processed waveform of every record of a channel (its records in order), each
    // written into a guarded buffer; the status of the fetch.
    ViStatus processedRecords(ViConstString channel, std::vector<std::vector<double>>& out,
                              ViInt32 function = 4000) {
        const ViInt32 capacity = kRoom;
        const auto n = static_cast<std::size_t>(records);
        std::vector<double> buffer(n * capacity, kGuard);
        std::vector<WaveformInfo> info(n);
        const ViStatus status = TarvexK47_FetchArrayMeasurement(
            vi, channel, 5.0, function, capacity, buffer.data(), info.data());
        out.assign(n, {});
        if (status != VI_SUCCESS)
            return status;
        for (std::size_t j = 0; j < n; ++j) {
            EXPECT_GE(info[j].actualSamples, 0);
            EXPECT_LE(info[j].actualSamples, capacity);
            const auto written =
                static_cast<std::size_t>(std::clamp(info[j].actualSamples, 0, capacity));
            out[j].assign(buffer.begin() + static_cast<std::ptrdiff_t>(j * capacity),
                          buffer.begin() + static_cast<std::ptrdiff_t>(j * capacity + written));
        }
        return status;
    }

    ViSession vi = 0;
    ViInt32 records = 1;
};

struct Between;

struct SequenceCase {
    ViInt32 carried;
    // A processing step (the processed waveform is measured), or fetched on its own
    // behind a step of gain 1.
    bool asStep;
    ViInt32 records;
    const Between* between;
};

class CarriedSequences : public SequenceSession, public testing::WithParamInterface<SequenceCase> {
public:
    void SetUp() override {
        DriverSessionTest::SetUp();
        open(GetParam().records);
        settings = startSettings();
        setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS, kLowVolts);
        setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_HIGH_VOLTS, kHighVolts);
        setInt(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE, kVoltageBins);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS, kTimeLowVolts);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_HIGH_VOLTS, kTimeHighVolts);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME, kLowTime);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_HIGH_TIME, kHighTime);
        setInt(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_SIZE, kTimeBins);
        addBaseChain();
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

    // A new acquisition; the records the carried step or measurement reads.
    void acquire() {
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        std::vector<RawRecord> held = raw("0");
        if (arithmetic) {
            const std::vector<RawRecord> reference = raw("1");
            for (std::size_t j = 0; j < held.size(); ++j)
                for (std::size_t i = 0; i < held[j].x.size(); ++i)
                    held[j].x[i] += reference[j].x[i];
        }
        model.acquired(std::move(held));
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

// ---- both channels, recomputed ------------------------------------------------------

constexpr ViInt32 kLevelHistogram = 4001;
constexpr ViInt32 kDerivative = 4007;
constexpr ViInt32 kSubtractChannels = 4014;
constexpr ViInt32 kOffset = 4025;
constexpr ViInt32 kMaximum = 6, kMinimum = 7;
// The level histogram's size as the session starts.
constexpr std::size_t kLevelBins = 256;
// The channels by name.
constexpr ViConstString kChannelName[2] = {"0", "1"};

struct Waveform {
    std::vector<double> x;
    double dx = 0.0, x0 = 0.0;
    // Computed through a spectrum: equal to the driver's to rounding, not to the bit.
    bool approximate = false;
};

// A step as it was added: its id and the settings it took then.
struct StepModel {
    ViInt32 id;
    double gain = 1.0, offset = 0.0;
    ViInt32 bins = 0;
    double low = 0.0, high = 0.0;
    double factor = 2.0;
    // The time histogram's voltage window.
    double lowVolts = 0.0, highVolts = 0.0;
};

constexpr ViInt32 kInterpolation = 4011;
constexpr ViInt32 kPhaseSpectrum = 4002;
constexpr ViInt32 kDbSpectrum = 4019;

// The discrete Fourier transform X_k = sum of x_i e^(-2 pi i k i / P) of x padded with
// zeros to `points` (a power of two), by the radix-2 decimation in time.
std::vector<std::complex<double>> transform(const std::vector<double>& x, std::size_t points) {
    std::vector<std::complex<double>> a(points);
    for (std::size_t i = 0; i < x.size(); ++i)
        a[i] = x[i];
    for (std::size_t i = 1, j = 0; i < points; ++i) {
        std::size_t bit = points >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    std::vector<std::complex<double>> twiddle(points / 2);
    for (std::size_t k = 0; k < twiddle.size(); ++k)
        twiddle[k] =
            std::polar(1.0, -2.0 * M_PI * static_cast<double>(k) / static_cast<double>(points));
    for (std::size_t length = 2; length <= points; length <<= 1) {
        const std::size_t half = length / 2, stride = points / length;
        for (std::size_t i = 0; i < points; i += length)
            for (std::size_t k = 0; k < half; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + half] * twiddle[k * stride];
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
    }
    return a;
}

// The spectrum's lines of x: P / 2 for P the smallest power of two not below its n
// samples; amplitudes |X_0| / n and sqrt(2) |X_k| / n, or phases (0 or pi at line 0, the
// argument of X_k above) unwrapped: where the raw phase jumps by more than pi from the
// line below, 2 pi goes the other way from there on.
std::vector<double> spectrumLines(const std::vector<double>& x, bool phases) {
    std::size_t points = 1;
    while (points < x.size())
        points <<= 1;
    const std::vector<std::complex<double>> X = transform(x, points);
    const double n = static_cast<double>(x.size());
    std::vector<double> lines(points / 2);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const double re = X[k].real(), im = X[k].imag();
        lines[k] =
            !phases  ? (k == 0 ? std::fabs(re) : std::sqrt(2.0) * std::sqrt(re * re + im * im)) / n
            : k == 0 ? (re >= 0.0 ? 0.0 : M_PI)
                     : std::atan2(im, re);
    }
    if (phases && lines.size() != 2) {
        double offset = 0.0, previous = lines.empty() ? 0.0 : lines[0];
        for (std::size_t k = 1; k < lines.size(); ++k) {
            const double raw = lines[k];
            if (raw - previous > M_PI)
                offset -= 2.0 * M_PI;
            else if (raw - previous < -M_PI)
                offset += 2.0 * M_PI;
            previous = raw;
            lines[k] = raw + offset;
        }
    }
    return lines;
}

// The crossings of level L with hysteresis H in x (sample interval dt), as the
// measurements find them: armed once the signal left the band L +- H, the first
// crossing of L after; times from the first sample, direction 1 rising.
struct Crossing {
    double time;
    int direction;
};
std::vector<Crossing> crossings(const std::vector<double>& x, double dt, double level,
                                double hysteresis, std::size_t limit) {
    std::vector<Crossing> found;
    const double upper = level + hysteresis, lower = level - hysteresis;
    int state = -1; // none, 0 above, 1 below
    bool armed = false;
    for (std::size_t i = 1; i < x.size() && found.size() < limit; ++i) {
        const double p = x[i - 1], c = x[i];
        if (state != 0 && p >= upper) {
            state = 0;
            armed = true;
        } else if (p <= lower && state != 1) {
            state = 1;
            armed = true;
        }
        if (armed && (c - level) * (p - level) <= 0.0) {
            const double denominator = p - c == 0.0 ? 1.0 : p - c;
            found.push_back(
                {(static_cast<double>(i) - 1.0 + (p - level) / denominator) * dt, state});
            armed = false;
        }
    }
    return found;
}

// The rules recomputed for two channels. Each channel's average over records (4016) and
// running voltage histogram (4004) are one object each, wherever and however often they
// stand in its chain: a record of the acquisition in hand joins at the first use that
// reaches it, whichever channel's measurement runs the chain (channel arithmetic runs its
// reference's), and a clear restarts with the next record reached. A step reads what
// reaches it; the measurements read what the last step gave.
class SessionModel {
public:
    struct Channel {
        std::vector<StepModel> steps;
        std::vector<RawRecord> records;
        bool levelsInOrder = true;
        int averaged = 0;
        Waveform average;
        std::vector<bool> averageCounted;
        bool histogramPending = true;
        Waveform histogram;
        double histogramLow = 0.0;
        std::vector<bool> histogramCounted;
        bool timePending = true;
        Waveform timeHistogram;
        double timeLow = 0.0;
        std::vector<bool> timeCounted;

        bool spectral() const {
            return std::any_of(steps.begin(), steps.end(), [](const StepModel& s) {
                return s.id == kPhaseSpectrum || s.id == kDbSpectrum;
            });
        }
        bool readsOther() const {
            return std::any_of(steps.begin(), steps.end(), [](const StepModel& s) {
                return s.id == kAddChannels || s.id == kSubtractChannels;
            });
        }
    };
    Channel channel[2];

    void acquired(int c, std::vector<RawRecord> held) {
        Channel& ch = channel[c];
        ch.records = std::move(held);
        ch.averageCounted.assign(ch.records.size(), false);
        ch.histogramCounted.assign(ch.records.size(), false);
        ch.timeCounted.assign(ch.records.size(), false);
    }
    void cleared(int c, ViInt32 id) {
        Channel& ch = channel[c];
        if (id == kAverage || id == kAllMeasurements) {
            ch.averaged = 0;
            ch.averageCounted.assign(ch.averageCounted.size(), false);
        }
        if (id == kVoltageHistogram || id == kAllMeasurements) {
            ch.histogramPending = true;
            ch.histogramCounted.assign(ch.histogramCounted.size(), false);
        }
        if (id == kTimeHistogram || id == kAllMeasurements) {
            ch.timePending = true;
            ch.timeCounted.assign(ch.timeCounted.size(), false);
        }
    }
    // Record j of channel c after its chain, as a measurement computes it, and after
    // `measured` when that is an array measurement of its own behind the chain (taken as
    // a step with the settings in force); false where the measurement is refused. `dry`
    // gives the length a size query answers, which computes nothing (record and
    // reference values are then beside the point).
    bool processed(int c, std::size_t j, Waveform& out, bool dry = false,
                   const StepModel* measured = nullptr) {
        Channel& ch = channel[c];
        if (!dry && !ch.levelsInOrder)
            return false;
        const RawRecord& r = ch.records[j];
        Waveform w{r.x, r.dx, r.x0};
        for (const StepModel& s : ch.steps)
            if (!apply(c, j, s, w, dry))
                return false;
        // Nothing measures a waveform with an infinite sample (the dB of a line of 0).
        if (!dry && !std::all_of(w.x.begin(), w.x.end(), [](double v) { return std::isfinite(v); }))
            return false;
        if (measured != nullptr && !apply(c, j, *measured, w, dry))
            return false;
        out = std::move(w);
        return true;
    }
    // The length a size query answers: the next computation's, over a record that no
    // carried object has counted.
    std::size_t length(int c, const StepModel* measured = nullptr) const {
        SessionModel copy = *this;
        Channel& ch = copy.channel[c];
        ch.averageCounted.assign(ch.averageCounted.size(), false);
        ch.histogramCounted.assign(ch.histogramCounted.size(), false);
        ch.timeCounted.assign(ch.timeCounted.size(), false);
        Waveform w;
        copy.processed(c, 0, w, true, measured);
        return w.x.size();
    }

private:
    bool apply(int c, std::size_t j, const StepModel& s, Waveform& w, bool dry) {
        Channel& ch = channel[c];
        std::vector<double>& x = w.x;
        switch (s.id) {
        case kGain:
            for (double& v : x)
                v *= s.gain;
            return true;
        case kOffset:
            for (double& v : x)
                v += s.offset;
            return true;
        case kDerivative: {
            const double scale = 0.5 / w.dx;
            std::vector<double> d(x.size() > 2 ? x.size() - 2 : 0);
            for (std::size_t i = 0; i < d.size(); ++i)
                d[i] = (x[i + 2] - x[i]) * scale;
            x = std::move(d);
            w.x0 += w.dx;
            return true;
        }
        case kLevelHistogram: {
            if (x.empty()) {
                w.x.assign(dry ? kLevelBins : 0, 0.0);
                return dry;
            }
            const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
            const double minimum = *lo, width = (*hi - *lo) / static_cast<double>(kLevelBins);
            if (width == 0.0 && !dry)
                return false;
            std::vector<double> bins(kLevelBins, 0.0);
            const double scale = 1.0 / width;
            for (double v : x) {
                const double position = (v - minimum) * scale;
                const std::size_t bin = !(position > 0.0) ? 0
                                        : position >= static_cast<double>(kLevelBins - 1)
                                            ? kLevelBins - 1
                                            : static_cast<std::size_t>(position);
                bins[bin] += 1.0;
            }
            w = {std::move(bins), width, minimum + 0.5 * width};
            return true;
        }
        case kAverage:
            if (!ch.averageCounted[j]) {
                if (ch.averaged == 0)
                    ch.average = {std::vector<double>(x.size(), 0.0), w.dx, w.x0};
                ch.average.approximate = ch.average.approximate || w.approximate;
                const double weight = 1.0 / (ch.averaged + 1.0);
                for (std::size_t i = 0; i < x.size() && i < ch.average.x.size(); ++i)
                    ch.average.x[i] += (x[i] - ch.average.x[i]) * weight;
                ++ch.averaged;
                ch.averageCounted[j] = true;
            }
            w = ch.average;
            return true;
        case kVoltageHistogram:
            if (ch.histogramPending || !ch.histogramCounted[j]) {
                if (ch.histogramPending) {
                    const double width = (s.high - s.low) / s.bins;
                    ch.histogram = {std::vector<double>(static_cast<std::size_t>(s.bins), 0.0),
                                    width, s.low + 0.5 * width};
                    ch.histogramLow = s.low;
                    ch.histogramPending = false;
                }
                ch.histogramCounted[j] = true;
                const double scale = 1.0 / ch.histogram.dx;
                for (double v : x) {
                    const double bin = std::trunc((v - ch.histogramLow) * scale);
                    if (bin >= 0.0 && bin < static_cast<double>(ch.histogram.x.size()))
                        ch.histogram.x[static_cast<std::size_t>(bin)] += 1.0;
                }
            }
            w = ch.histogram;
            return true;
        case kTimeHistogram:
            if (ch.timePending || !ch.timeCounted[j]) {
                if (ch.timePending) {
                    const double width = (s.high - s.low) / s.bins;
                    ch.timeHistogram = {std::vector<double>(static_cast<std::size_t>(s.bins), 0.0),
                                        width, s.low + 0.5 * width};
                    ch.timeLow = s.low;
                    ch.timePending = false;
                }
                ch.timeCounted[j] = true;
                const double scale = 1.0 / ch.timeHistogram.dx;
                // Each sample's time on the axis of what reaches the histogram.
                for (std::size_t i = 0; i < x.size(); ++i) {
                    if (!(s.lowVolts < x[i] && x[i] < s.highVolts))
                        continue;
                    const double time = static_cast<double>(i) * w.dx + w.x0;
                    const double bin = std::trunc((time - ch.timeLow) * scale);
                    if (bin >= 0.0 && bin < static_cast<double>(ch.timeHistogram.x.size()))
                        ch.timeHistogram.x[static_cast<std::size_t>(bin)] += 1.0;
                }
            }
            w = ch.timeHistogram;
            return true;
        case kPhaseSpectrum:
        case kDbSpectrum: {
            std::size_t points = 1;
            while (points < x.size())
                points <<= 1;
            const double frequencyStep = 1.0 / (static_cast<double>(points) * w.dx);
            // No spectrum of a single sample; no dB against fewer than 3 lines, nor
            // against a dominant line of 0.
            const bool lines = x.size() >= 2 && (s.id == kPhaseSpectrum || points / 2 >= 3);
            if (dry || !lines) {
                x.assign(points / 2, 0.0);
                w = {std::move(x), frequencyStep, 0.0, true};
                return dry;
            }
            std::vector<double> out = spectrumLines(x, s.id == kPhaseSpectrum);
            if (s.id == kDbSpectrum) {
                double dominant = out[1];
                for (std::size_t k = 2; k < out.size(); ++k)
                    dominant = std::max(dominant, out[k]);
                if (dominant == 0.0)
                    return false;
                for (double& v : out)
                    v = 20.0 * std::log10(v / dominant);
            }
            w = {std::move(out), frequencyStep, 0.0, true};
            return true;
        }
        case kInterpolation: {
            // Linear (order 1): each point on the line through the two samples around
            // it (positions in samples from the first).
            const std::size_t n = x.size();
            const double total = static_cast<double>(n) * s.factor;
            const auto m = static_cast<std::size_t>(std::trunc(total));
            const double increment = (static_cast<double>(n) - 1.0) * w.dx / (total - 1.0);
            if (n < 2)
                return dry;
            std::vector<double> out(m);
            if (!dry) {
                const double step = (static_cast<double>(n) - 1.0) / (total - 1.0);
                std::size_t window = 0;
                double t = 0.0;
                for (std::size_t k = 0; k < m; ++k, t += step) {
                    while (t > static_cast<double>(window) + 1.0 && window + 1 < n - 1)
                        ++window;
                    // From the nearer sample along the line (Neville's scheme on two
                    // points, the same roundings).
                    const double a = static_cast<double>(window), b = a + 1.0;
                    const double ratio = (x[window + 1] - x[window]) / (a - b);
                    out[k] = std::fabs(t - b) < std::fabs(t - a) ? x[window + 1] + (b - t) * ratio
                                                                 : x[window] + (a - t) * ratio;
                }
            }
            x = std::move(out);
            w.dx = increment;
            return true;
        }
        case kAddChannels:
        case kSubtractChannels: {
            if (dry)
                return true;
            Waveform reference;
            if (!processed(1 - c, j, reference))
                return false;
            // Beyond the reference's end it counts as zeros.
            for (std::size_t i = 0; i < x.size() && i < reference.x.size(); ++i)
                x[i] = s.id == kAddChannels ? x[i] + reference.x[i] : x[i] - reference.x[i];
            w.approximate = w.approximate || reference.approximate;
            return true;
        }
        default:
            ADD_FAILURE() << "no model of step " << s.id;
            return false;
        }
    }
};

// A session whose two channels the model follows.
class ModelledSession : public SequenceSession {
public:
    // A new acquisition and its raw records.
    void acquire() {
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        for (int c = 0; c < 2; ++c)
            model.acquired(c, raw(kChannelName[c]));
    }
    void addStep(int c, const StepModel& step) {
        if (step.id == kVoltageHistogram)
            histogramInForce[c] = step;
        if (step.id == kGain)
            setReal(TARVEXK47_ATTR_MEAS_ARRAY_GAIN, step.gain, kChannelName[c]);
        if (step.id == kOffset)
            setReal(TARVEXK47_ATTR_MEAS_ARRAY_OFFSET, step.offset, kChannelName[c]);
        if (step.id == kInterpolation)
            setReal(TARVEXK47_ATTR_MEAS_INTERPOLATION_SAMPLING_FACTOR, step.factor,
                    kChannelName[c]);
        if (step.id == kVoltageHistogram) {
            // The limits in an order each write accepts.
            setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS, -1.0e3, kChannelName[c]);
            setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_HIGH_VOLTS, step.high, kChannelName[c]);
            setReal(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_LOW_VOLTS, step.low, kChannelName[c]);
            setInt(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE, step.bins, kChannelName[c]);
        }
        if (step.id == kTimeHistogram)
            timeHistogramSettings(c, step);
        const bool refused = (step.id == kAddChannels || step.id == kSubtractChannels) &&
                             model.channel[1 - c].readsOther();
        const ViStatus status = TarvexK47_AddWaveformProcessing(vi, kChannelName[c], step.id);
        if (refused) {
            EXPECT_EQ(status, kMeasurementFailed) << "a second two-channel step";
            TarvexK47_ClearError(vi);
            return;
        }
        ASSERT_EQ(status, VI_SUCCESS) << "step " << step.id;
        model.channel[c].steps.push_back(step);
    }
    void clearSteps(int c) {
        ASSERT_EQ(TarvexK47_ClearWaveformProcessing(vi, kChannelName[c]), VI_SUCCESS);
        model.channel[c].steps.clear();
    }
    void clearStatistics(int c, ViInt32 id) {
        ASSERT_EQ(TarvexK47_ClearWaveformMeasurementStats(vi, kChannelName[c], id), VI_SUCCESS);
        model.cleared(c, id);
    }
    // Reference levels out of order (every measurement of the channel, and of a channel
    // whose chain reads it, is refused), or in order again.
    void levelsInOrder(int c, bool inOrder) {
        // In volts the mid level is 0 V (levelsInVolts), in percent 50 %.
        const double low = levelsInVolts ? (inOrder ? -0.5 : 0.6) : (inOrder ? 10.0 : 60.0);
        setReal(TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL, low, kChannelName[c]);
        model.channel[c].levelsInOrder = inOrder;
    }

    // The time histogram's settings, each limit written in an order its write accepts.
    void timeHistogramSettings(int c, const StepModel& step) {
        timeHistogramInForce[c] = step;
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME, -1.0e9, kChannelName[c]);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_HIGH_TIME, step.high, kChannelName[c]);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_TIME, step.low, kChannelName[c]);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS, -1.0e9, kChannelName[c]);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_HIGH_VOLTS, step.highVolts, kChannelName[c]);
        setReal(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_LOW_VOLTS, step.lowVolts, kChannelName[c]);
        setInt(TARVEXK47_ATTR_MEAS_TIME_HISTOGRAM_SIZE, step.bins, kChannelName[c]);
    }

    // Every record of channel c through its chain, against the model.
    void checkProcessed(int c) {
        SCOPED_TRACE(testing::Message() << "channel " << c);
        std::vector<std::vector<double>> got;
        const ViStatus status = processedRecords(kChannelName[c], got);
        std::vector<Waveform> want(model.channel[c].records.size());
        bool refused = false;
        for (std::size_t j = 0; j < want.size() && !refused; ++j)
            refused = !model.processed(c, j, want[j]);
        if (refused) {
            EXPECT_EQ(status, kMeasurementFailed);
            TarvexK47_ClearError(vi);
            ++refusals;
            return;
        }
        ASSERT_EQ(status, VI_SUCCESS);
        for (std::size_t j = 0; j < want.size(); ++j)
            expectValues(got[j].data(), got[j].size(), want[j].x, "in record " + std::to_string(j),
                         want[j].approximate);
        compared += static_cast<int>(want.size());
    }
    // Record j of channel c on its own: the processed waveform, a carried measurement
    // behind it, or a scalar of it.
    void checkRecord(int c, std::size_t j, ViInt32 function) {
        SCOPED_TRACE(testing::Message()
                     << "channel " << c << " record " << j << " function " << function);
        Waveform want;
        const bool array = function >= kProcessed;
        const bool measured =
            model.processed(c, j, want, false, behind(c, function)) && (array || !want.x.empty());
        ViStatus status;
        if (array) {
            const ViInt32 capacity = kRoom;
            std::vector<double> buffer(capacity, kGuard);
            ViInt32 actual = -1;
            ViReal64 x0 = 0.0, dx = 0.0;
            status = TarvexK47_FetchWaveformMeasurementArray(
                vi, kChannelName[c], static_cast<ViInt32>(j), function, capacity, buffer.data(),
                &actual, &x0, &dx);
            if (measured && status == VI_SUCCESS) {
                ASSERT_GE(actual, 0);
                ASSERT_LE(actual, capacity);
                expectValues(buffer.data(), static_cast<std::size_t>(actual), want.x, "",
                             want.approximate);
            }
        } else {
            ViReal64 result = kGuard;
            status = TarvexK47_FetchMultiWaveformMeasurement(
                vi, kChannelName[c], static_cast<ViInt32>(j), function, &result);
            if (measured && status == VI_SUCCESS) {
                const auto [lo, hi] = std::minmax_element(want.x.begin(), want.x.end());
                const double expected = function == kMaximum   ? *hi
                                        : function == kMinimum ? *lo
                                                               : *hi - *lo;
                const double largest = std::max(std::fabs(*lo), std::fabs(*hi));
                EXPECT_NEAR(result, expected,
                            want.approximate ? 1e-9 * (1.0 + largest)
                                             : 1e-12 * (1.0 + std::fabs(expected)));
            }
        }
        EXPECT_EQ(status, measured ? VI_SUCCESS : kMeasurementFailed);
        ++(measured ? compared : refusals);
        TarvexK47_ClearError(vi);
        everyRecord();
    }
    // The size of an array measurement of channel c as the size queries answer it.
    void checkSize(int c, ViInt32 function = kProcessed) {
        SCOPED_TRACE(testing::Message() << "size of channel " << c << " function " << function);
        const bool answers = model.channel[c].levelsInOrder;
        const auto want = static_cast<ViInt32>(model.length(c, behind(c, function)));
        std::vector<WaveformInfo> info(static_cast<std::size_t>(records));
        const ViStatus status = TarvexK47_FetchArrayMeasurement(vi, kChannelName[c], 0.0, function,
                                                                0, nullptr, info.data());
        EXPECT_EQ(status, answers ? VI_SUCCESS : kMeasurementFailed);
        if (answers && status == VI_SUCCESS) {
            for (const WaveformInfo& i : info)
                EXPECT_EQ(i.actualSamples, want);
        }
        if (c == 0) {
            ViInt32 size = -1;
            EXPECT_EQ(TarvexK47_ActualMeasWfmSize(vi, function, &size),
                      answers ? VI_SUCCESS : kMeasurementFailed);
            if (answers) {
                EXPECT_EQ(size, want) << "ActualMeasWfmSize";
            }
        }
        TarvexK47_ClearError(vi);
        everyRecord();
    }

    // An array measurement of its own behind channel c's chain (nothing for the
    // processed waveform), as the model takes it.
    const StepModel* behind(int c, ViInt32 function) const {
        return function == kAverage            ? &kAveragedStep
               : function == kVoltageHistogram ? &histogramInForce[c]
               : function == kTimeHistogram    ? &timeHistogramInForce[c]
                                               : nullptr;
    }

    SessionModel model;
    bool levelsInVolts = false;
    // The running voltage histogram's settings in force on each channel (the defaults
    // until a step set them).
    StepModel histogramInForce[2] = {{kVoltageHistogram, 1.0, 0.0, 256, -10.0, 10.0},
                                     {kVoltageHistogram, 1.0, 0.0, 256, -10.0, 10.0}};
    // The time histogram's, which a session that measures it sets first.
    StepModel timeHistogramInForce[2] = {};
    static constexpr StepModel kAveragedStep{kAverage};
    // Results compared with the model, and refusals it foresaw.
    int compared = 0, refusals = 0;
};

// ---- changes of the reference channel ------------------------------------------------

// Channel 0 adds channel 1's processed waveform to its own; channel 1's chain starts as
// the case says and changes between two measurements of channel 0's same records.
struct ReferenceCase {
    const char* name;
    std::vector<StepModel> start;
    std::function<void(ModelledSession&)> change;
};

class ReferenceChanges : public ModelledSession,
                         public testing::WithParamInterface<std::tuple<ReferenceCase, ViInt32>> {
public:
    void SetUp() override {
        DriverSessionTest::SetUp();
        open(std::get<1>(GetParam()));
        addStep(0, {kAddChannels});
        for (const StepModel& step : std::get<0>(GetParam()).start)
            addStep(1, step);
    }
};

const StepModel kDouble{kGain, 2.0};
const StepModel kAveraged{kAverage};

const ReferenceCase kReferenceCases[] = {
    {"GainAdded", {}, [](ModelledSession& s) { s.addStep(1, kDouble); }},
    {"AverageAdded", {}, [](ModelledSession& s) { s.addStep(1, kAveraged); }},
    {"AverageAddedBehindAGain", {kDouble}, [](ModelledSession& s) { s.addStep(1, kAveraged); }},
    {"StepsCleared", {kDouble, kAveraged}, [](ModelledSession& s) { s.clearSteps(1); }},
    {"GainRemoved",
     {kAveraged, kDouble},
     [](ModelledSession& s) {
         s.clearSteps(1);
         s.addStep(1, kAveraged);
     }},
    {"AverageCleared", {kAveraged}, [](ModelledSession& s) { s.clearStatistics(1, kAverage); }},
    {"AllCleared",
     {kDouble, kAveraged},
     [](ModelledSession& s) { s.clearStatistics(1, kAllMeasurements); }},
    // Refused while channel 1's levels are out of order, as its own measurements are.
    {"LevelsOutOfOrderThenMended",
     {kAveraged},
     [](ModelledSession& s) {
         s.levelsInOrder(1, false);
         s.checkProcessed(0);
         s.levelsInOrder(1, true);
     }},
    // Channel 1 measured on its own first: its records count once either way.
    {"ReferenceMeasuredFirst", {kAveraged}, [](ModelledSession& s) { s.checkProcessed(1); }},
};

// Four acquisitions; the change comes on the second and the fourth, between two
// measurements of channel 0's records, which alone run channel 1's chain then; on the
// others channel 1's own processed waveform is measured after them.
TEST_P(ReferenceChanges, ReachTheChannelThatReadsIt) {
    const ReferenceCase& c = std::get<0>(GetParam());
    for (int acquisition = 0; acquisition < 4; ++acquisition) {
        SCOPED_TRACE(testing::Message() << "acquisition " << acquisition);
        const bool changes = acquisition % 2 == 1;
        acquire();
        checkProcessed(0);
        if (changes)
            c.change(*this);
        checkProcessed(0);
        if (!changes)
            checkProcessed(1);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, ReferenceChanges,
    testing::Combine(testing::ValuesIn(kReferenceCases), testing::Values(1, 3)),
    [](const testing::TestParamInfo<std::tuple<ReferenceCase, ViInt32>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" +
               std::to_string(std::get<1>(info.param)) + "Records";
    });

// ---- a carried object used twice -------------------------------------------------------

class CarriedUsedTwice : public ModelledSession {
public:
    void SetUp() override {
        DriverSessionTest::SetUp();
        open(1);
    }
    // The size every form of the query answers, then what a fetch of that size writes.
    void checkSizeThenFetch(ViInt32 function, const std::vector<double>& want) {
        ViInt32 size = -1;
        EXPECT_EQ(TarvexK47_ActualMeasWfmSize(vi, function, &size), VI_SUCCESS);
        EXPECT_EQ(size, static_cast<ViInt32>(want.size())) << "ActualMeasWfmSize";
        WaveformInfo info{};
        EXPECT_EQ(TarvexK47_FetchArrayMeasurement(vi, "0", 1.0, function, 0, nullptr, &info),
                  VI_SUCCESS);
        EXPECT_EQ(info.actualSamples, size) << "FetchArrayMeasurement without a buffer";
        ASSERT_GT(size, 0);
        std::vector<double> buffer(static_cast<std::size_t>(size) + 8, kGuard);
        info = WaveformInfo{};
        ASSERT_EQ(TarvexK47_FetchArrayMeasurement(vi, "0", 1.0, function,
                                                  static_cast<ViInt32>(buffer.size()),
                                                  buffer.data(), &info),
                  VI_SUCCESS);
        ASSERT_GE(info.actualSamples, 0);
        expectValues(buffer.data(), static_cast<std::size_t>(info.actualSamples), want,
                     "of function " + std::to_string(function));
    }
};

// The average twice around a histogram of 7 bins: the second use gives what the first
// averaged, the record's length, also before the first record and after a clear.
TEST_F(CarriedUsedTwice, TwiceInOneChain) {
    addStep(0, kAveraged);
    addStep(0, {kVoltageHistogram, 1.0, 0.0, 7, -1.0, 1.0});
    addStep(0, kAveraged);
    for (int acquisition = 0; acquisition < 4; ++acquisition) {
        SCOPED_TRACE(testing::Message() << "acquisition " << acquisition);
        acquire();
        if (acquisition == 2)
            clearStatistics(0, kAverage);
        Waveform want;
        ASSERT_TRUE(model.processed(0, 0, want));
        checkSizeThenFetch(kProcessed, want.x);
    }
}

// The running histogram as a step of 50 bins and measured on its own after a clear that
// set its size to 20: the measurement gives the bins the step counted into.
TEST_F(CarriedUsedTwice, AsAStepAndMeasured) {
    addStep(0, {kVoltageHistogram, 1.0, 0.0, 50, -1.5, 1.5});
    for (int acquisition = 0; acquisition < 4; ++acquisition) {
        SCOPED_TRACE(testing::Message() << "acquisition " << acquisition);
        acquire();
        if (acquisition >= 2) {
            clearStatistics(0, kVoltageHistogram);
            setInt(TARVEXK47_ATTR_MEAS_VOLTAGE_HISTOGRAM_SIZE, acquisition == 2 ? 20 : 80);
        }
        Waveform want;
        ASSERT_TRUE(model.processed(0, 0, want));
        checkSizeThenFetch(kVoltageHistogram, want.x);
        checkSizeThenFetch(kProcessed, want.x);
    }
}

// ---- measurements behind a step that reads measurements ------------------------------

constexpr ViInt32 kAmpSpectrum = 4003;
constexpr ViInt32 kDominantFrequency = 1008;

// The amplitude spectrum by its definition: the samples padded with zeros to P, the
// smallest power of two not below their count n; line k of P / 2 is |X_k| / n at k = 0,
// sqrt(2) |X_k| / n above, X the discrete Fourier transform of the P values.
std::vector<double> amplitudeSpectrum(const std::vector<double>& x) {
    std::size_t points = 1;
    while (points < x.size())
        points <<= 1;
    const double n = static_cast<double>(x.size());
    std::vector<double> lines(points / 2);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double angle =
                2.0 * M_PI * static_cast<double>((k * i) % points) / static_cast<double>(points);
            re += x[i] * std::cos(angle);
            im -= x[i] * std::sin(angle);
        }
        lines[k] = std::hypot(re, im) / n * (k == 0 ? 1.0 : std::sqrt(2.0));
    }
    return lines;
}

// The line that dominates a spectrum: the largest above line 0, the lowest of equals.
std::size_t dominantLine(const std::vector<double>& lines) {
    std::size_t best = 1;
    for (std::size_t k = 2; k < lines.size(); ++k)
        if (lines[k] > lines[best])
            best = k;
    return best;
}

struct BehindCase {
    const char* name;
    std::vector<ViInt32> steps;
    ViInt32 measured;
};

// Channel 0's chain reads measurements of its input (the level histogram its minimum and
// peak-to-peak, the spectra the amplitude spectrum, the dB spectrum the dominant line);
// the measurement behind the chain is of the processed waveform, which it is checked
// against: computed here from that waveform as a fetch gives it, whose own values come
// from the raw record where the rules are simple.
class MeasuredBehindAStep : public ModelledSession, public testing::WithParamInterface<BehindCase> {
public:
    void SetUp() override {
        DriverSessionTest::SetUp();
        open(1);
        for (ViInt32 step : GetParam().steps) {
            ASSERT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", step), VI_SUCCESS);
            // The model recomputes the level histogram; the spectra are checked here.
            if (step == kLevelHistogram)
                model.channel[0].steps.push_back({step});
        }
    }
};

TEST_P(MeasuredBehindAStep, MeasuresTheProcessedWaveform) {
    const BehindCase& c = GetParam();
    for (int acquisition = 0; acquisition < 3; ++acquisition) {
        SCOPED_TRACE(testing::Message() << "acquisition " << acquisition);
        acquire();
        const RawRecord& raw = model.channel[0].records[0];
        // The processed waveform, after what the measurement behind it gives.
        ViInt32 size = -1;
        const bool array = c.measured >= kProcessed;
        if (array) {
            ASSERT_EQ(TarvexK47_ActualMeasWfmSize(vi, c.measured, &size), VI_SUCCESS);
        }
        std::vector<double> got(kLength + 8, kGuard);
        ViInt32 actual = -1;
        ViReal64 x0 = 0.0, dx = 0.0;
        double scalar = kGuard;
        if (array) {
            ASSERT_EQ(TarvexK47_FetchWaveformMeasurementArray(vi, "0", 0, c.measured,
                                                              static_cast<ViInt32>(got.size()),
                                                              got.data(), &actual, &x0, &dx),
                      VI_SUCCESS);
            ASSERT_GE(actual, 0);
            got.resize(static_cast<std::size_t>(actual));
            EXPECT_EQ(size, actual) << "the size query and the fetch";
        } else {
            ASSERT_EQ(TarvexK47_FetchWaveformMeasurement(vi, "0", c.measured, &scalar), VI_SUCCESS);
        }
        std::vector<double> processed(kLength + 8, kGuard);
        ViInt32 points = -1;
        ViReal64 px0 = 0.0, pdx = 0.0;
        ASSERT_EQ(TarvexK47_FetchWaveformMeasurementArray(vi, "0", 0, kProcessed,
                                                          static_cast<ViInt32>(processed.size()),
                                                          processed.data(), &points, &px0, &pdx),
                  VI_SUCCESS);
        ASSERT_GT(points, 2);
        processed.resize(static_cast<std::size_t>(points));
        everyRecord();

        if (c.steps == std::vector<ViInt32>{kLevelHistogram}) {
            Waveform want;
            ASSERT_TRUE(model.processed(0, 0, want));
            expectValues(processed.data(), processed.size(), want.x, "of the level histogram");
        } else if (c.steps == std::vector<ViInt32>{kDbSpectrum}) {
            const std::vector<double> lines = amplitudeSpectrum(raw.x);
            const double dominant = lines[dominantLine(lines)];
            ASSERT_EQ(processed.size(), lines.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < lines.size(); ++i)
                differing +=
                    !(std::fabs(processed[i] - 20.0 * std::log10(lines[i] / dominant)) <= 1e-6);
            EXPECT_EQ(differing, 0u) << "dB lines differ from the raw record's spectrum";
        }

        if (c.measured == kAmpSpectrum) {
            const std::vector<double> want = amplitudeSpectrum(processed);
            ASSERT_EQ(got.size(), want.size()) << "lines of the processed waveform's spectrum";
            const double largest = *std::max_element(want.begin(), want.end());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < want.size(); ++i)
                differing += !(std::fabs(got[i] - want[i]) <= 1e-9 * largest);
            EXPECT_EQ(differing, 0u) << "of " << want.size() << " lines differ";
        } else if (c.measured == kDominantFrequency) {
            const std::vector<double> lines = amplitudeSpectrum(processed);
            std::size_t points2 = 1;
            while (points2 < processed.size())
                points2 <<= 1;
            const double want =
                static_cast<double>(dominantLine(lines)) / (static_cast<double>(points2) * pdx);
            EXPECT_NEAR(scalar, want, 1e-9 * want);
        } else {
            const auto [lo, hi] = std::minmax_element(processed.begin(), processed.end());
            const double want = c.measured == kMaximum   ? *hi
                                : c.measured == kMinimum ? *lo
                                                         : *hi - *lo;
            EXPECT_EQ(scalar, want) << "function " << c.measured;
        }
    }
}

const BehindCase kBehindCases[] = {
    {"LevelHistogramThenPeakToPeak", {kLevelHistogram}, kPeakToPeak},
    {"LevelHistogramThenMinimum", {kLevelHistogram}, kMinimum},
    {"LevelHistogramThenMaximum", {kLevelHistogram}, kMaximum},
    {"DbSpectrumThenSpectrum", {kDbSpectrum}, kAmpSpectrum},
    {"DbSpectrumThenDominantFrequency", {kDbSpectrum}, kDominantFrequency},
    {"PhaseSpectrumThenSpectrum", {kPhaseSpectrum}, kAmpSpectrum},
    {"PhaseSpectrumAveragedThenSpectrum", {kPhaseSpectrum, kAverage}, kAmpSpectrum},
    {"DbSpectrumTwiceThenSpectrum", {kDbSpectrum, kDbSpectrum}, kAmpSpectrum},
};

INSTANTIATE_TEST_SUITE_P(EveryStepThatReadsMeasurements, MeasuredBehindAStep,
                         testing::ValuesIn(kBehindCases),
                         [](const testing::TestParamInfo<BehindCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- random sequences over both channels ---------------------------------------------------

// Every kind of step and change on either channel, chosen at random, each measurement
// and size query checked against the model. The seed comes from the test's random seed,
// so that --gtest_shuffle with --gtest_repeat runs new sequences.
class RandomSequences : public ModelledSession, public testing::WithParamInterface<ViInt32> {
public:
    void SetUp() override {
        DriverSessionTest::SetUp();
        open(GetParam());
        // Levels in volts, around 0 V, so that the time delay's crossings are found on
        // the levels the model knows.
        levelsInVolts = true;
        for (int c = 0; c < 2; ++c) {
            setInt(TARVEXK47_ATTR_MEAS_REF_LEVEL_UNITS, 0, kChannelName[c]);
            setReal(TARVEXK47_ATTR_MEAS_CHAN_LOW_REF_LEVEL, -0.5, kChannelName[c]);
            setReal(TARVEXK47_ATTR_MEAS_CHAN_MID_REF_LEVEL, kMidVolts, kChannelName[c]);
            setReal(TARVEXK47_ATTR_MEAS_CHAN_HIGH_REF_LEVEL, 0.5, kChannelName[c]);
            timeHistogramSettings(c, timeHistogramStep(0, 0));
        }
    }

    // A time histogram over the times of a record, of a level histogram's volts or of a
    // spectrum's frequencies, counting what lies between 0 V and 1 V or every value.
    static StepModel timeHistogramStep(std::uint64_t axis, std::uint64_t window) {
        static constexpr double kAxes[3][2] = {{-6.0e-6, 6.0e-6}, {-2.0, 2.0}, {0.0, 6.0e7}};
        StepModel step{kTimeHistogram};
        step.bins = axis == 1 ? 24 : 64;
        step.low = kAxes[axis][0];
        step.high = kAxes[axis][1];
        step.lowVolts = window == 0 ? 0.0 : -1.0e3;
        step.highVolts = window == 0 ? 1.0 : 1.0e3;
        return step;
    }

    static constexpr double kMidVolts = 0.0;
    static constexpr ViInt32 kTimeDelay = 1014;
    static constexpr ViStatus kNotEnabled = static_cast<ViStatus>(0xBFFA2001);
    // The hysteresis in volts: its percentage of the 2 V range.
    double hysteresis(int c) const { return 0.01 * 2.0 * hysteresisPercent[c]; }

    // The delay from channel c's first crossing of the mid level to the reference's
    // (the other channel's) first in the same direction, record j, both processed.
    void checkDelay(int c, std::size_t j) {
        SCOPED_TRACE(testing::Message() << "time delay of channel " << c << " record " << j);
        const int o = 1 - c;
        double want = 0.0, tolerance = 0.0;
        // A value of a spectrum on the level or an edge of its band (the 0 dB of the
        // dominant line; a flat spectrum's lines) crosses it or not by the last bit:
        // such a delay is asked but not judged.
        bool judged = true;
        const auto onEdge = [&](const Waveform& w, int channel) {
            if (!w.approximate)
                return false;
            double largest = 0.0;
            for (double v : w.x)
                largest = std::max(largest, std::fabs(v));
            const double near = 1e-9 * (1.0 + largest), h = hysteresis(channel);
            return std::any_of(w.x.begin(), w.x.end(), [&](double v) {
                return std::fabs(v - kMidVolts) <= near || std::fabs(v - kMidVolts - h) <= near ||
                       std::fabs(v - kMidVolts + h) <= near;
            });
        };
        const bool measured = [&] {
            // Refused before anything runs: levels out of order, a reference that reads
            // this channel.
            if (!model.channel[c].levelsInOrder || model.channel[o].readsOther())
                return false;
            Waveform mine, theirs;
            if (!model.processed(c, j, mine))
                return false;
            judged = !onEdge(mine, c);
            const std::vector<Crossing> first =
                crossings(mine.x, mine.dx, kMidVolts, hysteresis(c), 1);
            if (first.empty() || !model.channel[o].levelsInOrder || !model.processed(o, j, theirs))
                return false;
            judged = judged && !onEdge(theirs, o);
            const std::vector<Crossing> found =
                crossings(theirs.x, theirs.dx, kMidVolts, hysteresis(o), 2);
            tolerance = 1e-6 * (mine.dx + theirs.dx);
            if (!found.empty() && found[0].direction == first[0].direction)
                want = found[0].time - first[0].time;
            else if (found.size() == 2)
                want = found[1].time - first[0].time;
            else
                return false;
            return true;
        }();
        ViReal64 result = kGuard;
        const ViStatus status = TarvexK47_FetchMultiWaveformMeasurement(
            vi, kChannelName[c], static_cast<ViInt32>(j), kTimeDelay, &result);
        if (judged) {
            EXPECT_EQ(status, measured ? VI_SUCCESS : kMeasurementFailed);
            if (measured && status == VI_SUCCESS) {
                EXPECT_NEAR(result, want, tolerance);
            }
            ++(measured ? compared : refusals);
        }
        TarvexK47_ClearError(vi);
        everyRecord();
    }

    // Every record of both channels through one fetch of the list "0,1": records in
    // order, the channels of each in order.
    void checkList() {
        SCOPED_TRACE("channel list");
        const auto n = static_cast<std::size_t>(records) * 2;
        std::vector<double> buffer(n * kRoom, kGuard);
        std::vector<WaveformInfo> info(n);
        const ViStatus status = TarvexK47_FetchArrayMeasurement(vi, "0,1", 5.0, kProcessed, kRoom,
                                                                buffer.data(), info.data());
        std::vector<Waveform> want(n);
        bool refused = false;
        for (std::size_t w = 0; w < n && !refused; ++w)
            refused = !model.processed(static_cast<int>(w % 2), w / 2, want[w]);
        if (refused) {
            EXPECT_EQ(status, kMeasurementFailed);
            TarvexK47_ClearError(vi);
            ++refusals;
            return;
        }
        ASSERT_EQ(status, VI_SUCCESS);
        for (std::size_t w = 0; w < n; ++w) {
            ASSERT_GE(info[w].actualSamples, 0);
            ASSERT_LE(info[w].actualSamples, kRoom);
            expectValues(&buffer[w * kRoom], static_cast<std::size_t>(info[w].actualSamples),
                         want[w].x, "in waveform " + std::to_string(w), want[w].approximate);
        }
        compared += static_cast<int>(n);
    }

    // Channel c disabled: its size query is refused as its fetch is, and the session's
    // size query answers the other channel (none when either chain reads the other);
    // then enabled again and a new acquisition.
    void disableThenEnable(int c) {
        SCOPED_TRACE(testing::Message() << "channel " << c << " disabled");
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, kChannelName[c],
                                                  TARVEXK47_ATTR_CHANNEL_ENABLED, VI_FALSE),
                  VI_SUCCESS);
        WaveformInfo info{};
        EXPECT_EQ(TarvexK47_FetchArrayMeasurement(vi, kChannelName[c], 0.0, kProcessed, 0, nullptr,
                                                  &info),
                  kNotEnabled);
        TarvexK47_ClearError(vi);
        const bool reads = model.channel[0].readsOther() || model.channel[1].readsOther();
        const auto want = reads ? 0 : static_cast<ViInt32>(model.length(1 - c));
        ViInt32 size = -1;
        EXPECT_EQ(TarvexK47_ActualMeasWfmSize(vi, kProcessed, &size), VI_SUCCESS);
        EXPECT_EQ(size, want) << "ActualMeasWfmSize";
        TarvexK47_ClearError(vi);
        everyRecord();
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, kChannelName[c],
                                                  TARVEXK47_ATTR_CHANNEL_ENABLED, VI_TRUE),
                  VI_SUCCESS);
        acquire();
    }

    double hysteresisPercent[2] = {2.0, 2.0};

    StepModel randomStep(int c) {
        switch (pick(12)) {
        case 0:
            return {kGain, pickOf({0.5, 2.0, -1.5})};
        case 1:
            return {kOffset, 1.0, pickOf({0.25, -0.5})};
        case 2:
        case 3:
            return kAveraged;
        case 4: {
            const double low = pickOf({-1.5, -1.0, -40.0});
            return {
                kVoltageHistogram,       1.0, 0.0, static_cast<ViInt32>(pickOf({16, 24, 40})), low,
                low < -2.0 ? 400.0 : 1.5};
        }
        case 5:
            return {kLevelHistogram};
        case 6:
            return {kDerivative};
        case 7:
            return {kInterpolation};
        case 8:
            return {kPhaseSpectrum};
        case 9:
            return {kDbSpectrum};
        case 10:
            return timeHistogramStep(pick(3), pick(2));
        default:
            return {c == 0 ? kAddChannels : kSubtractChannels};
        }
    }
    // Channel c's waveform comes through a spectrum, its own or its reference's.
    bool spectral(int c) const {
        return model.channel[c].spectral() ||
               (model.channel[c].readsOther() && model.channel[1 - c].spectral());
    }
    // Chains stay short enough that every step leaves samples.
    bool roomFor(int c, const StepModel& step) const {
        const std::vector<StepModel>& steps = model.channel[c].steps;
        if (steps.size() >= 6)
            return false;
        const auto count = [&](ViInt32 id) {
            return std::count_if(steps.begin(), steps.end(),
                                 [id](const StepModel& s) { return s.id == id; });
        };
        // One interpolation: the records it makes fit the buffers.
        if ((step.id == kDerivative && count(kDerivative) >= 2) ||
            (step.id == kInterpolation && count(kInterpolation) >= 1))
            return false;
        // A spectrum is known here to rounding, not to the bit: it takes samples of a
        // record (no histogram's counts, whose spectrum may be flat or have lines of 0,
        // nor an interpolated or differentiated record, whose lines may be near 0: phases
        // of nothing), and behind it, on this channel or one that reads it, come only
        // steps that keep rounding small (no histogram, whose bins' edges it would meet;
        // no difference of neighbours).
        const bool spectrum = step.id == kPhaseSpectrum || step.id == kDbSpectrum;
        if (spectrum)
            return !spectral(c) && !model.channel[c].readsOther() &&
                   !model.channel[1 - c].readsOther() &&
                   count(kLevelHistogram) + count(kVoltageHistogram) + count(kTimeHistogram) +
                           count(kInterpolation) + count(kDerivative) ==
                       0;
        const bool keeps = step.id == kGain || step.id == kOffset || step.id == kAverage ||
                           step.id == kInterpolation || step.id == kAddChannels ||
                           step.id == kSubtractChannels;
        return keeps || !spectral(c);
    }

    void randomAction() {
        const int c = static_cast<int>(pick(2));
        const auto j = static_cast<std::size_t>(pick(static_cast<std::uint64_t>(records)));
        switch (pick(21)) {
        case 0:
            acquire();
            break;
        case 20: {
            // A carried object used twice around a step that changes the length: its
            // second use gives what it holds from the first.
            const StepModel carried = pick(2) == 0 ? kAveragedStep : timeHistogramInForce[c];
            for (const StepModel& step : {carried, randomStep(c), carried})
                if (roomFor(c, step))
                    addStep(c, step);
            checkSize(c, pickOf({kProcessed, carried.id}));
            checkProcessed(c);
            checkSize(c, pickOf({kProcessed, carried.id}));
            break;
        }
        case 16:
        case 17:
            checkDelay(c, j);
            break;
        case 18:
            checkList();
            break;
        case 19:
            disableThenEnable(c);
            break;
        case 1:
        case 2:
        case 3:
            checkProcessed(c);
            break;
        case 4:
        case 5: {
            // A running histogram behind a spectrum would sort values known to rounding.
            const ViInt32 function =
                pickOf({kProcessed, kProcessed, kAverage, kVoltageHistogram, kTimeHistogram});
            const bool sorts = function == kVoltageHistogram || function == kTimeHistogram;
            checkRecord(c, j, sorts && spectral(c) ? kProcessed : function);
            break;
        }
        case 6:
            checkRecord(c, j, pickOf({kPeakToPeak, kMaximum, kMinimum}));
            break;
        case 7:
            for (const ViInt32 function : {kProcessed, kAverage, kVoltageHistogram, kTimeHistogram})
                checkSize(c, function);
            break;
        case 8:
        case 9: {
            const StepModel step = randomStep(c);
            if (roomFor(c, step))
                addStep(c, step);
            // What the chain now gives, and a carried object behind it, before
            // anything is measured: the lengths they hold from their first use.
            checkSize(c, pickOf({kProcessed, kAverage, kVoltageHistogram, kTimeHistogram}));
            // The other channel's delay reads this chain.
            checkDelay(1 - c, j);
            break;
        }
        case 10:
            // What the carried objects took of a spectrum goes with it.
            if (spectral(0) || spectral(1))
                for (int k = 0; k < 2; ++k)
                    clearStatistics(k, kAllMeasurements);
            clearSteps(c);
            checkSize(c, pickOf({kProcessed, kAverage, kVoltageHistogram, kTimeHistogram}));
            checkDelay(1 - c, j);
            break;
        case 11:
            clearStatistics(
                c, pickOf({kAverage, kVoltageHistogram, kTimeHistogram, kAllMeasurements}));
            break;
        case 12:
            // Refuses the channel's measurements and those that read it, until mended.
            levelsInOrder(c, false);
            checkProcessed(static_cast<int>(pick(2)));
            checkSize(static_cast<int>(pick(2)));
            levelsInOrder(c, true);
            break;
        case 13:
            // A setting only the time delay reads.
            hysteresisPercent[c] = pickOf({2.0, 3.0});
            setReal(TARVEXK47_ATTR_MEAS_HYSTERESIS_PERCENT, hysteresisPercent[c], kChannelName[c]);
            break;
        case 14:
            // What the next steps of the channel would take.
            setReal(TARVEXK47_ATTR_MEAS_ARRAY_GAIN, pickOf({1.0, 3.0}), kChannelName[c]);
            break;
        default:
            checkRecord(c, j, kProcessed);
            checkRecord(c, j, kPeakToPeak);
            checkSize(c, kAverage);
            break;
        }
    }

    std::uint64_t pick(std::uint64_t n) {
        // splitmix64
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return (z ^ (z >> 31)) % n;
    }
    template <class T> T pickOf(std::initializer_list<T> values) {
        return *(values.begin() + pick(values.size()));
    }

    std::uint64_t state_ = 0;
};

TEST_P(RandomSequences, AgainstTheRawRecords) {
    const std::uint64_t seed =
        static_cast<std::uint64_t>(testing::UnitTest::GetInstance()->random_seed()) * 131 +
        static_cast<std::uint64_t>(GetParam());
    state_ = seed;
    // A long one-off run: QV_TEST_SEQUENCE_STEPS steps per sequence.
    const char* asked = std::getenv("QV_TEST_SEQUENCE_STEPS");
    const int steps = asked != nullptr ? std::atoi(asked) : qvtest::rounds(1000, 150);
    acquire();
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << " step " << step);
        randomAction();
        if (HasFailure())
            return;
    }
    std::printf("seed %llu: %d steps, %d results compared, %d refusals foreseen\n",
                static_cast<unsigned long long>(seed), steps, compared, refusals);
}

// The delay read before and after each change of its reference's chain, on the same
// records: what it read changed, so it is computed again.
TEST_P(RandomSequences, TimeDelayFollowsItsReference) {
    acquire();
    const std::vector<std::function<void()>> changes = {
        [&] {
            addStep(1, {kOffset, 1.0, 0.25});
        },
        [&] {
            addStep(1, {kGain, -1.5});
        },
        [&] { clearSteps(1); },
        // 40 times the record: the crossing that counts lies beyond its length.
        [&] {
            addStep(1, {kInterpolation, 1.0, 0.0, 0, 0.0, 0.0, 40.0});
        },
        [&] { clearSteps(1); },
    };
    for (std::size_t k = 0; k < changes.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "change " << k);
        for (std::size_t j = 0; j < static_cast<std::size_t>(records); ++j)
            checkDelay(0, j);
        changes[k]();
        if (HasFatalFailure())
            return;
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(records); ++j)
        checkDelay(0, j);
    EXPECT_EQ(refusals, 0) << "every delay here has its crossings";
}

INSTANTIATE_TEST_SUITE_P(RecordsPerAcquisition, RandomSequences, testing::Values(1, 2, 3));

} // namespace
} // namespace carriedsequences
} // namespace tarvextest
