/*
 * Checks the registry that finds attributes by identifier and channel name. An attribute is added
 * under its own key, after which lookups return the entry, one of its typed interfaces, or an
 * error whose code tells a missing key from a wrong type. Keys compare the identifier as unsigned
 * and the channel without regard to case, with null and empty both meaning session-wide. The
 * cached lookups must give the same answers as the plain ones, also after entries were added,
 * removed or replaced. The registry takes plain pointers, and the fixture or the test owns the
 * attributes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "atat/Attribute.h"
#include "atat/AttributeRegistry.h"
#include "helpers/PayloadJson.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

// Three distinct codes, handed to the registry in this order, let a test tell from the status
// alone which refusal it got.
constexpr int32_t kNotFound = static_cast<int32_t>(0xBFFA000C);
constexpr int32_t kMismatch = static_cast<int32_t>(0xBFFA0014);
constexpr int32_t kInternal = static_cast<int32_t>(0xBFFA4001);

class Registry : public ::testing::Test {
protected:
    atat::AttributeRegistry registry{kNotFound, kMismatch, kInternal};
    // Keeps the attributes alive while the registry points to them; they sit on the heap, so
    // growing the vector leaves their addresses unchanged.
    std::vector<std::unique_ptr<atat::Attribute<int>>> owned;

    // Builds an attribute without registering it, for tests that need a second object with a taken
    // or unknown key.
    atat::Attribute<int>* make(int32_t id, const char* channel, bool dirty = false) {
        owned.push_back(std::make_unique<atat::Attribute<int>>(id, channel, dirty, 0, nullptr,
                                                                nullptr, nullptr));
        return owned.back().get();
    }
    atat::Attribute<int>* add(int32_t id, const char* channel, bool dirty = false) {
        auto* a = make(id, channel, dirty);
        registry.add(a);
        return a;
    }
    std::vector<std::pair<uint32_t, std::string>> keys() const {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (size_t i = 0; i < registry.size(); ++i) {
            out.emplace_back(registry.entryAt(i).id, registry.entryAt(i).channelName);
        }
        return out;
    }
};

TEST_F(Registry, LookupIgnoresChannelCaseAndTakesNullAsSessionWide) {
    auto* ch1 = add(1250001, "Ch1");
    auto* global = add(1150001, nullptr);
    for (const char* name : {"Ch1", "ch1", "CH1", "cH1"}) {
        EXPECT_EQ(registry.get(1250001, name), ch1) << name;
    }
    EXPECT_EQ(registry.get(1150001, nullptr), global);
    EXPECT_EQ(registry.get(1150001, ""), global);
    EXPECT_TRUE(registry.contains(1250001, "CH1"));
    EXPECT_FALSE(registry.contains(1250001, "Ch2"));
    // A session-wide attribute is no fallback for a channel: "0" asks for a different key.
    EXPECT_FALSE(registry.contains(1150001, "0"));
}

TEST_F(Registry, EntriesOrderByUnsignedIdThenCaseFoldedChannel) {
    add(5, "b");
    add(0x80000000, nullptr);  // negative as int32, sorts after every smaller identifier
    add(5, "A");
    add(5, nullptr);
    add(-1, "x");
    add(7, nullptr);
    add(5, "_");  // orders before "A", which compares as "a"
    // Folding decides the place of "_": its code 0x5F lies below "a" (0x61) but above "A" (0x41),
    // so unfolded names would put "A" first. The identifier -1 sorts last because it reads as
    // 0xFFFFFFFF.
    const std::vector<std::pair<uint32_t, std::string>> expected{
        {5, ""}, {5, "_"}, {5, "A"}, {5, "b"}, {7, ""}, {0x80000000u, ""}, {0xFFFFFFFFu, "x"}};
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(registry.get(-1, "X")->getId(), -1);
}

TEST_F(Registry, DuplicateKeyIsRefusedWithItsCommentAndLeavesTheEntries) {
    add(1250001, "Ch1");
    auto* twin = make(1250001, "cH1");
    const auto [code, json] = catchStatus([&] { registry.add(twin); });
    EXPECT_EQ(code, kInternal);
    EXPECT_EQ(registry.size(), 1u);
    // The first attribute stays registered; the refused twin does not replace it.
    EXPECT_EQ(registry.get(1250001, "ch1"), owned[0].get());

    const Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "errorInternalError");
    EXPECT_EQ(payload.member("component"), "qvk47api");
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    const auto entries = payload.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].usage, "kUsageTypeAttributeIdentifier");
    EXPECT_EQ(entries[0].value, "1250001");
    EXPECT_EQ(entries[1].usage, "kUsageTypeChannelName");
    // The channel is reported as the refused attribute spells it, not as the registered "Ch1".
    EXPECT_EQ(entries[1].value, "cH1");
    EXPECT_EQ(entries[2].comment, "The attribute id was already added to the attribute registry.");
}

TEST_F(Registry, RemoveGoesByKeyAndRefusesAnUnknownKey) {
    add(1, nullptr);
    add(2, "0");
    // A different object with the same key removes the entry: the key decides.
    registry.remove(make(2, "0"));
    EXPECT_FALSE(registry.contains(2, "0"));

    const auto [code, json] = catchStatus([&] { registry.remove(make(3, nullptr)); });
    EXPECT_EQ(code, kInternal);
    EXPECT_EQ(registry.size(), 1u);
    const auto entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 2u);  // session-wide: no channel usage
    EXPECT_EQ(entries[0].value, "3");
    EXPECT_EQ(entries[1].comment, "Trying to remove an attribute that was not registered.");
}

TEST_F(Registry, MissingKeyIsNotFoundWithoutComment) {
    add(1250001, "0");
    // Neither the empty name nor "1" matches the registered "0"; the empty one also shows that a
    // session-wide key is reported without a channel entry, leaving one usage instead of two.
    for (const char* channel : {"", "1"}) {
        const auto [code, json] = catchStatus([&] { registry.get(1250001, channel); });
        EXPECT_EQ(code, kNotFound);
        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "errorAttributeNotFound");
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        const auto entries = payload.entries();
        ASSERT_EQ(entries.size(), *channel ? 2u : 1u) << channel;
        for (const auto& e : entries) {
            EXPECT_EQ(e.type, "usage");
        }
    }
}

TEST_F(Registry, DirtyFlagsOfAllAttributes) {
    EXPECT_FALSE(registry.isDirty());
    add(1, nullptr, true);
    add(2, nullptr, false);
    // One dirty attribute is enough to make the registry dirty, while setDirty() writes through to
    // the flags of the attributes themselves.
    EXPECT_TRUE(registry.isDirty());
    registry.setDirty(false);
    EXPECT_FALSE(registry.isDirty());
    EXPECT_FALSE(owned[0]->isDirty());
    registry.setDirty(true);
    EXPECT_TRUE(owned[1]->isDirty());
}

TEST_F(Registry, TypedLookupCrossCastsTheEntry) {
    add(1250001, "0");
    iattr::AttributeBaseInterface* entry = registry.get(1250001, "0");
    EXPECT_NE(dynamic_cast<iattr::PublicAPIAttributeInterface<int>*>(entry), nullptr);
    // The run-time cast yields null for long because the attribute holds int; no conversion
    // between number types takes place.
    EXPECT_EQ(dynamic_cast<iattr::PublicAPIAttributeInterface<long>*>(entry), nullptr);
    EXPECT_EQ(registry.getTypeMismatchCode(), kMismatch);
}

TEST_F(Registry, PublicFaceLookupRefusesAnotherTypeNamingTheKeyAsPassed) {
    auto* ch0 = add(1250001, "Ch0");
    auto* global = add(1150001, nullptr);
    EXPECT_EQ(&registry.getPublicAPIAttribute<int>(1250001, "CH0"),
              static_cast<iattr::PublicAPIAttributeInterface<int>*>(ch0));
    EXPECT_EQ(&registry.getPublicAPIAttribute<int>(1150001, nullptr),
              static_cast<iattr::PublicAPIAttributeInterface<int>*>(global));

    struct Case {
        int32_t id;
        const char* channel;
        std::vector<std::string> values; // usage values in order
    };
    // The error names the channel as the caller wrote it, "ch0" rather than the registered "Ch0";
    // null and "" both leave just the identifier.
    const Case cases[] = {
        {1250001, "ch0", {"1250001", "ch0"}},
        {1150001, nullptr, {"1150001"}},
        {1150001, "", {"1150001"}},
    };
    for (const Case& c : cases) {
        const auto [code, json] =
            catchStatus([&] { registry.getPublicAPIAttribute<double>(c.id, c.channel); });
        EXPECT_EQ(code, kMismatch);
        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "errorWrongAttributeType");
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        std::vector<std::string> values;
        for (const auto& e : payload.entries())
            values.push_back(e.value);
        EXPECT_EQ(values, c.values);
    }
    // The look-up comes first.
    EXPECT_EQ(catchStatus([&] { registry.getPublicAPIAttribute<double>(7, nullptr); }).first,
              kNotFound);
}

// Gives the typed lookups one common signature, so that lookups for different types fit in the
// same table of function pointers.
template <class Facet> void* facet(atat::AttributeRegistry::Entry& entry) {
    return atat::AttributeRegistry::facetOf<Facet>(entry);
}

TEST_F(Registry, FacetLookupsAnswerEachTypeInAnyOrder) {
    auto* a = add(1250001, "0");
    // Converted to the exact interface before void*, since each base of the attribute may have its
    // own address and a void* comparison cannot adjust for that.
    void* const publicInt = static_cast<iattr::PublicAPIAttributeInterface<int>*>(a);
    void* const defaultInt = static_cast<iattr::DefaultInfoInterface<int>*>(a);
    struct Step {
        const char* what;
        void* (*lookup)(atat::AttributeRegistry::Entry&);
        void* expected;
    };
    // Lookups on one entry repeat and switch types: an answer kept for one type, whether found or
    // null, must not be returned for the next type asked.
    const Step steps[] = {
        {"public int", &facet<iattr::PublicAPIAttributeInterface<int>>, publicInt},
        {"public int again", &facet<iattr::PublicAPIAttributeInterface<int>>, publicInt},
        {"public double", &facet<iattr::PublicAPIAttributeInterface<double>>, nullptr},
        {"public double again", &facet<iattr::PublicAPIAttributeInterface<double>>, nullptr},
        {"public int after double", &facet<iattr::PublicAPIAttributeInterface<int>>, publicInt},
        {"default int", &facet<iattr::DefaultInfoInterface<int>>, defaultInt},
        {"public long", &facet<iattr::PublicAPIAttributeInterface<long>>, nullptr},
        {"default int after long", &facet<iattr::DefaultInfoInterface<int>>, defaultInt},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.lookup(registry.getEntry(1250001, "0")), step.expected) << step.what;
    }
    EXPECT_EQ(catchStatus([&] { registry.getEntry(1250001, "1"); }).first, kNotFound);
}

TEST_F(Registry, CachedPublicFaceLookupMatchesTheUncachedOneAndFollowsReplacement) {
    auto* first = add(1150001, nullptr);
    // The second pass repeats the lookups once the first has had the chance to fill any kept
    // answer; success and mismatch alternate within a pass.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(&registry.getPublicAPIAttributeCached<int>(1150001, nullptr),
                  &registry.getPublicAPIAttribute<int>(1150001, nullptr));
        const auto cached =
            catchStatus([&] { registry.getPublicAPIAttributeCached<double>(1150001, ""); });
        // Compares code and message text together, so the cached refusal must match the uncached
        // one in full, not just in its status.
        EXPECT_EQ(cached,
                  catchStatus([&] { registry.getPublicAPIAttribute<double>(1150001, ""); }));
        EXPECT_EQ(cached.first, kMismatch);
    }
    EXPECT_EQ(catchStatus([&] { registry.getPublicAPIAttributeCached<int>(7, nullptr); }).first,
              kNotFound);

    // Another attribute of another type under the same key answers for itself.
    registry.remove(first);
    // The key stays the same while type and object change, so an answer kept from the removed int
    // attribute would be wrong in both lookups below.
    atat::Attribute<double> replacement(1150001, nullptr, false, 0.0, nullptr, nullptr, nullptr);
    registry.add(&replacement);
    EXPECT_EQ(&registry.getPublicAPIAttributeCached<double>(1150001, nullptr),
              static_cast<iattr::PublicAPIAttributeInterface<double>*>(&replacement));
    EXPECT_EQ(
        catchStatus([&] { registry.getPublicAPIAttributeCached<int>(1150001, nullptr); }).first,
        kMismatch);
    // The attribute is local and dies before the fixture's registry, so it is taken out first.
    registry.remove(&replacement);
}

TEST_F(Registry, AKeyAskedAgainFindsItsOwnEntryAfterOthersCameAndWent) {
    auto* one = add(5, "1");
    EXPECT_EQ(registry.getEntry(5, "1").attribute, one);
    // Each change moves the entry of "1" or takes it away.
    auto* zero = add(5, "0");
    EXPECT_EQ(registry.getEntry(5, "1").attribute, one);
    EXPECT_EQ(registry.getEntry(5, "0").attribute, zero);
    registry.remove(zero);
    EXPECT_EQ(registry.getEntry(5, "1").attribute, one);
    registry.remove(one);
    EXPECT_EQ(catchStatus([&] { registry.getEntry(5, "1"); }).first, kNotFound);
}

TEST(RegistryReadOnly, ReadOnlySetIsRefusedWhileResetThroughTheEntrySucceeds) {
    atat::AttributeRegistry registry(kNotFound, kMismatch, kInternal);
    atat::NotSettable<double> readOnly(atat::kReadOnlyCode);
    atat::Attribute<double> attr(1150073, nullptr, false, 2.5e9, nullptr, nullptr, &readOnly);
    registry.add(&attr);
    iattr::AttributeBaseInterface* entry = registry.get(1150073, nullptr);
    auto* face = dynamic_cast<iattr::PublicAPIAttributeInterface<double>*>(entry);
    ASSERT_NE(face, nullptr);
    const auto [code, json] = catchStatus([&] { face->set(1.0); });
    EXPECT_EQ(code, static_cast<int32_t>(0xBFFA000D));
    // Reset gets through the same setter that refuses set(), and the value stays at its default of
    // 2.5e9.
    EXPECT_NO_THROW(entry->reset());
    EXPECT_EQ(face->get(), 2.5e9);
    registry.remove(&attr);
}

} // namespace
