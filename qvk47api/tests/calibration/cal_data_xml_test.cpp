#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "CalDataSamples.h"
#include "CalDataTestSupport.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "helpers/ScopedLimits.h"
#include "xlator/xlatorTestUtil.h"

namespace {

using caldata_test::failureOf;
using caldata_test::sampleCalData;
using caldata_test::xmlOf;
using garnelCalData::GarnelCalData;

const char* const kXmlInvalidDataEntry = R"([{"type":"header","usage":"Invalid Calibration Data"}])";

std::string xmlReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> trimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(std::min(line.find_first_not_of(" \t"), line.size())));
    return lines;
}

/// TEXT with FROM replaced once (FROM must occur).
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string header(std::uint32_t signature, std::uint32_t version, std::uint32_t oldest) {
    return "<deviceCalSectionSignature>" + std::to_string(signature) +
           "</deviceCalSectionSignature>\n\t<deviceVersion>" + std::to_string(version) +
           "</deviceVersion>\n\t<deviceOldestCompatibleDriver>" + std::to_string(oldest) +
           "</deviceOldestCompatibleDriver>";
}

struct Section {
    const char* name;
    std::uint32_t signature, version, code;
    std::function<void(GarnelCalData&, const std::string&)> write, read;
    std::function<std::string(const GarnelCalData&)> xml;
};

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

class CalDataXml : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir / name; }

    /// The sample section's document.
    std::string document(const Section& s) {
        GarnelCalData cal = sampleCalData();
        s.write(cal, file("sample.xml"));
        return xmlReadFile(file("sample.xml"));
    }

    /// Reads TEXT as section S into the sample data; returns the sample for comparison.
    void read(const Section& s, GarnelCalData& cal, const std::string& text) {
        dir.write("in.xml", text);
        s.read(cal, file("in.xml"));
    }

    /// Expects the section's archive-error code with the header entry, and the section kept.
    void expectInvalidData(const Section& s, const std::string& text, const std::string& what) {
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
    GarnelCalData cal;
    cal.setDcGainOffset(0, 0, 0, 0, 0, 1.0, 0.0);
    cal.writeSelfCalDataToXmlFile(file("self.xml"));
    const std::string text = xmlReadFile(file("self.xml"));
    EXPECT_EQ(text.substr(0, text.find("<data")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
              "<!DOCTYPE boost_serialization>\n"
              "<boost_serialization signature=\"serialization::archive\" version=\"15\">\n");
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
    ASSERT_GE(lines.size(), expected.size());
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.back().substr(0, 2), "<d");
    EXPECT_EQ(trimmedLines(text).back(), "</boost_serialization>");
}

TEST_F(CalDataXml, DocumentsAreWellFormedXml) {
    ASSERT_EQ(std::system("command -v xmllint >/dev/null"), 0) << "xmllint (libxml2-utils) missing";
    for (const Section* s : kXmlSections) {
        GarnelCalData cal = sampleCalData();
        s->write(cal, file("doc.xml"));
        EXPECT_EQ(std::system(("xmllint --noout '" + file("doc.xml") + "'").c_str()), 0) << s->name;
    }
}

TEST_F(CalDataXml, WriteThenReadKeepsEveryField) {
    for (const Section* s : kXmlSections) {
        GarnelCalData written = sampleCalData();
        s->write(written, file("doc.xml"));
        GarnelCalData read;
        s->read(read, file("doc.xml"));
        EXPECT_EQ(s->xml(read), s->xml(written)) << s->name;
    }
    // Values that text could bend: 2^63 + 5, a negative int32, a double near its limit.
    GarnelCalData written = sampleCalData();
    written.writeFactoryCalDataToXmlFile(file("factory.xml"));
    GarnelCalData read;
    read.readFactoryCalDataFromXmlFile(file("factory.xml"));
    GarnelCalData::AbsoluteTime date{};
    bool valid = false;
    read.getModuleInfo(date, valid);
    EXPECT_EQ(date.fraction, 0x8000000000000005ull);
    std::int32_t index = 0;
    read.getFifoCalSampleIndex(index, valid);
    EXPECT_EQ(index, -17);
    std::vector<double> coefficients;
    double delay = 0;
    read.getEqualization(0, 1, 1, 1, 9, coefficients, delay, valid);
    EXPECT_EQ(coefficients, (std::vector<double>{0.25, -0.75, 1e-300}));
}

