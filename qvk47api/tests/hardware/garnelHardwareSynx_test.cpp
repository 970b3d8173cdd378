// Synchronisation operations of the real hardware object over the simulated module.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/DeviceSettingsRecords.h"
#include "hardware/GarnelHardware.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/SyncEngine.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"

namespace {

using qvK47API::GarnelHardware;
using qvK47API::SampleClockRecord;

constexpr std::uint32_t kSynxSampleClock = 0xC0200105;
constexpr std::uint32_t kSynxDividers = 0xC020012E;
constexpr std::uint32_t kSynxTrigger = 0xC020012F;
constexpr std::uint32_t kDigitalSclk = 0xC0200157;
// The stored record under this request is three 64-bit fields, 24 bytes in all.
constexpr std::uint32_t kAveraging = 0xC0200134;
constexpr std::uint32_t kIoConnectorDelay = 0xC0200156;

class GarnelHardwareSynx : public ::testing::Test {
protected:
    explicit GarnelHardwareSynx(std::uint32_t productId = QVK47_PRODUCT_ID_K47)
        : module(productId) {}
    // The log is not cleared here, so a test that compares the whole request list has to clear it
    // first.
    void SetUp() override {
        hardware = qvK47API::createHardware(module.resource(), module.bitfile().c_str(), nullptr,
                                            "Dev1", false);
    }
    // Gives access to the sync engine, markers and calibration data of the concrete class. The
    // cast throws std::bad_cast if the factory returned another type.
    GarnelHardware& real() { return dynamic_cast<GarnelHardware&>(*hardware); }
    std::vector<std::string> requests() { return qvtest::driverRequests(module); }
    // The input must hold at least a whole T, read from its first byte. T may not exceed the
    // 64-byte buffer.
    template <class T> T lastInput(std::uint32_t request) {
        std::uint8_t bytes[64] = {};
        EXPECT_GE(qvsim_lastRequestInput(module.resource(), request, bytes, sizeof bytes),
                  sizeof(T));
        T out{};
        std::memcpy(&out, bytes, sizeof out);
        return out;
    }
    // Writes the clock record through the proxy, past the hardware object under test, to set the
    // state that object will later read back. Fields not given here, such as the phase DAC value,
    // are written as zero.
    void setSampleClock(std::uint16_t referenceClockSource, double offset) {
        SampleClockRecord record{};
        record.referenceClockSource = referenceClockSource;
        record.sampleClockOffset = offset;
        nQVAPALS100::tStatus s;
        access.proxy.setSampleClockSettings(record, s);
        access.proxy.commitSettings(s);
        ASSERT_EQ(s.code, 0);
    }

