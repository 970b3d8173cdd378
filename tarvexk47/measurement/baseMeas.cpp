#include "measurement/baseMeas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "measurement/measCodes.h"
#include "measurement/measRegistry.h"
#include "measurement/measStats.h"

std::uint32_t baseMeas::bind(measRegistry* registry, baseMeas* defaultObject,
                             std::uint32_t bucketCount) {
    context = registry;
    return dependencies.init(bucketCount, defaultObject);
}

baseMeas::~baseMeas() { delete stats; }

std::uint32_t baseMeas::enableStatistics(std::int32_t mode) {
    delete stats;
    stats = nullptr;
    if (mode != 1) return measCode::kBadStatisticsMode;
    stats = new (std::nothrow) measStats;
    return stats == nullptr ? measCode::kOutOfMemory : measCode::kSuccess;
}

std::uint32_t baseMeas::addDependency(std::int32_t role, baseMeas* provider) {
    const std::uint32_t code =
        dependencies.insert(role, provider) == 0 ? measCode::kSuccess : measCode::kOutOfMemory;
    if (code != 0) setStatus(code);
    return code;
}

double baseMeas::getValue() {
    if (status() != 0) return 1.0;
    if (valid) return value;
    // Set before computing: a measurement that reads this one back (a dependency loop
    // such as maximum and minimum) finds the value it is handed instead of recursing.
    valid = true;
    const measArray& in = input();
    value = compute(in.data, in.count, in.xIncrement, in.initialX);
    if (status() != 0) valid = false;
    return value;
}

double baseMeas::fetch(std::uint32_t capacity, double* buffer, std::uint32_t* outCount,
                       double* outInitialX, double* outXIncrement) {
    measRegistry& r = *context;
    const bool sizes = outCount != nullptr && outInitialX != nullptr && outXIncrement != nullptr;
    if (capacity == 0 && sizes) {
        // A size query computes nothing: over a placeholder the chain would measure data
        // that are no record (a reference channel's NaN samples), over a record it would
        // count that record for the steps that carry state before anyone measured it.
        *outInitialX = r.work.initialX;
        *outXIncrement = r.work.xIncrement;
        *outCount = r.resultLength(this);
        return r.status != 0 ? 1.0 : value;
    }
    r.preprocessor->getValue();
    if (r.status != 0) return 1.0;

    r.work.data = buffer;
    r.work.capacity = capacity;
    r.work.count = 0;
    // A NaN or infinite sample would turn into results that look valid (or are NaN
    // with success): no measurement computes on such a record. One that finds such a
    // sample in its own result reads the record once instead of after a scan.
    r.finiteCheckDeferred = findsNonFiniteSamples_ && !valid && r.inputUnchecked();
    if (!r.finiteCheckDeferred) r.status = r.checkInputFinite();
    if (r.status == 0) getValue();
    r.finiteCheckDeferred = false;
    if (sizes && r.status == 0) {
        *outInitialX = r.work.initialX;
        *outXIncrement = r.work.xIncrement;
        // What was written, never more: the caller reads these samples as data.
        *outCount = r.work.count;
    }
    // The caller's buffer never outlives the call in the work array: a later chain run
    // would resize (free) it, a later array copy would write into it.
    r.work.data = nullptr;
    r.work.capacity = 0;
    if (r.status != 0) return 1.0;

    if (statsPending) {
        if (stats == nullptr) r.status = enableStatistics(r.settings->statisticsMode);
        if (r.status != 0) return 1.0;
        stats->add(value);
        statsPending = false;
    }
    return value;
}

void baseMeas::getStatistics(double& mean, double& stdev, double& minimum, double& maximum,
                             std::int32_t& count) {
    if (status() != 0) return;
    if (stats == nullptr) {
        setStatus(measCode::kNoStatistics);
        return;
    }
    stats->get(mean, stdev, minimum, maximum, count);
}

void baseMeas::resetStatistics() {
    if (stats != nullptr) stats->reset();
}

void baseMeas::setValue(double v) {
    value = v;
    if (status() == 0) valid = true;
}

std::uint32_t baseMeas::arraySize() {
    setStatus(measCode::kUnknownMeasurement);
    return 1;
}

double baseMeas::arrayValue(std::uint32_t) {
    setStatus(measCode::kUnknownMeasurement);
    return 1.0;
}

double baseMeas::arrayX(std::uint32_t) {
    setStatus(measCode::kUnknownMeasurement);
    return 1.0;
}

bool baseMeas::counted() const { return counted_.contains(context->inputRecord()); }

std::uint32_t baseMeas::countedNow() { return counted_.add(context->inputRecord()); }

std::uint32_t baseMeas::status() const { return context->status; }
void baseMeas::setStatus(std::uint32_t code) { context->status = code; }
const measSettings& baseMeas::settings() const { return *context->settings; }
measArray& baseMeas::input() { return *context->input; }
measArray& baseMeas::work() { return context->work; }

double baseArrayMeas::getValue() {
    const double v = baseMeas::getValue();
    if (status() != 0) return v;
    measArray& w = work();
    const std::uint32_t n = std::min(array.count, w.capacity);
    if (n > 0) std::memcpy(w.data, array.data, std::size_t{n} * sizeof(double));
    w.count = n;
    w.xIncrement = array.xIncrement;
    w.initialX = array.initialX;
    return v;
}

std::uint32_t baseArrayMeas::copyArray(measArray& into) const {
    if (into.allocate(array.count) != 0) return measCode::kOutOfMemory;
    if (array.count > 0)
        std::memcpy(into.data, array.data, std::size_t{array.count} * sizeof(double));
    into.count = array.count;
    into.xIncrement = array.xIncrement;
    into.initialX = array.initialX;
    return measCode::kSuccess;
}

std::uint32_t baseArrayMeas::arraySize() { return valid ? array.count : 0; }

double baseArrayMeas::arrayValue(std::uint32_t i) { return valid ? array.data[i] : 0.0; }

double baseArrayMeas::arrayX(std::uint32_t i) {
    return static_cast<double>(i) * array.xIncrement + array.initialX;
}

std::uint32_t invalidMeas::addDependency(std::int32_t, baseMeas*) {
    setStatus(measCode::kUnknownMeasurement);
    return measCode::kUnknownMeasurement;
}

double invalidMeas::getValue() {
    setStatus(measCode::kUnknownMeasurement);
    return 1.0;
}

double invalidMeas::fetch(std::uint32_t, double*, std::uint32_t*, double*, double*) {
    setStatus(measCode::kUnknownMeasurement);
    return 1.0;
}
