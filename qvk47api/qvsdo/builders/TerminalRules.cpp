/*
 * Settles which trigger sources and clock terminals the session takes. One rule offers the channel
 * names as sources for channel-based trigger types, one strips this device's resource name from a
 * source, and one turns the desired clock terminal text into a code from the allowed list. They
 * read their inputs through accessors and write one output node; the first and the last raise a
 * rule error instead when the input can't be accepted.
 */
#include "qvsdo/builders/TerminalRules.h"

#include <algorithm>

#include "atat/CaseInsensitiveLess.h"
#include "qvsdo/ClockTerminal.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/trim.h"

namespace qvsdo {

namespace {
// Named as an attribute entry names it.
constexpr uint32_t kTriggerTypeId = 1250012;
} // namespace

AllowedTriggerSourcesBuilder::AllowedTriggerSourcesBuilder(
    midt::Dependency& root, unsigned int channelCount,
    midt::CoercedReaderRecruiterInterface<TriggerType>& triggerType,
    midt::CoercedWriterRecruiterInterface<std::vector<std::string>>& allowed)
    : BuilderBase(&root, "AllowedTriggerSourcesBuilder"),
      triggerType(getDependencyEnabled(), triggerType), allowed(getDependencyEnabled(), allowed) {
    // The names are fixed at construction: a count of 2 gives "0" and "1", and resolve only
    // chooses between this list and an empty one.
    for (unsigned int channel = 0; channel < channelCount; ++channel) {
        channels.push_back(std::to_string(channel));
    }
}

void AllowedTriggerSourcesBuilder::resolve() {
    switch (triggerType.read()) {
    case TriggerType::Edge:
    case TriggerType::Width:
    case TriggerType::Runt:
    case TriggerType::Glitch:
    case TriggerType::Video:
    case TriggerType::Hysteresis:
    case TriggerType::Window:
        // An empty list leaves the source unchecked: without channels no source can be
        // the trigger channel, so the trigger type itself is refused.
        if (channels.empty()) {
            const TriggerType type = triggerType.read();
            raiseRuleError(
                kRuleInvalidValue,
                QVSDO_RULE_SITE("qvsdo/builders/TerminalRules", 41, kRuleInvalidValue),
                [&](const qverr::ErrorPayload& p) {
                    return p.addUsageUint32(qverr::kUsageTypeAttributeIdentifier, kTriggerTypeId)
                        .addUsageInt32(qverr::kUsageTypeInvalidValue, static_cast<int32_t>(type));
                });
        }
        allowed.write(channels);
        break;
    default:
        allowed.write({});
        break;
    }
}

void unqualifiedTriggerSource(midt::CoercedReaderAccessor<std::string>& source,
                              midt::CoercedReaderAccessor<std::string>& resource,
                              midt::CoercedWriterAccessor<std::string>& unqualified) {
    const std::string r = resource.read();
    const std::string s = source.read();
    // Besides passing an empty source through, this return keeps s.size() - 1 below from wrapping
    // around.
    if (s.empty()) {
        unqualified.write(s);
        return;
    }
    // Without a slash, find gives npos and min turns it into s.size(), which fails the next test.
    // That test also wants text on both sides of the slash: "/PFI0" (k = 0) and "Dev1/" (k = 4,
    // size 5) pass through whole.
    const size_t k = std::min(s.find('/'), s.size());
    if (k > 0 && k < s.size() - 1) {
        const std::string device = trimmed(s.substr(0, k));
        const std::string terminal = trimmed(s.substr(k + 1));
        // Only the first slash splits, so with resource "Dev1" the source "dev1/AUX0/PFI1" becomes
        // "AUX0/PFI1", while a bare "AUX0/PFI1" has "AUX0" as its device part and stays whole. A
        // terminal that trims to nothing also leaves the source as written.
        if (atat::CaseInsensitiveLess::compare(r, device) == 0 && !terminal.empty()) {
            unqualified.write(terminal);
            return;
        }
    }
    unqualified.write(s);
}

void clockingTerminalChoice(midt::CoercedReaderAccessor<std::vector<ClockingTerminal>>& allowed,
                            midt::AttributeDesiredReaderAccessor<std::string>& terminal,
                            midt::CoercedWriterAccessor<ClockingTerminal>& code) {
    const std::vector<ClockingTerminal> codes = allowed.read();
    const std::string text = terminal.readDesired();
    // The cast checks nothing by itself; a code counts only once it is found in the allowed list.
    const auto wanted = static_cast<ClockingTerminal>(clockTerminalCode(text));
    if (std::find(codes.begin(), codes.end(), wanted) != codes.end()) {
        code.write(wanted);
        return;
    }
    raiseRuleError(kRuleInvalidValue,
                   QVSDO_RULE_SITE("qvsdo/builders/ClockingBuilders", 40, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       // The refusal quotes the text as given, while the allowed codes are turned
                       // back into names.
                       std::vector<std::string> names;
                       for (ClockingTerminal c : codes) {
                           names.push_back(clockTerminalName(c));
                       }
                       return p.addUsageAttribute(terminal)
                           .addUsageString(qverr::kUsageTypeInvalidValue, text)
                           .addUsageStringList(qverr::kUsageTypeValidValues, names);
                   });
}

} // namespace qvsdo
