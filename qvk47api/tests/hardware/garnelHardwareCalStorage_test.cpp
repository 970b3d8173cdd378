// Calibration data access and the calibration flash of the real hardware over the simulated
// module: the model in memory, the section commits and the unguarded flash records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "hardware/GarnelHardware.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"

namespace {

// A section is 65536 bytes long; the indices below select which one is read from the simulated
// flash.
constexpr std::uint64_t kSectionSize = 0x10000;
constexpr std::uint32_t kFactorySection = 0;
constexpr std::uint32_t kSelfSection = 1;
constexpr std::uint32_t kExternalSection = 2;

class GarnelHardwareCalStorage : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void open() {
        // The old object is released before the new one is created, so the two do not use the
        // module at the same time. A plain assignment would create the new one first.
        hardware.reset();
        hardware = qvK47API::createHardware(module.resource(), module.bitfile().c_str(), nullptr,
                                            "Dev1", false);
    }
    std::vector<std::uint8_t> section(std::uint32_t index) {
        // Reads the simulated flash directly, so the checks do not depend on what the hardware
        // object holds in memory.
        return qvtest::calFlashSection(module, index);
    }
    std::int32_t codeOf(const std::function<void()>& operation) {
        return testing_payload::catchStatus(operation).first;
    }

    qvtest::SimulatedModule module;
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
};

TEST_F(GarnelHardwareCalStorage, SetValuesReadBackAlsoAfterTheFlashIsErased) {
    // The setters change the model in memory. Erasing acts on the flash, so the getters below must
    // still deliver these values.
    hardware->setFifoCalSampleIndexCalData(12);
    hardware->setTimebaseOffsetCalData(0x1234);
    const double coefficients[] = {0.5, -0.25};
    hardware->setPhaseDacCalData(coefficients, 2);
    // The seven leading arguments select the entry, and the getter below has to repeat them
    // exactly; 1.5 and -3.0 are the gain and offset stored there.
    hardware->setDcReferenceCalData(1, 0, 0, 0, 1, 2, 0, 1.5, -3.0);
    hardware->eraseCalFlash();
    EXPECT_EQ(section(kFactorySection), std::vector<std::uint8_t>(kSectionSize, 0xFF));

    std::int32_t index = 0;
    std::uint16_t timebase = 0;
    std::vector<double> phase;
    double gain = 0.0;
    double offset = 0.0;
    // A separate flag for each getter, starting at false, shows that each call reports validity
    // itself.
    bool valid[4] = {};
    hardware->getFifoCalSampleIndexCalData(&index, &valid[0]);
    hardware->getTimebaseOffsetCalData(&timebase, &valid[1]);
    hardware->getPhaseDacCalData(phase, &valid[2]);
    hardware->getDcReferenceCalData(1, 0, 0, 0, 1, 2, 0, &gain, &offset, &valid[3]);
    EXPECT_EQ(index, 12);
    EXPECT_EQ(timebase, 0x1234);
    EXPECT_EQ(phase, (std::vector<double>{0.5, -0.25}));
    EXPECT_DOUBLE_EQ(gain, 1.5);
    EXPECT_DOUBLE_EQ(offset, -3.0);
    for (bool v : valid) {
        EXPECT_TRUE(v);
    }
}

TEST_F(GarnelHardwareCalStorage, CommittedSectionsSurviveANewHardwareObject) {
    hardware->setFifoCalSampleIndexCalData(21);
    hardware->setTimebaseOffsetCalData(77);
    const double coefficients[] = {2.0};
    hardware->setPhaseDacCalData(coefficients, 1);
    hardware->commitFactoryCalDataToFlash();
    hardware->commitExternalCalDataToFlash("QORV");
    hardware->commitSelfCalDataToFlash();
    // The new object has not seen the setters above, so what it returns must have been read from
    // the flash of the same module.
    open();

    std::int32_t index = 0;
    std::uint16_t timebase = 0;
    std::vector<double> phase;
    bool valid = false;
    hardware->getFifoCalSampleIndexCalData(&index, &valid);
    EXPECT_EQ(index, 21);
    hardware->getTimebaseOffsetCalData(&timebase, &valid);
    EXPECT_EQ(timebase, 77);
    hardware->getPhaseDacCalData(phase, &valid);
    EXPECT_EQ(phase, std::vector<double>{2.0});
}

