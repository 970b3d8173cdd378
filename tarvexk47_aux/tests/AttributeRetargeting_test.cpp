// Device names in imported string values follow the importing session's
// device: terminal names and channel lists, the name classifiers and the
// retargeter of each attribute.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "impexp/importexport/AttributeValueRetargeter.h"

namespace {

// One table row: the value as passed in and the exact text expected back, so a changed space or
// comma fails the case too.
struct RetargetCase {
    const char* value;
    const char* expected;
};

// Old and new names pair up by position. Only the start of newNames is handed on, so it must hold
// at least as many names as oldNames.
std::string retargetWith(bool allowChannelList, const std::vector<std::string>& oldNames,
                         const std::vector<std::string>& newNames, const std::string& value) {
    const impexp::FullyQualifiedAttributeValueRetargeter retargeter(allowChannelList);
    return retargeter.retarget(oldNames.cbegin(), oldNames.cend(), newNames.cbegin(), "0", value);
}

TEST(ValueRetargeting, TerminalNamesFollowTheDevice) {
    // Device names match without regard to case, and the new name goes in as spelled in its pair.
    // The list case shows the rebuild: the value is split at commas, each part trimmed, empty
    // parts dropped and the rest joined by a bare comma, so even the unpaired Gamma entry loses
    // its spaces.
    const RetargetCase cases[] = {
        {"/Alpha/PXI_Trig0", "/Beta/PXI_Trig0"},
        {"/alpha/PXI_Trig0", "/Beta/PXI_Trig0"},
        // No engine pair: the device part is replaced.
        {"/Alpha/Engine0/StartTrigger", "/Beta/Engine0/StartTrigger"},
        {"/Gamma/PXI_Trig0", "/Gamma/PXI_Trig0"},
        {"Alpha/0", "Alpha/0"},
        {"VAL_IMMEDIATE", "VAL_IMMEDIATE"},
        {"VAL_PFI_0", "VAL_PFI_0"},
        {" /Alpha/PXI_Trig0 , /Gamma/PXI_Trig1 ,", "/Beta/PXI_Trig0,/Gamma/PXI_Trig1"},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retargetWith(false, {"Alpha"}, {"Beta"}, c.value), c.expected) << c.value;

    EXPECT_EQ(retargetWith(false, {"A"}, {"B"}, "/A/x"), "/B/x");
    // With nothing after the second slash the value is no terminal name, so it stays unchanged
    // even though device A has a pair.
    EXPECT_EQ(retargetWith(false, {"A"}, {"B"}, "/A/"), "/A/");
    // The first pair of a repeated old name wins.
    EXPECT_EQ(retargetWith(false, {"A", "a"}, {"X", "Y"}, "/A/PXI_Trig0"), "/X/PXI_Trig0");
    // An engine with a pair of its own keeps the rest of the name.
    EXPECT_EQ(
        retargetWith(false, {"Alpha/Engine0"}, {"Beta/Engine1"}, "/Alpha/Engine0/StartTrigger"),
        "/Beta/Engine1/StartTrigger");
}

TEST(ValueRetargeting, ChannelListsOfOneDeviceAreRewrittenWhole) {
    // With channel lists allowed, "Alpha/0, alpha/1" counts as one device and both entries are
    // rewritten. The Gamma list keeps its space, which the terminal rule would have dropped.
    const RetargetCase cases[] = {
        {"Alpha/0", "Beta/0"},
        {"Alpha/0, alpha/1", "Beta/0,Beta/1"},
        // Unpaired device: exactly as passed in.
        {"Gamma/0, Gamma/1", "Gamma/0, Gamma/1"},
        // Two devices, or a terminal name: the terminal rule.
        {"Alpha/0,Gamma/1", "Alpha/0,Gamma/1"},
        {"/Alpha/PXI_Trig0", "/Beta/PXI_Trig0"},
        {"0", "0"},
        {"", ""},
        // Only separators: no channel list, nothing to rewrite.
        {",,", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(retargetWith(true, {"Alpha"}, {"Beta"}, c.value), c.expected) << c.value;
}

TEST(ValueRetargeting, NameClassifiers) {
    // The flag decides whether empty tokens are kept. Without it "a,,b" would give two tokens,
    // with it three, and empty text gives one empty token instead of none.
    EXPECT_EQ(impexp::tokenize(",a,,b ,", false), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(impexp::tokenize(" a , ,b,", false), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(impexp::tokenize("a,,b", true), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(impexp::tokenize("", true), (std::vector<std::string>{""}));
    EXPECT_TRUE(impexp::tokenize(nullptr, false).empty());
    EXPECT_TRUE(impexp::tokenize("", false).empty());

    EXPECT_TRUE(impexp::hasSingleSlash("Alpha/0"));
    EXPECT_FALSE(impexp::hasSingleSlash("/Alpha/0"));
    EXPECT_FALSE(impexp::hasSingleSlash("Alpha"));
    // The device part is the trimmed text before the slash, and empty when there is no slash.
    EXPECT_EQ(impexp::devicePart(" Alpha /0"), "Alpha");
    EXPECT_EQ(impexp::devicePart("Alpha"), "");

    EXPECT_TRUE(impexp::isSingleDeviceChannelList("Alpha/0, ALPHA/1"));
    EXPECT_FALSE(impexp::isSingleDeviceChannelList("Alpha/0, Beta/1"));
    // An entry without a device part breaks the list, as a second device does.
    EXPECT_FALSE(impexp::isSingleDeviceChannelList("Alpha/0, 1"));
    EXPECT_FALSE(impexp::isSingleDeviceChannelList(""));
    EXPECT_FALSE(impexp::isSingleDeviceChannelList(" , ,"));

    // A terminal name needs a leading slash, a device and a non-empty rest. The engine kind also
    // needs a middle part starting with "engine" in either case; "Engin" falls short, so that name
    // stays a device terminal.
    const std::pair<const char*, std::int32_t> names[] = {
        {"/A/x", impexp::kDeviceTerminal},
        {"/A/", impexp::kNotFullyQualified},
        {"A/x/y", impexp::kNotFullyQualified},
        {"/Alpha", impexp::kNotFullyQualified},
        {" /Alpha/PXI_Trig0 ", impexp::kDeviceTerminal},
        {"/Alpha/engine0/StartTrigger", impexp::kEngineTerminal},
        {"/Alpha/Engin/StartTrigger", impexp::kDeviceTerminal},
    };
    for (const auto& [name, kind] : names)
        EXPECT_EQ(impexp::classifyTerminalName(name), kind) << name;
}

TEST(ValueRetargeting, MapKeepsTheFirstRegistration) {
    impexp::AttributeValueRetargeterMap map;
    map.add(1150053, std::make_shared<impexp::FullyQualifiedAttributeValueRetargeter>(false));
    // This second registration for the same id must have no effect: the lookup below still turns
    // Alpha into Beta.
    map.add(1150053, std::make_shared<impexp::NullAttributeValueRetargeter<std::string>>());
    const std::vector<std::string> oldNames{"Alpha"};
    const std::vector<std::string> newNames{"Beta"};
    EXPECT_EQ(map.find(1150053).retarget(oldNames.cbegin(), oldNames.cend(), newNames.cbegin(), "",
                                         "/Alpha/PXI_Trig0"),
              "/Beta/PXI_Trig0");
    // An id never added still yields a usable retargeter, one that returns the value unchanged.
    EXPECT_EQ(map.find(1150095).retarget(oldNames.cbegin(), oldNames.cend(), newNames.cbegin(), "",
                                         "/Alpha/PXI_Trig0"),
              "/Alpha/PXI_Trig0");
}

} // namespace
