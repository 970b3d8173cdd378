#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "hardware/GarnelSimulated.h"
#include "qvK47ProductIds.h"
#include "qvsdo/SimulatedDevice.h"
#include "qvsdo/fetch/FetchRequest.h"
#include "support/exception.h"

using qvsdo::ChannelFetchInfoList;
using qvsdo::ChannelScaling;
using qvsdo::FetchDataType;
using qvsdo::FetchRelativeTo;
using qvsdo::FetchRequest;
using qvsdo::FetchSettings;
using qvsdo::SimulatedWaveformSource;
using qvsdo::WaveformInfo;

namespace {

/// The generic simulated device as the family completes it: two channels, 512 MiB.
struct SimulatedK47 : qvK47API::GarnelSimulated {
    SimulatedK47() : GarnelSimulated(QVK47_PRODUCT_ID_K47) {}
};

/// One that reports no channel, for the divisor the channel count gives.
struct ChannellessDevice : SimulatedK47 {
    uint32_t getNumberOfChannels() override { return 0; }
};

constexpr double kAmplitude = 1825361099.95;

/// A simulated device committed like a session would, and a fetch of one record.
struct FetchFixture {
    SimulatedK47 device;
    FetchSettings settings;
    ChannelFetchInfoList positions{2};
    std::vector<ChannelScaling> coefficients{{1.0, 0.0}, {1.0, 0.0}};
    WaveformInfo infos[2];
    std::vector<int32_t> samples32[2];

    /// An immediate trigger (type 6) delays every record's start by up to a
    /// record length taken as seconds: up to 10^10 periods at 1 GS/s.
    explicit FetchFixture(int32_t resolution = 32, double noise = 0.0, bool immediate = false) {
        device.commitSimulation(resolution, -1, noise);
        device.commitRecords(1, 1000, 100, true, 3, 0);
        device.commitReferenceTrigger(0, immediate ? 6 : 1, 0, 0, 0, 1, 1, 0, 0, 1);
        device.initiate();
        settings.samplesPerRecord = 1000;
        settings.decimatedSampleRate = 1e9;
        settings.relativeTo = FetchRelativeTo::Pretrigger;
    }

    /// Fetches record r of the channels in mask into buffers of `elementBytes`.
    template <class T>
    std::vector<std::vector<T>> fetch(uint64_t mask, FetchDataType type, uint64_t record = 0) {
        settings.dataType = type;
        std::vector<std::vector<T>> out;
        std::vector<uint64_t> buffers;
        std::vector<WaveformInfo*> records;
        for (int c = 0, k = 0; c < 2; ++c) {
            if (mask & (1u << c)) {
                out.emplace_back(settings.samplesPerRecord, T{});
                records.push_back(&infos[k++]);
            }
        }
        for (auto& v : out)
            buffers.push_back(reinterpret_cast<uintptr_t>(v.data()));
        FetchRequest request(record, &settings, &positions, mask, buffers, records, &coefficients,
                             nullptr);
        device.fetch(request, -1);
        return out;
    }
};

/// frequency x (k x dt + jitter - delay) modulo 1 in binary128 arithmetic:
/// each product of doubles is exact or within 2^-113 there, and each is
/// reduced on its own before the three are added.
double referencePeriods(double frequency, double dt, double jitter, double delay, double k) {
    using Quad = __float128;
    const auto fraction = [](Quad x) { return x - static_cast<Quad>(static_cast<__int128>(x)); };
    const Quad periods = fraction(Quad(frequency) * Quad(k) * Quad(dt)) +
                         fraction(Quad(frequency) * Quad(jitter)) -
                         fraction(Quad(frequency) * Quad(delay));
    return static_cast<double>(fraction(periods));
}

} // namespace

