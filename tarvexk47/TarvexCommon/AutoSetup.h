// Automatic setup: configures a session for the signals on its inputs by
// experiment (configure, acquire, measure, adjust), driving it only through
// the main driver's exported functions and the IVI engine's range-table and
// error-information functions, as an application would.
#pragma once

#include <cstdint>
#include <vector>

#include "TarvexCommon/IVILibrary.h"
#include "TarvexCommon/TarvexLibrary.h"

namespace tarvexautosetup {

/// The settings of an instrument model: range tables of the IVI engine and
/// flags. The other-impedance tables may be absent.
struct AutoSetupModelSettings {
    IviRangeTablePtr defaultImpedanceRanges = nullptr;
    IviRangeTablePtr otherImpedanceRanges = nullptr;
    IviRangeTablePtr sampleRates = nullptr;
    IviRangeTablePtr recordLengths = nullptr;
    IviRangeTablePtr defaultImpedanceSettleFactors = nullptr;
    IviRangeTablePtr otherImpedanceSettleFactors = nullptr;
    bool edgeTriggerAllowed = true;
    bool impedanceDriven = false;
    bool resetTimeInterleavedSampling = false;
    bool resetMinSampleRate = false;
    bool resetMinNumPoints = false;
    bool resetTimePerRecord = false;
};

/// The settings record of a product code; null for a code of no known model.
/// The tables are built once and shared, never changed.
const AutoSetupModelSettings* modelSettings(ViInt32 productCode) noexcept;

/// The working record of one channel during a run.
struct AutoSetupChannel {
    double minRange;
    double maxRange;
    double probeAttenuation;
    double range; ///< at the probe tip
    ViBoolean settled;
    ViBoolean signalFound;
    double minimum;
    double maximum;
    double triggerLevel;
    double impedance;
    ViInt32 coupling;
    IviRangeTablePtr rangeTable;
    IviRangeTablePtr factorTable;
    ViBoolean enabled;
};

class AutoSetupInterface {
public:
    virtual ~AutoSetupInterface() = default;
    virtual ViStatus autoSetup() = 0;
};

/// Owns nothing; the function tables outlive it. Every main-driver and engine
/// call checks its entry first: an empty one ends the run with -52005,
/// recorded with the function's name as elaboration.
class AutoSetup : public AutoSetupInterface {
public:
    AutoSetup(ViSession vi, std::int32_t channelCount,
              tarvex_wrapper::TarvexLibraryInterface& mainDriver,
              ivi_wrapper::IVILibraryInterface& iviEngine) noexcept;

    /// 0, the first warning, or the first error. A product code of no known
    /// model ends it with 0xBFFA0010 before the session is locked.
    ViStatus autoSetup() override;

protected:
    using ChannelName = std::vector<char>;

    /// Waits until the running acquisition is complete or has targetPoints
    /// points; time-out 0 returns at once, -1 waits without limit.
    ViStatus waitForAcquisition(ViInt32 timeoutMs, bool& complete, ViReal64 targetPoints);
    ViStatus configureBaseline();
    ViStatus acquireWithSoftwareTrigger(ViReal64 targetPoints);
    ViStatus resetHorizontalAttributes();
    ViStatus configureTrigger(ViConstString source, ViReal64 level);
    ViStatus getChannelName(ViInt32 index, ChannelName& buffer);
    ViStatus readChannelSettings(std::vector<AutoSetupChannel>& channels);
    ViStatus readChannelImpedances(std::vector<AutoSetupChannel>& channels);
    ViStatus setupVertical(ViInt32& triggerChannel, ViReal64& triggerLevel,
                           std::vector<double>& peakToPeak, const std::vector<double>& probes);
    ViStatus setupVerticalWithImpedanceRetry(ViInt32& triggerChannel, ViReal64& triggerLevel,
                                             std::vector<double>& peakToPeak,
                                             const std::vector<double>& probes);
    ViStatus setupHorizontal(ViInt32 triggerChannel, const std::vector<double>& peakToPeak,
                             ViReal64 triggerLevel);

    /// Records the status as the session's error information; returns it.
    ViStatus record(ViStatus status);
    /// The answer of a call whose entry is empty: -52005, recorded.
    ViStatus missing(const char* function);

    ViSession vi;
    tarvex_wrapper::TarvexLibraryInterface& mainDriver;
    ivi_wrapper::IVILibraryInterface& iviEngine;
    AutoSetupModelSettings settings;
    ViInt32 productCode = -1;
    std::int32_t channelCount;
    double defaultImpedance = 0.0;

private:
    ViStatus run();
    ViStatus searchRanges(std::vector<AutoSetupChannel>& channels, bool ris);
    /// No usable periodic signal: maximum real-time rate, 1000 points,
    /// immediate trigger, every channel enabled; the retained warning or
    /// 0x3FFA4004.
    ViStatus fallback(ViStatus retained, ViReal64 maxRealTime);
};

} // namespace tarvexautosetup
