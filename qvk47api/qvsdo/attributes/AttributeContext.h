// What an attribute group hands to each attribute it builds.
#pragma once

namespace atat {
class AttributeRegistry;
}

namespace qvsdo {

class AccessStrategySet;
class MappedSourceStrategySet;

/// None of the fields is owned. A null channel name stands for the empty name,
/// which addresses a session-wide attribute.
struct AttributeContext {
    atat::AttributeRegistry* registry;
    AccessStrategySet* accessStrategies;
    const char* channelName;
};

/// The context of Start Trigger Source, which takes its strategies from the
/// session's trigger-source pair instead of the access-strategy set.
struct MappedAttributeContext {
    atat::AttributeRegistry* registry;
    MappedSourceStrategySet* triggerSourcePair;
    const char* channelName;
};

} // namespace qvsdo
