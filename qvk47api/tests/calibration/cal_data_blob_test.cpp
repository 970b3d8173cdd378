/*
 * Checks how calibration data turns into section blobs and back. A test fills a GarnelCalData,
 * saves one of its three sections to a string, may cut or alter the bytes, and hands them to the
 * constructor, which takes the factory, external and self blobs in that order. Intact bytes must
 * give back the same XML, and damaged ones a particular error: the archive library's own for its
 * header, the section's code for a cut or malformed value after it. kSections ties saving, loading
 * and error code together, and tests pick a section from it by index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/archive/archive_exception.hpp>

#include "CalDataSamples.h"
#include "CalDataTestSupport.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"

namespace {

using caldata_test::failureOf;
using caldata_test::sampleCalData;
using caldata_test::xmlOf;
using garnelCalData::GarnelCalData;
using Bytes = std::vector<std::uint8_t>;

// Length of the archive library's own header at the front of a blob. Offsets in these tests count
// from its end, and a failure inside it takes a different error path from one after it.
constexpr std::size_t kHeaderSize = 27;
const char* const kInvalidDataEntry = R"([{"type":"header","usage":"Invalid Calibration Data"}])";

Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

struct SectionBlob {
    const char* name;
    std::uint32_t code;
    std::function<void(GarnelCalData&, std::string&)> save;
    /// Constructs from BLOB given as this section.
    std::function<GarnelCalData(const Bytes&)> load;
    std::function<std::string(const GarnelCalData&)> xml;
};

// Tests pick rows by position: 0 is factory, 1 external, 2 self. The signature list in the first
// test follows the same order, so moving a row breaks them. Each load passes empty blobs for the
// other two sections, so a failure comes from the section under test.
const SectionBlob kSections[] = {
    {"factory", 0xBFFA9178,
     [](GarnelCalData& c, std::string& out) { c.saveFactoryCalDataToBlob(out); },
     [](const Bytes& b) { return GarnelCalData(b, {}, {}); },
     [](const GarnelCalData& c) { return xmlOf(c.factoryCalData()); }},
    {"external", 0xBFFA9095,
     [](GarnelCalData& c, std::string& out) { c.saveExternalCalDataToBlob(out); },
     [](const Bytes& b) { return GarnelCalData({}, b, {}); },
     [](const GarnelCalData& c) { return xmlOf(c.externalCalData()); }},
    {"self", 0xBFFA9063, [](GarnelCalData& c, std::string& out) { c.saveSelfCalDataToBlob(out); },
     [](const Bytes& b) { return GarnelCalData({}, {}, b); },
     [](const GarnelCalData& c) { return xmlOf(c.selfCalData()); }},
};

// The object is taken by value because saving needs a non-const one; callers can pass a temporary
// or a const sample.
Bytes blobOf(const SectionBlob& section, GarnelCalData cal) {
    std::string out;
    section.save(cal, out);
    return bytesOf(out);
}

void expectInvalidData(const SectionBlob& section, const Bytes& blob, const std::string& what) {
    const auto failure = failureOf([&] { section.load(blob); });
    // These codes have their top bit set, so 0xBFFA9178 is negative as a signed 32-bit number; the
    // cast gives both sides the same type.
    EXPECT_EQ(failure.code, static_cast<std::int32_t>(section.code)) << what;
    EXPECT_EQ(failure.constant, "errorCode") << what;
    EXPECT_EQ(failure.translator, "mxlator_qvK47API") << what;
    EXPECT_EQ(failure.orderedData, kInvalidDataEntry) << what;
}

TEST(CalDataBlob, ASectionStartsWithItsPreambleAndSignature) {
    // 201, 202 and 203 in hex. The objects saved here are default constructed and hold signature
    // 0, so saving supplies the signature itself.
    const std::uint8_t signatures[] = {0xC9, 0xCA, 0xCB};
    for (std::size_t i = 0; i < 3; ++i) {
        const Bytes blob = blobOf(kSections[i], GarnelCalData());
        ASSERT_GT(blob.size(), kHeaderSize + 4);
        EXPECT_EQ(Bytes(blob.begin() + kHeaderSize, blob.begin() + kHeaderSize + 4),
                  (Bytes{0x00, 0x00, 0x01, signatures[i]}))
            << kSections[i].name;
    }
}

// The example of a self-calibration blob with one entry in its first map.
TEST(CalDataBlob, SelfSectionWithOneEntryIsLaidOutValueByValue) {
    GarnelCalData cal;
    // These zeros are call arguments, not the stored key: impedance argument 0 is stored as 1, and
    // an input attenuation of 2 is added though no argument gives it.
    cal.setDcGainOffset(0, 0, 0, 0, 0, 1.0, 0.0); // 50 Ohm, channel 0: the first map
    const Bytes blob = blobOf(kSections[2], cal);
    // clang-format off
    const Bytes expected{
        0x00, 0x00,                         // SelfCalData preamble
        0x01, 0xCB, 0x01, 0x01, 0x01, 0x01, // 203, 1, 1
        0x00, 0x00,                         // DcGainOffsetCalData preamble
        0x00, 0x00,                         // its map type
        0x01, 0x01, 0x00,                   // count 1, item_version 0
        0x00, 0x00,                         // pair
        0x00, 0x00,                         // key
        // channel 0, adcCores 0, impedance 1, bandwidth 0, coupling 0, verticalRange 0,
        // inputAttenuation 2, valid
        0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x01, //
        0x00, 0x00,                                     // DcGainOffsetStruct
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, // gain 1.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // offset 0.0
        0x01, 0x01,                                     // valid
        0x00, 0x00,                                     // ReservedField
        0x00, 0x00,                         // its map type
        0x00, 0x00,                         // count 0, item_version 0
        0x00, 0x00, 0x00, 0x00,             // _50ohm_ch1: map, reserved field
        0x00, 0x00, 0x00, 0x00,             // _1Mohm_ch0
        0x00, 0x00, 0x00, 0x00,             // _1Mohm_ch1
        0x00, 0x00,                         // phaseDacCoefficients: 0, 0
        0x00,                               // its valid flag
        0x00, 0x00,                         // reservedField
    };
    // clang-format on
    EXPECT_EQ(Bytes(blob.begin() + kHeaderSize, blob.end()), expected);
}

// A stored blob whose key was read with its valid flag false still loads: no query reaches
// that entry, the section's other values serve. Saving it again is refused naming the key.
TEST(CalDataBlob, AKeyStoredNotValidLoadsAndItsSaveNamesTheKey) {
    GarnelCalData cal;
    cal.setDcGainOffset(0, 0, 0, 0, 0, 1.0, 0.0);
    // Stored behind the maps, so it shifts no offset used below and shows that values after the
    // altered key still load.
    cal.setPhaseDacCoefficients({0.25, 2.0});
    Bytes blob = blobOf(kSections[2], cal);
    // The key's valid flag (SelfSectionWithOneEntryIsLaidOutValueByValue): 0x01 0x01 after
    // inputAttenuation 2 (0x01 0x02) becomes the one byte of false.
    const std::size_t flag = kHeaderSize + 28;
    // 28 is the sum of what precedes the flag: 8 for section preamble and header, 2 + 2 for the
    // map's class and type, 3 for count and item_version, 2 + 2 for pair and key, 9 for the key
    // fields up to inputAttenuation. A moved layout stops the test here, before the wrong bytes
    // are edited.
    ASSERT_EQ(Bytes(blob.begin() + flag - 2, blob.begin() + flag + 2),
              (Bytes{0x01, 0x02, 0x01, 0x01}));
    // True takes two bytes and false one, so the blob shrinks by a byte; overwriting only the
    // first would leave a stray 0x01 that shifts the rest.
    blob.erase(blob.begin() + flag, blob.begin() + flag + 2);
    blob.insert(blob.begin() + flag, 0x00);

    const GarnelCalData loaded = kSections[2].load(blob);
    EXPECT_EQ(loaded.selfCalData().dcGainOffsetCalData_50ohm_ch0.dcGainOffsetMap.size(), 1u);
    EXPECT_FALSE(loaded.selfCalData().dcGainOffsetCalData_50ohm_ch0.dcGainOffsetMap.begin()
                     ->first.valid);
    // The query looks for a key whose valid flag is true. The flag takes part in the comparison,
    // so the entry is missed although its other fields match.
    caldata_test::expectNotFound([&] {
        double gain = 0, offset = 0;
        bool valid = false;
        loaded.getDcGainOffset(0, 0, 0, 0, 0, gain, offset, valid);
    });
    std::vector<double> coefficients;
    bool valid = false;
    loaded.getPhaseDacCoefficients(coefficients, valid);
    EXPECT_EQ(coefficients, (std::vector<double>{0.25, 2.0}));
    EXPECT_TRUE(valid);

    const std::string named =
        R"([{"type":"usage","usage":"kUsageTypeParameterName","value":")"
        R"(dcGainOffsetCalData_50ohm_ch0/item[channel=0 adcCores=0 impedance=1 bandwidth=0 )"
        R"(coupling=0 verticalRange=0 inputAttenuation=2]/first/valid","value_type":"string"},)"
        R"({"type":"usage","usage":"kUsageTypeInvalidValue","value":false,"value_type":"bool"},)"
        R"({"type":"comment","comment":"The self-calibration section holds a key marked not )"
        R"(valid, which cannot be written"}])";
    GarnelCalData copy = loaded;
    // A known text, so the later check shows that a refused save leaves the caller's string as it
    // was.
    std::string out = "kept";
    const auto toBlob = failureOf([&] { copy.saveSelfCalDataToBlob(out); });
    // Refusing to save counts as a software fault and not as the 0xBFFA9063 that a damaged self
    // blob gives on load.
    EXPECT_EQ(toBlob.code, static_cast<std::int32_t>(0xBFFA9178));
    EXPECT_EQ(toBlob.constant, "qvmxl::kErrorSoftwareFault");
    EXPECT_EQ(toBlob.orderedData, named);
    EXPECT_EQ(out, "kept");
    const auto toXml = failureOf([&] { (void)xmlOf(copy.selfCalData()); });
    EXPECT_EQ(toXml.code, static_cast<std::int32_t>(0xBFFA9178));
    EXPECT_EQ(toXml.orderedData, named);
}

TEST(CalDataBlob, SaveThenLoadKeepsEveryFieldAndEntry) {
    const GarnelCalData sample = sampleCalData();
    std::string factory, external, self;
    GarnelCalData copy = sample;
    copy.saveFactoryCalDataToBlob(factory);
    copy.saveExternalCalDataToBlob(external);
    copy.saveSelfCalDataToBlob(self);
    // Trailing bytes are never read.
    self += "trailing bytes";
    const GarnelCalData loaded(bytesOf(factory), bytesOf(external), bytesOf(self));

    EXPECT_EQ(xmlOf(loaded.factoryCalData()), xmlOf(sample.factoryCalData()));
    EXPECT_EQ(xmlOf(loaded.externalCalData()), xmlOf(sample.externalCalData()));
    EXPECT_EQ(xmlOf(loaded.selfCalData()), xmlOf(sample.selfCalData()));
    garnelCalData::GarnelCalData::AbsoluteTime date{};
    bool valid = false;
    loaded.getModuleInfo(date, valid);
    // This number needs all 64 bits; a double, with 53 bits of precision, would lose the final 5.
    EXPECT_EQ(date.fraction, 0x8000000000000005ull);
    std::int32_t index = 0;
    loaded.getFifoCalSampleIndex(index, valid);
    EXPECT_EQ(index, -17);
    EXPECT_EQ(loaded.factoryCalData().adcCalData.gainOffsetMap.size(), 2u);
    EXPECT_EQ(loaded.selfCalData().deviceOldestCompatibleDriver, 1u);
}

TEST(CalDataBlob, EmptyBlobsLeaveTheirSectionsAsConstructed) {
    const GarnelCalData sample = sampleCalData();
    GarnelCalData copy = sample;
    std::string factory, self;
    copy.saveFactoryCalDataToBlob(factory);
    copy.saveSelfCalDataToBlob(self);
    // An empty blob means that the section was not given. It raises no error, and the sections on
    // either side of it load normally.
    const GarnelCalData loaded(bytesOf(factory), {}, bytesOf(self));
    EXPECT_EQ(xmlOf(loaded.factoryCalData()), xmlOf(sample.factoryCalData()));
    EXPECT_EQ(xmlOf(loaded.selfCalData()), xmlOf(sample.selfCalData()));
    EXPECT_EQ(xmlOf(loaded.externalCalData()), xmlOf(GarnelCalData().externalCalData()));
}

TEST(CalDataBlob, ABlobCutAnywhereAfterItsHeaderGivesTheSectionsCode) {
    for (const SectionBlob& section : kSections) {
        const Bytes blob = blobOf(section, sampleCalData());
        // Starts at a bare header and stops one byte short, because the full blob is valid. Cuts
        // therefore fall inside values as well as between them.
        for (std::size_t size = kHeaderSize; size < blob.size(); ++size)
            expectInvalidData(section, Bytes(blob.begin(), blob.begin() + size),
                              std::string(section.name) + " cut to " + std::to_string(size));
    }
}

TEST(CalDataBlob, AHeaderErrorIsTheArchiveLibrarys) {
    Bytes blob = blobOf(kSections[0], GarnelCalData());
    // Byte 5 lies inside the 27-byte header, so the archive library rejects the input before
    // section data is read, and its exception reaches the caller untranslated.
    blob[5] ^= 0x20;
    EXPECT_THROW(kSections[0].load(blob), boost::archive::archive_exception);
    EXPECT_THROW(kSections[0].load(Bytes(blob.begin(), blob.begin() + 10)),
                 boost::archive::archive_exception);
}

TEST(CalDataBlob, AnExternalBlobGivenAsFactoryIsRefusedByItsSignature) {
    const Bytes external = blobOf(kSections[1], GarnelCalData());
    // The code equals the factory section's own, so the constant is what tells a wrong signature
    // from damaged contents, where it is errorCode.
    caldata_test::expectPlainError([&] { GarnelCalData(external, {}, {}); }, 0xBFFA9178,
                                   "qvmxl::kErrorSoftwareFault");
}

// Find PATTERN once in BLOB and replace it.
Bytes replaced(Bytes blob, const Bytes& pattern, const Bytes& with) {
    auto at = std::search(blob.begin(), blob.end(), pattern.begin(), pattern.end());
    EXPECT_NE(at, blob.end());
    // A second match would make it unclear which value the edit hits. Searching from at + 1 finds
    // overlapping matches too.
    EXPECT_EQ(std::search(at + 1, blob.end(), pattern.begin(), pattern.end()), blob.end());
    at = blob.erase(at, at + static_cast<std::ptrdiff_t>(pattern.size()));
    blob.insert(at, with.begin(), with.end());
    return blob;
}

TEST(CalDataBlob, AValueWiderThanItsFieldGivesTheSectionsCode) {
    GarnelCalData cal;
    cal.setTimebaseOffset(0x1234);
    const Bytes blob = blobOf(kSections[1], cal);
    // Both forms mean 0x1234, as the added high byte is zero. The value is refused for its byte
    // count: three bytes are more than a 16-bit field holds.
    const Bytes widened = replaced(blob, {0x02, 0x34, 0x12}, {0x03, 0x34, 0x12, 0x00});
    expectInvalidData(kSections[1], widened, "timebaseOffset of three bytes");
}

// Forged counts must not allocate what the input cannot back.
TEST(CalDataBlob, ACountBeyondTheRemainingInputGivesTheSectionsCode) {
    GarnelCalData cal;
    cal.setPhaseDacCoefficients({1.5});
    const Bytes one{0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    Bytes list{0x01, 0x01, 0x00};
    list.insert(list.end(), one.begin(), one.end());
    const Bytes blob = blobOf(kSections[2], cal);
    // Eight count bytes, low byte first, give 0x7FFFFFFFFFFFFFFF, while a single coefficient
    // follows.
    Bytes huge{0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00};
    huge.insert(huge.end(), one.begin(), one.end());
    expectInvalidData(kSections[2], replaced(blob, list, huge), "2^63-1 coefficients");
    // A length byte of 0xFF is -1 when signed and marks a one-byte negative number, so 0xFF 0x01
    // reads as -1.
    Bytes negative{0xFF, 0x01, 0x00};
    negative.insert(negative.end(), one.begin(), one.end());
    expectInvalidData(kSections[2], replaced(blob, list, negative), "-1 coefficients");
}

} // namespace
