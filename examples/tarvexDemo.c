/* The driver's main job from a C program: open a simulated K47, configure the
 * vertical, horizontal and trigger settings, acquire, fetch one waveform,
 * measure it (frequency, peak-to-peak, amplitude spectrum), read back a
 * deliberate error and the values the driver takes instead (also on a
 * session in German), close.
 *
 * Exit status 0 when every step behaved as expected. */
#include <stdio.h>
#include <string.h>

#include "TarvexK47.h"

#define SAMPLES 1000

#define MAX_LINES 4096

/* What the simulated module feeds its inputs (the device library's simulated
 * device): a sine on channel 0 (a square wave on channel 1), ten periods per
 * record, whose amplitude is 85 % of the channel's full scale, with uniform
 * noise of up to 4 % of the amplitude on every sample. */
#define SIMULATED_PERIODS_PER_RECORD 10
#define SIMULATED_AMPLITUDE_OF_FULL_SCALE 0.85
#define SIMULATED_NOISE_OF_AMPLITUDE 0.04
/* The RMS value of a sine over its amplitude, 1 / sqrt(2). */
#define SINE_RMS_OF_AMPLITUDE 0.70710678118654752

static int failed(ViSession vi, const char* step, ViStatus status) {
    ViStatus code = status;
    ViChar description[1024] = "";
    if (status >= 0)
        return 0;
    TarvexK47_GetError(vi, &code, (ViInt32)sizeof description, description);
    fprintf(stderr, "%s failed (0x%08X): %s\n", step, (unsigned)code, description);
    return 1;
}

/* The deliberate mistake: a vertical range of -3 V. The value is taken as
 * desired and refused when the next acquisition verifies the settings. The
 * session's error description, in the session's language, goes to TEXT. */
static ViStatus refusedRange(ViSession vi, ViChar* text, ViInt32 size) {
    ViStatus code = TarvexK47_ConfigureVertical(vi, "0", -3.0, 0.0, TARVEXK47_VAL_DC, 1.0, VI_TRUE);
    if (code >= 0)
        code = TarvexK47_InitiateAcquisition(vi);
    TarvexK47_GetError(vi, &code, size, text);
    return code;
}

/* The vertical ranges channel 0 takes, found as the driver coerces: a range
 * reads back as the smallest range of the model at least as large, and one
 * above the largest is refused. Leaves the channel at 2 V; the number of
 * ranges written to RANGES (at most MAX), or -1. */
static int verticalRanges(ViSession vi, ViReal64* ranges, int max) {
    ViReal64 asked = 1e-6, range = 0.0;
    int count = 0;
    ViStatus status = VI_SUCCESS;
    while (count < max) {
        status = TarvexK47_SetAttributeViReal64(vi, "0", TARVEXK47_ATTR_VERTICAL_RANGE, asked);
        if (status >= 0)
            status = TarvexK47_GetAttributeViReal64(vi, "0", TARVEXK47_ATTR_VERTICAL_RANGE, &range);
        if (status < 0)
            break;
        ranges[count++] = range;
        asked = range * 1.001;
    }
    TarvexK47_ClearError(vi);
    /* Above the largest range: the refusal that ends the list. */
    if (status != (ViStatus)0xBFFA4074 ||
        TarvexK47_SetAttributeViReal64(vi, "0", TARVEXK47_ATTR_VERTICAL_RANGE, 2.0) < 0)
        return -1;
    return count;
}

