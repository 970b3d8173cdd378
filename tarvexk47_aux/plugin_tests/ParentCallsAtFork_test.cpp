// Children forked at random moments while a thread of their parent keeps
// making one kind of call on a session, for every kind: reads, fetches and
// measurements of every form, exports, sets (refused ones too), resets,
// configurations, imports, through the plug-in and the auxiliary library.
// Whatever the moment, a child never reads a value no call left with
// success; it keeps the session where the parent only read, fetched,
// measured or exported; a refusal says why, and the auxiliary library
// refuses such a session too; every close succeeds.
// QV_TEST_PARENT_CALL_CHILDREN=N forks N children per kind (a measuring
// run) and prints the counts; QV_TEST_PARENT_CALL_KINDS=TEXT keeps the kinds
// whose name holds TEXT.
#include <gtest/gtest.h>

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

constexpr std::chrono::seconds kPckChildBound{60};
constexpr int kPckSamples = 32;
// The two ranges the parent's changes switch between; the session starts at
// the first.
constexpr ViReal64 kPckRanges[] = {1.0, 2.0};

int pckChildren() {
    if (const char* n = std::getenv("QV_TEST_PARENT_CALL_CHILDREN"))
        return std::atoi(n);
    return qvtest::rounds(3, 1);
}

struct PckCall {
    const char* name;
    // Reads, fetches, measures or exports only: its children keep the session.
    bool onlyReads;
    // Call number I of the parent's loop; its status.
    std::function<ViStatus(ViSession, int i, const std::string& document)> run;
};

ViStatus pckFetch(ViSession vi) {
    ViReal64 samples[kPckSamples];
    ViInt32 points = 0;
    ViReal64 x0 = 0, dx = 0;
    return TarvexK47_FetchWaveform(vi, "0", kPckSamples, samples, &points, &x0, &dx);
}

const PckCall kPckCalls[] = {
    {"GetAttributeViReal64", true,
     [](ViSession vi, int, const std::string&) {
         ViReal64 v = 0;
         return TarvexK47_GetAttributeViReal64(vi, "0", heldrange::kVerticalRange, &v);
     }},
    {"GetAttributeViReal64 of the device", true,
     [](ViSession vi, int, const std::string&) {
         ViReal64 v = 0;
         const ViStatus s = TarvexK47_InvalidateAllAttributes(vi);
         return s < 0 ? s : TarvexK47_GetAttributeViReal64(vi, "0", heldrange::kVerticalRange, &v);
     }},
    {"FetchWaveform", true, [](ViSession vi, int, const std::string&) { return pckFetch(vi); }},
    {"FetchBinary16Waveform", true,
     [](ViSession vi, int i, const std::string&) {
         ViInt16 samples[kPckSamples];
         ViInt32 points = 0;
         ViReal64 x0 = 0, dx = 0, gain = 0, offset = 0;
         return TarvexK47_FetchBinary16Waveform(vi, "0", i % 7, kPckSamples, samples, &points, &x0,
                                                &dx, &gain, &offset);
     }},
    {"FetchMultiWaveform", true,
     [](ViSession vi, int i, const std::string&) {
         ViReal64 samples[kPckSamples];
         ViInt32 points = 0;
         ViReal64 x0 = 0, dx = 0;
         return TarvexK47_FetchMultiWaveform(vi, "0", i % 2, i % 5, kPckSamples, samples, &points,
                                             &x0, &dx);
     }},
    {"FetchWaveformMeasurement", true,
     [](ViSession vi, int, const std::string&) {
         ViReal64 r = 0;
         return TarvexK47_FetchWaveformMeasurement(vi, "0", TARVEXK47_VAL_VOLTAGE_MAX, &r);
     }},
    // The record number it writes stays set: the same one each time, or each
    // call would change the session's setting.
    {"FetchMultiWaveformMeasurement", true,
     [](ViSession vi, int, const std::string&) {
         ViReal64 r = 0;
         return TarvexK47_FetchMultiWaveformMeasurement(vi, "0", 0, TARVEXK47_VAL_VOLTAGE_RMS, &r);
     }},
    {"FetchWaveformMeasurementStats", true,
     [](ViSession vi, int i, const std::string&) {
         ViReal64 r = 0, mean = 0, sd = 0, mn = 0, mx = 0;
         ViInt32 n = 0;
         return TarvexK47_FetchWaveformMeasurementStats(vi, "0", i % 2, TARVEXK47_VAL_VOLTAGE_MAX,
                                                        &r, &mean, &sd, &mn, &mx, &n);
     }},
    {"FetchWaveformMeasurementArray", true,
     [](ViSession vi, int i, const std::string&) {
         ViReal64 samples[kPckSamples];
         ViInt32 points = 0;
         ViReal64 x0 = 0, dx = 0;
         return TarvexK47_FetchWaveformMeasurementArray(vi, "0", i % 2, 4000, kPckSamples, samples,
                                                        &points, &x0, &dx);
     }},
    {"ExportAttributeConfigurationBuffer", true,
     [](ViSession vi, int, const std::string&) {
         const ViStatus s = TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL);
         return s > 0 ? VI_SUCCESS : s;
     }},
    {"the auxiliary export", true,
     [](ViSession vi, int, const std::string&) {
         const ViStatus s = TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL);
         return s > 0 ? VI_SUCCESS : s;
     }},
    // Refused by their names: nothing changes.
    {"SetAttributeViReal64 of an unknown channel", true,
     [](ViSession vi, int, const std::string&) {
         const ViStatus s =
             TarvexK47_SetAttributeViReal64(vi, "bogus", heldrange::kVerticalRange, 2.0);
         return s < 0 ? VI_SUCCESS : -1;
     }},
    {"SetAttributeViReal64 over a list ending in an unknown channel", true,
     [](ViSession vi, int, const std::string&) {
         const ViStatus s =
             TarvexK47_SetAttributeViReal64(vi, "0,bogus", heldrange::kVerticalRange, 2.0);
         return s < 0 ? VI_SUCCESS : -1;
     }},
    {"SetAttributeViReal64", false,
     [](ViSession vi, int i, const std::string&) {
         return TarvexK47_SetAttributeViReal64(vi, "0", heldrange::kVerticalRange,
                                               kPckRanges[i % 2]);
     }},
    {"SetAttributeViReal64 over a list", false,
     [](ViSession vi, int i, const std::string&) {
         return TarvexK47_SetAttributeViReal64(vi, "0,1", heldrange::kVerticalRange,
                                               kPckRanges[i % 2]);
     }},
    {"SetAttributeViReal64 of the session-wide high reference", false,
     [](ViSession vi, int i, const std::string&) {
         return TarvexK47_SetAttributeViReal64(vi, VI_NULL, TARVEXK47_ATTR_MEAS_HIGH_REF,
                                               i % 2 ? 85.0 : 70.0);
     }},
    {"ConfigureVertical", false,
     [](ViSession vi, int i, const std::string&) {
         return TarvexK47_ConfigureVertical(vi, "0", kPckRanges[i % 2], 0.0, 1, 1.0, VI_TRUE);
     }},
    {"InitiateAcquisition", false,
     [](ViSession vi, int, const std::string&) { return TarvexK47_InitiateAcquisition(vi); }},
    {"an import", false,
     [](ViSession vi, int, const std::string& document) {
         return TarvexK47_ImportAttributeConfigurationBuffer(
             vi, static_cast<ViInt32>(document.size()), document.c_str());
     }},
    {"the auxiliary import", false,
     [](ViSession vi, int, const std::string& document) {
         return TarvexK47_aux_ImportAttributeConfigurationBuffer(
             vi, static_cast<ViInt32>(document.size()), document.c_str());
     }},
    {"reset", false, [](ViSession vi, int, const std::string&) { return TarvexK47_reset(vi); }},
};