    // Declared first and so destroyed last: both the proxy and the hardware work on this module.
    qvtest::SimulatedModule module;
    qvtest::ModuleProxy access{module};
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
};

struct K48Synx : GarnelHardwareSynx {
    K48Synx() : GarnelHardwareSynx(QVK47_PRODUCT_ID_K48) {}
};

TEST_F(GarnelHardwareSynx, DividersSetTheDivisorAndCoarseAdjustmentClearsEveryMarker) {
    // Clears the markers first, so that the one found set below must come from
    // configureSynxDividers.
    hardware->makeSynxCoarseAdjustment(7, 1000);
    EXPECT_FALSE(hardware->needsSynxAdjustment());
    hardware->configureSynxDividers(3, 5);
    // The divisor is the sum of the two dividers, 3 + 5 = 8, and changing them sets the marker at
    // index 2 alone.
    EXPECT_EQ(real().getSyncEngine().getSynxDivisor(), 8u);
    EXPECT_EQ(real().getSynxChangeMarkers(), (std::array<bool, 5>{false, false, true, false, false}));
    EXPECT_EQ((lastInput<std::array<std::uint32_t, 2>>(kSynxDividers)),
              (std::array<std::uint32_t, 2>{3, 5}));
    hardware->makeSynxCoarseAdjustment(7, 1000);
    EXPECT_FALSE(hardware->needsSynxAdjustment());
}

TEST_F(GarnelHardwareSynx, FailedDividerRequestLeavesDivisorAndMarkers) {
    hardware->configureSynxDividers(3, 5);
    hardware->makeSynxCoarseAdjustment(0, 1000);
    // Makes the next divider request fail. Had the driver stored its state before sending, the
    // divisor would now read 1 + 1 = 2 and a marker would be set.
    ASSERT_EQ(qvsim_injectRequest(module.resource(), kSynxDividers, -52010, 0, 0, 1), 0);
    const auto [code, json] =
        testing_payload::catchStatus([&] { hardware->configureSynxDividers(1, 1); });
    EXPECT_NE(code, 0);
    EXPECT_EQ(real().getSyncEngine().getSynxDivisor(), 8u);
    EXPECT_FALSE(hardware->needsSynxAdjustment());
}

TEST_F(GarnelHardwareSynx, DividersWhoseSumDoesNotFitAreRefusedAndLeaveTheDivisor) {
    hardware->configureSynxDividers(3, 5);
    hardware->makeSynxCoarseAdjustment(0, 1000);
    using Dividers = std::array<std::uint32_t, 2>;
    // Both sums are exactly 2^32 and would wrap to a divisor of 0 in 32 bits. The check comes
    // before any request, so device and host object both keep the earlier dividers.
    for (const Dividers& wide : {Dividers{0xFFFFFFFFu, 1}, Dividers{0x80000000u, 0x80000000u}}) {
        ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
        const auto [code, json] = testing_payload::catchStatus(
            [&] { hardware->configureSynxDividers(wide[0], wide[1]); });
        EXPECT_EQ(code, static_cast<std::int32_t>(0xBFFA0010)) << wide[0] << " " << wide[1];
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(real().getSyncEngine().getSynxDivisor(), 8u);
        EXPECT_FALSE(hardware->needsSynxAdjustment());
    }
    // The largest sum that still fits is accepted, which puts the limit exactly at 0xFFFFFFFF. It
    // also shows that one divider may be 0.
    hardware->configureSynxDividers(0xFFFFFFFFu, 0);
    EXPECT_EQ(real().getSyncEngine().getSynxDivisor(), 0xFFFFFFFFu);
}

TEST_F(GarnelHardwareSynx, ClockingAndInterleavingChangesNeedAnAdjustment) {
    hardware->makeSynxCoarseAdjustment(0, 1000);
    // The coarse adjustment has just cleared the markers, so marker 0 must come from this call;
    // the dividers use marker 2.
    hardware->commitClocking(3, 0, 0.0, 0.0);
    EXPECT_TRUE(real().getSynxChangeMarkers()[0]);
}

TEST_F(GarnelHardwareSynx, SynxTriggerWritesBothLinesAndTheMasterFlags) {
    qvsim_clearLog(module.resource());
    hardware->commitSynxTrigger(1, 1, 0, 1);
    // Order matters in this comparison: the two line requests come first, then the trigger
    // settings, and the commit last.
    EXPECT_EQ(requests(), (std::vector<std::string>{"commitSynxTrigger", "commitSynxTrigger",
                                                    "setTriggerSettings", "commitSettings"}));
    std::uint8_t line[3] = {};
    // The two lines are separate records under one request, picked by the index 0 or 1, so writing
    // the second does not replace the first.
    ASSERT_EQ(qvsim_readRecord(module.resource(), kSynxTrigger, 0, 1, line, 3), 3u);
    EXPECT_EQ(line[0], 1);
    EXPECT_EQ(line[1], 1);
    EXPECT_EQ(line[2], 0);
    ASSERT_EQ(qvsim_readRecord(module.resource(), kSynxTrigger, 1, 1, line, 3), 3u);
    EXPECT_EQ(line[0], 0);
    EXPECT_EQ(line[1], 1);
    EXPECT_TRUE(real().getSyncEngine().isSynxTriggerEnabled());

    // The flag follows the setting also when the device refuses the lines.
    ASSERT_EQ(qvsim_injectRequest(module.resource(), kSynxTrigger, -52010, 0, 0, 1), 0);
    // This is the reverse of the dividers, where a failed request leaves the old divisor: here the
    // flag is already off although the call reports an error.
    const auto [code, json] =
        testing_payload::catchStatus([&] { hardware->commitSynxTrigger(0, 0, 0, 0); });
    EXPECT_NE(code, 0);
    EXPECT_FALSE(real().getSyncEngine().isSynxTriggerEnabled());
}

TEST_F(GarnelHardwareSynx, PhaseDacNeedsThePxiReferenceClock) {
    // Source 0 is the refused case; the tests that reach the phase DAC calculation use source 1.
    setSampleClock(0, 0.0);
    qvsim_clearLog(module.resource());
    const auto [code, json] =
        testing_payload::catchStatus([&] { hardware->commitPhaseDacAdjustment(true, 1e-10); });
    EXPECT_EQ(code, qverr::code(0xBFFA835B));
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"),
              "hsaiConfigErrors::kErrorInvalidClockConfigForPhaseDac");
    EXPECT_NE(json.find("Must be configured for onboard sample clock with PXI reference clock in "
                        "order to use phase DAC"),
              std::string::npos);
    // The driver learns the clock source by reading it from the device, then stops: nothing has
    // been written when the error is raised.
    EXPECT_EQ(requests(), std::vector<std::string>{"getSampleClockSettings"});
}

