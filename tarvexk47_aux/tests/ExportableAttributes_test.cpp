// Which attributes of a session are exported, the facades over the session
// and over a container, and the copies between the two.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <rapidjson/document.h>

#include "helpers/PayloadJson.h"
#include "impexp/importexport/AttributeConfigurationEntity.h"
#include "impexp/importexport/ConfigurationRenderer.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
#include "impexp/importexport/ImportExportSession.h"
#include "ivi_standin.h"
#include "miivi/iviwrapper/AttributeAccess.h"
#include "miivi/iviwrapper/IviWrapper.h"
#include "tests/RenderedDocuments.h"

namespace {

// The fixture registers these in another order than they stand here: kHidden comes second, and
// kBitfile and kReadOnly come before kCoupling. The expected tables below follow the order of
// registration, not this list or the size of the identifiers.
constexpr ViAttr kRange = 1250001;     // Real64 per channel
constexpr ViAttr kSource = 1250013;    // String, session-wide
constexpr ViAttr kCoupling = 1250003;  // Int32, session-wide here
constexpr ViAttr kPoints = 1250009;    // Int64
constexpr ViAttr kEnabled = 1250005;   // Boolean per channel
constexpr ViAttr kAccessory = 1150323; // Session
constexpr ViAttr kAddress = 1100111;   // Addr
constexpr ViAttr kHidden = 1150400;
constexpr ViAttr kBitfile = 1150375; // not writable by the user
constexpr ViAttr kReadOnly = 1150401;

/// The values the engine holds stand for the desired ones; addresses go to a
/// driver library without an Addr export (-52005), as with the plug-in.
class EngineHeldValues final : public impexp::GetAttributeHelperInterface {
public:
    void readViInt32(miivi::IviWrapperInterface& w, const char* ch, ViAttr id,
                     ViInt32& v) override {
        w.getAttributeViInt32(ch, id, 0, &v, 0);
    }
    void readViInt64(miivi::IviWrapperInterface& w, const char* ch, ViAttr id,
                     ViInt64& v) override {
        w.getAttributeViInt64(ch, id, 0, &v, 0);
    }
    void readViReal64(miivi::IviWrapperInterface& w, const char* ch, ViAttr id,
                      ViReal64& v) override {
        w.getAttributeViReal64(ch, id, 0, &v, 0);
    }
    void readViString(miivi::IviWrapperInterface& w, const char* ch, ViAttr id,
                      std::string& v) override {
        miivi::readStringAttribute(w, ch, id, 0, v);
    }
    void readViAddr(miivi::IviWrapperInterface& w, const char* ch, ViAttr id, ViAddr& v) override {
        noAddrExport_.readViAddr(w, ch, id, v);
    }
    void readViSession(miivi::IviWrapperInterface& w, const char* ch, ViAttr id,
                       ViSession& v) override {
        w.getAttributeViSession(ch, id, 0, &v, 0);
    }
    void readViBoolean(miivi::IviWrapperInterface& w, const char* ch, ViAttr id,
                       ViBoolean& v) override {
        w.getAttributeViBoolean(ch, id, 0, &v, 0);
    }

private:
    // A real helper bound to the fake library and its FakeK47_ prefix. The other reads of this
    // class do not touch it, so tests without a set address depend on the engine's values alone.
    impexp::GetDesiredAttributeHelper noAddrExport_{"libqvaux_fakedesired.so", "FakeK47_"};
};

/// An entry list that frees its entries, as the entity factory does.
struct OwnedEntryList {
    // The container gets a plain pointer to the list, so the list has to be declared before it:
    // locals are destroyed in reverse order, and the entries then go after the container that
    // refers to them.
    ~OwnedEntryList() {
        for (auto* entry : list)
            delete entry;
    }
    impexp::JSONAttributeContainer::EntryList list;
};

class FixedClockForExport final : public impexp::UTCTimeGetterInterface {
public:
    std::string getTime() const override { return "2024-01-15T08:30:00"; }
};

// Opens one engine session with two channels and ten attributes, of which seven may be exported,
// and puts a wrapper and a facade factory over it. Tests change values through the Ivi calls on vi
// and look at the result through table() and renderDocument(), so that the facades under test do
// not also prepare their own input.
class ExportableAttributes : public ::testing::Test {
protected:
    void SetUp() override {
        ivi_standin_reset();
        ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "", &vi), VI_SUCCESS);
        // Has to come before the attributes repeated per Channel, which get one instance for 0 and
        // one for 1. Tests below use the names 2 and 7 because they are not in this table.
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, nullptr), VI_SUCCESS);
        ASSERT_EQ(Ivi_AddRepeatedAttributeViReal64(vi, "Channel", kRange, "Vertical Range", 1.0, 0,
                                                   nullptr, nullptr, nullptr, 0),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kHidden, "Hidden", 0, IVI_VAL_HIDDEN, nullptr,
                                          nullptr, nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViString(vi, kSource, "Trigger Source", "", 0, nullptr, nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViString(vi, kBitfile, "FPGA Bitfile", "",
                                           IVI_VAL_NOT_USER_WRITABLE, nullptr, nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kReadOnly, "Read Only", 0, IVI_VAL_NOT_WRITABLE,
                                          nullptr, nullptr, nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kCoupling, "Vertical Coupling", 1, 0, nullptr,
                                          nullptr, nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(
            Ivi_AddAttributeViInt64(vi, kPoints, "Min Points", 0, 0, nullptr, nullptr, nullptr),
            VI_SUCCESS);
        ASSERT_EQ(Ivi_AddRepeatedAttributeViBoolean(vi, "Channel", kEnabled, "Channel Enabled",
                                                    VI_FALSE, 0, nullptr, nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViSession(vi, kAccessory, "Accessory", 0, 0, nullptr, nullptr),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViAddr(vi, kAddress, "Address", nullptr, 0, nullptr, nullptr),
                  VI_SUCCESS);
        // The factory is given plain pointers to the wrapper and the reader, so both have to exist
        // first and live longer. The order of the members does this: facadeOwner is declared last
        // of the three and is destroyed first.
        wrapperOwner = std::make_unique<miivi::IviWrapper>(vi);
        w = wrapperOwner.get();
        facadeOwner = std::make_unique<impexp::AttributeFacadeFactory>(w, &reader);
        facades = facadeOwner.get();
    }
    void TearDown() override { ivi_standin_reset(); }

    // Walks the engine's attributes at the time of the call, so an attribute has to be registered
    // before it. Values are another matter: they are read when the result is rendered, which lets
    // a test build the table first and set attributes afterwards.
    std::unique_ptr<impexp::ExportableAttributeInformation> table() {
        return std::make_unique<impexp::ExportableAttributeInformation>(
            impexp::ExportableAttributeIterator::begin(w, facades),
            impexp::ExportableAttributeIterator::end(w, facades));
    }

    std::string renderDocument(const impexp::ExportableAttributeInformation& information) {
        impexp::AttributeConfigurationEntityFactory entity(information);
        impexp::ConfigurationBufferRenderer renderer(header, clock);
        return renderer.render({entity.createRenderer()});
    }

    ViSession vi = 0;
    EngineHeldValues reader;
    std::unique_ptr<miivi::IviWrapper> wrapperOwner;
    miivi::IviWrapper* w = nullptr;
    std::unique_ptr<impexp::AttributeFacadeFactory> facadeOwner;
    impexp::AttributeFacadeFactory* facades = nullptr;
    impexp::ConfigurationHeaderData header{"SimK47", "", "Simulate=1", {{"SimK47", 30466}}, 1, 1};
    FixedClockForExport clock;
};

TEST(ExportableRule, AvailableReadableWritableAndNoSessionOption) {
    // The flags 0x2, 0x4, 0x8 and 0x10 each exclude an attribute by themselves, and 0x18 is the
    // last two together; 0x4001 has none of them and passes. The identifiers 1050002 to 1050007
    // are refused while their neighbours 1050001 and 1050008 pass, which fixes both ends of that
    // run; 1050021 is refused apart from it.
    const struct {
        ViBoolean available;
        IviAttrFlags flags;
        ViAttr id;
        bool exportable;
    } cases[] = {
        {VI_TRUE, 0, kRange, true},
        {VI_TRUE, 0x4000 | 0x1, kRange, true}, // callbacks, never-cache-like bits
        {VI_FALSE, 0, kRange, false},
        {2, 0, kRange, false}, // only exactly VI_TRUE counts
        {VI_TRUE, 0x2, kRange, false},
        {VI_TRUE, 0x4, kRange, false},
        {VI_TRUE, 0x8, kRange, false},
        {VI_TRUE, 0x10, kRange, false},
        {VI_TRUE, 0x18, kRange, false},
        {VI_TRUE, 0, 1050001, true},
        {VI_TRUE, 0, 1050002, false},
        {VI_TRUE, 0, 1050003, false},
        {VI_TRUE, 0, 1050004, false},
        {VI_TRUE, 0, 1050005, false},
        {VI_TRUE, 0, 1050006, false},
        {VI_TRUE, 0, 1050007, false},
        {VI_TRUE, 0, 1050008, true},
        {VI_TRUE, 0, 1050021, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(impexp::isExportableAttribute(c.available, c.flags, c.id), c.exportable)
            << c.available << " 0x" << std::hex << c.flags << std::dec << " " << c.id;
    }
}

TEST_F(ExportableAttributes, OneFacadePerExportableAttributeAndChannel) {
    std::vector<std::pair<ViAttr, std::string>> keys;
    const auto end = impexp::ExportableAttributeIterator::end(w, facades);
    for (auto it = impexp::ExportableAttributeIterator::begin(w, facades); !(it == end); ++it) {
        const impexp::AttributeKey key = (*it)->getKey();
        keys.emplace_back(key.id, key.channel);
    }
    // Ten attributes are registered and three drop out for their flags. Of the seven left, kRange
    // and kEnabled count once for each of the two channels, which gives 5 + 2 * 2 = 9 keys.
    // Attributes without channels have the empty channel name.
    const std::vector<std::pair<ViAttr, std::string>> expected = {
        {kRange, "0"},   {kRange, "1"},   {kSource, ""},    {kCoupling, ""}, {kPoints, ""},
        {kEnabled, "0"}, {kEnabled, "1"}, {kAccessory, ""}, {kAddress, ""}};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(table()->size(), expected.size());
    // Availability first, then the flags, for every attribute of the list.
    ivi_standin_clearLog();
    (void)impexp::isExportableAttribute(*w, kRange);
    // One call for each question and no more. The rfind with position 0 below is a test for a
    // beginning, so the arguments that follow in the log do not matter.
    ASSERT_EQ(ivi_standin_logSize(), 2u);
    EXPECT_EQ(std::string(ivi_standin_logLine(0)).rfind("Ivi_AttributeIsAvailable(", 0), 0u);
    EXPECT_EQ(std::string(ivi_standin_logLine(1)).rfind("Ivi_GetAttributeFlags(", 0), 0u);
}

TEST_F(ExportableAttributes, ExportHoldsWhatTheUserSetInTableOrder) {
    const auto information = table();
    // The table has nine facades already, yet the list is empty: having a value is not enough, it
    // has to be set by the user.
    EXPECT_NE(renderDocument(*information).find("\"attributes\": []"), std::string::npos);

    // Set in another order than the table's; options, hidden, not user
    // writable and read-only attributes stay out whatever their state.
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "", kSource, 0, "PFI0"), VI_SUCCESS);
    // Channel 1 alone is set, so the document must not have an entry for channel 0. It is set
    // after kSource but has to be rendered before it, as kRange was registered first.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "1", kRange, 0, 0.5), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kHidden, 0, 5), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "", kBitfile, 0, "/lib/k47.bit"), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, "", IVI_ATTR_RANGE_CHECK, 0, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, "", IVI_ATTR_CACHE, 0, VI_FALSE), VI_SUCCESS);

    const std::string text = renderDocument(*information);
    rendered_documents::keep("tarvexk47_aux_tests", "engine-session", text, {{0, 0.5}});
    rapidjson::Document document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.HasParseError());
    const auto& attributes = document["attributes"];
    ASSERT_EQ(attributes.Size(), 2u) << text;
    EXPECT_EQ(attributes[0]["id"].GetUint(), kRange);
    EXPECT_STREQ(attributes[0]["name"].GetString(), "Vertical Range");
    EXPECT_STREQ(attributes[0]["channel"].GetString(), "1");
    EXPECT_EQ(attributes[0]["value"].GetDouble(), 0.5);
    EXPECT_EQ(attributes[1]["id"].GetUint(), kSource);
    EXPECT_STREQ(attributes[1]["channel"].GetString(), "");
    EXPECT_STREQ(attributes[1]["value"].GetString(), "PFI0");
}

