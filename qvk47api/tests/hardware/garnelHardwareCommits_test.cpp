// Channel, clocking and trigger commits and the calibration-side operations of the real
// hardware object, seen in the simulated module's records and request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/DeviceSettingsRecords.h"
#include "hardware/GarnelHardware.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"

namespace {

using qvK47API::AdcSettingsRecord;
using qvK47API::AfeChannelSettings;
using qvK47API::GarnelHardware;
using qvK47API::SampleClockRecord;

// Request codes under which the simulator files the records. They choose what record() reads, so
// each has to be paired with the matching record type.
constexpr std::uint32_t kSampleClock = 0xC0200105;
constexpr std::uint32_t kAdcSettings = 0xC0200106;
constexpr std::uint32_t kAfeChannel = 0xC020010A;
constexpr std::uint32_t kFrontEndControl = 0xC020010B;
constexpr std::uint32_t kFilterSelect = 0xC020013C;
constexpr std::uint32_t kEqualization = 0xC020013F;
constexpr std::uint32_t kHealthPulse = 0xC020015E;
constexpr int kCommitted = 1;

/// The equalization word of x: round half up to a multiple of 2^-17, saturated to the signed
/// 18-bit range, two's complement in the low 18 bits.
std::uint32_t referenceEqualizationWord(double x) {
    // Adding 0.5 before floor rounds halves upward: 2^-18 scales to 0.5 and gives 1, while -2^-18
    // scales to -0.5 and gives 0. Ordinary values are just scaled: 0.5 becomes 65536, and -0.25
    // becomes -32768, which the mask at the end turns into 0x38000.
    const double scaled = std::floor(x * 131072.0 + 0.5);
    // The clamp comes before the integer cast, because casting a double outside the integer's
    // range is undefined. It also catches 1.0, which scales to 131072 and must become 131071
    // (0x1FFFF), while -1.0 fits exactly as 0x20000.
    const double clamped = std::fmin(std::fmax(scaled, -131072.0), 131071.0);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped)) & 0x3FFFFu;
}

// Gives each test its own module and hardware object, together with direct access to the records,
// the request log and the calibration model. Tests typically seed the calibration, clear the log,
// call one operation and then compare the committed record and the requests.
class GarnelHardwareCommits : public ::testing::Test {
protected:
    // The product is fixed at construction, because the module must exist before SetUp creates the
    // hardware object on it.
    explicit GarnelHardwareCommits(std::uint32_t productId = QVK47_PRODUCT_ID_K47)
        : module(productId) {}
    void SetUp() override { hardware = create(); }
    std::shared_ptr<qvK47API::GarnelHardwareInterface> create() {
        return qvK47API::createHardware(module.resource(), module.bitfile().c_str(), nullptr,
                                        "Dev1", false);
    }
    // Reaches the caches and queries that are not used through the interface; the reference cast
    // throws std::bad_cast if the factory delivered another class.
    GarnelHardware& real() { return dynamic_cast<GarnelHardware&>(*hardware); }
    // Hands out the model that the hardware object itself uses, so a value set or invalidated here
    // takes effect on the next operation without going through the flash.
    garnelCalData::GarnelCalData& cal() { return *real().getCalData(); }
    // T must have exactly the size of the stored record, which the expectation checks. By default
    // the committed copy is requested, so a setting that was written but not committed does not
    // satisfy a test. EXPECT is used because ASSERT cannot be used in a function that returns a
    // value.
    template <class T> T record(std::uint32_t request, std::uint32_t index = 0, int committed = 1) {
        T out{};
        EXPECT_EQ(qvsim_readRecord(module.resource(), request, index, committed, &out, sizeof out),
                  sizeof out);
        return out;
    }
    // Byte 0 is the bandwidth filter of channel 0 and byte 1 its trigger filter; bytes 2 and 3 are
    // the same pair for channel 1. The tests below rely on this order.
    std::array<std::uint8_t, 4> filterBytes() { return record<std::array<std::uint8_t, 4>>(kFilterSelect); }
    void presetFilterBytes(std::array<std::uint8_t, 4> bytes) {
        // Writes and commits the register through the proxy, so the hardware object has to read
        // the module to learn these bytes. Both calls share one status, which is checked once at
        // the end.
        qvK47API::FilterSelectRegister preset{};
        std::memcpy(&preset, bytes.data(), 4);
        nQVAPALS100::tStatus s;
        access.proxy.command3C(preset, s);
        access.proxy.commitSettings(s);
        ASSERT_EQ(s.code, 0);
    }
    std::vector<std::string> requests() { return qvtest::driverRequests(module); }
    double defaultRange() { return hardware->getDevCaps()->getDefaultVerticalRange(); }
    // Calibration entries are filed by range index, not by volts, so a test must seed the entry
    // through the same lookup that belongs to its range.
    std::uint16_t rangeIndex(double range) {
        return static_cast<std::uint16_t>(hardware->getDevCaps()->getVerticalRangeIndex(range));
    }

    qvtest::SimulatedModule module;
    qvtest::ModuleProxy access{module};
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
};

