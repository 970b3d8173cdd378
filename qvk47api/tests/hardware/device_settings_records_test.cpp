/*
 * Pins the byte layout of the records exchanged with the driver, so that a changed field type,
 * order or packing shows up as a failing test. The first test compares sizes and field offsets
 * from a table; the others check default values and compare a record's raw bytes with a literal
 * image. Offsets alone would miss a wrong default, and values alone would miss a moved field, so
 * the tests complement one another. The byte images assume a little-endian host.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hardware/DeviceSettingsRecords.h"

namespace {

using namespace qvK47API;

// One row of the layout table: offset is what offsetof yields in this build, expected is the
// literal the driver relies on, and name serves the failure message.
struct Field {
    const char* name;
    std::size_t offset;
    std::size_t expected;
};

TEST(DeviceSettingsRecords, SizesAndFieldOffsetsAreTheDriversLayout) {
    // Sizes are checked besides the offsets because offsetof says nothing about trailing bytes.
    // AfeChannelSettings, for example, has its last field at 12 and must be 14 bytes long, which
    // leaves exactly two bytes from there to the end.
    const struct {
        const char* record;
        std::size_t size;
        std::size_t expectedSize;
        std::vector<Field> fields;
    } records[] = {
        {"SampleClockRecord",
         sizeof(SampleClockRecord),
         16,
         {{"sampleClockOffset", offsetof(SampleClockRecord, sampleClockOffset), 0},
          {"phaseDacValue", offsetof(SampleClockRecord, phaseDacValue), 8},
          {"referenceClockSource", offsetof(SampleClockRecord, referenceClockSource), 10},
          {"reserved", offsetof(SampleClockRecord, reserved), 12}}},
        {"AdcInputTrio",
         sizeof(AdcInputTrio),
         4,
         {{"offset", offsetof(AdcInputTrio, offset), 0},
          {"offsetIsNegative", offsetof(AdcInputTrio, offsetIsNegative), 1},
          {"gain", offsetof(AdcInputTrio, gain), 2}}},
        {"AdcSettingsRecord",
         sizeof(AdcSettingsRecord),
         12,
         {{"interleavedChannel", offsetof(AdcSettingsRecord, interleavedChannel), 0},
          {"interleaved", offsetof(AdcSettingsRecord, interleaved), 2},
          {"input0", offsetof(AdcSettingsRecord, input0), 4},
          {"input1", offsetof(AdcSettingsRecord, input1), 8}}},
        {"AfeChannelSettings",
         sizeof(AfeChannelSettings),
         14,
         {{"impedance", offsetof(AfeChannelSettings, impedance), 0},
          {"coupling", offsetof(AfeChannelSettings, coupling), 2},
          {"omicCompensationDacValue", offsetof(AfeChannelSettings, omicCompensationDacValue), 4},
          {"omicBandwidth", offsetof(AfeChannelSettings, omicBandwidth), 6},
          {"inputAttenuation", offsetof(AfeChannelSettings, inputAttenuation), 7},
          {"omicEnableAcPath", offsetof(AfeChannelSettings, omicEnableAcPath), 8},
          {"offsetDacValue", offsetof(AfeChannelSettings, offsetDacValue), 10},
          {"afeGain", offsetof(AfeChannelSettings, afeGain), 12}}},
        {"FrontEndControlRecord",
         sizeof(FrontEndControlRecord),
         6,
         {{"omicSleep", offsetof(FrontEndControlRecord, omicSleep), 0},
          {"reserved", offsetof(FrontEndControlRecord, reserved), 2},
          {"connect1Mohm", offsetof(FrontEndControlRecord, connect1Mohm), 4}}},
        {"ChannelEnableRecord",
         sizeof(ChannelEnableRecord),
         6,
         {{"enabledChannelCount", offsetof(ChannelEnableRecord, enabledChannelCount), 0},
          {"enabledChannelMask", offsetof(ChannelEnableRecord, enabledChannelMask), 2},
          {"option", offsetof(ChannelEnableRecord, option), 4}}},
        {"FilterSelectRegister",
         sizeof(FilterSelectRegister),
         4,
         {{"channel0", offsetof(FilterSelectRegister, channel0), 0},
          {"reserved1", offsetof(FilterSelectRegister, reserved1), 1},
          {"channel1", offsetof(FilterSelectRegister, channel1), 2},
          {"reserved3", offsetof(FilterSelectRegister, reserved3), 3}}},
        {"EqualizationFilterWords", sizeof(EqualizationFilterWords), 64, {}},
    };
    for (const auto& r : records) {
        EXPECT_EQ(r.size, r.expectedSize) << r.record;
        for (const Field& f : r.fields) {
            EXPECT_EQ(f.offset, f.expected) << r.record << "." << f.name;
        }
    }
}

// Copies the object representation, padding included, which is valid for trivially copyable
// records. The vector gets its full size before the copy, since memcpy does not grow it.
template <class Record> std::vector<std::uint8_t> bytesOf(const Record& record) {
    std::vector<std::uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

TEST(DeviceSettingsRecords, FrontEndChannelRecordReadsItsDefaultsWhereTheDriverWritesNothing) {
    // A const object without an initializer compiles only while the type supplies its own
    // defaults, so the values below come from the record and not from the test.
    const AfeChannelSettings afe;
    EXPECT_EQ(afe.impedance, 1);
    EXPECT_EQ(afe.coupling, 0);
    EXPECT_EQ(afe.omicCompensationDacValue, 920);
    EXPECT_EQ(afe.omicBandwidth, 6);
    EXPECT_EQ(afe.inputAttenuation, 2);
    EXPECT_EQ(afe.omicEnableAcPath, 0);
    EXPECT_EQ(afe.offsetDacValue, 0x8000);
    EXPECT_EQ(afe.afeGain, 3);
    // The bytes the driver receives: 920 = 0x0398, little-endian.
    EXPECT_EQ(bytesOf(afe), (std::vector<std::uint8_t>{0x01, 0x00, 0x00, 0x00, 0x98, 0x03, 0x06,
                                                       0x02, 0x00, 0x00, 0x00, 0x80, 0x03, 0x00}));
}

TEST(DeviceSettingsRecords, OtherRecordsStartAtZeroExceptThePhaseDac) {
    SampleClockRecord clock;
    // One nonzero double shows the byte order: its high bytes 0x3F and 0xF0 land at offsets 7 and
    // 6. The 0x00, 0x80 after them is the phase DAC default 0x8000 at offset 8, which the test
    // leaves untouched.
    clock.sampleClockOffset = 1.0; // 0x3FF0000000000000
    EXPECT_EQ(bytesOf(clock), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x00, 0x80,
                                                         0, 0, 0, 0, 0, 0}));
    AdcSettingsRecord adc;
    adc.interleavedChannel = 1;
    // Filling just the second input proves its place: the trio starts at byte 8 with offset, sign
    // flag and gain, while input0 at bytes 4 to 7 stays zero.
    adc.input1 = {7, 1, 421}; // 421 = 0x01A5
    EXPECT_EQ(bytesOf(adc), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 7, 1, 0xA5, 0x01}));
    EXPECT_EQ(bytesOf(FrontEndControlRecord{}), std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(bytesOf(ChannelEnableRecord{}), std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(bytesOf(FilterSelectRegister{}), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(bytesOf(EqualizationFilterWords{}), std::vector<std::uint8_t>(64, 0));
}

} // namespace
