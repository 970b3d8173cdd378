/*
 * Finds a vertical range for each channel, a trigger and a timebase by acquiring and measuring the
 * live signals over and over. autoSetup picks the model's tables and locks the session; run then
 * sets a known baseline, searches the ranges, and hands the chosen trigger channel and its
 * peak-to-peak value to the timebase search. Where no periodic signal can be found, fixed settings
 * and a warning end the run. Product code, default impedance and settings are shared members that
 * autoSetup fills before any step reads them. Almost every step goes through StatusRule, so an
 * error leaves the run at once.
 */
#include "TarvexCommon/AutoSetup.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <thread>

#include "TarvexCommon/configureHelpers.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/scopeAttributes.h"
#include "qvK47ProductIds.h"
#include "support/errorCodes.h"

// Calls through the function tables: an empty entry is never called.
#define AUTOSETUP_MAIN(name, ...)                                                                  \
    (mainDriver.name##_isBound() ? mainDriver.name(__VA_ARGS__) : missing(#name))
// An unbound entry turns into the error status of missing, so AUTOSETUP_STEP ends the operation as
// it does for a failed call. The macro relies on iviEngine and missing being in scope, so it works
// only inside members of AutoSetup.
#define AUTOSETUP_IVI(name, ...)                                                                   \
    (iviEngine.name##_isBound() ? iviEngine.name(__VA_ARGS__) : missing(#name))
// A setting the run writes or resets, named to the driver's write-back
// first: a run refused later puts it back.
#define AUTOSETUP_SET(name, channel, id, ...)                                                      \
    (tarvexcommon::ConfigureWrites::remember(vi, channel, id),                                     \
     AUTOSETUP_MAIN(name, vi, channel, id, __VA_ARGS__))
// The comma operator runs remember to its end before the reset and yields the status of the reset.
// Swapping the two would let remember see the setting after it has changed.
#define AUTOSETUP_RESET(channel, id)                                                               \
    (tarvexcommon::ConfigureWrites::remember(vi, channel, id),                                     \
     AUTOSETUP_MAIN(Tarvex_ResetAttribute, vi, channel, id))
// One step under the status convention: an error ends the operation.
#define AUTOSETUP_STEP(expression)                                                                 \
    do {                                                                                           \
        if (!rule.add(expression))                                                                 \
            return rule.status();                                                                  \
    } while (0)

namespace tarvexautosetup {

using tarvexcommon::StatusRule;

namespace {

constexpr ViAttr kProductCode = 1100105;
constexpr ViAttr kRisNumAverages = 1150070;
constexpr ViAttr kRisMethod = 1150071;
constexpr ViAttr kMaxRealTimeSamplingRate = 1150073;
constexpr ViAttr kPointsDone = 1150082;
// Read by waitForAcquisition only when the minimum sample rate lies above the real-time maximum;
// otherwise the interval stays 0 and the estimate alone sets the sleep.
constexpr ViAttr kPollInterval = 1150100;
constexpr ViAttr kRisInAutoSetupEnable = 1150106;
constexpr ViAttr kEnableTimeInterleavedSampling = 1150128;
using tarvexcommon::TARVEX_ATTR_CHANNEL_ENABLED;
using tarvexcommon::TARVEX_ATTR_EXPORTED_REF_TRIGGER_OUTPUT_TERMINAL;
using tarvexcommon::TARVEX_ATTR_HORZ_MIN_NUM_PTS;
using tarvexcommon::TARVEX_ATTR_HORZ_NUM_RECORDS;
using tarvexcommon::TARVEX_ATTR_HORZ_RECORD_LENGTH;
using tarvexcommon::TARVEX_ATTR_HORZ_SAMPLE_RATE;
using tarvexcommon::TARVEX_ATTR_HORZ_TIME_PER_RECORD;
using tarvexcommon::TARVEX_ATTR_INPUT_IMPEDANCE;
using tarvexcommon::TARVEX_ATTR_MAX_INPUT_FREQUENCY;
using tarvexcommon::TARVEX_ATTR_MIN_SAMPLE_RATE;
using tarvexcommon::TARVEX_ATTR_PROBE_ATTENUATION;
using tarvexcommon::TARVEX_ATTR_SAMPLE_MODE;
using tarvexcommon::TARVEX_ATTR_VERTICAL_COUPLING;

// Makes the read with options deliver the default of the attribute, not its current value;
// autoSetup uses it to learn the default input impedance.
constexpr ViInt32 kDefaultValueOption = 2;
constexpr ViInt32 kVoltageMax = 6;
constexpr ViInt32 kVoltageMin = 7;
constexpr ViInt32 kSpectralFrequency = 1008;
constexpr ViInt32 kSpectralAmplitude = 1009;
constexpr ViInt32 kAllStatistics = 10000;
constexpr ViInt32 kSoftwareTriggerEdge = 2;
constexpr ViInt32 kRealTimeSampling = 0;
constexpr ViInt32 kAcquisitionComplete = 1;
// Compared for exact equality with the impedance the driver reports, so it must match that value
// to the last digit.
constexpr double kHighImpedance = 1000000.0;
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
// The one error of Tarvex_ConfigureClock that configureBaseline tolerates; any other error from
// that call ends the run.
constexpr ViStatus kClockConfigurationRefused = static_cast<ViStatus>(0xBFFA8BF3);
constexpr ViStatus kWarningNoPeriodicSignal = tarvexcommon::kWarningAutoSetupFallback;

// ---- model tables -------------------------------------------------------------

char kNoCommand[] = "";

// The table only points at the entries and does not own them: the array must outlive it and must
// not be reallocated. Each entry maps a value between its first two numbers to the third.
IviRangeTable coercedTable(IviRangeTableEntry* entries, ViString customInfo = VI_NULL) {
    return IviRangeTable{IVI_VAL_COERCED, VI_TRUE, VI_TRUE, customInfo, entries};
}

// One entry per value, bounds from the previous value (0 first); with
// openEnd, a last entry from the largest value up, coerced to it.
std::vector<IviRangeTableEntry> steps(const std::vector<double>& values, bool openEnd) {
    // Values must come in ascending order, since each one becomes the lower bound of the next
    // entry. {0.04, 0.1} gives 0 to 0.04 coerced to 0.04, then 0.04 to 0.1 coerced to 0.1, so a
    // value in between is rounded up.
    std::vector<IviRangeTableEntry> entries;
    double previous = 0.0;
    for (const double value : values) {
        entries.push_back({previous, value, value, VI_NULL, 0});
        previous = value;
    }
    // Without this entry a value above the largest step would match nothing. With the default
    // impedance ranges, 44 falls between 40 and 100000000 and comes back as 40.
    if (openEnd)
        entries.push_back({previous, 100000000.0, previous, VI_NULL, 0});
    // The engine finds the end of the array by this entry, so it has to stay last.
    entries.push_back(IVI_RANGE_TABLE_LAST_ENTRY);
    return entries;
}

// These entries are looked up by index only, never by value, which is why their bounds can all be
// the same number. What matters is the count: it must equal the number of entries in the range
// table that supplies the index.
std::vector<IviRangeTableEntry> flat(std::size_t count, double value) {
    std::vector<IviRangeTableEntry> entries(count,
                                            IviRangeTableEntry{value, value, value, VI_NULL, 0});
    entries.push_back(IVI_RANGE_TABLE_LAST_ENTRY);
    return entries;
}

std::vector<IviRangeTableEntry> sampleRateEntries(double maxRate) {
    // Divisors fall so that the rates rise, as steps requires. A maximum of 1000000000 gives
    // 20000, 50000, 100000 and so on up to 1000000000.
    static constexpr double kDivisors[] = {50000, 20000, 10000, 5000, 2000, 1000, 500, 200,
                                           100,   50,    20,    10,   5,    2,    1};
    std::vector<double> rates;
    for (const double divisor : kDivisors)
        rates.push_back(maxRate / divisor);
    // The table has no open end, so a rate above the maximum matches no entry; setupHorizontal
    // bounds the rate before it looks it up.
    return steps(rates, false);
}

// Each entry rounds to the length inside its bounds: 600 lies between 250 and 750 and becomes 500.
// The smallest and largest results, 50 and 2000, are the limits setupHorizontal reads back as
// minPoints and maxPoints.
IviRangeTableEntry kRecordLengthEntries[] = {
    {0, 75, 50, kNoCommand, 0},        {75, 150, 100, kNoCommand, 0},
    {150, 250, 200, kNoCommand, 0},    {250, 750, 500, kNoCommand, 0},
    {750, 1250, 1000, kNoCommand, 0},  {1250, 1750, 1500, kNoCommand, 0},
    {1750, 2250, 2000, kNoCommand, 0}, IVI_RANGE_TABLE_LAST_ENTRY};

// Members are initialised in the order they are declared, and that order is needed: the tables
// take the data pointers of the entry vectors, and the two settings take the addresses of the
// tables. The object points into itself, so a copy would still refer to the original; it is used
// only as the one static instance in modelTables.
struct ModelTables {
    std::vector<IviRangeTableEntry> defaultRangeEntries =
        steps({0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10, 20, 40}, true);
    std::vector<IviRangeTableEntry> otherRangeEntries =
        steps({0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10}, true);
    // Eleven factors for ten default ranges plus the open end, and nine below for eight ranges
    // plus the open end. searchRanges uses the index of a range entry to read the factor, so a
    // range added above needs a factor here too.
    std::vector<IviRangeTableEntry> defaultFactorEntries = flat(11, 0.05);
    std::vector<IviRangeTableEntry> otherFactorEntries = flat(9, 0.05);
    std::vector<IviRangeTableEntry> k47RateEntries = sampleRateEntries(1000000000.0);
    std::vector<IviRangeTableEntry> k48RateEntries = sampleRateEntries(3000000000.0);
    IviRangeTable defaultRanges = coercedTable(defaultRangeEntries.data());
    IviRangeTable otherRanges = coercedTable(otherRangeEntries.data());
    IviRangeTable defaultFactors = coercedTable(defaultFactorEntries.data());
    IviRangeTable otherFactors = coercedTable(otherFactorEntries.data());
    IviRangeTable k47Rates = coercedTable(k47RateEntries.data());
    IviRangeTable k48Rates = coercedTable(k48RateEntries.data());
    IviRangeTable recordLengths = coercedTable(kRecordLengthEntries, kNoCommand);
    AutoSetupModelSettings k47 = model(&k47Rates);
    AutoSetupModelSettings k48 = model(&k48Rates);

    // Called from the initialisers of k47 and k48, when every table whose address it takes has
    // been set up. The models differ only in the rate table; fields not assigned here keep the
    // defaults of AutoSetupModelSettings.
    AutoSetupModelSettings model(IviRangeTablePtr rates) {
        AutoSetupModelSettings m;
        m.defaultImpedanceRanges = &defaultRanges;
        m.otherImpedanceRanges = &otherRanges;
        m.sampleRates = rates;
        m.recordLengths = &recordLengths;
        m.defaultImpedanceSettleFactors = &defaultFactors;
        m.otherImpedanceSettleFactors = &otherFactors;
        return m;
    }
};

const ModelTables& modelTables() {
    // Built on the first call and kept until the program ends, so the pointers handed out through
    // modelSettings stay valid. If building throws, the language leaves the static uninitialised
    // and the next call tries again.
    static const ModelTables tables;
    return tables;
}

// Converting a double that does not fit the integer type is undefined behaviour, and the divisions
// by a sample rate can yield huge or infinite values. For ViInt32, 3000000000.0 becomes 2147483647
// and 12.9 becomes 12.
template <class T> T clampToInt(double value) {
    // Whole part, kept inside the integer type.
    const double low = static_cast<double>(std::numeric_limits<T>::min());
    // For a 64-bit type the maximum has no exact double and rounds up to the next power of two.
    // Testing with "less than" therefore sends that rounded value to the integer maximum and never
    // into the cast.
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    // Written as a negated comparison so that NaN, which fails every comparison, also lands here
    // and yields the minimum.
    if (!(value > low))
        return std::numeric_limits<T>::min();
    if (!(value < high))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

} // namespace

const AutoSetupModelSettings* modelSettings(ViInt32 productCode) noexcept {
    // The first use allocates the tables and may throw, which must not leave a noexcept function.
    // An unknown product code and a failed allocation both give a null pointer, and autoSetup
    // answers both with kInvalidValue.
    try {
        switch (productCode) {
        case QVK47_PRODUCT_ID_K47:
            return &modelTables().k47;
        case QVK47_PRODUCT_ID_K48:
        case QVK47_PRODUCT_ID_K49:
            return &modelTables().k48;
        default:
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

// Leaves productCode, defaultImpedance and settings to autoSetup, so the other steps must not be
// called on a fresh object.
AutoSetup::AutoSetup(ViSession vi, std::int32_t channelCount,
                     tarvex_wrapper::TarvexLibraryInterface& mainDriver,
                     ivi_wrapper::IVILibraryInterface& iviEngine) noexcept
    : vi(vi), mainDriver(mainDriver), iviEngine(iviEngine), channelCount(channelCount) {}

// Stores the status with the engine and hands it back unchanged, so a caller can write the error
// and its return in one line. Without the engine entry the status is still returned, only nothing
// is stored.
ViStatus AutoSetup::record(ViStatus status) {
    if (iviEngine.Ivi_SetErrorInfo_isBound())
        iviEngine.Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

ViStatus AutoSetup::missing(const char* function) {
    const ViStatus status = qverr::kErrorPlatformLoad;
    // Tests the entry by hand: going through AUTOSETUP_IVI would call missing again for the same
    // unbound entry and never end. The function name is stored along with the status, so the text
    // can tell which entry was absent.
    if (iviEngine.Ivi_SetErrorInfo_isBound())
        iviEngine.Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, function);
    return status;
}

ViStatus AutoSetup::autoSetup() {
    StatusRule rule;
    // The product code, the default impedance and the model are settled before the lock is taken,
    // so the early returns up to there have nothing to release.
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViInt32, vi, "", kProductCode, &productCode));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeWithOptionsViReal64, vi, VI_NULL,
                                  TARVEX_ATTR_INPUT_IMPEDANCE, kDefaultValueOption,
                                  &defaultImpedance));
    const AutoSetupModelSettings* model = modelSettings(productCode);
    if (!model)
        return kInvalidValue;
    // Copies the settings but not the tables: the pointers inside still lead to the static
    // ModelTables object.
    settings = *model;
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_LockSession, vi, VI_NULL));
    // The result is held and not passed to AUTOSETUP_STEP, because that would return with the
    // session still locked. Since run is a method of its own, each of its early returns passes
    // through the unlock below.
    const ViStatus result = run();
    AUTOSETUP_MAIN(Tarvex_UnlockSession, vi, VI_NULL);
    rule.add(result);
    return rule.status();
}

ViStatus AutoSetup::run() {
    StatusRule rule;
    // Stops an acquisition that may still be running before its settings are changed.
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_Abort, vi));
    std::vector<double> probes;
    std::vector<double> peakToPeak;
    try {
        probes.assign(static_cast<std::size_t>(channelCount), 0.0);
        peakToPeak.assign(static_cast<std::size_t>(channelCount), 0.0);
    } catch (const std::bad_alloc&) {
        return record(tarvexcommon::kErrorOutOfMemory);
    }
    ChannelName channel;
    // Channel names count from 1 and the vectors from 0. The attenuations are read before anything
    // is configured, because setupVertical writes them back with every range it tries.
    for (ViInt32 c = 1; c <= channelCount; ++c) {
        AUTOSETUP_STEP(getChannelName(c, channel));
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, channel.data(),
                                      TARVEX_ATTR_PROBE_ATTENUATION, &probes[c - 1]));
    }
    AUTOSETUP_STEP(configureBaseline());
    AUTOSETUP_STEP(resetHorizontalAttributes());
    ViInt32 triggerChannel = -1;
    ViReal64 triggerLevel = 0.0;
    // The do-while form of AUTOSETUP_STEP makes each call a single statement, so this if and else
    // pair up without braces.
    if (settings.impedanceDriven)
        AUTOSETUP_STEP(
            setupVerticalWithImpedanceRetry(triggerChannel, triggerLevel, peakToPeak, probes));
    else
        AUTOSETUP_STEP(setupVertical(triggerChannel, triggerLevel, peakToPeak, probes));
    // Needs the results of the vertical step: the trigger channel (-1 for none), its level and the
    // peak-to-peak values.
    AUTOSETUP_STEP(setupHorizontal(triggerChannel, peakToPeak, triggerLevel));
    // Comes last so that the statistics are cleared after the measurements the search itself has
    // fetched.
    for (ViInt32 c = channelCount; c >= 1; --c) {
        AUTOSETUP_STEP(getChannelName(c, channel));
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ClearWaveformMeasurementStats, vi, channel.data(),
                                      kAllStatistics));
    }
    return rule.status();
}

