/*
 * Checks the controller through which the synchronisation library reads and writes session
 * attributes by number. A call maps the library's identifier to a public one through the alias
 * table, converts the value where that alias asks for it, and then reads or writes the registry.
 * The tests reach the registry from both sides: through the controller as the library would, and
 * directly through the Controller struct's value and set to prepare or inspect what is stored.
 * Strings and lists are handed out through callbacks, which Text and List record.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"
#include "helpers/StatusRecord.h"
#include "qvsdo/synchronisation/SynxAttributeControllerImpl.h"
#include "support/errorCodes.h"

namespace {

using testing_status::Record;

// Public identifiers under which the registry holds the attributes. The library's numbers 5145,
// 4872, 5127, 4886 and 8545 lead to the first five, in this order; the trigger source is used
// below by its public number.
constexpr int32_t kSynxControllerTriggerType = 1250012;
constexpr int32_t kTimebaseSource = 1150087;
constexpr int32_t kSynxControllerStartTriggerSource = 1150053;
constexpr int32_t kReferenceClockSource = 1150002;
constexpr int32_t kClockSyncPulseSource = 1150007;
constexpr int32_t kTriggerSource = 1250013;
constexpr int32_t kPlainUInt64 = 10736; // no alias
constexpr int32_t kPlainUInt32 = 6469;  // no alias
constexpr int32_t kPlainDouble = 12380; // no alias
constexpr int32_t kPlainBool = 10768;   // no alias
constexpr int32_t kHoldoff = 1250016;   // alias 5252, values unchanged

constexpr uint32_t kSynxControllerInvalidValue = 0xBFFA0010u;

/// A registry of plain attributes under the public identifiers the aliases
/// name, and the controller over it.
struct Controller {
    Controller() {
        for (int32_t id : {kTimebaseSource, kSynxControllerStartTriggerSource, kReferenceClockSource,
                           kClockSyncPulseSource, kTriggerSource})
            add(strings, id, std::string("VAL_NO_SOURCE"));
        add(ints, kSynxControllerTriggerType, 6);
        // The template deduces T from the list and from the value, and both must agree. The
        // literal therefore has to be 0ul here, 0u for the 32-bit list and an explicit std::string
        // for texts.
        add(uint64s, kPlainUInt64, 0ul);
        add(uint32s, kPlainUInt32, 0u);
        add(doubles, kPlainDouble, 0.0);
        add(doubles, kHoldoff, 0.0);
        add(bools, kPlainBool, false);
    }
    template <class T>
    void add(std::vector<std::unique_ptr<atat::Attribute<T>>>& list, int32_t id, T value) {
        // The registry is given a raw pointer, so each attribute lives in its own allocation:
        // growing the vector moves the unique_ptr but not the attribute.
        list.push_back(std::make_unique<atat::Attribute<T>>(id, "", false, value, nullptr,
                                                            nullptr, nullptr));
        registry.add(list.back().get());
    }
    template <class T> T value(int32_t id) {
        // Reads the registry directly, without alias or conversion, so a test sees what was really
        // stored.
        return registry.getPublicAPIAttribute<T>(id, "").getDesired();
    }
    template <class T> void set(int32_t id, T v) { registry.getPublicAPIAttribute<T>(id, "").set(v); }

    // The codes the registry reports for a missing attribute, a wrong type and an internal error,
    // in this order.
    atat::AttributeRegistry registry{qverr::kErrorAttributeNotFound, qverr::kErrorTypeMismatch,
                                     qverr::kErrorInternal};
    qvsdo::AttributeAliasTable aliases;
    std::vector<std::unique_ptr<atat::Attribute<std::string>>> strings;
    std::vector<std::unique_ptr<atat::Attribute<int>>> ints;
    std::vector<std::unique_ptr<atat::Attribute<unsigned long>>> uint64s;
    std::vector<std::unique_ptr<atat::Attribute<unsigned int>>> uint32s;
    std::vector<std::unique_ptr<atat::Attribute<double>>> doubles;
    std::vector<std::unique_ptr<atat::Attribute<bool>>> bools;
    // Declared last because members are initialised in order and this one takes the registry and
    // the alias table. It is built before the constructor body adds the attributes, so it has to
    // look them up at the time of a call.
    qvsdo::SynxAttributeControllerImpl c{registry, aliases};
};

/// What a string callback received.
struct Text {
    std::vector<std::string> texts;
    std::vector<size_t> lengths;
    // A static function, since the controller takes a plain function pointer; the object to record
    // into travels as the context.
    static void receive(void* context, const char* text, size_t length, qverr_Status*) {
        auto* self = static_cast<Text*>(context);
        // Copies up to the terminating NUL and ignores length, so comparing the two afterwards
        // shows whether the reported length is right.
        self->texts.emplace_back(text);
        self->lengths.push_back(length);
    }
};

/// What a list callback received; may leave an error in its own record.
struct List {
    std::vector<std::vector<std::string>> calls;
    // Code to put into the callback's status; 0 leaves the status alone.
    int32_t leave = 0;
    // Starts at -1, so a 0 proves that the callback ran and was handed a clean status.
    int32_t codeSeen = -1;
    static void receive(void* context, const char* const* items, size_t count,
                        const size_t* lengths, qverr_Status* status) {
        auto* self = static_cast<List*>(context);
        std::vector<std::string> got;
        for (size_t i = 0; i < count; ++i)
            got.emplace_back(items[i], lengths[i]);
        EXPECT_EQ(items == nullptr ? 0u : std::string(items[0]).size(),
                  count == 0 ? 0u : lengths[0]); // NUL-terminated at its length
        self->calls.push_back(got);
        // Read before an error is left below, so it shows what the callback was handed.
        self->codeSeen = status->code;
        if (self->leave)
            qverr_Status_setCode(status, self->leave);
    }
};

TEST(SynxAttributeController, IdentifiersWithoutAliasReachTheRegistryUnchanged) {
    Controller t;
    Record s;
    bool found = false;
    // A null channel name works here like the empty one used in the other calls.
    t.c.hasAttribute(nullptr, kPlainUInt64, &found, &s);
    EXPECT_TRUE(found);
    t.c.hasAttribute("", 4242, &found, &s);
    EXPECT_FALSE(found);
    t.c.hasAttribute("", 5252, &found, &s); // aliased to the holdoff
    EXPECT_TRUE(found);

    // The value needs 33 bits; cut to 32 it would read back as 0x23456789.
    t.c.setUInt64("", kPlainUInt64, 0x123456789ull, &s);
    t.c.setUInt32("", kPlainUInt32, 7u, &s);
    t.c.setDouble("", 5252, 2.5e-6, &s);
    t.c.setBool("", kPlainBool, 2, &s); // any non-zero byte is true
    EXPECT_EQ(s.s.code, 0);
    EXPECT_EQ(t.value<unsigned long>(kPlainUInt64), 0x123456789ul);
    EXPECT_EQ(t.value<unsigned int>(kPlainUInt32), 7u);
    EXPECT_EQ(t.value<double>(kHoldoff), 2.5e-6);
    EXPECT_TRUE(t.value<bool>(kPlainBool));
    // A value written through the controller leaves the attribute marked as set by the author API.
    EXPECT_TRUE(t.registry.get(kHoldoff, "")->isAuthorApi());

    uint64_t u64 = 0;
    uint32_t u32 = 0;
    double d = 0;
    bool b = false;
    t.c.getUInt64("", kPlainUInt64, &u64, &s);
    t.c.getUInt64Extra("", kPlainUInt64, &u64, &s);
    t.c.getUInt32("", kPlainUInt32, &u32, &s);
    t.c.getDouble("", 5252, &d, &s);
    t.c.getBool("", kPlainBool, &b, &s);
    EXPECT_EQ(s.s.code, 0);
    EXPECT_EQ(u64, 0x123456789u);
    EXPECT_EQ(u32, 7u);
    EXPECT_EQ(d, 2.5e-6);
    EXPECT_TRUE(b);
}

TEST(SynxAttributeController, MissingAndMistypedAttributesReportTheRegistryErrors) {
    Controller t;
    Record missing, mistyped;
    double d = 9.0;
    t.c.getDouble("", 4242, &d, &missing);
    // The attribute exists but holds an unsigned long. The registry does not convert between
    // types, so this is an error of its own and not the one for a missing attribute.
    t.c.getDouble("", kPlainUInt64, &d, &mistyped);
    EXPECT_EQ(static_cast<uint32_t>(missing.s.code), 0xBFFA000Cu);
    EXPECT_EQ(static_cast<uint32_t>(mistyped.s.code), 0xBFFA0014u);
    // Neither failed read wrote to the output.
    EXPECT_EQ(d, 9.0);
}

TEST(SynxAttributeController, TriggerTypeIsTranslatedBothWays) {
    Controller t;
    {
        Record s;
        t.c.setInt32("", 5145, 2, &s);
        EXPECT_EQ(s.s.code, 0);
        // The library's 2 is stored as the session's 1002, and the table below turns 1002 back
        // into 2.
        EXPECT_EQ(t.value<int>(kSynxControllerTriggerType), 1002);
    }
    // Reading can return 1, 0 and 4, as the table below shows, yet none of them can be set: the
    // two directions are not mirror images.
    for (int32_t refused : {1, 0, 4}) {
        Record s;
        t.set<int>(kSynxControllerTriggerType, 6);
        t.c.setInt32("", 5145, refused, &s);
        EXPECT_EQ(static_cast<uint32_t>(s.s.code), kSynxControllerInvalidValue) << refused;
        // The error text spells the code out as an expression: -2147483648 + 0x3FFA0000 + 0x10 has
        // the bits 0xBFFA0010, the value compared above.
        EXPECT_NE(s.text().find("(((-2147483647L-1) + 0x3FFA0000L) + 0x10)"), std::string::npos);
        EXPECT_EQ(t.value<int>(kSynxControllerTriggerType), 6);
    }
    struct Case {
        int sessionValue;
        int32_t library;
    };
    // Several session values share one library value: 1, 2, 3, 4 and 1001 all read as 1, so the
    // original cannot be recovered from what the library sees.
    const Case cases[] = {{1, 1},    {2, 1},    {3, 1}, {4, 1},    {1001, 1}, {1002, 2},
                          {1003, 0}, {6, 4},    {1004, 5}, {5, 6}};
    for (const Case& k : cases) {
        Record s;
        t.set<int>(kSynxControllerTriggerType, k.sessionValue);
        // No case expects -1, so a read that wrote nothing would be noticed.
        int32_t out = -1;
        t.c.getInt32("", 5145, &out, &s);
        EXPECT_EQ(s.s.code, 0) << k.sessionValue;
        EXPECT_EQ(out, k.library) << k.sessionValue;
    }
    Record s;
    t.set<int>(kSynxControllerTriggerType, 7);
    int32_t out = -1;
    t.c.getInt32("", 5145, &out, &s);
    EXPECT_EQ(static_cast<uint32_t>(s.s.code), kSynxControllerInvalidValue);
    // An unknown session value is an error, but the output has already been written, unlike a read
    // that fails in the registry. The caller must check the status before using it.
    EXPECT_EQ(out, 7); // left unconverted
}

TEST(SynxAttributeController, SourceTextsAreTranslatedPerIdentifier) {
    Controller t;
    struct SetCase {
        int32_t id;
        const char* text;
        int32_t publicId;
        const char* stored;
    };
    // For these identifiers the library's empty text means no source and is stored as
    // "VAL_NO_SOURCE"; a real terminal name passes through as it is.
    const SetCase sets[] = {
        {5127, "", kSynxControllerStartTriggerSource, "VAL_NO_SOURCE"},
        {5127, "PXI_Trig0", kSynxControllerStartTriggerSource, "PXI_Trig0"},
        {4886, "", kReferenceClockSource, "VAL_NO_SOURCE"},
        {8545, "", kClockSyncPulseSource, "VAL_NO_SOURCE"},
    };
    for (const SetCase& k : sets) {
        Record s;
        // Differs from the constructor's "VAL_NO_SOURCE", so finding that text afterwards proves
        // that the call stored it.
        t.set<std::string>(k.publicId, "before");
        t.c.setString("", k.id, k.text, &s);
        EXPECT_EQ(s.s.code, 0) << k.id;
        EXPECT_EQ(t.value<std::string>(k.publicId), k.stored) << k.id;
    }
    // Here an empty text has no translation and is refused before the registry is written.
    for (int32_t refused : {4872, 5145}) {
        Record s;
        t.set<std::string>(kTimebaseSource, "before");
        t.c.setString("", refused, "", &s);
        EXPECT_EQ(static_cast<uint32_t>(s.s.code), kSynxControllerInvalidValue) << refused;
        EXPECT_EQ(t.value<std::string>(kTimebaseSource), "before");
    }

    struct GetCase {
        int32_t id;
        int32_t publicId;
        const char* value;
        const char* reported;
    };
    // On reading, 4872 reports a missing source as "OnboardClock", while 5127 and 4886 report it
    // as an empty text. For 5127 "VAL_IMMEDIATE" also becomes empty, so setting back what was read
    // would store "VAL_NO_SOURCE" instead.
    const GetCase gets[] = {
        {4872, kTimebaseSource, "VAL_NO_SOURCE", "OnboardClock"},
        {4872, kTimebaseSource, "", "OnboardClock"},
        {4872, kTimebaseSource, "PXI_Clk10", "PXI_Clk10"},
        {5127, kSynxControllerStartTriggerSource, "VAL_IMMEDIATE", ""},
        {4886, kReferenceClockSource, "VAL_NO_SOURCE", ""},
        {8545, kClockSyncPulseSource, "PFI0", "PFI0"},
    };
    for (const GetCase& k : gets) {
        Record s;
        Text got;
        t.set<std::string>(k.publicId, k.value);
        t.c.getStringWithCallback("", k.id, &got, Text::receive, &s);
        EXPECT_EQ(s.s.code, 0) << k.id;
        ASSERT_EQ(got.texts.size(), 1u);
        EXPECT_EQ(got.texts[0], k.reported) << k.id << " " << k.value;
        // The length does not count the terminating NUL; for an empty text it is 0.
        EXPECT_EQ(got.lengths[0], std::string(k.reported).size());
    }

    // Reading fails: the callback still comes, with the empty text.
    Record s;
    Text got;
    // 5145 leads to an integer attribute, so reading it as a string ends in the type mismatch
    // code.
    t.c.getStringWithCallback("", 5145, &got, Text::receive, &s);
    EXPECT_EQ(static_cast<uint32_t>(s.s.code), 0xBFFA0014u);
    ASSERT_EQ(got.texts.size(), 1u);
    EXPECT_EQ(got.texts[0], "");
}

TEST(SynxAttributeController, ListsAreJoinedWithCommasAndSplitWithoutEmptyItems) {
    Controller t;
    const char* abc[] = {"a", "b", "c"};
    Record s;
    t.c.setList("", kTriggerSource, abc, 3, &s);
    EXPECT_EQ(t.value<std::string>(kTriggerSource), "a,b,c");
    // A count of 0 is valid and stores an empty string, whatever the array holds.
    t.c.setList("", kTriggerSource, abc, 0, &s);
    EXPECT_EQ(s.s.code, 0);
    EXPECT_EQ(t.value<std::string>(kTriggerSource), "");
    // Lists are never translated, even under a converting alias.
    t.c.setList("", 5127, abc, 1, &s);
    EXPECT_EQ(t.value<std::string>(kSynxControllerStartTriggerSource), "a");

    const char* withNull[] = {"a", nullptr};
    // A null array and a null item within the array are refused alike. The casts give both entries
    // one type, which the braced list needs for its element type to be deduced.
    for (const char* const* items : {static_cast<const char* const*>(nullptr),
                                     static_cast<const char* const*>(withNull)}) {
        Record refused;
        t.set<std::string>(kTriggerSource, "kept");
        t.c.setList("", kTriggerSource, items, 2, &refused);
        EXPECT_EQ(static_cast<uint32_t>(refused.s.code), 0xBFFF003Cu);
        // The first item, "a", is valid, yet nothing of the list is stored: it is either written
        // whole or not at all.
        EXPECT_EQ(t.value<std::string>(kTriggerSource), "kept");
    }

    struct Case {
        const char* value;
        std::vector<std::string> items;
    };
    // Only empty pieces are dropped; blanks belong to the item. ",a,,b," gives two items, and " x
    // , y" gives " x " and " y" untrimmed. "VAL_NO_SOURCE" comes out as an ordinary item.
    const Case cases[] = {
        {",a,,b,", {"a", "b"}},
        {"", {}},
        {",,,", {}},
        {" x , y", {" x ", " y"}},
        {"VAL_NO_SOURCE", {"VAL_NO_SOURCE"}},
    };
    for (const Case& k : cases) {
        Record r;
        List got;
        t.set<std::string>(kTriggerSource, k.value);
        t.c.getListWithCallback("", kTriggerSource, &got, List::receive, &r);
        // The callback comes exactly once per read, even when the list is empty.
        ASSERT_EQ(got.calls.size(), 1u) << k.value;
        EXPECT_EQ(got.calls[0], k.items) << k.value;
        EXPECT_EQ(got.codeSeen, 0);
    }
}

TEST(SynxAttributeController, AListCallbackErrorMovesIntoTheCallersStatusAndAFailedReadSkipsIt) {
    Controller t;
    List failing;
    failing.leave = -52003;
    Record s;
    qverr_Status_setCode(&s, 0x3FFA0001); // a warning does not stop the call
    t.c.getListWithCallback("", kTriggerSource, &failing, List::receive, &s);
    EXPECT_EQ(failing.codeSeen, 0); // a record of its own
    // The callback's error takes the place of the warning that was there before the call.
    EXPECT_EQ(s.s.code, -52003);

    List warning;
    warning.leave = 0x3FFA0002;
    Record clean;
    t.c.getListWithCallback("", kTriggerSource, &warning, List::receive, &clean);
    EXPECT_EQ(clean.s.code, 0); // only errors move

    List never;
    Record r;
    // When the attribute cannot be read the list callback is skipped, whereas the string callback
    // is still called with an empty text. A caller waiting for its list callback must therefore
    // look at the status.
    t.c.getListWithCallback("", 4242, &never, List::receive, &r);
    EXPECT_EQ(static_cast<uint32_t>(r.s.code), 0xBFFA000Cu);
    EXPECT_TRUE(never.calls.empty());
}

TEST(SynxAttributeController, AnErrorOnEntryChangesNothing) {
    Controller t;
    Record s;
    qverr_Status_setCode(&s, -1);
    // Starts true to show that hasAttribute writes false even with an error on entry; getInt32
    // below leaves its output at 77 instead.
    bool found = true;
    t.c.hasAttribute("", kPlainUInt64, &found, &s);
    EXPECT_FALSE(found);
    t.c.setInt32("", 5145, 2, &s);
    t.c.setString("", 5127, "", &s);
    t.c.setUInt64("", kPlainUInt64, 5, &s);
    const char* a[] = {"a"};
    t.c.setList("", kTriggerSource, a, 1, &s);
    // 6 is the constructor's value; the library's 2 would have been stored as 1002.
    EXPECT_EQ(t.value<int>(kSynxControllerTriggerType), 6);
    EXPECT_EQ(t.value<std::string>(kSynxControllerStartTriggerSource), "VAL_NO_SOURCE");
    EXPECT_EQ(t.value<unsigned long>(kPlainUInt64), 0u);
    EXPECT_EQ(t.value<std::string>(kTriggerSource), "VAL_NO_SOURCE");
    int32_t out = 77;
    t.c.getInt32("", 5145, &out, &s);
    EXPECT_EQ(out, 77);
    Text text;
    List list;
    // With an error on entry even the string callback stays silent, unlike when the read itself
    // fails.
    t.c.getStringWithCallback("", 4872, &text, Text::receive, &s);
    t.c.getListWithCallback("", kTriggerSource, &list, List::receive, &s);
    EXPECT_TRUE(text.texts.empty());
    EXPECT_TRUE(list.calls.empty());
    // The first error survives all the calls above.
    EXPECT_EQ(s.s.code, -1);
}

} // namespace
