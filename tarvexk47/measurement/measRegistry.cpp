/*
 * Builds the measurement objects from a table of ids, joins them by dependency links and answers
 * scalar, statistics and array requests. A request is validated first, then fetched from the
 * object filed under its id; errors travel back through the shared status member, not through the
 * fetched value. The registry also holds the processing steps, each with its own copy of the
 * settings, and the bookkeeping that decides how long cached results stand: the valid flags, the
 * revision and the list of other libraries that were read.
 */
#include "measurement/measRegistry.h"

#include <cmath>
#include <cstring>
#include <new>

#include "measurement/measCodes.h"

namespace {

using C = measClass;

// One object of class cls is created per row, so ids that share a class still have separate
// objects. Their links tell them apart: 5, 15 and 1017 are all measDifference, but 5 takes 6 and 7
// as its operands, while 15 takes 8 and 9.
struct Filing {
    std::uint32_t id;
    measClass cls;
};

// Every measurement id with its class, in the order the objects are created.
constexpr Filing kFilings[] = {
    {3, C::measPeriod},          {2, C::measFrequency},
    {7, C::measVoltageMin},      {6, C::measVoltageMax},
    {4001, C::measHistogram},    {8, C::measVoltageHi},
    {9, C::measVoltageLo},       {15, C::measDifference},
    {5, C::measDifference},      {10, C::measVoltageAverage},
    {4, C::measVoltageRMS},      {17, C::measVoltageCycleAverage},
    {16, C::measVoltageCycleRMS}, {0, C::measRiseFallTime},
    {1, C::measRiseFallTime},    {12, C::measWidthPositive},
    {11, C::measWidthNegative},  {14, C::measDutyCyclePositive},
    {13, C::measDutyCycleNegative}, {1000, C::measLowRefVolts},
    {1001, C::measMidRefVolts},  {1002, C::measHighRefVolts},
    {18, C::measOvershoot},      {19, C::measPreshoot},
    {1003, C::measArea},         {1004, C::measCycleArea},
    {1005, C::measIntegral},     {1006, C::measVoltageBase},
    {1007, C::measVoltageTop},   {4002, C::measPhaseSpectrum},
    {4003, C::measAmpSpectrum},  {1008, C::measFFTFrequency},
    {1009, C::measExploiter},    {1010, C::measSlewRate},
    {1011, C::measSlewRate},     {1012, C::measACEstimate},
    {1013, C::measDCEstimate},   {4008, C::measInverse},
    {4010, C::measFlatTopWindow}, {4009, C::measHanningWindow},
    {4006, C::measArrayIntegral}, {4007, C::measDerivative},
    {4011, C::measPolyInterpolate}, {4000, C::measPreprocessed},
    {1014, C::measTimeDelay},    {4012, C::measMultChannels},
    {4015, C::measDivChannels},  {4013, C::measAddChannels},
    {4014, C::measSubChannels},  {500, C::doPreprocess},
    {4016, C::measArrayAverage}, {4017, C::measButterworthFilter},
    {4018, C::measChebyshevFilter}, {4019, C::measDbConversion},
    {4020, C::measHammingWindow}, {4021, C::measFIRFilter},
    {4022, C::measBesselFilter}, {4023, C::measTriangleWindow},
    {4024, C::measBlackmanWindow}, {1015, C::measAvgPeriod},
    {1016, C::measFrequency},    {1017, C::measDifference},
    {1018, C::measPhaseDelay},   {4025, C::measArrayOffset},
    {4026, C::measArrayGain},    {4027, C::measImpulse},
    {2000, C::measHistogramMean}, {2001, C::measExploiter},
    {2004, C::measExploiter},    {2005, C::measExploiter},
    {2006, C::measExploiter},    {2010, C::measExploiter},
    {2002, C::measDifference},   {2007, C::measHistogramMeanPlusStdev},
    {2008, C::measExploiter},    {2009, C::measExploiter},
    {2003, C::measExploiter},    {4004, C::measRunVoltageHistogram},
    {2011, C::measExploiter},    {3000, C::measHistogramMean},
    {3001, C::measExploiter},    {3004, C::measExploiter},
    {3005, C::measExploiter},    {3006, C::measExploiter},
    {3010, C::measExploiter},    {3002, C::measDifference},
    {3007, C::measHistogramMeanPlusStdev}, {3008, C::measExploiter},
    {3009, C::measExploiter},    {3003, C::measExploiter},
    {4005, C::measRunTimeHistogram}, {3011, C::measExploiter},
};
// kCount is also the number of slots in the id table, so a new row needs a higher kCount; with
// fewer slots than rows, a late insert could find no free slot.
static_assert(std::size(kFilings) == measId::kCount);

// The object filed under provider is handed to the one filed under id, which knows it by role.
// Links may run in circles, as 6 and 7 name each other, so they can only be made once the objects
// exist.
struct Link {
    std::uint32_t id;
    std::uint32_t provider;
    std::int32_t role;
};

using namespace measRole;

// The links of one histogram family (voltage: base 2000 and histogram 4004; time: 3000
// and 4005).
#define MEAS_HISTOGRAM_FAMILY(b, h)                                                         \
    {h, b + 11, kRunningHits}, {b + 11, h, kProducer},                              \
        {b, h, kRunningHistogram}, {b, b + 1, kStdev}, {b, b + 6, kHistogramMinimum},    \
        {b, b + 5, kHistogramMaximum}, {b, b + 4, kHits}, {b, b + 10, kMode},            \
        {b + 6, b, kProducer}, {b + 5, b, kProducer}, {b + 4, b, kProducer},    \
        {b + 1, b, kProducer}, {b + 10, b, kProducer}, {b + 2, b + 5, kMinuend}, \
        {b + 2, b + 6, kSubtrahend}, {b + 7, b, kHistogramMean},                    \
        {b + 7, b + 1, kStdev}, {b + 7, b + 4, kHits},                              \
        {b + 7, h, kRunningHistogram}, {b + 7, b + 3, kMedian},                     \
        {b + 7, b + 8, kWithin2Stdev}, {b + 7, b + 9, kWithin3Stdev},               \
        {b + 8, b + 7, kProducer}, {b + 9, b + 7, kProducer},                       \
        {b + 3, b + 7, kProducer}

// The same six providers serve the three levels 1000, 1001 and 1002; the level's own id decides
// what is made of them.
#define MEAS_REFERENCE_LEVEL(id)                                                            \
    {id, 15, 15}, {id, 9, 9}, {id, 5, 5}, {id, 7, 7}, {id, 1006, kBase},                \
        {id, 1017, kBaseToTop}

// Shared by 18 and 19, which read the same levels and voltages.
#define MEAS_SHOOT(id)                                                                      \
    {id, 1000, kLowRefVolts}, {id, 1002, kHighRefVolts},                            \
        {id, 1001, kMidRefVolts}, {id, 8, 8}, {id, 9, 9}, {id, 15, 15}

// The dependency links, in the order they are made.
constexpr Link kLinks[] = {
    {3, 1001, kMidRefVolts},
    {1015, 1001, kMidRefVolts},
    {6, 7, 7},
    {7, 6, 6},
    {8, 6, 6},
    {8, 1007, kTop},
    {8, 4001, kLevelHistogram},
    {9, 7, 7},
    {9, 1006, kBase},
    {9, 4001, kLevelHistogram},
    {4001, 7, 7},
    {4001, 5, 5},
    {17, 3, 3},
    {16, 3, 3},
    {12, 1001, kMidRefVolts},
    {12, 11, 11},
    {11, 1001, kMidRefVolts},
    {11, 12, 12},
    {14, 3, 3},
    {14, 12, 12},
    {13, 14, 14},
    MEAS_REFERENCE_LEVEL(1000),
    MEAS_REFERENCE_LEVEL(1001),
    MEAS_REFERENCE_LEVEL(1002),
    MEAS_SHOOT(18),
    MEAS_SHOOT(19),
    {1014, 1001, kMidRefVolts},
    {1004, 3, 3},
    {1004, 17, 17},
    {1003, 10, 10},
    {1006, 9, 9},
    {1006, 7, 7},
    {1007, 8, 8},
    {1007, 6, 6},
    {4004, 5, 5},
    {4004, 7, 7},
    {4004, 1000, kLowRefVolts},
    {4004, 1002, kHighRefVolts},
    {4003, 4002, kPhaseSpectrum},
    {4002, 4003, kAmpSpectrum},
    {1008, 4003, kAmpSpectrum},
    {1008, 1009, kSpectralAmplitude},
    {1008, 10, 10},
    {1012, 1013, kDcEstimate},
    {1018, 3, 3},
    {1018, 1014, kTimeDelay},
    {1009, 1008, kProducer},
    {2, 3, 3},
    {1016, 1015, 3},
    {4019, 4003, kSpectrumToConvert},
    {4019, 1009, kSpectralAmplitude},
    {1010, 1002, kFirstLevel},
    {1010, 1000, kSecondLevel},
    {1010, 0, kTransitionTime},
    {1011, 1002, kSecondLevel},
    {1011, 1000, kFirstLevel},
    {1011, 1, kTransitionTime},
    {0, 1000, kFirstLevel},
    {0, 1002, kSecondLevel},
    {1, 1000, kSecondLevel},
    {1, 1002, kFirstLevel},
    {5, 6, kMinuend},
    {5, 7, kSubtrahend},
    {15, 8, kMinuend},
    {15, 9, kSubtrahend},
    {1017, 1007, kMinuend},
    {1017, 1006, kSubtrahend},
    MEAS_HISTOGRAM_FAMILY(2000, 4004),
    MEAS_HISTOGRAM_FAMILY(3000, 4005),
};

#undef MEAS_HISTOGRAM_FAMILY
#undef MEAS_REFERENCE_LEVEL
#undef MEAS_SHOOT

// The first entry of a class wins; null tells the caller that the table has none.
measCreator creatorOf(measClassTable classes, measClass cls) {
    for (const measClassEntry& e : classes)
        if (e.cls == cls) return e.create;
    return nullptr;
}

bool isNaN(double v) { return std::isnan(v); }

} // namespace