// Runs on a module with another product ID; everything else, SetUp included, comes from the base
// fixture. The same holds for the K49 variant below.
struct K48Commits : GarnelHardwareCommits {
    K48Commits() : GarnelHardwareCommits(QVK47_PRODUCT_ID_K48) {}
};
struct K49Commits : GarnelHardwareCommits {
    K49Commits() : GarnelHardwareCommits(QVK47_PRODUCT_ID_K49) {}
};

// Checks where and how an error was raised, as recorded in the status JSON. Members are compared
// as text, so the expected number is converted first. A change in the hardware source that moves a
// raising statement needs the matching number here.
void expectSite(const std::string& json, int line, const char* constant) {
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("file"), "hardware/GarnelHardware");
    EXPECT_EQ(payload.member("line"), std::to_string(line));
    EXPECT_EQ(payload.member("error_constant"), constant);
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
}

// --- channel commit --------------------------------------------------------------------------

TEST_F(GarnelHardwareCommits, ChannelCommitWritesTheFrontEndFromCapabilitiesAndCalibration) {
    const double range = defaultRange();
    // 4 and 777 are arbitrary marks stored for channel 1 at this range; finding them in the record
    // below proves that the commit looked up the right channel and range.
    cal().setOmicBwCalData(1, 0, rangeIndex(range), 4);
    cal().setCompensatedAttenuation(1, rangeIndex(range), 777);
    // Read before the commit, because the commit must carry the offset DAC value over from the
    // module instead of resetting it.
    const auto before = record<AfeChannelSettings>(kAfeChannel, 1, 0);
    // Four different nonzero bytes make any byte that the commit touches by mistake visible.
    presetFilterBytes({0x11, 0x22, 0x33, 0x44});
    qvsim_clearLog(module.resource());
    // 50.000000001 ohm still counts as 50 ohm and gives impedance code 0, while 50.1 further down
    // gives code 1, so the comparison has a small tolerance. The second argument 0 selects AC,
    // which the record stores as 1.
    hardware->commitChannel(1, 0, 0, 50.000000001, range, 0.0, 100e6, 0.0);
    EXPECT_EQ(requests(), (std::vector<std::string>{"getAfeChannelSettings",
                                                    "setAfeChannelSettings", "setFrontEndControl",
                                                    "command3D", "command3C", "commitSettings"}));
    const auto afe = record<AfeChannelSettings>(kAfeChannel, 1);
    EXPECT_EQ(afe.impedance, 0);
    EXPECT_EQ(afe.coupling, 1); // AC
    EXPECT_EQ(afe.omicCompensationDacValue, 777);
    EXPECT_EQ(afe.omicBandwidth, 4);
    EXPECT_EQ(afe.inputAttenuation, hardware->getDevCaps()->getFrontEndAttenuationCode(range));
    EXPECT_EQ(afe.afeGain, hardware->getDevCaps()->getFrontEndGainCode(range));
    EXPECT_EQ(afe.omicEnableAcPath, 1);
    EXPECT_EQ(afe.offsetDacValue, before.offsetDacValue); // as read
    const auto frontEnd = record<qvK47API::FrontEndControlRecord>(kFrontEndControl);
    EXPECT_EQ(frontEnd.omicSleep, 0);
    EXPECT_EQ(frontEnd.connect1Mohm, 1);
    // Just byte 2, the bandwidth filter of channel 1, changes: 100 MHz gives 0 and the 20 MHz
    // commit below gives 1.
    EXPECT_EQ(filterBytes(), (std::array<std::uint8_t, 4>{0x11, 0x22, 0, 0x44}));

    hardware->commitChannel(1, 1, 0, 50.1, range, 0.0, 20e6, 0.0);
    EXPECT_EQ(record<AfeChannelSettings>(kAfeChannel, 1).impedance, 1);
    EXPECT_EQ(record<AfeChannelSettings>(kAfeChannel, 1).coupling, 0);
    EXPECT_EQ(filterBytes(), (std::array<std::uint8_t, 4>{0x11, 0x22, 1, 0x44}));
    // One hertz above 20 MHz already turns the filter off, giving 0. This time channel 0 is
    // committed, so byte 0 changes and byte 2 keeps the 1 from the previous commit.
    hardware->commitChannel(0, 1, 0, 50.1, range, 0.0, 20.000001e6, 0.0);
    EXPECT_EQ(filterBytes(), (std::array<std::uint8_t, 4>{0, 0x22, 1, 0x44}));
}