// Polls until the acquisition is complete or targetPoints points are done. Running out of time is
// not an error here: the status stays good and complete stays false, and the caller decides what
// that means. A timeout of 0 returns without asking for the acquisition status; -1 waits without
// limit, sleeping 1 ms between polls.
ViStatus AutoSetup::waitForAcquisition(ViInt32 timeoutMs, bool& complete, ViReal64 targetPoints) {
    StatusRule rule;
    complete = false;
    ViInt64 minPoints = 0;
    ViReal64 minRate = 0.0;
    ViReal64 maxRealTime = 0.0;
    ViInt32 pollInterval = 0;
    ViInt64 records = 0;
    // The point counts are 64-bit attributes.
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViInt64, vi, VI_NULL,
                                  TARVEX_ATTR_HORZ_MIN_NUM_PTS, &minPoints));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, VI_NULL,
                                  TARVEX_ATTR_MIN_SAMPLE_RATE, &minRate));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, VI_NULL,
                                  kMaxRealTimeSamplingRate, &maxRealTime));
    // Asks for the poll interval only when the minimum rate is beyond what real-time sampling
    // reaches.
    if (minRate > maxRealTime)
        AUTOSETUP_STEP(
            AUTOSETUP_MAIN(Tarvex_GetAttributeViInt32, vi, VI_NULL, kPollInterval, &pollInterval));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViInt64, vi, VI_NULL,
                                  TARVEX_ATTR_HORZ_NUM_RECORDS, &records));
    if (timeoutMs == 0)
        return rule.status();

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    ViInt32 status = 0;
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_AcquisitionStatus, vi, &status));
    // With a target of 0 the test in the loop would hold before a single point had arrived, so at
    // least one point is asked for.
    if (targetPoints == 0.0)
        targetPoints = 1.0;
    if (status == kAcquisitionComplete) {
        complete = true;
        return rule.status();
    }
    ViReal64 pointsDone = 0.0;
    AUTOSETUP_STEP(
        AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, VI_NULL, kPointsDone, &pointsDone));
    std::int64_t elapsed = 0;
    for (;;) {
        // Completion is tested before the timeout, so an acquisition that finishes during the last
        // sleep still counts as complete.
        if (status == kAcquisitionComplete || pointsDone >= targetPoints) {
            complete = true;
            return rule.status();
        }
        if (timeoutMs != -1 && elapsed >= timeoutMs)
            return rule.status();
        // About 90 percent of the time the missing points need, in milliseconds. With a target of
        // 150, none done, one record of 150 minimum points and a rate of 10000, it is 300 / 10000
        // * 1000 * 0.9, about 27 ms. The clamp covers a rate of 0, where the division has no
        // finite result.
        const std::int64_t estimate = clampToInt<std::int64_t>(
            (targetPoints - pointsDone + static_cast<double>(records * minPoints)) / minRate *
            1000.0 * 0.9);
        std::int64_t sleepMs = 1;
        if (timeoutMs != -1) {
            // When less time remains than the estimate, the sleep is cut to what remains, so the
            // final poll falls at the timeout.
            const std::int64_t remaining = timeoutMs - elapsed;
            sleepMs =
                remaining < estimate ? remaining : std::max<std::int64_t>(estimate, pollInterval);
        }
        // Never a pass without sleeping: at least 1 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<std::int64_t>(sleepMs, 1)));
        elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_AcquisitionStatus, vi, &status));
        AUTOSETUP_STEP(
            AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, VI_NULL, kPointsDone, &pointsDone));
    }
}

