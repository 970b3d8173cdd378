// The attribute list between a session and a document: typed access by key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "helpers/PayloadJson.h"
#include "impexp/importexport/JSONAttributeContainer.h"

namespace {

using impexp::AttributeKey;

// The container only views the list: the test owns and frees the entries.
class JsonAttributeList : public ::testing::Test {
protected:
    ~JsonAttributeList() override {
        for (auto* entry : entries)
            delete entry;
    }

    // The list is declared before the container, which is built from its address; members are
    // destroyed in reverse order, so the list outlives the view over it.
    impexp::JSONAttributeContainer::EntryList entries;
    impexp::JSONAttributeContainer container{&entries};
};

// The id and the string beside it form the key together, so each later call has to repeat both
// exactly as they were added.
TEST_F(JsonAttributeList, EveryTypeKeepsItsCodeNameAndValue) {
    int marker = 0;
    // IVI type codes: 1 Int32, 2 Int64, 4 Real64, 5 String, 10 Addr, 11 Session, 13 Boolean.
    container.add({1250001, ""}, 1, "Int32");
    container.add({1250002, "0"}, 2, "Int64");
    container.add({1250003, "1"}, 4, "Real64");
    container.add({1250004, ""}, 5, "String");
    container.add({1250005, ""}, 10, "Addr");
    container.add({1250006, ""}, 11, "Session");
    container.add({1250007, ""}, 13, "Boolean");
    ASSERT_EQ(container.size(), 7u);

    container.setValue({1250001, ""}, ViInt32{-7});
    // 1 << 40 does not fit in 32 bits and its low half is zero, so a value cut down to an Int32 on
    // the way would read back as 0.
    container.setValue({1250002, "0"}, ViInt64{1} << 40);
    container.setValue({1250003, "1"}, ViReal64{2.5});
    container.setValue({1250004, ""}, std::string("first"));
    // A second set on the same key replaces the first value: the read below expects
    // "VAL_NO_SOURCE" and not "first".
    container.setValue({1250004, ""}, std::string("VAL_NO_SOURCE"));
    // What is kept is the address itself; the read compares it with &marker, and marker's content
    // plays no part.
    container.setValue({1250005, ""}, ViAddr{&marker});
    container.setValue({1250006, ""}, ViSession{42});
    container.setValue({1250007, ""}, ViBoolean{VI_TRUE});

    // Each variable starts at something other than the value expected, so a read that writes
    // nothing fails its check.
    ViInt32 i32 = 0;
    ViInt64 i64 = 0;
    ViReal64 r64 = 0;
    std::string text;
    ViAddr addr = nullptr;
    ViSession session = 0;
    ViBoolean boolean = VI_FALSE;
    container.getValue({1250001, ""}, i32);
    container.getValue({1250002, "0"}, i64);
    container.getValue({1250003, "1"}, r64);
    container.getValue({1250004, ""}, text);
    container.getValue({1250005, ""}, addr);
    container.getValue({1250006, ""}, session);
    container.getValue({1250007, ""}, boolean);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(i64, ViInt64{1} << 40);
    EXPECT_EQ(r64, 2.5);
    EXPECT_EQ(text, "VAL_NO_SOURCE");
    EXPECT_EQ(addr, &marker);
    EXPECT_EQ(session, 42u);
    EXPECT_EQ(boolean, VI_TRUE);

    // The rows follow the order of the add calls, because getKeyAt(i) and entries[i] are checked
    // by position while getType looks up by key.
    const std::pair<AttributeKey, std::int32_t> types[] = {
        {{1250001, ""}, 1},  {{1250002, "0"}, 2}, {{1250003, "1"}, 4}, {{1250004, ""}, 5},
        {{1250005, ""}, 10}, {{1250006, ""}, 11}, {{1250007, ""}, 13}};
    for (std::size_t i = 0; i < std::size(types); ++i) {
        EXPECT_EQ(container.getType(types[i].first), types[i].second);
        EXPECT_TRUE(container.getKeyAt(i) == types[i].first) << i;
        EXPECT_TRUE(entries[i]->wasSetByUser());
    }
    EXPECT_EQ(container.getName({1250003, "1"}), "Real64");
}

TEST_F(JsonAttributeList, IndexAtTheEndIsOutOfRange) {
    // With no entries, size() is 0 and index 0 is already one past the last valid index.
    EXPECT_EQ(container.size(), 0u);
    const auto [code, json] = testing_payload::catchStatus([&] { (void)container.getKeyAt(0); });
    // The status is a signed number with its top bit set, so it is cast to unsigned to compare
    // with the hexadecimal form.
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA916Eu);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "qvmxl::kErrorOutOfRange");
    EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
    // This local shadows the fixture's list of the same name: from here on, entries means the
    // payload's error entries.
    const auto entries = payload.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].comment, "Index out of range for attributeVector.");
}

