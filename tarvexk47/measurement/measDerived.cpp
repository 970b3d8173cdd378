/*
 * Gets results by running other measurements first and testing the shared registry status after
 * each, since a failed getValue() is known by that status and not by its number.
 */
#include "measurement/measDerived.h"

#include "measurement/measCodes.h"
#include "measurement/measRegistry.h"

double measDifference::compute(const double*, std::uint32_t, double, double) {
    const double minuend = dependency(measRole::kMinuend)->getValue();
    if (status() != 0) return 1.0;
    const double subtrahend = dependency(measRole::kSubtrahend)->getValue();
    if (status() != 0) return 1.0;
    return minuend - subtrahend;
}

double measExploiter::compute(const double*, std::uint32_t, double, double) {
    dependency(measRole::kProducer)->getValue();
    if (status() != 0) return 1.0;
    // The producer has stored this value during the call above.
    return value;
}

measArray* measArrayOf(baseMeas* m) {
    auto* owner = dynamic_cast<baseArrayMeas*>(m);
    return owner == nullptr ? nullptr : &owner->array;
}

measArray* measComputedArray(baseMeas* m) {
    m->getValue();
    // Needed after getValue(), as the array holds current data only once that has run.
    measRegistry& registry = *m->context;
    if (registry.status != 0) return nullptr;
    measArray* array = measArrayOf(m);
    if (array == nullptr) registry.status = measCode::kUnknownMeasurement;
    return array;
}
