// The writer of the attribute configuration document: layout, value
// encodings, refusal of doubles without JSON form, and the time stamp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers/PayloadJson.h"
#include "impexp/importexport/AttributeConfigurationEntity.h"
#include "impexp/importexport/ConfigurationRenderer.h"
#include "impexp/importexport/UTCTimeGetter.h"
#include "tests/RenderedDocuments.h"

namespace {

// Renders attribute documents from scripted entries and compares the text with what is expected. A
// test's fill function puts entries into the container through ScriptedCopier, the attribute
// renderer writes them out, and the buffer renderer adds the header around them. The fixture owns
// the entries, so a test that renders twice must free and clear them in between. Some texts are
// also kept under this binary's name, in places with pairs of attribute index and expected double,
// for checking after the run.
constexpr const char* kWriterBinary = "tarvexk47_aux_tests";

// Returns the same time on each call, which makes a whole document comparable byte for byte.
class FixedTimeGetter final : public impexp::UTCTimeGetterInterface {
public:
    explicit FixedTimeGetter(std::string time) : time_(std::move(time)) {}
    std::string getTime() const override { return time_; }

private:
    std::string time_;
};

/// Fills the container as a session's copy would.
class ScriptedCopier final : public impexp::ExportableAttributeCopierInterface {
public:
    explicit ScriptedCopier(std::function<void(impexp::JSONAttributeContainerInterface&)> fill)
        : fill_(std::move(fill)) {}
    // The facade factory is ignored: the fill function writes straight to the container, so a test
    // can choose ids, types and values without any session behind them.
    void exportAttributes(impexp::AttributeFacadeFactoryInterface&,
                          impexp::JSONAttributeContainerInterface& container) const override {
        fill_(container);
    }

private:
    std::function<void(impexp::JSONAttributeContainerInterface&)> fill_;
};

// Adds the entry first and then sets its value under the same id and channel. The type number has
// to agree with T; the tests pair 1 with ViInt32, 2 with ViInt64, 4 with ViReal64, 5 with
// std::string, 11 with ViSession and 13 with ViBoolean.
template <class T>
void addEntry(impexp::JSONAttributeContainerInterface& container, ViAttr id, const char* channel,
              std::int32_t type, const char* name, const T& value) {
    container.add({id, channel}, type, name);
    container.setValue({id, channel}, value);
}

class DocumentWriter : public ::testing::Test {
protected:
    DocumentWriter() {
        header.resourceName = "SimK47";
        header.channels = "";
        header.optionString = "Simulate=1,RangeCheck=1,Cache=1,DriverSetup=Model:K47";
        header.devices.push_back({"SimK47", 30466});
    }
    ~DocumentWriter() override {
        // The list holds raw pointers and does not free them, so the fixture does, also when a
        // test ended early on a failed assertion.
        for (auto* entry : entries)
            delete entry;
    }

    /// The document whose attributes FILL puts into the container.
    std::string render(std::function<void(impexp::JSONAttributeContainerInterface&)> fill,
                       const impexp::UTCTimeGetterInterface& clock) {
        // The same container is handed to the facade factory and to the attribute renderer, so
        // what the fill function stores is what gets written.
        ScriptedCopier copier(std::move(fill));
        impexp::JSONAttributeFacadeFactory facades(&container);
        impexp::ConfigurationBufferRenderer renderer(header, clock);
        return renderer.render(
            {std::make_shared<impexp::AttributeJSONRenderer>(copier, facades, container)});
    }
    std::string render(std::function<void(impexp::JSONAttributeContainerInterface&)> fill) {
        return render(std::move(fill), fixedClock);
    }

