// The video (television) trigger settings of the oscilloscope class.
#pragma once

#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

/// Stored and returned only: no rule or commit reads them.
class VideoTriggerAttributes {
public:
    VideoTriggerAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies);

    AttributeContext context;
    StandardAttribute<TvTriggerEvent> tvTriggerEvent;                ///< 1250205
    StandardAttribute<int> tvTriggerLineNumber;                      ///< 1250206
    StandardAttribute<TvTriggerSignalFormat> tvTriggerSignalFormat;  ///< 1250201
    StandardAttribute<TvTriggerPolarity> tvTriggerPolarity;          ///< 1250204
    StandardAttribute<bool> enableDcRestore;                         ///< 1150093
};

} // namespace qvsdo