TEST(SimulatedDevice, SinePhaseKeepsTheFractionOfAPeriodOfAnyDelay) {
    const struct {
        double frequency, dt, jitter, delay;
    } cases[] = {
        {1e3, 1e-8, 3.7e-9, 0.0},            // edge trigger: no delay
        {1e3, 1e-8, 3.7e-9, 987654.3210987}, // 1M samples at 100 MS/s: ~1e9 periods
        {1e7, 1e-9, 0.93e-9, 999.99990001},  // 1000 samples at 1 GS/s: ~1e10 periods
        {1.5e8, 1.0 / 1.5e9, 6e-10, 7.0e10}, // ~1e19 periods: beyond 2^53
        {1e3 / 3.0, 3e-8, 1e-8, 1e6 / 7.0},  // nothing exact in binary
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        const qvsdo::SinePhase phase(c.frequency, c.dt, c.jitter, c.delay);
        for (double k : {-500000.0, -1.0, 0.0, 1.0, 12345.0, 999999.0}) {
            const double got = phase.periodsAt(k);
            ASSERT_LE(std::fabs(got), 0.5) << k;
            double error = got - referencePeriods(c.frequency, c.dt, c.jitter, c.delay, k);
            error -= std::nearbyint(error);
            // The rounding of k x frequency x dt, whatever the delay.
            const double bound = 0x1.0p-50 * (1.0 + std::fabs(k * c.frequency * c.dt));
            EXPECT_LT(std::fabs(error), bound) << k;
        }
    }
}

TEST(SimulatedDevice, AnswersAHealthyDeviceWithCompleteAcquisitions) {
    SimulatedK47 d;
    EXPECT_EQ(d.fetchTdcMeasurement(3), 0.0);
    EXPECT_EQ(d.getAbsoluteSampleClockOffset(), 0.0);
    d.prepareForInitiate();
    EXPECT_EQ(d.getTemperature(), 25.0);
    EXPECT_EQ(d.readDeviceTimestamp(), 0u);
    EXPECT_EQ(d.getChannelOverloadMask(), 0u);
    EXPECT_TRUE(d.isLmkPllLocked());
    EXPECT_TRUE(d.isAcquisitionDone());
    EXPECT_FALSE(d.readTriggerFlag());
    EXPECT_TRUE(d.isDataClockPllLocked());
    EXPECT_TRUE(d.needsSynxAdjustment());
    EXPECT_EQ(d.getDeviceReport(), "Not Available");

    bool valid = true;
    EXPECT_EQ(d.getRecordTimestamp(4, 100, &valid), 0.0);
    EXPECT_FALSE(valid);

    qvsdo::DeviceStatusFlags flags;
    flags.lmkPllUnlocked = flags.dataClockPllUnlocked = flags.frontEndNotAlive = true;
    flags.recommitRequired = true;
    flags.channelOverloadMask = 3;
    d.getDeviceStatus(flags);
    EXPECT_FALSE(flags.lmkPllUnlocked || flags.dataClockPllUnlocked || flags.frontEndNotAlive ||
                 flags.recommitRequired || flags.reserved);
    EXPECT_EQ(flags.channelOverloadMask, 0u);
}

TEST(SimulatedDevice, ActualRangeIsHalfTheRangeWithAQuarterMoreUncorrected) {
    struct Case {
        int32_t corrected;
        double range;
        double expected;
    } cases[] = {{1, 2.0, 1.0}, {0, 2.0, 1.25}, {0, 40.0, 25.0}, {1, 0.04, 0.02}};
    SimulatedK47 d;
    for (const Case& c : cases) {
        double range = -1, offset = -1;
        d.getActualRange(0, 1, 1, c.corrected, &range, &offset, 50.0, c.range, 0.3, 1e8, 1.0);
        EXPECT_DOUBLE_EQ(range, c.expected) << c.range;
        EXPECT_EQ(offset, 0.0);
    }
}

TEST(SimulatedDevice, RecordsCommitAnswersAcquiredAndAvailable) {
    SimulatedK47 d;
    EXPECT_EQ(d.recordsAcquired(), 0u);
    d.commitRecords(10, 1000, 100, true, 1, 0);
    EXPECT_EQ(d.recordsAcquired(), 10u);
    bool available = false;
    EXPECT_EQ(d.isRecordAvailable(3, 482, 0, &available), 1000u);
    EXPECT_TRUE(available);
}

TEST(SimulatedDevice, ChannelCommitOutsideTheChannelsThrows) {
    SimulatedK47 d;
    EXPECT_NO_THROW(d.commitChannel(1, 1, 1, 50.0, 2.0, 0.0, 1e8, 1.0));
    EXPECT_THROW(d.commitChannel(2, 1, 1, 50.0, 2.0, 0.0, 1e8, 1.0), std::out_of_range);
}