// Construction reports failure through status and built_ and does not throw, so the destructor
// still runs and frees the objects filed up to then.
measRegistry::measRegistry(measArray* in, measClassTable classes)
    : input(in), settings(&currentSettings_) {
    currentSettings_.init();
    bind(this, nullptr, 1);
    // With an increment of 0 validate refuses to measure until the owner of the input has set a
    // real sample interval.
    input->xIncrement = 0.0;
    input->initialX = 0.0;

    // The registry is a baseMeas itself and acts as the default object of both maps, so a lookup
    // of an unknown id gives an object to call and not null. steps needs just one bucket, as the
    // chain is short and keyed by position.
    baseMeas* const fallback = this;
    if (table.init(measId::kCount, fallback) != 0 || steps.init(1, fallback) != 0) {
        status = measCode::kNoStatistics;
        return;
    }
    for (const Filing& f : kFilings) {
        const measCreator create = creatorOf(classes, f.cls);
        if (create == nullptr) continue; // class not implemented: the id stays unfiled
        baseMeas* object = create();
        if (object == nullptr) {
            status = measCode::kNoStatistics;
            return;
        }
        if (object->bind(this, fallback, 4) != 0 || table.insert(f.id, object) != 0) {
            // Not in the table yet, so the destructor would not reach this object.
            delete object;
            status = measCode::kNoStatistics;
            return;
        }
    }
    // All objects are filed by now. link does nothing once status is nonzero, so a failure part of
    // the way skips the remaining links and is seen after the loop.
    for (const Link& l : kLinks) link(l.id, l.provider, l.role);
    if (status != 0) {
        status = measCode::kNoStatistics;
        return;
    }
    preprocessor = find(measId::kPreprocessor);
    // Later requests overwrite status, so validate and addProcessingStep go by built_ to refuse
    // work on a registry that was not completed. It takes a filed preprocessor, since the lookup
    // above would otherwise have given the fallback object.
    built_ = isFiled(measId::kPreprocessor);
    if (!built_) status = measCode::kNoStatistics;
}