TEST_F(ExportableAttributes, AttributesAddedAfterConstructionAreIgnored) {
    const auto information = table();
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1150999, "Late", 0, 0, nullptr, nullptr, nullptr),
              VI_SUCCESS);
    // Both attributes are set by the user to something other than their defaults, so the
    // difference left between them is that kCoupling was in the table when it was built.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", 1150999, 0, 9), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kCoupling, 0, 0), VI_SUCCESS);
    const std::string text = renderDocument(*information);
    EXPECT_EQ(text.find("1150999"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Vertical Coupling\""), std::string::npos) << text;
}

TEST_F(ExportableAttributes, UserSetAddressFailsTheExport) {
    const auto information = table();
    // The address itself does not matter. Being set by the user is what makes the export ask for
    // it, and the failure of that one read ends the whole rendering.
    ASSERT_EQ(Ivi_SetAttributeViAddr(vi, "", kAddress, 0, &vi), VI_SUCCESS);
    const auto [code, json] =
        testing_payload::catchStatus([&] { (void)renderDocument(*information); });
    EXPECT_EQ(code, -52005);
}

TEST_F(ExportableAttributes, LookUpsNameTheChannelOrTheIdentifier) {
    const auto information = table();
    EXPECT_EQ(information->getAttributeType({kRange, "1"}), IVI_VAL_REAL64);
    ViInt32 coupling = -1;
    information->getDefaultValue({kCoupling, ""}, coupling);
    EXPECT_EQ(coupling, 1);
    EXPECT_THROW(information->getDefaultValue({kRange, "0"}, coupling), std::bad_cast);

    // The identifier is known here and the channel is not, which has its own status and names
    // both. An unknown identifier, further down, names the identifier alone.
    const auto [otherChannel, channelJson] = testing_payload::catchStatus([&] {
        (void)information->getAttributeType({kRange, "2"});
    });
    EXPECT_EQ(static_cast<std::uint32_t>(otherChannel), 0xBFFA0020u);
    const testing_payload::Payload channelPayload(channelJson.c_str());
    // The text spells the status as a sum: -2147483648 is 0x80000000 as unsigned, and adding
    // 0x3FFA0000 and 0x20 gives the 0xBFFA0020 checked above.
    EXPECT_EQ(channelPayload.member("error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x20)");
    EXPECT_EQ(channelPayload.member("translator"), "mxlator_Tarvex");
    const auto channelEntries = channelPayload.entries();
    ASSERT_EQ(channelEntries.size(), 2u);
    EXPECT_EQ(channelEntries[0].usage, "kUsageTypeAttributeId");
    EXPECT_EQ(channelEntries[0].value, "1250001");
    EXPECT_EQ(channelEntries[1].usage, "kUsageTypeChannelName");
    EXPECT_EQ(channelEntries[1].value, "2");

    // Two registered attributes with excluding flags, a session option and an identifier that was
    // not registered get the same answer: the look-up does not tell why something is absent.
    // ViAttr{} gives the list elements one type, which the loop needs.
    for (const ViAttr id : {kHidden, kBitfile, ViAttr{IVI_ATTR_CACHE}, ViAttr{4242}}) {
        const auto [unknown, json] = testing_payload::catchStatus([&] {
            (void)information->getAttributeType({id, ""});
        });
        EXPECT_EQ(static_cast<std::uint32_t>(unknown), 0xBFFA000Cu) << id;
        const auto entries = testing_payload::Payload(json.c_str()).entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].usage, "kUsageTypeAttributeId");
        EXPECT_EQ(entries[0].value, std::to_string(id));
    }
}

