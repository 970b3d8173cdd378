#include "qvsdo/builders/FetchBuilders.h"

#include <climits>

namespace qvsdo {

int dmaTimeoutFromFifoDepth(unsigned int fifoDepthBytes) {
    const double t = fifoDepthBytes / 1000.0;
    if (t > INT_MAX)
        return INT_MAX;
    const int ms = static_cast<int>(t);
    return ms < 10000 ? 10000 : ms;
}

} // namespace qvsdo
