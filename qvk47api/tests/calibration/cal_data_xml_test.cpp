/*
 * Exercises the XML export and import of the three calibration sections, factory, external and
 * self, through real files and, for the locale test, in memory. Most tests take sample data,
 * export it, edit the text and import it again, then compare the section's XML form with what it
 * was before. A Section record supplies the signature, version, error code and calls, so one test
 * body can run over several sections. The recurring rule is that a refused import leaves the
 * section unchanged and a refused export leaves the old file unchanged. The final test forks
 * children while another thread builds streams under a changed global locale.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "CalDataSamples.h"
#include "CalDataTestSupport.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "helpers/ScopedLimits.h"
#include "xlator/xlatorTestUtil.h"

namespace {

using caldata_test::failureOf;
using caldata_test::sampleCalData;
using caldata_test::xmlOf;
using garnelCalData::GarnelCalData;

// Compared as a whole string, so the order of the keys and the spacing of the reported data matter
// too.
const char* const kXmlInvalidDataEntry = R"([{"type":"header","usage":"Invalid Calibration Data"}])";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string rather than an error, so a before/after comparison proves something only if the first
// read was not empty.
std::string xmlReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Drops the indentation so that lines can be compared without counting tabs:
// "\t\t<count>1</count>" becomes "<count>1</count>". For a blank line the search returns npos,
// which std::min turns into the line's size, giving an empty string; substr(npos) would throw.
std::vector<std::string> trimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(std::min(line.find_first_not_of(" \t"), line.size())));
    return lines;
}

/// TEXT with FROM replaced once (FROM must occur).
std::string edited(std::string text, const std::string& from, const std::string& to) {
    // Only the first occurrence is changed, so a text that stands in several items alters just the
    // earliest one. A missing FROM fails the test without ending it, and the text comes back
    // unedited; an ASSERT macro cannot be used here because the function returns a value.
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The newline and single tab between the elements must match the exporter's layout exactly, as the
// result is used as a search string in written documents as well as a replacement.
std::string header(std::uint32_t signature, std::uint32_t version, std::uint32_t oldest) {
    return "<deviceCalSectionSignature>" + std::to_string(signature) +
           "</deviceCalSectionSignature>\n\t<deviceVersion>" + std::to_string(version) +
           "</deviceVersion>\n\t<deviceOldestCompatibleDriver>" + std::to_string(oldest) +
           "</deviceOldestCompatibleDriver>";
}

// What a test needs in order to treat the sections alike. The code is the one reported when the
// archive inside the section cannot be read; version errors have codes of their own.
struct Section {
    const char* name;
    std::uint32_t signature, version, code;
    // Both calls take a non-const object: reading fills the section, and writing stamps the
    // driver's version into it before the file is produced.
    std::function<void(GarnelCalData&, const std::string&)> write, read;
    std::function<std::string(const GarnelCalData&)> xml;
};

// The version is the one this driver writes, both as deviceVersion and as
// deviceOldestCompatibleDriver. This section's archive code, 0xBFFA9178, is also what a wrong
// signature gives in the factory and external sections, so tests compare the constant's name as
// well as the number.
const Section kFactory{
    "factory",
    201,
    6,
    0xBFFA9178,
    [](GarnelCalData& c, const std::string& f) { c.writeFactoryCalDataToXmlFile(f); },
    [](GarnelCalData& c, const std::string& f) { c.readFactoryCalDataFromXmlFile(f); },
    [](const GarnelCalData& c) { return xmlOf(c.factoryCalData()); }};
const Section kExternal{
    "external",
    202,
    2,
    0xBFFA9095,
    [](GarnelCalData& c, const std::string& f) { c.writeExternalCalDataToXmlFile(f); },
    [](GarnelCalData& c, const std::string& f) { c.readExternalCalDataFromXmlFile(f); },
    [](const GarnelCalData& c) { return xmlOf(c.externalCalData()); }};
const Section kSelf{"self",
                    203,
                    1,
                    0xBFFA9063,
                    [](GarnelCalData& c, const std::string& f) { c.writeSelfCalDataToXmlFile(f); },
                    [](GarnelCalData& c, const std::string& f) { c.readSelfCalDataFromXmlFile(f); },
                    [](const GarnelCalData& c) { return xmlOf(c.selfCalData()); }};
const Section* const kXmlSections[] = {&kFactory, &kExternal, &kSelf};

// Gives each test its own directory, so the fixed file names used below cannot collide between
// tests.
class CalDataXml : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir / name; }

    /// The sample section's document.
    std::string document(const Section& s) {
        // Leaves sample.xml behind in the directory, which a test that lists the directory has to
        // count.
        GarnelCalData cal = sampleCalData();
        s.write(cal, file("sample.xml"));
        return xmlReadFile(file("sample.xml"));
    }

    /// Reads TEXT as section S into the sample data; returns the sample for comparison.
    void read(const Section& s, GarnelCalData& cal, const std::string& text) {
        // Each call overwrites in.xml and reads into CAL as the caller prepared it: sample data
        // where a refusal must keep the section, an empty object where the text must supply the
        // values.
        dir.write("in.xml", text);
        s.read(cal, file("in.xml"));
    }

    /// Expects the section's archive-error code with the header entry, and the section kept.
    void expectInvalidData(const Section& s, const std::string& text, const std::string& what) {
        // Starting from filled data matters: with an empty section, an import that cleared it
        // before failing would look the same as one that left it alone.
        GarnelCalData cal = sampleCalData();
        const std::string before = s.xml(cal);
        const auto failure = failureOf([&] { read(s, cal, text); });
        EXPECT_EQ(failure.code, static_cast<std::int32_t>(s.code)) << s.name << ": " << what;
        EXPECT_EQ(failure.constant, "errorCode") << s.name << ": " << what;
        EXPECT_EQ(failure.orderedData, kXmlInvalidDataEntry) << s.name << ": " << what;
        EXPECT_EQ(s.xml(cal), before) << s.name << ": " << what;
    }

    xlatortest::TempDir dir;
};

// The beginning of a self-calibration document whose first map holds one entry.
TEST_F(CalDataXml, DocumentFrameAndClassInformationAsDocumented) {
    // An otherwise empty object with one gain entry keeps the beginning short: the first map has a
    // count of 1, and the reserved map after it a count of 0.
    GarnelCalData cal;
    cal.setDcGainOffset(0, 0, 0, 0, 0, 1.0, 0.0);
    cal.writeSelfCalDataToXmlFile(file("self.xml"));
    const std::string text = xmlReadFile(file("self.xml"));
    // The three frame lines are compared byte for byte, line ends included. The rest is compared
    // below without its indentation.
    EXPECT_EQ(text.substr(0, text.find("<data")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
              "<!DOCTYPE boost_serialization>\n"
              "<boost_serialization signature=\"serialization::archive\" version=\"15\">\n");
    // The archive numbers classes in the order they first appear and writes class_id,
    // tracking_level and version only on that first element. That is why the ch0 element carries
    // class_id 1 while the ch1 element, of the same class, ends the list as a bare tag. Adding a
    // class or moving a member therefore shifts the numbers after it.
    const std::vector<std::string> expected{
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>)",
        R"(<!DOCTYPE boost_serialization>)",
        R"(<boost_serialization signature="serialization::archive" version="15">)",
        R"(<data class_id="0" tracking_level="0" version="0">)",
        R"(<deviceCalSectionSignature>203</deviceCalSectionSignature>)",
        R"(<deviceVersion>1</deviceVersion>)",
        R"(<deviceOldestCompatibleDriver>1</deviceOldestCompatibleDriver>)",
        R"(<dcGainOffsetCalData_50ohm_ch0 class_id="1" tracking_level="0" version="0">)",
        R"(<dcGainOffsetMap class_id="2" tracking_level="0" version="0">)",
        R"(<count>1</count>)",
        R"(<item_version>0</item_version>)",
        R"(<item class_id="3" tracking_level="0" version="0">)",
        R"(<first class_id="4" tracking_level="0" version="0">)",
        R"(<channel>0</channel>)",
        R"(<adcCores>0</adcCores>)",
        R"(<impedance>1</impedance>)",
        R"(<bandwidth>0</bandwidth>)",
        R"(<coupling>0</coupling>)",
        R"(<verticalRange>0</verticalRange>)",
        R"(<inputAttenuation>2</inputAttenuation>)",
        R"(<valid>1</valid>)",
        R"(</first>)",
        R"(<second class_id="5" tracking_level="0" version="0">)",
        R"(<gain>1.00000000000000000e+00</gain>)",
        R"(<offset>0.00000000000000000e+00</offset>)",
        R"(<valid>1</valid>)",
        R"(</second>)",
        R"(</item>)",
        R"(</dcGainOffsetMap>)",
        R"(<reservedField class_id="6" tracking_level="0" version="0">)",
        R"(<reservedFieldMap class_id="7" tracking_level="0" version="0">)",
        R"(<count>0</count>)",
        R"(<item_version>0</item_version>)",
        R"(</reservedFieldMap>)",
        R"(</reservedField>)",
        R"(</dcGainOffsetCalData_50ohm_ch0>)",
        R"(<dcGainOffsetCalData_50ohm_ch1>)",
    };
    std::vector<std::string> lines = trimmedLines(text);
    // Checked before the resize, which would otherwise pad a short document with empty lines.
    ASSERT_GE(lines.size(), expected.size());
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.back().substr(0, 2), "<d");
    EXPECT_EQ(trimmedLines(text).back(), "</boost_serialization>");
}

TEST_F(CalDataXml, DocumentsAreWellFormedXml) {
    // Asserted first, so that a machine without the tool reports that and not one badly formed
    // document per section. "command -v" is a shell builtin, which std::system can run because it
    // goes through the shell.
    ASSERT_EQ(std::system("command -v xmllint >/dev/null"), 0) << "xmllint (libxml2-utils) missing";
    for (const Section* s : kXmlSections) {
        GarnelCalData cal = sampleCalData();
        s->write(cal, file("doc.xml"));
        // The exit status is 0 only if the parser accepts the file. The quotes keep a path with
        // spaces in one argument.
        EXPECT_EQ(std::system(("xmllint --noout '" + file("doc.xml") + "'").c_str()), 0) << s->name;
    }
}

TEST_F(CalDataXml, WriteThenReadKeepsEveryField) {
    for (const Section* s : kXmlSections) {
        GarnelCalData written = sampleCalData();
        s->write(written, file("doc.xml"));
        // Starts empty, so whatever matches afterwards must have come from the file.
        GarnelCalData read;
        s->read(read, file("doc.xml"));
        EXPECT_EQ(s->xml(read), s->xml(written)) << s->name;
    }
    // Values that text could bend: 2^63 + 5, a negative int32, a double near its limit.
    GarnelCalData written = sampleCalData();
    // The comparison above relies on the same writer on both sides, so a value bent in the same
    // way twice could pass it. Here the values are fetched through the getters and compared with
    // literals.
    written.writeFactoryCalDataToXmlFile(file("factory.xml"));
    GarnelCalData read;
    read.readFactoryCalDataFromXmlFile(file("factory.xml"));
    GarnelCalData::AbsoluteTime date{};
    bool valid = false;
    read.getModuleInfo(date, valid);
    // 2^63 + 5 fits neither a signed 64-bit integer nor, exactly, a double, whose 53-bit mantissa
    // would round it to 2^63. A detour through either type would show here.
    EXPECT_EQ(date.fraction, 0x8000000000000005ull);
    std::int32_t index = 0;
    read.getFifoCalSampleIndex(index, valid);
    EXPECT_EQ(index, -17);
    std::vector<double> coefficients;
    double delay = 0;
    read.getEqualization(0, 1, 1, 1, 9, coefficients, delay, valid);
    // Compared exactly. The format writes 17 digits after the point, 18 significant digits in all,
    // and 17 are enough to restore a double.
    EXPECT_EQ(coefficients, (std::vector<double>{0.25, -0.75, 1e-300}));
}

// Header checks: a refused document leaves the section as it was.
TEST_F(CalDataXml, SignatureAndVersionsAreCheckedAsTheyAreRead) {
    // A document is accepted if its signature matches, its version is at least the driver's and
    // its oldest compatible driver is at most the driver's. For the factory section at version 6,
    // 7/6 and 6/1 pass, 5/1 fails on the version and 6/7 fails on the oldest driver. The two
    // version errors have separate codes for each section.
    const struct {
        const Section* section;
        std::uint32_t signature, version, oldest;
        std::uint32_t code; ///< 0: accepted
        const char* constant;
    } cases[] = {
        {&kFactory, 201, 7, 6, 0, ""},
        {&kFactory, 201, 6, 1, 0, ""},
        {&kFactory, 201, 5, 1, 0xBFFA902C, "qvmxl::kErrorSoftwareTooNewForHardware"},
        {&kFactory, 201, 6, 7, 0xBFFA902D, "qvmxl::kErrorHardwareTooNewForSoftware"},
        {&kFactory, 202, 6, 6, 0xBFFA9178, "qvmxl::kErrorSoftwareFault"},
        {&kExternal, 202, 1, 1, 0xBFFA9029, "qvmxl::kErrorSoftwareTooNewForExtCalibrationData"},
        {&kExternal, 202, 2, 3, 0xBFFA902B, "qvmxl::kErrorExtCalibrationDataTooNewForSoftware"},
        {&kExternal, 201, 2, 2, 0xBFFA9178, "qvmxl::kErrorSoftwareFault"},
        {&kSelf, 203, 0, 1, 0xBFFA9028, "qvmxl::kErrorSoftwareTooNewForSelfCalibrationData"},
        {&kSelf, 203, 1, 2, 0xBFFA902A, "qvmxl::kErrorSelfCalibrationDataTooNewForSoftware"},
        {&kSelf, 203, 9, 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Only the three header values differ from a valid document, so a refusal can be put down
        // to them alone.
        const Section& s = *c.section;
        const std::string text = edited(document(s), header(s.signature, s.version, s.version),
                                        header(c.signature, c.version, c.oldest));
        const std::string what = std::string(s.name) + " " + std::to_string(c.signature) + " " +
                                 std::to_string(c.version) + "/" + std::to_string(c.oldest);
        GarnelCalData cal;
        if (c.code == 0) {
            // A document of version 7 is read into an empty object and then exported again. The
            // export must carry 6/6, because the version comes from the driver and not from the
            // file that was read.
            EXPECT_NO_THROW(read(s, cal, text)) << what;
            // Written back with the versions this driver writes.
            s.write(cal, file("back.xml"));
            EXPECT_NE(xmlReadFile(file("back.xml")).find(header(s.signature, s.version, s.version)),
                      std::string::npos)
                << what;
            continue;
        }
        // The refused cases begin with sample data, so that a partly read section would differ
        // from its earlier form.
        cal = sampleCalData();
        const std::string before = s.xml(cal);
        caldata_test::expectPlainError([&] { read(s, cal, text); }, c.code, c.constant, what);
        EXPECT_EQ(s.xml(cal), before) << what;
    }
}

TEST_F(CalDataXml, ArchiveErrorsInsideTheSectionGiveItsCode) {
    for (const Section* s : kXmlSections) {
        // Each edit below starts from this unchanged text, so every refusal has a single cause.
        const std::string text = document(*s);
        // The start and end tags are renamed together. The element stays well formed, and the
        // refusal comes from the name not being the expected one.
        expectInvalidData(*s, edited(text, "<channel>0</channel>", "<chanel>0</chanel>"),
                          "nested element renamed");
        expectInvalidData(*s, edited(text, "<valid>1</valid>", "<valid>2</valid>"), "bool 2");
        // End tags longer than the expected name, within and beyond the longest name.
        for (std::size_t extra : {1, 40, 200})
            expectInvalidData(
                *s,
                edited(text, "<valid>1</valid>", "<valid>1</valid" + std::string(extra, 'x') + ">"),
                "end tag " + std::to_string(extra) + " characters too long");
        // The digits are put in front of the existing count: a count of 1 becomes 10000000000001.
        // It must end in the section's archive code like the other damage, not in a failed
        // allocation.
        expectInvalidData(*s, edited(text, "<count>", "<count>1000000000000"), "huge count");
        // Cuts just after the "<" of the first reservedField tag, so the archive ends in the
        // middle of a section that was valid up to there.
        expectInvalidData(*s, text.substr(0, text.find("reservedField")), "cut short");
    }
    const std::string factory = document(kFactory);
    // The class is written as version 1; a higher class version in the file is refused although
    // the fields after it are unchanged.
    expectInvalidData(kFactory,
                      edited(factory,
                             "<moduleInfo class_id=\"1\" tracking_level=\"0\" version=\"1\">",
                             "<moduleInfo class_id=\"1\" tracking_level=\"0\" version=\"2\">"),
                      "moduleInfo of version 2");
    expectInvalidData(kFactory, edited(factory, "<bw>250</bw>", "<bw>65536</bw>"), "bw 65536");
}

// Integers are decimal text of a value within the field's type, nothing wrapped or cut to
// fit; keys name a channel and ADC cores of the models. Anything else refuses the document
// and leaves the section as it was.
TEST_F(CalDataXml, IntegerTextIsADecimalWithinItsField) {
    // Several values sit just past a type's range and would look valid if they wrapped: 65536
    // becomes 0 in 16 bits, 300 becomes 44 in 8 bits, and 4294967296 and 18446744073709551616
    // become 0 in 32 and 64 bits. 5e2 and 0x1F4 both equal the original 500 and are refused for
    // their notation alone. "<count>-" puts a minus sign before the existing count.
    const struct {
        const Section* section;
        const char* from;
        const char* to;
    } refused[] = {
        {&kFactory, "<channel>1</channel>", "<channel>-1</channel>"},
        {&kFactory, "<channel>1</channel>", "<channel>2</channel>"},
        {&kFactory, "<adcCores>0</adcCores>", "<adcCores>2</adcCores>"},
        {&kFactory, "<impedance>1</impedance>", "<impedance>-1</impedance>"},
        {&kFactory, "<inputAttenuation>1</inputAttenuation>",
         "<inputAttenuation>4294967296</inputAttenuation>"},
        {&kFactory, "<deviceVersion>6</deviceVersion>", "<deviceVersion>-6</deviceVersion>"},
        {&kFactory, "<timeMsb>3600000000</timeMsb>", "<timeMsb>-1</timeMsb>"},
        {&kFactory, "<timeMsb>3600000000</timeMsb>", "<timeMsb>18446744073709551616</timeMsb>"},
        {&kFactory, "<gain>500</gain>", "<gain>-500</gain>"},
        {&kFactory, "<gain>500</gain>", "<gain>65536</gain>"},
        {&kFactory, "<offset>3</offset>", "<offset>-3</offset>"},
        {&kFactory, "<bw>250</bw>", "<bw>256</bw>"},
        {&kFactory, "<bw>250</bw>", "<bw>300</bw>"},
        {&kFactory, "<fifoCalSampleIndex>-17</fifoCalSampleIndex>",
         "<fifoCalSampleIndex>-2147483649</fifoCalSampleIndex>"},
        {&kFactory, "<softwareLimitedMemorySizeInMegaBytes>2048<",
         "<softwareLimitedMemorySizeInMegaBytes>2147483648<"},
        {&kFactory, "<first>1</first>", "<first>-1</first>"},
        {&kFactory, "<second>10</second>", "<second>-10</second>"},
        {&kFactory, "<gain>500</gain>", "<gain>5e2</gain>"},
        {&kFactory, "<gain>500</gain>", "<gain>0x1F4</gain>"},
        {&kFactory, "<gain>500</gain>", "<gain></gain>"},
        {&kExternal, "<dacCode>700</dacCode>", "<dacCode>-700</dacCode>"},
        {&kExternal, "<timebaseOffset>4660</timebaseOffset>",
         "<timebaseOffset>-1</timebaseOffset>"},
        {&kSelf, "<channel>0</channel>", "<channel>-1</channel>"},
        {&kSelf, "<count>", "<count>-"},
    };
    for (const auto& c : refused)
        expectInvalidData(*c.section, edited(document(*c.section), c.from, c.to),
                          std::string(c.from) + " -> " + c.to);

    // The limits of the types are read.
    GarnelCalData cal;
    // The edits add up in one text, so a single import has to accept all the limits together.
    std::string text = document(kFactory);
    text = edited(text, "<bw>250</bw>", "<bw>255</bw>");
    text = edited(text, "<fifoCalSampleIndex>-17<", "<fifoCalSampleIndex>-2147483648<");
    text = edited(text, "<timeMsb>3600000000</timeMsb>", "<timeMsb>18446744073709551615</timeMsb>");
    // Leading zeros are allowed and do not mean octal: 0065535 is read as 65535, the largest
    // 16-bit value.
    text = edited(text, "<gain>500</gain>", "<gain>0065535</gain>");
    read(kFactory, cal, text);
    std::uint8_t bw = 0;
    bool valid = false;
    // The getters are given the keys of the edited entries; another key would look up a different
    // entry or none.
    cal.getOmicBwCalData(0, 1, 7, bw, valid);
    EXPECT_EQ(bw, 255);
    std::int32_t index = 0;
    cal.getFifoCalSampleIndex(index, valid);
    EXPECT_EQ(index, INT32_MIN);
    GarnelCalData::AbsoluteTime date{};
    cal.getModuleInfo(date, valid);
    EXPECT_EQ(date.seconds, UINT64_MAX);
    std::uint16_t gain = 0;
    std::uint8_t offset = 0;
    bool negative = false;
    cal.getAdcCalData(1, 0, gain, offset, negative, valid);
    EXPECT_EQ(gain, 65535);
    // This field was not edited and must still have the sample's value.
    EXPECT_EQ(offset, 3);
}

TEST_F(CalDataXml, OfTwoItemsWithOneKeyTheFirstStays) {
    GarnelCalData cal;
    // The two entries differ only in the vertical range, 0 and 1. Changing the 1 to 0 in the text
    // gives two items with the same key, which a map could never have written itself.
    cal.setDcGainOffset(0, 0, 0, 0, 0, 1.25, 0.0);
    cal.setDcGainOffset(0, 0, 0, 0, 1, 2.5, 0.0);
    cal.writeSelfCalDataToXmlFile(file("two.xml"));
    GarnelCalData read;
    // The local object named read hides the fixture's method, hence the this->.
    this->read(kSelf, read,
               edited(xmlReadFile(file("two.xml")), "<verticalRange>1</verticalRange>",
                      "<verticalRange>0</verticalRange>"));
    // One entry is left, and its gain is 1.25 from the first item. A reader that assigned through
    // the key would have kept 2.5.
    EXPECT_EQ(read.selfCalData().dcGainOffsetCalData_50ohm_ch0.dcGainOffsetMap.size(), 1u);
    double gain = 0, offset = 0;
    bool valid = false;
    read.getDcGainOffset(0, 0, 0, 0, 0, gain, offset, valid);
    EXPECT_EQ(gain, 1.25);
}

// Any root version is read; up to version 3 collections carry no "item_version".
TEST_F(CalDataXml, FrameVariantsAreReadNormally) {
    const std::string text = document(kExternal);
    // The start and end tags of the element inside the root are renamed together, which shows that
    // its name is not checked, unlike the names of the elements within the section.
    const std::string renamed =
        edited(edited(text, "<data class_id", "<section class_id"), "</data>", "</section>");
    // Leaves out the end tag of the root; the section itself is complete by then.
    const std::string unclosed = text.substr(0, text.find("</boost_serialization>"));
    // The first version="15" in the text is the root's. Lowering it alone would not do, since the
    // reader then expects no item_version elements, so the loop below removes each of them.
    std::string version3 = edited(text, "version=\"15\"", "version=\"3\"");
    for (auto at = version3.find("<item_version>0</item_version>"); at != std::string::npos;
         at = version3.find("<item_version>0</item_version>"))
        version3.erase(at, std::string("<item_version>0</item_version>").size());
    for (const std::string& variant :
         {renamed, unclosed, edited(text, "version=\"15\"", "version=\"99\""), version3}) {
        GarnelCalData cal;
        read(kExternal, cal, variant);
        EXPECT_EQ(xmlOf(cal.externalCalData()), xmlOf(sampleCalData().externalCalData()));
    }
}

TEST_F(CalDataXml, FrameErrorsAreTheArchiveLibrarys) {
    // A fault in the frame is met before the section is reached. It therefore surfaces as the
    // library's own exception and not as the section's error code.
    GarnelCalData cal = sampleCalData();
    const std::string before = xmlOf(cal.selfCalData());
    const std::string text = document(kSelf);
    EXPECT_THROW(read(kSelf, cal, edited(text, "serialization::archive", "serialization::other")),
                 boost::archive::archive_exception);
    // Thirty characters end inside the XML declaration, before any element has begun.
    EXPECT_THROW(read(kSelf, cal, text.substr(0, 30)), boost::archive::archive_exception);
    EXPECT_EQ(xmlOf(cal.selfCalData()), before);
}

/// A file error: the standard exception it stands for, the archive library's text with the
/// path, and the errno.
void expectFileError(const std::function<void()>& f, const char* stream, const std::string& path,
                     int error, const std::string& what) {
    // STREAM is the fixed beginning of the message, up to and including the dash, so the whole
    // text must be that followed by the path and nothing more.
    const caldata_test::Failure failure = failureOf(f);
    EXPECT_EQ(failure.code, -52003) << what;
    EXPECT_EQ(failure.constant, "Errors::internalSoftwareError") << what;
    EXPECT_EQ(failure.what, stream + path) << what;
    EXPECT_EQ(failure.errnoCode, error) << what;
}

// Only a regular file of at most 16 MiB is read, opened without waiting for a writer; what
// is refused names the path and the cause, and leaves the section as it was.
TEST_F(CalDataXml, OnlyRegularFilesOfBoundedSizeAreRead) {
    // Nobody opens this FIFO for writing. A plain blocking open for reading would wait for a
    // writer indefinitely.
    const std::string fifo = file("fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = file("big.xml");
    dir.write("big.xml", "");
    // Extending an empty file makes it 16777217 bytes long, one byte over the limit, without
    // having to write its contents.
    ASSERT_EQ(::truncate(big.c_str(), (16 << 20) + 1), 0);
    // Each kind of path has its own errno, so the cause can be told from the report: a directory
    // gives EISDIR, while a device and a FIFO both give EINVAL.
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {file("missing.xml"), ENOENT},
        {dir.path(), EISDIR},
        {"/dev/null", EINVAL},
        {fifo, EINVAL},
        {big, EFBIG},
    };
    for (const auto& c : cases) {
        GarnelCalData cal = sampleCalData();
        const std::string before = xmlOf(cal.selfCalData());
        // A reader blocked on the FIFO is let go by a writer once the wait has failed.
        auto reading = std::async(std::launch::async, [&] {
            // Runs in a thread of its own so that a read that blocks can be timed from here
            // instead of stopping the whole test program.
            expectFileError([&] { cal.readSelfCalDataFromXmlFile(c.path); },
                            "input stream error-", c.path, c.error, c.path);
        });
        // After a timeout, opening the FIFO for writing releases a reader stuck in open.
        // O_NONBLOCK makes that open fail at once if no reader is there, so the rescue cannot
        // block in turn.
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << c.path << ": the read waits";
            ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        }
        // Waits for the thread, which must be finished before the section it reads into is
        // inspected.
        reading.get();
        EXPECT_EQ(xmlOf(cal.selfCalData()), before) << c.path;
    }

    // 16 MiB are read (and found to be no document at their first tag).
    dir.write("big.xml", "<nothing>");
    // Extends the file to exactly 16777216 bytes, the tag followed by zero bytes. The size is
    // accepted, and it is the parser that then rejects the content.
    ASSERT_EQ(::truncate(big.c_str(), 16 << 20), 0);
    GarnelCalData cal;
    EXPECT_THROW(cal.readSelfCalDataFromXmlFile(big), boost::archive::archive_exception);
}

// A key that cannot be written leaves the file as it was; the section is stamped all the same.
TEST_F(CalDataXml, AnInvalidKeyLeavesTheFileAsItWas) {
    GarnelCalData cal = sampleCalData();
    cal.writeExternalCalDataToXmlFile(file("ext.xml"));
    const std::string before = xmlReadFile(file("ext.xml"));
    // The empty braces make a default key, whose valid flag is false, and operator[] inserts it
    // into the map.
    cal.externalCalData().dcReferenceCalData_50ohm_ch1.dcReferenceMap[{}];
    // Zeroed so that the stamp can be seen: the version must be back at 2 after the call although
    // no file was written.
    cal.externalCalData().deviceVersion = 0;
    const caldata_test::Failure failure =
        caldata_test::failureOf([&] { cal.writeExternalCalDataToXmlFile(file("ext.xml")); });
    EXPECT_EQ(failure.code, static_cast<std::int32_t>(0xBFFA9178));
    EXPECT_EQ(failure.constant, "qvmxl::kErrorSoftwareFault");
    // The section, its member and the key are named.
    EXPECT_EQ(failure.orderedData,
              R"([{"type":"usage","usage":"kUsageTypeParameterName","value":")"
              R"(dcReferenceCalData_50ohm_ch1/item[channel=0 adcCores=0 impedance=0 bandwidth=0 )"
              R"(coupling=0 verticalRange=0 inputAttenuation=0]/first/valid","value_type":"string"},)"
              R"({"type":"usage","usage":"kUsageTypeInvalidValue","value":false,"value_type":"bool"},)"
              R"({"type":"comment","comment":"The external section holds a key marked not valid, )"
              R"(which cannot be written"}])");
    EXPECT_EQ(xmlReadFile(file("ext.xml")), before);
    EXPECT_EQ(cal.externalCalData().deviceVersion, 2u);
}

// Directory iteration has no defined order, so the names are sorted to compare with a fixed list.
// The entries "." and ".." are not reported.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CalDataXml, AnExportReplacesTheFileWhole) {
    // One mebibyte of filler: had the export overwritten the file in place without shortening it,
    // filler after the end of the document would show in the comparison.
    dir.write("cal.xml", std::string(1 << 20, 'x'));
    GarnelCalData cal = sampleCalData();
    cal.writeSelfCalDataToXmlFile(file("cal.xml"));
    EXPECT_EQ(xmlReadFile(file("cal.xml")), document(kSelf));
    // sample.xml is there because document() wrote it on the line above. A temporary file left by
    // the export would appear as a further name.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"cal.xml", "sample.xml"}));
}

// A failed export names the file and leaves the old one byte for byte, without leftovers.
TEST_F(CalDataXml, AFailedExportLeavesTheOldFile) {
    // A folder of its own, so that its listing should hold just cal.xml and its permissions can be
    // changed without touching the rest of the directory.
    const std::string folder = dir / "sub";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = folder + "/cal.xml";
    GarnelCalData cal = sampleCalData();
    cal.writeExternalCalDataToXmlFile(path);
    const std::string before = xmlReadFile(path);
    // Rules out an empty string from a failed read, with which the comparisons below would prove
    // little.
    ASSERT_GT(before.size(), 100u);

    // Exports the factory section over a file that holds the external one. The two documents
    // differ, so even a partial replacement changes the bytes.
    const auto expectExportFails = [&](int error, const char* what) {
        expectFileError([&] { cal.writeFactoryCalDataToXmlFile(path); }, "output stream error-",
                        path, error, what);
        EXPECT_EQ(xmlReadFile(path), before) << what;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"cal.xml"}) << what;
    };
    {
        // The three frame lines alone are longer than 100 bytes, so the export must run into the
        // limit. The inner scope ends the limit before the next case.
        const testing_env::ScopedFileSizeLimit limit(100);
        expectExportFails(EFBIG, "file size limit");
    }
    // Without write permission on the folder no name can be created or replaced in it, even though
    // the existing file may itself be writable.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    {
        // The superuser is not bound by mode bits, so the refusal can be expected only once
        // permissions really apply. If that cannot be arranged the test fails rather than passing
        // without having checked anything.
        const testing_env::ScopedFilePermissions obeyed;
        if (obeyed.active())
            expectExportFails(EACCES, "folder without write permission");
        else
            ADD_FAILURE() << "file permissions cannot be made to apply";
    }
    // Given back because cal.xml cannot be deleted from a folder that lacks write permission.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    expectFileError([&] { cal.writeSelfCalDataToXmlFile(file("no/such/folder.xml")); },
                    "output stream error-", file("no/such/folder.xml"), ENOENT, "no folder");
}

// What the reader would refuse for its size is not exported: a self section whose phase DAC
// list makes a document above 16 MiB is refused with EFBIG, its size and the limit, and the
// old file stays; a list that fits reads back whole.
TEST_F(CalDataXml, AnExportRefusesADocumentItsReaderWouldRefuse) {
    const std::string path = file("self.xml");
    GarnelCalData cal = sampleCalData();
    cal.writeSelfCalDataToXmlFile(path);
    const std::string before = xmlReadFile(path);

    // Each value takes 23 characters, as in 1.23456789012345594e-01, and its item tags add 13
    // more. At 36 bytes for each of 600000 values that is about 21.6 million bytes, against a
    // limit of 16777216.
    cal.setPhaseDacCoefficients(std::vector<double>(600000, 0.1234567890123456));
    std::string document;
    // Saved in memory as well, where no limit stops it, to learn the exact size that the error has
    // to name.
    garnelCalData::saveObjectToXml(cal.selfCalData(), document);
    ASSERT_GT(document.size(), std::size_t{16} << 20);
    const caldata_test::Failure failure = failureOf([&] { cal.writeSelfCalDataToXmlFile(path); });
    EXPECT_EQ(failure.code, -52003);
    EXPECT_EQ(failure.what, "output stream error-" + path);
    // The same errno that the reader gives for a file above the limit.
    EXPECT_EQ(failure.errnoCode, EFBIG);
    EXPECT_NE(failure.orderedData.find(std::to_string(document.size())), std::string::npos)
        << failure.orderedData;
    EXPECT_NE(failure.orderedData.find(std::to_string(16 << 20)), std::string::npos)
        << failure.orderedData;
    EXPECT_EQ(xmlReadFile(path), before);
    // The local string named document hides the fixture's method, which is not called in this
    // test, so no sample.xml is expected here.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"self.xml"});

    // A list that fits goes out and comes back whole.
    cal.setPhaseDacCoefficients(std::vector<double>(1000, 0.25));
    cal.writeSelfCalDataToXmlFile(path);
    GarnelCalData read;
    read.readSelfCalDataFromXmlFile(path);
    std::vector<double> coefficients;
    bool valid = false;
    read.getPhaseDacCoefficients(coefficients, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(coefficients, std::vector<double>(1000, 0.25));
}

// A NaN or an infinity has no form the reader takes back: the export names the value and
// leaves the old file. Such values come from the flash, whose blobs keep any double.
TEST_F(CalDataXml, AnExportRefusesValuesItsReaderCouldNotReadBack) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const std::string dcKey = "item[channel=0 adcCores=1 impedance=1 bandwidth=0 coupling=0 "
                              "verticalRange=6 inputAttenuation=2]/";
    // Each case spoils a single value after a good file has been written. NAME is the path the
    // error must give: the member, the item with its full key where the value sits in a map, then
    // the field, with an index if it is a list.
    const struct {
        const Section* section;
        std::function<void(GarnelCalData&)> spoil;
        std::string name;
        const char* value;
    } cases[] = {
        {&kFactory, [&](GarnelCalData& c) { c.factoryCalData().externalTriggerDelay = kNaN; },
         "externalTriggerDelay", "NaN"},
        {&kFactory,
         [&](GarnelCalData& c) { c.factoryCalData().systemLevelHealthVoltageLevelCh1 = -kInf; },
         "systemLevelHealthVoltageLevelCh1", "-Infinity"},
        {&kFactory,
         [&](GarnelCalData& c) {
             // Index 2 is the third frequency, and the error counts from zero in the same way.
             // begin() picks the entry with the lowest key, so the key in the expected path has to
             // be that one.
             c.factoryCalData()
                 .magnitudeResponseCalData.magnitudeResponseMap.begin()
                 ->second.frequencies_Hz[2] = kInf;
         },
         "magnitudeResponseCalData/item[channel=1 adcCores=1 impedance=0 bandwidth=0 coupling=0 "
         "verticalRange=4 inputAttenuation=2]/frequencies_Hz[2]",
         "Infinity"},
        {&kFactory,
         [&](GarnelCalData& c) {
             c.factoryCalData().equalizationCalData.equalizationMap.begin()->second.timedelay_s =
                 kNaN;
         },
         "equalizationCalData/item[channel=0 adcCores=1 impedance=1 bandwidth=1 coupling=0 "
         "verticalRange=9 inputAttenuation=2]/timedelay_s",
         "NaN"},
        {&kExternal,
         [&](GarnelCalData& c) {
             // The sign of a NaN is not reported: -NaN is named "NaN", while a negative infinity
             // keeps its sign and is named "-Infinity".
             c.externalCalData().dcReferenceCalData_1Mohm_ch1.dcReferenceMap.begin()->second.gain =
                 -kNaN;
         },
         "dcReferenceCalData_1Mohm_ch1/" + dcKey + "gain", "NaN"},
        {&kSelf,
         [&](GarnelCalData& c) {
             c.selfCalData().dcGainOffsetCalData_1Mohm_ch0.dcGainOffsetMap.begin()->second.offset =
                 kInf;
         },
         "dcGainOffsetCalData_1Mohm_ch0/item[channel=0 adcCores=1 impedance=1 bandwidth=0 "
         "coupling=0 verticalRange=0 inputAttenuation=2]/offset",
         "Infinity"},
        {&kSelf, [&](GarnelCalData& c) { c.selfCalData().phaseDacCoefficients[1] = kNaN; },
         "phaseDacCoefficients[1]", "NaN"},
    };
    for (const auto& c : cases) {
        const Section& s = *c.section;
        GarnelCalData cal = sampleCalData();
        // The file has to be written before the data is spoiled, as it is the old content that
        // must survive.
        s.write(cal, file("old.xml"));
        const std::string before = xmlReadFile(file("old.xml"));
        c.spoil(cal);
        const caldata_test::Failure failure = failureOf([&] { s.write(cal, file("old.xml")); });
        // This code is the same for all three sections, unlike the archive errors met on import.
        EXPECT_EQ(failure.code, static_cast<std::int32_t>(0xBFFA0010)) << c.name;
        EXPECT_EQ(failure.constant, "qverr::kErrorInvalidValue") << c.name;
        EXPECT_EQ(failure.orderedData,
                  R"([{"type":"usage","usage":"kUsageTypeParameterName","value":")" + c.name +
                      R"(","value_type":"string"},{"type":"usage","usage":"kUsageTypeInvalidValue",)"
                      R"("value":")" +
                      c.value + R"(","value_type":"string"}])")
            << c.name;
        EXPECT_EQ(xmlReadFile(file("old.xml")), before) << c.name;
    }
}

// A locale of a program's own: decimal comma, thousands grouped with points.
struct CommaNumbers : std::numpunct<char> {
    // Under this locale a stream writes 0.5 as "0,5" and 65535 as "65.535", so a document that
    // followed it would differ from the classic one.
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the character of value 3, meaning groups of three digits, not the digit
    // "3".
    std::string do_grouping() const override { return "\3"; }
};

// A C++ program that set a global locale of its own builds string streams in a
// thread (each copies the global locale under the C++ library's lock) while it
// forks children that write a calibration document: every child writes it,
// with the numbers the document has under the classic locale, and so does the
// parent, whose document reads back as written.
TEST(CalDataXmlForked, IsWrittenInChildrenWhileTheProgramBuildsStreamsUnderItsGlobalLocale) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "GCC's ThreadSanitizer runtime takes none of its allocator's locks around "
                    "fork: a child forked while another thread allocates may wait for ever";
#endif
    // The test body runs in a process of its own, since it changes the global locale and forks
    // beside a running thread. Its name is passed without the DISABLED_ prefix, which keeps it out
    // of an ordinary run.
    EXPECT_EQ(testing_process::runDisabledTest("CalDataXmlForked", "WritesBesideAStreamBuilder",
                                               {}, std::chrono::seconds(900)),
              0);
}

TEST(CalDataXmlForked, DISABLED_WritesBesideAStreamBuilder) {
    // Saved once under the classic locale, before the global one changes; every later document is
    // compared with this text.
    const GarnelCalData cal = sampleCalData();
    std::string classic;
    garnelCalData::saveObjectToXml(cal.selfCalData(), classic);
    // The new locale object owns the facet and deletes it, so there is no delete here. The call
    // returns the locale that was in force, which is put back at the end.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    std::string written;
    garnelCalData::saveObjectToXml(cal.selfCalData(), written);
    EXPECT_EQ(written, classic);
    garnelCalData::SelfCalData back;
    // Import is checked under the comma locale too: a reader that followed it would misread the
    // decimal points, and the second save would then differ.
    garnelCalData::loadObjectFromXml(written, back, garnelCalData::kErrorSoftwareFault);
    std::string again;
    garnelCalData::saveObjectToXml(back, again);
    EXPECT_EQ(again, classic);

    std::atomic<bool> stop{false};
    std::atomic<int> built{0};
    // Constructing the stream copies the global locale, which is the step the forks are meant to
    // coincide with. The counter rises once per stream and shows the main thread that this one is
    // still running.
    std::thread builder([&] {
        while (!stop.load()) {
            std::ostringstream text;
            text << built.load();
            ++built;
        }
    });
    constexpr int kChildren = qvtest::rounds(100, 10);
    // A few hung children tell enough; each takes the stall window to tell.
    constexpr int kHungEnough = 3;
    // FORKED counts the children really started, because the loop ends early after three hangs;
    // the messages at the end quote it as the total.
    int hung = 0, wrong = 0, forked = 0;
    std::string firstHang;
    for (; forked < kChildren && hung < kHungEnough; ++forked) {
        // Waiting for the counter to move before each fork makes sure that the builder is at work
        // then, and not still starting or off the processor for a long stretch.
        const int before = built.load();
        qvtest::waitForThreads("the building thread to count another build",
                               [&] { return built.load() != before; });
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only the forking thread exists in the child. A lock that the builder held at that
            // moment stays locked there for good, so a save that needed it would never return.
            // _exit leaves without running the parent's exit handlers or static destructors.
            std::string document;
            garnelCalData::saveObjectToXml(cal.selfCalData(), document);
            ::_exit(document == classic ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        const qvtest::ChildEnd end = qvtest::waitForChildJudged(pid, {});
        // A hang is judged before the exit code, so a stuck child is counted as hung and not also
        // as wrong. Only the first report is kept for the message.
        if (!end.hang.empty()) {
            if (hung++ == 0)
                firstHang = end.hang;
        } else if (end.code != 0) {
            ++wrong;
        }
    }
    // The builder is stopped and joined before the old locale returns, so no stream is being built
    // while the global locale changes.
    stop = true;
    builder.join();
    std::locale::global(previous);
    EXPECT_EQ(hung, 0) << "of " << forked << " children; the first:\n" << firstHang;
    EXPECT_EQ(wrong, 0) << "of " << forked << " children wrote another document or died";
}

} // namespace
