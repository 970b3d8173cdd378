/*
 * Checks how a strategy copies pieces of signed char samples into an array owned by the caller,
 * and how it and the free function under it refuse bad positions. A strategy is built from the
 * array, its size, a start offset and a pointer to the caller's counter; consume then takes a
 * piece with its length and an offset into it, and returns how many elements it copied. The write
 * position carries over from one consume to the next, so the order of calls matters. Refusals go
 * through one helper that compares the code and two payload members.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../helpers/PayloadJson.h"
#include "hsaiMrecacq/DataConsumerStrategy.h"

using hsaiMrecacq::TypecastAndCopyDataConsumerStrategy1D;
using Strategy = TypecastAndCopyDataConsumerStrategy1D<signed char>;

namespace {

// Runs F, which is expected to fail, and compares the code and the debug text that come out. The
// JSON is printed with a code mismatch, so an unexpected refusal shows its own details.
void expectDebugError(const std::function<void()>& f, int32_t code, const char* text) {
    auto [got, json] = testing_payload::catchStatus(f);
    EXPECT_EQ(got, code) << json;
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("file"), "hsaiMrecacq/DataConsumerStrategy");
    EXPECT_EQ(payload.member("qvmrecacq_debug"), text);
}

} // namespace

TEST(DataConsumerStrategy1D, CopiesUntilTheArrayIsFullThenTakesNothing) {
    std::vector<signed char> array(1000, 0);
    std::vector<signed char> piece(600);
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<signed char>(i);
    uint64_t copied = 0;
    Strategy strategy(array.data(), array.size(), 0, &copied);
    EXPECT_EQ(strategy.consume(piece.data(), 600, 0), 600u);
    // Only 1000 - 600 = 400 places are left, so the piece is cut short and the count returned
    // tells the caller how much was taken. A full array then yields 0, not an error.
    EXPECT_EQ(strategy.consume(piece.data(), 600, 0), 400u);
    EXPECT_EQ(strategy.consume(piece.data(), 600, 0), 0u);
    EXPECT_EQ(copied, 1000u);
    EXPECT_EQ(array[599], piece[599]);
    EXPECT_EQ(array[600], piece[0]);
    // Place 999 is the 400th element of the second piece: 999 - 600 = 399.
    EXPECT_EQ(array[999], piece[399]);
    // An empty piece succeeds and copies nothing.
    EXPECT_EQ(strategy.consume(piece.data(), 0, 0), 0u);
}

TEST(DataConsumerStrategy1D, StartOffsetAndPieceOffsetPlaceTheCopy) {
    signed char array[8] = {};
    const signed char piece[] = {9, 9, 1, 2, 3};
    uint64_t copied = 5; // the counter is the caller's and only grows
    // Start offset 6 leaves two places of 8, while piece offset 2 leaves the three elements 1, 2,
    // 3. The smaller number wins, so two are copied and the counter goes from 5 to 7.
    Strategy strategy(array, 8, 6, &copied);
    EXPECT_EQ(strategy.consume(piece, 5, 2), 2u);
    EXPECT_EQ(array[6], 1);
    EXPECT_EQ(array[7], 2);
    EXPECT_EQ(copied, 7u);
    EXPECT_FALSE(strategy.wantsRecordReference());
}

TEST(DataConsumerStrategy1D, RefusalsCarryTheirDebugText) {
    signed char array[4] = {};
    const signed char piece[] = {1, 2};
    uint64_t copied = 0;
    const char* offsetText = "strategy array offset is greater than array size";
    // The constructor itself refuses 5 for an array of 4; an offset equal to the size is still
    // accepted, as the next strategy shows.
    expectDebugError([&] { Strategy(array, 4, 5, &copied); }, -52005, offsetText);
    Strategy strategy(array, 4, 4, &copied); // at the end: takes nothing
    EXPECT_EQ(strategy.consume(piece, 2, 0), 0u);
    // Offset 3 lies beyond the 2 elements of the piece; this is refused even though the full array
    // would take nothing.
    expectDebugError([&] { strategy.consume(piece, 2, 3); }, -52005, offsetText);
    expectDebugError([&] { strategy.moveToNextBuffer(); }, -52002,
                     "1D array strategies have no buffer to move to next");
    EXPECT_EQ(copied, 0u);
}

TEST(DataConsumerStrategy1D, CopyRefusesNullPointersAndPositionsBeyondTheirArrays) {
    signed char destination[4] = {};
    const signed char source[] = {1, 2};
    const struct {
        const char* what;
        const signed char* source;
        uint64_t sourceOffset;
        signed char* destination;
        uint64_t destinationIndex;
        int32_t code;
    } cases[] = {
        {"null source", nullptr, 0, destination, 0, qverr::code(0xBFFA8604)},
        {"source offset", source, 3, destination, 0, qverr::code(0xBFFA8601)},
        {"null destination", source, 0, nullptr, 0, qverr::code(0xBFFA8604)},
        {"destination index", source, 0, destination, 5, qverr::code(0xBFFA8601)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectDebugError(
            [&] {
                // The sizes stay at 2 and 4, so each row breaks a single condition and its code
                // can be put down to that condition.
                hsaiMrecacq::typecastAndCopy(c.source, 2, c.sourceOffset, c.destination, 4,
                                             c.destinationIndex);
            },
            c.code, "data manip error");
    }
    // Positions equal to the sizes are in range, with nothing left to read or to fill, so the
    // result is 0.
    EXPECT_EQ(hsaiMrecacq::typecastAndCopy(source, 2, 2, destination, 4, 4), 0u);
}
