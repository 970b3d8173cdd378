// Whether a fetch position is measured from the trigger.
#pragma once

#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

/// True for Pretrigger (477) and Trigger (483) only.
constexpr bool isRelativeToTrigger(FetchRelativeTo relativeTo) noexcept {
    return relativeTo == FetchRelativeTo::Pretrigger || relativeTo == FetchRelativeTo::Trigger;
}

} // namespace qvsdo