ViStatus AutoSetup::configureBaseline() {
    StatusRule rule;
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureAcquisition, vi, 0));
    AUTOSETUP_STEP(AUTOSETUP_SET(Tarvex_SetAttributeViString, VI_NULL,
                                 TARVEX_ATTR_EXPORTED_REF_TRIGGER_OUTPUT_TERMINAL,
                                 "VAL_NO_SOURCE"));
    // The result is kept outside the step macro because one error is acceptable here. For that one
    // the engine's stored error is cleared as well, or it would outlive a run that goes on
    // successfully.
    const ViStatus clock = AUTOSETUP_MAIN(Tarvex_ConfigureClock, vi, "VAL_NO_SOURCE",
                                          "VAL_NO_SOURCE", "VAL_NO_SOURCE", VI_FALSE);
    if (clock == kClockConfigurationRefused)
        AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_ClearErrorInfo, vi));
    else
        AUTOSETUP_STEP(clock);
    // The range search relies on this: it never sets a trigger itself, and its acquisitions have
    // to finish even on channels that carry no signal.
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureTriggerImmediate, vi));
    AUTOSETUP_STEP(AUTOSETUP_RESET(VI_NULL, TARVEX_ATTR_HORZ_NUM_RECORDS));
    // Each acquisition of the search takes a single record. The reset before it and this write
    // both go through the write-back, so a refused run restores the count the user had.
    AUTOSETUP_STEP(AUTOSETUP_SET(Tarvex_SetAttributeViInt64, VI_NULL, TARVEX_ATTR_HORZ_NUM_RECORDS,
                                 ViInt64{1}));
    return rule.status();
}