    impexp::ConfigurationHeaderData header;
    impexp::JSONAttributeContainer::EntryList entries;
    // Stores its entries in the list above, which lets a test empty it between two renderings.
    impexp::JSONAttributeContainer container{&entries};
    FixedTimeGetter fixedClock{"2024-01-15T08:30:00"};
};

// Splits without the newline characters; a last line with no newline, like the closing brace of a
// document, is still returned. Line breaks inside string values are escaped by the writer, so each
// scalar value stays on one line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Fixes the whole layout: three spaces per level, members in this order, and no newline after the
// last brace.
TEST_F(DocumentWriter, ExampleDocumentByteForByte) {
    const std::string text = render([](impexp::JSONAttributeContainerInterface& c) {
        addEntry(c, 1250101, "", 4, "Horizontal Position", ViReal64{0.5});
    });
    const std::string expected =
        "{\n"
        "   \"formatVersion\": 1,\n"
        "   \"oldestCompatibleFormatVersion\": 1,\n"
        "   \"timeStamp\": \"2024-01-15T08:30:00\",\n"
        "   \"session\": {\n"
        "      \"resourceName\": \"SimK47\",\n"
        "      \"channels\": \"\",\n"
        "      \"optionString\": \"Simulate=1,RangeCheck=1,Cache=1,DriverSetup=Model:K47\"\n"
        "   },\n"
        "   \"generatedBy\": {\n"
        "      \"name\": \"libtarvexk47_aux.so.23.8.0\",\n"
        "      \"version\": \"23.8.0f150\"\n"
        "   },\n"
        "   \"devices\": [\n"
        "      {\n"
        "         \"alias\": \"SimK47\",\n"
        "         \"modelNumber\": 30466\n"
        "      }\n"
        "   ],\n"
        "   \"attributes\": [\n"
        "      {\n"
        "         \"id\": 1250101,\n"
        "         \"name\": \"Horizontal Position\",\n"
        "         \"channel\": \"\",\n"
        "         \"value\": 0.5\n"
        "      }\n"
        "   ]\n"
        "}";
    EXPECT_EQ(text, expected);
    rendered_documents::keep(kWriterBinary, "example", text, {{0, 0.5}});
}

TEST_F(DocumentWriter, NothingSetGivesAnEmptyAttributesArray) {
    header.devices.clear();
    const std::string text = render([](impexp::JSONAttributeContainerInterface&) {});
    const std::string tail = "   \"devices\": [],\n   \"attributes\": []\n}";
    // Guards the unsigned subtraction below: a text shorter than the tail would wrap it to a huge
    // position and make substr throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    rendered_documents::keep(kWriterBinary, "empty", text);
}

TEST_F(DocumentWriter, ValuesAreEncodedByTheirType) {
    // The pairs around the limits show where the notation changes: 1e20 is written out in full and
    // 1e21 is not, 0.000001 is and 1e-7 is not. Whole numbers keep ".0", so 1.0 does not turn into
    // an integer, and negative zero keeps its sign.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {0.5, "0.5"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e21"},
        {1e-7, "1e-7"},
        {-0.0, "-0.0"},
        {0.000001, "0.000001"},
        {1.0, "1.0"},
        {12.34, "12.34"},
        {0.001234, "0.001234"},
        {1.234e33, "1.234e33"},
        {-2.5e-300, "-2.5e-300"},
        {0.1, "0.1"},
    };
    const std::string text = render([&](impexp::JSONAttributeContainerInterface& c) {
        // The same 32 bits are all set in the id and in the value, yet the id must come out
        // unsigned as 4294967295 and the value signed as -1.
        addEntry(c, 0xFFFFFFFFu, "", 1, "all bits", ViInt32{-1});
        addEntry(c, 1, "0", 2, "int64", std::numeric_limits<ViInt64>::min());
        addEntry(c, 2, "", 11, "session", ViSession{4294967295u});
        // Any non-zero boolean should become true, so 2 is used here instead of 1.
        addEntry(c, 3, "", 13, "on", ViBoolean{2});
        addEntry(c, 4, "", 13, "off", ViBoolean{0});
        addEntry(c, 5, "", 5, "escapes", std::string("q\"b\\t\t\x01\x1F/\b\n\f\r\xC3\xA9"));
        // The explicit length of 5 keeps the null character inside the string; the writer stops at
        // it and gives "ab".
        addEntry(c, 6, "", 5, "cut", std::string("ab\0cd", 5));
        ViAttr id = 100;
        for (const auto& d : doubles)
            addEntry(c, id++, "1", 4, "double", d.value);
    });
    std::vector<std::string> values;
    std::vector<std::string> ids;
    for (const std::string& line : linesOf(text)) {
        // The prefix is 18 characters long, nine of indentation and nine for the quoted key, colon
        // and space; for the id it is 15. Values are the last member of their object and carry no
        // comma, whereas ids do, which is why the id is expected as "4294967295,".
        if (line.rfind("         \"value\": ", 0) == 0)
            values.push_back(line.substr(18));
        if (line.rfind("         \"id\": ", 0) == 0)
            ids.push_back(line.substr(15));
    }
    std::vector<std::string> expected = {
        "-1",         "-9223372036854775808",
        "4294967295", "true",
        "false",      "\"q\\\"b\\\\t\\t\\u0001\\u001F/\\b\\n\\f\\r\xC3\xA9\"",
        "\"ab\""};
    for (const auto& d : doubles)
        expected.push_back(d.text);
    ASSERT_EQ(values.size(), expected.size()) << text;
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], "4294967295,");

    std::vector<std::pair<int, double>> checks;
    // Seven entries come before the doubles, so the double at index i is attribute 7 + i in the
    // document.
    for (std::size_t i = 0; i < std::size(doubles); ++i)
        checks.emplace_back(static_cast<int>(7 + i), doubles[i].value);
    rendered_documents::keep(kWriterBinary, "encodings", text, checks);
}