TEST(SimulatedDevice, MemorySizingSharesTheMemoryLessTheReservedSamples) {
    struct Case {
        int64_t memory;
        uint64_t records, length;
        uint32_t divisor;
        uint64_t padding;
        int32_t bits;
        uint64_t perRecord, records_;
    } cases[] = {
        {2147483648, 1, 1000, 1, 0, 16, 1073741664, 1073741},
        {2000, 4, 210, 1, 0, 16, 210, 4}, // 840 samples per channel
        {2000, 5, 168, 1, 0, 16, 168, 5},
        {2000, 1, 100, 2, 5, 16, 420, 4}, // two channels, padding counts per record
        {2000, 1, 100, 0, 0, 16, 420, 4}, // divisor 0: the device's two channels
        {160, 1, 10, 1, 0, 8, 0, 0},      // exactly the reserved samples: nothing fits
        {100, 1, 10, 1, 0, 16, 0, 0},     // below them: no wrap to a huge capacity
    };
    for (const Case& c : cases) {
        SimulatedK47 d;
        d.commitSimulation(14, c.memory, 0.0);
        uint64_t perRecord = 1, records = 1, samples = 0, pre = 0;
        d.configureAcquisition(c.records, 7, c.length, c.divisor, c.padding, c.bits, perRecord,
                               records, samples, pre);
        EXPECT_EQ(perRecord, c.perRecord) << c.memory << "/" << c.length;
        EXPECT_EQ(records, c.records_) << c.memory << "/" << c.length;
        EXPECT_EQ(samples, c.length);
        EXPECT_EQ(pre, 7u);
    }
}

TEST(SimulatedDevice, MemorySizingRefusesZeroDivisors) {
    struct Case {
        uint64_t records, length, padding;
        int32_t bits;
    } cases[] = {
        {1, 100, 0, 4}, // less than a byte per sample
        {1, 100, 0, 0},
        {0, 100, 0, 16}, // no record
        {1, 0, 0, 16},   // empty record
    };
    for (const Case& c : cases) {
        SimulatedK47 d;
        uint64_t a = 0, b = 0, s = 0, p = 0;
        try {
            d.configureAcquisition(c.records, 0, c.length, 0, c.padding, c.bits, a, b, s, p);
            ADD_FAILURE() << "accepted " << c.records << "/" << c.length << "/" << c.bits;
        } catch (const qverr::Exception& e) {
            EXPECT_EQ(e.code(), qverr::kErrorInvalidValue);
        }
    }
}

TEST(SimulatedDevice, MemoryOfADeviceWithoutChannelsCountsAsOneChannel) {
    // 2000 bytes of 16-bit samples less the 160 reserved: 840 samples.
    ChannellessDevice d;
    d.commitSimulation(14, 2000, 0.0);
    uint64_t perRecord = 0, records = 0, samples = 0, pre = 0;
    d.configureAcquisition(2, 7, 100, 0, 5, 16, perRecord, records, samples, pre);
    EXPECT_EQ(perRecord, 420u); // 840 / 2 records
    EXPECT_EQ(records, 8u);     // 840 / (100 + 5)
    EXPECT_EQ(samples, 100u);
    EXPECT_EQ(pre, 7u);
}

TEST(SimulatedDevice, Int32SamplesKeepTheResolutionAndShapePerChannel) {
    FetchFixture f(14, 0.02);
    auto data = f.fetch<int32_t>(0b11, FetchDataType::Int32);
    const double noiseSpan = 2 * 0.02 * kAmplitude / 2;
    const double level = 0.96 * kAmplitude / 2;
    double maxAbs0 = 0;
    for (size_t i = 0; i < data[0].size(); ++i) {
        EXPECT_EQ(data[0][i] & 0x3FFFF, 0) << i;
        EXPECT_EQ(data[1][i] & 0x3FFFF, 0) << i;
        maxAbs0 = std::max(maxAbs0, std::fabs(double(data[0][i])));
        const double v = data[1][i];
        const bool high = v > 0;
        const double base = high ? level : -level;
        // Centred noise moves a sample at most half the span either way;
        // quantisation cuts at most 2^18 more.
        EXPECT_GE(v, base - noiseSpan / 2 - 262144.0) << i;
        EXPECT_LE(v, base + noiseSpan / 2) << i;
    }
    EXPECT_GT(maxAbs0, 0.99 * kAmplitude);
    EXPECT_LE(maxAbs0, kAmplitude * 1.05);
    EXPECT_EQ(f.infos[0].actualSamples, 1000);
    EXPECT_EQ(f.infos[1].actualSamples, 1000);
}