// What a child found, one bit each.
enum PckFault : int {
    kPckWrong = 1,         // a value no call left with success
    kPckRefusedReader = 2, // refused where the parent only read
    kPckCloseFailed = 4,   // the close failed
    kPckAuxSucceeded = 8,  // the auxiliary library answered a refused session
    kPckUnexplained = 16,  // a refusal without its why, or a read failing otherwise
    kPckUnusable = 64,     // kept, but its fetch or the auxiliary export failed
    kPckRefused = 32,      // refused (not a fault where the parent changed it)
    // The engine lost the session's records at the fork (the parent's thread
    // was inside its write of them): every call refused without a text, the
    // close too. Counted apart; the driver does not hold those records.
    kPckEngineLost = 128,
};

int pckChild(ViSession a, const PckCall& call, ViReal64 resetRange, const std::string& why) {
    int found = 0;
    ViReal64 range = -1.0;
    const ViStatus read = TarvexK47_GetAttributeViReal64(a, "0", heldrange::kVerticalRange, &range);
    if (read == VI_SUCCESS) {
        const bool known = range == kPckRanges[0] || range == kPckRanges[1] ||
                           (std::strcmp(call.name, "reset") == 0 && range == resetRange);
        if (!known || (call.onlyReads && range != kPckRanges[0]))
            found |= kPckWrong;
        if (call.onlyReads && pckFetch(a) != VI_SUCCESS) {
            found |= kPckUnusable;
            std::fprintf(stderr, "child: fetch %d\n", (int)pckFetch(a));
        }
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
        TarvexK47_GetError(a, &code, sizeof description, description);
        // The engine refuses the session's records (it answers no attribute
        // of the session, a range the session has included), whatever text
        // the refusal has: counted apart.
        if (!Ivi_AttributeIsAvailable(a, heldrange::kVerticalRange)) {
            const ViStatus closed = TarvexK47_close(a);
            std::fprintf(stderr, "child: the engine lost the session (%d %s); its close %d\n",
                         static_cast<int>(code), description, static_cast<int>(closed));
            return kPckEngineLost;
        }
        found |= kPckRefused;
        if (call.onlyReads)
            found |= kPckRefusedReader;
        // Where the plug-in finds no texts (not installed), the description
        // says only that.
        const bool says = std::strstr(description, why.c_str()) != nullptr ||
                          std::strstr(description, "Error description not found") != nullptr;
        if (code != heldrange::kRefused || !says) {
            found |= kPckUnexplained;
            std::fprintf(stderr, "child: refusal %d %s\n", (int)code, description);
        }
        if (TarvexK47_aux_ExportAttributeConfigurationBuffer(a, 0, VI_NULL) >= 0)
            found |= kPckAuxSucceeded;
    } else {
        found |= kPckUnexplained;
    }
    if (TarvexK47_close(a) != VI_SUCCESS)
        found |= kPckCloseFailed;
    return found;
}

} // namespace