// Expected texts: the digits and exponent of Python's repr of each double, in the
// document's notation (positional while the leading digit's exponent lies in -6..20).
TEST_F(DocumentWriter, DoublesAreWrittenInTheirShortestExactForm) {
    // Hexadecimal literals give the exact bits, so the input does not hinge on a decimal
    // conversion. Shortest means just enough digits to get the same double back: 2 to the power 63
    // is exactly 9223372036854775808, but is written as 9223372036854776000.0, its sixteen
    // significant digits padded with zeros.
    const struct {
        double value;
        const char* text;
    } awkward[] = {
        {0x1.3333333333334p-2, "0.30000000000000004"}, // 0.1 + 0.2
        {0x1.52d02c7e14af6p+76, "1e23"},
        {0x0.0000000000001p-1022, "5e-324"},
        {0x0.0000000000003p-1022, "1.5e-323"},
        {0x0.0000000003039p-1022, "6.099e-320"},
        {0x1.0000000000000p-1022, "2.2250738585072014e-308"},
        {0x1.fffffffffffffp+1023, "1.7976931348623157e308"},
        {0x1.0000000000000p+53, "9007199254740992.0"},
        {0x1.ac53a7e04bcdap+66, "123456789012345680000.0"},
        {0x1.0000000000000p+63, "9223372036854776000.0"},
        {0x1.0f0cf064dd592p+73, "1e22"},
        {0x1.c7e83209e90b2p+72, "8.41e21"},
        {0x1.5555555555555p-1, "0.6666666666666666"},
        {0x1.921fb54442d18p+1, "3.141592653589793"},
        {0x1.1666666666666p+2, "4.35"},
        {0x1.4b3fd5942cd96p-20, "0.000001234"},
        {-0x1.92a737110e454p-20, "-0.0000015"},
        {0x1.0c6f7a0b5ed8dp-21, "5e-7"},
        {0x1.80d43de9cc603p-31, "7e-10"},
        {0x1.a74fe1c1e8908p-997, "1.2345678901234568e-300"},
        {0x1.1de784a000000p+28, "299792458.0"},
    };
    // A sample over every exponent, checked against Python's repr after the tests
    // (scripts/check-aux-documents).
    std::vector<double> sample;
    // The seed is fixed, so each run draws the same sample. It must not be zero, because the
    // shifts and XORs below would then stay at zero and fill the sample with 0.0.
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    while (sample.size() < 4000) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double value = 0;
        // Copies the bits instead of converting the number, so signs and exponents of all sizes
        // turn up, subnormal ones included.
        std::memcpy(&value, &state, sizeof value);
        // Bit patterns for infinity and NaN are skipped, as the writer refuses them; the loop goes
        // on until 4000 finite values are found.
        if (std::isfinite(value))
            sample.push_back(value);
    }
    const std::string text = render([&](impexp::JSONAttributeContainerInterface& c) {
        ViAttr id = 1;
        for (const auto& d : awkward)
            addEntry(c, id++, "", 4, "awkward", d.value);
        for (const double value : sample)
            addEntry(c, id++, "", 4, "sample", value);
    });
    std::vector<std::string> values;
    for (const std::string& line : linesOf(text)) {
        if (line.rfind("         \"value\": ", 0) == 0)
            values.push_back(line.substr(18));
    }
    ASSERT_EQ(values.size(), std::size(awkward) + sample.size());
    // Only the first 21 values have an expected text here. The sample's doubles are saved next to
    // the document instead, each under its index.
    for (std::size_t i = 0; i < std::size(awkward); ++i)
        EXPECT_EQ(values[i], awkward[i].text) << i;
    std::vector<std::pair<int, double>> checks;
    for (std::size_t i = 0; i < values.size(); ++i)
        checks.emplace_back(static_cast<int>(i), i < std::size(awkward)
                                                     ? awkward[i].value
                                                     : sample[i - std::size(awkward)]);
    rendered_documents::keep(kWriterBinary, "shortest-doubles", text, checks);
}