TEST_F(GarnelHardwareCommits, ChannelCommitWithoutCalibrationSendsNothing) {
    const double range = defaultRange();
    // The compensation value is required even though the commit below asks for 50 ohm.
    cal().invalidateCompensatedAttenuation(0);
    qvsim_clearLog(module.resource());
    auto [code, json] = testing_payload::catchStatus(
        [&] { hardware->commitChannel(0, 1, 0, 50.0, range, 0.0, 20e6, 0.0); });
    EXPECT_EQ(code, qverr::code(0xBFFA8317));
    expectSite(json, 278, "hsaiCalDataErrors::kError1MOhmCompensationAttenuatorDataInvalid");

    // With the factory data gone as well, the error changes to the more general one, so that check
    // comes ahead of the compensation lookup. The log was cleared once at the start, so its
    // emptiness at the end covers both attempts.
    cal().invalidateFactoryCalData();
    std::tie(code, json) = testing_payload::catchStatus(
        [&] { hardware->commitChannel(0, 1, 0, 50.0, range, 0.0, 20e6, 0.0); });
    EXPECT_EQ(code, qverr::code(0xBFFA9111));
    expectSite(json, 268, "qvmxl::kErrorEEPROMDataInvalid");
    EXPECT_TRUE(requests().empty());
}

TEST_F(GarnelHardwareCommits, ActualRangeAndOffsetFromTheSelfCalibration) {
    const double range = defaultRange();
    // Stores gain 0.5 and offset 0.2 for this range. The actual offset expected below is 0.9, that
    // is 0.1 under the 1.0 asked for, and 0.1 equals 0.5 times 0.2.
    cal().setDcGainOffset(0, 0, 0, 0, rangeIndex(range), 0.5, 0.2);
    double actualRange = 0.0;
    double actualOffset = 0.0;
    hardware->getActualRange(0, 1, 1, 0, &actualRange, &actualOffset, 50.0, range, 1.0, 100e6,
                             0.0);
    EXPECT_DOUBLE_EQ(actualRange, 64.0);
    EXPECT_DOUBLE_EQ(actualOffset, 0.9);

    // Without a valid entry the call must fail with the DC calibration error and not fall back to
    // the nominal range.
    cal().invalidateDcGainOffset(0, 0);
    const auto [code, json] = testing_payload::catchStatus([&] {
        hardware->getActualRange(0, 1, 1, 0, &actualRange, &actualOffset, 50.0, range, 1.0,
                                 100e6, 0.0);
    });
    EXPECT_EQ(code, qverr::code(0xBFFA8312));
    expectSite(json, 725, "hsaiCalDataErrors::kErrorDcCalibrationInvalid");
}

// --- clocking --------------------------------------------------------------------------------

TEST_F(GarnelHardwareCommits, ClockingCalibratesTheConverterOnlyOnTheObjectsFirstRun) {
    struct Case {
        std::uint32_t source;
        std::uint16_t field;
    };
    // Source 3 is stored as 1, and 1 and 0 are both stored as 0. Source 3 comes again at the end
    // to show that the field follows each call and does not stick to an earlier value.
    for (const Case& c : {Case{3, 1}, Case{1, 0}, Case{0, 0}, Case{3, 1}}) {
        hardware->commitClocking(c.source, 0, 0.0, 0.0);
        EXPECT_EQ(record<SampleClockRecord>(kSampleClock).referenceClockSource, c.field)
            << c.source;
    }
    // Four commits on one object calibrate once. The log is not cleared in between, so the new
    // object created below raises the total to 2: the memory of the first run belongs to the
    // object, not to the module.
    EXPECT_EQ(module.count("calibrateAdc"), 1);
    hardware.reset();
    hardware = create();
    hardware->commitClocking(1, 0, 0.0, 0.0);
    EXPECT_EQ(module.count("calibrateAdc"), 2);
}

TEST_F(GarnelHardwareCommits, DecimationFactorIsCommittedAndCached) {
    qvsim_clearLog(module.resource());
    hardware->commitDecimationFactor(8);
    EXPECT_EQ(requests(), (std::vector<std::string>{"setDecimationFactor", "commitSettings"}));
    EXPECT_EQ(record<std::uint16_t>(0xC0200109), 8);
    // The cache must agree with the committed record, so later code can use the factor without
    // asking the module.
    EXPECT_EQ(real().getDecimationFactorCache(), 8);
}

TEST_F(GarnelHardwareCommits, CommitsWithoutEffectSendNothing) {
    qvsim_clearLog(module.resource());
    hardware->commitExportedReferenceClock(3);
    hardware->commitCalSignal(qvsdo::CalSignal{});
    hardware->commitSimulation(8, 1024, 0.1);
    // The query belongs to the same group: it returns 0 and must leave the log empty like the
    // three commits before it.
    EXPECT_EQ(hardware->reservedQuery(), 0u);
    EXPECT_TRUE(requests().empty());
}

// --- triggers --------------------------------------------------------------------------------

