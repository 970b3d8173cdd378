// One import or export per call over a session of the stand-in engine: the
// caller's buffer, configuration files, and what a failed call leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>

#include "helpers/PayloadJson.h"
#include "impexp/file/TextFileReader.h"
#include "impexp/file/TextFileWriter.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
#include "impexp/importexport/ImporterExporter.h"
#include "impexp/importexport/JSONStringParser.h"
#include "ivi_standin.h"
#include "miivi/iviwrapper/IviWrapper.h"
#include "tests/fakeplugin/FakeDesiredValues.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

// The documents below spell these identifiers as plain numbers, for instance 1250003 for
// kImpCoupling, and use 1250999 for one that is not registered. A changed constant has to be
// changed there too.
constexpr ViAttr kImpCoupling = 1250003; // Int32
constexpr ViAttr kImpRange = 1250001;    // Real64 per channel
constexpr ViAttr kImpEnabled = 1250005;  // Boolean
constexpr ViAttr kImpGuarded = 1250004;  // Int32, 0 always taken
constexpr std::int32_t kImpModel = 30466;

/// While set, kImpGuarded takes no value but 0.
bool g_refuseGuarded = false;

// The write callback of kImpGuarded is a plain function, so its switch has to be a global. With
// the switch on, 5 gives IVI_ERROR_INVALID_VALUE, and 0, the registered default, still succeeds.
ViStatus writeGuarded(ViSession, ViSession, ViConstString, ViAttr, ViInt32 value) {
    return g_refuseGuarded && value != 0 ? IVI_ERROR_INVALID_VALUE : VI_SUCCESS;
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// when the function returns. Binary mode and the length held by the string keep a NUL and carriage
// returns as they are.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The argument is the inside of a JSON array without its brackets. It is inserted as it stands, so
// a test can pass entries that are wrong on purpose.
std::string entriesDocument(const std::string& attributes) {
    return R"({"formatVersion": 1, "oldestCompatibleFormatVersion": 1,
        "timeStamp": "2024-01-15T08:30:00",
        "session": {"resourceName": "SimK47", "channels": "", "optionString": ""},
        "generatedBy": {"name": "libtarvexk47_aux.so.23.8.0", "version": "23.8.0f150"},
        "devices": [{"alias": "SimK47", "modelNumber": 30466}],
        "attributes": [)" +
           attributes + "]}";
}

/// The fake plug-in's library and reset, as a session binds them.
class FakePluginDriver final : public impexp::DriverOperationsInterface {
public:
    // The second parameter is a reference to the pointer, not the pointer: the fixture constructs
    // this driver while wrapperView is still null and fills it in SetUp. The methods follow it at
    // the time of the call, so those that use the wrapper may not run before that.
    FakePluginDriver(impexp::GetDesiredAttributeHelper& reader, miivi::IviWrapper*& wrapper)
        : reader_(reader), wrapper_(wrapper) {}
    std::shared_ptr<void> hold() override { return reader_.hold(); }
    void resetAllAttributes() override { reader_.resetAllAttributes(*wrapper_); }
    void resetAttribute(const impexp::AttributeKey& key) override {
        reader_.resetAttribute(*wrapper_, key.channel.c_str(), key.id);
    }
    impexp::SessionOptions sessionOptions() override {
        return impexp::readSessionOptions(*wrapper_);
    }
    void setSessionOptions(const impexp::SessionOptions& options) override {
        impexp::writeSessionOptions(*wrapper_, options);
    }
    std::string takeRecordedError(ViStatus) override { return {}; }

private:
    impexp::GetDesiredAttributeHelper& reader_;
    miivi::IviWrapper*& wrapper_;
};

// Puts an ImporterExporter over one engine session with four attributes and a fake plug-in. An
// export takes the values from the plug-in through reader, not from the engine, so a test that
// exports a set attribute also sets fakeDesired_control. The helpers coupling(), range() and
// enabled() read the engine directly, to check an import without the code under test.
class ImporterExporterOverEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ivi_standin_reset();
        // A global shared with the fake plug-in; the tests change its number and result, which
        // must not reach the next test.
        fakeDesired_control = FakeDesiredControl{};
        ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "", &vi), VI_SUCCESS);
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, nullptr), VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kImpCoupling, "Vertical Coupling", 1, 0, nullptr,
                                          nullptr, nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddRepeatedAttributeViReal64(vi, "Channel", kImpRange, "Vertical Range", 1.0,
                                                   0, nullptr, nullptr, nullptr, 0),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, kImpEnabled, "Channel Enabled", VI_TRUE, 0, nullptr,
                                            nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kImpGuarded, "Guarded", 0, 0, nullptr, writeGuarded,
                                          nullptr),
                  VI_SUCCESS);
        g_refuseGuarded = false;
        header.devices.push_back({"SimK47", kImpModel});
        wrapper = std::make_unique<miivi::IviWrapper>(vi);
        wrapperView = wrapper.get();
        facades = std::make_unique<impexp::AttributeFacadeFactory>(wrapper.get(), &reader);
        // Comes after the registrations and the wrapper, as the iterators walk the attributes
        // registered so far and the driver follows wrapperView.
        engine = std::make_unique<impexp::ImporterExporter>(
            header, impexp::ExportableAttributeIterator::begin(wrapper.get(), facades.get()),
            impexp::ExportableAttributeIterator::end(wrapper.get(), facades.get()), driver);
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters.
        char pattern[] = "/tmp/qvaux-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        engine.reset();
        ivi_standin_reset();
        std::filesystem::remove_all(folder);
    }

    // Asks for the size first, then fills. The size counts the closing NUL: a document of 400
    // characters gives 401, and pop_back removes the NUL that exportBuffer wrote as the last one.
    std::string exportedText() {
        const std::int32_t need = engine->exportBuffer(0, nullptr);
        std::string text(static_cast<std::size_t>(need), '\0');
        EXPECT_EQ(engine->exportBuffer(need, text.data()), 0);
        text.pop_back();
        return text;
    }
    ViInt32 coupling() {
        ViInt32 value = 0;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kImpCoupling, 0, &value), VI_SUCCESS);
        return value;
    }
    ViReal64 range(const char* channel) {
        ViReal64 value = 0;
        EXPECT_EQ(Ivi_GetAttributeViReal64(vi, channel, kImpRange, 0, &value), VI_SUCCESS);
        return value;
    }
    ViBoolean enabled() {
        ViBoolean value = VI_FALSE;
        EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, "", kImpEnabled, 0, &value), VI_SUCCESS);
        return value;
    }

    ViSession vi = 0;
    impexp::ConfigurationHeaderData header{"SimK47", "", "", {}, 1, 1};
    impexp::GetDesiredAttributeHelper reader{"libqvaux_fakedesired.so", "FakeK47_"};
    std::unique_ptr<miivi::IviWrapper> wrapper;
    miivi::IviWrapper* wrapperView = nullptr;
    FakePluginDriver driver{reader, wrapperView};
    std::unique_ptr<impexp::AttributeFacadeFactory> facades;
    std::unique_ptr<impexp::ImporterExporter> engine;
    std::string folder;
};