TEST_F(ExportableAttributes, ImportAppliesEntriesInOrderUntilTheFirstFailure) {
    const auto information = table();
    OwnedEntryList entries;
    impexp::JSONAttributeContainer container(&entries.list);
    // Entries are made in two steps: add for key, type and name, then setValue with the C++ type
    // that belongs to the declared type. The order of the add calls is the order of the import.
    container.add({kRange, "0"}, IVI_VAL_REAL64, "Vertical Range");
    container.setValue({kRange, "0"}, ViReal64{2.0});
    container.add({kSource, ""}, IVI_VAL_STRING, "Trigger Source");
    container.setValue({kSource, ""}, std::string("PXI_Trig0"));
    // In no table, so the import stops at this third entry. The kCoupling entry after it is valid
    // and shows, by staying at its default, that nothing is applied beyond the failure.
    container.add({4242, ""}, IVI_VAL_INT32, "Unknown");
    container.setValue({4242, ""}, ViInt32{1});
    container.add({kCoupling, ""}, IVI_VAL_INT32, "Vertical Coupling");
    container.setValue({kCoupling, ""}, ViInt32{0});
    impexp::JSONAttributeFacadeFactory containerFacades(&container);

    ivi_standin_clearLog();
    const auto [code, json] = testing_payload::catchStatus(
        [&] { information->importAttributes(containerFacades, container); });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA000Cu);

    // The two entries before the failure stay applied: importAttributes does not undo them.
    // ImporterExporter differs, as its failed imports leave the earlier values.
    ViReal64 range = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "0", kRange, 0, &range), VI_SUCCESS);
    EXPECT_EQ(range, 2.0);
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "0", kRange), VI_TRUE);
    ViChar source[32] = {};
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "", kSource, 0, sizeof source, source), VI_SUCCESS);
    EXPECT_STREQ(source, "PXI_Trig0");
    ViInt32 coupling = -1;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "", kCoupling, 0, &coupling), VI_SUCCESS);
    EXPECT_EQ(coupling, 1); // after the failing entry: not applied
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, "", kCoupling), VI_FALSE);

    // Looks at how the value was written, not just that it was: the log line has to show 0x1 as
    // the options argument in front of the value 2. Each matching line overwrites the result, so
    // the last one decides.
    bool directUserCall = false;
    for (std::size_t i = 0; i < ivi_standin_logSize(); ++i) {
        const std::string line = ivi_standin_logLine(i);
        if (line.rfind("Ivi_SetAttributeViReal64(", 0) == 0)
            directUserCall = line.find(", 0x1, 2") != std::string::npos;
    }
    EXPECT_TRUE(directUserCall);
}