// Finishes an acquisition whose trigger never came, by sending a software edge and waiting again.
// Outside real-time sampling it only aborts and reports success, leaving the caller without a
// completed record but free to configure the next one.
ViStatus AutoSetup::acquireWithSoftwareTrigger(ViReal64 targetPoints) {
    StatusRule rule;
    ViInt32 mode = 0;
    AUTOSETUP_STEP(
        AUTOSETUP_MAIN(Tarvex_GetAttributeViInt32, vi, VI_NULL, TARVEX_ATTR_SAMPLE_MODE, &mode));
    if (mode != kRealTimeSampling) {
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_Abort, vi));
        return rule.status();
    }
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_SendSoftwareTriggerEdge, vi, kSoftwareTriggerEdge));
    ViReal64 rate = 0.0;
    ViInt64 length = 0;
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, VI_NULL,
                                  TARVEX_ATTR_HORZ_SAMPLE_RATE, &rate));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViInt64, vi, VI_NULL,
                                  TARVEX_ATTR_HORZ_RECORD_LENGTH, &length));
    const ViInt32 timeout =
        std::max<ViInt32>(5000, clampToInt<ViInt32>(10.0 * static_cast<double>(length) / rate));
    bool complete = false;
    const ViStatus waited = waitForAcquisition(timeout, complete, targetPoints);
    // Stores the status with the engine only for an error or for the first warning, so a later
    // warning does not replace the text of one this operation already holds.
    if (waited < 0 || (waited > 0 && rule.status() == 0))
        record(waited);
    AUTOSETUP_STEP(waited);
    // After a forced trigger there is nothing further to try, so running out of time is an error
    // here, unlike in waitForAcquisition.
    if (!complete)
        return record(tarvexcommon::kErrorMaxTimeExceeded);
    return rule.status();
}

// Clears limits left by the user that could restrict the rates and lengths the search tries. The
// model's flags decide which attributes are reset; the maximum input frequency is reset for every
// model and later written for each channel by setupVertical.
ViStatus AutoSetup::resetHorizontalAttributes() {
    StatusRule rule;
    if (settings.resetMinSampleRate)
        AUTOSETUP_STEP(AUTOSETUP_RESET("", TARVEX_ATTR_MIN_SAMPLE_RATE));
    if (settings.resetMinNumPoints)
        AUTOSETUP_STEP(AUTOSETUP_RESET("", TARVEX_ATTR_HORZ_MIN_NUM_PTS));
    if (settings.resetTimePerRecord)
        AUTOSETUP_STEP(AUTOSETUP_RESET("", TARVEX_ATTR_HORZ_TIME_PER_RECORD));
    AUTOSETUP_STEP(AUTOSETUP_RESET("", TARVEX_ATTR_MAX_INPUT_FREQUENCY));
    if (settings.resetTimeInterleavedSampling)
        AUTOSETUP_STEP(AUTOSETUP_RESET("", kEnableTimeInterleavedSampling));
    return rule.status();
}

