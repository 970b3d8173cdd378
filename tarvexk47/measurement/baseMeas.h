// Base classes of the measurements.
//
// A measurement computes its result once per data and settings (`getValue` caches it
// until `invalidate`), reads the results of other measurements through its dependency
// roles, and reports failures by writing a result code into its registry's status word:
// once that word is not 0, every further `getValue` answers 1.0 without computing.
//
// A measurement class derives baseMeas (scalar result) or baseArrayMeas (keeps an array
// result of its own) and implements `compute`; array results are written into the
// registry's work array (`work()`: data is the destination, capacity the room there;
// the measurement sets count, xIncrement and initialX). Classes are created through the
// class table (measClassTable.h).
#pragma once

#include <cstdint>

#include "measurement/measArray.h"
#include "measurement/measCountedRecords.h"
#include "measurement/measMaps.h"

class measRegistry;
class measStats;
struct measSettings;

/// What a measurement carries from one record to the next (a running average, a
/// running histogram) and the records it counted, set aside while a computation runs
/// that must leave no trace.
struct measCarried {
    measArray array;
    double numbers[3] = {};
    measCountedRecords counted;
};

class baseMeas {
public:
    /// The cached result.
    double value = 0.0;
    /// Set while `value` belongs to the current data and settings.
    bool valid = false;
    /// Set when the next fetch is to add `value` to the statistics.
    bool statsPending = true;
    /// The owning registry.
    measRegistry* context = nullptr;
    /// Owned statistics, null until first needed.
    measStats* stats = nullptr;
    /// Role key to the measurement that supplies that input.
    measChainMap dependencies;

    baseMeas() = default;
    baseMeas(const baseMeas&) = delete;
    baseMeas& operator=(const baseMeas&) = delete;

    /// Stores the registry and builds the dependency map; 1 without memory.
    virtual std::uint32_t bind(measRegistry* registry, baseMeas* defaultObject,
                               std::uint32_t bucketCount);
    virtual ~baseMeas();
    /// Fresh statistics for mode 1 (4 without memory); any other mode 15.
    virtual std::uint32_t enableStatistics(std::int32_t mode);
    /// Files `provider` under `role`: 0, or 4 (also written to the status word).
    virtual std::uint32_t addDependency(std::int32_t role, baseMeas* provider);
    /// The cached result, computed on first use after an invalidation.
    virtual double getValue();
    /// Runs the processing chain, computes into `buffer` (capacity samples) and reports
    /// the samples written, initial x and x increment; adds the value to the statistics
    /// once per invalidation. With capacity 0 and the three out-pointers given it is a
    /// size query: it computes nothing, the chain included, and reports the output
    /// length through the processing steps with the initial x and x increment of the
    /// last computation.
    virtual double fetch(std::uint32_t capacity, double* buffer, std::uint32_t* outCount,
                         double* outInitialX, double* outXIncrement);
    /// The statistics (status 5 while there are none).
    virtual void getStatistics(double& mean, double& stdev, double& minimum, double& maximum,
                               std::int32_t& count);
    /// Not virtual: no class overrides it, and the registry clears every object it
    /// files before each measurement of new data.
    void invalidate() {
        valid = false;
        statsPending = true;
    }
    virtual bool isValid() const { return valid; }
    virtual void resetStatistics();
    /// Delivers a result computed by another measurement.
    virtual void setValue(double v);
    /// Whether the array result is the unit impulse: the chain marks its input so while
    /// the impulse is a step.
    virtual bool isUnitImpulse() const { return false; }
    /// Whether the next record's result depends on the records seen before.
    virtual bool carriesState() const { return false; }
    /// Copies what the measurement carries into `into`: 0, or 4 without memory.
    virtual std::uint32_t saveCarried(measCarried&) const { return 0; }
    /// Gives back what saveCarried copied, taking over its buffer.
    virtual void restoreCarried(measCarried&) {}
    /// Samples of the array result for an input of inputCount samples.
    virtual std::uint32_t outputLength(std::uint32_t inputCount) { return inputCount; }
    /// Array result of measurements that keep one (baseArrayMeas); here status 6.
    virtual std::uint32_t arraySize();
    virtual double arrayValue(std::uint32_t i);
    virtual double arrayX(std::uint32_t i);
    /// The measurement itself: returns the scalar result, writes an array result into
    /// the work array.
    virtual double compute(const double* samples, std::uint32_t count, double xIncrement,
                           double initialX) = 0;

protected:
    /// Set by a measurement whose own result shows a NaN or infinite sample among the
    /// samples it read (the amplitude spectrum): fetch then leaves the scan of a record
    /// not yet scanned to it (measRegistry::finiteCheckDeferred).
    bool findsNonFiniteSamples_ = false;

    // Access to the registry for the measurement classes.
    std::uint32_t status() const;
    void setStatus(std::uint32_t code);
    const measSettings& settings() const;
    measArray& input();
    measArray& work();
    /// The measurement filed under `role`.
    baseMeas* dependency(std::int32_t role) const { return dependencies.find(role); }

    // For the measurements that carry state: a record counts once, however often it is
    // computed (with other settings, by a chain run again or changed, as a step and on
    // its own, fetched again among the other records of its acquisition).
    /// Whether the record the input holds is counted already.
    bool counted() const;
    /// Notes that the record the input holds is counted: 0, or 4 without memory.
    std::uint32_t countedNow();
    /// The records counted since the last reset, of the acquisition counted last.
    measCountedRecords counted_;
};

/// A measurement that keeps its array result in an array of its own (histograms,
/// spectra, averages); getValue also copies that array into the work array.
class baseArrayMeas : public baseMeas {
public:
    measArray array;

    double getValue() override;
    std::uint32_t arraySize() override;
    double arrayValue(std::uint32_t i) override;
    double arrayX(std::uint32_t i) override;

protected:
    /// The own array copied into `into`: 0, or 4 without memory.
    std::uint32_t copyArray(measArray& into) const;
};

/// Stands for a measurement id that no object is filed under: answers status 6 (its
/// array accessors are those of baseMeas, which answer 6 as well).
class invalidMeas : public baseMeas {
public:
    std::uint32_t addDependency(std::int32_t role, baseMeas* provider) override;
    double getValue() override;
    double fetch(std::uint32_t capacity, double* buffer, std::uint32_t* outCount,
                 double* outInitialX, double* outXIncrement) override;
    double compute(const double*, std::uint32_t, double, double) override { return 1.0; }
};