TEST_F(GarnelHardwareCalStorage, ExternalCommitWithAWrongPasswordWritesNothing) {
    const std::vector<std::uint8_t> before = section(kExternalSection);
    // Changes the model, so that a write that slipped through would alter the section compared
    // below.
    hardware->setTimebaseOffsetCalData(99);
    // No digest stored yet: the flash cannot judge another password.
    EXPECT_EQ(codeOf([&] { hardware->commitExternalCalDataToFlash("guess"); }),
              qverr::code(0xBFFA9174));
    // Stores a digest, after which a wrong password gets a different code: 0xBFFA9116 for a
    // mismatch instead of 0xBFFA9174 for nothing to compare with.
    hardware->changePassword("QORV", "right");
    EXPECT_EQ(codeOf([&] { hardware->commitExternalCalDataToFlash("guess"); }),
              qverr::code(0xBFFA9116));
    EXPECT_EQ(section(kExternalSection), before);
    // The accepted commit shows that a successful write does change the section, which gives the
    // equality check before it its meaning.
    hardware->commitExternalCalDataToFlash("right");
    EXPECT_NE(section(kExternalSection), before);
}

TEST_F(GarnelHardwareCalStorage, ErasedFlashHasNoDatesToRead) {
    // Erased records are reported as an error, with the same code as the missing password digest,
    // and not returned as dates made of 0xFF bytes.
    hardware->eraseCalFlash();
    std::uint64_t msb = 0;
    std::uint64_t lsb = 0;
    double temperature = 0.0;
    EXPECT_EQ(codeOf([&] { hardware->getVerificationDate(&msb, &lsb); }), qverr::code(0xBFFA9174));
    EXPECT_EQ(codeOf([&] { hardware->getCalibrationDueDate(&msb, &lsb); }),
              qverr::code(0xBFFA9174));
    EXPECT_EQ(codeOf([&] {
                  hardware->getSelfCalAdjustmentDateAndTemperature(&msb, &lsb, &temperature);
              }),
              qverr::code(0xBFFA9174));
}

TEST_F(GarnelHardwareCalStorage, AdjustmentRecordsKeepDateAndTemperature) {
    // The self adjustment needs no password; the external one does.
    hardware->setSelfCalAdjustmentDateAndTemperature(0x1111, 0x2222, 24.5);
    // The three records use distinct numbers, so swapped halves or a read from the wrong record
    // cannot go unnoticed. The due date carries no temperature.
    hardware->setExternalCalAdjustmentDateAndTemperature(0x3333, 0x4444, "QORV", -5.25);
    hardware->setCalibrationDueDate(0x5555, 0x6666, "QORV");
    std::uint64_t msb = 0;
    std::uint64_t lsb = 0;
    double temperature = 0.0;
    hardware->getSelfCalAdjustmentDateAndTemperature(&msb, &lsb, &temperature);
    EXPECT_EQ(msb, 0x1111u);
    EXPECT_EQ(lsb, 0x2222u);
    EXPECT_DOUBLE_EQ(temperature, 24.5);
    hardware->getExternalCalAdjustmentDateAndTemperature(&msb, &lsb, &temperature);
    EXPECT_EQ(msb, 0x3333u);
    EXPECT_EQ(lsb, 0x4444u);
    EXPECT_DOUBLE_EQ(temperature, -5.25);
    hardware->getCalibrationDueDate(&msb, &lsb);
    EXPECT_EQ(msb, 0x5555u);
    EXPECT_EQ(lsb, 0x6666u);
}

} // namespace