TEST_F(ImporterExporterOverEngine, BufferExportAsksForTheSizeAndKeepsTheRest) {
    const std::int32_t need = engine->exportBuffer(0, nullptr);
    const std::string text = exportedText();
    ASSERT_EQ(static_cast<std::size_t>(need), text.size() + 1);
    // No attribute is set, so the list is empty and the text ends right behind it. 18 is the
    // length of that ending: 16 characters, a line feed and the brace.
    EXPECT_EQ(text.substr(text.size() - 18), "\"attributes\": []\n}") << text;

    // Four characters more than needed. exportBuffer writes as many characters as it asked for,
    // the NUL included, so the marks behind them have to stay.
    std::string buffer(static_cast<std::size_t>(need) + 4, '#');
    EXPECT_EQ(engine->exportBuffer(need + 4, buffer.data()), 0);
    // The time stamp has a fixed width.
    EXPECT_EQ(std::strlen(buffer.c_str()), text.size());
    EXPECT_EQ(buffer.substr(static_cast<std::size_t>(need)), "####");

    // One character short is refused with the size given and the size needed, not answered with a
    // cut text. A negative size is a different failure, of the parameter itself, and has another
    // status.
    auto [code, json] = catchStatus([&] { (void)engine->exportBuffer(need - 1, buffer.data()); });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA87B5u);
    auto entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].usage, "kUsageTypeInvalidValue");
    EXPECT_EQ(entries[0].value, std::to_string(need - 1));
    EXPECT_EQ(entries[0].valueType, "int32_t");
    EXPECT_EQ(entries[1].usage, "kUsageTypeMinValue");
    EXPECT_EQ(entries[1].value, std::to_string(need));
    EXPECT_EQ(entries[1].valueType, "uint64_t");

    std::tie(code, json) = catchStatus([&] { (void)engine->exportBuffer(-1, buffer.data()); });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA0010u);
    entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].usage, "kUsageTypeParameterName");
    EXPECT_EQ(entries[0].value, "size");
}

