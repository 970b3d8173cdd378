// Children forked at random moments while a thread of their parent keeps
// making one kind of call on a session, for every kind: gets and checks of
// every type, marks, flags, errors, state, calibration reads, fetches and
// measurements of every form, exports and saves, sets of every type (refused
// ones too), configurations, acquisition control, processing steps, imports
// and restores, resets, through the plug-in and the auxiliary library.
// Whatever the moment, a child never reads a value no call left with
// success; it keeps the session where the parent only read, fetched,
// measured or exported; a refusal says why, and the auxiliary library
// refuses such a session too; every close succeeds.
// QV_TEST_PARENT_CALL_CHILDREN=N forks N children per kind (a measuring
// run) and prints the counts; QV_TEST_PARENT_CALL_KINDS=TEXT keeps the kinds
// whose name holds TEXT, =TEXT the kind of that name.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IviEngine.h"
#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "TarvexK47_aux.h"
#include "common/HeldRangeWrites.h"
#include "common/TextTables.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/Sanitizers.h"

namespace {

// The longest wait for one child. The test counts a negative answer from that wait as a hung child
// and does not decode it.
constexpr std::chrono::seconds kPckChildBound{60};
// Both the size of the sample arrays below and the count passed to the fetches, so a fetch is not
// asked for more than its array holds.
constexpr int kPckSamples = 32;
// The two ranges the parent's changes switch between; the session starts at
// the first.
constexpr ViReal64 kPckRanges[] = {1.0, 2.0};

// The variable wins over the default. atoi gives 0 for a text that is not a number, and then each
// kind is set up, run and closed without a fork.
int pckChildren() {
    if (const char* n = std::getenv("QV_TEST_PARENT_CALL_CHILDREN"))
        return std::atoi(n);
    return qvtest::rounds(3, 1);
}

// What a parent's call gets besides the session: the document an import
// takes, and files of the test's own (an import's, an export's).
struct PckInputs {
    // Exported anew from each kind's session before its thread starts, and cut to its text: the
    // imports pass size() as the length, without a terminating null.
    std::string document;
    // Written by the setup of each kind and then only read by the import calls. It is a separate
    // file from the export's, so an exporting loop does not overwrite what an import takes.
    std::string importFile;
    // Overwritten by each call of an exporting kind. The child asks only for an export's size, so
    // it does not write here while the parent's thread may be doing so.
    std::string exportFile;
};

// One row of the table the test goes through. The parent's thread runs it in a loop with I = 0, 1,
// 2 and so on, and a status below 0 counts as a failed call. The two flags tell pckChild which
// findings are faults, so a wrong flag makes the test accept or reject the wrong thing.
struct PckCall {
    // Used in the trace and the printed line, and matched by QV_TEST_PARENT_CALL_KINDS. It has to
    // be unique for the =TEXT form to pick one kind.
    const char* name;
    // Reads, fetches, measures or exports only: nothing a later call sees
    // changes, and its children keep the session.
    bool onlyReads;
    // Call number I of the parent's loop; its status.
    std::function<ViStatus(ViSession, int i, const PckInputs&)> run;
    // A reset: the child may find the range a reset leaves.
    bool resets = false;
};

// Shared by the table and by pckChild, which uses it to see whether a kept session can still be
// fetched from. The samples are dropped: the status is the answer.
ViStatus pckFetch(ViSession vi) {
    ViReal64 samples[kPckSamples];
    ViInt32 points = 0;
    ViReal64 x0 = 0, dx = 0;
    return TarvexK47_FetchWaveform(vi, "0", kPckSamples, samples, &points, &x0, &dx);
}

// A fetch of channel 0's one record by the channel-list forms, samples of
// type T.
template <class T, class F> ViStatus pckFetchList(ViSession vi, F&& fetch) {
    // T is given by the caller and F is deduced. An array of another type than the fetch function
    // takes does not compile, so a row cannot pair them wrongly.
    T samples[kPckSamples];
    // Room for one record of one channel. That is enough because the list names channel 0 alone
    // and the test sets TARVEXK47_ATTR_FETCH_NUM_RECORDS to 1, although the session has two
    // records. A longer list or more records would need larger arrays here.
    WaveformInfo info{};
    return fetch(vi, "0", 5.0, kPckSamples, samples, &info);
}

// The forms that take a record number or an offset leave them set for later
// fetches: a parent that only fetches passes the session's own (record 0,
// offset 0); one that moves them changes the session.

// A fetch of channel 0's record 0 by the multi-record forms, samples of type T.
template <class T, class F> ViStatus pckFetchMulti(ViSession vi, F&& fetch) {
    T samples[kPckSamples];
    ViInt32 points = 0;
    // The offset declared here is one of the call's outputs. The offset the fetch starts at is the
    // second 0 in the call below.
    ViReal64 x0 = 0, dx = 0, gain = 0, offset = 0;
    return fetch(vi, "0", 0, 0, kPckSamples, samples, &points, &x0, &dx, &gain, &offset);
}

// A fetch of channel 0 by the single-waveform forms, samples of type T.
template <class T, class F> ViStatus pckFetchWaveform(ViSession vi, F&& fetch) {
    T samples[kPckSamples];
    ViInt32 points = 0;
    ViReal64 x0 = 0, dx = 0, gain = 0, offset = 0;
    return fetch(vi, "0", 0, kPckSamples, samples, &points, &x0, &dx, &gain, &offset);
}

// FetchWaveformFromOffset of channel 0 at OFFSET.
ViStatus pckFetchFromOffset(ViSession vi, ViInt32 offset) {
    // Called with 0 by the row that only reads, and with i % 7 by the row that moves the offset
    // and is therefore marked as a change.
    ViReal64 samples[kPckSamples];
    ViInt32 points = 0;
    ViReal64 x0 = 0, dx = 0;
    return TarvexK47_FetchWaveformFromOffset(vi, "0", offset, kPckSamples, samples, &points, &x0,
                                             &dx);
}

// FetchMultiWaveform of channel 0, record RECORD at OFFSET.
ViStatus pckFetchMultiAt(ViSession vi, ViInt32 record, ViInt32 offset) {
    // The moving row passes i % 2 and i % 5, so call 7 fetches record 1 at offset 2. Record 1
    // exists because the test gives the session two records.
    ViReal64 samples[kPckSamples];
    ViInt32 points = 0;
    ViReal64 x0 = 0, dx = 0;
    return TarvexK47_FetchMultiWaveform(vi, "0", record, offset, kPckSamples, samples, &points,
                                        &x0, &dx);
}

// An export's size answer is its success.
ViStatus pckSized(ViStatus size) {
    // A size such as 5000 becomes VI_SUCCESS. A negative answer goes back unchanged, so the
    // parent's loop can count it and report it as the first failure.
    return size > 0 ? VI_SUCCESS : size;
}

// A refused set changes nothing: its refusal is the parent's success.
ViStatus pckRefused(ViStatus status) {
    // A set that went through gives -1, which the parent's loop counts as a failed call. It has to
    // be noticed: the rows using this pass the range 2.0, while their children accept only 1.0.
    return status < 0 ? VI_SUCCESS : -1;
}

const PckCall kPckCalls[] = {
    // Gets of every type, plain and with options.
    {"GetAttributeViReal64", true,
     [](ViSession vi, int, const PckInputs&) {
         ViReal64 v = 0;
         return TarvexK47_GetAttributeViReal64(vi, "0", heldrange::kVerticalRange, &v);
     }},
    {"GetAttributeViReal64 of the device", true,
     [](ViSession vi, int, const PckInputs&) {
         ViReal64 v = 0;
         // The cached values are dropped first, so the get that follows has to ask the device
         // again instead of answering from the cache. The failure of either call is the row's
         // status.
         const ViStatus s = TarvexK47_InvalidateAllAttributes(vi);
         return s < 0 ? s : TarvexK47_GetAttributeViReal64(vi, "0", heldrange::kVerticalRange, &v);
     }},
    {"GetAttributeViInt32", true,
     [](ViSession vi, int, const PckInputs&) {
         ViInt32 v = 0;
         return TarvexK47_GetAttributeViInt32(vi, "0", TARVEXK47_ATTR_VERTICAL_COUPLING, &v);
     }},
    {"GetAttributeViInt64", true,
     [](ViSession vi, int, const PckInputs&) {
         ViInt64 v = 0;
         return TarvexK47_GetAttributeViInt64(vi, "", TARVEXK47_ATTR_HORZ_NUM_RECORDS, &v);
     }},
    {"GetAttributeViString", true,
     [](ViSession vi, int, const PckInputs&) {
         ViChar v[256] = "";
         return TarvexK47_GetAttributeViString(vi, "", TARVEXK47_ATTR_TRIGGER_SOURCE, sizeof v, v);
     }},
    {"GetAttributeViBoolean", true,
     [](ViSession vi, int, const PckInputs&) {
         ViBoolean v = VI_FALSE;
         return TarvexK47_GetAttributeViBoolean(vi, "0", TARVEXK47_ATTR_CHANNEL_ENABLED, &v);
     }},
    {"GetAttributeViSession", true,
     [](ViSession vi, int, const PckInputs&) {
         ViSession v = 0;
         return TarvexK47_GetAttributeViSession(vi, "", TARVEXK47_ATTR_ACCESSORY_SESSION_FOR_SCOPE,
                                                &v);
     }},
    {"GetAttributeWithOptionsViReal64", true,
     [](ViSession vi, int i, const PckInputs&) {
         // The option argument alternates between 0 and 1 in this row and the other rows with
         // options, so both values are in use while children are forked.
         ViReal64 v = 0;
         return TarvexK47_GetAttributeWithOptionsViReal64(vi, "0", heldrange::kVerticalRange, i % 2,
                                                          &v);
     }},
    {"GetAttributeWithOptionsViInt32", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViInt32 v = 0;
         return TarvexK47_GetAttributeWithOptionsViInt32(vi, "0", TARVEXK47_ATTR_VERTICAL_COUPLING,
                                                         i % 2, &v);
     }},
    {"GetAttributeWithOptionsViInt64", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViInt64 v = 0;
         return TarvexK47_GetAttributeWithOptionsViInt64(vi, "", TARVEXK47_ATTR_HORZ_NUM_RECORDS,
                                                         i % 2, &v);
     }},
    {"GetAttributeWithOptionsViString", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViChar v[256] = "";
         return TarvexK47_GetAttributeWithOptionsViString(vi, "", TARVEXK47_ATTR_TRIGGER_SOURCE,
                                                          i % 2, sizeof v, v);
     }},
    {"GetAttributeWithOptionsViBoolean", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViBoolean v = VI_FALSE;
         return TarvexK47_GetAttributeWithOptionsViBoolean(vi, "0", TARVEXK47_ATTR_CHANNEL_ENABLED,
                                                           i % 2, &v);
     }},
    {"GetAttributeWithOptionsViSession", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViSession v = 0;
         return TarvexK47_GetAttributeWithOptionsViSession(
             vi, "", TARVEXK47_ATTR_ACCESSORY_SESSION_FOR_SCOPE, i % 2, &v);
     }},
    // Checks of every type: of a value the attribute takes.
    {"CheckAttributeViReal64", true,
     [](ViSession vi, int i, const PckInputs&) {
         // Odd calls check 2.0, a range the session does not have. A check must not set it: the
         // child still has to read 1.0.
         return TarvexK47_CheckAttributeViReal64(vi, "0", heldrange::kVerticalRange,
                                                 kPckRanges[i % 2]);
     }},
    {"CheckAttributeViInt32", true,
     [](ViSession vi, int, const PckInputs&) {
         return TarvexK47_CheckAttributeViInt32(vi, "0", TARVEXK47_ATTR_VERTICAL_COUPLING,
                                                TARVEXK47_VAL_DC);
     }},
    {"CheckAttributeViInt64", true,
     [](ViSession vi, int i, const PckInputs&) {
         // Checks 1 and 2 in turn, while the session keeps the two records the setup gave it.
         return TarvexK47_CheckAttributeViInt64(vi, "", TARVEXK47_ATTR_HORZ_NUM_RECORDS, 1 + i % 2);
     }},
    {"CheckAttributeViString", true,
     [](ViSession vi, int i, const PckInputs&) {
         return TarvexK47_CheckAttributeViString(vi, "", TARVEXK47_ATTR_TRIGGER_SOURCE,
                                                 i % 2 ? "1" : "0");
     }},
    {"CheckAttributeViBoolean", true,
     [](ViSession vi, int i, const PckInputs&) {
         return TarvexK47_CheckAttributeViBoolean(vi, "1", TARVEXK47_ATTR_CHANNEL_ENABLED,
                                                  i % 2 ? VI_TRUE : VI_FALSE);
     }},
    // Marks, flags, names, errors, state.
    {"GetAttributeFlags and AttributeWasSetByUser", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViInt32 flags = 0;
         ViBoolean flag = VI_FALSE;
         // Even calls, the first one included, ask AttributeWasSetByUser and odd ones
         // GetAttributeFlags. Rows that name two functions alternate them in this way.
         return i % 2 ? TarvexK47_GetAttributeFlags(vi, heldrange::kVerticalRange, &flags, &flag)
                      : TarvexK47_AttributeWasSetByUser(vi, "0", heldrange::kVerticalRange, &flag);
     }},
    {"GetChannelName", true,
     [](ViSession vi, int i, const PckInputs&) {
         // Asks for the indexes 1 and 2 in turn: channel names are counted from 1, unlike the
         // channels "0" and "1" of the other rows.
         ViChar name[64] = "";
         return TarvexK47_GetChannelName(vi, 1 + i % 2, sizeof name, name);
     }},
    {"GetError and GetErrorInfo", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViStatus code = 0, primary = 0, secondary = 0;
         // GetErrorInfo is given no size, so the elaboration buffer itself has to be large enough
         // for what the call writes. GetError is told the size of its description.
         ViChar description[512] = "", elaboration[512] = "";
         return i % 2 ? TarvexK47_GetError(vi, &code, sizeof description, description)
                      : TarvexK47_GetErrorInfo(vi, &primary, &secondary, elaboration);
     }},
    {"error_query and revision_query", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViInt32 code = 0;
         // Neither call is told the size of these buffers, so they have to hold the longest text
         // the calls write.
         ViChar message[256] = "", instrument[256] = "";
         return i % 2 ? TarvexK47_error_query(vi, &code, message)
                      : TarvexK47_revision_query(vi, message, instrument);
     }},
    {"AcquisitionStatus and GetSessionState", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViInt32 state = 0;
         return i % 2 ? TarvexK47_AcquisitionStatus(vi, &state)
                      : TarvexK47_GetSessionState(vi, 0, &state);
     }},
    {"GetStartTimestampInformation", true,
     [](ViSession vi, int, const PckInputs&) {
         ViUInt32 w0 = 0, w1 = 0, w2 = 0, w3 = 0;
         ViReal64 seconds = 0;
         return TarvexK47_GetStartTimestampInformation(vi, &w0, &w1, &w2, &w3, &seconds);
     }},
    {"CalFetchTemperature and CalFetchDate", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViReal64 temperature = 0;
         ViInt32 year = 0, month = 0, day = 0;
         return i % 2 ? TarvexK47_CalFetchTemperature(vi, 0, &temperature)
                      : TarvexK47_CalFetchDate(vi, 0, &year, &month, &day);
     }},
    // Fetches of every form.
    {"Fetch", true,
     [](ViSession vi, int, const PckInputs&) {
         // The function's address is passed as it is, and the helper supplies the channel, the
         // count and the buffers. The other binary rows differ in the sample type and the
         // function.
         return pckFetchList<ViReal64>(vi, &TarvexK47_Fetch);
     }},
    {"FetchBinary8", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchList<ViInt8>(vi, &TarvexK47_FetchBinary8);
     }},
    {"FetchBinary16", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchList<ViInt16>(vi, &TarvexK47_FetchBinary16);
     }},
    {"FetchBinary32", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchList<ViInt32>(vi, &TarvexK47_FetchBinary32);
     }},
    {"FetchWaveform", true, [](ViSession vi, int, const PckInputs&) { return pckFetch(vi); }},
    {"FetchWaveformFromOffset", true,
     [](ViSession vi, int, const PckInputs&) { return pckFetchFromOffset(vi, 0); }},
    {"FetchBinary8Waveform", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchWaveform<ViInt8>(vi, &TarvexK47_FetchBinary8Waveform);
     }},
    {"FetchBinary16Waveform", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchWaveform<ViInt16>(vi, &TarvexK47_FetchBinary16Waveform);
     }},
    {"FetchBinary32Waveform", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchWaveform<ViInt32>(vi, &TarvexK47_FetchBinary32Waveform);
     }},
    {"FetchMultiWaveform", true,
     [](ViSession vi, int, const PckInputs&) { return pckFetchMultiAt(vi, 0, 0); }},
    {"FetchMultiBinary8Waveform", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchMulti<ViInt8>(vi, &TarvexK47_FetchMultiBinary8Waveform);
     }},
    {"FetchMultiBinary16Waveform", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchMulti<ViInt16>(vi, &TarvexK47_FetchMultiBinary16Waveform);
     }},
    {"FetchMultiBinary32Waveform", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckFetchMulti<ViInt32>(vi, &TarvexK47_FetchMultiBinary32Waveform);
     }},
    // Measurements of every form.
    {"FetchWaveformMeasurement", true,
     [](ViSession vi, int, const PckInputs&) {
         ViReal64 r = 0;
         return TarvexK47_FetchWaveformMeasurement(vi, "0", TARVEXK47_VAL_VOLTAGE_MAX, &r);
     }},
    // The record number it writes stays set: the same one each time, or each
    // call would change the session's setting.
    {"FetchMultiWaveformMeasurement", true,
     [](ViSession vi, int, const PckInputs&) {
         ViReal64 r = 0;
         return TarvexK47_FetchMultiWaveformMeasurement(vi, "0", 0, TARVEXK47_VAL_VOLTAGE_RMS, &r);
     }},
    {"FetchWaveformMeasurementStats", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViReal64 r = 0, mean = 0, sd = 0, mn = 0, mx = 0;
         ViInt32 n = 0;
         return TarvexK47_FetchWaveformMeasurementStats(vi, "0", i % 2, TARVEXK47_VAL_VOLTAGE_MAX,
                                                        &r, &mean, &sd, &mn, &mx, &n);
     }},
    {"FetchWaveformMeasurementArray", true,
     [](ViSession vi, int i, const PckInputs&) {
         ViReal64 samples[kPckSamples];
         ViInt32 points = 0;
         ViReal64 x0 = 0, dx = 0;
         return TarvexK47_FetchWaveformMeasurementArray(vi, "0", i % 2, 4000, kPckSamples, samples,
                                                        &points, &x0, &dx);
     }},
    {"FetchMeasurement", true,
     [](ViSession vi, int, const PckInputs&) {
         ViReal64 r = 0;
         return TarvexK47_FetchMeasurement(vi, "0", 5.0, TARVEXK47_VAL_VOLTAGE_MAX, &r);
     }},
    {"FetchMeasurementStats", true,
     [](ViSession vi, int, const PckInputs&) {
         ViReal64 r = 0, mean = 0, sd = 0, mn = 0, mx = 0;
         ViInt32 n = 0;
         return TarvexK47_FetchMeasurementStats(vi, "0", 5.0, TARVEXK47_VAL_VOLTAGE_MAX, &r, &mean,
                                                &sd, &mn, &mx, &n);
     }},
    {"FetchArrayMeasurement", true,
     [](ViSession vi, int, const PckInputs&) {
         ViReal64 samples[kPckSamples];
         // One waveform's information, for the same reason as in pckFetchList: one channel and one
         // record a fetch.
         WaveformInfo info{};
         return TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, 4000, kPckSamples, samples, &info);
     }},
    // Exports of every form: the same settings each time, kept apart from
    // the session's.
    {"ExportAttributeConfigurationBuffer", true,
     [](ViSession vi, int, const PckInputs&) {
         // With size 0 and no buffer the call answers the size the text needs, which pckSized
         // turns into a plain status.
         return pckSized(TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL));
     }},
    {"ExportAttributeConfigurationFile", true,
     [](ViSession vi, int, const PckInputs& in) {
         return TarvexK47_ExportAttributeConfigurationFile(vi, in.exportFile.c_str());
     }},
    {"ExportAttributes and SaveAttributes", true,
     [](ViSession vi, int i, const PckInputs&) {
         return i % 2 ? TarvexK47_ExportAttributes(vi) : TarvexK47_SaveAttributes(vi);
     }},
    {"the auxiliary export", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckSized(TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL));
     }},
    {"the auxiliary export into a file", true,
     [](ViSession vi, int, const PckInputs& in) {
         return TarvexK47_aux_ExportAttributeConfigurationFile(vi, in.exportFile.c_str());
     }},
    {"the auxiliary SaveAttributes", true,
     [](ViSession vi, int, const PckInputs&) { return TarvexK47_aux_SaveAttributes(vi); }},
    // Refused by their names: nothing changes.
    {"SetAttributeViReal64 of an unknown channel", true,
     [](ViSession vi, int, const PckInputs&) {
         return pckRefused(
             TarvexK47_SetAttributeViReal64(vi, "bogus", heldrange::kVerticalRange, 2.0));
     }},
    {"SetAttributeViReal64 over a list ending in an unknown channel", true,
     [](ViSession vi, int, const PckInputs&) {
         // The known channel comes first on purpose. If the set were applied name by name before
         // the list was refused, channel 0 would be left at 2.0, and a child would report
         // kPckWrong.
         return pckRefused(
             TarvexK47_SetAttributeViReal64(vi, "0,bogus", heldrange::kVerticalRange, 2.0));
     }},
    // Changes.
    {"FetchWaveformFromOffset moving the offset", false,
     [](ViSession vi, int i, const PckInputs&) { return pckFetchFromOffset(vi, i % 7); }},
    {"FetchMultiWaveform moving the record and the offset", false,
     [](ViSession vi, int i, const PckInputs&) { return pckFetchMultiAt(vi, i % 2, i % 5); }},
    {"SetAttributeViReal64", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Even calls set 1.0 and odd ones 2.0, so a child may find either. Any other value means
         // that it read something half written.
         return TarvexK47_SetAttributeViReal64(vi, "0", heldrange::kVerticalRange,
                                               kPckRanges[i % 2]);
     }},
    {"SetAttributeViReal64 over a list", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Both channels change in one call, which gives the fork a moment between them. The child
         // reads channel 0.
         return TarvexK47_SetAttributeViReal64(vi, "0,1", heldrange::kVerticalRange,
                                               kPckRanges[i % 2]);
     }},
    {"SetAttributeViReal64 of the session-wide high reference", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Leaves the vertical range alone. What the child learns here is whether the session is
         // usable or refused with its reason, not which value was set.
         return TarvexK47_SetAttributeViReal64(vi, VI_NULL, TARVEXK47_ATTR_MEAS_HIGH_REF,
                                               i % 2 ? 85.0 : 70.0);
     }},
    {"SetAttributeViInt32", false,
     [](ViSession vi, int i, const PckInputs&) {
         return TarvexK47_SetAttributeViInt32(vi, "", TARVEXK47_ATTR_MEAS_POLYNOMIAL_INTERPOLATION_ORDER,
                                              1 + i % 2);
     }},
    {"SetAttributeViInt64", false,
     [](ViSession vi, int i, const PckInputs&) {
         return TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_HORZ_MIN_NUM_PTS,
                                              i % 2 ? 64 : 32);
     }},
    {"SetAttributeViString", false,
     [](ViSession vi, int i, const PckInputs&) {
         return TarvexK47_SetAttributeViString(vi, "", TARVEXK47_ATTR_TRIGGER_SOURCE,
                                               i % 2 ? "1" : "0");
     }},
    {"SetAttributeViBoolean", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Switches channel 1 and leaves alone channel 0, the one the child reads.
         return TarvexK47_SetAttributeViBoolean(vi, "1", TARVEXK47_ATTR_CHANNEL_ENABLED,
                                                i % 2 ? VI_TRUE : VI_FALSE);
     }},
    {"ConfigureVertical", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Only the range alternates, but it is set together with the other vertical settings in
         // one call, so the change has more steps than a single set.
         return TarvexK47_ConfigureVertical(vi, "0", kPckRanges[i % 2], 0.0, 1, 1.0, VI_TRUE);
     }},
    {"ConfigureHorizontalTiming", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Only the first argument alternates. The record count stays at the 2 of the setup.
         return TarvexK47_ConfigureHorizontalTiming(vi, i % 2 ? 1e6 : 2e6, 64, 50.0, 2, VI_TRUE);
     }},
    {"ConfigureTriggerEdge", false,
     [](ViSession vi, int i, const PckInputs&) {
         return TarvexK47_ConfigureTriggerEdge(vi, "0", i % 2 ? 0.1 : 0.2, TARVEXK47_VAL_POSITIVE,
                                               TARVEXK47_VAL_DC, 0.0, 0.0);
     }},
    {"Commit", false, [](ViSession vi, int, const PckInputs&) { return TarvexK47_Commit(vi); }},
    {"Abort and InitiateAcquisition", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Call 0 starts an acquisition on top of the one the setup started, and from then on each
         // abort is followed by a new start.
         return i % 2 ? TarvexK47_Abort(vi) : TarvexK47_InitiateAcquisition(vi);
     }},
    {"InitiateAcquisition", false,
     [](ViSession vi, int, const PckInputs&) { return TarvexK47_InitiateAcquisition(vi); }},
    {"ResetAttribute", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Even calls set 85.0 and odd ones reset it, so each reset has a set value to undo.
         return i % 2 ? TarvexK47_ResetAttribute(vi, "", TARVEXK47_ATTR_MEAS_HIGH_REF)
                      : TarvexK47_SetAttributeViReal64(vi, "", TARVEXK47_ATTR_MEAS_HIGH_REF, 85.0);
     }},
    {"ClearWaveformMeasurementStats", false,
     [](ViSession vi, int, const PckInputs&) {
         return TarvexK47_ClearWaveformMeasurementStats(vi, "0", TARVEXK47_VAL_VOLTAGE_MAX);
     }},
    {"AddWaveformProcessing and ClearWaveformProcessing", false,
     [](ViSession vi, int i, const PckInputs&) {
         // Even calls add a step and odd ones clear them, so at most one step is there at a time
         // and the list does not grow however long the loop runs.
         return i % 2 ? TarvexK47_ClearWaveformProcessing(vi, "0")
                      : TarvexK47_AddWaveformProcessing(vi, "0", 4003);
     }},
    {"an import", false,
     [](ViSession vi, int, const PckInputs& in) {
         // The document holds the range 1.0 of the setup, so each import writes back the settings
         // the session was prepared with. The range is unchanged, but a fork can still land
         // between the writes.
         return TarvexK47_ImportAttributeConfigurationBuffer(
             vi, static_cast<ViInt32>(in.document.size()), in.document.c_str());
     }},
    {"an import of a file", false,
     [](ViSession vi, int, const PckInputs& in) {
         return TarvexK47_ImportAttributeConfigurationFile(vi, in.importFile.c_str());
     }},
    {"ImportAttributes and RestoreAttributes", false,
     [](ViSession vi, int i, const PckInputs&) {
         // The setup calls both ExportAttributes and SaveAttributes, so each of these two has
         // something to bring back from the first call on.
         return i % 2 ? TarvexK47_ImportAttributes(vi) : TarvexK47_RestoreAttributes(vi);
     }},
    {"the auxiliary import", false,
     [](ViSession vi, int, const PckInputs& in) {
         return TarvexK47_aux_ImportAttributeConfigurationBuffer(
             vi, static_cast<ViInt32>(in.document.size()), in.document.c_str());
     }},
    {"the auxiliary import of a file", false,
     [](ViSession vi, int, const PckInputs& in) {
         return TarvexK47_aux_ImportAttributeConfigurationFile(vi, in.importFile.c_str());
     }},
    {"the auxiliary RestoreAttributes", false,
     [](ViSession vi, int, const PckInputs&) { return TarvexK47_aux_RestoreAttributes(vi); }},
    {"reset", false, [](ViSession vi, int, const PckInputs&) { return TarvexK47_reset(vi); },
     true},
    {"ResetWithDefaults", false,
     [](ViSession vi, int, const PckInputs&) { return TarvexK47_ResetWithDefaults(vi); }, true},
};