int main(void) {
    ViSession vi = VI_NULL, viGerman = VI_NULL;
    ViStatus status;
    static ViReal64 waveform[SAMPLES];
    static ViInt16 codes[SAMPLES];
    ViInt32 points = 0, recordLength = 0;
    ViReal64 initialX = 0.0, xIncrement = 0.0, low, high;
    ViReal64 rate = 0.0, range = 0.0, gain = 0.0, offset = 0.0;
    ViReal64 frequency = 0.0, amplitude = 0.0, fullScale = 0.0, onLine = 0.0;
    ViStatus code = 0;
    ViChar model[256] = "";
    ViChar description[1024] = "";
    ViChar german[1024] = "";
    ViInt32 i;
    ViReal64 measuredFrequency = 0.0, peakToPeak = 0.0;
    static ViReal64 lines[MAX_LINES];
    ViInt32 lineCount = 0, strongest = 0;
    WaveformInfo spectrum;
    ViReal64 ranges[32];
    int rangeCount;

    status = TarvexK47_InitWithOptions((ViRsrc) "DemoK47", VI_FALSE, VI_TRUE,
                                       "Simulate=1,DriverSetup=Model:K47", &vi);
    if (failed(vi, "TarvexK47_InitWithOptions", status) ||
        failed(vi, "Reading the instrument model",
               TarvexK47_GetAttributeViString(vi, "", IVI_ATTR_INSTRUMENT_MODEL,
                                              (ViInt32)sizeof model, model)))
        return 1;
    printf("Opened a simulated %s (session %u).\n", model, (unsigned)vi);

    /* Channel 0: 2 V range, DC, probe 1:1, enabled; 100 MS/s, 1000 points,
     * trigger at 50 % of one record; rising edge at 0 V on channel 0. The
     * driver coerces each to a value the model has: read them back. */
    if (failed(vi, "TarvexK47_ConfigureVertical",
               TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, TARVEXK47_VAL_DC, 1.0, VI_TRUE)) ||
        failed(vi, "TarvexK47_ConfigureHorizontalTiming",
               TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, SAMPLES, 50.0, 1, VI_TRUE)) ||
        failed(vi, "TarvexK47_ConfigureTriggerEdge",
               TarvexK47_ConfigureTriggerEdge(vi, "0", 0.0, TARVEXK47_VAL_POSITIVE,
                                              TARVEXK47_VAL_DC, 0.0, 0.0)) ||
        failed(vi, "TarvexK47_SampleRate", TarvexK47_SampleRate(vi, &rate)) ||
        failed(vi, "TarvexK47_ActualRecordLength",
               TarvexK47_ActualRecordLength(vi, &recordLength)) ||
        failed(vi, "Reading the vertical range",
               TarvexK47_GetAttributeViReal64(vi, "0", TARVEXK47_ATTR_VERTICAL_RANGE, &range))) {
        TarvexK47_close(vi);
        return 1;
    }
    printf("Settings as the driver coerced them: %g S/s, %d points per record, channel 0 at a "
           "range of %g V.\n",
           rate, (int)recordLength, range);

    if (failed(vi, "TarvexK47_InitiateAcquisition", TarvexK47_InitiateAcquisition(vi)) ||
        failed(vi, "TarvexK47_WaitForAcquisitionToFinish",
               TarvexK47_WaitForAcquisitionToFinish(vi, 5000)) ||
        failed(
            vi, "TarvexK47_FetchWaveform",
            TarvexK47_FetchWaveform(vi, "0", SAMPLES, waveform, &points, &initialX, &xIncrement)) ||
        /* The same record as 16-bit codes: its gain gives the channel's full scale. */
        failed(vi, "TarvexK47_FetchBinary16Waveform",
               TarvexK47_FetchBinary16Waveform(vi, "0", 0, SAMPLES, codes, &points, &initialX,
                                               &xIncrement, &gain, &offset))) {
        TarvexK47_close(vi);
        return 1;
    }
    fullScale = 32768.0 * gain;
    amplitude = SIMULATED_AMPLITUDE_OF_FULL_SCALE * fullScale;
    frequency = SIMULATED_PERIODS_PER_RECORD * rate / recordLength;
    /* The simulated front end, uncorrected, spans more than the range asked for. */
    printf("The simulated input of channel 0: a sine of %d periods per record, so %g Hz "
           "(%d x %g S/s / %d points), of amplitude %g V (%g %% of the channel's full scale of "
           "+-%g V at the %g V range), with uniform noise of up to %g %% of the amplitude.\n",
           SIMULATED_PERIODS_PER_RECORD, frequency, SIMULATED_PERIODS_PER_RECORD, rate,
           (int)recordLength, amplitude, 100.0 * SIMULATED_AMPLITUDE_OF_FULL_SCALE, fullScale,
           range, 100.0 * SIMULATED_NOISE_OF_AMPLITUDE);

    low = high = points > 0 ? waveform[0] : 0.0;
    for (i = 1; i < points; ++i) {
        if (waveform[i] < low)
            low = waveform[i];
        if (waveform[i] > high)
            high = waveform[i];
    }
    printf("Fetched %d points of channel 0: first at %g s, every %g s, from %g V to %g V.\n",
           (int)points, initialX, xIncrement, low, high);

    /* Measurements on the fetched record, computed in the host. */
    if (failed(vi, "TarvexK47_FetchWaveformMeasurement",
               TarvexK47_FetchWaveformMeasurement(vi, "0", TARVEXK47_VAL_FREQUENCY,
                                                  &measuredFrequency)) ||
        failed(vi, "TarvexK47_FetchWaveformMeasurement",
               TarvexK47_FetchWaveformMeasurement(vi, "0", TARVEXK47_VAL_VOLTAGE_PEAK_TO_PEAK,
                                                  &peakToPeak)) ||
        failed(vi, "TarvexK47_ActualMeasWfmSize",
               TarvexK47_ActualMeasWfmSize(vi, TARVEXK47_VAL_AMPLITUDE_SPECTRUM, &lineCount))) {
        TarvexK47_close(vi);
        return 1;
    }
    printf("Channel 0 measures %g Hz, %g V peak to peak (%g V without the noise).\n",
           measuredFrequency, peakToPeak, 2.0 * amplitude);
    if (lineCount <= 0 || lineCount > MAX_LINES ||
        failed(vi, "TarvexK47_FetchArrayMeasurement",
               TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, TARVEXK47_VAL_AMPLITUDE_SPECTRUM,
                                               lineCount, lines, &spectrum))) {
        fprintf(stderr, "no amplitude spectrum (%d lines)\n", (int)lineCount);
        TarvexK47_close(vi);
        return 1;
    }
    for (i = 1; i < spectrum.actualSamples; ++i)
        if (lines[i] > lines[strongest])
            strongest = i;
    /* One-sided, in RMS volts, of the record zero-padded to a power of two:
     * the lines are the sample rate over that length apart. A sine between
     * two lines spreads over both, and its strongest line reads less. */
    onLine = (ViInt32)(frequency / spectrum.xIncrement + 0.5) * spectrum.xIncrement;
    printf("Amplitude spectrum: %d lines in V RMS, %g Hz apart (%g S/s over the record "
           "zero-padded to %d points); the strongest, %g V at %g Hz, belongs to the sine "
           "(%g V RMS), whose %g Hz lie %s.\n",
           (int)spectrum.actualSamples, spectrum.xIncrement, rate, 2 * (int)spectrum.actualSamples,
           lines[strongest], spectrum.relativeInitialX + strongest * spectrum.xIncrement,
           SINE_RMS_OF_AMPLITUDE * amplitude, frequency,
           onLine > frequency * (1 - 1e-9) && onLine < frequency * (1 + 1e-9)
               ? "on a line"
               : "between two lines");

    code = refusedRange(vi, description, (ViInt32)sizeof description);
    printf("A vertical range of -3 V answers 0x%08X:\n%s\n", (unsigned)code, description);
    rangeCount = verticalRanges(vi, ranges, (int)(sizeof ranges / sizeof ranges[0]));
    if (rangeCount <= 0) {
        fprintf(stderr, "the valid vertical ranges could not be read\n");
        TarvexK47_close(vi);
        return 1;
    }
    printf("Valid vertical ranges of channel 0 (another is coerced up to the next):");
    for (i = 0; i < rangeCount; ++i)
        printf(" %g", ranges[i]);
    printf(" V.\n");

    /* The same mistake on a session whose language is German. */
    status = TarvexK47_InitWithOptions((ViRsrc) "DemoK47de", VI_FALSE, VI_TRUE,
                                       "Simulate=1,DriverSetup=Model:K47;Language:de", &viGerman);
    if (failed(viGerman, "TarvexK47_InitWithOptions", status)) {
        TarvexK47_close(vi);
        return 1;
    }
    refusedRange(viGerman, german, (ViInt32)sizeof german);
    TarvexK47_close(viGerman);
    printf("Auf Deutsch:\n%s\n", german);

    status = TarvexK47_close(vi);
    if (failed(VI_NULL, "TarvexK47_close", status))
        return 1;
    printf("Closed.\n");
    return code < 0 && status >= 0 ? 0 : 1;
}
