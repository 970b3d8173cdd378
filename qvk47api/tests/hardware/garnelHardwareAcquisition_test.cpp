// Acquisition operations of the real hardware object over the simulated module.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/DeviceSettingsRecords.h"
#include "hardware/GarnelHardware.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"

namespace {

// Request codes by which the simulator finds a stored record or takes a prepared response; they
// must match the codes the driver sends.
constexpr std::uint32_t kSetChannelEnableSettings = 0xC0200111;
constexpr std::uint32_t kGetDeviceStatus = 0x80200141;

class GarnelHardwareAcquisition : public ::testing::Test {
protected:
    void SetUp() override {
        hardware = qvK47API::createHardware(module.resource(), module.bitfile().c_str(), nullptr,
                                            "Dev1", false);
    }
    /// Front-end impedance code of each channel (0: 50 ohm, 1: 1 Mohm).
    void setImpedances(std::uint16_t channel0, std::uint16_t channel1) {
        // The codes go to the module through the proxy, bypassing the hardware object, which has
        // to read them back when it judges an overload. A failing ASSERT ends this helper but not
        // the calling test.
        const std::uint16_t codes[] = {channel0, channel1};
        for (std::uint32_t channel = 0; channel < 2; ++channel) {
            qvK47API::AfeChannelSettings settings{};
            settings.impedance = codes[channel];
            nQVAPALS100::tStatus status;
            access.proxy.setAfeChannelSettings(channel, settings, status);
            ASSERT_EQ(status.code, 0);
        }
    }
    void commitOneRecord(std::uint32_t channelMask) {
        hardware->commitRecords(1, 1000, 100, true, channelMask, 0);
    }
    std::vector<std::string> requestsUpTo(const std::string& last) {
        std::vector<std::string> all = qvtest::driverRequests(module);
        // The cut includes the first occurrence of last. If it is absent the whole log is
        // returned, so a failed comparison shows what was sent instead.
        auto end = std::find(all.begin(), all.end(), last);
        return {all.begin(), end == all.end() ? end : end + 1};
    }

