/*
 * Resolves two groups of Synx settings from other attributes. Each constructor ties its accessors
 * to what getDependencyEnabled() returns, and resolve() then reads the inputs and writes every
 * output on each path, so no result of an earlier resolution lingers.
 */
#include "qvsdo/SynxBuilders.h"

namespace qvsdo {

SynxTriggerBuilder::SynxTriggerBuilder(
    midt::Dependency& root, midt::CoercedReaderRecruiterInterface<unsigned int>& sourceObject,
    std::int32_t matchValue_, midt::CoercedWriterRecruiterInterface<bool>& enabledObject,
    midt::CoercedWriterRecruiterInterface<bool>& matchObject)
    : BuilderBase(&root, "Synx Trigger Builder"), source(getDependencyEnabled(), sourceObject),
      matchValue(matchValue_), enabled(getDependencyEnabled(), enabledObject),
      match(getDependencyEnabled(), matchObject) {}

void SynxTriggerBuilder::resolve() {
    if (source.read() == 0) {
        // Never report "master" of a disabled synchronisation, whatever the session number.
        enabled.write(false);
        match.write(false);
        return;
    }
    enabled.write(true);
    // The comparison is unsigned: source 3 with matchValue 3 gives true, 3 with 4 gives false, and
    // a matchValue of -1 matches only 4294967295.
    match.write(source.read() == static_cast<std::uint32_t>(matchValue));
}

minSynxTimebaseAdjustmentBuilder::minSynxTimebaseAdjustmentBuilder(
    midt::Dependency& root, midt::CoercedReaderAttributeRecruiterInterface<double>& decidingObject,
    midt::CoercedReaderRecruiterInterface<double>& computedObject,
    midt::CoercedWriterAttributeRecruiterInterface<double>& targetObject)
    : BuilderBase(&root, "Min Synx Timebase Adjustment Builder"),
      deciding(getDependencyEnabled(), decidingObject),
      computed(getDependencyEnabled(), computedObject),
      target(getDependencyEnabled(), targetObject) {}

void minSynxTimebaseAdjustmentBuilder::resolve() {
    // Only who last set the deciding attribute counts; its value is not read here.
    if (deciding.getAttribute().isAuthorApi())
        target.writeCoerced(computed.read());
    else
        target.writeCoerced(target.getAttribute().readDefault());
}

} // namespace qvsdo
