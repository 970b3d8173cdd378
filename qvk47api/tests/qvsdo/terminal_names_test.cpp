/*
 * Checks how driver constants such as VAL_VORT_3 become routing names such as PXI_Trig3, how a
 * comma separated text becomes a set of terminal names, and which fetch positions count from the
 * trigger. The set keeps names as written and compares them without case; translation to routing
 * names is a separate step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvsdo/attributes/RelativeToTrigger.h"
#include "qvsdo/builders/TerminalNames.h"

namespace {

// Copies in iteration order, so comparing with a vector checks the order as well as the members.
std::vector<std::string> elements(const qvsdo::TerminalNameSet& set) {
    return {set.begin(), set.end()};
}

TEST(TerminalNames, DriverConstantsMapToRoutingNamesExactly) {
    // A lower case constant, a leading blank or an index past the known ones, as in VAL_PFI_8,
    // comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"VAL_IMMEDIATE", ""},
        {"VAL_NO_SOURCE", ""},
        {"VAL_PFI_0", "PFI0"},
        {"VAL_PFI_7", "PFI7"},
        {"VAL_AUX_0_PFI_4", "AUX0/PFI4"},
        {"VAL_VORT_0", "PXI_Trig0"},
        {"VAL_TTL3", "PXI_Trig3"},
        {"VAL_VORT_3", "PXI_Trig3"},
        {"VAL_ECL0", "PXI_Trig5"},
        {"VAL_ECL1", "PXI_Trig6"},
        {"VAL_TTL7", "PXI_Trig7"},
        {"VAL_PXI_STAR", "PXI_Star"},
        {"VAL_PXI_CLK", "VAL_PXI_CLK"},
        {"val_pfi_1", "val_pfi_1"},
        {"VAL_PFI_8", "VAL_PFI_8"},
        {" VAL_PFI_1", " VAL_PFI_1"},
        {"", ""},
    };
    for (const auto& [text, routing] : cases) {
        EXPECT_EQ(qvsdo::toRoutingTerminalName(text), routing) << text;
    }
    EXPECT_TRUE(qvsdo::isNoTerminal(""));
    EXPECT_TRUE(qvsdo::isNoTerminal("VAL_NO_SOURCE"));
    EXPECT_FALSE(qvsdo::isNoTerminal("PFI0"));
}

TEST(TerminalNames, ListsSplitAtCommasDropEmptyAndNoTerminalTokensAndIgnoreCase) {
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // A blank after a comma stays part of the name and sorts before letters, so " VAL_PFI_1"
    // precedes "VAL_PFI_0".
    const Case cases[] = {
        {"", {}},
        {"VAL_NO_SOURCE", {}},
        {",,", {}},
        {"VAL_PFI_0,VAL_VORT_3", {"VAL_PFI_0", "VAL_VORT_3"}},
        {"PFI1,,pfi1,VAL_PFI_1", {"PFI1", "VAL_PFI_1"}},
        {"VAL_PFI_0, VAL_PFI_1", {" VAL_PFI_1", "VAL_PFI_0"}},
        {"VAL_IMMEDIATE,PXI_Star", {"PXI_Star"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elements(qvsdo::toTerminalNameSet(c.text)), c.names) << c.text;
    }
    // The first spelling inserted is the one kept.
    EXPECT_EQ(elements(qvsdo::toTerminalNameSet("pfi1,PFI1")), std::vector<std::string>{"pfi1"});
}

TEST(FetchPosition, OnlyPretriggerAndTriggerAreRelativeToTheTrigger) {
    using R = qvsdo::FetchRelativeTo;
    EXPECT_TRUE(qvsdo::isRelativeToTrigger(R::Pretrigger));
    EXPECT_TRUE(qvsdo::isRelativeToTrigger(R::Trigger));
    // The raw numbers 0 and 484 must give false as well, like the three named positions.
    for (R r : {R::Start, R::Now, R::ReadPointer, static_cast<R>(0), static_cast<R>(484)}) {
        EXPECT_FALSE(qvsdo::isRelativeToTrigger(r)) << static_cast<int>(r);
    }
}

} // namespace
