/*
 * Runs the calibration store over nine in-memory windows and checks both what callers get back and
 * the exact bytes and transfers underneath. A store call becomes a tagged, length-prefixed,
 * CRC-closed record at the start of its section's window, and a write is followed by a read of the
 * whole window to confirm it. The fixture keeps pointers to the windows it hands over, so tests
 * can inspect bytes, damage them, or make transfers fail or keep only part of a write. Damaged or
 * missing records, bad arguments and window failures must each surface as their own kind of error.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CalDataTestSupport.h"
#include "MemoryDeviceWindow.h"
#include "calibration/garnelNonvolatileMap/Block.h"
#include "calibration/garnelNonvolatileMap/Crc32.h"
#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"

namespace {

using caldata_test::MemoryWindow;
using garnelNonvolatileMap::Block;
using garnelNonvolatileMap::GarnelCalFlash;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWindow = 0x10000;
// The 65536-byte window less 12 bytes of overhead: 4 for the tag, 4 for the length and 4 for the
// CRC.
constexpr std::uint32_t kCapacity = 65524;

void expectCorrupt(const std::function<void()>& f, const std::string& what = "") {
    caldata_test::expectPlainError(f, 0xBFFA9174, "qvmxl::kErrorCorruptNonvolatileMemory", what);
}

void expectSoftwareFault(const std::function<void()>& f, const std::string& what = "") {
    caldata_test::expectPlainError(f, 0xBFFA9178, "qvmxl::kErrorSoftwareFault", what);
}

class CalFlash : public ::testing::Test {
protected:
    CalFlash() {
        GarnelCalFlash::Windows owned;
        for (std::size_t i = 0; i < owned.size(); ++i) {
            auto window = std::make_unique<MemoryWindow>(kWindow);
            // Ownership moves to the store in the next step, but moving a unique_ptr does not move
            // the window itself, so this raw pointer stays good for as long as the store lives.
            windows[i] = window.get();
            owned[i] = std::move(window);
        }
        flash = std::make_unique<GarnelCalFlash>(std::move(owned));
    }

    // Copies the first bytes of a section's window. The size is not checked, so it must not exceed
    // the window.
    Bytes record(std::size_t section, std::size_t size) const {
        return Bytes(windows[section]->bytes.begin(), windows[section]->bytes.begin() + size);
    }

    std::array<MemoryWindow*, 9> windows{};
    std::unique_ptr<GarnelCalFlash> flash;
};

TEST(Crc32, IsTheCrcOfIeee8023) {
    // The customary check value of CRC-32: the nine ASCII digits must give 0xCBF43926.
    EXPECT_EQ(garnelNonvolatileMap::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(garnelNonvolatileMap::crc32("", 0), 0u);
}

TEST_F(CalFlash, ARecordIsTagLengthPayloadAndCrcWrittenInOneWindowWriteAndReadBack) {
    flash->writeMiscInfo("abc");
    // Tag in bytes 0 to 3, little-endian length 3 in 4 to 7, "abc" in 8 to 10, CRC in 11 to 14.
    // Byte 15 is past the record and still erased.
    EXPECT_EQ(record(6, 16), (Bytes{0x77, 0x77, 0x77, 0x77, 0x03, 0x00, 0x00, 0x00, 0x61, 0x62,
                                    0x63, 0xA5, 0xDC, 0xD1, 0x61, 0xFF}));
    // The write covers just the record, 4 + 4 + 3 + 4 = 15 bytes, while the read that confirms it
    // takes the whole window.
    EXPECT_EQ(windows[6]->log,
              (std::vector<std::string>{"writeBlock 0 15 mode 0", "readBlock 0 65536"}));
    EXPECT_EQ(flash->readMiscInfo(), "abc");
    EXPECT_EQ(flash->getMiscInfoLength(), 3u);
    // Every query reads the whole window.
    EXPECT_EQ(windows[6]->log.back(), "readBlock 0 65536");
}

TEST_F(CalFlash, ABlobFillsTheCapacityAndNoMore) {
    Bytes blob(kCapacity);
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<std::uint8_t>(i * 7);
    flash->writeFactoryBlob(blob.data(), kCapacity);
    EXPECT_FALSE(flash->isFactoryBlobInvalid());
    ASSERT_EQ(flash->getFactoryBlobLength(), kCapacity);
    Bytes back(kCapacity);
    EXPECT_EQ(flash->readFactoryBlob(back.data(), kCapacity), kCapacity);
    EXPECT_EQ(back, blob);

    const Bytes before = windows[0]->bytes;
    // Bytes and transfer count are noted here to show that the refused factory calls below are
    // turned down before window 0 is touched, even for reading.
    const std::size_t transfers = windows[0]->log.size();
    Bytes larger(kCapacity + 1, 0x5A);
    expectSoftwareFault([&] { flash->writeFactoryBlob(larger.data(), kCapacity + 1); });
    // A null source is refused even with length 0, so an empty blob cannot be written this way.
    expectSoftwareFault([&] { flash->writeSelfBlob(nullptr, 0); }, "null source");
    expectSoftwareFault([&] { flash->readFactoryBlob(back.data(), kCapacity + 1); });
    expectSoftwareFault([&] { flash->readFactoryBlob(nullptr, 1); }, "null destination");
    EXPECT_EQ(windows[0]->bytes, before);
    EXPECT_EQ(windows[0]->log.size(), transfers);
}

TEST_F(CalFlash, AnyChangedByteOfTheRecordInvalidatesItAndBytesAfterItDoNot) {
    const Bytes payload{1, 2, 3, 4, 5};
    flash->writeExternalBlob(payload.data(), 5);
    const Bytes good = windows[2]->bytes;
    // The record is 4 + 4 + 5 + 4 = 17 bytes, so offsets 0 to 16 must each break it, and the three
    // after it, 17 to 19, must not.
    for (std::size_t at = 0; at < 17 + 3; ++at) {
        windows[2]->bytes = good;
        windows[2]->bytes[at] ^= 0x01;
        EXPECT_EQ(flash->isExternalBlobInvalid(), at < 17) << "byte " << at;
    }
    windows[2]->bytes = good;
    windows[2]->bytes[kWindow - 1] = 0;
    EXPECT_EQ(flash->getExternalBlobLength(), 5u);

    // The read copies what is asked for, whatever the stored length, and returns the length.
    Bytes back(8, 0xEE);
    EXPECT_EQ(flash->readExternalBlob(back.data(), 8), 5u);
    // The payload sits at offsets 8 to 12. Asking for 8 bytes therefore also returns offsets 13 to
    // 15, the first three CRC bytes, so callers must go by the returned length and not by the
    // buffer size.
    EXPECT_EQ(back, (Bytes{1, 2, 3, 4, 5, good[13], good[14], good[15]}));
}

TEST_F(CalFlash, ErasedForeignOrDamagedSectionsReadAsInvalid) {
    EXPECT_TRUE(flash->isSelfBlobInvalid());
    Bytes buffer(16);
    expectCorrupt([&] { flash->getSelfBlobLength(); }, "erased length");
    expectCorrupt([&] { flash->readSelfBlob(buffer.data(), 16); }, "erased blob");
    std::uint64_t a = 1, b = 2;
    double t = 3;
    expectCorrupt([&] { flash->readVerificationDate(a, b); }, "erased date");
    expectCorrupt([&] { flash->readSelfAdjustment(a, b, t); }, "erased adjustment");
    expectCorrupt([&] { flash->readMiscInfo(); }, "erased misc info");
    expectCorrupt([&] { flash->readPasswordDigest(); }, "erased digest");
    // The failed reads must not have written to the caller's variables, which still add up to 1 +
    // 2.
    EXPECT_EQ(a + b, 3u);
    EXPECT_EQ(t, 3.0);

    // A record copied from the verification date's section into the due date's.
    flash->writeVerificationDate(10, 20);
    // The copied record is intact, CRC included, and would be valid in its own section; the tag
    // alone gives it away.
    windows[4]->bytes = windows[3]->bytes;
    expectCorrupt([&] { flash->readCalibrationDueDate(a, b); }, "foreign tag");
}

TEST_F(CalFlash, DatesAndAdjustmentsKeepTheCallersOrderAndRawTemperature) {
    flash->writeVerificationDate(0x0102030405060708ull, 0x1112131415161718ull);
    // Two 8-byte little-endian values follow the header, first argument first. The CRC comes after
    // these 24 bytes and is not compared here.
    EXPECT_EQ(record(3, 24),
              (Bytes{0x44, 0x44, 0x44, 0x44, 16,   0,    0,    0,    0x08, 0x07, 0x06, 0x05,
                     0x04, 0x03, 0x02, 0x01, 0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}));
    std::uint64_t first = 0, second = 0;
    flash->readVerificationDate(first, second);
    EXPECT_EQ(first, 0x0102030405060708ull);
    EXPECT_EQ(second, 0x1112131415161718ull);
    flash->writeCalibrationDueDate(5, 6);
    flash->readCalibrationDueDate(first, second);
    // Weighting the second value makes the order count: 5 + 60 = 65, whereas swapped values would
    // give 56.
    EXPECT_EQ(first + second * 10, 65u);

    flash->writeExternalAdjustment(1, 2, 23.5);
    flash->writeSelfAdjustment(3, 4, -40.25);
    double temperature = 0;
    flash->readExternalAdjustment(first, second, temperature);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(temperature, 23.5);
    double raw = 0;
    // The temperature follows the 8-byte header and two 8-byte values, hence offset 24. It is
    // stored as the plain bytes of the double, without scaling or rounding.
    std::memcpy(&raw, windows[8]->bytes.data() + 24, 8);
    EXPECT_EQ(raw, -40.25);
    flash->readSelfAdjustment(first, second, temperature);
    EXPECT_EQ(temperature, -40.25);
}

TEST_F(CalFlash, AShorterRecordLeavesTheOldBytesBehindItsCrc) {
    const Bytes long1000(1000, 0xAB);
    flash->writeFactoryBlob(long1000.data(), 1000);
    const Bytes short16(16, 0x01);
    flash->writeFactoryBlob(short16.data(), 16);
    EXPECT_EQ(flash->getFactoryBlobLength(), 16u);
    // The short record ends after 8 + 16 + 4 = 28 bytes, so byte 28 is the first one left from the
    // old payload. That payload ran from 8 to 1007 and its CRC to 1011, which leaves 1012 erased.
    EXPECT_EQ(windows[0]->bytes[28], 0xAB);
    EXPECT_EQ(windows[0]->bytes[1007], 0xAB);
    EXPECT_EQ(windows[0]->bytes[1012], 0xFF);
}

TEST_F(CalFlash, MiscInfoKeepsItsBytesAndMayBeEmpty) {
    flash->writeMiscInfo("");
    EXPECT_EQ(flash->getMiscInfoLength(), 0u);
    EXPECT_EQ(flash->readMiscInfo(), "");
    // The explicit length is needed, since building the string from the literal alone would stop
    // at the zero byte and keep only "a".
    const std::string withZero("a\0b", 3);
    flash->writeMiscInfo(withZero);
    EXPECT_EQ(flash->readMiscInfo(), withZero);
}

TEST_F(CalFlash, PasswordDigestIsSha256AndMustBe32Bytes) {
    // SHA-256 of no bytes (FIPS 180-4 test vector).
    const GarnelCalFlash::Digest empty{0xe3, 0xb0, 0xc4, 0x42, 0x98, 0xfc, 0x1c, 0x14,
                                       0x9a, 0xfb, 0xf4, 0xc8, 0x99, 0x6f, 0xb9, 0x24,
                                       0x27, 0xae, 0x41, 0xe4, 0x64, 0x9b, 0x93, 0x4c,
                                       0xa4, 0x95, 0x99, 0x1b, 0x78, 0x52, 0xb8, 0x55};
    EXPECT_EQ(GarnelCalFlash::hashPassword(""), empty);
    // Hashing is pure computation and must not touch any window; storing the digest is a separate
    // call.
    for (MemoryWindow* w : windows)
        EXPECT_TRUE(w->log.empty());

    const GarnelCalFlash::Digest digest = GarnelCalFlash::hashPassword("secret");
    flash->writePasswordDigest(digest);
    EXPECT_EQ(flash->readPasswordDigest(), digest);

    // A valid record of 16 bytes is no digest.
    Block section6(*windows[5], 0x66666666);
    section6.write(digest.data(), 16);
    EXPECT_FALSE(section6.isInvalid());
    expectCorrupt([&] { flash->readPasswordDigest(); });
}

TEST_F(CalFlash, EraseAllEmptiesEveryWindowInStoreOrder) {
    const Bytes payload{9, 9};
    flash->writeFactoryBlob(payload.data(), 2);
    flash->writeSelfBlob(payload.data(), 2);
    flash->writeExternalBlob(payload.data(), 2);
    flash->writeVerificationDate(1, 2);
    flash->writeCalibrationDueDate(1, 2);
    flash->writePasswordDigest(GarnelCalFlash::hashPassword("x"));
    flash->writeMiscInfo("m");
    flash->writeExternalAdjustment(1, 2, 3);
    flash->writeSelfAdjustment(1, 2, 3);
    // The setup writes were logged too, so the logs are emptied to leave only what the erase does.
    for (MemoryWindow* w : windows)
        w->log.clear();
    flash->eraseAll();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Each section is erased by one write of 0xFF over the full window, old bytes behind the
        // record included, and then read back like any other write.
        EXPECT_EQ(windows[i]->log,
                  (std::vector<std::string>{"writeBlock 0 65536 mode 0", "readBlock 0 65536"}))
            << i;
        EXPECT_EQ(windows[i]->bytes, Bytes(kWindow, 0xFF)) << i;
    }
    EXPECT_TRUE(flash->isFactoryBlobInvalid());
    EXPECT_TRUE(flash->isSelfBlobInvalid());
    EXPECT_TRUE(flash->isExternalBlobInvalid());
    expectCorrupt([&] { flash->readPasswordDigest(); });
}

TEST_F(CalFlash, WindowFailuresAreRaisedAsTheirPlatformStatus) {
    windows[1]->failCode = -52006;
    try {
        // A failed transfer must throw and not return true: "invalid" is an answer about the
        // stored bytes, which were never obtained. The window's own code comes through unchanged.
        flash->isSelfBlobInvalid();
        ADD_FAILURE() << "no failure raised";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), -52006);
    }
    const Bytes payload{1};
    EXPECT_THROW(flash->writeSelfBlob(payload.data(), 1), qverr::Exception);
    EXPECT_EQ(windows[1]->bytes, Bytes(kWindow, 0xFF));
}

// A flash that answers a write as done but keeps other bytes (write-protected, or torn part
// way): the read-back reports it. A protected section keeps its old record; a torn one is no
// valid record, never a wrong one; the next whole write makes it valid again.
TEST_F(CalFlash, AWriteTheFlashDidNotKeepIsAnError) {
    // The code is the same as for reading a corrupt record, so only the header text tells a write
    // that did not hold from a record found damaged later.
    const auto expectNotKept = [](const std::function<void()>& f, const std::string& what) {
        const caldata_test::Failure failure = caldata_test::failureOf(f);
        EXPECT_EQ(failure.code, static_cast<std::int32_t>(0xBFFA9174)) << what;
        EXPECT_EQ(failure.constant, "qvmxl::kErrorCorruptNonvolatileMemory") << what;
        EXPECT_EQ(failure.orderedData,
                  R"([{"type":"header","usage":"Written calibration record did not read back"}])")
            << what;
    };
    flash->writeVerificationDate(1, 2);
    const Bytes dated = windows[3]->bytes;
    // With a limit of 0 the window reports success but keeps none of the bytes, so only the
    // read-back can notice.
    windows[3]->writeLimit = 0;
    expectNotKept([&] { flash->writeVerificationDate(3, 4); }, "protected date");
    expectNotKept([&] { flash->eraseAll(); }, "protected erase");
    EXPECT_EQ(windows[3]->bytes, dated);
    std::uint64_t first = 0, second = 0;
    flash->readVerificationDate(first, second);
    EXPECT_EQ(first + second, 3u);

    // Torn after the tag (the old record stands), the length, all but the CRC's last byte.
    const Bytes blob(300, 0x5C);
    flash->writeFactoryBlob(blob.data(), 300);
    const Bytes other(200, 0xC5);
    // The new record is 8 + 200 + 4 = 212 bytes. Keeping 4 rewrites only the identical tag, so the
    // old record stays valid. Keeping 8 puts length 200 in front of the old payload, where the CRC
    // no longer matches. Keeping 211 leaves an old byte, 0x5C, as the last CRC byte.
    for (const std::uint64_t kept : {std::uint64_t{4}, std::uint64_t{8}, std::uint64_t{211}}) {
        windows[0]->writeLimit = kept;
        expectNotKept([&] { flash->writeFactoryBlob(other.data(), 200); },
                      "torn after " + std::to_string(kept));
        EXPECT_EQ(flash->isFactoryBlobInvalid(), kept != 4) << kept;
        // Lifting the limit and writing the 300-byte blob again gives each round the same starting
        // record, and the last round leaves it for the final check.
        windows[0]->writeLimit = UINT64_MAX;
        flash->writeFactoryBlob(blob.data(), 300);
    }
    Bytes back(300);
    EXPECT_EQ(flash->readFactoryBlob(back.data(), 300), 300u);
    EXPECT_EQ(back, blob);
}

TEST(CalFlashBlock, AWindowSmallerThanTheRecordOverheadIsRefused) {
    MemoryWindow tiny(11);
    expectSoftwareFault([&] { Block(tiny, 0x11111111); });
    // Twelve bytes are just the overhead, so the capacity is 0, yet an empty record still fits and
    // reads as valid.
    MemoryWindow smallest(12);
    Block block(smallest, 0x11111111);
    EXPECT_EQ(block.capacity(), 0u);
    block.write("", 0);
    EXPECT_FALSE(block.isInvalid());
}

} // namespace
