/*
 * Supplies the constant table that links each measClass value to a function creating an object of
 * that class. The includes bring in the class definitions, which measNew needs complete in order
 * to construct them. The registry gets the table through measStandardClasses() and can then create
 * objects by class value, without naming the C++ types. Nothing here creates an object or keeps
 * one: a creator makes a new object at each call and hands the pointer to its caller.
 */
#include "measurement/measClassTable.h"

#include "measurement/measPreprocess.h"

// Classes of the voltage, time, histogram and spectrum measurements.
#include "measurement/measDerived.h"
#include "measurement/measHistograms.h"
#include "measurement/measLevels.h"
#include "measurement/measShoot.h"
#include "measurement/measSpectrum.h"
#include "measurement/measTime.h"
#include "measurement/measVoltage.h"

// Classes of waveform processing.
#include "measurement/measArithmetic.h"
#include "measurement/measAverage.h"
#include "measurement/measCalculus.h"
#include "measurement/measChannels.h"
#include "measurement/measFilters.h"
#include "measurement/measInterpolate.h"
#include "measurement/measWindows.h"

namespace {

// Every enumerator of measClass has a row here, in the order of the enum, and no creator is null.
// The compiler does not check that the two halves of a row match: a row pairing measVoltageMax
// with measNew<measVoltageMin> would build and file the wrong object, so change both together. A
// class listed here must be default-constructible and convert to baseMeas*. The four channel rows
// at the end name aliases of one template, each with its own operation, so their creators differ
// although the code is shared.
constexpr measClassEntry kClasses[] = {
    // Registry and processed waveform
    {measClass::doPreprocess, measNew<doPreprocess>},
    {measClass::measPreprocessed, measNew<measPreprocessed>},

    // Voltage and level measurements
    {measClass::measVoltageMax, measNew<measVoltageMax>},
    {measClass::measVoltageMin, measNew<measVoltageMin>},
    {measClass::measDifference, measNew<measDifference>},
    {measClass::measVoltageHi, measNew<measVoltageHi>},
    {measClass::measVoltageLo, measNew<measVoltageLo>},
    {measClass::measVoltageTop, measNew<measVoltageTop>},
    {measClass::measVoltageBase, measNew<measVoltageBase>},
    {measClass::measVoltageAverage, measNew<measVoltageAverage>},
    {measClass::measVoltageRMS, measNew<measVoltageRMS>},
    {measClass::measVoltageCycleAverage, measNew<measVoltageCycleAverage>},
    {measClass::measVoltageCycleRMS, measNew<measVoltageCycleRMS>},
    {measClass::measLowRefVolts, measNew<measLowRefVolts>},
    {measClass::measMidRefVolts, measNew<measMidRefVolts>},
    {measClass::measHighRefVolts, measNew<measHighRefVolts>},
    {measClass::measOvershoot, measNew<measOvershoot>},
    {measClass::measPreshoot, measNew<measPreshoot>},
    {measClass::measArea, measNew<measArea>},
    {measClass::measCycleArea, measNew<measCycleArea>},
    {measClass::measIntegral, measNew<measIntegral>},
    {measClass::measDCEstimate, measNew<measDCEstimate>},
    {measClass::measACEstimate, measNew<measACEstimate>},

    // Time and frequency measurements
    {measClass::measRiseFallTime, measNew<measRiseFallTime>},
    {measClass::measPeriod, measNew<measPeriod>},
    {measClass::measAvgPeriod, measNew<measAvgPeriod>},
    {measClass::measFrequency, measNew<measFrequency>},
    {measClass::measWidthPositive, measNew<measWidthPositive>},
    {measClass::measWidthNegative, measNew<measWidthNegative>},
    {measClass::measDutyCyclePositive, measNew<measDutyCyclePositive>},
    {measClass::measDutyCycleNegative, measNew<measDutyCycleNegative>},
    {measClass::measSlewRate, measNew<measSlewRate>},
    {measClass::measTimeDelay, measNew<measTimeDelay>},
    {measClass::measPhaseDelay, measNew<measPhaseDelay>},

    // Histogram and spectrum measurements
    {measClass::measHistogram, measNew<measHistogram>},
    {measClass::measRunVoltageHistogram, measNew<measRunVoltageHistogram>},
    {measClass::measRunTimeHistogram, measNew<measRunTimeHistogram>},
    {measClass::measHistogramMean, measNew<measHistogramMean>},
    {measClass::measHistogramMeanPlusStdev, measNew<measHistogramMeanPlusStdev>},
    {measClass::measExploiter, measNew<measExploiter>},
    {measClass::measAmpSpectrum, measNew<measAmpSpectrum>},
    {measClass::measPhaseSpectrum, measNew<measPhaseSpectrum>},
    {measClass::measFFTFrequency, measNew<measFFTFrequency>},
    {measClass::measDbConversion, measNew<measDbConversion>},

    // Waveform processing
    {measClass::measButterworthFilter, measNew<measButterworthFilter>},
    {measClass::measChebyshevFilter, measNew<measChebyshevFilter>},
    {measClass::measBesselFilter, measNew<measBesselFilter>},
    {measClass::measFIRFilter, measNew<measFIRFilter>},
    {measClass::measHanningWindow, measNew<measHanningWindow>},
    {measClass::measFlatTopWindow, measNew<measFlatTopWindow>},
    {measClass::measHammingWindow, measNew<measHammingWindow>},
    {measClass::measTriangleWindow, measNew<measTriangleWindow>},
    {measClass::measBlackmanWindow, measNew<measBlackmanWindow>},
    {measClass::measPolyInterpolate, measNew<measPolyInterpolate>},
    {measClass::measArrayIntegral, measNew<measArrayIntegral>},
    {measClass::measDerivative, measNew<measDerivative>},
    {measClass::measInverse, measNew<measInverse>},
    {measClass::measArrayOffset, measNew<measArrayOffset>},
    {measClass::measArrayGain, measNew<measArrayGain>},
    {measClass::measArrayAverage, measNew<measArrayAverage>},
    {measClass::measImpulse, measNew<measImpulse>},
    {measClass::measAddChannels, measNew<measAddChannels>},
    {measClass::measSubChannels, measNew<measSubChannels>},
    {measClass::measMultChannels, measNew<measMultChannels>},
    {measClass::measDivChannels, measNew<measDivChannels>},
};

} // namespace

// The array converts to a span, a pointer with a length, so no entry is copied. The table has
// static storage and is a compile-time constant: the span stays usable for the whole run, also
// when it is asked for during the start-up of other globals. The caller must not free it and
// cannot change the entries through it.
measClassTable measStandardClasses() { return kClasses; }
