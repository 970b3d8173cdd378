// The fetch data types' element sizes and the waveform record's layout, which
// the device API's own record shares at every offset but the sample count's
// width.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>

#include "TarvexCommon/fetchDataTypes.h"
#include "qvsdo/fetch/FetchRequest.h"

namespace tarvextest {
namespace {

// These checks run at compile time. If a field moves in either record the test no longer builds,
// which is wanted, because memory written in one layout is read in the other.
static_assert(offsetof(WaveformInfo, absoluteInitialX) ==
              offsetof(qvsdo::WaveformInfo, absoluteInitialX));
static_assert(offsetof(WaveformInfo, relativeInitialX) ==
              offsetof(qvsdo::WaveformInfo, relativeInitialX));
static_assert(offsetof(WaveformInfo, xIncrement) == offsetof(qvsdo::WaveformInfo, xIncrement));
static_assert(offsetof(WaveformInfo, actualSamples) ==
              offsetof(qvsdo::WaveformInfo, actualSamples));
static_assert(offsetof(WaveformInfo, offset) == offsetof(qvsdo::WaveformInfo, offset));
static_assert(offsetof(WaveformInfo, gain) == offsetof(qvsdo::WaveformInfo, gain));
static_assert(offsetof(WaveformInfo, reserved1) == offsetof(qvsdo::WaveformInfo, reserved1));
static_assert(offsetof(WaveformInfo, reserved2) == offsetof(qvsdo::WaveformInfo, reserved2));
// Equal sizes matter for arrays of records: with another size the second record would already be
// read from the wrong place.
static_assert(sizeof(WaveformInfo) == sizeof(qvsdo::WaveformInfo));

TEST(FetchDataTypes, ElementSizesOfTheTableAndZeroForEveryOtherCode) {
    const std::map<FetchDataType, std::uint32_t> sizes = {
        {1, 1}, {2, 2}, {4, 4}, {8, 8}, {1000, 2}, {1001, 4}, {1002, 8}, {1003, 16}};
    // The range takes in the codes of the table with the gaps between them, and a few codes beyond
    // both ends, where the size must be 0.
    for (FetchDataType type = -2; type <= 1100; ++type) {
        const auto found = sizes.find(type);
        EXPECT_EQ(tarvexcommon::fetchElementSize(type), found == sizes.end() ? 0u : found->second)
            << type;
    }
    // The extremes catch an unchecked table index. 1 << 16 has no bits in its lower half, so it
    // also covers a code cut to 16 bits.
    for (FetchDataType type : {INT32_MIN, INT32_MAX, 2000, 1 << 16})
        EXPECT_EQ(tarvexcommon::fetchElementSize(type), 0u) << type;
}

TEST(FetchDataTypes, TheDeviceRecordsSampleCountReadsAsTheLowWord) {
    // The device writes a 64-bit count where the plug-in reads 32 bits.
    qvsdo::WaveformInfo device{};
    device.actualSamples = 123456;
    device.reserved2 = -7.5;
    WaveformInfo plugIn;
    static_assert(sizeof plugIn == sizeof device);
    // Copying the bytes avoids reading one type through a pointer to the other. On a little-endian
    // machine the low word comes first, so 123456 survives the narrower read.
    std::memcpy(&plugIn, &device, sizeof plugIn);
    EXPECT_EQ(plugIn.actualSamples, 123456);
    // The last field is checked too: it shows that the fields after the count are not shifted by
    // its different width.
    EXPECT_EQ(plugIn.reserved2, -7.5);
}

} // namespace
} // namespace tarvextest