TEST_F(ExportableAttributes, SessionFacadesCheckAttributeAndChannel) {
    const impexp::AttributeFacade<std::string> sessionWide(w, &reader, {kSource, ""});
    EXPECT_EQ(sessionWide.getType(), IVI_VAL_STRING);
    EXPECT_EQ(sessionWide.getName(), "Trigger Source");
    EXPECT_FALSE(sessionWide.wasSetByUser()); // the default only

    // Channel 7 is not among 0 and 1, and the constructor itself refuses it, before a value is
    // asked for. The status ends in 0x46, not in the 0x20 a table look-up gives for a channel it
    // does not have.
    const auto [rejected, json] = testing_payload::catchStatus([&] {
        impexp::AttributeFacade<ViReal64> facade(w, &reader, {kRange, "7"});
    });
    EXPECT_EQ(static_cast<std::uint32_t>(rejected), 0xBFFA0046u);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x46)");
    const auto entries = payload.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].usage, "kUsageTypeAttributeId");
    EXPECT_EQ(entries[0].value, "1250001");
    EXPECT_EQ(entries[1].usage, "kUsageTypeChannelName");
    EXPECT_EQ(entries[1].value, "7");

    const auto [unknown, unknownJson] = testing_payload::catchStatus([&] {
        impexp::AttributeFacade<ViInt32> facade(w, &reader, {4242, ""});
    });
    EXPECT_EQ(static_cast<std::uint32_t>(unknown), 0xBFFA000Cu);

    // A coercion warning of the engine is recorded, not raised.
    impexp::AttributeFacade<ViReal64> range(w, &reader, {kRange, "1"});
    ViStatus warning = 0;
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &warning, VI_NULL, VI_NULL), VI_SUCCESS); // clears it
    // A positive status is a warning in this interface and a negative one an error. setValue has
    // to go on after it: the value 0.25 is stored, no exception comes, and the status is found
    // afterwards with Ivi_GetErrorInfo.
    ivi_standin_inject("Ivi_SetAttributeViReal64", 0x3FFA4001, 0, 1);
    range.setValue(0.25);
    EXPECT_EQ(range.getValue(), 0.25);
    EXPECT_TRUE(range.wasSetByUser());
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &warning, VI_NULL, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(warning, 0x3FFA4001);

    // Longer than the 255 characters a name is cut to, so the facade has to return a shortened
    // name instead of failing.
    const std::string longName(300, 'n');
    ASSERT_EQ(
        Ivi_AddAttributeViInt32(vi, 1150998, longName.c_str(), 0, 0, nullptr, nullptr, nullptr),
        VI_SUCCESS);
    const impexp::AttributeFacade<ViInt32> named(w, &reader, {1150998, ""});
    EXPECT_EQ(named.getName(), longName.substr(0, 255));
}