TEST_F(GarnelHardwareSynx, PhaseDacProgramsTheFoldedOffsetAndItsCode) {
    // Code = 30000 + 1e13 x w on the 2 ns period of the K47.
    real().getCalData()->setPhaseDacCoefficients({30000.0, 1e13});
    struct Case {
        bool absolute;
        double programmed;
        double offset;
        double folded;
    };
    // An absolute offset ignores the programmed 5e-10 and gives code 33000. A relative one is
    // added to it: 8e-10 gives 38000, while 1.1e-9 is folded back by one 2 ns period to -9e-10 and
    // gives 21000.
    for (const Case& c : {Case{true, 5e-10, 3e-10, 3e-10}, Case{false, 5e-10, 3e-10, 8e-10},
                          Case{false, 5e-10, 6e-10, 1.1e-9 - 2e-9}}) {
        setSampleClock(1, c.programmed);
        hardware->commitPhaseDacAdjustment(c.absolute, c.offset);
        const auto record = [&] {
            SampleClockRecord r{};
            EXPECT_EQ(qvsim_readRecord(module.resource(), kSynxSampleClock, 0, 1, &r, sizeof r),
                      sizeof r);
            return r;
        }();
        EXPECT_NEAR(record.sampleClockOffset, c.folded, 1e-21) << c.offset;
        // The tolerance of one code allows for turning the computed value into a whole number.
        EXPECT_NEAR(record.phaseDacValue, 30000.0 + 1e13 * c.folded, 1.0) << c.offset;
        EXPECT_EQ(record.referenceClockSource, 1);
        // The getter has to report the folded offset that was programmed, not the offset passed
        // in; the next relative adjustment starts from it.
        EXPECT_NEAR(hardware->getAbsoluteSampleClockOffset(), c.folded, 1e-21);
    }
}

