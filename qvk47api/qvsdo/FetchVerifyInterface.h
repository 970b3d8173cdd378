// The fetch side of a session's state delegate.
#pragma once

#include "qvsdo/FetchSettings.h"

namespace qvsdo {

class FetchVerifyInterface {
public:
    virtual ~FetchVerifyInterface();
    /// Resolves the fetch settings of the session's rule graph and returns a copy.
    virtual FetchSettings verifyFetch() = 0;
};

} // namespace qvsdo
