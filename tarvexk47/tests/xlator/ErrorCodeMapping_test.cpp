// The plug-in's code range for platform codes, and its inverse.
#include <gtest/gtest.h>

#include "TarvexSDI/ErrorConversion.h"
#include "common/PluginTest.h"
#include "xlator/errorCodeMapping.h"

namespace {

// Checks the mapping of platform codes into the plug-in's range, the way back, and the mapping
// applied to a status record. This helper lets the expected codes be written as unsigned
// hexadecimal and compared as signed values.
constexpr int32_t code(uint32_t bits) { return static_cast<int32_t>(bits); }

} // namespace

TEST(ErrorCodeMapping, PlatformBandAndAcquisitionTimeout) {
    // The offset from 52000 is added to 0x9400 and the sign picks the upper half: -52005 gives
    // 0xBFFA9405, 52003 gives 0x3FFA9403. Rows at 51999 and 52257 pin both edges, and INT32_MIN
    // has no positive counterpart in int32_t.
    const struct {
        int32_t in;
        int32_t out;
    } cases[] = {
        {-52000, code(0xBFFA9400)}, {-52256, code(0xBFFA9500)}, {-52005, code(0xBFFA9405)},
        {-52257, -52257},           {-51999, -51999},           {52003, code(0x3FFA9403)},
        {52256, code(0x3FFA9500)},  {52257, 52257},             {0, 0},
        {code(0xBFFA8117), code(0xBFFA2003)},                   {code(0xBFFA8118), code(0xBFFA8118)},
        {INT32_MIN, INT32_MIN},     {-1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvmxl_mapErrorCode(c.in), c.out) << c.in;
    }
}

TEST(ErrorCodeMapping, UnmappingGivesBackEveryBandMappedCode) {
    for (int32_t magnitude = 52000; magnitude <= 52256; ++magnitude) {
        EXPECT_EQ(qvmxl_unmapErrorCode(qvmxl_mapErrorCode(-magnitude)), -magnitude);
        EXPECT_EQ(qvmxl_unmapErrorCode(qvmxl_mapErrorCode(magnitude)), magnitude);
    }
    // 0xBFFA2003 is what 0xBFFA8117 maps to, yet it is not mapped back; the other two lie one
    // above and one below the band.
    EXPECT_EQ(qvmxl_unmapErrorCode(code(0xBFFA2003)), code(0xBFFA2003));
    EXPECT_EQ(qvmxl_unmapErrorCode(code(0xBFFA9501)), code(0xBFFA9501));
    EXPECT_EQ(qvmxl_unmapErrorCode(code(0x3FFA93FF)), code(0x3FFA93FF));
}

TEST(ErrorCodeMapping, MapStatusCodeKeepsThePayload) {
    plugintest::Status record;
    qverr_Status_setCode(record.get(), -52006);
    qverr_Status_setJson(record.get(), "{\"translator\":\"x\"}");
    tarvexsdi::mapStatusCode(record.get());
    EXPECT_EQ(record.code(), code(0xBFFA9406));
    EXPECT_EQ(record.json(), "{\"translator\":\"x\"}");
}
