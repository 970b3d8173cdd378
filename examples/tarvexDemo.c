/* The driver's main job from a C program: open a simulated K47, configure the
 * vertical, horizontal and trigger settings, acquire, fetch one waveform,
 * measure it (frequency, peak-to-peak, amplitude spectrum), read back a
 * deliberate error (also on a session in German), close.
 *
 * Exit status 0 when every step behaved as expected. */
#include <stdio.h>
#include <string.h>

#include "TarvexK47.h"

#define SAMPLES 1000

#define MAX_LINES 4096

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

int main(void) {
    ViSession vi = VI_NULL, viGerman = VI_NULL;
    ViStatus status;
    static ViReal64 waveform[SAMPLES];
    ViInt32 points = 0;
    ViReal64 initialX = 0.0, xIncrement = 0.0, low, high;
    ViStatus code = 0;
    ViChar description[1024] = "";
    ViChar german[1024] = "";
    ViInt32 i;
    ViReal64 frequency = 0.0, peakToPeak = 0.0;
    static ViReal64 lines[MAX_LINES];
    ViInt32 lineCount = 0, strongest = 0;
    WaveformInfo spectrum;

    status = TarvexK47_InitWithOptions((ViRsrc) "DemoK47", VI_FALSE, VI_TRUE,
                                       "Simulate=1,DriverSetup=Model:K47", &vi);
    if (failed(vi, "TarvexK47_InitWithOptions", status))
        return 1;
    printf("Opened a simulated K47 (session %u).\n", (unsigned)vi);

    /* Channel 0: 2 V range, DC, probe 1:1, enabled; 100 MS/s, 1000 points,
     * trigger at 50 % of one record; rising edge at 0 V on channel 0. */
    if (failed(vi, "TarvexK47_ConfigureVertical",
               TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, TARVEXK47_VAL_DC, 1.0, VI_TRUE)) ||
        failed(vi, "TarvexK47_ConfigureHorizontalTiming",
               TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, SAMPLES, 50.0, 1, VI_TRUE)) ||
        failed(vi, "TarvexK47_ConfigureTriggerEdge",
               TarvexK47_ConfigureTriggerEdge(vi, "0", 0.0, TARVEXK47_VAL_POSITIVE,
                                              TARVEXK47_VAL_DC, 0.0, 0.0)) ||
        failed(vi, "TarvexK47_InitiateAcquisition", TarvexK47_InitiateAcquisition(vi)) ||
        failed(vi, "TarvexK47_WaitForAcquisitionToFinish",
               TarvexK47_WaitForAcquisitionToFinish(vi, 5000)) ||
        failed(
            vi, "TarvexK47_FetchWaveform",
            TarvexK47_FetchWaveform(vi, "0", SAMPLES, waveform, &points, &initialX, &xIncrement))) {
        TarvexK47_close(vi);
        return 1;
    }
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
               TarvexK47_FetchWaveformMeasurement(vi, "0", TARVEXK47_VAL_FREQUENCY, &frequency)) ||
        failed(vi, "TarvexK47_FetchWaveformMeasurement",
               TarvexK47_FetchWaveformMeasurement(vi, "0", TARVEXK47_VAL_VOLTAGE_PEAK_TO_PEAK,
                                                  &peakToPeak)) ||
        failed(vi, "TarvexK47_ActualMeasWfmSize",
               TarvexK47_ActualMeasWfmSize(vi, TARVEXK47_VAL_AMPLITUDE_SPECTRUM, &lineCount))) {
        TarvexK47_close(vi);
        return 1;
    }
    printf("Channel 0 measures %g Hz, %g V peak to peak.\n", frequency, peakToPeak);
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
    printf("Amplitude spectrum: %d lines %g Hz apart, strongest %g V at %g Hz.\n",
           (int)spectrum.actualSamples, spectrum.xIncrement, lines[strongest],
           spectrum.relativeInitialX + strongest * spectrum.xIncrement);

    code = refusedRange(vi, description, (ViInt32)sizeof description);
    printf("A vertical range of -3 V answers 0x%08X:\n%s\n", (unsigned)code, description);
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