// Models that do not allow an edge trigger get the immediate one, and source and level are then
// ignored.
ViStatus AutoSetup::configureTrigger(ViConstString source, ViReal64 level) {
    if (settings.edgeTriggerAllowed)
        return AUTOSETUP_MAIN(Tarvex_ConfigureTriggerEdge, vi, source, level, 1, 1, 0.0, 0.0);
    return AUTOSETUP_MAIN(Tarvex_ConfigureTriggerImmediate, vi);
}

// Asks for the size first, with a buffer size of 0, and then for the name. A positive answer from
// the first call is a size and not a warning, so it must not go through StatusRule. The index
// counts from 1.
ViStatus AutoSetup::getChannelName(ViInt32 index, ChannelName& buffer) {
    ViChar none[1] = "";
    const ViStatus size = AUTOSETUP_MAIN(Tarvex_GetChannelName, vi, index, 0, none);
    if (size < 0)
        return size;
    try {
        // At least one character is kept, so buffer.data() is a usable terminated string even when
        // the size comes back as 0.
        buffer.resize(static_cast<std::size_t>(std::max<ViStatus>(size, 1)), '\0');
    } catch (const std::bad_alloc&) {
        return record(qverr::kErrorPlatformOutOfMemory);
    }
    return AUTOSETUP_MAIN(Tarvex_GetChannelName, vi, index, size, buffer.data());
}

// Keeps the user's impedance, coupling and enabled state, and picks the tables by comparing the
// impedance with the model's default. A model without tables for another impedance ends with an
// internal error, so setupVertical never looks up a null range table from here.
ViStatus AutoSetup::readChannelSettings(std::vector<AutoSetupChannel>& channels) {
    StatusRule rule;
    ChannelName channel;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        AutoSetupChannel& r = channels[i];
        AUTOSETUP_STEP(getChannelName(static_cast<ViInt32>(i + 1), channel));
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, channel.data(),
                                      TARVEX_ATTR_INPUT_IMPEDANCE, &r.impedance));
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViInt32, vi, channel.data(),
                                      TARVEX_ATTR_VERTICAL_COUPLING, &r.coupling));
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViBoolean, vi, channel.data(),
                                      TARVEX_ATTR_CHANNEL_ENABLED, &r.enabled));
        if (r.impedance != defaultImpedance) {
            if (!settings.otherImpedanceRanges || !settings.otherImpedanceSettleFactors)
                return record(tarvexcommon::kErrorInternal);
            r.rangeTable = settings.otherImpedanceRanges;
            r.factorTable = settings.otherImpedanceSettleFactors;
        } else {
            r.rangeTable = settings.defaultImpedanceRanges;
            r.factorTable = settings.defaultImpedanceSettleFactors;
        }
    }
    return rule.status();
}

// The counterpart for impedance-driven models: coupling is derived from the impedance and not read
// from the channel, so a coupling the user chose is replaced. The enabled state is not read either
// and keeps the initial value of AutoSetupChannel.
ViStatus AutoSetup::readChannelImpedances(std::vector<AutoSetupChannel>& channels) {
    StatusRule rule;
    ChannelName channel;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        AutoSetupChannel& r = channels[i];
        AUTOSETUP_STEP(getChannelName(static_cast<ViInt32>(i + 1), channel));
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, channel.data(),
                                      TARVEX_ATTR_INPUT_IMPEDANCE, &r.impedance));
        const bool high = r.impedance == kHighImpedance;
        r.rangeTable = high ? settings.otherImpedanceRanges : settings.defaultImpedanceRanges;
        r.factorTable =
            high ? settings.otherImpedanceSettleFactors : settings.defaultImpedanceSettleFactors;
        r.coupling = high ? 0 : 1;
    }
    return rule.status();
}