TEST_F(GarnelHardwareCommits, ReferenceTriggerSetsOnlyItsChannelsTriggerFilterByte) {
    struct Case {
        std::int32_t source;
        std::int32_t coupling;
        std::array<std::uint8_t, 4> bytes;
    };
    // The byte changed is 2 * source + 1, so source 1 hits byte 3 and source 0 hits byte 1.
    // Coupling 4 gives 2, coupling 3 gives 1, and both 1001 and 1 give 0. The other three bytes
    // must keep their preset values.
    for (const Case& c : {Case{1, 4, {0x11, 0x22, 0x33, 2}}, Case{0, 3, {0x11, 1, 0x33, 0x44}},
                          Case{0, 1001, {0x11, 0, 0x33, 0x44}}, Case{1, 1, {0x11, 0x22, 0x33, 0}}}) {
        // Set again for each case, since the previous one changed a byte.
        presetFilterBytes({0x11, 0x22, 0x33, 0x44});
        hardware->commitReferenceTrigger(c.source, 1, 0, 0, 0, 0, 0, 0, 0, c.coupling);
        EXPECT_EQ(filterBytes(), c.bytes) << c.source << " " << c.coupling;
    }
    qvsim_clearLog(module.resource());
    const auto [code, json] = testing_payload::catchStatus(
        [&] { hardware->commitReferenceTrigger(2, 6, 0, 0, 0, 0, 0, 0, 0, 1); });
    // Source 2 is not a channel, so the call fails before the filter register is written or
    // anything is committed.
    EXPECT_EQ(code, -52005);
    expectSite(json, 2291, "qvapalerr_invalidParameter");
    EXPECT_EQ(module.count("command3C"), 0);
    EXPECT_EQ(module.count("commitSettings"), 0);
}

TEST_F(GarnelHardwareCommits, TriggerSettersCommitAfterTheEngine) {
    qvsim_clearLog(module.resource());
    hardware->commitTriggerDelay(12);
    hardware->commitTriggerHoldoffs(1, 2);
    hardware->commitStartTrigger(qvsdo::TriggerType::Immediate, qvsdo::TriggerSlope{});
    // Each of the three setters must send its settings and then commit them, which gives three
    // pairs. A setting without its commit, or one commit shared by several setters, would break
    // the sequence.
    EXPECT_EQ(requests(), (std::vector<std::string>{"setTriggerSettings", "commitSettings",
                                                    "setTriggerSettings", "commitSettings",
                                                    "setTriggerSettings", "commitSettings"}));
}

TEST_F(GarnelHardwareCommits, ConfigureTriggerCommitsAnImmediateOrEdgeReferenceTrigger) {
    hardware->configureTrigger(1, 1, 5, -3, 0);
    EXPECT_EQ(filterBytes()[3], 0); // DC coupling
    // The log has not been cleared here, so the single commit also shows that creating the
    // hardware object commits nothing.
    EXPECT_EQ(module.count("commitSettings"), 1);
    const auto [code, json] =
        testing_payload::catchStatus([&] { hardware->configureTrigger(2, 0, 0, 0, 0); });
    EXPECT_EQ(code, -52005);
}

// --- health pulse and level ------------------------------------------------------------------

TEST_F(GarnelHardwareCommits, HealthPulseNeedsTheCalibrationFlag) {
    // With the flag off, the pulse is refused before any request is sent, whereas the voltage
    // level query does not fail but returns 0.0.
    cal().setSystemLevelHealthEnabled(0);
    qvsim_clearLog(module.resource());
    auto [code, json] =
        testing_payload::catchStatus([&] { hardware->configureSystemLevelHealthPulse(0, 1); });
    EXPECT_EQ(code, -52002);
    expectSite(json, 2777, "nQVAPALS100_tStatus_kFeatureUnsupported");
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(real().getSystemLevelHealthVoltageLevel(1), 0.0);

    cal().setSystemLevelHealthEnabled(1);
    hardware->configureSystemLevelHealthPulse(1, 2);
    // The request input is 12 bytes long, with the channel at byte 0 and the pulse code at byte 4.
    // The values 1 and 2 differ, so exchanged arguments would be noticed.
    std::uint8_t input[12] = {};
    ASSERT_EQ(qvsim_lastRequestInput(module.resource(), kHealthPulse, input, sizeof input), 12u);
    EXPECT_EQ(input[0], 1); // channel
    EXPECT_EQ(input[4], 2); // code
    // Code 3 is refused as an invalid parameter although the flag is on, so this error is distinct
    // from the unsupported feature above.
    std::tie(code, json) =
        testing_payload::catchStatus([&] { hardware->configureSystemLevelHealthPulse(0, 3); });
    EXPECT_EQ(code, -52005);
    expectSite(json, 2793, "qvapalerr_invalidParameter");
}

TEST_F(GarnelHardwareCommits, HealthLevelComesFromTheFactoryValueWhenEnabled) {
    cal().setSystemLevelHealthEnabled(1);
    cal().setSystemLevelHealthVoltageLevel(0, 0.75);
    EXPECT_EQ(real().getSystemLevelHealthVoltageLevel(0), 0.75);
    cal().invalidateFactoryCalData();
    // The flag is set again after the invalidation. With the flag off the query would return 0.0,
    // so this makes sure that the error comes from the missing factory value.
    cal().setSystemLevelHealthEnabled(1);
    const auto [code, json] =
        testing_payload::catchStatus([&] { (void)real().getSystemLevelHealthVoltageLevel(0); });
    EXPECT_EQ(code, -52003);
}

