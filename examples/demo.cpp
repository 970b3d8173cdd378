// A first run of libqvk47api, no hardware needed: opens a simulated K47,
// configures two channels and several records, acquires, fetches every record
// as raw 16-bit codes and as volts, then shows how a failed call reads.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "readableError.h"

namespace {

// Attribute identifiers used here.
constexpr int32_t kNumberOfRecords = 1150001;
constexpr int32_t kMinNumberOfPoints = 1250009;
constexpr int32_t kMinSampleRate = 1150009;
constexpr int32_t kChannelEnabled = 1250005;
constexpr int32_t kVerticalRange = 1250001;
constexpr int32_t kActualRecordLength = 1250008;
constexpr int32_t kActualSampleRate = 1250010;
constexpr int32_t kFetchDataType = 1150502;
constexpr int32_t kFetchChannelSelected = 1150501;
// Values for kFetchDataType. Each has to go with the matching element type T of fetchAndPrint,
// because the buffers are sized by T: int16_t for this one, double for kFetchVolts.
constexpr int32_t kFetchInt16 = 2;
constexpr int32_t kFetchVolts = 8;
// Sets the attribute and also sizes the fetch buffers, so the two cannot drift apart.
constexpr int64_t kRecords = 3;
const char* const kChannels[] = {"0", "1"};
// The simulated input: even channels a sine, odd ones a square wave (at 96 % of the sine's
// amplitude), ten periods per record; channel c at 85 % / (c + 1) of full scale, with uniform
// noise of up to 4 % of that.
constexpr int kSimulatedPeriodsPerRecord = 10;
// This and the next constant only feed the printed description; changing them does not change the
// simulated signal.
constexpr double kSimulatedAmplitudeOfFullScale = 0.85;
constexpr double kSimulatedNoiseOfAmplitude = 0.04;

/// Stops the demo at the first failure, showing it.
bool check(int32_t code, qvexample::Status& status, const char* what) {
    // Negative codes are errors. A positive code is a warning and lets the demo go on without
    // printing it.
    if (code >= 0)
        return true;
    std::printf("%s failed:\n", what);
    qvexample::printReadableError(status.record());
    return false;
}

/// The session's state by name (qvK47API_GetSessionState answers 1, 2, 4 or 8).
const char* sessionState(uint64_t session) {
    // No status record is passed: a failed query becomes a text in the output and does not stop
    // the demo.
    int32_t state = 0;
    if (qvK47API_GetSessionState(session, &state, nullptr) < 0)
        return "unknown (the query failed)";
    switch (state) {
    case 1:
        return "not verified";
    case 2:
        return "verified";
    case 4:
        return "committed";
    case 8:
        return "running";
    default:
        return "unknown";
    }
}

/// Fetches every waveform as T and prints one line per record and channel.
template <class T>
bool fetchAndPrint(uint64_t session, int32_t dataType, int64_t samples, const char* unit) {
    qvexample::Status status;
    if (!check(qvK47API_SetAttributeInt32(session, "", kFetchDataType, dataType, status.get()),
               status, "Choosing the fetch type"))
        return false;
    // One waveform per record and enabled channel.
    const size_t channels = sizeof kChannels / sizeof kChannels[0];
    // 3 records times 2 channels make 6 waveforms. Both channels have to be enabled and selected
    // beforehand, as run does, for this count to hold.
    const size_t waveforms = static_cast<size_t>(kRecords) * channels;
    std::vector<std::vector<T>> data(waveforms, std::vector<T>(static_cast<size_t>(samples)));
    std::vector<qvK47API_WaveformInfo> infos(waveforms);
    std::vector<uint64_t> buffers;
    std::vector<void*> records;
    // The call takes sample buffers as integers and info records as pointers; entry i of both
    // lists belongs to waveform i. data and infos must not be resized from here until the fetch
    // has returned, or the stored addresses would dangle.
    for (size_t i = 0; i < data.size(); ++i) {
        buffers.push_back(reinterpret_cast<uint64_t>(data[i].data()));
        records.push_back(&infos[i]);
    }
    if (!check(qvK47API_Fetch(session, buffers.data(), records.data(), 5.0, status.get()), status,
               "Fetching"))
        return false;
    for (size_t w = 0; w < data.size(); ++w) {
        const auto& v = data[w];
        // Only the samples reported as delivered are searched. The buffers start zeroed, so an
        // unfilled tail would pull zeros into the minimum and maximum.
        const auto [lo, hi] = std::minmax_element(v.begin(), v.begin() + infos[w].actualSamples);
        // Waveforms are ordered by record first, then by channel: with two channels, w = 3 is
        // record 1 (3 / 2), channel "1" (3 % 2).
        std::printf("  record %zu channel %s: %lld samples, x0 %.3e s, dt %.3e s, "
                    "min %g %s, max %g %s\n",
                    w / channels, kChannels[w % channels],
                    static_cast<long long>(infos[w].actualSamples), infos[w].relativeInitialX,
                    infos[w].xIncrement, static_cast<double>(*lo), unit, static_cast<double>(*hi),
                    unit);
    }
    return true;
}

// Takes an open session through configure, commit, initiate, two fetches and abort. It returns
// false at the first failure and never closes the session; main does that in either case.
bool run(uint64_t session) {
    qvexample::Status status;
    std::printf("state after open: %s\n", sessionState(session));
    // The || chain stops at the first failing call, so the shared status still describes that call
    // when check prints it.
    if (!check(qvK47API_SetAttributeInt64(session, "", kNumberOfRecords, kRecords, status.get()),
               status, "Setting the number of records") ||
        !check(qvK47API_SetAttributeInt64(session, "", kMinNumberOfPoints, 1000, status.get()),
               status, "Setting the record length") ||
        !check(qvK47API_SetAttributeDouble(session, "", kMinSampleRate, 1.0e8, status.get()),
               status, "Setting the sample rate"))
        return false;
    for (const char* channel : kChannels) {
        // Naming the channel limits the setting to it; the session-wide attributes above pass an
        // empty string instead.
        if (!check(
                qvK47API_SetAttributeBoolean(session, channel, kChannelEnabled, true, status.get()),
                status, "Enabling a channel") ||
            !check(qvK47API_SetAttributeBoolean(session, channel, kFetchChannelSelected, true,
                                                status.get()),
                   status, "Selecting a channel for fetching") ||
            !check(qvK47API_SetAttributeDouble(session, channel, kVerticalRange, 2.0, status.get()),
                   status, "Setting a vertical range"))
            return false;
    }
    if (!check(qvK47API_Commit(session, status.get()), status, "Committing"))
        return false;
    std::printf("state after commit: %s\n", sessionState(session));
    if (!check(qvK47API_Initiate(session, status.get()), status, "Initiating"))
        return false;
    std::printf("state after initiate: %s\n", sessionState(session));

    // The buffers are sized from the length read back here, not from the 1000 points requested
    // above, so a different actual length still fits.
    int64_t samples = 0;
    // Also gives the printed signal frequency: 10 periods per record at 1e8 S/s and 1000 samples
    // is 10 * 1e8 / 1000 = 1 MHz.
    double rate = 0.0;
    if (!check(qvK47API_GetAttributeInt64(session, "", kActualRecordLength, &samples, status.get()),
               status, "Reading the record length") ||
        !check(qvK47API_GetAttributeDouble(session, "", kActualSampleRate, &rate, status.get()),
               status, "Reading the sample rate"))
        return false;
    std::printf("%lld records of %lld samples at %g S/s on channels 0 and 1\n",
                static_cast<long long>(kRecords), static_cast<long long>(samples), rate);
    // What the simulated module feeds its inputs (the device library's simulated device).
    std::printf("simulated input: channel 0 a sine, channel 1 a square wave, %d periods per record "
                "(%g Hz); channel 0 at %g %% of full scale, channel 1 at 96 %% of half that; "
                "uniform noise of up to %g %% of the amplitude\n",
                kSimulatedPeriodsPerRecord, kSimulatedPeriodsPerRecord * rate / samples,
                100.0 * kSimulatedAmplitudeOfFullScale, 100.0 * kSimulatedNoiseOfAmplitude);

    std::printf("as 16-bit codes:\n");
    // Both fetches read the same acquisition: nothing is initiated again between them, only the
    // fetch type changes. The codes and volts printed for a record therefore describe the same
    // samples.
    if (!fetchAndPrint<int16_t>(session, kFetchInt16, samples, "codes"))
        return false;
    std::printf("as volts:\n");
    if (!fetchAndPrint<double>(session, kFetchVolts, samples, "V"))
        return false;

    // Comes after both fetches, which need the acquisition's data. An earlier failure skips it and
    // goes straight to main's close.
    if (!check(qvK47API_Abort(session, status.get()), status, "Aborting"))
        return false;
    std::printf("state after abort: %s\n", sessionState(session));

    // A deliberate mistake without a status record: the error waits in the
    // session's last-error store.
    std::printf("\nSending software trigger edge 4 (edges are 0 to 3): code 0x%08X\n",
                static_cast<unsigned>(qvK47API_SendSoftwareTriggerEdge(session, 4, nullptr)));
    // A null buffer of size 0 only asks for the size needed; the next call fills a buffer of that
    // size.
    const int64_t size = qvK47API_getLastErrorJSON(session, nullptr, 0);
    // At least one zero byte is kept even when the size is zero or negative, so the text printed
    // below is then simply empty.
    std::string json(static_cast<size_t>(size > 0 ? size : 1), '\0');
    qvK47API_getLastErrorJSON(session, json.data(), json.size());
    std::printf("last error: %s\n", json.c_str());
    // Empties the store after printing, so the deliberate error is not still there for a later
    // reader.
    qvK47API_clearLastError(session);
    return true;
}

} // namespace

int main() {
    qvexample::Status status;
    uint64_t session = 0;
    std::printf("Opening a simulated K47 as \"SimK47\"...\n");
    if (!check(qvK47API_OpenSimulatedSession("", "SimK47", QVK47_PRODUCT_ID_K47, &session, 0,
                                             status.get()),
               status, "Opening"))
        return 1;
    // The result is kept rather than returned at once, so that the session is closed after a
    // failed run too.
    const bool ok = run(session);
    // A fresh record keeps the outcome of closing apart from anything the open call left in
    // status.
    qvexample::Status closing;
    if (!check(qvK47API_CloseSession(session, closing.get()), closing, "Closing"))
        return 1;
    std::printf("closed\n");
    return ok ? 0 : 1;
}