// Starts each channel at its widest range, lets searchRanges narrow it, then writes the final
// coerced ranges and picks the trigger channel. peakToPeak and probes must hold one element per
// channel; run sizes them so.
ViStatus AutoSetup::setupVertical(ViInt32& triggerChannel, ViReal64& triggerLevel,
                                  std::vector<double>& peakToPeak,
                                  const std::vector<double>& probes) {
    StatusRule rule;
    std::vector<AutoSetupChannel> channels;
    try {
        channels.assign(static_cast<std::size_t>(channelCount), AutoSetupChannel{});
    } catch (const std::bad_alloc&) {
        return record(tarvexcommon::kErrorOutOfMemory);
    }
    AUTOSETUP_STEP(settings.impedanceDriven ? readChannelImpedances(channels)
                                            : readChannelSettings(channels));
    ViBoolean ris = VI_FALSE;
    AUTOSETUP_STEP(
        AUTOSETUP_MAIN(Tarvex_GetAttributeViBoolean, vi, VI_NULL, kRisInAutoSetupEnable, &ris));

    ChannelName channel;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        AutoSetupChannel& r = channels[i];
        AUTOSETUP_STEP(getChannelName(static_cast<ViInt32>(i + 1), channel));
        ViInt32 n = 0;
        ViReal64 low = 0.0;
        ViReal64 high = 0.0;
        AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetRangeTableNumEntries, r.rangeTable, &n));
        AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViReal64EntryFromIndex, 0, r.rangeTable, VI_NULL,
                                     VI_NULL, &low, VI_NULL, VI_NULL));
        AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViReal64EntryFromIndex, n - 1, r.rangeTable, VI_NULL,
                                     VI_NULL, &high, VI_NULL, VI_NULL));
        // The tables hold ranges at the input, the driver takes ranges at the probe tip. With an
        // attenuation of 10 and the default table, whose ends are 0.04 and 40, the limits become
        // 0.4 and 400.
        r.probeAttenuation = probes[i];
        r.maxRange = r.probeAttenuation * high;
        r.minRange = r.probeAttenuation * low;
        r.range = r.maxRange;
        // A disabled channel is switched on so that it takes part in the search. Unless it is at
        // high impedance, its impedance goes back to the default, and both tables have to change
        // with it.
        if (!r.enabled) {
            if (r.impedance != kHighImpedance) {
                AUTOSETUP_STEP(AUTOSETUP_RESET(channel.data(), TARVEX_ATTR_INPUT_IMPEDANCE));
                r.impedance = defaultImpedance;
                r.rangeTable = settings.defaultImpedanceRanges;
                r.factorTable = settings.defaultImpedanceSettleFactors;
            }
            r.enabled = VI_TRUE;
        }
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureVertical, vi, channel.data(), r.range, 0.0,
                                      r.coupling, r.probeAttenuation, r.enabled));
        AUTOSETUP_STEP(AUTOSETUP_SET(Tarvex_SetAttributeViReal64, channel.data(),
                                     TARVEX_ATTR_MAX_INPUT_FREQUENCY, ris ? -1.0 : 0.0));
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ClearWaveformProcessing, vi, channel.data()));
        r.settled = VI_FALSE;
    }
    // One pause for all channels, after the last of them was reconfigured and before the first
    // acquisition measures them.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    AUTOSETUP_STEP(searchRanges(channels, ris != VI_FALSE));

    // Channels without a signal take the range of the first one with a signal.
    const auto firstSignal = std::find_if(channels.begin(), channels.end(),
                                          [](const AutoSetupChannel& r) { return r.signalFound; });
    // If no channel has a signal, all of them stay at the maximum range that searchRanges gave
    // them.
    if (firstSignal != channels.end()) {
        for (AutoSetupChannel& r : channels)
            if (!r.signalFound)
                r.range = firstSignal->range;
    }
    for (std::size_t j = 0; j < channels.size(); ++j) {
        AutoSetupChannel& r = channels[j];
        peakToPeak[j] = r.maximum - r.minimum;
        AUTOSETUP_STEP(getChannelName(static_cast<ViInt32>(j + 1), channel));
        ViReal64 coerced = 0.0;
        // The division takes the range back to the input side, where the table applies. An
        // attenuation of 10 and a range of 11 look up 1.1, which the table raises to 2, so the
        // channel is set to 20.
        AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViReal64EntryFromValue, r.range / r.probeAttenuation,
                                     r.rangeTable, VI_NULL, VI_NULL, &coerced, VI_NULL, VI_NULL,
                                     VI_NULL));
        r.range = coerced * r.probeAttenuation;
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureVertical, vi, channel.data(), r.range, 0.0,
                                      r.coupling, r.probeAttenuation, r.enabled));
    }
    triggerChannel = -1;
    // Runs from the last channel to the first, so the lowest channel that qualifies wins. It needs
    // a swing of at least a tenth of the final range: from -0.3 to 0.5 is 0.8, enough on a range
    // of 2, and the trigger level becomes 0.1. The index counts from 0, so setupHorizontal adds 1
    // for the name.
    for (std::size_t j = channels.size(); j-- > 0;) {
        AutoSetupChannel& r = channels[j];
        if (r.signalFound && r.maximum - r.minimum >= 0.1 * r.range) {
            r.triggerLevel = (r.maximum + r.minimum) / 2.0;
            triggerChannel = static_cast<ViInt32>(j);
        }
    }
    if (triggerChannel >= 0)
        triggerLevel = channels[static_cast<std::size_t>(triggerChannel)].triggerLevel;
    return rule.status();
}

// Narrows the range of each unsettled channel by a factor of 20 per pass until its signal fills
// enough of it or the range nears the model's minimum. As each pass settles or shrinks every open
// channel, the loop ends for any positive minimum range.
ViStatus AutoSetup::searchRanges(std::vector<AutoSetupChannel>& channels, bool ris) {
    struct Timing {
        ViReal64 rate;
        ViInt32 points;
    };
    // All three records last 15 ms (150 / 10000, 165 / 11000 and 165000 / 11000000). Sampling the
    // same span at different rates makes it less likely that a signal in step with one rate hides
    // its peaks in all of them.
    static constexpr Timing kTimings[] = {{10000.0, 150}, {11000.0, 165}, {11000000.0, 165000}};
    StatusRule rule;
    ChannelName channel;
    for (;;) {
        for (std::size_t i = 0; i < channels.size(); ++i) {
            // Settled channels keep the hardware range they were measured on; their final range is
            // written by setupVertical after the search.
            const AutoSetupChannel& r = channels[i];
            if (r.settled)
                continue;
            AUTOSETUP_STEP(getChannelName(static_cast<ViInt32>(i + 1), channel));
            AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureVertical, vi, channel.data(), r.range,
                                          0.0, r.coupling, r.probeAttenuation, r.enabled));
        }
        bool first = true;
        for (const Timing& timing : kTimings) {
            AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureHorizontalTiming, vi, timing.rate,
                                          timing.points, 0.0, 1, ris ? VI_FALSE : VI_TRUE));
            AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_InitiateAcquisition, vi));
            bool complete = false;
            const ViStatus waited = waitForAcquisition(2000, complete, timing.points);
            if (waited < 0 || (waited > 0 && rule.status() == 0))
                record(waited);
            AUTOSETUP_STEP(waited);
            if (!complete)
                return record(tarvexcommon::kErrorMaxTimeExceeded);
            for (std::size_t i = 0; i < channels.size(); ++i) {
                AutoSetupChannel& r = channels[i];
                if (r.settled)
                    continue;
                AUTOSETUP_STEP(getChannelName(static_cast<ViInt32>(i + 1), channel));
                ViReal64 low = 0.0;
                ViReal64 high = 0.0;
                AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_FetchMeasurement, vi, channel.data(), 2.0,
                                              kVoltageMin, &low));
                AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_FetchMeasurement, vi, channel.data(), 2.0,
                                              kVoltageMax, &high));
                // The first timing of a pass overwrites the extremes of the previous pass, which
                // were measured on a wider range; the other two only widen them.
                r.minimum = first ? low : std::min(r.minimum, low);
                r.maximum = first ? high : std::max(r.maximum, high);
            }
            first = false;
        }
        // Tested before channels are judged, so after the last channel settles one more pass
        // acquires, without fetching, and then returns here.
        if (std::all_of(channels.begin(), channels.end(),
                        [](const AutoSetupChannel& r) { return r.settled; }))
            return rule.status();
        for (AutoSetupChannel& r : channels) {
            if (r.settled)
                continue;
            // The smallest range centred on zero that holds both extremes: from -0.3 to 0.5 gives
            // 1.0, not 0.8, because the ranges are set with an offset of 0.
            const double peak = 2.0 * std::max(std::fabs(r.minimum), std::fabs(r.maximum));
            ViInt32 entry = 0;
            ViReal64 factor = 0.0;
            AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViReal64EntryFromValue, peak, r.rangeTable, VI_NULL,
                                         VI_NULL, VI_NULL, &entry, VI_NULL, VI_NULL));
            AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViReal64EntryFromIndex, entry, r.factorTable,
                                         VI_NULL, VI_NULL, &factor, VI_NULL, VI_NULL));
            // With a peak of 1.0, a range of 40 and a factor of 0.05, the limit is 2.0 and the
            // range drops to 2. On the next pass the limit is 0.1, so the channel settles with a
            // range of 1.1, leaving 10 percent of headroom.
            if (peak >= factor * r.range) {
                r.settled = r.signalFound = VI_TRUE;
                r.triggerLevel = (r.maximum + r.minimum) / 2.0;
                r.range = 1.1 * peak;
            } else if (r.minRange > 0.05 * r.range) {
                // No signal even near the smallest range. A quiet channel with a minimum of 0.04
                // goes from 40 to 2 to 0.1; the next step would be 0.005, so it gives up here and
                // returns to its widest range.
                r.settled = VI_TRUE;
                r.signalFound = VI_FALSE;
                r.triggerLevel = 0.0;
                r.range = r.maxRange;
            } else {
                r.range = 0.05 * r.range;
            }
        }
    }
}

