/*
 * Checks how a limit in seconds becomes a remaining time in 32-bit milliseconds and an expiry
 * flag. Exactly -1 waits without end, zero or another negative value has expired at once, and a
 * positive limit counts down. Values too large for the result and NaN are refused in the
 * constructor with a status whose payload is checked entry by entry.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../helpers/PayloadJson.h"
#include "qvsdo/fetch/FetchTimeout.h"

using qvsdo::FetchTimeout;

TEST(FetchTimeout, MinusOneWaitsForEverAndZeroOrLessDoesNotWait) {
    const struct {
        double seconds;
        int32_t remaining;
        bool expired;
    } cases[] = {{-1.0, -1, false}, {0.0, 0, true}, {-0.5, 0, true}, {-2.0, 0, true}};
    for (const auto& c : cases) {
        FetchTimeout t(c.seconds);
        EXPECT_EQ(t.remainingMilliseconds(), c.remaining) << c.seconds;
        EXPECT_EQ(t.isExpired(), c.expired) << c.seconds;
    }
}

TEST(FetchTimeout, UnderAMillisecondLeftReportsOneAlsoPastTheDeadline) {
    FetchTimeout t(0.0005);
    EXPECT_EQ(t.remainingMilliseconds(), 1);
    // Two milliseconds exceed the half millisecond limit, so the deadline has passed. The
    // remaining time still reads 1 rather than 0, so expiry has to be asked of isExpired().
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(t.isExpired());
    EXPECT_EQ(t.remainingMilliseconds(), 1);
}

TEST(FetchTimeout, LongestLimitFitsThirtyTwoBitMilliseconds) {
    // 2147483.647 s times 1000 is 2147483647, the largest int32_t.
    FetchTimeout t(2147483.647);
    EXPECT_FALSE(t.isExpired());
    const int32_t remaining = t.remainingMilliseconds();
    EXPECT_LE(remaining, 2147483647);
    EXPECT_GT(remaining, 2147483647 - 3600 * 1000); // an hour's stall still passes
}

TEST(FetchTimeout, LimitBeyondThirtyTwoBitsOrNotANumberIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        // The limit that is just too long and the maximum print alike, because the text keeps
        // seven digits. NaN comes without a maximum entry.
        std::vector<std::string> usages; // "usage=value"
    } cases[] = {
        {2147483.6471, {"kUsageTypeSpecifiedTimeout=2.147484e6", "kUsageTypeMaxValue=2.147484e6"}},
        {inf, {"kUsageTypeSpecifiedTimeout=Infinity", "kUsageTypeMaxValue=2.147484e6"}},
        {nan, {"kUsageTypeSpecifiedTimeout=NaN"}},
    };
    for (const auto& c : cases) {
        auto [code, json] = testing_payload::catchStatus([&] { FetchTimeout t(c.seconds); });
        EXPECT_EQ(code, qverr::code(0xBFFA0010)) << c.seconds;
        const testing_payload::Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x10)");
        EXPECT_EQ(payload.member("file"), "qvsdo/fetch/FetchTimer");
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        std::vector<std::string> usages;
        for (const auto& e : payload.entries()) {
            EXPECT_EQ(e.valueType, "float");
            usages.push_back(e.usage + "=" + e.value);
        }
        EXPECT_EQ(usages, c.usages) << json;
    }
}
