/*
 * Checks the client used without the library: calls that need the library throw the load failure,
 * while the key is still stored and forgotten as usual.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "ajelch/AJELClientWithoutLibrary.h"
#include "helpers/PayloadJson.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

TEST(AJELClientWithoutLibrary, EveryLibraryCallRaisesTheLoadFailureAndUnregisteringOnlyForgets) {
    ajelch::AJELClientWithoutLibrary client;
    EXPECT_EQ(client.getSessionKey(), 0u);

    // The key is stored before the library is asked.
    const auto [code, json] = catchStatus([&] { client.registerSession(7); });
    EXPECT_EQ(code, -52005);
    const Payload payload(json.c_str());
    ASSERT_TRUE(payload.doc.HasMember("qvdynlib_debug")) << json;
    EXPECT_STREQ(payload.doc["qvdynlib_debug"]["path"].GetString(), "libqvajel.so");
    EXPECT_EQ(client.getSessionKey(), 7u);

    // Forgetting the key needs no library, so there is nothing to raise.
    EXPECT_NO_THROW(client.unregisterSession());
    EXPECT_EQ(client.getSessionKey(), 0u);

    EXPECT_EQ(catchStatus([&] { client.registerSessionGetKey(); }).first, -52005);
    EXPECT_EQ(client.getSessionKey(), 0u);

    // Values other than 0 show that the failed call leaves both outputs as they were.
    uint64_t numerator = 3, denominator = 4;
    EXPECT_EQ(catchStatus([&] { client.getRefTimestamp(7, 0, &numerator, &denominator); }).first,
              -52005);
    EXPECT_EQ(numerator, 3u);
    EXPECT_EQ(denominator, 4u);
}

} // namespace
