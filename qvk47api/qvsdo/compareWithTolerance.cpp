#include "qvsdo/compareWithTolerance.h"

#include <algorithm>
#include <cmath>

namespace qvsdo {

int32_t compareWithTolerance(double a, double b) {
    static const double tolerance = 1e-12;
    if (a == b) {
        return 0;
    }
    double d;
    if (a == 0.0) {
        d = std::fabs(b);
    } else if (b == 0.0) {
        d = std::fabs(a);
    } else {
        d = std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b));
    }
    // Written so that a NaN difference fails the test.
    if (tolerance > d) {
        return 0;
    }
    return a < b ? -1 : 1;
}

} // namespace qvsdo