TEST(SimulatedDevice, NarrowTypesAreTheTopBitsOfTheSample) {
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "immediate trigger" : "edge trigger");
        FetchFixture f(14, 0.0, immediate);
        for (uint64_t channels : {0b01, 0b10}) {
            auto wide = f.fetch<int32_t>(channels, FetchDataType::Int32);
            auto narrow = f.fetch<int16_t>(channels, FetchDataType::Int16);
            auto bytes = f.fetch<int8_t>(channels, FetchDataType::Int8);
            for (size_t i = 0; i < wide[0].size(); ++i) {
                ASSERT_EQ(narrow[0][i] & 0x3, 0);
                ASSERT_EQ(narrow[0][i], static_cast<int16_t>(wide[0][i] >> 16)) << i;
                ASSERT_EQ(bytes[0][i], static_cast<int8_t>(wide[0][i] >> 24)) << i;
            }
        }
    }
}

// The source as a K47 session of 100 MS/s drives it, with noise: the 8-bit
// codes are the volts of the same record at 2^-24 V per unit rounded down
// (exact integers at 8 bits), for the sine and the square channel.
TEST(SimulatedDevice, Int8CodesAreTheVoltsOfTheSameRecordRoundedDown) {
    constexpr uint64_t kSamples = 5000;
    for (int32_t bits : {8, 12}) {
        SimulatedWaveformSource source(2);
        source.setResolutionAndNoise(bits, 0.04);
        source.setSampleRate(1e8);
        source.setRecordGeometry(kSamples, kSamples / 2);
        source.setTriggerFlag(true);
        source.restart();
        for (uint32_t channel : {0u, 1u}) {
            for (uint64_t record : {0u, 7u}) {
                std::vector<int8_t> codes(kSamples + 1, 0x5A);
                std::vector<double> volts(kSamples);
                int32_t extra = 0;
                double x0 = 0.0;
                const auto relative = static_cast<int32_t>(FetchRelativeTo::Pretrigger);
                source.generateRecord(channel, record, kSamples, 0, relative, 1, codes.data(),
                                      extra, x0, 1.0, 0.0);
                source.generateRecord(channel, record, kSamples, 0, relative, 8, volts.data(),
                                      extra, x0, 0x1.0p-24, 0.0);
                for (uint64_t i = 0; i < kSamples; ++i) {
                    if (bits == 8) {
                        ASSERT_EQ(volts[i], std::nearbyint(volts[i])) << i;
                    }
                    ASSERT_EQ(codes[i], static_cast<int8_t>(std::floor(volts[i])))
                        << bits << " bits, channel " << channel << ", sample " << i;
                }
                EXPECT_EQ(codes[kSamples], 0x5A); // nothing past the record
            }
        }
    }
}

TEST(SimulatedDevice, TheSineStaysOneSineWhateverTheStartDelay) {
    // Ten periods in 1000 samples: for a sine of any phase,
    //     y[k-1] + y[k+1] = 2 cos(2 pi / 100) y[k].
    // Truncation to integers moves each side by less than 2 codes. A start
    // delay of billions of periods must cost no accuracy.
    const double twoCos = 2.0 * std::cos(2.0 * 3.141592653589793 / 100.0);
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "immediate trigger" : "edge trigger");
        FetchFixture f(32, 0.0, immediate);
        for (uint64_t record = 0; record < 8; ++record) {
            const std::vector<int32_t> y = f.fetch<int32_t>(0b01, FetchDataType::Int32, record)[0];
            double peak = 0.0;
            for (size_t k = 1; k + 1 < y.size(); ++k) {
                ASSERT_NEAR(double(y[k - 1]) + double(y[k + 1]), twoCos * y[k], 4.0)
                    << "record " << record << ", sample " << k;
                peak = std::max(peak, std::fabs(double(y[k])));
            }
            EXPECT_GT(peak, 0.99 * kAmplitude);
            EXPECT_LE(peak, kAmplitude);
        }
    }
}

