// The measurement registry of one library: one object per measurement id, their
// dependency links, the settings in force, the processing steps and the status word.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "measurement/baseMeas.h"
#include "measurement/measArray.h"
#include "measurement/measClassTable.h"
#include "measurement/measCountedRecords.h"
#include "measurement/measMaps.h"
#include "measurement/measSettings.h"

namespace measId {
/// The processed waveform: every processing step applied.
inline constexpr std::uint32_t kPreprocessed = 4000;
/// The processing chain itself.
inline constexpr std::uint32_t kPreprocessor = 500;
/// Every measurement (clearStatistics, invalidateAll).
inline constexpr std::uint32_t kAll = 10000;
/// Ids the registry files (the table's slot count).
inline constexpr std::uint32_t kCount = 92;
/// Processing steps a registry holds at most.
inline constexpr std::uint32_t kMaxSteps = 100;
/// Other libraries whose results a registry's cached results may have read (beyond,
/// every result is computed again at the next use).
inline constexpr std::uint32_t kMaxReads = 8;
} // namespace measId

/// Role keys under which a measurement finds the measurements it reads
/// (`dependency(role)`); a provider below id 20 serves under its own id.
namespace measRole {
inline constexpr std::int32_t kPeriod = 3;
inline constexpr std::int32_t kPeakToPeak = 5;
inline constexpr std::int32_t kMaximum = 6;
inline constexpr std::int32_t kMinimum = 7;
inline constexpr std::int32_t kHigh = 8;
inline constexpr std::int32_t kLow = 9;
inline constexpr std::int32_t kAverage = 10;
inline constexpr std::int32_t kNegativeWidth = 11;
inline constexpr std::int32_t kPositiveWidth = 12;
inline constexpr std::int32_t kPositiveDutyCycle = 14;
inline constexpr std::int32_t kAmplitude = 15;
inline constexpr std::int32_t kCycleAverage = 17;
inline constexpr std::int32_t kLevelHistogram = 20;
inline constexpr std::int32_t kLowRefVolts = 21;
inline constexpr std::int32_t kMidRefVolts = 22;
inline constexpr std::int32_t kHighRefVolts = 23;
inline constexpr std::int32_t kBase = 27;
inline constexpr std::int32_t kTop = 28;
inline constexpr std::int32_t kAmpSpectrum = 29;
inline constexpr std::int32_t kPhaseSpectrum = 30;
inline constexpr std::int32_t kSpectralAmplitude = 32;
inline constexpr std::int32_t kDcEstimate = 35;
inline constexpr std::int32_t kTimeDelay = 37;
inline constexpr std::int32_t kBaseToTop = 38;
inline constexpr std::int32_t kHistogramMean = 50;
inline constexpr std::int32_t kStdev = 51;
inline constexpr std::int32_t kMedian = 53;
inline constexpr std::int32_t kHits = 54;
inline constexpr std::int32_t kHistogramMaximum = 55;
inline constexpr std::int32_t kHistogramMinimum = 56;
inline constexpr std::int32_t kRunningHistogram = 57;
inline constexpr std::int32_t kWithin2Stdev = 59;
inline constexpr std::int32_t kWithin3Stdev = 60;
/// The measurement that computes this one's result and hands it over (setValue).
inline constexpr std::int32_t kProducer = 61;
inline constexpr std::int32_t kMinuend = 62;
inline constexpr std::int32_t kSubtrahend = 63;
inline constexpr std::int32_t kFirstLevel = 64;
inline constexpr std::int32_t kSecondLevel = 65;
inline constexpr std::int32_t kTransitionTime = 66;
inline constexpr std::int32_t kSpectrumToConvert = 67;
inline constexpr std::int32_t kRunningHits = 68;
inline constexpr std::int32_t kMode = 69;
} // namespace measRole

// The registry is itself the object of unfiled ids: its invalidMeas part is the default
// object of the table and of every dependency map.
class measRegistry : public invalidMeas {
public:
    /// The library's input (the fetched waveform, after the chain the processed one).
    measArray* input;
    /// The settings in force (during the chain, the running step's snapshot).
    measSettings* settings;
    /// Destination of the array result being computed.
    measArray work;
    /// The processing chain (id 500).
    baseMeas* preprocessor = nullptr;
    /// Result code of the current operation.
    std::uint32_t status = 0;
    /// The acquisition the input's record belongs to: each new one (inputRenewed) the
    /// next.
    std::uint64_t acquisition = 1;
    /// The number of the input's record in its acquisition; kMeasNoRecord for none.
    std::int64_t recordNumber = 0;
    /// Runs of the processing chain so far.
    std::uint64_t chainRuns = 0;
    /// Counts up whenever the cached results may change: new input, results
    /// invalidated or dropped. A library that read this one's results knows them
    /// unchanged while it stays.
    std::uint64_t revision = 0;
    /// A library whose results the cached results read, with its revision then.
    struct Read {
        const measLib* library;
        std::uint64_t revision;
    };
    /// What the cached results read of other libraries, until they are invalidated;
    /// readsLost when there were more libraries than room.
    Read reads[measId::kMaxReads] = {};
    std::uint32_t readCount = 0;
    bool readsLost = false;
    /// Set while the input is the unit impulse: by the impulse step, for the steps after
    /// it and the measurements of the processed record. Every run of the chain starts
    /// from the record without it; an impulse fetched on its own is nobody's input.
    bool impulseInput = false;
    /// Measurement id to object.
    measProbeMap table;
    /// Processing step index to object.
    measChainMap steps;
    /// The settings each step was added with.
    measSettings* stepSettings[measId::kMaxSteps] = {};
    std::uint32_t stepCount = 0;
    /// The input as it arrived, kept while processing steps replace it (see
    /// doPreprocess); valid while rawHeld.
    measArray raw;
    bool rawHeld = false;

