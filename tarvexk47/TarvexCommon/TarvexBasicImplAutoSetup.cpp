// Automatic setup: not supported until it is built.
#include "TarvexCommon/TarvexBasicImpl.h"

namespace tarvexcommon {

ViStatus cTarvexBasicImpl::autoSetup(ViSession vi) {
    return notSupported(vi);
}

ViStatus cTarvexBasicImpl::createAutoSetup(ViSession vi) {
    return notSupported(vi);
}

} // namespace tarvexcommon