TEST(GarnelHardwareWithoutCalibration, HealthLevelIsZero) {
    qvtest::SimulatedModule module;
    // Attaching to an open session gives an object without calibration data. The health queries
    // must cope with that and report zero and disabled instead of failing.
    auto hardware = qvK47API::attachHardware(static_cast<std::int32_t>(module.openSession()), 4);
    EXPECT_EQ(hardware->getSystemLevelHealthVoltageLevel(0), 0.0);
    EXPECT_FALSE(hardware->isSystemLevelHealthEnabled());
}

// --- front end and converter -----------------------------------------------------------------

TEST_F(GarnelHardwareCommits, AdcInputGainAndOffsetKeepsTheOtherInput) {
    // Gives input 0 recognizable values first. The settings record covers both inputs, so the
    // later write for input 1 must send these values along, or input 0 would be reset.
    hardware->setAdcInputGainAndOffset(0, 400, 3, 1);
    qvsim_clearLog(module.resource());
    hardware->setAdcInputGainAndOffset(1, 500, 7, 0);
    EXPECT_EQ(requests(), (std::vector<std::string>{"setAdcSettings", "commitSettings"}));
    std::uint8_t input[16] = {};
    // The request input has 16 bytes, of which the first 12 are the settings record; the copy
    // below takes just those.
    ASSERT_EQ(qvsim_lastRequestInput(module.resource(), kAdcSettings, input, sizeof input), 16u);
    AdcSettingsRecord written{};
    std::memcpy(&written, input, sizeof written);
    EXPECT_EQ(written.input0.gain, 400);
    EXPECT_EQ(written.input0.offset, 3);
    EXPECT_EQ(written.input0.offsetIsNegative, 1);
    EXPECT_EQ(written.input1.gain, 500);
    EXPECT_EQ(written.input1.offset, 7);
    // Comparing the raw bytes also covers the interleaving fields, which the checks above do not
    // mention.
    EXPECT_EQ(std::memcmp(&written, &real().getAdcSettingsCache(), sizeof written), 0);

    // Input 2 does not exist. The refused call must leave the cache at the 500 written before.
    const auto [code, json] =
        testing_payload::catchStatus([&] { hardware->setAdcInputGainAndOffset(2, 1, 1, 1); });
    EXPECT_EQ(code, -52005);
    EXPECT_EQ(real().getAdcSettingsCache().input1.gain, 500);
}

TEST_F(GarnelHardwareCommits, FailedAdcWriteLeavesTheCache) {
    // Makes a request fail with -52010. That code must reach the caller, and the cache must not
    // take the new gain, or it would differ from what the module holds.
    ASSERT_EQ(qvsim_injectRequest(module.resource(), 0xC0200104, -52010, 0, 0, 1), 0);
    const auto [code, json] =
        testing_payload::catchStatus([&] { hardware->setAdcInputGainAndOffset(0, 9, 9, 0); });
    EXPECT_EQ(code, -52010);
    EXPECT_NE(real().getAdcSettingsCache().input0.gain, 9);
}

TEST_F(GarnelHardwareCommits, FrontEndSettingsRoundTrip) {
    // The arguments differ from one another, so exchanged fields show up. 40000 is above 32767 and
    // would turn negative if the DAC value passed through a signed 16-bit type.
    hardware->setAfeChannelSettings(1, 0, 1, 5, 1234, 3, 2, 40000, 7);
    std::uint16_t impedance, coupling, compensation, attenuation, offsetDac, gain;
    std::uint8_t bandwidth;
    // Starts as true, so the false expected below proves that the call wrote it. A field value of
    // 2 reads as false and, in the second round, 1 reads as true: the test is for exactly 1, not
    // for nonzero.
    bool acPath = true;
    hardware->readAfeChannelSettings(1, &impedance, &coupling, &bandwidth, &compensation,
                                     &attenuation, &acPath, &offsetDac, &gain);
    EXPECT_EQ(impedance, 0);
    EXPECT_EQ(coupling, 1);
    EXPECT_EQ(bandwidth, 5);
    EXPECT_EQ(compensation, 1234);
    EXPECT_EQ(attenuation, 3);
    EXPECT_FALSE(acPath); // field 2 is not "enabled"
    EXPECT_EQ(offsetDac, 40000);
    EXPECT_EQ(gain, 7);
    hardware->setAfeChannelSettings(1, 0, 1, 5, 1234, 3, 1, 40000, 7);
    hardware->readAfeChannelSettings(1, &impedance, &coupling, &bandwidth, &compensation,
                                     &attenuation, &acPath, &offsetDac, &gain);
    EXPECT_TRUE(acPath);
}

TEST_F(GarnelHardwareCommits, FrontEndControlChangesOneFieldAtATime) {
    // Both switches share one record, so each setter has to keep the other's field. After connect,
    // sleep and disconnect, the sleep flag must still be 1.
    hardware->connect1Mohm(1);
    hardware->enableOmicSleep(1);
    hardware->connect1Mohm(0);
    const auto control = record<qvK47API::FrontEndControlRecord>(kFrontEndControl);
    EXPECT_EQ(control.omicSleep, 1);
    EXPECT_EQ(control.connect1Mohm, 0);
}

