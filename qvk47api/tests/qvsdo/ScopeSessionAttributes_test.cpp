#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScopeAttributeFixture.h"
#include "qvsdo/attributes/ScopeSessionAttributes.h"

namespace {

using namespace scope_fixture;
using qvsdo::DeviceDefaults;

/// How an attribute is built: which strategies it got.
enum class Kind {
    Standard,     // state getter and setter, accept-all range
    ReadOnly,     // state getter, not settable
    Fetch,        // no strategy
    FetchVerify,  // fetch getter
    OnTheFly,     // functor getter, state setter
    Mapped,       // Start Trigger Source
    // Such entries refuse writes with the same code as ReadOnly, but they have no graph object and
    // start clean.
    Constant,     // outside the rule graph, not settable
};

struct Row {
    // Together with a channel name this is the registry key. Session-wide rows are looked up under
    // the empty name.
    int32_t id;
    Kind kind;
    // Spelling of the value type, used in trace messages and not in any comparison.
    std::string type;
    /// Checks the value type, the default and the desired value of the entry.
    std::function<void(iattr::AttributeBaseInterface*)> checkDefault;
    /// Writes the default through the public face.
    std::function<void(iattr::AttributeBaseInterface*)> setDefault;
    /// Whether the entry is an attribute object of the rule graph.
    std::function<bool(iattr::AttributeBaseInterface*)> isGraphObject;
};

// Builds the table entry for an attribute whose internal value type is T. The type is captured
// inside three lambdas, so rows of different types fit into one vector. U is the type seen through
// the public interface: an enumeration such as TriggerType is read and written there as int.
template <class T>
Row row(int32_t id, Kind kind, const char* type, T def) {
    using U = iattr::PublicForm<T>;
    Row r;
    r.id = id;
    r.kind = kind;
    r.type = type;
    r.checkDefault = [def](iattr::AttributeBaseInterface* entry) {
        // The two casts check two things: the default interface proves the internal type T, the
        // public interface proves its outward form U. A wrong type gives null here.
        auto* defaults = dynamic_cast<iattr::DefaultInfoInterface<T>*>(entry);
        auto* face = dynamic_cast<iattr::PublicAPIAttributeInterface<U>*>(entry);
        // A fatal assertion inside a lambda leaves the lambda and not the test, so the caller goes
        // on with its other checks.
        ASSERT_NE(defaults, nullptr) << "not of the expected value type";
        ASSERT_NE(face, nullptr);
        EXPECT_TRUE(defaults->readDefault() == def) << "default";
        // The desired value must equal the default converted to the public type, as nothing has
        // been written yet.
        EXPECT_TRUE(face->getDesired() == static_cast<U>(def)) << "desired";
    };
    // Casting to a reference throws std::bad_cast on a type mismatch, so a wrong row cannot pass
    // as an accepted write.
    r.setDefault = [def](iattr::AttributeBaseInterface* entry) {
        dynamic_cast<iattr::PublicAPIAttributeInterface<U>&>(*entry).set(static_cast<U>(def));
    };
    // Entries outside the rule graph lack this wrapper, so the cast gives null for them. The
    // Constant rows are expected to fall into that group.
    r.isGraphObject = [](iattr::AttributeBaseInterface* entry) {
        return dynamic_cast<midt::internal::AttributeWrapper<T>*>(entry) != nullptr;
    };
    return r;
}

// Short aliases for the kind column of the tables.
constexpr Kind S = Kind::Standard, R = Kind::ReadOnly, F = Kind::Fetch, FV = Kind::FetchVerify,
               OTF = Kind::OnTheFly, M = Kind::Mapped, C = Kind::Constant;

// Takes the type once and uses it both as template argument and, through #T, as the text shown in
// traces.
#define ROW(id, kind, T, def) row<T>(id, kind, #T, def)
using std::string;
using ulong = unsigned long;
using uint = unsigned int;
using namespace qvsdo;

/// Every session-wide attribute, group by group in construction order.
std::vector<Row> sessionWideRows(const DeviceDefaults& d, int channelCount) {
    // The rows below dereference optional device values, so those fields of d must be filled
    // before this function is called. channelCount is needed for one row, 1050203, whose default
    // is the number of channels. Adding or removing a row also changes the total of 177 that the
    // tests check.
    const string noSource = "VAL_NO_SOURCE";
    return {
        // Fetch parameters.
        ROW(1150077, F, FetchRelativeTo, FetchRelativeTo::Pretrigger),
        ROW(1150078, F, long, 0L),
        ROW(1150079, F, long, 0L),
        ROW(1150080, F, long, -1L),
        ROW(1150500, F, long, -1L),
        ROW(1150502, F, FetchDataType, FetchDataType{2}),
        ROW(1150503, FV, long, 0L),
        ROW(1150272, F, FetchRecordMode, FetchRecordMode{0}),
        ROW(1150072, F, bool, false),
        ROW(1150311, F, bool, false),
        ROW(1100122, FV, int, 1),
        // Acquisition and horizontal.
        ROW(1250009, S, long, 1000L),
        ROW(1150120, S, bool, true),
        ROW(1150001, S, long, 1L),
        ROW(1150119, S, bool, true),
        ROW(1250007, S, double, 0.001),
        ROW(1250011, S, double, 0.0),
        ROW(1150009, S, double, 1000000.0),
        ROW(1250008, R, long, 0L),
        ROW(1250010, R, double, *d.maxRealTimeSampleRate),
        ROW(1150073, C, double, *d.maxRealTimeSampleRate),
        ROW(1150068, S, bool, false),
        ROW(1150096, S, bool, true),
        ROW(1150512, R, double, 0.0),
        // Trigger.
        ROW(1250013, S, string, string("VAL_IMMEDIATE")),
        ROW(1150094, S, string, noSource),
        ROW(1150095, S, string, noSource),
        ROW(1250012, S, TriggerType, TriggerType{6}),
        ROW(1250018, S, TriggerSlope, TriggerSlope{1}),
        ROW(1250014, S, TriggerCoupling, TriggerCoupling{1}),
        ROW(1150012, S, TriggerWindowMode, TriggerWindowMode{0}),
        ROW(1250017, S, double, 0.0),
        ROW(1150006, S, double, 0.25),
        ROW(1150013, S, double, 0.0),
        ROW(1150014, S, double, 0.0),
        ROW(1250102, S, TriggerModifier, TriggerModifier{1}),
        ROW(1250016, S, double, 0.0),
        ROW(1250015, S, double, 0.0),
        ROW(1150227, S, int, 0),
        ROW(1150228, S, int, 0),
        ROW(1150103, S, double, 0.0),
        ROW(1150366, S, double, 0.0),
        ROW(1250403, S, GlitchCondition, GlitchCondition{2}),
        ROW(1250401, S, double, 0.0),
        ROW(1250402, S, GlitchPolarity, GlitchPolarity{1}),
        ROW(1250504, S, WidthCondition, WidthCondition{1}),
        ROW(1250501, S, double, 0.0),
        ROW(1250502, S, double, 0.0),
        ROW(1250503, S, WidthPolarity, WidthPolarity{1}),
        ROW(1250302, S, double, 0.0),
        ROW(1250301, S, double, 0.0),
        ROW(1250303, S, RuntPolarity, RuntPolarity{1}),
        ROW(1150132, S, RuntTimeCondition, RuntTimeCondition{0}),
        ROW(1150133, S, double, 0.0),
        ROW(1150134, S, double, 0.0),
        // Video trigger.
        ROW(1250205, S, TvTriggerEvent, TvTriggerEvent{1}),
        ROW(1250206, S, int, 0),
        ROW(1250201, S, TvTriggerSignalFormat, TvTriggerSignalFormat{1}),
        ROW(1250204, S, TvTriggerPolarity, TvTriggerPolarity{1}),
        ROW(1150093, S, bool, false),
        // Sample clock offset block.
        ROW(8581, R, uint, 1u),
        ROW(1150374, OTF, double, 0.0),
        ROW(12237, R, int, 1),
        ROW(1100119, S, double, 0.0),
        // Synchronisation.
        ROW(8546, S, uint, 1u),
        ROW(12226, S, double, 0.25),
        ROW(8637, S, bool, true),
        ROW(12377, C, bool, true),
        ROW(10883, R, bool, false),
        ROW(6468, C, bool, true),
        ROW(10736, R, ulong, 0ul),
        ROW(10737, R, ulong, 1ul),
        ROW(10734, R, double, *d.sampleClockTimebaseRate),
        ROW(10735, R, double, 125000000.0),
        ROW(4867, R, double, *d.sampleClockTimebaseRate),
        ROW(6469, R, uint, 1u),
        ROW(6470, R, uint, 4u),
        ROW(6471, R, uint, 6250000u),
        ROW(12380, R, double, 0.0),
        ROW(10768, R, bool, false),
        ROW(10706, R, double, 2.0),
        ROW(8848, C, uint, 0x3000000u),
        ROW(8849, C, uint, 0x100C000u),
        ROW(8638, R, double, 0.0),
        ROW(8639, R, double, 0.0),
        ROW(8551, S, double, 0.0),
        ROW(8796, S, double, 0.0),
        ROW(8633, S, uint, 0u),
        ROW(8634, S, uint, 0u),
        ROW(10882, R, double, 10000000.0),
        ROW(8982, R, double, 0.0),
        ROW(0x1404, S, qvajel_Edge, qvajel_Edge{}),
        ROW(12238, R, bool, true),
        ROW(12239, R, bool, true),
        ROW(12240, R, bool, true),
        ROW(12241, R, bool, false),
        ROW(5011, S, qvajel_TriggerType, qvajel_TriggerType{4}),
        ROW(5145, S, qvajel_TriggerType, qvajel_TriggerType{4}),
        ROW(5168, S, qvajel_Edge, qvajel_Edge{}),
        ROW(12235, R, qvajel_TriggerType, qvajel_TriggerType{4}),
        ROW(12236, S, qvajel_TriggerType, qvajel_TriggerType{4}),
        // Internal clocking.
        ROW(8792, R, bool, true),
        ROW(12110, R, bool, false),
        ROW(8545, S, string, string()),
        ROW(8627, S, string, string("PXI_Clk")),
        ROW(8550, R, string, string()),
        ROW(8622, R, string, string()),
        ROW(8623, R, string, string()),
        ROW(8793, R, string, string("VAL_PXI_CLK")),
        ROW(12111, R, bool, false),
        ROW(6226, C, string, string("OnboardClock")),
        ROW(4872, R, string, string("OnboardClock")),
        ROW(5127, S, string, string()),
        ROW(12195, S, bool, false),
        ROW(12196, S, string, string()),
        // Synchronisation rates, acquisition type and resolution.
        ROW(8790, R, ulong, 0ul),
        ROW(8791, R, ulong, 1ul),
        ROW(1150261, R, double, 0.0),
        ROW(1100145, S, bool, false),
        ROW(1250101, S, AcquisitionType, AcquisitionType{0}),
        ROW(1150005, S, int, *d.binarySampleWidth),
        ROW(1150102, R, int, *d.resolution),
        ROW(1250106, R, SampleMode, SampleMode{0}),
        ROW(1150316, S, long, 8388608L),
        ROW(1150140, R, string, string()),
        // Device.
        ROW(1050203, C, int, channelCount),
        ROW(1050004, S, bool, true),
        ROW(1150234, S, CalSignal, CalSignal{5}),
        ROW(1100124, S, double, 0.04),
        ROW(1150321, S, double, 4000000000.0),
        ROW(1150322, S, int, 512),
        ROW(1150129, S, string, noSource),
        ROW(1150355, S, bool, true),
        ROW(1100143, S, long, -1L),
        ROW(1100147, S, bool, false),
        ROW(1100149, S, bool, false),
        // Clock.
        ROW(1150087, S, string, noSource),
        ROW(1150088, S, double, *d.sampleClockTimebaseRate),
        ROW(1150089, S, int, 1),
        ROW(1150367, S, int, 1),
        ROW(1150002, S, string, string("VAL_PXI_CLK")),
        ROW(1150090, S, double, 10000000.0),
        ROW(1150091, S, string, noSource),
        ROW(1150003, S, string, noSource),
        ROW(1150007, S, string, noSource),
        // Peer-to-peer and RIS.
        ROW(1150345, R, int, 0),
        ROW(1150354, S, bool, false),
        ROW(1150074, R, double, *d.maxRisRate),
        ROW(1150004, S, bool, true),
        ROW(1150070, S, int, 4),
        ROW(1150071, S, RisMethod, RisMethod{1}),
        ROW(1150053, M, string, string("VAL_IMMEDIATE")),
        // Signal export.
        ROW(1150097, S, string, noSource),
        ROW(1150109, S, string, noSource),
        ROW(1150098, S, string, noSource),
        ROW(1150114, S, string, noSource),
        ROW(1150115, S, string, noSource),
        ROW(1150101, S, string, noSource),
        ROW(1150099, S, string, noSource),
        ROW(1150110, S, string, noSource),
        ROW(1150112, S, string, noSource),
        ROW(1150111, S, string, noSource),
        ROW(1150113, S, string, noSource),
        ROW(1150116, S, string, noSource),
        ROW(1150381, S, string, noSource),
        ROW(1150417, S, string, noSource),
        ROW(1150353, S, string, noSource),
        ROW(8549, S, string, string()),
        ROW(8628, S, string, string()),
        // Terminal names.
        ROW(1150145, R, string, string()),
        ROW(1150143, R, string, string()),
        ROW(1150144, R, string, string()),
        ROW(1150141, R, string, string()),
        ROW(1150142, R, string, string()),
        ROW(1150148, R, string, string()),
        ROW(1150146, R, string, string()),
        ROW(1150147, R, string, string()),
    };
}

/// The attributes of every channel group.
std::vector<Row> channelRows(const DeviceDefaults& d) {
    // These 25 rows repeat for each channel under its own name. They dereference maxVerticalRange,
    // inputImpedance and interleavingOffsetCorrection, so d must hold them. The test that clears
    // maxVerticalRange therefore works without this table.
    return {
        ROW(1250005, S, bool, false),
        ROW(1250001, S, double, *d.maxVerticalRange),
        ROW(1250002, S, double, 0.0),
        ROW(1250004, S, double, 1.0),
        ROW(1250103, S, double, *d.inputImpedance),
        ROW(1250006, S, double, 0.0),
        ROW(1250003, S, VerticalCoupling, VerticalCoupling{1}),
        ROW(1150501, F, bool, false),
        ROW(1150299, S, bool, false),
        ROW(1150506, S, double, 1.0),
        ROW(1150507, R, double, 1.0),
        ROW(1150508, R, double, 0.0),
        ROW(1150509, R, double, 1.0),
        ROW(1150510, R, double, 0.0),
        ROW(1150128, S, bool, false),
        ROW(1150107, S, ChannelTerminalConfiguration, ChannelTerminalConfiguration{0}),
        ROW(1150319, S, bool, false),
        ROW(1150318, S, bool, false),
        ROW(1150279, S, double, 1.0),
        ROW(1150280, S, double, 0.0),
        ROW(1150300, S, bool, false),
        ROW(1150376, S, bool, *d.interleavingOffsetCorrection),
        ROW(1150377, S, double, 0.0),
        ROW(1150137, R, double, 0.0),
        ROW(1150138, S, CableSenseMode, CableSenseMode{0}),
    };
}

#undef ROW

// Gives the code expected when an attribute is written while an acquisition is running. Settings
// are refused as busy, attributes that cannot be set are refused as read-only, and fetch
// parameters are accepted, which is 0.
int32_t expectedRefusal(Kind kind) {
    switch (kind) {
    case Kind::Standard:
    case Kind::OnTheFly:
    case Kind::Mapped:
        return kBusy;
    case Kind::ReadOnly:
    case Kind::Constant:
        return kReadOnly;
    case Kind::Fetch:
    case Kind::FetchVerify:
        return 0;
    }
    // Reached only for a value outside the enumeration. The switch has no default label, so a
    // compiler can warn when a new kind is not handled.
    return -1;
}

// The shared parts sit in a base class, so they exist before the members here and outlive them.
// The framework creates a new fixture object for each test, so a registry filled in one test does
// not reach another.
class ScopeSessionAttributesTest : public ::testing::Test, protected SessionParts {
protected:
    // A test may change this copy before it builds a set, as the tests on device values and on a
    // missing value do.
    DeviceDefaults defaults = k47Defaults();