// Answers from the two tables alone, without creating an object: true when the constructor would
// find a creator for the id.
bool measRegistry::files(std::uint32_t id, measClassTable classes) {
    for (const Filing& f : kFilings)
        if (f.id == id) return creatorOf(classes, f.cls) != nullptr;
    return false;
}

measRegistry::~measRegistry() {
    // Frees the step nodes and settings snapshots. The steps merely point at objects that the
    // table owns, and those are deleted once each below; a slot left empty by an unimplemented
    // class is null, which delete ignores.
    clearProcessingSteps();
    for (std::uint32_t i = 0; i < table.size(); ++i) delete table.getAt(i);
}

// The first failing test decides the code: construction, then samples, then the sample interval,
// then the settings.
std::uint32_t measRegistry::validate() const {
    if (!built_) return measCode::kNoStatistics;
    if (input->count == 0 || input->data == nullptr) return measCode::kNoSamples;
    // Written as a negation so that a NaN increment is refused along with zero and negative ones.
    if (!(input->xIncrement > 0.0)) return measCode::kBadSampleInterval;
    return settings->validate();
}

std::uint32_t measRegistry::measureScalar(std::uint32_t id, double* result) {
    *result = 0.0;
    // The processed waveform has no scalar value: the answer is 0 with success, before validation
    // and without running the chain.
    if (id == measId::kPreprocessed) return measCode::kSuccess;
    status = validate();
    if (status != 0) return status;
    // Zero capacity and null pointers make this a scalar request. A failure inside shows up in
    // status, and then the result keeps the 0 set above.
    const double v = find(id)->fetch(0, nullptr, nullptr, nullptr, nullptr);
    if (status == 0) {
        *result = v;
        // The NaN is still handed out; the code is there to tell the caller.
        if (isNaN(v)) status = measCode::kResultNaN;
    }
    return status;
}