    // Declaration order matters: access binds to module, and hardware, declared last, is released
    // before the module it talks to.
    qvtest::SimulatedModule module;
    qvtest::ModuleProxy access{module};
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
};

TEST_F(GarnelHardwareAcquisition, CommitRecordsWritesCountAndMaskOfTheEnabledChannels) {
    // Bits 0 and 2 are set, so the count must be 2 while the mask stays 5: the count is the number
    // of set bits, not the highest channel.
    commitOneRecord(0b101);
    qvK47API::ChannelEnableRecord record{};
    ASSERT_EQ(qvsim_readRecord(module.resource(), kSetChannelEnableSettings, 0, 1, &record,
                               sizeof record),
              sizeof record);
    EXPECT_EQ(record.enabledChannelCount, 2);
    EXPECT_EQ(record.enabledChannelMask, 5);
    EXPECT_EQ(record.option, 0);
    const auto& cache = dynamic_cast<qvK47API::GarnelHardware&>(*hardware).getChannelEnableCache();
    EXPECT_EQ(cache.enabledChannelCount, 2);
    EXPECT_EQ(cache.enabledChannelMask, 5);
}

TEST_F(GarnelHardwareAcquisition, OverloadMaskKeepsEnabledFiftyOhmChannels) {
    struct Case {
        std::uint32_t enabled;
        std::uint8_t overload;
        std::uint16_t impedance0;
        std::uint16_t impedance1;
        std::uint8_t mask;
    };
    // The result is the intersection of enabled, overloaded and 50 ohm channels. Enabled 0b11 and
    // overload 0b11 with channel 1 at 1 Mohm leaves 0b01; enabling just 0b10 with both at 50 ohm
    // leaves 0b10.
    for (const Case& c : {Case{0b11, 0b11, 0, 1, 0b01}, Case{0b11, 0b11, 0, 0, 0b11},
                          Case{0b10, 0b11, 0, 0, 0b10}, Case{0b11, 0b11, 1, 1, 0}}) {
        commitOneRecord(c.enabled);
        setImpedances(c.impedance0, c.impedance1);
        ASSERT_EQ(qvsim_setChannelOverload(module.resource(), c.overload, 1), 0);
        EXPECT_EQ(hardware->getChannelOverloadMask(), c.mask)
            << c.enabled << " " << c.impedance0 << c.impedance1;
    }
}

TEST_F(GarnelHardwareAcquisition, InitiateWithoutOverloadStartsTheModuleThenTheEngine) {
    commitOneRecord(1);
    setImpedances(0, 0);
    // Drops the requests of the setup, so that the log starts with those of initiate.
    qvsim_clearLog(module.resource());
    hardware->initiate();
    // The overload state and both channels' front-end settings are read before the module is
    // started. Requests after the wait are cut off, since this test does not fix them.
    EXPECT_EQ(requestsUpTo("waitUntilSettled"),
              (std::vector<std::string>{"getChannelOverloadMask", "getAfeChannelSettings",
                                        "getAfeChannelSettings", "initiate", "waitUntilSettled"}));
    EXPECT_EQ(module.count("clearChannelOverload"), 0);
    EXPECT_EQ(module.count("waitUntilSettled"), 1);
}

TEST_F(GarnelHardwareAcquisition, InitiateClearsAnOverloadAndStartsEvenWhenItPersists) {
    const std::vector<std::string> overloadCheck = {"getChannelOverloadMask",
                                                    "getAfeChannelSettings",
                                                    "getAfeChannelSettings"};
    // Both rounds expect the same ten requests: check, clear, wait, check again, then start. An
    // overload that persists after the clear neither blocks the start nor causes a second clear
    // ahead of it.
    for (int persistent : {0, 1}) {
        SCOPED_TRACE(persistent);
        commitOneRecord(1);
        setImpedances(0, 0);
        ASSERT_EQ(qvsim_setChannelOverload(module.resource(), 1, persistent), 0);
        qvsim_clearLog(module.resource());
        hardware->initiate();
        std::vector<std::string> expected = overloadCheck;
        expected.insert(expected.end(), {"clearChannelOverload", "waitUntilSettled"});
        expected.insert(expected.end(), overloadCheck.begin(), overloadCheck.end());
        expected.insert(expected.end(), {"initiate", "waitUntilSettled"});
        std::vector<std::string> seen = qvtest::driverRequests(module);
        // Shortening to the expected length ignores later requests; taking the minimum keeps a log
        // that is too short from being padded with empty strings.
        seen.resize(std::min(seen.size(), expected.size()));
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(module.count("getChannelOverloadMask"), 2);
        // Ends the acquisition, so that the next round does not commit into a running one.
        hardware->abort();
    }
}

TEST_F(GarnelHardwareAcquisition, PrepareForInitiateStopsARunningAcquisition) {
    commitOneRecord(1);
    // With a trigger that does not come, the acquisition cannot finish by itself, so the done
    // state at the end must be the work of prepareForInitiate.
    ASSERT_EQ(qvsim_setAcquisitionTiming(module.resource(), QVSIM_TIMING_TRIGGER_NEVER, 1000, 0),
              0);
    hardware->initiate();
    EXPECT_FALSE(hardware->isAcquisitionDone());
    qvsim_clearLog(module.resource());
    hardware->prepareForInitiate();
    EXPECT_EQ(module.count("command29"), 1); // the module's abort
    EXPECT_TRUE(hardware->isAcquisitionDone());
}

TEST_F(GarnelHardwareAcquisition, AcquiresAndReportsProgress) {
    commitOneRecord(1);
    hardware->prepareForInitiate();
    hardware->initiate();
    // The bound turns an acquisition that does not complete into a failed expectation instead of
    // an endless loop.
    for (int poll = 0; poll < 100 && !hardware->isAcquisitionDone(); ++poll) {
    }
    EXPECT_TRUE(hardware->isAcquisitionDone());
    EXPECT_EQ(hardware->recordsAcquired(), 1u);
    hardware->abort();
}

TEST_F(GarnelHardwareAcquisition, DeviceStatusFlagsAndPllQueries) {
    struct Case {
        std::array<std::uint8_t, 5> status;
        bool lmkLocked;
        bool dataClockLocked;
    };
    // Status bytes 0 to 3 map to the four flags checked below. The lock queries return the inverse
    // of their byte: byte 2 set alone gives a locked LMK PLL and an unlocked data clock PLL.
    for (const Case& c : {Case{{1, 1, 1, 1, 1}, false, false}, Case{{0, 0, 0, 0, 0}, true, true},
                          Case{{0, 0, 1, 0, 0}, true, false}}) {
        ASSERT_EQ(qvsim_setResponse(module.resource(), kGetDeviceStatus, c.status.data(), 5), 0);
        qvsdo::DeviceStatusFlags flags;
        // Set beforehand, so that the check below proves getDeviceStatus overwrites it, even when
        // the five bytes are 1.
        flags.reserved = true;
        hardware->getDeviceStatus(flags);
        EXPECT_FALSE(flags.reserved);
        EXPECT_EQ(flags.frontEndNotAlive, c.status[0] != 0);
        EXPECT_EQ(flags.lmkPllUnlocked, c.status[1] != 0);
        EXPECT_EQ(flags.dataClockPllUnlocked, c.status[2] != 0);
        EXPECT_EQ(flags.recommitRequired, c.status[3] != 0);
        EXPECT_EQ(hardware->isLmkPllLocked(), c.lmkLocked);
        EXPECT_EQ(hardware->isDataClockPllLocked(), c.dataClockLocked);
    }
}

TEST_F(GarnelHardwareAcquisition, QueriesChangeNothingInTheDevice) {
    std::uint64_t longest = 0, fit = 0, samples = 0, pretrigger = 0;
    qvsim_clearLog(module.resource());
    hardware->configureAcquisition(10, 100, 1000, 0, 0, 8, longest, fit, samples, pretrigger);
    // Only the module's traits are read.
    EXPECT_EQ(qvtest::driverRequests(module), std::vector<std::string>{"command16"});
    // The 10 asked for is a lower limit, since more may fit; the 1000 and the 100 must come back
    // unchanged.
    EXPECT_GE(fit, 10u);
    EXPECT_EQ(samples, 1000u);
    EXPECT_EQ(pretrigger, 100u);
    EXPECT_GE(longest, 1000u);
    EXPECT_EQ(hardware->getMemorySize(), 0x20000000u);
}

TEST_F(GarnelHardwareAcquisition, SoftwareTriggerAndDeviceTimestampReachTheDriver) {
    qvsim_clearLog(module.resource());
    hardware->sendSoftwareTrigger(2);
    (void)hardware->readDeviceTimestamp();
    EXPECT_EQ(qvtest::driverRequests(module),
              (std::vector<std::string>{"command45", "readDeviceTimestamp"}));
    const auto [code, json] = testing_payload::catchStatus([&] { hardware->sendSoftwareTrigger(4); });
    EXPECT_EQ(code, qverr::code(0xBFFA9126));
}

} // namespace
