// The measurement library of one channel: the face of the measurement objects towards
// the driver. It holds the settings the driver copies from its measurement attributes
// and the new-data mark, refreshes the registry before every measurement and enforces
// the rules of two-channel measurements, which read a second library (the reference
// named by settings.otherChannel).
#pragma once

#include <cstdint>
#include <vector>

#include "measurement/measArray.h"
#include "measurement/measClassTable.h"
#include "measurement/measRegistry.h"
#include "measurement/measSettings.h"

/// True for the ids that read the reference library: time delay (1014), phase delay
/// (1018) and the channel arithmetic (4012 to 4015).
bool measIsTwoChannel(std::uint32_t id);

class measLib {
public:
    /// Written by the driver before every measurement.
    measSettings settings;
    /// Set once a two-channel processing step was added.
    std::uint32_t hasTwoChannelStep = 0;

    /// A library over `input` (owned by the caller, who refills it and then calls
    /// markNewData); new data is pending.
    explicit measLib(measArray* input, measClassTable classes = measStandardClasses());
    measLib(const measLib&) = delete;
    measLib& operator=(const measLib&) = delete;
    virtual ~measLib() = default;

    /// The input holds a record of a new acquisition: the measurements that carry state
    /// from record to record count it, whatever they counted before.
    virtual void markNewData();
    /// The input holds record `number` of the acquisition in hand, fetched anew
    /// (kMeasNoRecord: data that are no record, such as a placeholder of the record's
    /// length): a record counts once per acquisition, in any order and however often it
    /// is fetched.
    void markRecord(std::int64_t number);
    /// The processing steps changed: every result is computed again, from the record
    /// fetched anew, which stays the record it was.
    void markStepsChanged() { newData_ = true; }
    virtual bool hasNewData() const { return newData_; }
    /// Where this library's results stand: a library that read them at this revision
    /// keeps what it computed from them while unchangedSince(revision).
    std::uint64_t revision() const { return registry_.revision; }
    /// Whether the results read at `revision` are what this library would give now:
    /// no new data, settings or chain since, nor any change of what they read in turn.
    bool unchangedSince(std::uint64_t revision) const;
    /// Scalar result of id. 40 for a null result; 46 / 47 for a two-channel id whose
    /// reference is this library / has a two-channel step; else the registry's code.
    virtual std::uint32_t measure(std::uint32_t id, double* result);
    /// Scalar result and its statistics; 40 when any pointer is null.
    virtual std::uint32_t measureStatistics(std::uint32_t id, double* value, double* mean,
                                            double* stdev, double* minimum, double* maximum,
                                            std::int32_t* count);
    /// Array result into buffer (capacity samples), with its length, initial x and x
    /// increment. Capacity 0 is a size query: it computes nothing, the processing chain
    /// included, and answers the length through the steps. Either takes the new-data
    /// mark, as measure does. 40 when an out-pointer is null, or the buffer is null
    /// while capacity is not 0.
    virtual std::uint32_t measureArray(std::uint32_t id, std::uint32_t capacity, double* buffer,
                                       std::uint32_t* outCount, double* outInitialX,
                                       double* outXIncrement);
    virtual std::uint32_t sampleCount() const { return input_->count; }
    virtual double initialX() const { return input_->initialX; }
    virtual double xIncrement() const { return input_->xIncrement; }
    /// After new data, changed settings or a change of another library the cached results
    /// read (a reference channel): invalidates every cached result and copies the
    /// settings into the registry.
    virtual void refreshSettings();

    /// Appends id to the processing chain (two-channel rule as for measure).
    std::uint32_t addProcessingStep(std::uint32_t id);
    void clearProcessingSteps();
    /// Where the processing chain stands, to take back the steps added after.
    struct ChainMark {
        std::uint32_t steps;
        std::uint32_t twoChannelStep;
    };
    ChainMark chainMark() const { return {registry_.stepCount, hasTwoChannelStep}; }
    /// Takes back the steps added since MARK, which no measurement ran since:
    /// the record, the results and the new-data mark stand as they were.
    void takeBackSteps(const ChainMark& mark);
    /// The chain copied aside, to be given back after a caller cleared it.
    struct SavedChain {
        std::vector<measRegistry::SavedStep> steps;
        std::uint32_t twoChannelStep = 0;
    };
    /// 0, or 4 without memory.
    std::uint32_t saveSteps(SavedChain& saved) const {
        saved.twoChannelStep = hasTwoChannelStep;
        return registry_.copyProcessingSteps(saved.steps);
    }
    /// Replaces the chain with one this library saved: 0, or 4 without
    /// memory, which leaves no step.
    std::uint32_t restoreSteps(const SavedChain& saved);
    /// What the measurements carry from one record to the next (averages and
    /// histograms over records) and how often the chain has run, set aside around a
    /// computation on data that must not count as a measured record.
    struct Aside {
        measRegistry::Carried carried;
        std::uint64_t chainRuns = 0;
    };
    /// 0, or 4 without memory.
    std::uint32_t setAside(Aside& aside) const {
        aside.chainRuns = registry_.chainRuns;
        return registry_.saveEveryCarried(aside.carried);
    }
    /// When the chain ran since setAside: gives back what the measurements carried and
    /// drops every result, so that the next measurement runs the chain again and its
    /// record counts then, once.
    void giveBack(Aside& aside);
    /// True while a two-channel step is in the chain.
    bool isBusy() const { return hasTwoChannelStep != 0; }
    /// Resets the statistics of id, or of every measurement for 10000.
    std::uint32_t clearStatistics(std::uint32_t id) { return registry_.clearStatistics(id); }

private:
    std::uint32_t checkReference(std::uint32_t id) const;
    /// Whether every library the cached results read is unchanged since.
    bool readsUnchanged() const;

    measArray* input_;
    measRegistry registry_;
    bool newData_ = true;
    // Set while readsUnchanged walks what this library read: a library read back through
    // another (two delays measured each way) ends the walk there.
    mutable bool walking_ = false;
};