// Header checks: a refused document leaves the section as it was.
TEST_F(CalDataXml, SignatureAndVersionsAreCheckedAsTheyAreRead) {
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
        const Section& s = *c.section;
        const std::string text = edited(document(s), header(s.signature, s.version, s.version),
                                        header(c.signature, c.version, c.oldest));
        const std::string what = std::string(s.name) + " " + std::to_string(c.signature) + " " +
                                 std::to_string(c.version) + "/" + std::to_string(c.oldest);
        GarnelCalData cal;
        if (c.code == 0) {
            EXPECT_NO_THROW(read(s, cal, text)) << what;
            // Written back with the versions this driver writes.
            s.write(cal, file("back.xml"));
            EXPECT_NE(xmlReadFile(file("back.xml")).find(header(s.signature, s.version, s.version)),
                      std::string::npos)
                << what;
            continue;
        }
        cal = sampleCalData();
        const std::string before = s.xml(cal);
        caldata_test::expectPlainError([&] { read(s, cal, text); }, c.code, c.constant, what);
        EXPECT_EQ(s.xml(cal), before) << what;
    }
}

TEST_F(CalDataXml, ArchiveErrorsInsideTheSectionGiveItsCode) {
    for (const Section* s : kXmlSections) {
        const std::string text = document(*s);
        expectInvalidData(*s, edited(text, "<channel>0</channel>", "<chanel>0</chanel>"),
                          "nested element renamed");
        expectInvalidData(*s, edited(text, "<valid>1</valid>", "<valid>2</valid>"), "bool 2");
        // End tags longer than the expected name, within and beyond the longest name.
        for (std::size_t extra : {1, 40, 200})
            expectInvalidData(
                *s,
                edited(text, "<valid>1</valid>", "<valid>1</valid" + std::string(extra, 'x') + ">"),
                "end tag " + std::to_string(extra) + " characters too long");
        expectInvalidData(*s, edited(text, "<count>", "<count>1000000000000"), "huge count");
        expectInvalidData(*s, text.substr(0, text.find("reservedField")), "cut short");
    }
    const std::string factory = document(kFactory);
    expectInvalidData(kFactory,
                      edited(factory,
                             "<moduleInfo class_id=\"1\" tracking_level=\"0\" version=\"1\">",
                             "<moduleInfo class_id=\"1\" tracking_level=\"0\" version=\"2\">"),
                      "moduleInfo of version 2");
    expectInvalidData(kFactory, edited(factory, "<bw>250</bw>", "<bw>65536</bw>"), "bw 65536");
}

// Offsets and bandwidth codes are numbers of which the low eight bits are kept.
TEST_F(CalDataXml, ByteFieldsAreDecimalNumbersKeptToEightBits) {
    const std::string text = document(kFactory);
    EXPECT_NE(text.find("<offset>3</offset>"), std::string::npos);
    GarnelCalData cal;
    read(kFactory, cal, edited(text, "<bw>250</bw>", "<bw>300</bw>"));
    std::uint8_t bw = 0;
    bool valid = false;
    cal.getOmicBwCalData(0, 1, 7, bw, valid);
    EXPECT_EQ(bw, 44);
}

TEST_F(CalDataXml, OfTwoItemsWithOneKeyTheFirstStays) {
    GarnelCalData cal;
    cal.setDcGainOffset(0, 0, 0, 0, 0, 1.25, 0.0);
    cal.setDcGainOffset(0, 0, 0, 0, 1, 2.5, 0.0);
    cal.writeSelfCalDataToXmlFile(file("two.xml"));
    GarnelCalData read;
    this->read(kSelf, read,
               edited(xmlReadFile(file("two.xml")), "<verticalRange>1</verticalRange>",
                      "<verticalRange>0</verticalRange>"));
    EXPECT_EQ(read.selfCalData().dcGainOffsetCalData_50ohm_ch0.dcGainOffsetMap.size(), 1u);
    double gain = 0, offset = 0;
    bool valid = false;
    read.getDcGainOffset(0, 0, 0, 0, 0, gain, offset, valid);
    EXPECT_EQ(gain, 1.25);
}