TEST_F(GarnelHardwareSynx, PhaseDacCodeBeyondSixteenBitsIsRefused) {
    // With a constant term alone the code is 70000 at any offset, so the refusal depends on the
    // 16-bit range and not on the clock setting.
    real().getCalData()->setPhaseDacCoefficients({70000.0});
    setSampleClock(1, 0.0);
    qvsim_clearLog(module.resource());
    const auto [code, json] =
        testing_payload::catchStatus([&] { hardware->commitPhaseDacAdjustment(true, 0.0); });
    EXPECT_EQ(code, qverr::code(0xBFFA0010));
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("file"), "hardware/GarnelHardware");
    std::vector<std::string> usages;
    for (const auto& entry : payload.entries()) {
        usages.push_back(entry.usage + "=" + entry.value);
    }
    EXPECT_EQ(usages, (std::vector<std::string>{"kUsageTypeInvalidValue=70000",
                                                "kUsageTypeMaxValue=65535"}));
    // The range check falls between reading the clock settings and writing them, so the device
    // keeps its previous offset and code.
    EXPECT_EQ(requests(), std::vector<std::string>{"getSampleClockSettings"});
}

TEST_F(GarnelHardwareSynx, DigitalSampleClockAdjustmentScalesByTheClockRatio) {
    qvsim_clearLog(module.resource());
    // An adjustment of zero sends no request at all.
    hardware->commitDigitalSclkAdjustment(0);
    EXPECT_TRUE(requests().empty());
    hardware->commitDigitalSclkAdjustment(5);
    EXPECT_EQ(requests(), std::vector<std::string>{"commitDigitalSclkAdjustment"});
    // On the K47 the adjustment is multiplied by 6, so 5 is sent as 30.
    EXPECT_EQ(lastInput<std::uint16_t>(kDigitalSclk), 30);
}

TEST_F(K48Synx, DigitalSampleClockAdjustmentScalesByTheClockRatio) {
    hardware->commitDigitalSclkAdjustment(5);
    // On the K48 the factor is 2, so the same adjustment is sent as 10.
    EXPECT_EQ(lastInput<std::uint16_t>(kDigitalSclk), 10);
}

TEST_F(GarnelHardwareSynx, TdcAndSynxRequests) {
    qvsim_clearLog(module.resource());
    hardware->enableTdc();
    // Enabling and disabling share one request and differ only in this byte, which is why the log
    // below shows enableTdc twice.
    EXPECT_EQ(lastInput<std::uint8_t>(0xC0200130), 1);
    hardware->disableTdc();
    EXPECT_EQ(lastInput<std::uint8_t>(0xC0200130), 0);
    hardware->sendTdcSyncPulse();
    hardware->enableSynx(1);
    EXPECT_EQ(requests(), (std::vector<std::string>{"enableTdc", "enableTdc", "sendTdcSyncPulse",
                                                    "enableSynx"}));
}

TEST_F(GarnelHardwareSynx, SyncPulseWrapbackChangesTheThirdField) {
    // Distinct non-zero values in the first two fields reveal whether the driver changes the
    // stored record or writes a new one; a fresh record would lose 11 and 22.
    const std::uint64_t fields[3] = {11, 22, 0};
    nQVAPALS100::tStatus s;
    access.proxy.command34(fields, s);
    ASSERT_EQ(s.code, 0);
    hardware->enableSyncPulseWrapback(true);
    std::uint64_t stored[3] = {};
    ASSERT_EQ(qvsim_readRecord(module.resource(), kAveraging, 0, 1, stored, sizeof stored), 24u);
    EXPECT_EQ(stored[0], 11u);
    EXPECT_EQ(stored[1], 22u);
    EXPECT_EQ(stored[2], 1u);
}

TEST_F(GarnelHardwareSynx, IoConnectorDelayInFpgaClockCycles) {
    const std::uint16_t cycles = 25;
    ASSERT_EQ(qvsim_setResponse(module.resource(), kIoConnectorDelay, &cycles, sizeof cycles), 0);
    // The delay is the cycle count divided by the clock rate. Taking the rate from the device
    // capabilities ties the expected value to the model in use instead of a literal.
    EXPECT_DOUBLE_EQ(hardware->readIoConnectorDelay(),
                     25 / hardware->getDevCaps()->getDefaultFpgaClockRate());
}

} // namespace