std::uint32_t measRegistry::measureStatistics(std::uint32_t id, double* value, double* mean,
                                              double* stdev, double* minimum, double* maximum,
                                              std::int32_t* count) {
    *value = *mean = *stdev = *minimum = *maximum = 0.0;
    *count = 0;
    if (id == measId::kPreprocessed) return measCode::kSuccess;
    status = validate();
    if (status != 0) return status;
    baseMeas* m = find(id);
    // Fetched before the statistics are read, so that a computation made for this request is over
    // by then.
    const double v = m->fetch(0, nullptr, nullptr, nullptr, nullptr);
    // Read into locals first: on an error the caller's values all stay 0 and are never partly
    // filled.
    double mn = 0.0, sd = 0.0, lo = 0.0, hi = 0.0;
    std::int32_t n = 0;
    m->getStatistics(mn, sd, lo, hi, n);
    if (status == 0) {
        *value = v;
        *mean = mn;
        *stdev = sd;
        *minimum = lo;
        *maximum = hi;
        *count = n;
        // One NaN among the five numbers is enough for the code, although all of them and the
        // count are already written.
        if (isNaN(v) || isNaN(mn) || isNaN(sd) || isNaN(lo) || isNaN(hi))
            status = measCode::kResultNaN;
    }
    return status;
}

std::uint32_t measRegistry::measureArray(std::uint32_t id, std::uint32_t capacity, double* buffer,
                                         std::uint32_t* outCount, double* outInitialX,
                                         double* outXIncrement) {
    *outCount = 0;
    *outInitialX = 0.0;
    *outXIncrement = 0.0;
    status = validate();
    if (status != 0) return status;
    // With capacity 0, only the non-null out-pointers set this call apart from a scalar request.
    // The outputs were zeroed before validation, so a refused request leaves length 0.
    find(id)->fetch(capacity, buffer, outCount, outInitialX, outXIncrement);
    return status;
}

std::uint32_t measRegistry::addProcessingStep(std::uint32_t id) {
    status = built_ ? measCode::kSuccess : measCode::kNoStatistics;
    // The processed waveform is a plain copy of its input, so as a step it would change nothing:
    // it is accepted but not added.
    if (status != 0 || id == measId::kPreprocessed) return status;
    if (stepCount >= measId::kMaxSteps) return status = measCode::kTooManySteps;
    // The step keeps the settings of this moment. doPreprocess and resultLength point settings at
    // the snapshot while they handle the step, so later changes by the driver do not reach it.
    auto* snapshot = new (std::nothrow) measSettings(*settings);
    if (snapshot == nullptr) return status = measCode::kOutOfMemory;
    // The key is the step's position, counted from 0. stepCount rises only after both allocations
    // succeeded, so a failure leaves the chain as it was.
    if (steps.insert(static_cast<std::int32_t>(stepCount), find(id)) != 0) {
        delete snapshot;
        return status = measCode::kOutOfMemory;
    }
    stepSettings[stepCount++] = snapshot;
    return status;
}

// Works from the last step down: with 5 steps and a count of 3 it removes positions 4 and 3 and
// keeps 0 to 2. A count at or above stepCount removes nothing. Cached results are not touched, so
// the caller must know that none was computed with the removed steps.
void measRegistry::truncateProcessingSteps(std::uint32_t count) {
    while (stepCount > count) {
        --stepCount;
        steps.erase(static_cast<std::int32_t>(stepCount));
        delete stepSettings[stepCount];
        stepSettings[stepCount] = nullptr;
    }
}

std::uint32_t measRegistry::copyProcessingSteps(std::vector<SavedStep>& saved) const {
    // The vector reports lack of memory by throwing, unlike the nothrow allocations elsewhere; it
    // is turned into a code here, and a partial copy is emptied.
    try {
        saved.clear();
        saved.reserve(stepCount);
        for (std::uint32_t i = 0; i < stepCount; ++i)
            saved.push_back({steps.find(static_cast<std::int32_t>(i)), *stepSettings[i]});
    } catch (const std::bad_alloc&) {
        saved.clear();
        return measCode::kOutOfMemory;
    }
    return measCode::kSuccess;
}

