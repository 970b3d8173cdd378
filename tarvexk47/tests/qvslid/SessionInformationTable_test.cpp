// The session-information record to the byte, the table's append, growth and
// erase, and its refusal of damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SlidStatus.h"
#include "helpers/StatusRecord.h"
#include "qvslid/ProcessLocalMemory.h"
#include "qvslid/SessionInformationTable.h"

namespace slidtest {
namespace {

using testing_status::Record;
using namespace qvslid;

// Copies the bytes because a cast pointer would break the aliasing rules and might be misaligned.
// The caller keeps offset plus size within the record.
template <class T>
T readAt(const std::uint8_t* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

SessionInfoContents contents(std::uint32_t session, const char* name = "PXI1Slot2",
                             const char* parent = nullptr) {
    SessionInfoContents c;
    c.session = session;
    c.resourceName = name;
    c.parentResourceName = parent;
    return c;
}

std::unique_ptr<SessionInformationTable> newTable() {
    Record status;
    auto table = std::make_unique<SessionInformationTable>(
        std::make_unique<ProcessLocalGrowableMemory>(&status));
    EXPECT_EQ(status.s.code, 0);
    return table;
}

// Session handles of the table's records, in order.
std::vector<std::uint64_t> sessions(SessionInformationTable& table) {
    std::vector<std::uint64_t> out;
    Record status;
    for (std::uint8_t* p = table.first(&status); p != nullptr && p != table.end();) {
        const SessionInfoView record = table.recordAt(p, &status);
        // A refused record has no usable length to step by, so the walk ends. recordAt has set the
        // status by then, and the check after the loop fails the test. Callers hold the table's
        // lock.
        if (!record)
            break;
        out.push_back(record.fields().session);
        p = record.next();
    }
    EXPECT_EQ(status.s.code, 0);
    return out;
}

void append(SessionInformationTable& table, const SessionInfoContents& c) {
    Record status;
    const SessionInfoRecord record(c, &status);
    table.append(record, &status);
    ASSERT_EQ(status.s.code, 0);
}

// The one error for all damage: a bad record length, a bad channel count and a bad size word are
// reported alike.
Raised damaged() {
    return {static_cast<std::int32_t>(0xBFFA0013u), "ivierrors::ERR_VALUE_NOT_SUPPORTED",
            "mxlator_Tarvex", {"elaboration Oversized session information table data section"}};
}

// Pins the layout to fixed byte offsets, so a field that is moved, resized or reordered fails
// here. Records are read by other processes, which have to agree on each offset.
TEST(SessionInfoRecord, EveryFieldLiesAtItsOffset) {
    SessionInfoContents c = contents(0x11223344, "Dev1", "Parent");
    for (std::uint8_t i = 0; i < 16; ++i)
        c.deviceId[i] = static_cast<std::uint8_t>(0xA0 + i);
    // The negative pid shows that the field is 64 bits wide and signed: it has to read back as -5,
    // not as 4294967291.
    c.client = {-5, 0x0102030405060708ull};
    c.registrar = {77, 0x1112131415161718ull};
    c.parentSession = 9;
    c.coexistenceBehavior = 1;
    c.autoCloseBehavior = 2;
    c.usageClass = 2;
    c.channelMask = 0x8000000000000005ull;
    c.channelCount = 64;
    c.priority = -3;
    c.tokens[0] = 10;
    c.tokens[1] = 11;
    c.tokens[2] = 12;
    c.tokens[3] = 0xFFFFFFFF;
    Record status;
    const SessionInfoRecord record(c, &status);
    ASSERT_EQ(status.s.code, 0);
    const std::uint8_t* b = record.data();

    // The fixed part is 136 bytes, followed by both names with their terminators: 136 + 4 + 1 + 6
    // + 1 = 148.
    const std::uint32_t length = 136 + 4 + 1 + 6 + 1;
    EXPECT_EQ(record.length(), length);
    EXPECT_EQ(readAt<std::uint32_t>(b, 0), length);
    // The words at 4, 84, 124 and 132 hold none of the values set above and must read as zero, not
    // as leftover memory.
    EXPECT_EQ(readAt<std::uint32_t>(b, 4), 0u);
    for (std::uint8_t i = 0; i < 16; ++i)
        EXPECT_EQ(b[8 + i], 0xA0 + i);
    EXPECT_EQ(readAt<std::uint64_t>(b, 24), 0x11223344u);
    EXPECT_EQ(readAt<std::int64_t>(b, 32), -5);
    EXPECT_EQ(readAt<std::uint64_t>(b, 40), 0x0102030405060708ull);
    EXPECT_EQ(readAt<std::int64_t>(b, 48), 77);
    EXPECT_EQ(readAt<std::uint64_t>(b, 56), 0x1112131415161718ull);
    EXPECT_EQ(readAt<std::uint64_t>(b, 64), 9u);
    EXPECT_EQ(readAt<std::uint32_t>(b, 72), 1u);
    EXPECT_EQ(readAt<std::uint32_t>(b, 76), 2u);
    EXPECT_EQ(readAt<std::uint32_t>(b, 80), 2u);
    EXPECT_EQ(readAt<std::uint32_t>(b, 84), 0u);
    EXPECT_EQ(readAt<std::uint64_t>(b, 88), 0x8000000000000005ull);
    EXPECT_EQ(readAt<std::uint64_t>(b, 96), 64u);
    EXPECT_EQ(readAt<std::int32_t>(b, 104), -3);
    EXPECT_EQ(readAt<std::uint32_t>(b, 108), 10u);
    EXPECT_EQ(readAt<std::uint32_t>(b, 112), 11u);
    EXPECT_EQ(readAt<std::uint32_t>(b, 116), 12u);
    EXPECT_EQ(readAt<std::uint32_t>(b, 120), 0xFFFFFFFFu);
    EXPECT_EQ(readAt<std::uint32_t>(b, 124), 0u);
    // Where the parent's name starts, counted from the first name: "Dev1" and its terminator take
    // 5 bytes, so it lies at 136 + 5 = 141.
    EXPECT_EQ(readAt<std::uint32_t>(b, 128), 5u);
    EXPECT_EQ(readAt<std::uint32_t>(b, 132), 0u);
    // The length 12 is given explicitly because the text contains terminators; without it the
    // string would stop after "Dev1".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 136), length - 136),
              std::string("Dev1\0Parent\0", 12));
    EXPECT_STREQ(record.view().resourceName(), "Dev1");
    EXPECT_STREQ(record.view().parentResourceName(), "Parent");
}

TEST(SessionInfoRecord, AnAbsentParentResourceIsTheEmptyString) {
    Record status;
    const SessionInfoRecord record(contents(1, "R"), &status);
    ASSERT_EQ(status.s.code, 0);
    EXPECT_EQ(record.length(), 136u + 2 + 1);
    EXPECT_EQ(readAt<std::uint32_t>(record.data(), 128), 2u);
    EXPECT_EQ(record.data()[138], 0);
    // No parent is stored as the 32-bit value widened with zeros, so the upper half of the 64-bit
    // field stays 0.
    EXPECT_EQ(readAt<std::uint64_t>(record.data(), 64), 0xFFFFFFFFu);
}

TEST(SessionInformationTable, TheAppendCrossing4096BytesGrowsTheAreaTo8192) {
    auto table = newTable();
    Record status;
    table->lock(&status);
    EXPECT_EQ(table->memory().getSize(), 4096u);
    // Records of 136 + 100 + 1 + 1 = 238 bytes: 17 fill 4 + 4046 bytes, the
    // 18th needs 4288.
    const std::string name(100, 'n');
    std::vector<std::uint64_t> expected;
    for (std::uint32_t session = 1; session <= 17; ++session) {
        append(*table, contents(session, name.c_str()));
        expected.push_back(session);
    }
    EXPECT_EQ(table->memory().getSize(), 4096u);
    append(*table, contents(18, name.c_str()));
    expected.push_back(18);
    EXPECT_EQ(table->memory().getSize(), 8192u);
    // The data section leaves out the 4-byte size word: 18 times 238 is 4284, while the area needs
    // 4288.
    EXPECT_EQ(table->dataSectionSize(), 18u * 238);
    // Read again from first() after the growth, so this shows that the records written before it
    // came through in order.
    EXPECT_EQ(sessions(*table), expected);
    table->unlock();
}

TEST(SessionInformationTable, ErasingKeepsTheOtherRecordsInOrder) {
    auto table = newTable();
    Record status;
    table->lock(&status);
    // Record 2 carries a parent name and is 147 bytes long, the others 141. Moving records of
    // unequal length shows that erase goes by each record's own length.
    for (std::uint32_t session : {1u, 2u, 3u})
        append(*table, contents(session, "Dev", session == 2 ? "Parent" : nullptr));
    // The first of three: the position then holds the second.
    std::uint8_t* p = table->erase(table->first(&status), &status);
    ASSERT_EQ(status.s.code, 0);
    EXPECT_EQ(table->recordAt(p, &status).fields().session, 2u);
    // The name is still found after the record has moved, since its position is stored relative to
    // the record and not as an address.
    EXPECT_STREQ(table->recordAt(p, &status).parentResourceName(), "Parent");
    EXPECT_EQ(sessions(*table), (std::vector<std::uint64_t>{2, 3}));
    // The last: the position is the end.
    std::uint8_t* last = table->recordAt(p, &status).next();
    std::uint8_t* after = table->erase(last, &status);
    EXPECT_EQ(after, table->end());
    EXPECT_EQ(sessions(*table), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(status.s.code, 0);
    table->unlock();
}

TEST(SessionInformationTable, ARecordTooShortOrTooLongIsRefusedAsDamaged) {
    struct Case {
        std::uint32_t length;
    };
    // 137 is one byte short of the fixed part and two empty names; 200 runs
    // past the data section of one 139-byte record.
    for (const Case c : {Case{0}, Case{137}, Case{200}}) {
        SCOPED_TRACE(c.length);
        auto table = newTable();
        Record status;
        table->lock(&status);
        append(*table, contents(1, "R"));
        std::memcpy(table->first(&status), &c.length, sizeof c.length);
        EXPECT_FALSE(table->recordAt(table->first(&status), &status));
        EXPECT_EQ(raised(status.s), damaged());
        // A status of its own, since the first already holds the error from recordAt. The refused
        // erase must also leave the size of the data section as it was.
        Record eraseStatus;
        const std::uint32_t size = table->dataSectionSize();
        table->erase(table->first(&eraseStatus), &eraseStatus);
        EXPECT_EQ(raised(eraseStatus.s), damaged());
        EXPECT_EQ(table->dataSectionSize(), size);
        table->unlock();
    }
}

TEST(SessionInformationTable, AChannelCountAbove64IsRefusedAsDamaged) {
    // Both sides of the limit: 64 is accepted with an untouched status, 65 is refused. The
    // variable is 64 bits wide to match the field that memcpy overwrites.
    for (const std::uint64_t count : {64u, 65u}) {
        SCOPED_TRACE(count);
        auto table = newTable();
        Record status;
        table->lock(&status);
        append(*table, contents(1, "R"));
        std::memcpy(table->first(&status) + offsetof(qvslid::SessionInfoFields, channelCount),
                    &count, sizeof count);
        EXPECT_EQ(static_cast<bool>(table->recordAt(table->first(&status), &status)), count == 64);
        EXPECT_EQ(raised(status.s), count == 64 ? Raised{} : damaged());
        table->unlock();
    }
}

TEST(SessionInformationTable, ASizeWordPastTheAreaIsRefused) {
    auto table = newTable();
    Record status;
    table->lock(&status);
    // Together with the 4-byte size word this makes 4097, one byte more than the 4096-byte area.
    // first() then returns null, so a walk does not start.
    const std::uint32_t size = 4093;
    std::memcpy(table->memory().getAddress(), &size, sizeof size);
    EXPECT_EQ(table->first(&status), nullptr);
    EXPECT_EQ(raised(status.s), damaged());
    table->unlock();
}

TEST(GrowableSize, PowersOfTwoFrom4096Up) {
    struct Case {
        std::uint64_t n;
        std::uint32_t size;
        std::int32_t code;
    };
    // Sizes are rounded up to a power of two, with 4096 as the least. Above 2^31 the next power,
    // 2^32, does not fit 32 bits, so the result is 0xFFFFFFFF instead; a request of 2^32 itself is
    // refused with size 0.
    const Case cases[] = {
        {1, 4096, 0},
        {4096, 4096, 0},
        {4097, 8192, 0},
        {(1ull << 31) + 1, 0xFFFFFFFFu, 0},
        {1ull << 32, 0, static_cast<std::int32_t>(0xBFFA0056u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Record status;
        EXPECT_EQ(growableSize(c.n, &status), c.size);
        EXPECT_EQ(status.s.code, c.code);
    }
}

} // namespace
} // namespace slidtest