ViStatus AutoSetup::setupVerticalWithImpedanceRetry(ViInt32& triggerChannel, ViReal64& triggerLevel,
                                                    std::vector<double>& peakToPeak,
                                                    const std::vector<double>& probes) {
    StatusRule rule;
    AUTOSETUP_STEP(setupVertical(triggerChannel, triggerLevel, peakToPeak, probes));
    // The retry at high impedance belongs to models outside this family: the
    // answers are read and not acted on.
    ChannelName channel;
    // Although the answers are unused, a failing read still ends the run, because it passes
    // through the step macro.
    for (ViInt32 c = 1; c <= channelCount; ++c) {
        ViBoolean setByUser = VI_FALSE;
        AUTOSETUP_STEP(getChannelName(c, channel));
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_AttributeWasSetByUser, vi, channel.data(),
                                      TARVEX_ATTR_PROBE_ATTENUATION, &setByUser));
    }
    return rule.status();
}

// Searches the signal's frequency on the trigger channel from the fastest rate downwards, then
// sets a record of a few periods with an edge trigger. It expects triggerChannel to be -1 or a
// valid index into peakToPeak.
ViStatus AutoSetup::setupHorizontal(ViInt32 triggerChannel, const std::vector<double>& peakToPeak,
                                    ViReal64 triggerLevel) {
    StatusRule rule;
    ViBoolean ris = VI_FALSE;
    ViReal64 maxRealTime = 0.0;
    AUTOSETUP_STEP(
        AUTOSETUP_MAIN(Tarvex_GetAttributeViBoolean, vi, VI_NULL, kRisInAutoSetupEnable, &ris));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_GetAttributeViReal64, vi, VI_NULL,
                                  kMaxRealTimeSamplingRate, &maxRealTime));
    ViInt32 rates = 0;
    ViInt32 lengths = 0;
    ViReal64 minRate = 0.0;
    ViReal64 maxRate = 0.0;
    ViInt32 minPoints = 0;
    ViInt32 maxPoints = 0;
    AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetRangeTableNumEntries, settings.sampleRates, &rates));
    AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetRangeTableNumEntries, settings.recordLengths, &lengths));
    AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViReal64EntryFromIndex, 0, settings.sampleRates, VI_NULL,
                                 VI_NULL, &minRate, VI_NULL, VI_NULL));
    AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViReal64EntryFromIndex, rates - 1, settings.sampleRates,
                                 VI_NULL, VI_NULL, &maxRate, VI_NULL, VI_NULL));
    AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViInt32EntryFromIndex, 0, settings.recordLengths, VI_NULL,
                                 VI_NULL, &minPoints, VI_NULL, VI_NULL));
    AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViInt32EntryFromIndex, lengths - 1, settings.recordLengths,
                                 VI_NULL, VI_NULL, &maxPoints, VI_NULL, VI_NULL));
    if (ris) {
        AUTOSETUP_STEP(AUTOSETUP_SET(Tarvex_SetAttributeViInt32, VI_NULL, kRisNumAverages, 4));
        AUTOSETUP_STEP(AUTOSETUP_SET(Tarvex_SetAttributeViInt32, VI_NULL, kRisMethod, 1));
    } else {
        // Without the RIS setting the search stays within real time, so the top rate comes from
        // the device and not from the model's table.
        maxRate = maxRealTime;
    }
    constexpr ViReal64 kRefPosition = 50.0;
    // Without a trigger channel there is nothing to measure, so the search is skipped. The
    // warnings collected so far travel along in the status.
    if (triggerChannel == -1)
        return fallback(rule.status(), maxRealTime);

    ChannelName channel;
    AUTOSETUP_STEP(getChannelName(triggerChannel + 1, channel));
    ViInt32 points = 16384;
    ViReal64 rate = maxRate;
    ViReal64 bestAmplitude = 0.0;
    ViReal64 bestFrequency = 0.0;
    ViReal64 frequency = 0.0;
    const ViBoolean enforceRealTime = ris ? VI_FALSE : VI_TRUE;
    const double pp = peakToPeak[static_cast<std::size_t>(triggerChannel)];
    // Returns milliseconds: five record times plus one second in real time, 400 record times plus
    // five seconds above it. 16384 points at 10000000 per second last about 1.6 ms and get 1008
    // ms.
    auto timeoutFor = [&](ViReal64 atRate, ViInt32 atPoints) {
        const double recordTime = atPoints / atRate;
        return atRate > maxRealTime ? clampToInt<ViInt32>(recordTime * 1000 * 5 * 4 * 20 + 5000)
                                    : clampToInt<ViInt32>(recordTime * 1000 * 5 + 1000);
    };
    auto waitRecorded = [&](ViInt32 timeout, bool& complete, ViReal64 target) {
        const ViStatus waited = waitForAcquisition(timeout, complete, target);
        if (waited < 0 || (waited > 0 && rule.status() == 0))
            record(waited);
        return waited;
    };

    // Passes within real time use the trigger already in place: the immediate one of
    // configureBaseline, or the one set by an earlier, faster pass. Only passes above real time
    // configure it here.
    for (;;) {
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureHorizontalTiming, vi, rate, points,
                                      kRefPosition, 1, enforceRealTime));
        if (rate > maxRealTime)
            AUTOSETUP_STEP(configureTrigger(channel.data(), triggerLevel));
        const ViInt32 timeout = timeoutFor(rate, points);
        AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_InitiateAcquisition, vi));
        bool complete = false;
        AUTOSETUP_STEP(waitRecorded(timeout, complete, points));
        ViReal64 amplitude = 0.0;
        frequency = 0.0;
        if (complete) {
            AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_FetchMeasurement, vi, channel.data(), 2.0,
                                          kSpectralFrequency, &frequency));
            AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_FetchMeasurement, vi, channel.data(), 2.0,
                                          kSpectralAmplitude, &amplitude));
        } else {
            // Ends the pending acquisition before the next pass reconfigures the timing. Amplitude
            // and frequency stay 0, so this pass cannot be taken as a match.
            AUTOSETUP_STEP(acquireWithSoftwareTrigger(points));
        }
        // Accepts a tone with at least a fifth of the peak-to-peak value and 1.5 periods or more
        // in the record. At 10000000 samples per second and 16384 points the lowest accepted
        // frequency is about 916, so a 10000 Hz signal, refused at 1000000000 (limit about 91553),
        // passes here.
        if (amplitude >= 0.2 * pp && frequency >= 1.5 * rate / points) {
            rate = 1000.0 * frequency * 0.25;
            break;
        }
        // A slower pass replaces the best one only with more than twice its amplitude, so among
        // similar results the fastest rate is kept.
        if (amplitude > 2.0 * bestAmplitude) {
            bestAmplitude = amplitude;
            bestFrequency = frequency;
        }
        // From 1000000000 with a minimum of 20000 the passes run at 1000000000, 10000000 and
        // 100000; the next value, 1000, ends the search.
        rate *= 0.01;
        if (rate >= minRate)
            continue;
        // No pass met both conditions. The strongest tone is still used if it reaches a twentieth
        // of the peak-to-peak value; below that the signal counts as not periodic.
        if (0.05 * pp > bestAmplitude)
            return fallback(rule.status(), maxRealTime);
        frequency = bestFrequency;
        rate = 1000.0 * bestFrequency * 0.25;
        break;
    }

    // Four periods at 250 samples per period, within the model's tables.
    frequency = std::max(frequency, 1.0);
    // The lookup that follows needs a rate inside the table. For 10000 Hz the wanted 2500000 is
    // raised by the table of the 1000000000 model to 5000000.
    rate = std::min(std::max(rate, minRate), maxRate);
    AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViReal64EntryFromValue, rate, settings.sampleRates, VI_NULL,
                                 VI_NULL, &rate, VI_NULL, VI_NULL, VI_NULL));
    // Uses the coerced rate, so the record still spans four periods: 4 * 5000000 / 10000 is 2000
    // points. The frequency was raised to at least 1 above, which keeps the division finite.
    points = std::clamp(clampToInt<ViInt32>(4.0 * rate / frequency), minPoints, maxPoints);
    AUTOSETUP_STEP(AUTOSETUP_IVI(Ivi_GetViInt32EntryFromValue, points, settings.recordLengths,
                                 VI_NULL, VI_NULL, &points, VI_NULL, VI_NULL, VI_NULL));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureHorizontalTiming, vi, rate, points, kRefPosition,
                                  1, enforceRealTime));
    // The trigger has to be in place before the acquisition starts, since this last one checks
    // that the edge level really fires on the signal.
    AUTOSETUP_STEP(configureTrigger(channel.data(), triggerLevel));
    const ViInt32 timeout = timeoutFor(rate, points);
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_InitiateAcquisition, vi));
    bool complete = false;
    AUTOSETUP_STEP(waitRecorded(timeout, complete, points));
    if (complete) {
        AUTOSETUP_STEP(configureTrigger(channel.data(), triggerLevel));
        return rule.status();
    }
    // The edge never fired. The acquisition is finished by software and the immediate trigger
    // replaces the edge, so the user is not left with a setup that waits forever.
    AUTOSETUP_STEP(acquireWithSoftwareTrigger(points));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureTriggerImmediate, vi));
    if (rate > maxRealTime)
        return fallback(rule.status(), maxRealTime);
    return rule.status();
}

// Sets 1000 points at the real-time maximum with an immediate trigger and switches every channel
// on. retained carries the caller's earlier warnings, which would be lost with its StatusRule.
ViStatus AutoSetup::fallback(ViStatus retained, ViReal64 maxRealTime) {
    StatusRule rule;
    rule.add(retained);
    AUTOSETUP_STEP(
        AUTOSETUP_MAIN(Tarvex_ConfigureHorizontalTiming, vi, maxRealTime, 1000, 50.0, 1, VI_TRUE));
    AUTOSETUP_STEP(AUTOSETUP_MAIN(Tarvex_ConfigureTriggerImmediate, vi));
    ChannelName channel;
    for (ViInt32 c = channelCount; c >= 1; --c) {
        AUTOSETUP_STEP(getChannelName(c, channel));
        AUTOSETUP_STEP(AUTOSETUP_SET(Tarvex_SetAttributeViBoolean, channel.data(),
                                     TARVEX_ATTR_CHANNEL_ENABLED, VI_TRUE));
    }
    // Only one status can be returned, and a warning met earlier takes precedence over the one for
    // a missing periodic signal.
    if (rule.status() > 0)
        return rule.status();
    return record(kWarningNoPeriodicSignal);
}

} // namespace tarvexautosetup
