// The calibration flash as a module could hold it: nine in-memory windows built from the
// input, read through every reader of the store, loaded in every load mode and saved back.
//
// Input: one header byte, then for each window in store order a chunk of a little-endian
// 16-bit length and that many bytes (a short input leaves the rest empty). Window i gets
// its chunk framed as a record of its section with a valid CRC when bit i % 8 of the header
// is set, else the chunk's bytes as they stand; the rest of each window is erased (0xFF).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "calibration/garnelNonvolatileMap/Crc32.h"
#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/CalDataLoader.h"
#include "support/deviceWindow.h"
#include "support/exception.h"

namespace {

using garnelNonvolatileMap::GarnelCalFlash;

class MemoryWindow : public devicewindow::DeviceWindow {
public:
    MemoryWindow() : bytes_(GarnelCalFlash::kWindowSize, 0xFF) {}
    std::uint8_t* data() { return bytes_.data(); }

    void read(std::uint64_t offset, std::uint64_t count, void* destination,
              nQVAPALS100::tStatus& status) override {
        if (fits(offset, count, status))
            std::memcpy(destination, bytes_.data() + offset, count);
    }
    void write(const void* source, std::uint64_t offset, std::uint64_t count,
               nQVAPALS100::tStatus& status) override {
        if (fits(offset, count, status))
            std::memcpy(bytes_.data() + offset, source, count);
    }
    void fill(std::uint64_t offset, std::uint64_t count, std::uint8_t value,
              nQVAPALS100::tStatus& status) override {
        if (fits(offset, count, status))
            std::memset(bytes_.data() + offset, value, count);
    }
    void readBlock(std::uint64_t offset, std::uint64_t count, void* destination,
                   nQVAPALS100::tStatus& status) override {
        read(offset, count, destination, status);
    }
    void writeBlock(const void* source, std::uint64_t offset, std::uint64_t count, std::uint8_t,
                    nQVAPALS100::tStatus& status) override {
        write(source, offset, count, status);
    }
    void rangeOperation(std::uint64_t offset, std::uint64_t count,
                        nQVAPALS100::tStatus& status) override {
        fits(offset, count, status);
    }
    std::uint64_t getSize() const override { return bytes_.size(); }

private:
    bool fits(std::uint64_t offset, std::uint64_t count, nQVAPALS100::tStatus& status) const {
        if (status.isFatal())
            return false;
        if (offset > bytes_.size() || count > bytes_.size() - offset) {
            status.setCode(-240015, "calFlash", "fuzz/calFlash", __LINE__);
            return false;
        }
        return true;
    }

    std::vector<std::uint8_t> bytes_;
};

void putLittleEndian(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A thrown error of the store or the archives is a normal outcome; anything else is not.
template <class Call> void attempt(Call&& call) {
    try {
        call();
    } catch (const qverr::Exception&) {
    } catch (const boost::archive::archive_exception&) {
    }
}

void readEverything(GarnelCalFlash& flash) {
    std::vector<std::uint8_t> buffer(GarnelCalFlash::kWindowSize);
    const auto blob = [&](bool (GarnelCalFlash::*invalid)(), std::uint32_t (GarnelCalFlash::*length)(),
                          std::uint32_t (GarnelCalFlash::*read)(void*, std::uint32_t)) {
        (void)(flash.*invalid)();
        attempt([&] { (void)(flash.*length)(); });
        attempt([&] { (void)(flash.*read)(buffer.data(), 65524); });
    };
    blob(&GarnelCalFlash::isFactoryBlobInvalid, &GarnelCalFlash::getFactoryBlobLength,
         &GarnelCalFlash::readFactoryBlob);
    blob(&GarnelCalFlash::isSelfBlobInvalid, &GarnelCalFlash::getSelfBlobLength,
         &GarnelCalFlash::readSelfBlob);
    blob(&GarnelCalFlash::isExternalBlobInvalid, &GarnelCalFlash::getExternalBlobLength,
         &GarnelCalFlash::readExternalBlob);
    std::uint64_t first = 0, second = 0;
    double temperature = 0;
    attempt([&] { flash.readVerificationDate(first, second); });
    attempt([&] { flash.readCalibrationDueDate(first, second); });
    attempt([&] { (void)flash.readPasswordDigest(); });
    attempt([&] { (void)flash.getMiscInfoLength(); });
    attempt([&] { (void)flash.readMiscInfo(); });
    attempt([&] { flash.readExternalAdjustment(first, second, temperature); });
    attempt([&] { flash.readSelfAdjustment(first, second, temperature); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t framed = data[0];
    std::size_t at = 1;
    GarnelCalFlash::Windows windows;
    for (std::size_t i = 0; i < GarnelCalFlash::kSections; ++i) {
        std::size_t length = 0;
        if (size - at >= 2) {
            length = std::min<std::size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
            at += 2;
        }
        const std::uint8_t* chunk = data + at;
        at += length;
        auto window = std::make_unique<MemoryWindow>();
        std::uint8_t* bytes = window->data();
        if ((framed >> (i % 8)) & 1) {
            length = std::min<std::size_t>(length, GarnelCalFlash::kWindowSize - 12);
            putLittleEndian(bytes, GarnelCalFlash::kTags[i]);
            putLittleEndian(bytes + 4, static_cast<std::uint32_t>(length));
            if (length != 0)
                std::memcpy(bytes + 8, chunk, length);
            putLittleEndian(bytes + 8 + length,
                            garnelNonvolatileMap::crc32(bytes, 8 + length));
        } else if (length != 0) {
            std::memcpy(bytes, chunk, length);
        }
        windows[i] = std::move(window);
    }
    GarnelCalFlash flash(std::move(windows));
    readEverything(flash);
    for (std::uint16_t mode = 0; mode <= 5; ++mode) {
        attempt([&] {
            const auto cal = qvK47API::loadCalData(flash, mode);
            // What was loaded saves again, and the flash takes it.
            std::string blob;
            cal->saveFactoryCalDataToBlob(blob);
            flash.writeFactoryBlob(blob.data(), static_cast<std::uint32_t>(blob.size()));
            blob.clear();
            cal->saveExternalCalDataToBlob(blob);
            blob.clear();
            cal->saveSelfCalDataToBlob(blob);
        });
    }
    return 0;
}