    /// Builds the objects of every class `classes` implements over `input`, files them
    /// and links them; a failure leaves status 5, which every operation then answers.
    explicit measRegistry(measArray* input, measClassTable classes = measStandardClasses());
    ~measRegistry() override;

    /// Whether a registry built over `classes` files an object under id (a
    /// measurement of any other id answers 6), without building one.
    static bool files(std::uint32_t id, measClassTable classes = measStandardClasses());

    /// Scalar result of id (0 for id 4000); NaN gives 48.
    std::uint32_t measureScalar(std::uint32_t id, double* result);
    /// Scalar result and statistics of id; all outputs 0 unless the result is 0.
    std::uint32_t measureStatistics(std::uint32_t id, double* value, double* mean, double* stdev,
                                    double* minimum, double* maximum, std::int32_t* count);
    /// Array result of id into buffer (capacity samples); capacity 0 and no buffer only
    /// report the sizes.
    std::uint32_t measureArray(std::uint32_t id, std::uint32_t capacity, double* buffer,
                               std::uint32_t* outCount, double* outInitialX,
                               double* outXIncrement);
    /// Appends id to the processing chain with a snapshot of the settings in force.
    std::uint32_t addProcessingStep(std::uint32_t id);
    void clearProcessingSteps();
    /// Removes the steps from index count on (those added after the chain had
    /// count steps).
    void truncateProcessingSteps(std::uint32_t count);
    /// A step as a copy of the chain holds it: its object (this registry's)
    /// and the settings it was added with.
    struct SavedStep {
        baseMeas* object;
        measSettings settings;
    };
    /// Copies the chain into `saved`: 0, or 4 without memory.
    std::uint32_t copyProcessingSteps(std::vector<SavedStep>& saved) const;
    /// Replaces the chain with a copy this registry made: 0, or 4 without
    /// memory, which leaves no step.
    std::uint32_t restoreProcessingSteps(const std::vector<SavedStep>& saved);
    /// What the measurements carry from one record to the next, set aside.
    struct Carried {
        std::vector<std::pair<baseMeas*, std::unique_ptr<measCarried>>> objects;
    };
    /// Copies what every measurement carries into `saved`: 0, or 4 without memory.
    std::uint32_t saveEveryCarried(Carried& saved) const;
    /// Gives back what saveEveryCarried copied.
    void restoreEveryCarried(Carried& saved);
    /// Makes `id` read `providerId` under `role` (both must be filed).
    void link(std::uint32_t id, std::uint32_t providerId, std::int32_t role);
    /// Resets the statistics of id, or of every measurement for 10000.
    std::uint32_t clearStatistics(std::uint32_t id);
    /// With 10000, invalidates every cached result.
    void invalidateAll(std::uint32_t which);
    /// The check that opens every measurement: 5 (registry not built), 7 (no samples),
    /// 10 (sample interval not above 0), then the settings check.
    std::uint32_t validate() const;
    /// The input holds a record of a new acquisition: the chain starts from it at its
    /// next run, and the measurements that carry state count it.
    void inputRenewed() {
        ++acquisition;
        inputRefilled(0);
    }
    /// The input holds record `number` of the acquisition in hand, fetched anew
    /// (kMeasNoRecord: data that are no record): the chain starts from it at its next
    /// run; a record counted before stays counted.
    void inputRefilled(std::int64_t number) {
        recordNumber = number;
        rawHeld = false;
        inputChecked_ = false;
        ++revision;
    }
    measRecordId inputRecord() const { return {acquisition, recordNumber}; }
    /// The samples of `measured`'s array result after the processing chain, without
    /// running it: through the steps' output lengths from the record (from the processed
    /// input once the chain ran over this data and these settings). A measurement that
    /// carries state holds, from its first use in the chain on, what it made of the
    /// record there: its later uses, as a step or measured, give that length.
    std::uint32_t resultLength(baseMeas* measured);
    /// Every cached result is computed again at its next use (the chain from the record
    /// as it arrived); the statistics stay as they are.
    void dropResults();
    /// Notes that a result being computed read `library` at `revision` (see reads).
    void noteRead(const measLib* library, std::uint64_t libraryRevision);
    /// Every result but the chain's is computed again at its next use: within the chain
    /// a step's output becomes the input, and what a step read was of the input before.
    void forgetResultsOfStepInput();
    /// 0, or 50 when the input as the measurements read it (after the processing
    /// chain) holds a NaN or infinite sample; scanned once per data and settings.
    std::uint32_t checkInputFinite();
    /// True until checkInputFinite scanned the input or inputFoundFinite was told.
    bool inputUnchecked() const { return !inputChecked_; }
    /// A measurement that read every sample of the input found them all finite.
    void inputFoundFinite() {
        inputChecked_ = true;
        inputFinite_ = true;
    }
    /// Set by baseMeas::fetch while the measurement fetched computes on an input not yet
    /// scanned and answers for its samples itself: it calls inputFoundFinite or, when its
    /// result shows a NaN or infinite value, checkInputFinite.
    bool finiteCheckDeferred = false;
    /// The object filed under id, or this registry's invalidMeas part.
    baseMeas* find(std::uint32_t id) const { return table.find(id); }
    bool isFiled(std::uint32_t id) const { return table.find(id) != table.defaultObject(); }

private:
    /// The cached results are gone: the next revision, nothing read.
    void forgetReads();

    measSettings currentSettings_;
    bool built_ = false;
    // The last result of checkInputFinite, valid while inputChecked_.
    bool inputChecked_ = false;
    bool inputFinite_ = true;
};