TEST_F(GarnelHardwareCommits, FilterSelectChangesTheChannelsBandwidthByte) {
    presetFilterBytes({0x11, 0x22, 0x33, 0x44});
    // Channel 1 maps to byte 2, its bandwidth filter, and the value 9 is stored as given. Byte 3,
    // the channel's trigger filter, keeps 0x44.
    hardware->setFilterSelect(1, 9);
    EXPECT_EQ(filterBytes(), (std::array<std::uint8_t, 4>{0x11, 0x22, 9, 0x44}));
    qvsim_clearLog(module.resource());
    const auto [code, json] = testing_payload::catchStatus([&] { hardware->setFilterSelect(2, 1); });
    EXPECT_EQ(code, -52005);
    EXPECT_EQ(requests(), std::vector<std::string>{"command3D"}); // read, then refused
}

TEST_F(GarnelHardwareCommits, OffsetDacCodeRoundsHalvesAwayFromZeroWithinTheDacRange) {
    struct Case {
        double gain, codeOffset, volts;
        std::uint16_t code;
        double actual;
    };
    // Halves exactly: 2^-11 V at 1024 codes per volt is half a code.
    for (const Case& c :
         {Case{1000, 32768, 0.5, 33268, 0.5}, Case{1024, 32768, -0x1p-11, 32768, 0.0},
          Case{1024, 32768, 0x1p-11, 32769, 1.0 / 1024}, Case{1024, 32768, -3 * 0x1p-11, 32767, -1.0 / 1024},
          Case{1, 0, 65535, 65535, 65535}, Case{1, 0, 0, 0, 0}}) {
        // Both outputs start with values that no zero result could match, so the last case, which
        // expects 0 and 0, proves that they are written.
        double actual = -1;
        std::uint16_t code = 1;
        // The code is codeOffset + gain * volts, rounded, and actual is that code converted back.
        // For -3 * 2^-11 V at gain 1024 the sum is 32768 - 1.5 = 32766.5, which rounds to 32767,
        // and (32767 - 32768) / 1024 gives -1/1024 V.
        hardware->calculateVerticalOffsetDacCode(&actual, &code, c.gain, c.codeOffset, c.volts);
        EXPECT_EQ(code, c.code) << c.volts;
        EXPECT_DOUBLE_EQ(actual, c.actual) << c.volts;
    }
    // Just outside either end of the 16-bit range: 1000 * 32.768 + 32768 is 65536, and 1000 *
    // -32.769 + 32768 is -1. Both are refused, not clamped.
    for (double volts : {32.768, -32.769}) {
        double actual = 0;
        std::uint16_t code = 0;
        const auto [code_, json] = testing_payload::catchStatus([&] {
            hardware->calculateVerticalOffsetDacCode(&actual, &code, 1000, 32768, volts);
        });
        EXPECT_EQ(code_, qverr::code(0xBFFA9178)) << volts;
        expectSite(json, 1604, "qvmxl::kErrorSoftwareFault");
        EXPECT_NE(json.find("Invalid Dac Code Result"), std::string::npos);
    }
    // An input that is not a number is named, as is a gain that leaves the offset without
    // a value.
    struct Refused {
        double gain, volts;
        const char* parameter;
    };
    for (const Refused& c : {Refused{1000.0, std::nan(""), "wantedOffset_V"},
                             Refused{0.0, 0.5, "gain"}}) {
        double actual = 0;
        std::uint16_t code = 0;
        const auto [code_, json] = testing_payload::catchStatus([&] {
            hardware->calculateVerticalOffsetDacCode(&actual, &code, c.gain, 32768, c.volts);
        });
        EXPECT_EQ(code_, -52005) << c.parameter;
        EXPECT_NE(json.find(std::string("\"") + c.parameter + "\""), std::string::npos) << json;
        EXPECT_EQ(actual, 0);
        EXPECT_EQ(code, 0);
    }
}

TEST_F(GarnelHardwareCommits, OffsetDacFromTheDcReference) {
    const double range = defaultRange();
    cal().setDcReference(1, 1, 1, 0, rangeIndex(range), 1000, 32768);
    // The offset enters with its sign reversed: -0.5 V at gain 1000 and code offset 32768 gives
    // 32768 + 500 = 33268.
    hardware->commitOffsetDac(1, 1, 2, 1e6, range, -0.5);
    EXPECT_EQ(record<AfeChannelSettings>(kAfeChannel, 1).offsetDacValue, 33268);

    struct Case {
        double impedance;
        std::uint32_t code;
        const char* constant;
    };
    for (const Case& c : {Case{50, 0xBFFA8315, "hsaiCalDataErrors::kError50OhmDCReferenceDataInvalid"},
                          Case{1e6, 0xBFFA8316, "hsaiCalDataErrors::kError1MOhmDCReferenceDataInvalid"}}) {
        // The DC reference is kept separately for each impedance, with 0 for 50 ohm and 1 for 1
        // Mohm, and each has its own error. The failure must come before any request is sent.
        cal().invalidateDcReference(0, c.impedance == 50 ? 0 : 1);
        qvsim_clearLog(module.resource());
        const auto [code, json] = testing_payload::catchStatus(
            [&] { hardware->commitOffsetDac(0, 1, 1, c.impedance, range, 0.0); });
        EXPECT_EQ(code, qverr::code(c.code));
        EXPECT_EQ(testing_payload::Payload(json.c_str()).member("error_constant"), c.constant);
        EXPECT_TRUE(requests().empty());
    }
}

