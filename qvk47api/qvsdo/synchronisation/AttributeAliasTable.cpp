/*
 * Keeps a vector of aliases sorted by the library-side identifier and answers look-ups by binary
 * search. The constructor fills it through add, which finds its insertion point with the same
 * lower bound that find uses, so the aliases may be added in any order. resolve builds on find and
 * passes an identifier without an alias through, so its callers need no separate test.
 */
#include "qvsdo/synchronisation/AttributeAliasTable.h"

#include <algorithm>

#include "qvsdo/builders/RuleErrors.h"

namespace qvsdo {

namespace {
// Attributes that the synchronisation library reaches under its own identifiers.
constexpr int32_t kSampleClockTimebaseSource = 1150087;
constexpr int32_t kReferenceClockRate = 1150090;
constexpr int32_t kReferenceClockSource = 1150002;
constexpr int32_t kSampleClockTimebaseRate = 1150088;
constexpr int32_t kStartTriggerSource = 1150053;
constexpr int32_t kTriggerType = 1250012;
constexpr int32_t kTriggerSource = 1250013;
constexpr int32_t kTriggerHoldoff = 1250016;
constexpr int32_t kClockSyncPulseSource = 1150007;
constexpr int32_t kStartToRefTriggerHoldoff = 1150103;
constexpr int32_t kConnectorAlignmentDelay = 1150261;
} // namespace

AttributeAliasTable::AttributeAliasTable() {
    // Numeric attributes keep their form; sources and the trigger type are translated.
    add(8640, kStartToRefTriggerHoldoff, false);
    add(5252, kTriggerHoldoff, false);
    add(4885, kReferenceClockRate, false);
    add(4932, kSampleClockTimebaseRate, false);
    add(8794, kConnectorAlignmentDelay, false);
    add(5145, kTriggerType, true);
    add(8545, kClockSyncPulseSource, true);
    add(4886, kReferenceClockSource, true);
    add(4872, kSampleClockTimebaseSource, true);
    add(5127, kStartTriggerSource, true);
    // 0x1434 is 5172, so this entry sorts between 5145 and 5252.
    add(0x1434, kTriggerSource, true);
}

std::vector<AttributeAliasTable::Entry>::const_iterator
AttributeAliasTable::lowerBound(int32_t internalId) const noexcept {
    // Gives the first entry whose key is not below internalId, which may be a larger key or the
    // end: asked for 5000, it stops at 5127. Callers must test for both.
    return std::lower_bound(entries_.begin(), entries_.end(), internalId,
                            [](const Entry& e, int32_t id) { return e.internalId < id; });
}

void AttributeAliasTable::add(int32_t internalId, int32_t publicId, bool translate) {
    if (internalId == publicId) {
        raiseRuleError(kRuleBadSelector, QVSDO_RULE_SITE(__FILE__, __LINE__, kRuleBadSelector),
                       [](const qverr::ErrorPayload& p) {
                           return p.addComment("Cannot alias an attribute with itself.");
                       });
    }
    auto at = lowerBound(internalId);
    if (at != entries_.end() && at->internalId == internalId) {
        return;
    }
    // Inserting at the lower bound keeps the order the search depends on. It may move entries, so
    // a pointer from find must not be kept across an add.
    entries_.insert(at, Entry{internalId, publicId, translate});
}

const AttributeAliasTable::Entry* AttributeAliasTable::find(int32_t internalId) const noexcept {
    auto at = lowerBound(internalId);
    if (at != entries_.end() && at->internalId == internalId) {
        return &*at;
    }
    return nullptr;
}

AttributeAliasTable::Target AttributeAliasTable::resolve(int32_t id) const noexcept {
    if (const Entry* e = find(id)) {
        return {e->publicId, e->translate};
    }
    return {id, false};
}

} // namespace qvsdo
