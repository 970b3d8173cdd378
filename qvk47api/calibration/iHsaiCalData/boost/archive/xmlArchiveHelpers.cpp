#include "calibration/iHsaiCalData/boost/archive/archiveHelpers.h"

#include <pthread.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>

#include "calibration/qvgarnelCalData/serialization/CalDataSerialization.h"
#include "support/files.h"
#include "support/forkHeldMutex.h"
#include "support/xlator/payloadWriter.h"

namespace garnelCalData {
namespace {

// The frame is written here rather than by the archive: stored documents name library
// version 15 whatever the installed library would write.
constexpr const char* kDocumentStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!DOCTYPE boost_serialization>\n"
    "<boost_serialization signature=\"serialization::archive\" version=\"15\">\n";
constexpr const char* kDocumentEnd = "</boost_serialization>\n";

constexpr const char* kFile = "calibration/iHsaiCalData/boost/archive/xmlArchiveHelpers";

/// Far above any section's document; a larger file is refused before it is read whole.
constexpr std::size_t kLargestDocument = std::size_t{16} << 20;

// The standard exception of the archive library that a file error used to be, with the
// cause the library's text leaves out.
[[noreturn]] void raiseFileError(boost::archive::archive_exception::exception_code code,
                                 const std::string& fileName, int error) {
    const boost::archive::archive_exception cause(code, fileName.c_str());
    qverr::Exception e;
    qvxlator::PayloadWriter::raise(&e.status, kErrorFileAccess.code,
                                   GARNELCALDATA_SITE(kFile, kErrorFileAccess))
        .string("std_exception_what", cause.what())
        .errnoError(error);
    throw e;
}

// A document larger than the reader takes: the output-stream error with EFBIG, the
// document's size and the largest the reader takes.
[[noreturn]] void raiseDocumentTooLarge(const std::string& fileName, std::size_t size) {
    const boost::archive::archive_exception cause(
        boost::archive::archive_exception::output_stream_error, fileName.c_str());
    qverr::Exception e;
    qvxlator::PayloadWriter::raise(&e.status, kErrorFileAccess.code,
                                   GARNELCALDATA_SITE(kFile, kErrorFileAccess))
        .string("std_exception_what", cause.what())
        .errnoError(EFBIG);
    (void)qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &e.status)
        .addUsageUint64(qverr::kUsageTypeInvalidValue, size)
        .addUsageUint64(qverr::kUsageTypeMaxValue, kLargestDocument);
    throw e;
}

// The reader compares end-tag names with the expected names for as many characters as the
// tag has (CalDataSerialization.h, ElementName): longer tags must not reach it. Names end at
// '>' or white space.
bool endTagsFit(std::string_view document) {
    for (auto at = document.find("</"); at != std::string_view::npos;
         at = document.find("</", at + 2)) {
        std::size_t length = 0;
        for (auto i = at + 2; i < document.size(); ++i) {
            const char c = document[i];
            if (c == '>' || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                break;
            if (++length > archive::kLongestTagName)
                return false;
        }
    }
    return true;
}

// Building a stream copies the program's global locale under a lock of the C++ library's
// that a fork does not reset, once the program has set one: a child forked while another
// thread of the program built a stream would wait for it for ever. Documents are written into
// streams built before and kept; a prepare handler keeps one free for the forking thread
// across every fork (it enters the kept streams' mutex freely, in the child too). The streams
// write numbers in the classic locale, whatever locale the program set.
qvsupport::ForkHeldMutex gStreamsMutex;
std::vector<std::unique_ptr<std::ostringstream>>* const gFreeStreams =
    new std::vector<std::unique_ptr<std::ostringstream>>;

std::unique_ptr<std::ostringstream> newDocumentStream() {
    auto stream = std::make_unique<std::ostringstream>();
    stream->imbue(std::locale::classic());
    return stream;
}

void keepAStreamAcrossFork() noexcept {
    gStreamsMutex.lock();
    if (gFreeStreams->empty()) {
        try {
            gFreeStreams->push_back(newDocumentStream());
        } catch (...) {
        }
    }
}

void releaseStreamsAfterFork() noexcept { gStreamsMutex.unlock(); }

// Registered while the library loads, before anything can fork past it.
const int gStreamsForkHandler =
    pthread_atfork(&keepAStreamAcrossFork, &releaseStreamsAfterFork, &releaseStreamsAfterFork);

/// A kept stream, empty, for one document; kept again when done with.
class DocumentStream {
public:
    DocumentStream() {
        static_cast<void>(gStreamsForkHandler);
        {
            const std::lock_guard lock(gStreamsMutex);
            if (!gFreeStreams->empty()) {
                stream_ = std::move(gFreeStreams->back());
                gFreeStreams->pop_back();
            }
        }
        if (!stream_)
            stream_ = newDocumentStream();
    }
    ~DocumentStream() {
        // The document's buffer goes with the moved-from text.
        stream_->str(std::string());
        stream_->clear();
        const std::lock_guard lock(gStreamsMutex);
        try {
            gFreeStreams->push_back(std::move(stream_));
        } catch (...) {
        }
    }
    DocumentStream(const DocumentStream&) = delete;
    DocumentStream& operator=(const DocumentStream&) = delete;

    std::ostringstream& get() { return *stream_; }

private:
    std::unique_ptr<std::ostringstream> stream_;
};

} // namespace

namespace archive {

void raiseValueWithoutXmlForm(const SavePosition& position, const char* field, std::size_t index,
                              double value) {
    std::ostringstream name;
    name << positionName(position) << field;
    if (index != std::numeric_limits<std::size_t>::max())
        name << '[' << index << ']';
    const char* text = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    raiseCalDataError(kErrorValueWithoutXmlForm,
                      GARNELCALDATA_SITE(kFile, kErrorValueWithoutXmlForm),
                      [&](const qverr::ErrorPayload& p) {
                          return p.addUsageString(qverr::kUsageTypeParameterName, name.str())
                              .addUsageString(qverr::kUsageTypeInvalidValue, text);
                      });
}

} // namespace archive

template <class Section> void saveObjectToXml(const Section& object, std::string& out) {
    DocumentStream stream;
    std::ostringstream& os = stream.get();
    os << kDocumentStart;
    {
        boost::archive::xml_oarchive oa(os, boost::archive::no_header);
        oa << CAL_NVP("data", object);
    }
    os << kDocumentEnd;
    out += os.str();
}

template <class Section>
void saveObjectToXmlFile(const Section& object, const std::string& fileName) {
    std::string document;
    saveObjectToXml(object, document);
    // What the reader would refuse is not written: an existing file stays.
    if (document.size() > kLargestDocument)
        raiseDocumentTooLarge(fileName, document.size());
    // Replaced whole: a failed write leaves the previous document as it was.
    if (const int error = qvsupport::replaceFile(fileName, document))
        raiseFileError(boost::archive::archive_exception::output_stream_error, fileName, error);
}

template <class Section>
void loadObjectFromXml(std::string_view document, Section& object, const CalDataError& errorCode) {
    // The reading archive looks for the closing root tag when it is destroyed and throws
    // from its destructor when the input ends first. A closing tag behind the document gives
    // that search an end: the document's own tag is found first where it has one, and a
    // document without it is read all the same.
    if (!endTagsFit(document))
        raiseInvalidCalibrationData(errorCode);
    std::string input;
    input.reserve(document.size() + std::strlen(kDocumentEnd));
    input.append(document).append(kDocumentEnd);
    boost::iostreams::stream<boost::iostreams::array_source> is(input.data(), input.size());
    // Numbers as the writer wrote them.
    is.imbue(std::locale::classic());
    // Declaration, doctype and root tag: their errors are the archive library's.
    boost::archive::xml_iarchive ia(is);
    ia.template get_helper<archive::InputLimit>(&archive::kInputLimitKey).source = is.rdbuf();
    try {
        ia >> CAL_NVP("data", object);
    } catch (const boost::archive::archive_exception&) {
        raiseInvalidCalibrationData(errorCode);
    }
}

template <class Section>
void loadObjectFromXmlFile(const std::string& fileName, Section& object,
                           const CalDataError& errorCode) {
    // Only a regular file, read without blocking: a FIFO or a device cannot hold the
    // caller, an endless one cannot fill the memory.
    std::string document;
    if (const int error = qvsupport::readRegularFile(fileName, kLargestDocument, document))
        raiseFileError(boost::archive::archive_exception::input_stream_error, fileName, error);
    loadObjectFromXml(document, object, errorCode);
}

#define GARNELCALDATA_XML_ARCHIVES(Section)                                                        \
    template void saveObjectToXml<Section>(const Section&, std::string&);                          \
    template void saveObjectToXmlFile<Section>(const Section&, const std::string&);                \
    template void loadObjectFromXml<Section>(std::string_view, Section&, const CalDataError&);     \
    template void loadObjectFromXmlFile<Section>(const std::string&, Section&, const CalDataError&);
GARNELCALDATA_XML_ARCHIVES(FactoryCalData)
GARNELCALDATA_XML_ARCHIVES(ExternalCalData)
GARNELCALDATA_XML_ARCHIVES(SelfCalData)

} // namespace garnelCalData
