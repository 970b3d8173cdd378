/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "qvsdo/FetchVerifyInterface.h"

namespace qvsdo {

FetchVerifyInterface::~FetchVerifyInterface() = default;

} // namespace qvsdo
