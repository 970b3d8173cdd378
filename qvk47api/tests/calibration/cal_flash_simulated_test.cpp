// The flash store over the simulated module's driver, and the module's default flash image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CalDataSamples.h"
#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/simulatedModule.h"
#include "hardware/tInterfaceProxy_garnel.h"

namespace {

using caldata_test::xmlOf;
using garnelCalData::GarnelCalData;
using garnelNonvolatileMap::GarnelCalFlash;
using Bytes = std::vector<std::uint8_t>;

// Members are built in declaration order, so the module exists before the proxy and the proxy
// before the store. The session is opened only in the constructor body, which means the store is
// bound to a proxy that is not open yet.
class SimulatedCalFlash : public ::testing::Test {
protected:
    SimulatedCalFlash() {
        nQVAPALS100::tStatus status;
        proxy.open(module.devicePath().c_str(), status);
        // EXPECT is used because gtest's ASSERT macros contain a return and cannot stand in a
        // constructor. A failed open is reported, but the test body still runs.
        EXPECT_EQ(status.code, 0);
    }

    Bytes blob(std::uint32_t (GarnelCalFlash::*length)(),
               std::uint32_t (GarnelCalFlash::*read)(void*, std::uint32_t)) {
        // The buffer is sized by the stored length, so the read that follows must report exactly
        // that count.
        Bytes bytes((flash.*length)());
        EXPECT_EQ((flash.*read)(bytes.data(), static_cast<std::uint32_t>(bytes.size())),
                  bytes.size());
        return bytes;
    }

    qvtest::SimulatedModule module;
    atut::ProxyHelper<qvK47API::tInterfaceProxy_garnel> proxy{*qvsim_deviceSystemCalls()};
    GarnelCalFlash flash{proxy};
};

TEST_F(SimulatedCalFlash, AFreshModuleHoldsTheModelDefaultsAsBlobs) {
    EXPECT_FALSE(flash.isFactoryBlobInvalid());
    EXPECT_FALSE(flash.isSelfBlobInvalid());
    EXPECT_FALSE(flash.isExternalBlobInvalid());
    // The constructor takes factory, external, self, while the sections are laid out as factory 0,
    // self 1, external 2.
    const GarnelCalData loaded(
        blob(&GarnelCalFlash::getFactoryBlobLength, &GarnelCalFlash::readFactoryBlob),
        blob(&GarnelCalFlash::getExternalBlobLength, &GarnelCalFlash::readExternalBlob),
        blob(&GarnelCalFlash::getSelfBlobLength, &GarnelCalFlash::readSelfBlob));

    GarnelCalData defaults;
    defaults.loadDefaults(true);
    std::string stamped;
    // The blob text is not read again; what is compared below is the state of the defaults after
    // the three saves.
    defaults.saveFactoryCalDataToBlob(stamped);
    defaults.saveExternalCalDataToBlob(stamped);
    defaults.saveSelfCalDataToBlob(stamped);
    EXPECT_EQ(xmlOf(loaded.factoryCalData()), xmlOf(defaults.factoryCalData()));
    EXPECT_EQ(xmlOf(loaded.externalCalData()), xmlOf(defaults.externalCalData()));
    EXPECT_EQ(xmlOf(loaded.selfCalData()), xmlOf(defaults.selfCalData()));

    std::uint64_t first = 0, second = 0;
    // Only the blobs come with a fresh module: the date and digest sections hold no valid record,
    // so reading them throws instead of giving zeros.
    EXPECT_THROW(flash.readVerificationDate(first, second), qverr::Exception);
    EXPECT_THROW(flash.readPasswordDigest(), qverr::Exception);
}

TEST_F(SimulatedCalFlash, SectionsAreTheNineWindowsFrom0x20000) {
    for (std::uint32_t section = 0; section < 9; ++section) {
        flash.writeMiscInfo("section " + std::to_string(section));
        Bytes record(8);
        // Misc info is section 6, and 0x20000 + 6 * 0x10000 = 0x80000. The first 8 bytes are the
        // tag and the little-endian length, which stays 9 because "section " has 8 characters and
        // the number adds one digit.
        ASSERT_EQ(qvsim_readWindow(module.resource(), "calFlash", 0x80000, record.data(), 8), 0);
        EXPECT_EQ(record, (Bytes{0x77, 0x77, 0x77, 0x77, 9, 0, 0, 0}));
    }
    flash.writeSelfAdjustment(1, 2, 3.0);
    std::uint8_t tag = 0;
    // Self adjustment is section 8, the last one: 0x20000 + 8 * 0x10000 = 0xA0000.
    ASSERT_EQ(qvsim_readWindow(module.resource(), "calFlash", 0xA0000, &tag, 1), 0);
    EXPECT_EQ(tag, 0x99);
}

TEST_F(SimulatedCalFlash, ControlCallsEraseOrCorruptOneSection) {
    ASSERT_EQ(qvsim_corruptFlashSection(module.resource(), 0), 0);
    ASSERT_EQ(qvsim_eraseFlashSection(module.resource(), 2), 0);
    EXPECT_TRUE(flash.isFactoryBlobInvalid());
    // The self blob lies in section 1, between the two damaged ones, and must be left alone.
    EXPECT_FALSE(flash.isSelfBlobInvalid());
    EXPECT_TRUE(flash.isExternalBlobInvalid());
    // Sections count from 0 to 8, so 9 is the first number refused.
    EXPECT_EQ(qvsim_eraseFlashSection(module.resource(), 9), QVSIM_ERROR_INVALID_PARAMETER);

    // Survives in the image file, and a corrupted empty record breaks at its CRC.
    flash.writeMiscInfo("");
    ASSERT_EQ(qvsim_corruptFlashSection(module.resource(), 6), 0);
    module.recreate();
    proxy.close();
    nQVAPALS100::tStatus status;
    // The store keeps its reference to this proxy, so reopening the same object is enough for it
    // to reach the recreated module.
    proxy.open(module.devicePath().c_str(), status);
    EXPECT_TRUE(flash.isFactoryBlobInvalid());
    EXPECT_THROW(flash.getMiscInfoLength(), qverr::Exception);
}

} // namespace