TEST(ParentCallsAtFork, AChildOfEveryKindOfParentCallReadsNoHalfAndKeepsWhatWasOnlyRead) {
    const std::string why = texttables::englishText(texttables::kPluginMessages, "3187");
    ASSERT_FALSE(why.empty());
    const int children = pckChildren();
    int faults = 0;
    int engineLost = 0;
    const char* kinds = std::getenv("QV_TEST_PARENT_CALL_KINDS");
    for (const PckCall& call : kPckCalls) {
        if (kinds != nullptr && std::strstr(call.name, kinds) == nullptr)
            continue;
        SCOPED_TRACE(call.name);
        const ViSession a = heldrange::openSimulated("SimParentCalls");
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(a, VI_NULL, TARVEXK47_ATTR_HORZ_NUM_RECORDS, 2),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(a, "0", TARVEXK47_ATTR_CHANNEL_ENABLED, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(
            TarvexK47_SetAttributeViReal64(a, "0,1", heldrange::kVerticalRange, kPckRanges[0]),
            VI_SUCCESS);
        const ViStatus size = TarvexK47_ExportAttributeConfigurationBuffer(a, 0, VI_NULL);
        ASSERT_GT(size, 0);
        std::string document(static_cast<std::size_t>(size), '\0');
        ASSERT_EQ(TarvexK47_ExportAttributeConfigurationBuffer(a, size, document.data()),
                  VI_SUCCESS);
        document.resize(std::strlen(document.c_str()));
        // One record a fetch of a channel.
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(a, VI_NULL, TARVEXK47_ATTR_FETCH_NUM_RECORDS, 1),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_InitiateAcquisition(a), VI_SUCCESS);
        // The range a reset leaves (read on a session of its own).
        ViReal64 resetRange = -1.0;
        {
            const ViSession b = heldrange::openSimulated("SimParentCallsReset");
            ASSERT_EQ(
                TarvexK47_GetAttributeViReal64(b, "0", heldrange::kVerticalRange, &resetRange),
                VI_SUCCESS);
            ASSERT_EQ(TarvexK47_close(b), VI_SUCCESS);
        }
        std::atomic<int> calls{0};
        std::atomic<bool> stop{false};
        std::atomic<int> failedCalls{0};
        std::thread caller([&] {
            for (int i = 0; !stop.load(); ++i) {
                if (call.run(a, i, document) < 0)
                    ++failedCalls;
                ++calls;
            }
        });
        int counts[8] = {};
        int hung = 0;
        for (int c = 0; c < children; ++c) {
            const int before = calls.load();
            qvtest::waitForThreads("the parent's threads to count more calls",
                                   [&] { return calls.load() >= before + 1 + c % 3; });
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0)
                ::_exit(pckChild(a, call, resetRange, why));
            ASSERT_GT(pid, 0);
            std::string how;
            const int code = testing_fork::waitForChild(pid, kPckChildBound, nullptr, &how);
            if (code < 0) {
                ++hung;
                ADD_FAILURE() << "child " << c << ": " << how;
                continue;
            }
            for (int bit = 0; bit < 8; ++bit)
                if (code & (1 << bit))
                    ++counts[bit];
        }
        stop = true;
        caller.join();
        EXPECT_EQ(failedCalls.load(), 0);
        std::printf("%-62s children %d: wrong %d, refused reader %d, close failed %d, "
                    "auxiliary success on refused %d, unexplained %d, unusable %d, refused %d, "
                    "engine lost %d, hung %d\n",
                    call.name, children, counts[0], counts[1], counts[2], counts[3], counts[4],
                    counts[6], counts[5], counts[7], hung);
        const int wrongs = counts[0] + counts[1] + counts[2] + counts[3] + counts[4] + counts[6];
        faults += wrongs;
        engineLost += counts[7];
        EXPECT_EQ(wrongs, 0);
        EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
    }
    EXPECT_EQ(faults, 0);
    std::printf("children whose session's records the engine lost: %d\n", engineLost);
}