TEST_F(ImporterExporterOverEngine, BufferImportEndsAtTheFirstNul) {
    const std::string text = entriesDocument(R"({"id": 1250003, "channel": "", "value": 3},
        {"id": 1250001, "channel": "1", "value": 0.30000000000000004},
        {"id": 1250005, "channel": "", "value": 1})");
    // The NUL is added as a string of length 1, because a literal would end in front of it. What
    // follows is not JSON, so reading on past the NUL would fail the import.
    const std::string withTail = text + std::string(1, '\0') + "{not json";
    // The three sizes end in front of the NUL, just behind it, and behind the tail. The document
    // has to be the same for each.
    for (const std::int32_t size :
         {static_cast<std::int32_t>(text.size()), static_cast<std::int32_t>(text.size() + 1),
          static_cast<std::int32_t>(withTail.size())}) {
        // Put back to values the document changes, so that each round shows an import and not the
        // leftover of the round before.
        ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kImpCoupling, 0, 1), VI_SUCCESS);
        ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, "", kImpEnabled, 0, VI_TRUE), VI_SUCCESS);
        engine->importBuffer(size, withTail.c_str(), impexp::ImportMode::overlay);
        EXPECT_EQ(coupling(), 3) << size;
        // 0.30000000000000004 is the text of the double that 0.1 + 0.2 gives, not of 0.3. The
        // comparison is exact, so the parser may not lose the last bit.
        EXPECT_EQ(range("1"), 0.1 + 0.2) << size;
        EXPECT_EQ(range("0"), 1.0) << size;
        // A number is no Boolean true.
        EXPECT_EQ(enabled(), VI_FALSE) << size;
    }
    for (const auto& [size, pointer, parameter] :
         {std::tuple{-1, text.c_str(), "size"}, {2, nullptr, "configuration"}}) {
        const auto [code, json] = catchStatus([&, size = size, pointer = pointer] {
            engine->importBuffer(size, pointer, impexp::ImportMode::overlay);
        });
        EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA0010u);
        const auto entries = Payload(json.c_str()).entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].value, parameter);
    }
    // A size of 0 passes the parameter checks although the pointer holds text; the empty document
    // is then refused with another status.
    EXPECT_EQ(
        static_cast<std::uint32_t>(
            catchStatus([&] { engine->importBuffer(0, "{}", impexp::ImportMode::overlay); }).first),
        0xBFFA87B6u);
}

TEST_F(ImporterExporterOverEngine, FailedImportAppliesNothing) {
    const std::string first = R"({"id": 1250003, "channel": "", "value": 4},
        {"id": 1250001, "channel": "0", "value": 2.5},
        {"id": 1250001, "channel": "1", "value": 5.0},
        {"id": 1250005, "channel": "", "value": false})";
    // Each fifth entry fails for a reason of its own: an unregistered identifier, a channel
    // outside 0 and 1, and a string for an Int32. The four entries before it are valid, so their
    // values would show if the import left behind what it had applied before the failure.
    for (const char* fifth : {R"({"id": 1250999, "channel": "", "value": 1})",
                              R"({"id": 1250001, "channel": "2", "value": 1.0})",
                              R"({"id": 1250003, "channel": "", "value": "4"})"}) {
        const std::string text = entriesDocument(first + ", " + fifth);
        EXPECT_LT(catchStatus([&] {
                      engine->importBuffer(static_cast<std::int32_t>(text.size()), text.c_str(),
                                           impexp::ImportMode::overlay);
                  }).first,
                  0)
            << fifth;
        EXPECT_EQ(coupling(), 1);
        EXPECT_EQ(range("0"), 1.0);
        EXPECT_EQ(enabled(), VI_TRUE);
    }
    // Two imports of one document leave the same state.
    const std::string text = entriesDocument(first);
    for (int round = 0; round < 2; ++round) {
        engine->importBuffer(static_cast<std::int32_t>(text.size()), text.c_str(),
                             impexp::ImportMode::overlay);
        EXPECT_EQ(coupling(), 4);
        EXPECT_EQ(range("0"), 2.5);
        EXPECT_EQ(range("1"), 5.0);
        EXPECT_EQ(enabled(), VI_FALSE);
    }
}

