// Eight threads on four simulated sessions through the exported functions:
// typed get/set, commit, initiate, abort, fetch in every data type, close and
// reopen. Bounded by a count of calls, so it runs the same in every flavour;
// under ThreadSanitizer it is the race check of the exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "helpers/FreshProcess.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "helpers/TestPaths.h"
#include "session/ApiSessions.h"

namespace {

// One read of a store into a buffer larger than any payload: a closed handle reads
// the library's store, which other threads change between a size query and a read.
std::string storeText(uint64_t handle) {
    std::string text(1 << 16, '\0');
    const int64_t n = qvK47API_getLastErrorJSON(handle, text.data(), text.size());
    text.resize(n > 0 ? std::min<size_t>(static_cast<size_t>(n), text.size()) : 0);
    return text;
}

constexpr int32_t kStressNumberOfRecords = 1150001;   // int64
constexpr int32_t kStressMinNumberOfPoints = 1250009; // int64
constexpr int32_t kStressMinSampleRate = 1150009;     // double
constexpr int32_t kStressChannelEnabled = 1250005;    // bool, per channel
constexpr int32_t kStressFetchSelected = 1150501;     // bool, per channel
constexpr int32_t kStressFetchDataType = 1150502;     // 1 int8, 2 int16, 4 int32, 8 scaled
constexpr int32_t kInvalidSession = static_cast<int32_t>(0xBFFA1190);
constexpr int32_t kInternalError = static_cast<int32_t>(0xBFFA4001);
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0xBFFF003C);

constexpr int kSessions = 4;
constexpr int kThreads = 8;
constexpr int kCallsPerThread = 400;
constexpr int64_t kPoints = 256;
// Room for one record of one channel in the widest type, whatever rate is set.
constexpr size_t kBufferBytes = 64 * 1024;

/// Opens the slot's session with one record of channel 0; 0 on failure.
uint64_t openConfigured(const std::string& name) {
    uint64_t h = 0;
    if (qvK47API_OpenSimulatedSession("", name.c_str(), QVK47_PRODUCT_ID_K47, &h, 0, nullptr) != 0)
        return 0;
    qvK47API_SetAttributeInt64(h, "", kStressMinNumberOfPoints, kPoints, nullptr);
    qvK47API_SetAttributeInt64(h, "", kStressNumberOfRecords, 1, nullptr);
    qvK47API_SetAttributeBoolean(h, "0", kStressChannelEnabled, true, nullptr);
    qvK47API_SetAttributeBoolean(h, "1", kStressChannelEnabled, false, nullptr);
    qvK47API_SetAttributeBoolean(h, "0", kStressFetchSelected, true, nullptr);
    return h;
}

struct Findings {
    std::atomic<int> calls{0};
    std::atomic<int> errors{0};
    std::atomic<int> lost{0};     // an error whose record or store holds no payload
    std::atomic<int> faults{0};   // internal and out-of-memory codes
    std::atomic<int> reopens{0};
    std::mutex m;
    std::string first;
    void note(std::atomic<int>& counter, const std::string& what) {
        if (counter++ == 0) {
            std::lock_guard<std::mutex> l(m);
            first += what + "\n";
        }
    }
};