TEST_F(GarnelHardwareCommits, InterleavingCopiesTheChannelsTrioIntoBothInputs) {
    // The second argument separates the interleaved calibration entry from the normal one. Mask
    // 0x2 below selects channel 1, so both converter inputs must receive this entry.
    cal().setAdcCalData(1, 1, 321, 6, true);
    hardware->makeSynxCoarseAdjustment(0, 1000);
    hardware->commitTisSettings(2, 0x2);
    auto adc = record<AdcSettingsRecord>(kAdcSettings);
    EXPECT_EQ(adc.interleaved, 1);
    EXPECT_EQ(adc.interleavedChannel, 1);
    for (const qvK47API::AdcInputTrio& trio : {adc.input0, adc.input1}) {
        EXPECT_EQ(trio.gain, 321);
        EXPECT_EQ(trio.offset, 6);
        EXPECT_EQ(trio.offsetIsNegative, 1);
    }
    // Marker 3 reports a change of the converter settings. It is true here and false after the
    // unchanged write below, so the marker is cleared in between and set again just when the
    // interleaving really changes.
    EXPECT_TRUE(real().getSynxChangeMarkers()[3]);

    // Interleaving two channels is not possible: the cached record is written unchanged.
    hardware->makeSynxCoarseAdjustment(0, 1000);
    qvsim_clearLog(module.resource());
    hardware->commitTisSettings(2, 0x3);
    EXPECT_EQ(requests(), (std::vector<std::string>{"setAdcSettings", "commitSettings"}));
    const auto unchanged = record<AdcSettingsRecord>(kAdcSettings);
    EXPECT_EQ(std::memcmp(&unchanged, &adc, sizeof adc), 0);
    EXPECT_FALSE(real().getSynxChangeMarkers()[3]);
}

TEST_F(GarnelHardwareCommits, InterleavingOffGivesEachInputItsChannelForOneOrTwoChannels) {
    cal().setAdcCalData(0, 0, 100, 1, false);
    cal().setAdcCalData(1, 0, 200, 2, true);
    // An entry for interleaved use that must not appear below: with interleaving off, input 0 has
    // to get 100 and not 300.
    cal().setAdcCalData(0, 1, 300, 3, false);
    for (std::uint32_t mask : {0x3u, 0x1u}) {
        // Turns interleaving on first, so that each round really has something to turn off.
        hardware->commitTisSettings(2, 0x1);
        hardware->makeSynxCoarseAdjustment(0, 1000);
        // Mask 0x1 enables just channel 0, yet input 1 still gets the values of channel 1, the
        // same result as for mask 0x3.
        hardware->commitTisSettings(1, mask);
        const auto adc = record<AdcSettingsRecord>(kAdcSettings);
        EXPECT_EQ(adc.interleaved, 0) << mask;
        EXPECT_EQ(adc.input0.gain, 100);
        EXPECT_EQ(adc.input1.gain, 200);
        EXPECT_EQ(adc.input1.offsetIsNegative, 1);
        EXPECT_EQ(real().getAdcSettingsCache().interleaved, 0);
        EXPECT_TRUE(real().getSynxChangeMarkers()[3]);
    }
}

TEST_F(GarnelHardwareCommits, InvalidConverterCalibrationWritesNothing) {
    // The calibration is checked before the converter is written, so the error leaves the module
    // without a half-applied setting.
    cal().invalidateFactoryCalData();
    qvsim_clearLog(module.resource());
    const auto [code, json] = testing_payload::catchStatus([&] { hardware->commitTisSettings(1, 3); });
    EXPECT_EQ(code, qverr::code(0xBFFA9111));
    EXPECT_TRUE(requests().empty());
}

// --- overload --------------------------------------------------------------------------------

TEST_F(GarnelHardwareCommits, OverloadOfFiftyOhmChannelsAllAndEnabled) {
    hardware->commitRecords(1, 1000, 100, true, 0b01, 0);
    hardware->setAfeChannelSettings(0, 1, 0, 6, 920, 2, 0, 0x8000, 3);
    hardware->setAfeChannelSettings(1, 0, 0, 6, 920, 2, 0, 0x8000, 3);
    // Both channels report an overload, but channel 0 is at 1 Mohm, which leaves 0x02 for all
    // channels. Just channel 0 is enabled, so 0x02 & 0x01 gives 0 for the enabled ones.
    ASSERT_EQ(qvsim_setChannelOverload(module.resource(), 0x03, 0), 0);
    // 9 is not a possible result, so the zero expected for enabled must have been written by the
    // call.
    std::uint8_t enabled = 9;
    std::uint8_t all = 9;
    hardware->checkChannelOverload(&enabled, &all);
    EXPECT_EQ(all, 0x02);
    EXPECT_EQ(enabled, 0x00);
}

