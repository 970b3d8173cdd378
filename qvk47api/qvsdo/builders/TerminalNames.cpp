/*
 * Turns driver terminal constants into routing names and splits comma-separated signal lists into
 * sets of names. One table serves both jobs: the lookup returns its routing name, and an empty
 * result marks a text as naming no terminal, which is how the list splitter drops tokens. The set
 * keeps the tokens as they were written, not their routing names.
 */
#include "qvsdo/builders/TerminalNames.h"

#include <cstring>
#include <string_view>

namespace qvsdo {

namespace {

struct Mapping {
    const char* constant;
    const char* routingName;
};

// Several constants can share a routing name, as VAL_VORT_5, VAL_TTL5 and VAL_ECL0 do with
// PXI_Trig5, so the table can't be read backwards.
const Mapping kMappings[] = {
    {"VAL_IMMEDIATE", ""},
    {"VAL_NO_SOURCE", ""},
    {"VAL_PFI_0", "PFI0"},
    {"VAL_PFI_1", "PFI1"},
    {"VAL_PFI_2", "PFI2"},
    {"VAL_PFI_3", "PFI3"},
    {"VAL_PFI_4", "PFI4"},
    {"VAL_PFI_5", "PFI5"},
    {"VAL_PFI_6", "PFI6"},
    {"VAL_PFI_7", "PFI7"},
    {"VAL_AUX_0_PFI_0", "AUX0/PFI0"},
    {"VAL_AUX_0_PFI_1", "AUX0/PFI1"},
    {"VAL_AUX_0_PFI_2", "AUX0/PFI2"},
    {"VAL_AUX_0_PFI_3", "AUX0/PFI3"},
    {"VAL_AUX_0_PFI_4", "AUX0/PFI4"},
    {"VAL_AUX_0_PFI_5", "AUX0/PFI5"},
    {"VAL_AUX_0_PFI_6", "AUX0/PFI6"},
    {"VAL_AUX_0_PFI_7", "AUX0/PFI7"},
    {"VAL_VORT_0", "PXI_Trig0"},
    {"VAL_TTL0", "PXI_Trig0"},
    {"VAL_VORT_1", "PXI_Trig1"},
    {"VAL_TTL1", "PXI_Trig1"},
    {"VAL_VORT_2", "PXI_Trig2"},
    {"VAL_TTL2", "PXI_Trig2"},
    {"VAL_VORT_3", "PXI_Trig3"},
    {"VAL_TTL3", "PXI_Trig3"},
    {"VAL_VORT_4", "PXI_Trig4"},
    {"VAL_TTL4", "PXI_Trig4"},
    {"VAL_VORT_5", "PXI_Trig5"},
    {"VAL_TTL5", "PXI_Trig5"},
    {"VAL_ECL0", "PXI_Trig5"},
    {"VAL_VORT_6", "PXI_Trig6"},
    {"VAL_TTL6", "PXI_Trig6"},
    {"VAL_ECL1", "PXI_Trig6"},
    {"VAL_VORT_7", "PXI_Trig7"},
    {"VAL_TTL7", "PXI_Trig7"},
    {"VAL_PXI_STAR", "PXI_Star"},
};

} // namespace

std::string toRoutingTerminalName(const std::string& text) {
    for (const Mapping& m : kMappings) {
        if (text == m.constant) {
            return m.routingName;
        }
    }
    return text;
}

bool isNoTerminal(const std::string& text) {
    return toRoutingTerminalName(text).empty();
}

TerminalNameSet toTerminalNameSet(const std::string& text) {
    TerminalNameSet names;
    auto hint = names.end();
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string token(rest.substr(0, comma));
        // The npos test has to come before the + 1, which would wrap to 0, leave rest unchanged
        // and keep the loop running for ever.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!isNoTerminal(token)) {
            // The hint affects speed only; a duplicate leaves the set as it is.
            hint = names.insert(hint, token);
        }
    }
    return names;
}

} // namespace qvsdo
