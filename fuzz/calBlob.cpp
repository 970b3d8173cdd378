// Calibration section blobs as the flash returns them: the input is read as each of the
// three sections. A blob that loads must save again (unless it holds a key marked not valid,
// which the save refuses naming it), and the saved blob must load to a section that saves
// to the same bytes. A section that loads is saved to XML and read back,
// equal: a backup of what the flash holds restores it (or the export refuses, naming a value
// XML cannot hold).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <boost/archive/archive_exception.hpp>

#include "calibration/iHsaiCalData/boost/archive/archiveHelpers.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "support/exception.h"

namespace {

using Bytes = std::span<const std::uint8_t>;
using garnelCalData::GarnelCalData;

Bytes bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <class Section>
void restoreFromXml(const Section& section, const garnelCalData::CalDataError& code) {
    std::string document;
    try {
        garnelCalData::saveObjectToXml(section, document);
    } catch (const qverr::Exception& e) {
        if (e.code() != static_cast<std::int32_t>(0xBFFA0010))
            std::abort();
        return;
    }
    try {
        Section again;
        garnelCalData::loadObjectFromXml(document, again, code);
        std::string second;
        garnelCalData::saveObjectToXml(again, second);
        if (second != document)
            std::abort();
    } catch (...) {
        std::abort();
    }
}

/// The one refusal a section that loads may meet when saved: a key read with its valid flag
/// false (no query reaches it), named in the payload.
bool namesKeyNotValid(const qverr::Exception& e) {
    const char* json = e.status.json;
    return e.code() == static_cast<std::int32_t>(0xBFFA9178) && json != nullptr &&
           std::strstr(json, "kUsageTypeParameterName") != nullptr &&
           std::strstr(json, "]/first/valid\"") != nullptr &&
           std::strstr(json, "section holds a key marked not valid") != nullptr;
}

template <class Load, class Save, class Part>
void attempt(Bytes input, Load&& load, Save&& save, Part&& part,
             const garnelCalData::CalDataError& code) {
    std::string blob;
    bool loaded = false;
    try {
        GarnelCalData cal = load(input);
        loaded = true;
        save(cal, blob);
    } catch (const qverr::Exception& e) {
        if (loaded && !namesKeyNotValid(e))
            std::abort();
        return;
    } catch (const boost::archive::archive_exception&) {
        if (loaded)
            std::abort();
        return;
    }
    // A blob of our own making: no exception is allowed from here on.
    GarnelCalData again = load(bytesOf(blob));
    std::string second;
    save(again, second);
    if (second != blob)
        std::abort();
    restoreFromXml(part(again), code);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, size);
    attempt(
        bytes, [](Bytes b) { return GarnelCalData(b, {}, {}); },
        [](GarnelCalData& c, std::string& out) { c.saveFactoryCalDataToBlob(out); },
        [](GarnelCalData& c) -> auto& { return c.factoryCalData(); },
        garnelCalData::kErrorFactorySectionUnreadable);
    attempt(
        bytes, [](Bytes b) { return GarnelCalData({}, b, {}); },
        [](GarnelCalData& c, std::string& out) { c.saveExternalCalDataToBlob(out); },
        [](GarnelCalData& c) -> auto& { return c.externalCalData(); },
        garnelCalData::kErrorExternalSectionUnreadable);
    attempt(
        bytes, [](Bytes b) { return GarnelCalData({}, {}, b); },
        [](GarnelCalData& c, std::string& out) { c.saveSelfCalDataToBlob(out); },
        [](GarnelCalData& c) -> auto& { return c.selfCalData(); },
        garnelCalData::kErrorSelfSectionUnreadable);
    return 0;
}