TEST(DeviceApiStress, EightThreadsOnFourSessionsLoseNoErrorAndEndClean) {
    const size_t before = qvK47API::deviceSessions().size();
    std::array<std::string, kSessions> names;
    std::array<std::atomic<uint64_t>, kSessions> handles;
    std::array<std::atomic<bool>, kSessions> reopening;
    for (int s = 0; s < kSessions; ++s) {
        names[s] = "PXI7Slot" + std::to_string(s);
        handles[s] = openConfigured(names[s]);
        reopening[s] = false;
        ASSERT_NE(handles[s].load(), 0u) << names[s];
    }

    Findings found;
    auto worker = [&](int t) {
        std::vector<unsigned char> buffer(kBufferBytes);
        qvK47API_WaveformInfo info{};
        const uint64_t buffers[1] = {reinterpret_cast<uint64_t>(buffer.data())};
        void* records[1] = {&info};
        for (int i = 0; i < kCallsPerThread; ++i) {
            const int slot = (t + i) % kSessions;
            uint64_t h = handles[slot].load();
            const bool withRecord = (i & 1) == 0;
            testing_status::Record r;
            qverr_Status* status = withRecord ? &r.s : nullptr;
            int32_t rc = 0;
            double rate = 0;
            int64_t count = 0;
            switch ((i * 5 + t) % 12) {
            case 0: rc = qvK47API_GetAttributeDouble(h, "", kStressMinSampleRate, &rate, status); break;
            case 1:
                rc = qvK47API_SetAttributeDouble(h, "", kStressMinSampleRate, (i & 2) ? 1.0e8 : 5.0e8,
                                                 status);
                break;
            case 2: rc = qvK47API_GetAttributeInt64(h, "", kStressNumberOfRecords, &count, status); break;
            case 3: rc = qvK47API_Commit(h, status); break;
            case 4: rc = qvK47API_Initiate(h, status); break;
            case 5: rc = qvK47API_Abort(h, status); break;
            case 6:
            case 7:
            case 8:
            case 9: {
                static constexpr int32_t kTypes[4] = {1, 2, 4, 8};
                qvK47API_SetAttributeInt32(h, "", kStressFetchDataType, kTypes[i % 4], nullptr);
                rc = qvK47API_Fetch(h, buffers, records, 0.0, status);
                break;
            }
            case 10: {
                int32_t state = 0;
                rc = qvK47API_GetSessionState(h, &state, status);
                break;
            }
            default: {
                bool expected = false;
                if (!reopening[slot].compare_exchange_strong(expected, true))
                    break;
                // Another thread may have reopened the slot since H was read:
                // closing that handle again would leave its session open.
                h = handles[slot].load();
                rc = qvK47API_CloseSession(h, status);
                handles[slot] = openConfigured(names[slot]);
                if (handles[slot].load() == 0)
                    found.note(found.faults, names[slot] + ": reopen failed");
                ++found.reopens;
                reopening[slot] = false;
                break;
            }
            }
            ++found.calls;
            if (rc >= 0)
                continue;
            ++found.errors;
            if (rc == kInternalError || rc == kOutOfMemory)
                found.note(found.faults, "call " + std::to_string(i) + " of thread " +
                                             std::to_string(t) + ": " + std::to_string(rc));
            if (rc == kInvalidSession)
                continue; // closed meanwhile: the library's store, shared by every thread
            if (withRecord) {
                if (r.s.code != rc || r.s.json == nullptr ||
                    testing_payload::Payload(r.s).member("error_constant").empty())
                    found.note(found.lost, "record of " + std::to_string(rc) + ": " + r.text());
            } else if (storeText(h).find("error_constant") == std::string::npos) {
                // The session store keeps the first error. A session closed
                // meanwhile reads as the library's store: only a store read
                // while no reopen of the slot ran counts.
                if (!reopening[slot].load() && handles[slot].load() == h)
                    found.note(found.lost, "store of " + std::to_string(rc));
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(found.calls.load(), kThreads * kCallsPerThread);
    EXPECT_EQ(found.lost.load(), 0) << found.first;
    EXPECT_EQ(found.faults.load(), 0) << found.first;
    EXPECT_GT(found.reopens.load(), 0);
    for (int s = 0; s < kSessions; ++s) {
        const uint64_t h = handles[s].load();
        int32_t state = 0;
        EXPECT_EQ(qvK47API_Abort(h, nullptr), 0) << names[s];
        EXPECT_EQ(qvK47API_GetSessionState(h, &state, nullptr), 0) << names[s];
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0) << names[s];
    }
    EXPECT_EQ(qvK47API::deviceSessions().size(), before);
    qvK47API_clearLastError(0);
}

/// The synchronisation library stand-in when it is loaded in this process
/// (one more reference of it, to close), else null.
void* loadedSynchronisationLibrary() {
    const std::string path = std::string(qvtest::platformLibDir()) + "/libqvajel.so";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

// The process keeps the synchronisation library from its first session on:
// with one session on each of two threads, the two first loads meet, and the
// library is never unloaded after: its call log holds every registration
// since the first (a load starts an empty one). In a process of its own, which
// never loaded it before.
TEST(DeviceApiStress, TheSynchronisationLibraryStaysLoadedFromTheFirstSessionOn) {
    EXPECT_EQ(testing_process::runDisabledTest("DeviceApiStress",
                                               "SynchronisationLibraryKeptFromTheFirstSession"),
              0);
}

TEST(DeviceApiStress, DISABLED_SynchronisationLibraryKeptFromTheFirstSession) {
    ASSERT_EQ(loadedSynchronisationLibrary(), nullptr);
    constexpr int kCycles = 50;
    std::atomic<int> failures{0};
    // Each thread's sessions register under their IVI session number.
    auto cycle = [&](const std::string& name, uint32_t iviSession) {
        for (int i = 0; i < kCycles; ++i) {
            uint64_t h = 0;
            if (qvK47API_OpenSimulatedSession("", name.c_str(), QVK47_PRODUCT_ID_K47, &h,
                                              iviSession, nullptr) != 0 ||
                qvK47API_CloseSession(h, nullptr) != 0)
                ++failures;
        }
    };
    std::thread first(cycle, "PXI8Slot1", 1u);
    std::thread second(cycle, "PXI8Slot2", 2u);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    void* library = loadedSynchronisationLibrary();
    ASSERT_NE(library, nullptr) << "unloaded by the last close";
    const auto logSize = reinterpret_cast<size_t (*)()>(dlsym(library, "qvajel_standin_logSize"));
    const auto logLine =
        reinterpret_cast<const char* (*)(size_t)>(dlsym(library, "qvajel_standin_logLine"));
    ASSERT_TRUE(logSize && logLine);
    int registrations = 0, unregistrations = 0;
    for (size_t i = 0; i < logSize(); ++i) {
        const std::string line = logLine(i);
        registrations += line.rfind("qvajel_registerSession(", 0) == 0;
        unregistrations += line.rfind("qvajel_unregisterSession(", 0) == 0;
    }
    EXPECT_EQ(registrations, 2 * kCycles);
    EXPECT_EQ(unregistrations, 2 * kCycles);
    dlclose(library);
    qvK47API_clearLastError(0);
}

} // namespace
