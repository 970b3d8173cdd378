#include "devcaps/approximatelyEqual.h"

#include <cmath>
#include <limits>

namespace qvK47API {

bool approximatelyEqual(const double& a, const double& b) {
    constexpr double largest = std::numeric_limits<double>::max();
    if (std::fabs(a) > largest && std::fabs(b) > largest) {
        return a == b;
    }
    // Written so that a NaN difference fails the test.
    return std::fabs(a - b) <= kCapabilityTolerance;
}

} // namespace qvK47API