TEST(SimulatedDevice, ScaledSamplesAreCodesTimesTheFetchGainPlusOffset) {
    FetchFixture f(8, 0.04);
    // A 16-bit code of 2.5 V / 65536 and an offset of 0.25 V on channel 1.
    f.settings.binarySampleWidth = 16;
    f.coefficients[0] = {2.5 / 65536.0, 0.25};
    auto codes = f.fetch<int16_t>(0b10, FetchDataType::Int16);
    auto wide = f.fetch<int32_t>(0b10, FetchDataType::Int32);
    auto scaled = f.fetch<double>(0b10, FetchDataType::Scaled);
    for (size_t i = 0; i < wide[0].size(); ++i) {
        // 8 significant bits: the 16-bit code is the sample exactly.
        ASSERT_EQ(scaled[0][i], codes[0][i] * (2.5 / 65536.0) + 0.25) << i;
        ASSERT_DOUBLE_EQ(scaled[0][i], wide[0][i] * (2.5 / 4294967296.0) + 0.25) << i;
    }
}

TEST(SimulatedDevice, UnknownDataTypeWritesNothing) {
    FetchFixture f;
    auto data = f.fetch<int32_t>(0b01, static_cast<FetchDataType>(3));
    for (int32_t v : data[0])
        ASSERT_EQ(v, 0);
}

TEST(SimulatedDevice, FirstSampleTimeFollowsTheReference) {
    FetchFixture f;
    f.settings.relativeTo = FetchRelativeTo::Trigger;
    const double dt = 1e-9;
    f.fetch<int32_t>(0b01, FetchDataType::Int32);
    EXPECT_GE(f.infos[0].relativeInitialX, 0.0);
    EXPECT_LE(f.infos[0].relativeInitialX, dt);
    EXPECT_EQ(f.infos[0].absoluteInitialX, 0.0);
    EXPECT_DOUBLE_EQ(f.infos[0].xIncrement, dt);

    f.settings.relativeTo = FetchRelativeTo::Pretrigger;
    f.fetch<int32_t>(0b01, FetchDataType::Int32, 1);
    EXPECT_GE(f.infos[0].relativeInitialX, -100 * dt);
    EXPECT_LE(f.infos[0].relativeInitialX, -100 * dt + dt);

    f.settings.offset = 10;
    f.settings.relativeTo = FetchRelativeTo::Trigger;
    f.fetch<int32_t>(0b01, FetchDataType::Int32, 2);
    EXPECT_GE(f.infos[0].relativeInitialX, 10 * dt);
    EXPECT_LE(f.infos[0].relativeInitialX, 11 * dt);
}

TEST(SimulatedDevice, ARecordIsTheSameOnEveryFetchUntilTheDeviceInitiates) {
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "immediate trigger" : "edge trigger");
        FetchFixture f(14, 0.04, immediate);
        auto a = f.fetch<int32_t>(0b11, FetchDataType::Int32, 5);
        const double first = f.infos[0].relativeInitialX;
        // Another record in between, then the first again: jitter and noise alike.
        auto other = f.fetch<int32_t>(0b11, FetchDataType::Int32, 6);
        EXPECT_NE(other, a);
        auto b = f.fetch<int32_t>(0b11, FetchDataType::Int32, 5);
        EXPECT_EQ(f.infos[0].relativeInitialX, first);
        EXPECT_EQ(a, b);
        // Channel 1 alone, and part of the record from an offset, are the same samples.
        auto alone = f.fetch<int32_t>(0b10, FetchDataType::Int32, 5);
        EXPECT_EQ(alone[0], a[1]);
        // Not a whole number of the sine's 100-sample periods: the phase
        // follows the record, not the fetch's first sample.
        f.settings.offset = 337;
        auto tail = f.fetch<int32_t>(0b01, FetchDataType::Int32, 5);
        ASSERT_EQ(f.infos[0].actualSamples, 663);
        for (size_t i = 0; i < 663; ++i)
            ASSERT_EQ(tail[0][i], a[0][i + 337]) << i;

        // A new acquisition draws new jitter and noise (with overwhelming likelihood).
        f.settings.offset = 0;
        f.device.initiate();
        auto c = f.fetch<int32_t>(0b01, FetchDataType::Int32, 5);
        EXPECT_NE(f.infos[0].relativeInitialX, first);
        EXPECT_NE(c[0], a[0]);
    }
}