// The saved entries own their settings but only point at the measurement objects, so they must go
// back to the registry they came from, while it still exists. The steps are numbered again from 0
// in the saved order.
std::uint32_t measRegistry::restoreProcessingSteps(const std::vector<SavedStep>& saved) {
    clearProcessingSteps();
    for (const SavedStep& step : saved) {
        if (stepCount >= measId::kMaxSteps) break;
        auto* snapshot = new (std::nothrow) measSettings(step.settings);
        // Both failures share one way out: deleting a null snapshot does nothing, and a snapshot
        // whose insert failed is not yet in stepSettings. The steps restored so far go too, so a
        // half chain is never left behind.
        if (snapshot == nullptr ||
            steps.insert(static_cast<std::int32_t>(stepCount), step.object) != 0) {
            delete snapshot;
            clearProcessingSteps();
            return measCode::kOutOfMemory;
        }
        stepSettings[stepCount++] = snapshot;
    }
    return measCode::kSuccess;
}

// Drops the nodes and snapshots but not the measurement objects, which may also be measured on
// their own. Cached results keep their valid flags.
void measRegistry::clearProcessingSteps() {
    steps.clear();
    for (std::uint32_t i = 0; i < stepCount; ++i) {
        delete stepSettings[i];
        stepSettings[i] = nullptr;
    }
    stepCount = 0;
}

std::uint32_t measRegistry::saveEveryCarried(Carried& saved) const {
    try {
        saved.objects.clear();
        for (std::uint32_t i = 0; i < table.size(); ++i) {
            baseMeas* m = table.getAt(i);
            // An empty slot gives null. Measurements that carry nothing between records are left
            // out, so there is nothing to give back to them.
            if (m == nullptr || !m->carriesState()) continue;
            auto copy = std::make_unique<measCarried>();
            // Thrown to share the cleanup below: the caller gets either the state of all carrying
            // measurements or an empty list with an error.
            if (m->saveCarried(*copy) != 0) throw std::bad_alloc();
            saved.objects.emplace_back(m, std::move(copy));
        }
    } catch (const std::bad_alloc&) {
        saved.objects.clear();
        return measCode::kOutOfMemory;
    }
    return measCode::kSuccess;
}

void measRegistry::restoreEveryCarried(Carried& saved) {
    for (auto& [m, copy] : saved.objects) m->restoreCarried(*copy);
}

void measRegistry::link(std::uint32_t id, std::uint32_t providerId, std::int32_t role) {
    // Both ends must be filed, because a lookup of an unfiled id gives the fallback, and the
    // registry would then be linked as if it were the provider. A class absent from the table thus
    // costs its links but not the whole construction.
    if (status != 0 || !isFiled(id) || !isFiled(providerId)) return;
    find(id)->addDependency(role, find(providerId));
}

std::uint32_t measRegistry::clearStatistics(std::uint32_t id) {
    status = measCode::kSuccess;
    // Set when a measurement that was reset carries state over records. Resetting any other leaves
    // the cached results standing.
    bool carriedReset = false;
    if (id != measId::kAll) {
        baseMeas* m = find(id);
        m->resetStatistics();
        carriedReset = m->carriesState();
    } else {
        for (std::uint32_t i = 0; i < table.size(); ++i)
            if (baseMeas* m = table.getAt(i)) {
                m->resetStatistics();
                carriedReset = carriedReset || m->carriesState();
            }
    }
    // The accumulation starts again with the next record measured, the one in hand
    // included: results cached from before the clear (the chain's output, what reads the
    // histogram) would give back what was cleared.
    if (carriedReset) dropResults();
    return status;
}