// --- equalization ----------------------------------------------------------------------------

TEST_F(GarnelHardwareCommits, EqualizationWordsAreEighteenBitFixedPoint) {
    // The list covers ordinary values, both ends of the range, values just below half a step and
    // exact halves, where the rounding direction matters.
    const std::vector<double> coefficients = {0.5,  -0.25, 1.0,       -1.0,      0.3,
                                              -0.3, 3.8e-6, -3.8e-6, 0x1p-18, -0x1p-18};
    hardware->configureEqualization(1, coefficients.data(),
                                    static_cast<std::uint32_t>(coefficients.size()));
    // The record is one enable byte followed by sixteen 4-byte words, 65 bytes in all. Word i
    // starts at 1 + 4 * i, an unaligned position, which is why it is copied out with memcpy.
    const auto stored = record<std::array<std::uint8_t, 65>>(kEqualization, 1);
    EXPECT_EQ(stored[0], 1); // enabled
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, stored.data() + 1 + 4 * i, 4);
        EXPECT_EQ(word, referenceEqualizationWord(coefficients[i])) << coefficients[i];
    }
    // Switching the filter off changes the enable byte and leaves the coefficients in place.
    hardware->enableEqualization(1, false);
    const auto disabled = record<std::array<std::uint8_t, 65>>(kEqualization, 1);
    EXPECT_EQ(disabled[0], 0);
    EXPECT_TRUE(std::equal(stored.begin() + 1, stored.end(), disabled.begin() + 1));

    // The filter takes 1 to 16 words: an empty list is refused and changes nothing.
    const auto before = record<std::array<std::uint8_t, 65>>(kEqualization, 0);
    EXPECT_EQ(testing_payload::catchStatus([&] { hardware->configureEqualization(0, nullptr, 0); })
                  .first,
              -52005);
    EXPECT_EQ((record<std::array<std::uint8_t, 65>>(kEqualization, 0)), before);
}

TEST_F(GarnelHardwareCommits, K47HasNoEqualizationFilter) {
    qvsim_clearLog(module.resource());
    // On this product the call returns without an error and without a request, so callers need not
    // ask for the product first.
    hardware->commitEqualizationFilterCoefficients(0, 1, 50, defaultRange(), 100e6);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(real().bandwidthToCalCode(100e6), 0);
    EXPECT_EQ(real().bandwidthToCalCode(20e6), 0);
    EXPECT_EQ(real().bandwidthToCalCode(350e6), 1);
}

TEST_F(K48Commits, EqualizationFromTheCalibrationData) {
    const double range = defaultRange();
    const std::vector<double> coefficients = {0.125, -0.5, 0.75};
    // Stores three coefficients for channel 1 at this range; the words committed below must match
    // them in the same order.
    cal().setEqualization(1, 0, 0, 0, rangeIndex(range), coefficients, 1e-9);
    qvsim_clearLog(module.resource());
    hardware->commitEqualizationFilterCoefficients(1, 1, 50, range, 350e6);
    EXPECT_EQ(requests(), (std::vector<std::string>{"command3F", "commitSettings"}));
    const auto stored = record<std::array<std::uint8_t, 65>>(kEqualization, 1);
    for (std::size_t i = 0; i < coefficients.size(); ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, stored.data() + 1 + 4 * i, 4);
        EXPECT_EQ(word, referenceEqualizationWord(coefficients[i]));
    }
    EXPECT_EQ(real().bandwidthToCalCode(350e6), 0);
    // This product refuses 100 MHz, while the K47 maps it to code 0, so the codes cannot be shared
    // between products.
    const auto [code, json] =
        testing_payload::catchStatus([&] { (void)real().bandwidthToCalCode(100e6); });
    EXPECT_EQ(code, -52005);
}

TEST_F(K49Commits, WideBandwidthBelowTheMaximumHasItsOwnCode) {
    // Code 0 stands for the 500 MHz setting here, so 350 MHz, which is code 0 on the K48, becomes
    // code 1.
    EXPECT_EQ(real().bandwidthToCalCode(350e6), 1);
    EXPECT_EQ(real().bandwidthToCalCode(500e6), 0);
}

// --- session ---------------------------------------------------------------------------------

TEST_F(GarnelHardwareCommits, SessionAndProbeCompensationRequests) {
    // Drops the requests made while the object was created. Each of the four calls must then send
    // exactly one request, in the order called and without a commit.
    qvsim_clearLog(module.resource());
    hardware->beginSession();
    hardware->enableProbeCompensationSignal(1);
    hardware->endSession();
    hardware->clearChannelOverload();
    EXPECT_EQ(requests(), (std::vector<std::string>{"beginSession", "setProbeCompensationSignal",
                                                    "endSession", "clearChannelOverload"}));
}

} // namespace
