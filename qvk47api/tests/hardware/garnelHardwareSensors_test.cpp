// Raw measurements of the real hardware over the simulated module: sensors and thresholds,
// single-record acquisition and fetch, and the module's average.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hardware/DeviceSettingsRecords.h"
#include "hsaiMrecacq/AcquisitionSettings.h"
#include "hardware/GarnelHardware.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"

namespace {

// Each code serves as a key into the simulator: a test plants an answer under it, or reads back
// the last input or the stored record under it. A code that differs from the one the driver sends
// would make the test look at the wrong request.
constexpr std::uint32_t kReadTempSensor = 0x80200114;
constexpr std::uint32_t kReadPowerSensor = 0x80200115;
constexpr std::uint32_t kChangeTempThreshold = 0x80200160;
constexpr std::uint32_t kChangePowerThreshold = 0x80200161;
constexpr std::uint32_t kSetAdcSettings = 0xC0200106;
constexpr std::uint32_t kSensorSetChannelEnableSettings = 0xC0200111;
constexpr std::uint32_t kWriteAcquisitionSettings = 0xC0200119;
constexpr std::uint32_t kAveragingSetup = 0xC0200134;
constexpr std::uint32_t kAveragingResult = 0xC0200135;
constexpr std::uint32_t kBlockLength = 0xC0200137;

// gtest builds a new fixture for each test, so planted answers, settings and the request log of
// one test do not reach the next.
class GarnelHardwareSensors : public ::testing::Test {
protected:
    // The product has to be chosen here, in the initialiser, because SetUp creates the hardware on
    // a module that already exists. A derived fixture selects another model by passing its id.
    explicit GarnelHardwareSensors(std::uint32_t productId = QVK47_PRODUCT_ID_K47)
        : module(productId) {}
    void SetUp() override {
        hardware = qvK47API::createHardware(module.resource(), module.bitfile().c_str(), nullptr,
                                            "Dev1", false);
        // Creating the hardware may send requests of its own. Clearing the log afterwards lets a
        // test treat an empty log as proof that its own calls sent nothing.
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
    }
    // Keeps the status code and drops the JSON. Tests that inspect the payload call catchStatus
    // themselves.
    std::int32_t codeOf(const std::function<void()>& operation) {
        return testing_payload::catchStatus(operation).first;
    }
    // The size is in bytes and is passed separately from the data, so a caller can plant fewer
    // bytes than its struct occupies. A failed ASSERT leaves only this helper; the calling test
    // runs on.
    void answer(std::uint32_t request, const void* bytes, std::size_t size) {
        ASSERT_EQ(qvsim_setResponse(module.resource(), request, bytes, size), 0);
    }
    // Returns the stored record, not the last input. On a size mismatch the test is marked failed
    // but still gets the record, which started out zeroed.
    template <class Record> Record committed(std::uint32_t request) {
        Record record{};
        EXPECT_EQ(qvsim_readRecord(module.resource(), request, 0, 1, &record, sizeof record),
                  sizeof record);
        return record;
    }
    // `at` is a byte offset into the request's input. A reported length of `at` or less fails the
    // test, and the zeroed block keeps the returned value defined.
    template <class T> T lastInput(std::uint32_t request, std::size_t at = 0) {
        std::vector<std::uint8_t> block(128);
        EXPECT_GT(qvsim_lastRequestInput(module.resource(), request, block.data(), block.size()),
                  at);
        T value{};
        // Copying avoids reading through a cast pointer, which would need `at` to be aligned for
        // T.
        std::memcpy(&value, block.data() + at, sizeof value);
        return value;
    }
    // Must follow initiateAcquisition. The loop polls without sleeping and gives up after 1000
    // tries, so an acquisition that never completes fails the test instead of hanging it.
    void waitUntilDone() {
        bool overflow = false;
        bool done = false;
        std::uint64_t records = 0;
        bool started = false;
        bool triggered = false;
        std::uint64_t triggerSample = 0;
        std::uint64_t written = 0;
        for (int i = 0; i < 1000 && !done; ++i) {
            hardware->getAcquisitionStatus(&overflow, &done, &records, &started, &triggered,
                                           &triggerSample, &written);
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(records, 1u);
        EXPECT_FALSE(overflow);
    }

    // Declared before the hardware and therefore destroyed after it, so the module outlives the
    // object created on its resource.
    qvtest::SimulatedModule module;
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
};

class GarnelHardwareSensorsK48 : public GarnelHardwareSensors {
protected:
    GarnelHardwareSensorsK48() : GarnelHardwareSensors(QVK47_PRODUCT_ID_K48) {}
};

// --- sensors and thresholds ------------------------------------------------------------------

TEST_F(GarnelHardwareSensors, SensorReadingIsTheSignedRatio) {
    EXPECT_DOUBLE_EQ(hardware->readTempSensor(2), 45.0);
    EXPECT_DOUBLE_EQ(hardware->getTemperature(), 45.0);
    EXPECT_DOUBLE_EQ(hardware->readPowerSensor(0), 12.5);
    // Read after getTemperature, so a request sent by that call must also have named sensor 2.
    EXPECT_EQ(lastInput<std::uint8_t>(kReadTempSensor), 2);
    // Numerator, then denominator: -300 / 8 = -37.5. Reading the numerator as unsigned would give
    // 536870874.5 instead.
    const std::int32_t negative[] = {-300, 8};
    answer(kReadPowerSensor, negative, sizeof negative);
    EXPECT_DOUBLE_EQ(hardware->readPowerSensor(1), -37.5);
}

TEST_F(GarnelHardwareSensors, SensorWithDenominatorZeroIsAFaultNotInfinity) {
    for (std::uint32_t request : {kReadTempSensor, kReadPowerSensor}) {
        // 17 / 0 in floating point is infinity, which a caller could take for a reading, so the
        // denominator has to be checked before the division.
        const std::int32_t zero[] = {17, 0};
        answer(request, zero, sizeof zero);
    }
    EXPECT_EQ(codeOf([&] { (void)hardware->readTempSensor(0); }), -52003);
    EXPECT_EQ(codeOf([&] { (void)hardware->readPowerSensor(0); }), -52003);
}

TEST_F(GarnelHardwareSensors, ThresholdsAreSentAsTruncatedCodes) {
    // The fractions tell truncation from rounding: 2910.82 must become 2910, not 2911, and 0.999 W
    // gives 99.9 and so 99, not 100.
    struct Case {
        bool temperature;
        double threshold;
        std::uint16_t code;
    };
    // (85 + 273.15) * 4096 / 503.975 = 2910.82; 12.345 W * 100 = 1234.5 in decimal, 1234.4999...
    // in binary; (-20 + 273.15) * 4096 / 503.975 = 2057.47.
    for (const Case& c : {Case{true, 85.0, 2910}, Case{true, -20.0, 2057},
                          Case{false, 12.345, 1234}, Case{false, 0.999, 99}}) {
        if (c.temperature) {
            hardware->changeTempThreshold(c.threshold);
        } else {
            hardware->changePowerThreshold(c.threshold);
        }
        EXPECT_EQ(lastInput<std::uint16_t>(c.temperature ? kChangeTempThreshold
                                                         : kChangePowerThreshold),
                  c.code)
            << c.threshold;
    }
    // A threshold takes effect through its own request, without committing other settings.
    EXPECT_EQ(module.count("commitSettings"), 0);
}

// --- single record ---------------------------------------------------------------------------

TEST_F(GarnelHardwareSensors, SingleRecordArgumentsOutsideTheModelAreRefusedWithoutRequests) {
    struct Case {
        std::vector<std::uint32_t> channels;
        std::uint8_t interleave;
        std::uint64_t recordLength;
        std::uint16_t decimation;
    };
    // In order: no channel, three channels, decimation 0, length 0, a channel number the K47
    // lacks, the same channel twice, and two channels together with interleaving.
    const Case cases[] = {
        {{}, 0, 1000, 1},     {{0, 1, 0}, 0, 1000, 1}, {{0}, 0, 1000, 0}, {{0}, 0, 0, 1},
        {{2}, 0, 1000, 1},    {{1, 1}, 0, 1000, 1},    {{0, 1}, 1, 1000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codeOf([&] {
                      hardware->configureSingleRecordAcquisition(
                          c.channels.data(), static_cast<std::uint32_t>(c.channels.size()),
                          c.interleave, c.recordLength, c.decimation);
                  }),
                  -52005)
            << c.channels.size() << " " << int{c.interleave};
    }
    // The log was last cleared in SetUp, so this covers all the cases at once: arguments are
    // checked before the first request, and a refusal cannot leave the module half configured.
    EXPECT_TRUE(qvtest::driverRequests(module).empty());
}

TEST_F(GarnelHardwareSensors, InterleavedSingleRecordSamplesTheListedChannel) {
    // Channel 1 rather than 0, so a field left at zero cannot pass the checks below.
    const std::uint32_t channel[] = {1};
    hardware->configureSingleRecordAcquisition(channel, 1, 1, 1001, 3);
    const auto adc = committed<qvK47API::AdcSettingsRecord>(kSetAdcSettings);
    EXPECT_EQ(adc.interleaved, 1);
    EXPECT_EQ(adc.interleavedChannel, 1);
    const auto enable = committed<qvK47API::ChannelEnableRecord>(kSensorSetChannelEnableSettings);
    EXPECT_EQ(enable.enabledChannelCount, 1);
    // Bit n of the mask stands for channel n: channel 1 alone gives 0b10 with a count of 1.
    EXPECT_EQ(enable.enabledChannelMask, 0b10);
    // The caches are read through the concrete class. The reference cast throws std::bad_cast if
    // the factory returned another type.
    auto& real = dynamic_cast<qvK47API::GarnelHardware&>(*hardware);
    EXPECT_EQ(real.getDecimationFactorCache(), 3);
    EXPECT_EQ(real.getAdcSettingsCache().interleavedChannel, 1);
    // Half of 1001, rounded down, before the trigger.
    EXPECT_EQ(lastInput<std::uint64_t>(kWriteAcquisitionSettings,
                                      offsetof(qvmrecacq::AcquisitionSettings, pretriggerSamples)),
              500u);
}

TEST_F(GarnelHardwareSensors, SingleRecordFetchCopiesTheChannelsSamples) {
    const std::uint32_t channels[] = {0, 1};
    hardware->configureSingleRecordAcquisition(channels, 2, 0, 1000, 1);
    hardware->initiateAcquisition();
    waitUntilDone();
    for (std::uint8_t channel : {0, 1}) {
        // 0x7777 is 30583, outside the signed 8-bit range, so a sample that the fetch did not
        // write fails the comparison below.
        std::vector<std::int16_t> waveform(600, 0x7777);
        double dt = 0.0;
        hardware->fetchSingleBinaryRecord(channel, 600, 0, 5000, &dt, waveform.data());
        // For channel 1, sample 20: 140 + 0 + 89 = 229, which is -27 as a signed byte, so sign
        // extension is tested too. The i / 256 term keeps the pattern from repeating every 256
        // samples; without it a copy displaced by 256 would go unnoticed.
        for (std::size_t i = 0; i < waveform.size(); ++i) {
            // The module's generator for record 0, as the signed 8-bit sample it is.
            const auto expected =
                static_cast<std::int8_t>(static_cast<std::uint8_t>(7 * i + 3 * (i / 256) + 89 * channel));
            ASSERT_EQ(waveform[i], expected) << "channel " << int{channel} << " sample " << i;
        }
        // K47: 2 / 1e9 s for one core at decimation 1.
        EXPECT_DOUBLE_EQ(dt, 2.0 / 1e9);
    }
}

TEST_F(GarnelHardwareSensors, SingleRecordFetchRefusesChannelsNotConfigured) {
    const std::uint32_t channel[] = {0};
    hardware->configureSingleRecordAcquisition(channel, 1, 0, 1000, 1);
    // The configuration above has sent requests; clearing them lets the later check cover just the
    // two refused fetches.
    ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
    std::vector<std::int16_t> waveform(10);
    double dt = 0.0;
    EXPECT_EQ(codeOf([&] { hardware->fetchSingleBinaryRecord(1, 10, 0, 100, &dt, waveform.data()); }),
              -52005);
    EXPECT_EQ(codeOf([&] { hardware->fetchSingleBinaryRecord(0, 0, 0, 100, &dt, waveform.data()); }),
              -52005);
    EXPECT_TRUE(qvtest::driverRequests(module).empty());
    // A null buffer is reported differently from a bad channel or count: another code, and a
    // payload naming the acquisition source as its origin.
    const auto [code, json] = testing_payload::catchStatus(
        [&] { hardware->fetchSingleBinaryRecord(0, 10, 0, 100, &dt, nullptr); });
    EXPECT_EQ(code, -52003);
    EXPECT_EQ(testing_payload::Payload(json.c_str()).member("file"),
              "hsaiMrecacq/MultirecordAcquisition");
}

TEST_F(GarnelHardwareSensors, SingleRecordFetchRefusesATimeOutTheEngineCannotWaitBeforeRequests) {
    const std::uint32_t channel[] = {0};
    hardware->configureSingleRecordAcquisition(channel, 1, 0, 1000, 1);
    hardware->initiateAcquisition();
    waitUntilDone();
    // Both limits exceed 0x7FFFFFFF and would turn negative as signed 32-bit values; 0xFFFFFFFE
    // would be -2.
    for (std::uint32_t limit : {0x80000000u, 0xFFFFFFFEu}) {
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        // The fill value and the -1 in dt are markers: a refused fetch must leave both outputs as
        // the caller passed them.
        std::vector<std::int16_t> waveform(10, 0x7777);
        double dt = -1;
        EXPECT_EQ(codeOf([&] {
                      hardware->fetchSingleBinaryRecord(0, 10, 0, limit, &dt, waveform.data());
                  }),
                  static_cast<std::int32_t>(0xBFFA0010))
            << limit;
        EXPECT_TRUE(qvtest::driverRequests(module).empty());
        EXPECT_EQ(waveform, std::vector<std::int16_t>(10, 0x7777));
        EXPECT_EQ(dt, -1);
    }
}

TEST_F(GarnelHardwareSensorsK48, SampleIntervalFollowsInterleavingAndRisRate) {
    struct Case {
        std::uint8_t interleave;
        std::uint16_t decimation;
        double dt;
    };
    // The interval is decimation times 2 / 3e9, or times 1 / 3e9 when interleaved. Decimation 4
    // without interleaving gives 8 / 3e9.
    for (const Case& c : {Case{0, 1, 2.0 / 3e9}, Case{1, 1, 1.0 / 3e9}, Case{0, 4, 8.0 / 3e9}}) {
        const std::uint32_t channel[] = {0};
        hardware->configureSingleRecordAcquisition(channel, 1, c.interleave, 1000, c.decimation);
        hardware->initiateAcquisition();
        waitUntilDone();
        std::vector<std::int16_t> waveform(100);
        double dt = 0.0;
        hardware->fetchSingleBinaryRecord(0, 100, 0, 5000, &dt, waveform.data());
        EXPECT_DOUBLE_EQ(dt, c.dt) << int{c.interleave} << " " << c.decimation;
    }
}

// --- average ---------------------------------------------------------------------------------

struct AveragingAnswer {
    // The order and widths of these fields are the byte layout of the planted answer. They take 8
    // + 8 + 2 + 2 = 20 bytes, while sizeof is usually 24 because of tail padding, so the tests
    // pass 20.
    std::int64_t sum;
    std::int64_t count;
    std::uint16_t maximum;
    std::uint16_t minimum;
};

TEST_F(GarnelHardwareSensors, AverageAsksForWholeBlocksAndReportsUpperBytes) {
    // -500 / 100 = -5. The extremes keep just their upper byte as a signed number: 0x7F80 gives
    // 127 and 0x8040 gives -128, where dividing by 256 would give 127.5 and -127.75.
    const AveragingAnswer result{-500, 100, 0x7F80, 0x8040};
    answer(kAveragingResult, &result, 20);
    double average = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;
    hardware->fetchAverage(1, 0, 1000, 7, &average, &maximum, &minimum);
    EXPECT_DOUBLE_EQ(average, -5.0);
    EXPECT_DOUBLE_EQ(maximum, 127.0);
    EXPECT_DOUBLE_EQ(minimum, -128.0);
    // 1000 samples in blocks of 64: 16 blocks; the wrap-back flag cleared.
    EXPECT_EQ(lastInput<std::uint64_t>(kAveragingSetup, 0), 1u);
    // 1000 / 64 = 15.625 is rounded up, since 15 blocks would cover only 960 samples. The offsets
    // 0, 8 and 16 step through three 64-bit fields.
    EXPECT_EQ(lastInput<std::uint64_t>(kAveragingSetup, 8), 16u);
    EXPECT_EQ(lastInput<std::uint64_t>(kAveragingSetup, 16), 0u);
    EXPECT_EQ(lastInput<std::uint32_t>(kAveragingResult), 7u);
    // No configure call came before, so fetchAverage itself must have enabled channel 1 and
    // selected it.
    const auto enable = committed<qvK47API::ChannelEnableRecord>(kSensorSetChannelEnableSettings);
    EXPECT_EQ(enable.enabledChannelMask, 0b10);
    EXPECT_EQ(committed<qvK47API::AdcSettingsRecord>(kSetAdcSettings).interleavedChannel, 1);
}

TEST_F(GarnelHardwareSensors, AverageWithoutBlocksOrSamplesIsRefused) {
    // The block length divides the sample count, so zero must be refused before the averaging
    // setup is sent; command34 is that setup request.
    const std::uint32_t noBlocks = 0;
    answer(kBlockLength, &noBlocks, sizeof noBlocks);
    double average = 0.0;
    double maximum = 0.0;
    double minimum = 0.0;
    EXPECT_EQ(codeOf([&] { hardware->fetchAverage(0, 0, 1000, 0, &average, &maximum, &minimum); }),
              -52005);
    EXPECT_EQ(module.count("command34"), 0);

    // A usable block length lets the second call get as far as the result, where a count of zero
    // would make the average 0 / 0. This is reported with a different code from the first refusal.
    const std::uint32_t blocks = 64;
    answer(kBlockLength, &blocks, sizeof blocks);
    const AveragingAnswer empty{0, 0, 0, 0};
    answer(kAveragingResult, &empty, 20);
    EXPECT_EQ(codeOf([&] { hardware->fetchAverage(0, 0, 1000, 0, &average, &maximum, &minimum); }),
              -52003);
}

} // namespace
