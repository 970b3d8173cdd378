// The attributes through which the outside synchronisation library exchanges
// settings with a session, under the library's own (internal) identifiers.
#pragma once

#include "ajelch/qvajelTypes.h"
#include "qvsdo/attributes/DeviceDefaults.h"
#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

/// Session-wide. The rules compute most values; the constants are outside the
/// rule graph and never change. Member names carry the identifier because only
/// the synchronisation library gives them a meaning.
class SynxAttributes {
public:
    /// Reads the sample clock timebase rate of the defaults.
    SynxAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies,
                   const DeviceDefaults& defaults);

    AttributeContext context;
    StandardAttribute<unsigned int> internal8546;       ///< ticks per synchronisation period
    StandardAttribute<double> internal12226;            ///< duty cycle of the synchronisation clock
    StandardAttribute<bool> internal8637;
    ConstantAttribute<bool> internal12377;
    ReadOnlyAttribute<bool> internal10883;
    ConstantAttribute<bool> internal6468;
    ReadOnlyAttribute<unsigned long> internal10736;
    ReadOnlyAttribute<unsigned long> internal10737;
    ReadOnlyAttribute<double> internal10734;
    ReadOnlyAttribute<double> internal10735;            ///< synchronisation timebase rate
    ReadOnlyAttribute<double> internal4867;
    ReadOnlyAttribute<unsigned int> internal6469;       ///< pipeline depth step
    ReadOnlyAttribute<unsigned int> internal6470;       ///< pipeline depth
    ReadOnlyAttribute<unsigned int> internal6471;       ///< maximum pipeline depth
    ReadOnlyAttribute<double> internal12380;            ///< synchronisation timebase period
    ReadOnlyAttribute<bool> internal10768;
    ReadOnlyAttribute<double> internal10706;
    ConstantAttribute<unsigned int> internal8848;
    ConstantAttribute<unsigned int> internal8849;
    ReadOnlyAttribute<double> internal8638;             ///< minimum start-to-reference holdoff
    ReadOnlyAttribute<double> internal8639;
    StandardAttribute<double> internal8551;
    StandardAttribute<double> internal8796;
    StandardAttribute<unsigned int> internal8633;
    StandardAttribute<unsigned int> internal8634;
    ReadOnlyAttribute<double> internal10882;
    ReadOnlyAttribute<double> internal8982;
    StandardAttribute<qvajel_Edge> internal5124;        ///< 0x1404
    ReadOnlyAttribute<bool> internal12238;
    ReadOnlyAttribute<bool> internal12239;
    ReadOnlyAttribute<bool> internal12240;
    ReadOnlyAttribute<bool> internal12241;
    StandardAttribute<qvajel_TriggerType> internal5011; ///< start-trigger kind, mirrored from 1150053
    StandardAttribute<qvajel_TriggerType> internal5145;
    StandardAttribute<qvajel_Edge> internal5168;
    ReadOnlyAttribute<qvajel_TriggerType> internal12235;
    StandardAttribute<qvajel_TriggerType> internal12236;
};

} // namespace qvsdo
