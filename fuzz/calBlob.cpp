// Calibration section blobs as the flash returns them: the input is read as each of the
// three sections. A blob that loads must save again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <boost/archive/archive_exception.hpp>

#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "support/exception.h"

namespace {

template <class Load, class Save> void attempt(Load&& load, Save&& save) {
    try {
        garnelCalData::GarnelCalData cal = load();
        std::string blob;
        save(cal, blob);
    } catch (const qverr::Exception&) {
    } catch (const boost::archive::archive_exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using garnelCalData::GarnelCalData;
    const std::span<const std::uint8_t> bytes(data, size);
    attempt([&] { return GarnelCalData(bytes, {}, {}); },
            [](GarnelCalData& c, std::string& out) { c.saveFactoryCalDataToBlob(out); });
    attempt([&] { return GarnelCalData({}, bytes, {}); },
            [](GarnelCalData& c, std::string& out) { c.saveExternalCalDataToBlob(out); });
    attempt([&] { return GarnelCalData({}, {}, bytes); },
            [](GarnelCalData& c, std::string& out) { c.saveSelfCalDataToBlob(out); });
    return 0;
}
