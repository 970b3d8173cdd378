#include "calibration/iHsaiCalData/boost/archive/archiveHelpers.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <type_traits>
#include <vector>

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/stream.hpp>

#include "calibration/qvgarnelCalData/serialization/CalDataSerialization.h"
#include "support/files.h"
#include "support/forkAware.h"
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
// thread of the program built a stream would wait for it for ever. Documents are written and
// read through streams built before and kept. A prepare handler tops up a reserve of one
// stream of each kind before every fork, and holds nothing across it: a child takes the
// reserve when no kept stream is free there. The streams read and write numbers in the
// classic locale, whatever locale the program set.
using ReadStream = boost::iostreams::stream<boost::iostreams::array_source>;

template <class Stream> class KeptStreams {
public:
    std::unique_ptr<Stream> take() {
        {
            const std::lock_guard lock(mutex_);
            if (!free_->empty()) {
                std::unique_ptr<Stream> stream = std::move(free_->back());
                free_->pop_back();
                return stream;
            }
        }
        if (Stream* reserve = reserve_.exchange(nullptr))
            return std::unique_ptr<Stream>(reserve);
        return make();
    }

    void keep(std::unique_ptr<Stream> stream) noexcept {
        const std::lock_guard lock(mutex_);
        try {
            free_->push_back(std::move(stream));
        } catch (...) {
        }
    }

    void topUpReserve() noexcept {
        if (reserve_.load() != nullptr)
            return;
        try {
            std::unique_ptr<Stream> stream = make();
            Stream* none = nullptr;
            if (reserve_.compare_exchange_strong(none, stream.get()))
                stream.release();
        } catch (...) {
        }
    }

private:
    static std::unique_ptr<Stream> make() {
        auto stream = std::make_unique<Stream>();
        stream->imbue(std::locale::classic());
        return stream;
    }
    // The list a thread of the parent was changing is left to it.
    static void adopt(void* kept, bool heldAtFork) noexcept {
        if (heldAtFork)
            static_cast<KeptStreams*>(kept)->free_ = new (std::nothrow) Streams;
    }

    using Streams = std::vector<std::unique_ptr<Stream>>;
    qvsupport::ForkAwareMutex mutex_{&adopt, this};
    Streams* free_ = new Streams;
    std::atomic<Stream*> reserve_{nullptr};
};

// Never destroyed: a call may still read a document while the process exits.
KeptStreams<std::ostringstream>& gWriteStreams = *new KeptStreams<std::ostringstream>;
KeptStreams<ReadStream>& gReadStreams = *new KeptStreams<ReadStream>;

void topUpReservesForFork() noexcept {
    gWriteStreams.topUpReserve();
    gReadStreams.topUpReserve();
}

// Registered while the library loads, before anything can fork past it.
const int gStreamsForkHandler = pthread_atfork(&topUpReservesForFork, nullptr, nullptr);

/// A kept stream for one document, kept again when done with.
template <class Stream> class DocumentStream {
public:
    explicit DocumentStream(KeptStreams<Stream>& kept) : kept_(kept), stream_(kept.take()) {
        static_cast<void>(gStreamsForkHandler);
    }
    ~DocumentStream() {
        if constexpr (std::is_same_v<Stream, ReadStream>) {
            if (stream_->is_open())
                stream_->close();
        } else {
            // The document's buffer goes with the moved-from text.
            stream_->str(std::string());
        }
        stream_->clear();
        kept_.keep(std::move(stream_));
    }
    DocumentStream(const DocumentStream&) = delete;
    DocumentStream& operator=(const DocumentStream&) = delete;

    Stream& get() { return *stream_; }

private:
    KeptStreams<Stream>& kept_;
    std::unique_ptr<Stream> stream_;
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
    DocumentStream<std::ostringstream> stream(gWriteStreams);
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
    DocumentStream<ReadStream> stream(gReadStreams);
    ReadStream& is = stream.get();
    is.open(boost::iostreams::array_source(input.data(), input.size()));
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