TEST_F(ExportableAttributes, ImportExportSessionBeginsItsAttributesAtConstruction) {
    const auto makeSession = [&] {
        return std::make_unique<impexp_auxTemplate::ImportExportSession>(
            std::make_unique<miivi::IviWrapper>(vi),
            std::make_unique<impexp::GetDesiredAttributeHelper>("libqvaux_fakedesired.so",
                                                                "FakeK47_"),
            0, "SimK47", "", "Simulate=1", std::vector<impexp::DeviceDescription>{{"SimK47", 1}});
    };
    const auto session = makeSession();
    const impexp::ExportableAttributeInformation information(session->exportableAttributesBegin(),
                                                             session->exportableAttributesEnd());
    EXPECT_EQ(information.size(), 9u);
    EXPECT_EQ(information.getAttributeType({kEnabled, "1"}), IVI_VAL_BOOLEAN);
    const auto facade = session->facadeFactory().create({kSource, ""});
    ASSERT_TRUE(facade);
    EXPECT_EQ(facade->getName(), "Trigger Source");

    // The failure comes out of the constructor although nothing asks for an iterator, which shows
    // that the attributes are already walked there.
    ivi_standin_inject("Ivi_GetAttributeFlags", IVI_ERROR_INVALID_VALUE, 3, 1);
    const auto [code, json] = testing_payload::catchStatus([&] { (void)makeSession(); });
    EXPECT_EQ(code, IVI_ERROR_INVALID_VALUE);
}

