/*
 * Gives the video trigger settings their identifiers and starting values over one shared context,
 * which is the first member because the attributes take it when they are built.
 */
#include "qvsdo/attributes/VideoTriggerAttributes.h"

namespace qvsdo {

VideoTriggerAttributes::VideoTriggerAttributes(atat::AttributeRegistry* registry,
                                               AccessStrategySet* strategies)
    : context{registry, strategies, nullptr},
      tvTriggerEvent(context, 1250205, TvTriggerEvent::Field1),
      tvTriggerLineNumber(context, 1250206, 0),
      tvTriggerSignalFormat(context, 1250201, TvTriggerSignalFormat::MNtsc),
      tvTriggerPolarity(context, 1250204, TvTriggerPolarity::Positive),
      enableDcRestore(context, 1150093, false) {}

} // namespace qvsdo