// Works out the length of a result without computing it, by passing the sample count through
// outputLength of each step and then of the measurement.
std::uint32_t measRegistry::resultLength(baseMeas* measured) {
    // A carried measurement counts a record once, where the chain first reaches it; its
    // held result is what every later use gives. At most one entry per step.
    struct Held {
        baseMeas* object;
        std::uint32_t length;
    };
    // One entry for each possible step and one for the measurement asked for, so the array cannot
    // overflow.
    Held held[measId::kMaxSteps + 1];
    std::uint32_t heldCount = 0;
    const auto lengthAfter = [&](baseMeas* m, std::uint32_t n) {
        if (!m->carriesState()) return m->outputLength(n);
        for (std::uint32_t i = 0; i < heldCount; ++i)
            if (held[i].object == m) return held[i].length;
        const std::uint32_t length = m->outputLength(n);
        held[heldCount++] = {m, length};
        return length;
    };
    std::uint32_t n = input->count;
    // When the chain's result is valid, input already holds the processed waveform and the steps
    // must not be counted again.
    if (!preprocessor->isValid()) {
        // An earlier run replaced input by its output, so the count starts from the kept record.
        // If one step turned 1000 samples into 500, starting from input would send 500 through
        // that step a second time.
        if (rawHeld) n = raw.count;
        measSettings* const current = settings;
        for (std::uint32_t i = 0; i < stepCount; ++i) {
            settings = stepSettings[i];
            n = lengthAfter(steps.find(static_cast<std::int32_t>(i)), n);
        }
        // Put back before the last call, since the measurement itself goes by the current settings
        // and not by those of the last step.
        settings = current;
    }
    return lengthAfter(measured, n);
}

// Clears the flags directly, where invalidateAll goes through invalidate. The input check is
// dropped too, because the chain will write the input anew.
void measRegistry::dropResults() {
    inputChecked_ = false;
    forgetReads();
    for (std::uint32_t i = 0; i < table.size(); ++i)
        if (baseMeas* m = table.getAt(i)) m->valid = false;
}

// Called between steps, while the preprocessor is still computing, so its own flag is left alone.
// The list of reads stays as well: a reference channel read by an early step still counts for the
// final results.
void measRegistry::forgetResultsOfStepInput() {
    for (std::uint32_t i = 0; i < table.size(); ++i)
        if (baseMeas* m = table.getAt(i); m != nullptr && m != preprocessor) m->valid = false;
}

void measRegistry::noteRead(const measLib* library, std::uint64_t libraryRevision) {
    for (std::uint32_t i = 0; i < readCount; ++i)
        // The first read stands: one of another revision leaves it stale, and the next
        // use computes again.
        if (reads[i].library == library) return;
    // With no room to note another library, its changes could not be noticed. readsLost makes the
    // unchanged test fail instead, so results are computed again on the next use until the reads
    // are forgotten.
    if (readCount == measId::kMaxReads) {
        readsLost = true;
        return;
    }
    reads[readCount++] = {library, libraryRevision};
}

void measRegistry::forgetReads() {
    // Another library that read results here remembers the revision. If it read at 7 and this
    // makes it 8, its next unchangedSince(7) fails and it computes again.
    ++revision;
    readCount = 0;
    readsLost = false;
}

std::uint32_t measRegistry::checkInputFinite() {
    // The record is scanned once; the answer is kept until dropResults or invalidateAll clears the
    // flag.
    if (!inputChecked_) {
        // On the bits: a sample is NaN or infinite when its exponent field is all ones,
        // and adding one at the exponent's lowest bit carries into the sign bit only
        // then. AND, ADD and OR over the record without an early exit vectorise (a bad
        // record is the rare case); a comparison of doubles per sample does not.
        constexpr std::uint64_t kExponent = 0x7FF0000000000000ULL;
        constexpr std::uint64_t kExponentOne = 0x0010000000000000ULL;
        std::uint64_t carries = 0;
        const double* x = input->data;
        for (std::uint32_t i = 0; i < input->count; ++i) {
            std::uint64_t bits;
            // Copies the bits because reading a double through an integer pointer is undefined
            // behaviour.
            std::memcpy(&bits, &x[i], sizeof bits);
            // The mask removes the sign first, so negative samples do not count. For a NaN or
            // infinity 0x7FF0... + 0x0010... gives 0x8000..., with the top bit set; the largest
            // finite exponent 0x7FE0... gives only 0x7FF0....
            carries |= (bits & kExponent) + kExponentOne;
        }
        inputFinite_ = (carries >> 63) == 0;
        inputChecked_ = true;
    }
    return inputFinite_ ? measCode::kSuccess : measCode::kNonFiniteSample;
}

// Acts on kAll alone; any other value returns with nothing changed. The revision rises here as
// well, so libraries that read this one notice the change.
void measRegistry::invalidateAll(std::uint32_t which) {
    if (which != measId::kAll) return;
    inputChecked_ = false;
    forgetReads();
    for (std::uint32_t i = 0; i < table.size(); ++i)
        if (baseMeas* m = table.getAt(i)) m->invalidate();
}