// What a child found, one bit each.
enum PckFault : int {
    // The bits go through the child's exit status, which carries eight of them, and these flags
    // use all eight: there is no room for a ninth. 0 means that the session was kept and nothing
    // was wrong.
    kPckWrong = 1,         // a value no call left with success
    // Set beside kPckRefused or kPckEngineLost, not instead of them. A reader's child that found
    // the records lost exits with at least 2 + 128 = 130.
    kPckRefusedReader = 2, // refused where the parent only read
    kPckCloseFailed = 4,   // the close failed
    kPckAuxSucceeded = 8,  // the auxiliary library answered a refused session
    kPckUnexplained = 16,  // a refusal without its why, or a read failing otherwise
    // The fetch counts only where the parent just read; the auxiliary export counts for every
    // kind.
    kPckUnusable = 64,     // kept, but its fetch or the auxiliary export failed
    // This is bit 5 and kPckUnusable is bit 6, although they stand here in the other order. The
    // test's counts go by the bit number.
    kPckRefused = 32,      // refused (not a fault where the parent changed it)
    // The engine lost the session's records at the fork (the parent's thread
    // was inside its write of them). Where the parent only read, a refused
    // reader too: a read writes no record.
    kPckEngineLost = 128,
};

// Runs in the child on its copy of the session. It returns PckFault bits instead of using test
// assertions, because a failure recorded in the child's memory would not reach the parent. The
// first read decides the path: a kept session is used further, a refused one has to say why, and
// both end in a close. WHY is read by the parent before the fork, so the child needs no text file.
int pckChild(ViSession a, const PckCall& call, ViReal64 resetRange, const std::string& why) {
    int found = 0;
    // Starts at a value none of the comparisons accept, so a read that reports success without
    // writing a range counts as wrong.
    ViReal64 range = -1.0;
    const ViStatus read = TarvexK47_GetAttributeViReal64(a, "0", heldrange::kVerticalRange, &range);
    if (read == VI_SUCCESS) {
        // An exact comparison: 1.0 and 2.0 have no rounding error, and resetRange came from the
        // same getter.
        const bool known = range == kPckRanges[0] || range == kPckRanges[1] ||
                           (call.resets && range == resetRange);
        // For a parent that only read, 2.0 is wrong as well, although it is a known range, because
        // nothing set it.
        if (!known || (call.onlyReads && range != kPckRanges[0]))
            found |= kPckWrong;
        // Not asked after a change: the parent may have aborted, reset or reconfigured the
        // acquisition, and a failed fetch would then say nothing about the fork.
        if (call.onlyReads && pckFetch(a) != VI_SUCCESS) {
            found |= kPckUnusable;
            // A second fetch, made just to have a status to print. The fault is already recorded.
            std::fprintf(stderr, "child: fetch %d\n", (int)pckFetch(a));
        }
        // Asked of every kept session: where the plug-in answers, the auxiliary library has to
        // answer too, and a size of 0 is not an answer.
        const ViStatus exported = TarvexK47_aux_ExportAttributeConfigurationBuffer(a, 0, VI_NULL);
        if (exported <= 0) {
            found |= kPckUnusable;
            ViStatus code = 0;
            ViChar description[2048] = "";
            TarvexK47_GetError(a, &code, sizeof description, description);
            std::fprintf(stderr, "child: aux export %d %s\n", (int)exported, description);
        }
    } else if (read == heldrange::kRefused) {
        ViStatus code = 0;
        ViChar description[2048] = "";
        // Taken before any other call on the session, so that the code and text are those of the
        // refused read. The auxiliary export below is expected to be refused too and could leave
        // an error of its own.
        TarvexK47_GetError(a, &code, sizeof description, description);
        // The engine refuses the session's records (it answers no attribute
        // of the session, a range the session has included), whatever text
        // the refusal has.
        if (!Ivi_AttributeIsAvailable(a, heldrange::kVerticalRange)) {
            // Set instead of kPckRefused, so a refusal falls under one of the two counts, not
            // both.
            found |= kPckEngineLost;
            std::fprintf(stderr, "child: the engine lost the session (%d %s)\n",
                         static_cast<int>(code), description);
        } else {
            found |= kPckRefused;
        }
        // Applies to both kinds of refusal above: a parent that only read must cost its child
        // neither the session nor its records.
        if (call.onlyReads)
            found |= kPckRefusedReader;
        // Where the plug-in finds no texts (not installed), the description
        // says only that.
        const bool says = std::strstr(description, why.c_str()) != nullptr ||
                          std::strstr(description, "Error description not found") != nullptr;
        // The text is checked only while the engine still answers for the session. With the
        // records lost, the refusal may have another text and is not judged by it.
        if ((found & kPckRefused) && (code != heldrange::kRefused || !says)) {
            found |= kPckUnexplained;
            std::fprintf(stderr, "child: refusal %d %s\n", (int)code, description);
        }
        // Even 0 counts as an answer here: on a refused session the auxiliary library has to
        // return an error.
        if (TarvexK47_aux_ExportAttributeConfigurationBuffer(a, 0, VI_NULL) >= 0)
            found |= kPckAuxSucceeded;
    } else {
        // Neither success nor the refusal, so a warning or another error ends here.
        found |= kPckUnexplained;
    }
    // Comes last and on every path, because the checks above need the session open and a refused
    // session has to close as well.
    if (TarvexK47_close(a) != VI_SUCCESS)
        found |= kPckCloseFailed;
    return found;
}

} // namespace