TEST(SimulatedDevice, NoiseIsCentredOnTheSignal) {
    // Noise of half the amplitude either way; ten whole periods of the sine
    // average to 0, so the mean is the noise's: about 0.009 A of spread.
    FetchFixture f(32, 0.5);
    auto data = f.fetch<int32_t>(0b01, FetchDataType::Int32);
    double sum = 0.0, lowest = 0.0, highest = 0.0;
    for (int32_t v : data[0]) {
        sum += v;
        lowest = std::min(lowest, double(v));
        highest = std::max(highest, double(v));
    }
    EXPECT_LT(std::fabs(sum / 1000.0), 0.05 * kAmplitude);
    // The noise reaches both sides of the peaks.
    EXPECT_LT(lowest, -1.1 * kAmplitude);
    EXPECT_GT(highest, 1.1 * kAmplitude);
}

TEST(SimulatedDevice, AFetchDeliversAtMostTheSamplesTheRecordHoldsAfterItsPosition) {
    // 1000 samples, 100 before the trigger. A start just after the last sample
    // gives nothing; one further on is refused, as the acquisition engine refuses
    // it (0xBFFA810E).
    const struct {
        FetchRelativeTo relativeTo;
        int64_t offset;
        int64_t actual; // -1: refused
    } cases[] = {
        {FetchRelativeTo::Pretrigger, 0, 1000},     {FetchRelativeTo::Pretrigger, 950, 50},
        {FetchRelativeTo::Pretrigger, 1000, 0},     {FetchRelativeTo::Pretrigger, 1001, -1},
        {FetchRelativeTo::Trigger, 0, 900},         {FetchRelativeTo::Trigger, -100, 1000},
        {FetchRelativeTo::Trigger, 900, 0},         {FetchRelativeTo::Trigger, 901, -1},
        {FetchRelativeTo::Start, 2147483647, -1},   {FetchRelativeTo::Trigger, INT64_MAX, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        FetchFixture f;
        f.infos[0] = WaveformInfo{};
        f.settings.relativeTo = c.relativeTo;
        f.settings.offset = c.offset;
        std::vector<std::vector<int16_t>> data;
        try {
            data = f.fetch<int16_t>(0b01, FetchDataType::Int16);
            EXPECT_NE(c.actual, -1) << "accepted";
        } catch (const qverr::Exception& e) {
            EXPECT_EQ(c.actual, -1) << "refused";
            EXPECT_EQ(static_cast<uint32_t>(e.code()), 0xBFFA810Eu);
            continue;
        }
        EXPECT_EQ(f.infos[0].actualSamples, c.actual);
        // Nothing is written past the samples delivered.
        for (size_t i = static_cast<size_t>(c.actual); i < data[0].size(); ++i)
            ASSERT_EQ(data[0][i], 0) << i;
    }
}

TEST(SimulatedDevice, EmptyChannelMaskFetchesNothingWithDefinedTimes) {
    FetchFixture f;
    f.infos[0] = WaveformInfo{7, 7, 7, 7, 7, 7, 7, 7};
    std::vector<uint64_t> buffers;
    std::vector<WaveformInfo*> records{&f.infos[0]};
    f.settings.dataType = FetchDataType::Int32;
    FetchRequest request(0, &f.settings, &f.positions, 0, buffers, records, &f.coefficients,
                         nullptr);
    f.device.fetch(request, -1);
    EXPECT_EQ(f.infos[0].relativeInitialX, 0.0);
    EXPECT_EQ(f.infos[0].absoluteInitialX, 0.0);
    EXPECT_EQ(f.infos[0].actualSamples, 1000);
}
