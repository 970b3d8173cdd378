/*
 * Checks the table that maps internal attribute identifiers to public ones, each with a flag
 * saying whether to translate. A new table already holds the eleven aliases of kExpected; add
 * keeps the entries sorted, resolve looks an identifier up and hands unknown ones back unchanged,
 * and find tells whether there is an entry at all. The tests that try a duplicate or a refused
 * alias finish with expectSessionTable, which shows that the attempt left the table as it was.
 */
#include "qvsdo/synchronisation/AttributeAliasTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/errorCodes.h"
#include "support/exception.h"

namespace {

using qvsdo::AttributeAliasTable;

struct Alias {
    int32_t internalId;
    int32_t publicId;
    bool translate;
};

// The aliases the synchronisation library relies on, in sorted order.
const Alias kExpected[] = {
    {4872, 1150087, true},  {4885, 1150090, false}, {4886, 1150002, true},
    {4932, 1150088, false}, {5127, 1150053, true},  {5145, 1250012, true},
    {0x1434, 1250013, true}, {5252, 1250016, false}, {8545, 1150007, true},
    {8640, 1150103, false}, {8794, 1150261, false},
};

void expectSessionTable(const AttributeAliasTable& table) {
    ASSERT_EQ(table.entries().size(), std::size(kExpected));
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        SCOPED_TRACE(kExpected[i].internalId);
        EXPECT_EQ(table.entries()[i].internalId, kExpected[i].internalId);
        EXPECT_EQ(table.entries()[i].publicId, kExpected[i].publicId);
        EXPECT_EQ(table.entries()[i].translate, kExpected[i].translate);
    }
}

TEST(AttributeAliasTable, HoldsTheSessionAliasesSorted) {
    AttributeAliasTable table;
    expectSessionTable(table);
    for (const Alias& a : kExpected) {
        auto t = table.resolve(a.internalId);
        EXPECT_EQ(t.id, a.publicId);
        EXPECT_EQ(t.translate, a.translate);
    }
}

TEST(AttributeAliasTable, UnknownIdentifiersPassUnchanged) {
    AttributeAliasTable table;
    // 4871 and 4873 surround an existing entry, 8546 and 8795 directly follow the entries 8545 and
    // 8794, and 1150053 is a public identifier, which shows that the lookup runs one way.
    for (int32_t id : {8546, 0, 4871, 4873, 8795, -1, 1150053}) {
        auto t = table.resolve(id);
        EXPECT_EQ(t.id, id);
        EXPECT_FALSE(t.translate);
        EXPECT_EQ(table.find(id), nullptr);
    }
    // A false translate flag alone does not mean unknown: 5252 is replaced although its flag is
    // false, so find is what tells the two cases apart.
    EXPECT_EQ(table.resolve(5252).id, 1250016);
    EXPECT_FALSE(table.resolve(5252).translate);
}

TEST(AttributeAliasTable, FirstAliasOfAnIdentifierStays) {
    AttributeAliasTable table;
    table.add(5145, 1250012, true);
    // This differs from the stored entry in both target and flag, yet add neither throws nor
    // overwrites.
    table.add(5145, 1150053, false);
    expectSessionTable(table);
}

TEST(AttributeAliasTable, SelfAliasIsRefusedWithComment) {
    AttributeAliasTable table;
    try {
        table.add(1150053, 1150053, false);
        FAIL() << "self alias accepted";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), qverr::kErrorBadSelector);
        std::string payload = e.what();
        EXPECT_NE(payload.find("\"translator\":\"mxlator_qvK47API\""), std::string::npos) << payload;
        EXPECT_NE(payload.find("\"ordered_data\":[{\"type\":\"comment\",\"comment\":"
                               "\"Cannot alias an attribute with itself.\"}]"),
                  std::string::npos)
            << payload;
        EXPECT_NE(payload.find("\"component\":\"qvk47api\""), std::string::npos) << payload;
        EXPECT_EQ(payload.find("{\"error_constant\":\"(((-2147483647L-1) + 0x3FFA0000L) + 0x0F)\","),
                  0u)
            << payload;
    }
    expectSessionTable(table);
}

TEST(AttributeAliasTable, StaysSortedWhateverTheInsertionOrder) {
    AttributeAliasTable table;
    // None of these is in the table yet, so the size grows from 11 to 17. They fall before the
    // first entry 4872 (1, 100), between entries (4873, 5000) and after the last one, 8794 (9000,
    // 20000).
    for (int32_t id : {9000, 100, 5000, 4873, 20000, 1}) {
        table.add(id, id + 1, id % 2 == 0);
    }
    const auto& entries = table.entries();
    EXPECT_EQ(entries.size(), std::size(kExpected) + 6);
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.internalId < b.internalId; }));
    for (int32_t id : {9000, 100, 5000, 4873, 20000, 1}) {
        EXPECT_EQ(table.resolve(id).id, id + 1);
    }
    EXPECT_EQ(table.resolve(4872).id, 1150087);
}

} // namespace
