#include "measurement/measClassTable.h"

#include "measurement/measPreprocess.h"

// Classes of the voltage, time, histogram and spectrum measurements.

// Classes of waveform processing.

namespace {

constexpr measClassEntry kClasses[] = {
    // Registry and processed waveform
    {measClass::doPreprocess, measNew<doPreprocess>},
    {measClass::measPreprocessed, measNew<measPreprocessed>},

    // Voltage and level measurements
    {measClass::measVoltageMax, nullptr},
    {measClass::measVoltageMin, nullptr},
    {measClass::measDifference, nullptr},
    {measClass::measVoltageHi, nullptr},
    {measClass::measVoltageLo, nullptr},
    {measClass::measVoltageTop, nullptr},
    {measClass::measVoltageBase, nullptr},
    {measClass::measVoltageAverage, nullptr},
    {measClass::measVoltageRMS, nullptr},
    {measClass::measVoltageCycleAverage, nullptr},
    {measClass::measVoltageCycleRMS, nullptr},
    {measClass::measLowRefVolts, nullptr},
    {measClass::measMidRefVolts, nullptr},
    {measClass::measHighRefVolts, nullptr},
    {measClass::measOvershoot, nullptr},
    {measClass::measPreshoot, nullptr},
    {measClass::measArea, nullptr},
    {measClass::measCycleArea, nullptr},
    {measClass::measIntegral, nullptr},
    {measClass::measDCEstimate, nullptr},
    {measClass::measACEstimate, nullptr},

    // Time and frequency measurements
    {measClass::measRiseFallTime, nullptr},
    {measClass::measPeriod, nullptr},
    {measClass::measAvgPeriod, nullptr},
    {measClass::measFrequency, nullptr},
    {measClass::measWidthPositive, nullptr},
    {measClass::measWidthNegative, nullptr},
    {measClass::measDutyCyclePositive, nullptr},
    {measClass::measDutyCycleNegative, nullptr},
    {measClass::measSlewRate, nullptr},
    {measClass::measTimeDelay, nullptr},
    {measClass::measPhaseDelay, nullptr},

    // Histogram and spectrum measurements
    {measClass::measHistogram, nullptr},
    {measClass::measRunVoltageHistogram, nullptr},
    {measClass::measRunTimeHistogram, nullptr},
    {measClass::measHistogramMean, nullptr},
    {measClass::measHistogramMeanPlusStdev, nullptr},
    {measClass::measExploiter, nullptr},
    {measClass::measAmpSpectrum, nullptr},
    {measClass::measPhaseSpectrum, nullptr},
    {measClass::measFFTFrequency, nullptr},
    {measClass::measDbConversion, nullptr},

    // Waveform processing
    {measClass::measButterworthFilter, nullptr},
    {measClass::measChebyshevFilter, nullptr},
    {measClass::measBesselFilter, nullptr},
    {measClass::measFIRFilter, nullptr},
    {measClass::measHanningWindow, nullptr},
    {measClass::measFlatTopWindow, nullptr},
    {measClass::measHammingWindow, nullptr},
    {measClass::measTriangleWindow, nullptr},
    {measClass::measBlackmanWindow, nullptr},
    {measClass::measPolyInterpolate, nullptr},
    {measClass::measArrayIntegral, nullptr},
    {measClass::measDerivative, nullptr},
    {measClass::measInverse, nullptr},
    {measClass::measArrayOffset, nullptr},
    {measClass::measArrayGain, nullptr},
    {measClass::measArrayAverage, nullptr},
    {measClass::measImpulse, nullptr},
    {measClass::measAddChannels, nullptr},
    {measClass::measSubChannels, nullptr},
    {measClass::measMultChannels, nullptr},
    {measClass::measDivChannels, nullptr},
};

} // namespace

measClassTable measStandardClasses() { return kClasses; }
