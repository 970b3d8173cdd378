// Calibration section blobs as the flash returns them: the input is read as each of the
// three sections. A blob that loads must save again, and the saved blob must load to a
// section that saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include <boost/archive/archive_exception.hpp>

#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "support/exception.h"

namespace {

using Bytes = std::span<const std::uint8_t>;

Bytes bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <class Load, class Save> void attempt(Bytes input, Load&& load, Save&& save) {
    std::string blob;
    try {
        garnelCalData::GarnelCalData cal = load(input);
        save(cal, blob);
    } catch (const qverr::Exception&) {
        return;
    } catch (const boost::archive::archive_exception&) {
        return;
    }
    // A blob of our own making: no exception is allowed from here on.
    garnelCalData::GarnelCalData again = load(bytesOf(blob));
    std::string second;
    save(again, second);
    if (second != blob)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using garnelCalData::GarnelCalData;
    const Bytes bytes(data, size);
    attempt(
        bytes, [](Bytes b) { return GarnelCalData(b, {}, {}); },
        [](GarnelCalData& c, std::string& out) { c.saveFactoryCalDataToBlob(out); });
    attempt(
        bytes, [](Bytes b) { return GarnelCalData({}, b, {}); },
        [](GarnelCalData& c, std::string& out) { c.saveExternalCalDataToBlob(out); });
    attempt(
        bytes, [](Bytes b) { return GarnelCalData({}, {}, b); },
        [](GarnelCalData& c, std::string& out) { c.saveSelfCalDataToBlob(out); });
    return 0;
}
