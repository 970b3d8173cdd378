// Calibration XML documents: the input is read as each of the three sections. A document
// that loads must save again, and the saved document must load to a section that saves to
// the same text. Then one integer element of the saved document, chosen by the input, is
// set to a negative number and to one past the largest its field holds: both documents
// must be refused, nothing wraps or is cut to fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "calibration/iHsaiCalData/boost/archive/archiveHelpers.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "support/exception.h"

namespace {

/// The integer elements of a document as this driver writes it, with the texts just out of
/// their range: below it and above it. Keys hold channel and ADC cores 0 or 1 only; "gain"
/// and "offset" written as integers are the ADC's 16- and 8-bit fields, "first" and "second"
/// written as integers those of a reserved field.
struct IntegerField {
    std::string_view name;
    const char* below;
    const char* above;
};
const IntegerField kIntegerFields[] = {
    {"deviceCalSectionSignature", "-1", "4294967296"},
    {"deviceVersion", "-1", "4294967296"},
    {"deviceOldestCompatibleDriver", "-1", "4294967296"},
    {"channel", "-1", "2"},
    {"adcCores", "-1", "2"},
    {"impedance", "-1", "4294967296"},
    {"bandwidth", "-1", "4294967296"},
    {"coupling", "-1", "4294967296"},
    {"verticalRange", "-1", "4294967296"},
    {"inputAttenuation", "-1", "4294967296"},
    {"timeMsb", "-1", "18446744073709551616"},
    {"timeLsb", "-1", "18446744073709551616"},
    {"gain", "-1", "65536"},
    {"offset", "-1", "256"},
    {"bw", "-1", "256"},
    {"dacCode", "-1", "65536"},
    {"timebaseOffset", "-1", "65536"},
    {"fifoCalSampleIndex", "-2147483649", "2147483648"},
    {"softwareLimitedMemorySizeInMegaBytes", "-2147483649", "2147483648"},
    {"first", "-1", "65536"},
    {"second", "-1", "4294967296"},
};

struct Element {
    const IntegerField* field;
    std::size_t at;     ///< first character of the value
    std::size_t length; ///< characters of the value
};

/// The elements of kIntegerFields whose value is written as an integer.
std::vector<Element> integerElements(const std::string& document) {
    std::vector<Element> found;
    for (const IntegerField& field : kIntegerFields) {
        const std::string open = "<" + std::string(field.name) + ">";
        for (auto at = document.find(open); at != std::string::npos;
             at = document.find(open, at + 1)) {
            const std::size_t value = at + open.size();
            std::size_t end = value;
            if (end < document.size() && document[end] == '-')
                ++end;
            while (end < document.size() && document[end] >= '0' && document[end] <= '9')
                ++end;
            if (end > value && document.compare(end, 2, "</") == 0)
                found.push_back({&field, value, end - value});
        }
    }
    return found;
}

template <class Section>
bool loads(std::string_view document, const garnelCalData::CalDataError& code) {
    try {
        Section section;
        garnelCalData::loadObjectFromXml(document, section, code);
        return true;
    } catch (const qverr::Exception&) {
    } catch (const boost::archive::archive_exception&) {
    }
    return false;
}

template <class Section>
void attempt(std::string_view document, const garnelCalData::CalDataError& code) {
    std::string out;
    try {
        Section section;
        garnelCalData::loadObjectFromXml(document, section, code);
        garnelCalData::saveObjectToXml(section, out);
    } catch (const qverr::Exception&) {
        return;
    } catch (const boost::archive::archive_exception&) {
        return;
    }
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
    const std::vector<Element> elements = integerElements(out);
    if (elements.empty())
        return;
    const Element& e = elements[std::hash<std::string_view>()(document) % elements.size()];
    for (const char* value : {e.field->below, e.field->above}) {
        std::string changed = out;
        changed.replace(e.at, e.length, value);
        if (loads<Section>(changed, code))
            std::abort();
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
