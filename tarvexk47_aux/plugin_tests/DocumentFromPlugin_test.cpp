// The document of a simulated K47 opened through the plug-in: after settings
// made through the plug-in's exports it holds exactly those attributes, with
// the values the user asked for (read through the plug-in's typed exports).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include <rapidjson/document.h>

#include "TarvexK47.h"
#include "helpers/PayloadJson.h"
#include "impexp/importexport/AttributeConfigurationEntity.h"
#include "impexp/importexport/ConfigurationRenderer.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
#include "miivi/iviwrapper/IviWrapper.h"
#include "tests/RenderedDocuments.h"

namespace {

constexpr ViAttr kVerticalRange = 1250001;
constexpr ViAttr kTriggerSource = 1250013;
constexpr ViAttr kFpgaBitfile = 1150375;
constexpr ViAttr kProductCode = 1100105;

class PluginDocument : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        wrapper = std::make_unique<miivi::IviWrapper>(vi);
        facades = std::make_unique<impexp::AttributeFacadeFactory>(wrapper.get(), &reader);
        ViInt32 productCode = 0;
        // Private: read as the library reads it, not as a user call.
        wrapper->getAttributeViInt32("", kProductCode, 0, &productCode, 0);
        header.resourceName = "SimK47";
        header.optionString = "Simulate=1,RangeCheck=1,Cache=1,DriverSetup=Model:K47";
        header.devices.push_back({"SimK47", productCode});
    }
    void TearDown() override { EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS); }

    std::string render(const impexp::ExportableAttributeInformation& information) {
        impexp::AttributeConfigurationEntityFactory entity(information);
        const impexp::UTCTimeGetter clock;
        impexp::ConfigurationBufferRenderer renderer(header, clock);
        return renderer.render({entity.createRenderer()});
    }

    ViSession vi = 0;
    impexp::GetDesiredAttributeHelper reader{"libtarvexk47.so", "TarvexK47_"};
    std::unique_ptr<miivi::IviWrapper> wrapper;
    std::unique_ptr<impexp::AttributeFacadeFactory> facades;
    impexp::ConfigurationHeaderData header;
};

TEST_F(PluginDocument, HoldsExactlyTheUserSetAttributesWithTheirDesiredValues) {
    const impexp::ExportableAttributeInformation information(
        impexp::ExportableAttributeIterator::begin(wrapper.get(), facades.get()),
        impexp::ExportableAttributeIterator::end(wrapper.get(), facades.get()));
    // The bitfile path exists but is registered as not writable by the user.
    EXPECT_EQ(wrapper->attributeIsAvailable(kFpgaBitfile), VI_TRUE);
    const auto [code, json] = testing_payload::catchStatus([&] {
        (void)information.getAttributeType({kFpgaBitfile, ""});
    });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA000Cu);

    // 3 V is no input range of a K47: the device takes the next one up, the
    // document keeps what the user asked for.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", kVerticalRange, 3.0), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "", kTriggerSource, "1"), VI_SUCCESS);
    ViReal64 coerced = 0;
    ASSERT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", kVerticalRange, &coerced), VI_SUCCESS);
    EXPECT_NE(coerced, 3.0);

    const std::string text = render(information);
    rendered_documents::keep("tarvexk47_aux_plugin_tests", "simulated-k47", text);
    rapidjson::Document document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.HasParseError()) << text;
    std::map<std::pair<unsigned, std::string>, std::string> found;
    for (const auto& entry : document["attributes"].GetArray()) {
        const auto& value = entry["value"];
        found[{entry["id"].GetUint(), entry["channel"].GetString()}] =
            value.IsString() ? value.GetString()
                             : (value.IsDouble() ? std::to_string(value.GetDouble()) : "?");
    }
    const std::map<std::pair<unsigned, std::string>, std::string> expected = {
        {{kVerticalRange, "0"}, std::to_string(3.0)},
        {{kTriggerSource, ""}, "1"},
    };
    EXPECT_EQ(found, expected) << text;
}

} // namespace
