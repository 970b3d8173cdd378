// Calibration XML documents: the input is read as each of the three sections. A document
// that loads must save again, and the saved document must load to a section that saves to
// the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <boost/archive/archive_exception.hpp>

#include "calibration/iHsaiCalData/boost/archive/archiveHelpers.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "support/exception.h"

namespace {

template <class Section>
void attempt(std::string_view document, const garnelCalData::CalDataError& code) {
    try {
        Section section;
        garnelCalData::loadObjectFromXml(document, section, code);
        std::string out;
        garnelCalData::saveObjectToXml(section, out);
        // A document of our own making: no exception is allowed from here on.
        try {
            Section again;
            garnelCalData::loadObjectFromXml(out, again, code);
            std::string second;
            garnelCalData::saveObjectToXml(again, second);
            if (second != out)
                std::abort();
        } catch (...) {
            std::abort();
        }
    } catch (const qverr::Exception&) {
    } catch (const boost::archive::archive_exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    attempt<garnelCalData::FactoryCalData>(document, garnelCalData::kErrorFactorySectionUnreadable);
    attempt<garnelCalData::ExternalCalData>(document,
                                            garnelCalData::kErrorExternalSectionUnreadable);
    attempt<garnelCalData::SelfCalData>(document, garnelCalData::kErrorSelfSectionUnreadable);
    return 0;
}