TEST_F(DocumentWriter, DoublesWithoutJsonFormRefuseTheExport) {
    for (const double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        // The entry of the previous round has to go, or its refused value would still be in the
        // list when the next one is rendered.
        for (auto* entry : entries)
            delete entry;
        // Freeing alone is not enough: pointers left in the list would be deleted a second time by
        // the next round or the destructor.
        entries.clear();
        const auto [code, json] = testing_payload::catchStatus([&] {
            (void)render([&](impexp::JSONAttributeContainerInterface& c) {
                addEntry(c, 1250001, "0", 4, "Vertical Range", value);
            });
        });
        EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA0010u) << value;
        const testing_payload::Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "ivierrors::ERR_INVALID_VALUE");
        const auto usages = payload.entries();
        // The payload names the attribute by id alone; the channel "0" is not reported.
        ASSERT_EQ(usages.size(), 1u);
        EXPECT_EQ(usages[0].usage, "kUsageTypeAttributeId");
        EXPECT_EQ(usages[0].value, "1250001");
    }
}

TEST_F(DocumentWriter, TwoRenderingsDifferOnlyInTheTimeStamp) {
    const auto fill = [](impexp::JSONAttributeContainerInterface& c) {
        addEntry(c, 1250013, "", 5, "Trigger Source", std::string("1"));
    };
    const std::vector<std::string> first = linesOf(render(fill));
    for (auto* entry : entries)
        delete entry;
    // Empties the list so that the second document has one attribute again, and leaves no freed
    // pointers for the destructor.
    entries.clear();
    const impexp::UTCTimeGetter systemClock;
    const std::string secondText = render(fill, systemClock);
    const std::vector<std::string> second = linesOf(secondText);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (i == 3)
            EXPECT_EQ(second[i].rfind("   \"timeStamp\": \"", 0), 0u) << second[i];
        else
            EXPECT_EQ(first[i], second[i]) << i;
    }
    rendered_documents::keep(kWriterBinary, "system-clock", secondText);
}

// A renderer writes a key and then the array in one call, with no separate start or end. The
// values also probe the element encodings: -4294967296 needs 64 bits, 3 becomes true, the string
// is cut at its null character, and an empty array stays on one line as [].
TEST(DocumentWriterHelper, ArraysWriteTheirOwnBrackets) {
    class ArrayRenderer final : public impexp::ExportableConfigurationEntityRendererInterface {
    public:
        void render(impexp::WriterHelper& w) override {
            w.writeKey("int32");
            w.writeInt32Array({-1, 2});
            w.writeKey("int64");
            w.writeInt64Array({-4294967296});
            w.writeKey("uint32");
            w.writeUInt32Array({4294967295u});
            w.writeKey("real64");
            w.writeReal64Array({0.5, 1e21});
            w.writeKey("strings");
            w.writeStringArray({std::string("a\0b", 3), "\t"});
            w.writeKey("booleans");
            w.writeBooleanArray({0, 3});
            w.writeKey("empty");
            w.writeInt32Array({});
        }
    };
    impexp::ConfigurationHeaderData header;
    const FixedTimeGetter clock("2024-01-15T08:30:00");
    impexp::ConfigurationBufferRenderer renderer(header, clock);
    const std::string text = renderer.render({std::make_shared<ArrayRenderer>()});
    // The header data is left at its defaults, so the comparison starts at the empty devices
    // array, the last part before the renderer's own output.
    const std::string tail = "   \"devices\": [],\n"
                             "   \"int32\": [\n      -1,\n      2\n   ],\n"
                             "   \"int64\": [\n      -4294967296\n   ],\n"
                             "   \"uint32\": [\n      4294967295\n   ],\n"
                             "   \"real64\": [\n      0.5,\n      1e21\n   ],\n"
                             "   \"strings\": [\n      \"a\",\n      \"\\t\"\n   ],\n"
                             "   \"booleans\": [\n      false,\n      true\n   ],\n"
                             "   \"empty\": []\n"
                             "}";
    ASSERT_GE(text.size(), tail.size()) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(DocumentTimeStamp, UtcSecondsInTheExtendedIsoForm) {
    // 1705307400 s after 1970-01-01T00:00:00Z (calendar.timegm).
    const impexp::UTCTimeGetter clock([] { return std::time_t{1705307400}; });
    EXPECT_EQ(clock.getTime(), "2024-01-15T08:30:00");
    const impexp::UTCTimeGetter epoch([] { return std::time_t{0}; });
    EXPECT_EQ(epoch.getTime(), "1970-01-01T00:00:00");

    // A year beyond what the C library's broken-down time can hold.
    const impexp::UTCTimeGetter broken([] { return std::numeric_limits<std::time_t>::max(); });
    try {
        (void)broken.getTime();
        // Without this line a getTime that returned normally would let the test pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not convert calendar time to UTC time");
    }
}

} // namespace