// The refused import's error comes first; then a comment tells that the
// previous configuration could not all be brought back, with the code and
// the entry that stopped it. Values kept before that entry are back.
TEST_F(ImporterExporterOverEngine, ABringingBackThatFailsIsReportedAfterTheRefusal) {
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kImpCoupling, 0, 5), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kImpGuarded, 0, 5), VI_SUCCESS);
    // The fake plug-in's desired value of every attribute.
    fakeDesired_control.number = 5;
    // From here kImpGuarded refuses 6 from the document and also 5 from the previous
    // configuration. So the import fails at its second entry, kImpCoupling is brought back to 5,
    // and the way back stops at kImpGuarded. The two settings above had to be made while the
    // switch was off.
    g_refuseGuarded = true;
    const std::string text = entriesDocument(R"({"id": 1250003, "channel": "", "value": 2},
        {"id": 1250004, "channel": "", "value": 6})");
    const auto [code, json] = catchStatus([&] {
        engine->importBuffer(static_cast<std::int32_t>(text.size()), text.c_str(),
                             impexp::ImportMode::replace);
    });
    g_refuseGuarded = false;
    EXPECT_EQ(code, IVI_ERROR_INVALID_VALUE);
    const Payload payload(json.c_str());
    bool named = false;
    std::string notBack;
    for (const auto& entry : payload.entries()) {
        named = named || (entry.usage == "kUsageTypeAttributeId" && entry.value == "1250004");
        if (entry.comment.find("could not be brought back") != std::string::npos)
            notBack = entry.comment;
    }
    EXPECT_TRUE(named) << json;
    EXPECT_NE(notBack.find("0xBFFA0010 at attribute 1250004 channel \"\""), std::string::npos)
        << json;
    EXPECT_EQ(coupling(), 5);

    // With the cause gone, the next import applies its values.
    engine->importBuffer(static_cast<std::int32_t>(text.size()), text.c_str(),
                         impexp::ImportMode::replace);
    EXPECT_EQ(coupling(), 2);
    ViInt32 guarded = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", kImpGuarded, 0, &guarded), VI_SUCCESS);
    EXPECT_EQ(guarded, 6);
}

/// The path and the system's error a configuration-file failure carries.
std::pair<std::string, int> fileErrorOf(const std::string& json) {
    const Payload payload(json.c_str());
    std::string path;
    for (const auto& entry : payload.entries()) {
        if (entry.usage == "kUsageTypeFilePath")
            path = entry.value;
    }
    // -1 stays when the payload has no internal error code. No errno has that value, so a missing
    // code fails the comparison in the tests instead of looking like a match.
    int error = -1;
    if (payload.valid && payload.doc.HasMember("internal_error") &&
        payload.doc["internal_error"].HasMember("code"))
        error = payload.doc["internal_error"]["code"].GetInt();
    return {path, error};
}

// A file name of up to the longest a folder entry takes is exported to and
// imported from; a file that cannot be written or read is refused with its
// path and the system's error.
TEST_F(ImporterExporterOverEngine, FileNamesAndFileErrors) {
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kImpCoupling, 0, 4), VI_SUCCESS);
    // The export writes the fake plug-in's value, so it has to equal the 4 set above; otherwise
    // the import would bring back another number.
    fakeDesired_control.number = 4;
    // A file name on the usual Linux file systems has at most 255 bytes. These lengths leave 7, 3
    // and 0 of them, so a writer that lengthened the name for a file beside it could fail here.
    for (const std::size_t length : {std::size_t{248}, std::size_t{252}, std::size_t{255}}) {
        const std::string path = folder + "/" + std::string(length, 'c');
        engine->exportFile(path.c_str());
        EXPECT_NE(fileBytes(path).find("\"attributes\""), std::string::npos) << length;
        // Moves the attribute away from 4, so that the check after the import cannot pass by
        // itself.
        ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kImpCoupling, 0, 1), VI_SUCCESS);
        engine->importFile(path.c_str(), impexp::ImportMode::overlay);
        EXPECT_EQ(coupling(), 4) << length;
        std::filesystem::remove(path);
    }
    // Each exported file was removed, so anything found here would be left behind by the writer.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              0);

    const std::string noFolder = folder + "/missing/config.json";
    // The cause is ENOENT for writing and for reading, but the status tells them apart: 0xBFFA0004
    // for the export, 0xBFFA0003 for the import.
    auto [code, json] = catchStatus([&] { engine->exportFile(noFolder.c_str()); });
    EXPECT_EQ(code, static_cast<std::int32_t>(0xBFFA0004));
    EXPECT_EQ(fileErrorOf(json), std::make_pair(noFolder, ENOENT)) << json;
    std::tie(code, json) = catchStatus([&] {
        engine->importFile(noFolder.c_str(), impexp::ImportMode::overlay);
    });
    EXPECT_EQ(code, static_cast<std::int32_t>(0xBFFA0003));
    EXPECT_EQ(fileErrorOf(json), std::make_pair(noFolder, ENOENT)) << json;
    std::tie(code, json) = catchStatus([&] {
        engine->importFile(folder.c_str(), impexp::ImportMode::overlay);
    });
    EXPECT_EQ(code, static_cast<std::int32_t>(0xBFFA0003));
    EXPECT_EQ(fileErrorOf(json), std::make_pair(folder, EISDIR)) << json;
}

