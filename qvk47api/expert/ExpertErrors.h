// Errors raised by the family's rules. The sites' files and lines are those the payloads
// name.
#pragma once

#include "qvsdo/builders/RuleErrors.h"

namespace qvK47API {

/// Two channels enabled and a rate only interleaving could reach.
inline constexpr qvsdo::RuleError kRuleRateNeedsInterleaving{
    qverr::code(0xBFFA40B5), "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 181L)"};
/// An analog trigger on a channel that interleaving leaves unsampled.
inline constexpr qvsdo::RuleError kErrorTriggerChannelMustBeEnabled{
    qverr::code(0xBFFA9026), "qvmxl::kErrorTriggerChannelMustBeEnabled"};
// More records than the module holds: qvsdo::kRuleRecordsDoNotFit.

inline constexpr const char* kGarnelBuildersSource = "expert/GarnelBuilders";
inline constexpr int kTriggerChannelDisabledLine = 169;
inline constexpr int kRecordsBeyondModuleLine = 301;
inline constexpr int kCoercedRecordsBeyondModuleLine = 309;

} // namespace qvK47API