TEST(ContainerFacades, ReadAndWriteTheContainer) {
    OwnedEntryList entries;
    impexp::JSONAttributeContainer container(&entries.list);
    impexp::JSONAttributeFacadeFactory factory(&container);
    // No value is given yet. The facade nevertheless reports the attribute as set by the user,
    // since being listed in the container is enough for that.
    container.add({kPoints, ""}, IVI_VAL_INT64, "Min Points");
    container.add({kEnabled, "1"}, IVI_VAL_BOOLEAN, "Channel Enabled");
    const auto points = factory.create({kPoints, ""});
    ASSERT_TRUE(points);
    EXPECT_TRUE(points->wasSetByUser());
    EXPECT_EQ(points->getName(), "Min Points");
    EXPECT_EQ(points->getType(), IVI_VAL_INT64);
    // The typed setter is reached by a cast to the value's interface, which throws std::bad_cast
    // for a wrong type. The number lies below -2147483648, so it would not survive a passage
    // through 32 bits.
    dynamic_cast<impexp::IviAttributeInterface<ViInt64>&>(*points).setValue(-5000000000);
    ViInt64 stored = 0;
    container.getValue({kPoints, ""}, stored);
    EXPECT_EQ(stored, -5000000000);

    // Copies need the same value type on both sides.
    const auto enabled = factory.create({kEnabled, "1"});
    // points is an Int64 as asked, enabled is a Boolean; one side that does not match is enough
    // for the copy to fail.
    EXPECT_THROW(impexp::copyAttributeValue(IVI_VAL_INT64, *points, *enabled), std::bad_cast);

    // The container has kPoints with the empty channel, and the channel is part of the key. Unlike
    // the table, the container gives the status of an unknown attribute for this.
    const auto [missing, json] = testing_payload::catchStatus([&] {
        impexp::JSONAttributeFacade<ViInt32> facade(&container, {kPoints, "0"});
    });
    EXPECT_EQ(static_cast<std::uint32_t>(missing), 0xBFFA000Cu);

    // Walking the container; its end can be neither read nor passed.
    std::vector<impexp::AttributeKey> walked;
    const auto end = impexp::JSONAttributeIterator::end(&container, &factory);
    auto it = impexp::JSONAttributeIterator::begin(&container, &factory);
    for (; !(it == end); ++it)
        walked.push_back((*it)->getKey());
    ASSERT_EQ(walked.size(), 2u);
    EXPECT_TRUE(walked[1] == (impexp::AttributeKey{kEnabled, "1"}));
    // The loop above has left the iterator at the end. std::function gives the two different
    // lambdas one type, so that they can share a list.
    for (const auto& beyond :
         {std::function<void()>([&] { (void)*it; }), std::function<void()>([&] { ++it; })}) {
        const auto [code, endJson] = testing_payload::catchStatus(beyond);
        EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA916Eu);
        const testing_payload::Payload payload(endJson.c_str());
        EXPECT_EQ(payload.member("error_constant"), "qvmxl::kErrorOutOfRange");
        EXPECT_TRUE(payload.entries().empty());
    }
    OwnedEntryList none;
    impexp::JSONAttributeContainer empty(&none.list);
    EXPECT_TRUE(impexp::JSONAttributeIterator::begin(&empty, &factory) ==
                impexp::JSONAttributeIterator::end(&empty, &factory));
}

} // namespace
