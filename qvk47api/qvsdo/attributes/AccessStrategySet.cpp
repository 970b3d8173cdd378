/*
 * Builds the strategies by expanding the header's type lists, giving the state-aware setters the
 * busy code and the not-settable ones the read-only code.
 */
#include "qvsdo/attributes/AccessStrategySet.h"

namespace qvsdo {

// The trailing comma lets the fetch getters close the initialiser list.
#define QVSDO_STATE_INIT(Name, Type) getter##Name##_(machine), setter##Name##_(busyCode, machine),
#define QVSDO_NOT_SETTABLE_INIT(Name, Type) notSettable##Name##_(readOnlyCode),

AccessStrategySet::AccessStrategySet(amiss::SmartSessionStateTransition* machine,
                                     FetchVerifyInterface* fetchVerify, int32_t busyCode,
                                     int32_t readOnlyCode)
    : QVSDO_STATE_STRATEGY_TYPES(QVSDO_STATE_INIT)
      QVSDO_NOT_SETTABLE_TYPES(QVSDO_NOT_SETTABLE_INIT)
      fetchGetterInt_(fetchVerify),
      fetchGetterLong_(fetchVerify) {}

#undef QVSDO_STATE_INIT
#undef QVSDO_NOT_SETTABLE_INIT

} // namespace qvsdo
