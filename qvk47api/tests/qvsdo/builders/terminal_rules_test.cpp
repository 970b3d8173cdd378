/*
 * Checks how trigger source and clock terminal settings become node values: which sources a
 * trigger type allows, how a source name loses its device prefix, and how clock terminal texts
 * turn into codes or are refused. In the node tests a harness is filled with attributes and nodes,
 * one rule or builder is attached, and nothing is computed until resolve is called. Output nodes
 * start with a value no case expects, so a result that was never written shows up. Refusals are
 * caught and compared by their code and entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RuleHarness.h"
#include "qvsdo/ClockTerminal.h"
#include "qvsdo/builders/TerminalRules.h"

namespace {

using qvsdo::ClockingTerminal;
using qvsdo::TriggerType;
using rule_harness::Harness;
using rule_harness::refusal;
using rule_harness::value;
using Names = std::vector<std::string>;

// With 4 channels the list holds the names counted from 0. The last row casts 7, a number outside
// the named types used here, and still expects an empty list and no refusal.
TEST(AllowedTriggerSources, ChannelTypesAllowTheChannelsOthersLeaveTheSourceFree) {
    const Names four{"0", "1", "2", "3"};
    const std::pair<TriggerType, Names> cases[] = {
        {TriggerType::Edge, four},         {TriggerType::Width, four},
        {TriggerType::Runt, four},         {TriggerType::Glitch, four},
        {TriggerType::Video, four},        {TriggerType::Hysteresis, four},
        {TriggerType::Window, four},       {TriggerType::Immediate, {}},
        {TriggerType::Digital, {}},        {TriggerType::Software, {}},
        {static_cast<TriggerType>(7), {}},
    };
    for (const auto& [type, names] : cases) {
        // A new harness for each case keeps nodes and builders of one trigger type out of the next
        // resolve.
        Harness h;
        auto& trigger = h.attribute<TriggerType>(1250012, "", type);
        auto& allowed = h.node<Names>("Allowed Trigger Sources", {"stale"});
        h.own(new qvsdo::AllowedTriggerSourcesBuilder(h.root, 4, trigger, allowed));
        h.resolve();
        EXPECT_EQ(value(allowed), names) << static_cast<int>(type);
    }
}

// The refusal blames the trigger type attribute, 1250012, and gives the type as its number, since
// it is the type that cannot be met without channels.
TEST(AllowedTriggerSources, WithoutChannelsTheChannelTypesAreRefused) {
    // An empty list would leave the source unchecked, as if any text named a channel.
    for (const TriggerType type : {TriggerType::Edge, TriggerType::Window, TriggerType::Video}) {
        Harness h;
        auto& trigger = h.attribute<TriggerType>(1250012, "", type);
        auto& allowed = h.node<Names>("Allowed Trigger Sources", {"stale"});
        h.own(new qvsdo::AllowedTriggerSourcesBuilder(h.root, 0, trigger, allowed));
        const auto r = refusal([&] { h.resolve(); });
        EXPECT_EQ(r.code, qverr::kErrorInvalidValue);
        EXPECT_EQ(r.file, "qvsdo/builders/TerminalRules");
        EXPECT_EQ(r.entries,
                  (Names{"kUsageTypeAttributeIdentifier=1250012",
                         "kUsageTypeInvalidValue=" + std::to_string(static_cast<int>(type))}));
        // The refusal comes before the list is written, so the old content stays.
        EXPECT_EQ(value(allowed), Names{"stale"});
    }
    // Immediate needs no channel, so zero channels are accepted and the stale list is replaced by
    // an empty one.
    Harness h;
    auto& trigger = h.attribute<TriggerType>(1250012, "", TriggerType::Immediate);
    auto& allowed = h.node<Names>("Allowed Trigger Sources", {"stale"});
    h.own(new qvsdo::AllowedTriggerSourcesBuilder(h.root, 0, trigger, allowed));
    h.resolve();
    EXPECT_TRUE(value(allowed).empty());
}

TEST(UnqualifiedTriggerSource, OnlyThisDevicesResourceIsRemoved) {
    // The device part is compared without regard to case and with blanks around it dropped, and
    // the remainder is trimmed: "PXI1SLOT2/ 1 " gives "1". The split is at the first slash, so
    // "PXI1Slot2/a/b" gives "a/b". When the device differs or is empty, or only blanks follow the
    // slash, the text comes back whole with its blanks.
    const std::pair<const char*, const char*> cases[] = {
        {"PXI1SLOT2/ 1 ", "1"},
        {" PXI1Slot2\t/0", "0"},
        {"PXI1Slot3/0", "PXI1Slot3/0"},
        {"/0", "/0"},
        {"PXI1Slot2/", "PXI1Slot2/"},
        {" 1 ", " 1 "},
        {"PXI1Slot2/   ", "PXI1Slot2/   "},
        {"", ""},
        {"PXI1Slot2/a/b", "a/b"},
    };
    for (const auto& [source, result] : cases) {
        Harness h;
        auto& trigger = h.attribute<std::string>(1250013, "", source);
        auto& resource = h.node<std::string>("IO Resource Descriptor", "PXI1Slot2");
        auto& out = h.node<std::string>("Unqualified Trigger Source", "stale");
        h.bind(&qvsdo::unqualifiedTriggerSource, trigger, resource, out);
        h.resolve();
        EXPECT_EQ(value(out), result) << '"' << source << '"';
    }
}

TEST(ClockTerminalCodes, TextsToCodesAndBack) {
    // Texts must match exactly; a different case or a leading blank gives 0, as does "<invalid>".
    // The empty text shares code 1 with VAL_NO_SOURCE.
    const std::pair<const char*, int> codes[] = {
        {"", 1},
        {"VAL_NO_SOURCE", 1},
        {"VAL_INTERNAL_TIMEBASE", 2},
        {"VAL_PXI_CLK", 3},
        {"VAL_PXI_CLOCK", 3},
        {"VAL_CLK_IN", 4},
        {"VAL_CLK_OUT", 5},
        {"VAL_PXIE_DSTAR_A", 6},
        {"VAL_AUX_0_CLK_IN", 7},
        {"VAL_AUX_0_CLK_OUT", 8},
        {"VAL_ONBOARD_CONFIGURABLE_RATE_CLK", 9},
        {"val_pxi_clk", 0},
        {" VAL_PXI_CLK", 0},
        {"<invalid>", 0},
    };
    for (const auto& [text, code] : codes) {
        EXPECT_EQ(qvsdo::clockTerminalCode(text), code) << text;
    }
    // Two texts share code 3 but a code has one name, so VAL_PXI_CLOCK does not survive the way
    // there and back.
    EXPECT_EQ(qvsdo::clockTerminalName(qvsdo::clockTerminalCode("VAL_PXI_CLOCK")), "VAL_PXI_CLK");
    // The loop runs past both ends of the codes 0 to 9: numbers without a text, such as -1 or 17,
    // count as routed too, and just 1 and 9 do not.
    for (int code = -1; code <= 17; ++code) {
        EXPECT_EQ(qvsdo::isRoutedClockTerminal(code), code != 1 && code != 9) << code;
    }
    static_assert(qvsdo::isRoutedClockTerminal(ClockingTerminal::Unrecognized));
    static_assert(!qvsdo::isRoutedClockTerminal(ClockingTerminal::OnboardConfigurableRateClk));
}

// Members are initialised in declaration order, so the harness must stay first: the three
// references below it are bound to objects obtained from it.
struct Choice {
    Harness h;
    midt::IntermediateNode<std::vector<ClockingTerminal>>& allowed;
    rule_harness::BoundAttribute<std::string>& terminal = h.attribute<std::string>(1150002, "", "");
    // ClkOut is in none of the allowed lists used below, so finding it after resolve means that
    // the rule wrote nothing.
    midt::IntermediateNode<ClockingTerminal>& code =
        h.node<ClockingTerminal>("Reference Clock Source", ClockingTerminal::ClkOut);

    Choice(std::vector<ClockingTerminal> codes, const char* text)
        : allowed(h.node<std::vector<ClockingTerminal>>("Allowed Reference Clock Sources", codes)) {
        h.bind(&qvsdo::clockingTerminalChoice, allowed, terminal, code);
        // Setting the text after binding is enough, because the rule reads it when the test
        // resolves.
        terminal.wrapper().setValue(text);
    }
};

TEST(ClockingTerminalChoice, AllowedTextsGiveTheirCode) {
    const std::pair<const char*, ClockingTerminal> cases[] = {
        {"VAL_PXI_CLK", ClockingTerminal::PxiClk},
        {"VAL_PXI_CLOCK", ClockingTerminal::PxiClk},
        {"", ClockingTerminal::NoSource},
        {"VAL_NO_SOURCE", ClockingTerminal::NoSource},
    };
    for (const auto& [text, code] : cases) {
        Choice f({ClockingTerminal::NoSource, ClockingTerminal::PxiClk}, text);
        f.h.resolve();
        EXPECT_EQ(value(f.code), code) << text;
    }
}

// The entries show the text as the user gave it, and the allowed codes by their single driver
// name. With an empty allowed list even VAL_NO_SOURCE is refused, and the valid values read "[]".
TEST(ClockingTerminalChoice, OtherTextsAreRefusedWithTheAllowedDriverTexts) {
    struct Case {
        std::vector<ClockingTerminal> allowed;
        const char* text;
        const char* valid;
    };
    const Case cases[] = {
        {{ClockingTerminal::NoSource, ClockingTerminal::PxiClk},
         "VAL_CLK_IN",
         "[VAL_NO_SOURCE,VAL_PXI_CLK]"},
        {{ClockingTerminal::NoSource, ClockingTerminal::PxiClk},
         "val_pxi_clk",
         "[VAL_NO_SOURCE,VAL_PXI_CLK]"},
        {{}, "VAL_NO_SOURCE", "[]"},
    };
    for (const Case& c : cases) {
        Choice f(c.allowed, c.text);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, qverr::code(0xBFFA0010));
        EXPECT_EQ(r.entries, (Names{"kUsageTypeAttributeIdentifier=1150002",
                                    std::string("kUsageTypeInvalidValue=") + c.text,
                                    std::string("kUsageTypeValidValues=") + c.valid}))
            << c.text;
        // One value type for each entry, in the same order: the attribute number, then the two
        // texts.
        EXPECT_EQ(r.valueTypes, (Names{"uint32_t", "string", "string"}));
        EXPECT_EQ(value(f.code), ClockingTerminal::ClkOut);
    }
    // A text that names no clock terminal (code 0) passes only where 0 is allowed.
    Choice f({ClockingTerminal::Unrecognized}, "PFI0");
    f.h.resolve();
    EXPECT_EQ(value(f.code), ClockingTerminal::Unrecognized);
}

} // namespace