    // The set receives the addresses of fixture members, and the caller owns it. Dropping the
    // returned pointer destroys the set and takes its attributes out of the registry again, so
    // tests that need the entries must keep it in a variable.
    std::unique_ptr<ScopeSessionAttributes> build(int channelCount) {
        return std::make_unique<ScopeSessionAttributes>(&registry, &strategies, &triggerSourcePair,
                                                        channelCount, defaults, &hardware);
    }

    /// Every (row, channel) of a set with `channelCount` channels.
    std::vector<std::pair<Row, std::string>> allKeys(int channelCount) {
        // Session-wide rows come first with an empty channel name, then the channel rows once per
        // index. Two channels give 177 + 2 * 25 = 227 keys.
        std::vector<std::pair<Row, std::string>> keys;
        for (auto& r : sessionWideRows(defaults, channelCount)) keys.emplace_back(r, "");
        for (int c = 0; c < channelCount; ++c)
            for (auto& r : channelRows(defaults)) keys.emplace_back(r, std::to_string(c));
        return keys;
    }
};

TEST_F(ScopeSessionAttributesTest, EveryAttributeHasItsIdentifierTypeAndDefault) {
    auto set = build(2);
    const auto keys = allKeys(2);
    // Guards the table itself: a row lost by accident would otherwise show up just as a size
    // mismatch of the registry.
    ASSERT_EQ(sessionWideRows(defaults, 2).size(), 177u);
    // Equal sizes, together with the lookup of each key below, show that the registry holds
    // nothing beyond the table. This relies on the table having no repeated key.
    EXPECT_EQ(registry.size(), keys.size()) << "the registry holds attributes outside the table";
    for (const auto& [r, channel] : keys) {
        SCOPED_TRACE(std::to_string(r.id) + "@" + channel + " " + r.type);
        // Checked before get, which throws for an unknown key.
        ASSERT_TRUE(registry.contains(r.id, channel.c_str()));
        iattr::AttributeBaseInterface* entry = registry.get(r.id, channel.c_str());
        EXPECT_EQ(entry->getId(), r.id);
        EXPECT_EQ(entry->getChannelName(), channel);
        // Looks at the values before anything was written, so it sees what the constructor stored.
        r.checkDefault(entry);
        // Graph attributes start dirty; the attributes outside the graph start clean.
        EXPECT_EQ(r.isGraphObject(entry), r.kind != Kind::Constant);
        EXPECT_EQ(entry->isDirty(), r.kind != Kind::Constant);
    }
    // Reading defaults verified nothing.
    EXPECT_TRUE(delegate.takeCalls().empty());
}

TEST_F(ScopeSessionAttributesTest, EachAttributeCarriesTheStrategiesOfItsClass) {
    auto set = build(1);
    // Puts the session into a running acquisition, in which ordinary settings are expected to be
    // refused as busy.
    startAcquisition(true);
    for (const auto& [r, channel] : allKeys(1)) {
        SCOPED_TRACE(std::to_string(r.id) + "@" + channel);
        iattr::AttributeBaseInterface* entry = registry.get(r.id, channel.c_str());
        // The init capture gives the lambda a normal reference, because C++17 does not allow a
        // structured binding to be captured directly. The value written is the default, so writes
        // that are accepted leave the settings as they were.
        EXPECT_EQ(codeOf([&r = r, entry] { r.setDefault(entry); }), expectedRefusal(r.kind));
    }
    // Fetch parameters were accepted without touching the session.
    EXPECT_EQ(machine.getState(), 8);
    EXPECT_TRUE(delegate.takeCalls().empty());

    // With the hardware reporting done, the writes that were busy before must go through. The same
    // keys are tried again, so the device state is the one thing that differs.
    hardwareDone.done = true;
    for (const auto& [r, channel] : allKeys(1)) {
        SCOPED_TRACE(std::to_string(r.id) + "@" + channel);
        iattr::AttributeBaseInterface* entry = registry.get(r.id, channel.c_str());
        const int32_t code = codeOf([&r = r, entry] { r.setDefault(entry); });
        // Read-only attributes stay refused in this state too. Busy and accepted both turn into 0.
        EXPECT_EQ(code, expectedRefusal(r.kind) == kReadOnly ? kReadOnly : 0);
    }
    // The accepted writes have moved the session out of state 8, where the refused writes and the
    // fetch parameters had left it.
    EXPECT_EQ(machine.getState(), 1);
}

TEST_F(ScopeSessionAttributesTest, ChannelGroupsAreNamedByIndex) {
    // Covers a set without channel groups, the smallest one with a group, and one with several.
    for (int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        {
            auto set = build(n);
            ASSERT_EQ(set->channels.size(), static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                EXPECT_EQ(set->channels[i].channelIndex, i);
                EXPECT_EQ(set->channels[i].channelName, std::to_string(i));
                // The attribute carries the name itself, so the group's own channelName being
                // right is not enough.
                EXPECT_STREQ(set->channels[i].verticalRange.getAttributeObject().getChannelName(),
                             std::to_string(i).c_str());
            }
            // The name one past the last index must not exist. For n = 0 this checks that channel
            // "0" is absent.
            EXPECT_FALSE(registry.contains(1250005, std::to_string(n).c_str()));
            // 177, 202 and 252 entries for 0, 1 and 3 channels.
            EXPECT_EQ(registry.size(), 177u + 25u * n);
            // The channel count can be read through the public interface and has to match the
            // number passed to the constructor.
            EXPECT_EQ(dynamic_cast<iattr::PublicAPIAttributeInterface<int>&>(
                          *registry.get(1050203, ""))
                          .get(),
                      n);
        }
        // The inner block has destroyed the set. If its entries stayed behind, the next build
        // would collide with them.
        EXPECT_EQ(registry.size(), 0u);
    }
}

TEST_F(ScopeSessionAttributesTest, SessionWideAttributesAreNotFoundUnderAChannel) {
    auto set = build(2);
    for (const Row& r : sessionWideRows(defaults, 2)) {
        SCOPED_TRACE(r.id);
        // The lookup matches the channel name exactly. It does not fall back to the session-wide
        // entry when a channel is given.
        auto [code, payload] = testing_payload::catchStatus([&] { registry.get(r.id, "0"); });
        EXPECT_EQ(code, kNotFound);
        // Both parts of the key are reported, the identifier first.
        EXPECT_EQ(usages(payload),
                  (std::vector<std::string>{"kUsageTypeAttributeIdentifier=" + std::to_string(r.id),
                                            "kUsageTypeChannelName=0"}));
    }
}

TEST_F(ScopeSessionAttributesTest, ASecondSetFailsAtItsFirstAttributeAndChangesNothing) {
    auto set = build(2);
    // Taken while the first set is alive, to show later that the failed build neither added nor
    // removed an entry.
    const size_t before = registry.size();
    // The constructor throws at the first key that is already taken, so no second set comes into
    // being.
    auto [code, payload] = testing_payload::catchStatus([&] { build(2); });
    EXPECT_EQ(code, kInternal);
    // 1150077 is the first attribute of the fetch parameters, the group that is constructed first.
    EXPECT_EQ(usages(payload), (std::vector<std::string>{"kUsageTypeAttributeIdentifier=1150077"}));
    EXPECT_EQ(registry.size(), before);
    // Both sets use the same keys, so clean-up by key alone could remove entries of the first set.
    // Each key must still be present.
    for (const auto& [r, channel] : allKeys(2)) {
        ASSERT_TRUE(registry.contains(r.id, channel.c_str())) << r.id << "@" << channel;
    }
    // The first set is still bound: a write marks its graph.
    set->trigger.triggerLevel.getDesiredNode().resolveNode();
    dynamic_cast<iattr::PublicAPIAttributeInterface<double>&>(*registry.get(1250017, "")).set(0.5);
    EXPECT_TRUE(set->trigger.triggerLevel.getDesiredNode().isResolveRequired());
}

TEST_F(ScopeSessionAttributesTest, AFailedBuildTakesOutEverythingItRegistered) {
    // A key already taken late in the set, then one in the last channel group.
    for (auto [id, channel] : {std::pair<int32_t, const char*>{1150147, ""}, {1150138, "2"}}) {
        SCOPED_TRACE(id);
        // Occupies one key ahead of the build. It is an int attribute, which shows that a
        // collision depends on identifier and channel and not on the value type.
        atat::Attribute<int> decoy(id, channel, false, 0, nullptr, nullptr, nullptr);
        registry.add(&decoy);
        // Three channels are needed so that channel "2" exists and the second decoy is hit. By
        // then the session-wide attributes and the earlier groups are registered and have to be
        // taken out again.
        auto [code, payload] = testing_payload::catchStatus([&] { build(3); });
        EXPECT_EQ(code, kInternal);
        EXPECT_EQ(registry.size(), 1u);
        // The one remaining entry must be the decoy itself, not an attribute of the failed set
        // that replaced it.
        EXPECT_EQ(registry.get(id, channel), &decoy);
        // The decoy lives only for this pass of the loop, so it has to leave the registry before
        // its pointer becomes invalid.
        registry.remove(&decoy);
    }
}

TEST_F(ScopeSessionAttributesTest, EachGroupRefusesToBeBuiltTwice) {
    using Build = std::function<void()>;
    const DeviceDefaults& d = defaults;
    // Pairs each group with the identifier it registers first, since that is where a second build
    // must fail. Moving another attribute to the front of a group means changing its number here.
    const std::vector<std::pair<int32_t, Build>> groups = {
        {1150077, [&] { FetchParameterAttributes g(&registry, &strategies); }},
        {1250013, [&] { TriggerAttributes g(&registry, &strategies); }},
        {1250205, [&] { VideoTriggerAttributes g(&registry, &strategies); }},
        {8546, [&] { SynxAttributes g(&registry, &strategies, d); }},
        {8792, [&] { InternalClockingAttributes g(&registry, &strategies); }},
        {1050203, [&] { DeviceAttributes g(&registry, &strategies, 2); }},
        {1150087, [&] { ClockAttributes g(&registry, &strategies, d); }},
        {1150097, [&] { SignalExportAttributes g(&registry, &strategies); }},
        {1150145, [&] { TerminalNameAttributes g(&registry, &strategies); }},
        {1250005, [&] { ChannelAttributes g(&registry, &strategies, 1, d); }},
    };
    // Built with two channels, so that the channel group with index 1 in the list above also meets
    // an existing one.
    auto set = build(2);
    const size_t before = registry.size();
    for (const auto& [firstId, buildGroup] : groups) {
        SCOPED_TRACE(firstId);
        auto [code, payload] = testing_payload::catchStatus(buildGroup);
        EXPECT_EQ(code, kInternal);
        // Protects the access to element 0 below.
        ASSERT_FALSE(usages(payload).empty());
        // Compares just the first usage, which leaves room for further entries such as a channel
        // name.
        EXPECT_EQ(usages(payload)[0], "kUsageTypeAttributeIdentifier=" + std::to_string(firstId));
        // A failed group must leave the count as it was, so the next group in the loop starts from
        // the same state.
        EXPECT_EQ(registry.size(), before);
    }
}

TEST_F(ScopeSessionAttributesTest, ReadsOfSettingsVerifyOnceButNotTheFetchAndDeviceReads) {
    auto set = build(1);
    // Reads an attribute through its public int interface, which also serves enumerations.
    // Attributes of other types would make the reference cast throw, so they are read with their
    // own casts.
    auto get = [&](int32_t id, const char* channel = "") {
        return dynamic_cast<iattr::PublicAPIAttributeInterface<int>&>(*registry.get(id, channel)).get();
    };
    EXPECT_EQ(get(1050203), 1);  // channel count, outside the graph
    EXPECT_EQ(dynamic_cast<iattr::PublicAPIAttributeInterface<double>&>(*registry.get(1150374, ""))
                  .get(),
              0.0);
    // Building the set did not touch the hardware. The one read counted here comes from the line
    // above.
    EXPECT_EQ(hardware.offsetReads, 1);
    EXPECT_EQ(get(1100122), 1);
    // This fetch attribute goes through the fetch verification, which is counted apart from the
    // session's own verify.
    EXPECT_EQ(fetchVerify.calls, 1);
    // None of the three reads so far has verified the session. takeCalls also empties the record,
    // so each check sees just the calls made since the one before.
    EXPECT_TRUE(delegate.takeCalls().empty());

    // A terminal name verifies on its first read in state 1, and only then.
    dynamic_cast<iattr::PublicAPIAttributeInterface<std::string>&>(*registry.get(1150145, "")).get();
    // A read-only setting triggers verification although nothing was written, because its value
    // may depend on it.
    EXPECT_EQ(delegate.takeCalls(), (std::vector<std::string>{"verify"}));
    // 6 and 1 are the defaults of the trigger type and of the vertical coupling. These reads come
    // after the verification and must not start another.
    EXPECT_EQ(get(1250012), 6);
    EXPECT_EQ(get(1250003, "0"), 1);
    EXPECT_TRUE(delegate.takeCalls().empty());

    dynamic_cast<iattr::PublicAPIAttributeInterface<double>&>(*registry.get(1150374, "")).get();
    // The offset is read from the hardware again each time and is not kept from the first read.
    EXPECT_EQ(hardware.offsetReads, 2);
}

TEST_F(ScopeSessionAttributesTest, DeviceValuesSeedTheDefaults) {
    struct Model {
        const char* name;
        double timebase;
    };
    for (Model m : {Model{"K47", 5e8}, Model{"K48", 1.5e9}, Model{"K49", 1.5e9}}) {
        SCOPED_TRACE(m.name);
        // Changed before the build, because the constructor takes the defaults from the device
        // values at that moment.
        defaults.sampleClockTimebaseRate = m.timebase;
        // Destroyed at the end of each pass, so the next model finds the keys free.
        auto set = build(1);
        // One device value feeds three attributes in two groups, and all three must follow it. The
        // source checked after them is the same for each model.
        EXPECT_EQ(set->clock.sampClkTimebaseRate.getAttributeObject().readDefault(), m.timebase);
        EXPECT_EQ(set->synx.internal10734.getAttributeObject().readDefault(), m.timebase);
        EXPECT_EQ(set->synx.internal4867.getAttributeObject().readDefault(), m.timebase);
        EXPECT_EQ(set->clock.inputClockSource.getAttributeObject().readDefault(), "VAL_PXI_CLK");
    }
}

TEST_F(ScopeSessionAttributesTest, AMissingDeviceValueFailsTheBuildCleanly) {
    defaults.maxVerticalRange.reset();
    // Passes because maxVerticalRange is needed by the channel groups alone, and this set has
    // none. The set is destroyed at once, which frees the keys for the next build.
    EXPECT_NO_THROW(build(0));
    // Here the first channel group needs the value. The exception arrives after the session-wide
    // attributes have been registered.
    EXPECT_THROW(build(2), std::bad_optional_access);
    // Shows that an exception from outside the registry is also followed by a complete clean-up.
    EXPECT_EQ(registry.size(), 0u);
}

TEST_F(ScopeSessionAttributesTest, WithoutHardwareTheOffsetReadFailsInsteadOfCrashing) {
    // Building without hardware succeeds. The null pointer matters only when the offset is read.
    auto set = std::make_unique<ScopeSessionAttributes>(&registry, &strategies, &triggerSourcePair,
                                                        0, defaults, nullptr);
    // Accepts any type derived from std::exception, so the test does not fix which error is
    // reported.
    EXPECT_THROW(set->absoluteSampleClockOffset.getAttributeObject().getValue(), std::exception);
}

// Identifiers and value types of the class attributes, with the driver's names for them.
TEST_F(ScopeSessionAttributesTest, ClassAttributesKeepTheirIviIdentifiers) {
    // The type as seen through the public interface. Enumerated attributes therefore count as
    // Int32.
    enum class V { Real64, Int32, Boolean, String, Int64 };
    struct Ivi {
        const char* name;
        int32_t id;
        V type;
        // Decides under which name the attribute is looked up: "0" for channel attributes, the
        // empty name otherwise.
        bool perChannel;
    };
    const Ivi table[] = {
        {"Cache", 1050004, V::Boolean, false},
        {"Channel Count", 1050203, V::Int32, false},
        {"TARVEX_ATTR_VERTICAL_RANGE", 1250001, V::Real64, true},
        {"TARVEX_ATTR_VERTICAL_OFFSET", 1250002, V::Real64, true},
        {"TARVEX_ATTR_VERTICAL_COUPLING", 1250003, V::Int32, true},
        {"TARVEX_ATTR_PROBE_ATTENUATION", 1250004, V::Real64, true},
        {"TARVEX_ATTR_CHANNEL_ENABLED", 1250005, V::Boolean, true},
        {"TARVEX_ATTR_MAX_INPUT_FREQUENCY", 1250006, V::Real64, true},
        {"TARVEX_ATTR_HORZ_TIME_PER_RECORD", 1250007, V::Real64, false},
        // The driver widens record length and minimum points to 64 bits.
        {"TARVEX_ATTR_HORZ_RECORD_LENGTH", 1250008, V::Int64, false},
        {"TARVEX_ATTR_HORZ_MIN_NUM_PTS", 1250009, V::Int64, false},
        {"TARVEX_ATTR_HORZ_SAMPLE_RATE", 1250010, V::Real64, false},
        {"TARVEX_ATTR_HORZ_RECORD_REF_POSITION", 1250011, V::Real64, false},
        {"TARVEX_ATTR_TRIGGER_TYPE", 1250012, V::Int32, false},
        {"TARVEX_ATTR_TRIGGER_SOURCE", 1250013, V::String, false},
        {"TARVEX_ATTR_TRIGGER_COUPLING", 1250014, V::Int32, false},
        {"TARVEX_ATTR_TRIGGER_DELAY_TIME", 1250015, V::Real64, false},
        {"TARVEX_ATTR_TRIGGER_HOLDOFF", 1250016, V::Real64, false},
        {"TARVEX_ATTR_TRIGGER_LEVEL", 1250017, V::Real64, false},
        {"TARVEX_ATTR_TRIGGER_SLOPE", 1250018, V::Int32, false},
        {"TARVEX_ATTR_ACQUISITION_TYPE", 1250101, V::Int32, false},
        {"TARVEX_ATTR_TRIGGER_MODIFIER", 1250102, V::Int32, false},
        {"TARVEX_ATTR_INPUT_IMPEDANCE", 1250103, V::Real64, true},
        {"TARVEX_ATTR_SAMPLE_MODE", 1250106, V::Int32, false},
        {"TARVEX_ATTR_TV_TRIGGER_SIGNAL_FORMAT", 1250201, V::Int32, false},
        {"TARVEX_ATTR_TV_TRIGGER_POLARITY", 1250204, V::Int32, false},
        {"TARVEX_ATTR_TV_TRIGGER_EVENT", 1250205, V::Int32, false},
        {"TARVEX_ATTR_TV_TRIGGER_LINE_NUMBER", 1250206, V::Int32, false},
        {"TARVEX_ATTR_RUNT_HIGH_THRESHOLD", 1250301, V::Real64, false},
        {"TARVEX_ATTR_RUNT_LOW_THRESHOLD", 1250302, V::Real64, false},
        {"TARVEX_ATTR_RUNT_POLARITY", 1250303, V::Int32, false},
        {"TARVEX_ATTR_GLITCH_WIDTH", 1250401, V::Real64, false},
        {"TARVEX_ATTR_GLITCH_POLARITY", 1250402, V::Int32, false},
        {"TARVEX_ATTR_GLITCH_CONDITION", 1250403, V::Int32, false},
        {"TARVEX_ATTR_WIDTH_LOW_THRESHOLD", 1250501, V::Real64, false},
        {"TARVEX_ATTR_WIDTH_HIGH_THRESHOLD", 1250502, V::Real64, false},
        {"TARVEX_ATTR_WIDTH_POLARITY", 1250503, V::Int32, false},
        {"TARVEX_ATTR_WIDTH_CONDITION", 1250504, V::Int32, false},
    };
    // One channel is enough, as channel attributes are looked up under "0" alone.
    auto set = build(1);
    for (const Ivi& a : table) {
        SCOPED_TRACE(a.name);
        iattr::AttributeBaseInterface* entry = registry.get(a.id, a.perChannel ? "0" : "");
        // Stays false unless the cast for the listed type succeeds. The assigned pointer turns
        // into true when it is not null.
        bool typed = false;
        switch (a.type) {
        case V::Real64: typed = dynamic_cast<iattr::PublicAPIAttributeInterface<double>*>(entry); break;
        case V::Int32: typed = dynamic_cast<iattr::PublicAPIAttributeInterface<int>*>(entry); break;
        case V::Int64: typed = dynamic_cast<iattr::PublicAPIAttributeInterface<long>*>(entry); break;
        case V::Boolean: typed = dynamic_cast<iattr::PublicAPIAttributeInterface<bool>*>(entry); break;
        case V::String:
            typed = dynamic_cast<iattr::PublicAPIAttributeInterface<std::string>*>(entry);
            break;
        }
        EXPECT_TRUE(typed);
    }
}

// The values of the scope enumerations as the attributes' value tables document them
// (attribute: value name).
TEST(IviScopeValues, EnumerationsKeepTheDocumentedValues) {
    // Keeps both numbers side by side, so a changed enumerator shows up with its name.
    struct Value {
        const char* name;
        int32_t actual;
        int32_t documented;
    };
    // Scoped enumerations do not convert to integers by themselves. The generic lambda does it for
    // each type in the table.
    auto v = [](auto e) { return static_cast<int32_t>(e); };
    // Checks the enumerators listed here. Others in use, such as the software, digital, window and
    // hysteresis trigger types, are not covered. Negative is 0 for the trigger slope but 2 for the
    // polarities, so one cannot be cast to the other.
    const Value table[] = {
        {"Vertical Coupling: AC", v(VerticalCoupling::Ac), 0},
        {"Vertical Coupling: DC", v(VerticalCoupling::Dc), 1},
        {"Vertical Coupling: Ground", v(VerticalCoupling::Ground), 2},
        {"Trigger Type: Edge", v(TriggerType::Edge), 1},
        {"Trigger Type: Width", v(TriggerType::Width), 2},
        {"Trigger Type: Runt", v(TriggerType::Runt), 3},
        {"Trigger Type: Glitch", v(TriggerType::Glitch), 4},
        {"Trigger Type: Video", v(TriggerType::Video), 5},
        {"Trigger Type: Immediate", v(TriggerType::Immediate), 6},
        {"Trigger Coupling: AC", v(TriggerCoupling::Ac), 0},
        {"Trigger Coupling: DC", v(TriggerCoupling::Dc), 1},
        {"Trigger Coupling: HF Reject", v(TriggerCoupling::HfReject), 3},
        {"Trigger Coupling: LF Reject", v(TriggerCoupling::LfReject), 4},
        {"Trigger Coupling: AC Plus HF Reject", v(TriggerCoupling::AcPlusHfReject), 1001},
        {"Trigger Slope: Positive", v(TriggerSlope::Positive), 1},
        {"Trigger Slope: Negative", v(TriggerSlope::Negative), 0},
        {"Acquisition Type: Normal", v(AcquisitionType::Normal), 0},
        {"Trigger Modifier: None", v(TriggerModifier::None), 1},
        {"Trigger Modifier: Auto Trigger", v(TriggerModifier::AutoTrigger), 2},
        {"Video Signal Format: M-NTSC", v(TvTriggerSignalFormat::MNtsc), 1},
        {"Video Signal Format: B/G-PAL", v(TvTriggerSignalFormat::BgPal), 2},
        {"Video Signal Format: SECAM", v(TvTriggerSignalFormat::Secam), 3},
        {"Video Trigger Event: Field 1", v(TvTriggerEvent::Field1), 1},
        {"Video Trigger Event: Field 2", v(TvTriggerEvent::Field2), 2},
        {"Video Trigger Event: Any Field", v(TvTriggerEvent::AnyField), 3},
        {"Video Trigger Event: Any Line", v(TvTriggerEvent::AnyLine), 4},
        {"Video Trigger Event: Line Number", v(TvTriggerEvent::LineNumber), 5},
        {"Video Polarity: Positive", v(TvTriggerPolarity::Positive), 1},
        {"Video Polarity: Negative", v(TvTriggerPolarity::Negative), 2},
        {"Runt Polarity: Positive", v(RuntPolarity::Positive), 1},
        {"Runt Polarity: Negative", v(RuntPolarity::Negative), 2},
        {"Runt Polarity: Either", v(RuntPolarity::Either), 3},
        {"Glitch Polarity: Positive", v(GlitchPolarity::Positive), 1},
        {"Glitch Polarity: Negative", v(GlitchPolarity::Negative), 2},
        {"Glitch Polarity: Either", v(GlitchPolarity::Either), 3},
        {"Glitch Condition: Less Than", v(GlitchCondition::LessThan), 1},
        {"Glitch Condition: Greater Than", v(GlitchCondition::GreaterThan), 2},
        {"Width Polarity: Positive", v(WidthPolarity::Positive), 1},
        {"Width Polarity: Negative", v(WidthPolarity::Negative), 2},
        {"Width Polarity: Either", v(WidthPolarity::Either), 3},
        {"Width Condition: Within", v(WidthCondition::Within), 1},
        {"Width Condition: Outside", v(WidthCondition::Outside), 2},
    };
    for (const Value& x : table) {
        // A mismatch does not end the loop, so one run reports all enumerators that differ.
        EXPECT_EQ(x.actual, x.documented) << x.name;
    }
}

} // namespace