TEST_F(JsonAttributeList, UnknownTypeCodesAddNothing) {
    // The codes fall in the gaps around accepted ones: 3 between 2 and 4, 12 between 11 and 13, 14
    // just past 13. add reports nothing to the caller, so the unchanged size is the only sign of
    // the refusal.
    for (std::int32_t type : {3, 12, 14}) {
        container.add({1150001, ""}, type, "None");
        EXPECT_EQ(container.size(), 0u) << type;
    }
    EXPECT_FALSE(container.contains({1150001, ""}));
    const auto [code, json] = testing_payload::catchStatus([&] {
        (void)container.getType({1150001, ""});
    });
    // This is the sum spelled out in error_constant below: 0x80000000 + 0x3FFA0000 + 0x0C =
    // 0xBFFA000C.
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA000Cu);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x0C)");
    EXPECT_EQ(payload.member("component"), "tarvexk47_aux");
    EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
    const auto entries = payload.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].usage, "kUsageTypeAttributeId");
    EXPECT_EQ(entries[0].value, "1150001");
    EXPECT_EQ(entries[0].valueType, "uint32_t");
}

TEST_F(JsonAttributeList, DuplicateKeysAreKeptAndReadsHitTheFirst) {
    container.add({1250013, "0"}, 1, "first");
    // The value is set while only the first entry exists, so the 1 read back later can come from
    // no other entry. The second one is never given a value.
    container.setValue({1250013, "0"}, ViInt32{1});
    container.add({1250013, "0"}, 1, "second");
    EXPECT_EQ(container.size(), 2u);
    // Access by index still reaches both entries; access by key stops at the earlier one, for the
    // value and for the name alike.
    EXPECT_TRUE(container.getKeyAt(0) == container.getKeyAt(1));
    ViInt32 value = 0;
    container.getValue({1250013, "0"}, value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(container.getName({1250013, "0"}), "first");
}

TEST_F(JsonAttributeList, ChannelNamesCompareByteForByte) {
    container.add({1250005, "channel0"}, 4, "Vertical Range");
    container.setValue({1250005, "channel0"}, ViReal64{1.0});
    EXPECT_TRUE(container.contains({1250005, "channel0"}));
    // Only the case of the first letter differs, and that is enough for another key; the read
    // below then fails with the same status as for a key never added.
    EXPECT_FALSE(container.contains({1250005, "Channel0"}));
    ViReal64 value = 0;
    const auto [code, json] = testing_payload::catchStatus([&] {
        container.getValue({1250005, "Channel0"}, value);
    });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA000Cu);
    // The channel matches here but the id does not: both halves of the key must agree.
    EXPECT_FALSE(container.contains({1250006, "channel0"}));
}

TEST_F(JsonAttributeList, AnotherValueTypeIsABadCast) {
    container.add({1250001, ""}, 1, "Int32");
    container.setValue({1250001, ""}, ViInt32{5});
    ViReal64 real = 0;
    // The entry was added with type code 1, so reading it into a ViReal64 throws instead of
    // converting.
    EXPECT_THROW(container.getValue({1250001, ""}, real), std::bad_cast);
    // 5 would fit in an Int32, yet the C++ type of the argument decides and not its size. Code
    // that calls setValue must therefore pass exactly the type that belongs to the entry's code.
    EXPECT_THROW(container.setValue({1250001, ""}, ViInt64{5}), std::bad_cast);
    ViInt32 value = 0;
    container.getValue({1250001, ""}, value);
    EXPECT_EQ(value, 5);
}

} // namespace