// For each kind the test opens and prepares a session, starts a thread that repeats the call, and
// forks the children one after another, adding up the bits they exit with. Expected refusals and
// lost records are printed, and the other findings fail the test.
TEST(ParentCallsAtFork, AChildOfEveryKindOfParentCallReadsNoHalfAndKeepsWhatWasOnlyRead) {
    // Read before any fork, so that each child inherits the text in its memory.
    const std::string why = texttables::englishText(texttables::kPluginMessages, "3187");
    ASSERT_FALSE(why.empty());
    const int children = pckChildren();
    int faults = 0;
    // Kept apart from the faults: losing the records is a fault only where the parent just read,
    // and kPckRefusedReader counts that case.
    int engineLost = 0;
    const char* kinds = std::getenv("QV_TEST_PARENT_CALL_KINDS");
    // The files of the parent's calls, in a folder of this test's own.
    std::string folder = ::testing::TempDir() + "qvaux-parent-calls-XXXXXX";
    // mkdtemp replaces the X's in place, so the string has to be writable, and afterwards it holds
    // the real folder name.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
    PckInputs inputs;
    inputs.importFile = folder + "/import.json";
    inputs.exportFile = folder + "/export.json";
    for (const PckCall& call : kPckCalls) {
        // The match respects case. "=Fetch" keeps the one kind of that name, while "Fetch" also
        // keeps "FetchBinary8" and "CalFetchTemperature and CalFetchDate". An empty text keeps
        // every kind.
        if (kinds != nullptr && (kinds[0] == '=' ? std::strcmp(call.name, kinds + 1) != 0
                                                 : std::strstr(call.name, kinds) == nullptr))
            continue;
        SCOPED_TRACE(call.name);
        // A new session for each kind, closed at the end of its turn, so no kind starts with
        // settings another one left.
        const ViSession a = heldrange::openSimulated("SimParentCalls");
        // Two records, so that the rows that pass i % 2 as a record number ask for records that
        // exist.
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(a, VI_NULL, TARVEXK47_ATTR_HORZ_NUM_RECORDS, 2),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(a, "0", TARVEXK47_ATTR_CHANNEL_ENABLED, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(
            TarvexK47_SetAttributeViReal64(a, "0,1", heldrange::kVerticalRange, kPckRanges[0]),
            VI_SUCCESS);
        // The size is asked first and the buffer made to fit, since the length of the document is
        // not known beforehand.
        const ViStatus size = TarvexK47_ExportAttributeConfigurationBuffer(a, 0, VI_NULL);
        ASSERT_GT(size, 0);
        std::string& document = inputs.document;
        document.assign(static_cast<std::size_t>(size), '\0');
        ASSERT_EQ(TarvexK47_ExportAttributeConfigurationBuffer(a, size, document.data()),
                  VI_SUCCESS);
        // Cuts the string at its first null. A document of 4 characters exported with a size of 5
        // ends up with size() 4, the length the imports pass on.
        document.resize(std::strlen(document.c_str()));
        ASSERT_EQ(TarvexK47_ExportAttributeConfigurationFile(a, inputs.importFile.c_str()),
                  VI_SUCCESS);
        // What the restores bring back: these settings.
        ASSERT_EQ(TarvexK47_SaveAttributes(a), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ExportAttributes(a), VI_SUCCESS);
        // The document, the file and the saved copies are all taken before the number of records a
        // fetch returns is set to 1. A restore or import may therefore change that number back;
        // the children of those kinds do not fetch, so it does not matter to them.
        ASSERT_EQ(TarvexK47_aux_SaveAttributes(a), VI_SUCCESS);
        // One record a fetch of a channel.
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(a, VI_NULL, TARVEXK47_ATTR_FETCH_NUM_RECORDS, 1),
                  VI_SUCCESS);
        // Started before the thread, so that the fetching kinds have a waveform from call 0 on.
        ASSERT_EQ(TarvexK47_InitiateAcquisition(a), VI_SUCCESS);
        // The range a reset leaves (read on a session of its own, reset).
        ViReal64 resetRange = -1.0;
        // For other kinds resetRange stays at -1.0, and pckChild does not look at it.
        if (call.resets) {
            // Opened, reset and closed before the thread and the forks, so the session under test
            // is not reset early and no child inherits this second one.
            const ViSession b = heldrange::openSimulated("SimParentCallsReset");
            // Runs the row's own function, so "reset" and "ResetWithDefaults" are each compared
            // with the range that particular call leaves.
            ASSERT_EQ(call.run(b, 0, inputs), VI_SUCCESS);
            ASSERT_EQ(
                TarvexK47_GetAttributeViReal64(b, "0", heldrange::kVerticalRange, &resetRange),
                VI_SUCCESS);
            ASSERT_EQ(TarvexK47_close(b), VI_SUCCESS);
        }
        std::atomic<int> calls{0};
        std::atomic<bool> stop{false};
        std::atomic<int> failedCalls{0};
        std::atomic<int> firstFailure{0};
        // Uses the session, the inputs and the counters by reference, so it has to be joined
        // before the session is closed and these go out of scope.
        std::thread caller([&] {
            for (int i = 0; !stop.load(); ++i) {
                if (const ViStatus s = call.run(a, i, inputs); s < 0) {
                    ++failedCalls;
                    int none = 0;
                    // Stores only while firstFailure is still 0. After failures of -5 and then -7
                    // it still holds -5.
                    firstFailure.compare_exchange_strong(none, s);
                }
                // Counted after the call returns, so a higher count shows that a call has ended
                // since the last look.
                ++calls;
            }
        });
        // One count for each PckFault bit, indexed by the bit's number: kPckAuxSucceeded, 8, is
        // counts[3].
        int counts[8] = {};
        int hung = 0;
        for (int c = 0; c < children; ++c) {
            // Children 0, 1, 2 and 3 wait for at least 1, 2, 3 and 1 more calls. This shows that
            // the thread is running and varies where the fork lands, including between the odd and
            // even calls of a row.
            const int before = calls.load();
            qvtest::waitForThreads("the parent's threads to count more calls",
                                   [&] { return calls.load() >= before + 1 + c % 3; });
            // Output still in the buffers would be copied into the child and could be printed
            // twice.
            std::fflush(nullptr);
            // The child gets only the forking thread. The caller is gone there, and whatever it
            // was in the middle of stays as it was. The child leaves through _exit, so it runs no
            // destructors or exit handlers of the test program.
            const pid_t pid = ::fork();
            if (pid == 0)
                ::_exit(pckChild(a, call, resetRange, why));
            ASSERT_GT(pid, 0);
            std::string how;
            // Waited for before the next fork, so one child is alive at a time.
            const int code = testing_fork::waitForChild(pid, kPckChildBound, nullptr, &how);
            if (code < 0) {
                ++hung;
                ADD_FAILURE() << "child " << c << ": " << how;
                // A negative code must not reach the loop below: -1 has every bit set and would
                // add to all eight counts.
                continue;
            }
            // An exit status of 34, which is 32 + 2, adds one to counts[5] and one to counts[1].
            for (int bit = 0; bit < 8; ++bit)
                if (code & (1 << bit))
                    ++counts[bit];
        }
        // The thread finishes the call it is in before it sees this, so the join also makes its
        // counters final.
        stop = true;
        caller.join();
        // The parent's calls have to go on succeeding while the children use and close their
        // copies of the session.
        EXPECT_EQ(failedCalls.load(), 0) << "the first failed with " << firstFailure.load();
        std::printf("%-62s children %d: wrong %d, refused reader %d, close failed %d, "
                    "auxiliary success on refused %d, unexplained %d, unusable %d, refused %d, "
                    "engine lost %d, hung %d\n",
                    call.name, children, counts[0], counts[1], counts[2], counts[3], counts[4],
                    counts[6], counts[5], counts[7], hung);
        // Leaves out counts[5] and counts[7], which are findings and not faults. This adds up
        // bits, not children: one child that exits with 2 + 16 adds two.
        const int wrongs = counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[6];
        faults += wrongs;
        engineLost += counts[7];
        // Does not stop the test, so the remaining kinds still run and print their counts.
        EXPECT_EQ(wrongs, 0);
        // The parent's own session must still close after the children have closed theirs.
        EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
    }
    // The results are not checked, because the export file is there only if an exporting kind ran.
    // The rmdir below succeeds only on an empty folder, so it also shows whether a call left
    // another file behind.
    std::remove(inputs.importFile.c_str());
    std::remove(inputs.exportFile.c_str());
    EXPECT_EQ(::rmdir(folder.c_str()), 0) << folder;
    EXPECT_EQ(faults, 0);
    // Printed for information: this number alone does not fail the test.
    std::printf("children whose session's records the engine lost: %d\n", engineLost);
}
