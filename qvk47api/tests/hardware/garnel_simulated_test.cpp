/*
 * Exercises the simulated hardware for the three models through the family interface and compares
 * its answers with fixed values. Each test creates its own instances, so settings and calibration
 * data from one test do not reach another. Where a call must fail, the exception is caught and
 * returned by a helper so that its code and payload can be examined. Output variables are mostly
 * preset to values that differ from the expected ones, which shows whether a call wrote them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "hardware/GarnelHardwareFactory.h"
#include "hardware/GarnelSimulated.h"
#include "helpers/PayloadJson.h"
#include "qvK47ProductIds.h"
#include "support/exception.h"

using qvK47API::GarnelHardwareInterface;

namespace {

std::shared_ptr<GarnelHardwareInterface> simulated(int32_t model) {
    return qvK47API::createSimulated(model);
}

// Returns a copy, so the exception can be examined after the handler has ended. Exceptions of
// other types pass through and fail the test. If nothing is thrown, the failure is recorded and a
// default exception returned, so the caller's checks still run.
template <class F> qverr::Exception thrownBy(F&& f) {
    try {
        f();
    } catch (const qverr::Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no qverr::Exception thrown";
    return qverr::Exception();
}

} // namespace

TEST(GarnelSimulated, EveryModelHasTwoChannelsAndItsFpgaClock) {
    const struct {
        int32_t model;
        double fpgaClock;
    } models[] = {{QVK47_PRODUCT_ID_K47, 125000000.0},
                  {QVK47_PRODUCT_ID_K48, 187500000.0},
                  {QVK47_PRODUCT_ID_K49, 187500000.0}};
    for (const auto& m : models) {
        auto hw = simulated(m.model);
        EXPECT_EQ(hw->getNumberOfChannels(), 2u) << m.model;
        double rate = 0;
        hw->getDefaultFpgaClockRate(&rate);
        EXPECT_EQ(rate, m.fpgaClock) << m.model;
        // The null check comes first because two null pointers would also compare equal in the
        // next check.
        ASSERT_NE(hw->getDevCaps(), nullptr);
        EXPECT_EQ(hw->getDevCaps(), hw->getDevCaps()); // one capabilities object, shared
    }
}

TEST(GarnelSimulated, MemorySizeIsTheOnboardMemoryUntilASimulationCommitSetsOne) {
    auto hw = simulated(QVK47_PRODUCT_ID_K48);
    // 536870912 is 2 to the power 29. The commit below replaces it with its second argument.
    EXPECT_EQ(hw->getMemorySize(), 536870912u);
    hw->commitSimulation(14, 4096, 0.0);
    EXPECT_EQ(hw->getMemorySize(), 4096u);
}

TEST(GarnelSimulated, AppendsTheNineTriggerTypesAfterExistingEntries) {
    auto hw = simulated(QVK47_PRODUCT_ID_K47);
    // The preset entries show that the call appends and does not clear: 2 existing plus 9 new give
    // 11. The comparison also fixes the order of the new ones.
    std::vector<int32_t> types{99, 5};
    hw->getSupportedTriggerTypes(types);
    EXPECT_EQ(types, (std::vector<int32_t>{99, 5, 6, 1, 1002, 1001, 1004, 1003, 4, 3, 2}));
}

TEST(GarnelSimulated, FixedAnswersOfTheFamilyOperations) {
    auto hw = simulated(QVK47_PRODUCT_ID_K49);
    // The numbers include 255, the largest a uint8_t holds, to show that the answer does not
    // depend on the sensor. Both readings are exact in binary, so plain equality works.
    for (uint8_t sensor : {0, 1, 7, 255}) {
        EXPECT_EQ(hw->readTempSensor(sensor), 25.0);
        EXPECT_EQ(hw->readPowerSensor(sensor), 38.25);
    }
    uint8_t enabled = 0xFF, all = 0xFF;
    hw->checkChannelOverload(&enabled, &all);
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(all, 0u);
    EXPECT_FALSE(hw->isSystemLevelHealthEnabled());
    EXPECT_EQ(hw->getSystemLevelHealthVoltageLevel(0), 0.0);
    EXPECT_EQ(hw->readIoConnectorDelay(), 0.0);
    EXPECT_EQ(hw->reservedQuery(), 0u);

    // Coupling starts at 9 because its expected answer is 0; the others start at 0 or false
    // because theirs are not.
    uint16_t impedance = 0, coupling = 9, compensation = 0, attenuation = 0, offset = 0, gain = 0;
    uint8_t bandwidth = 0;
    bool acPath = false;
    hw->readAfeChannelSettings(1, &impedance, &coupling, &bandwidth, &compensation, &attenuation,
                               &acPath, &offset, &gain);
    EXPECT_EQ(impedance, 1u);
    EXPECT_EQ(coupling, 0u);
    EXPECT_EQ(bandwidth, 6u);
    EXPECT_EQ(compensation, 920u);
    EXPECT_EQ(attenuation, 2u);
    EXPECT_TRUE(acPath);
    EXPECT_EQ(offset, 0x8000u);
    EXPECT_EQ(gain, 3u);
}

TEST(GarnelSimulated, OperationsThatComputeNothingLeaveTheirOutputsUntouched) {
    auto hw = simulated(QVK47_PRODUCT_ID_K47);
    // The presets here and below are arbitrary marks: any write by the call, even of a zero, would
    // show up as a difference.
    double actualOffset = -7.5;
    uint16_t code = 0xABCD;
    hw->calculateVerticalOffsetDacCode(&actualOffset, &code, 1000.0, 32768.0, 0.25);
    EXPECT_EQ(actualOffset, -7.5);
    EXPECT_EQ(code, 0xABCDu);

    double dt = 3.0;
    std::vector<int16_t> waveform(4, 77);
    hw->fetchSingleBinaryRecord(0, 4, 0, 0, &dt, waveform.data());
    EXPECT_EQ(dt, 3.0);
    EXPECT_EQ(waveform, std::vector<int16_t>(4, 77));

    uint64_t msb = 11, lsb = 12;
    hw->getVerificationDate(&msb, &lsb);
    EXPECT_EQ(msb, 11u);
    EXPECT_EQ(lsb, 12u);
}

// The refusal names the identifier asked for and the family's.
TEST(GarnelSimulated, AnUnknownModelFailsBeforeAnyCapabilityIsBuilt) {
    // The cases include both neighbours of the valid range 0x7C47 to 0x7C49. The value -1 shows
    // that the message prints the identifier as 32 unsigned bits.
    const struct {
        int32_t model;
        const char* asked;
    } cases[] = {{0, "0x0"}, {0x7C46, "0x7C46"}, {0x7C4A, "0x7C4A"}, {-1, "0xFFFFFFFF"}};
    for (const auto& c : cases) {
        const qverr::Exception e = thrownBy([&] { simulated(c.model); });
        EXPECT_EQ(e.code(), qverr::code(0xBFFA917F)) << c.model;
        const testing_payload::Payload p(e.status);
        EXPECT_EQ(p.member("file"), "hardware/GarnelSimulated");
        // The payload carries the source line of the refusal as text, so moving that line in the
        // source changes the value expected here.
        EXPECT_EQ(p.member("line"), "26");
        EXPECT_EQ(p.member("component"), "qvk47api");
        EXPECT_EQ(p.member("error_constant"), "qvmxl::kErrorDeviceEntryNotFound");
        EXPECT_EQ(p.member("translator"), "mxlator_qvK47API");
        const std::vector<testing_payload::Entry> entries = p.entries();
        // This has to stop the test on a mismatch, since the lines below index both entries.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].usage, "kUsageTypeInvalidValue");
        EXPECT_EQ(entries[0].value, c.asked);
        EXPECT_EQ(entries[1].usage, "kUsageTypeValidValues");
        EXPECT_EQ(entries[1].value, "0x7C47 (K47), 0x7C48 (K48), 0x7C49 (K49)");
    }
}

TEST(GarnelSimulated, AnAdcCalibrationEntryRoundTrips) {
    auto hw = simulated(QVK47_PRODUCT_ID_K48);
    // Only channel and ADC cores key the entry; the other key fields are not looked at.
    hw->setAdcCalData(1, 1, 0, 0, 0, 0, 0, 0x1234, 7, 1);
    uint16_t gain = 0;
    uint8_t offset = 0, negative = 0;
    bool valid = false;
    hw->getAdcCalData(1, 1, 1, 1, 1, 9, 2, &gain, &offset, &negative, &valid);
    EXPECT_EQ(gain, 0x1234u);
    EXPECT_EQ(offset, 7u);
    EXPECT_EQ(negative, 1u);
    EXPECT_TRUE(valid);

    // Enumerated key fields travel as their low 16 bits, as the calibration C API narrows them.
    hw->getAdcCalData(1, 0x10001, 0, 0, 0, 0, 0, &gain, &offset, &negative, &valid);
    // 0x10001 cut to its low 16 bits is 1, so this read finds the entry stored under 1.
    EXPECT_EQ(gain, 0x1234u);
}

TEST(GarnelSimulated, CalibrationDataStartsWithTheModelDefaultsAndRefusesBadKeys) {
    auto hw = simulated(QVK47_PRODUCT_ID_K47);
    uint16_t dacCode = 0;
    bool valid = false;
    hw->getCompensatedAttenuationCalData(0, 0, 1, 0, 0, 9, 2, &dacCode, &valid);
    EXPECT_TRUE(valid);

    // Invalidating a section does not make its reads throw: the same key is still accepted, but
    // now comes back with valid set to false.
    hw->invalidateCompensatedAttenuationCalSection(0);
    hw->getCompensatedAttenuationCalData(0, 0, 1, 0, 0, 9, 2, &dacCode, &valid);
    EXPECT_FALSE(valid);

    // Channel 2 is the first past the two channels and -1 lies below them. Range 10 is one past
    // the 9 that was accepted above.
    const struct {
        int32_t channel, verticalRange;
        const char* message;
    } bad[] = {{2, 0, "Invalid Channel"},
               {-1, 0, "Invalid Channel"},
               {0, 10, "Invalid Vertical Range Setting"}};
    for (const auto& b : bad) {
        // The mark is set again for each case, to show that a refused read leaves the output
        // alone.
        dacCode = 0x5A5A;
        const qverr::Exception e = thrownBy([&] {
            hw->getCompensatedAttenuationCalData(b.channel, 0, 1, 0, 0, b.verticalRange, 2,
                                                 &dacCode, &valid);
        });
        EXPECT_EQ(e.code(), -52005) << b.message;
        EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        EXPECT_EQ(dacCode, 0x5A5Au);
    }
}

TEST(GarnelSimulated, CalibrationSectionsTravelThroughXmlFiles) {
    // This must be a writable array, because mkdtemp replaces the X characters in place. The
    // unique directory keeps parallel runs apart, and the file path can be built only after the
    // call.
    char dir[] = "/tmp/garnel_simulated_xml_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/factory.xml";

    auto source = simulated(QVK47_PRODUCT_ID_K48);
    source->setAdcCalData(1, 1, 0, 0, 0, 0, 0, 0x1234, 7, 1);
    source->writeFactoryCalDataToXmlFile(file);

    // A second instance is used so that the entry can have come only from the file.
    auto target = simulated(QVK47_PRODUCT_ID_K48);
    target->readFactoryCalDataFromXmlFile(file);
    uint16_t gain = 0;
    uint8_t offset = 0, negative = 0;
    bool valid = false;
    target->getAdcCalData(1, 1, 0, 0, 0, 0, 0, &gain, &offset, &negative, &valid);
    EXPECT_EQ(gain, 0x1234u);
    EXPECT_EQ(offset, 7u);
    EXPECT_TRUE(valid);

    // A factory document is not an external one: refused, the section left as it was.
    EXPECT_ANY_THROW(target->readExternalCalDataFromXmlFile(file));
    // The file goes first, because rmdir removes only an empty directory.
    std::remove(file.c_str());
    rmdir(dir);
}