TEST_F(ImporterExporterOverEngine, FilesAreWrittenWholeAndReadVerbatim) {
    const std::string path = folder + "/config.json";
    engine->exportFile(path.c_str());
    const std::string written = fileBytes(path);
    // Exactly the document: no NUL, no line feed after the closing brace.
    EXPECT_EQ(written.size(), exportedText().size());
    EXPECT_EQ(written.back(), '}');
    engine->importFile(path.c_str(), impexp::ImportMode::overlay);

    // A failure while rendering leaves the previous file byte for byte.
    const std::string previous = std::string("previous\r\n") + '\0' + "bytes";
    writeBytes(path, previous);
    // Without a set attribute the export would have nothing to ask the plug-in for and would not
    // meet the failure set next.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kImpCoupling, 0, 2), VI_SUCCESS);
    fakeDesired_control.result = static_cast<ViStatus>(0xBFFA0012);
    EXPECT_LT(catchStatus([&] { engine->exportFile(path.c_str()); }).first, 0);
    EXPECT_EQ(fileBytes(path), previous);
    EXPECT_EQ(impexp::TextFileReader(path.c_str()).read(), previous);
    fakeDesired_control.result = VI_SUCCESS;

    const std::string missing = folder + "/no/such/folder/config.json";
    auto [code, json] = catchStatus([&] { engine->exportFile(missing.c_str()); });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA0004u);
    Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "ivierrors::ERR_WRITING_FILE");
    ASSERT_EQ(payload.entries().size(), 1u);
    EXPECT_EQ(payload.entries()[0].usage, "kUsageTypeFilePath");
    EXPECT_EQ(payload.entries()[0].value, missing);

    // A missing file, and a folder (which opens, but has no size to read).
    for (const std::string& unreadable : {missing, folder}) {
        std::tie(code, json) = catchStatus(
            [&] { engine->importFile(unreadable.c_str(), impexp::ImportMode::overlay); });
        EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA0003u) << unreadable;
        payload = Payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "ivierrors::ERR_READING_FILE");
        ASSERT_EQ(payload.entries().size(), 1u);
        EXPECT_EQ(payload.entries()[0].value, unreadable);
    }
}

TEST_F(ImporterExporterOverEngine, OnlyRegularFilesAreRead) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The pipe holds two bytes ready to read, so a reader that did not look at the kind of file
    // would find a piece of JSON there.
    ASSERT_EQ(write(ends[1], "{}", 2), 2);
    const std::string pipePath = "/dev/fd/" + std::to_string(ends[0]);
    // A named pipe without a writer: opening it for reading would wait for one.
    const std::string fifo = folder + "/fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {pipePath, fifo, std::string("/dev/null")}) {
        // Runs in another thread so that the wait can be bounded. A future from std::async waits
        // for its task when it is destroyed, so a hanging import has to be released before the
        // test can end.
        auto import = std::async(std::launch::async, [&] {
            return catchStatus(
                [&] { engine->importFile(path.c_str(), impexp::ImportMode::overlay); });
        });
        if (import.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Lets the import go on so that the test can end.
            close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << path << ": the import waits";
        }
        const auto [code, json] = import.get();
        EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA0003u) << path;
        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "ivierrors::ERR_READING_FILE");
        const auto entries = payload.entries();
        EXPECT_EQ(entries.size(), 1u) << path;
        EXPECT_EQ(entries.back().usage, "kUsageTypeFilePath");
        EXPECT_EQ(entries.back().value, path);
    }
    close(ends[0]);
    close(ends[1]);
    // Nothing was applied, and the next import of a file works.
    EXPECT_EQ(coupling(), 1);
    const std::string path = folder + "/config.json";
    writeBytes(path, entriesDocument(R"({"id": 1250003, "channel": "", "value": 2})"));
    engine->importFile(path.c_str(), impexp::ImportMode::overlay);
    EXPECT_EQ(coupling(), 2);

    // A sparse file one byte above the cap is refused before it is read.
    const std::string big = folder + "/big.json";
    writeBytes(big, "");
    // The file is lengthened without writing data, so the test needs little disk space. The status
    // is 0xBFFA87B6, the one the empty buffer gets, and not the reading error 0xBFFA0003.
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(impexp::kMaxDocumentBytes + 1)), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(catchStatus([&] {
                                             engine->importFile(big.c_str(),
                                                                impexp::ImportMode::overlay);
                                         }).first),
              0xBFFA87B6u);
}

} // namespace