// Any root version is read; up to version 3 collections carry no "item_version".
TEST_F(CalDataXml, FrameVariantsAreReadNormally) {
    const std::string text = document(kExternal);
    const std::string renamed =
        edited(edited(text, "<data class_id", "<section class_id"), "</data>", "</section>");
    const std::string unclosed = text.substr(0, text.find("</boost_serialization>"));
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

TEST_F(CalDataXml, FileAndFrameErrorsAreTheArchiveLibrarys) {
    GarnelCalData cal = sampleCalData();
    const std::string before = xmlOf(cal.selfCalData());
    EXPECT_THROW(cal.readSelfCalDataFromXmlFile(file("missing.xml")),
                 boost::archive::archive_exception);
    const std::string text = document(kSelf);
    EXPECT_THROW(read(kSelf, cal, edited(text, "serialization::archive", "serialization::other")),
                 boost::archive::archive_exception);
    EXPECT_THROW(read(kSelf, cal, text.substr(0, 30)), boost::archive::archive_exception);
    EXPECT_EQ(xmlOf(cal.selfCalData()), before);
    EXPECT_THROW(cal.writeSelfCalDataToXmlFile(file("no/such/folder.xml")),
                 boost::archive::archive_exception);
}

// A key that cannot be written leaves the file as it was; the section is stamped all the same.
TEST_F(CalDataXml, AnInvalidKeyLeavesTheFileAsItWas) {
    GarnelCalData cal = sampleCalData();
    cal.writeExternalCalDataToXmlFile(file("ext.xml"));
    const std::string before = xmlReadFile(file("ext.xml"));
    cal.externalCalData().dcReferenceCalData_50ohm_ch1.dcReferenceMap[{}];
    cal.externalCalData().deviceVersion = 0;
    caldata_test::expectPlainError([&] { cal.writeExternalCalDataToXmlFile(file("ext.xml")); },
                                   0xBFFA9178, "qvmxl::kErrorSoftwareFault");
    EXPECT_EQ(xmlReadFile(file("ext.xml")), before);
    EXPECT_EQ(cal.externalCalData().deviceVersion, 2u);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CalDataXml, AnExportReplacesTheFileWhole) {
    dir.write("cal.xml", std::string(1 << 20, 'x'));
    GarnelCalData cal = sampleCalData();
    cal.writeSelfCalDataToXmlFile(file("cal.xml"));
    EXPECT_EQ(xmlReadFile(file("cal.xml")), document(kSelf));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"cal.xml", "sample.xml"}));
}

// A failed export names the file and leaves the old one byte for byte, without leftovers.
TEST_F(CalDataXml, AFailedExportLeavesTheOldFile) {
    const std::string folder = dir / "sub";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string path = folder + "/cal.xml";
    GarnelCalData cal = sampleCalData();
    cal.writeExternalCalDataToXmlFile(path);
    const std::string before = xmlReadFile(path);
    ASSERT_GT(before.size(), 100u);

    const auto expectExportFails = [&](const char* what) {
        try {
            cal.writeFactoryCalDataToXmlFile(path);
            ADD_FAILURE() << what << ": the export succeeded";
        } catch (const boost::archive::archive_exception& e) {
            EXPECT_EQ(e.code, boost::archive::archive_exception::output_stream_error) << what;
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << what << ": " << e.what();
        }
        EXPECT_EQ(xmlReadFile(path), before) << what;
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"cal.xml"}) << what;
    };
    {
        const testing_env::ScopedFileSizeLimit limit(100);
        expectExportFails("file size limit");
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    {
        const testing_env::ScopedFilePermissions obeyed;
        if (obeyed.active())
            expectExportFails("folder without write permission");
        else
            ADD_FAILURE() << "file permissions cannot be made to apply";
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

} // namespace
