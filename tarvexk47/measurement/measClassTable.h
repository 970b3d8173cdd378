// The measurement classes the registry creates, by class.
//
// The registry's creation table (measRegistry.cpp) files one object per measurement id
// and names its class; this table says how to create an object of each class. A class
// whose creator is still null has no implementation yet: the ids of that class stay
// unfiled (they answer result code 6) and the dependency links that name them are left
// out. Completing a class means writing it and replacing its null by measNew<Class>.
#pragma once

#include <cstdint>
#include <new>
#include <span>

class baseMeas;

enum class measClass : std::uint8_t {
    // Registry and processed waveform
    doPreprocess,
    measPreprocessed,
    // Voltage and level measurements
    measVoltageMax,
    measVoltageMin,
    measDifference,
    measVoltageHi,
    measVoltageLo,
    measVoltageTop,
    measVoltageBase,
    measVoltageAverage,
    measVoltageRMS,
    measVoltageCycleAverage,
    measVoltageCycleRMS,
    measLowRefVolts,
    measMidRefVolts,
    measHighRefVolts,
    measOvershoot,
    measPreshoot,
    measArea,
    measCycleArea,
    measIntegral,
    measDCEstimate,
    measACEstimate,
    // Time and frequency measurements
    measRiseFallTime,
    measPeriod,
    measAvgPeriod,
    measFrequency,
    measWidthPositive,
    measWidthNegative,
    measDutyCyclePositive,
    measDutyCycleNegative,
    measSlewRate,
    measTimeDelay,
    measPhaseDelay,
    // Histogram and spectrum measurements
    measHistogram,
    measRunVoltageHistogram,
    measRunTimeHistogram,
    measHistogramMean,
    measHistogramMeanPlusStdev,
    measExploiter,
    measAmpSpectrum,
    measPhaseSpectrum,
    measFFTFrequency,
    measDbConversion,
    // Waveform processing
    measButterworthFilter,
    measChebyshevFilter,
    measBesselFilter,
    measFIRFilter,
    measHanningWindow,
    measFlatTopWindow,
    measHammingWindow,
    measTriangleWindow,
    measBlackmanWindow,
    measPolyInterpolate,
    measArrayIntegral,
    measDerivative,
    measInverse,
    measArrayOffset,
    measArrayGain,
    measArrayAverage,
    measImpulse,
    measAddChannels,
    measSubChannels,
    measMultChannels,
    measDivChannels,
};

/// Creates one object of a class; null when there is no memory.
using measCreator = baseMeas* (*)();

struct measClassEntry {
    measClass cls;
    measCreator create; // null: not implemented yet
};

/// A class table; a class that is not listed counts as not implemented.
using measClassTable = std::span<const measClassEntry>;

/// The creator of every measurement class.
template <class T>
baseMeas* measNew() {
    return new (std::nothrow) T;
}

/// The classes of the library.
measClassTable measStandardClasses();
