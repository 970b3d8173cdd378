/*
 * Exercises the process-wide set-up that supplies the engine's lock and unlock functions, and the
 * per-session controllers filled from it. The set-up is state shared by the whole process, so the
 * fixture binds it again around each test. Tests that need another state call unbind, put their
 * own function into setUp and only then initialise a controller, because initialising is what runs
 * the set-up. The lock functions are checked through the engine's call log, its lock counts and
 * the status record passed along.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "helpers/SynxStandIns.h"
#include "qvsdo/session/OperationsSession.h"
#include "qvsdo/synchronisation/ClientLockController.h"

namespace {

namespace synx = qvsdo::synx;
using testing_status::Record;

// The lock functions take the session number as a pointer value, not as an address to read. Going
// through uintptr_t widens the 32-bit number to pointer size before the cast.
void* context(uint32_t vi) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(vi));
}

/// Each test starts and ends with the process's set-up bound, whatever ran
/// before it.
struct ProcessSetUp : ::testing::Test {
    // Members are constructed before this body and destroyed after the destructor's body, so the
    // engine exists during both calls of bind.
    ProcessSetUp() { bind(); }
    ~ProcessSetUp() override { bind(); }
    static void bind() {
        // The loader has to be put back before initialising, since a test may have left
        // engineAbsent or slowSetUp here and initialising would run that instead.
        synx::iviLockFunctionsOnce().setUp = synx::loadIviLockFunctions;
        synx::ClientLockController c;
        synx::initClientLockController(c);
    }
    /// Forgets the set-up, as when the library unloads.
    static void unbind() { synx::runIviLockExitRecord(); }
    testing_synx::IviEngine engine;
};

void engineAbsent(nQVAPALS100::tStatus* status) {
    status->setCode(-52005, "qvk47api", "test", 1);
}

// Atomic because several threads may reach slowSetUp. It outlives a single test, so the test that
// counts resets it first.
std::atomic<int> setUpRuns{0};
void slowSetUp(nQVAPALS100::tStatus* status) {
    ++setUpRuns;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let the others queue
    synx::loadIviLockFunctions(status);
}

using ClientLockController = ProcessSetUp;

TEST_F(ClientLockController, WithTheEngineLockAndUnlockReachItWithTheSessionNumber) {
    synx::ClientLockController c;
    synx::initClientLockController(c);
    ASSERT_TRUE(c.enabled);
    EXPECT_EQ(c.lock, &synx::lockSession);
    EXPECT_EQ(c.unlock, &synx::unlockSession);

    const uint32_t vi = engine.newSession();
    // Cleared after the session is opened, so the exact comparison at the end covers just the lock
    // and unlock calls.
    engine.clearLog();
    Record s;
    bool hasLock = false;
    c.lock(context(vi), &hasLock, &s);
    EXPECT_TRUE(hasLock);
    EXPECT_EQ(engine.lockCount(vi), 1);
    c.unlock(context(vi), &s);
    EXPECT_EQ(engine.lockCount(vi), 0);
    EXPECT_EQ(s.s.code, 0);
    const std::string n = std::to_string(vi);
    EXPECT_EQ(engine.log(), (std::vector<std::string>{"Ivi_LockSession(" + n + ", null)",
                                                      "Ivi_UnlockSession(" + n + ", null)"}));
}

TEST_F(ClientLockController, ContextZeroAndAnEarlierErrorLockNothing) {
    engine.clearLog();
    Record clean;
    // Starts as the opposite of the expected result, so the check proves that lockSession wrote
    // it.
    bool hasLock = true;
    synx::lockSession(nullptr, &hasLock, &clean);
    EXPECT_FALSE(hasLock);
    EXPECT_EQ(clean.s.code, 0);
    EXPECT_EQ(clean.s.json, nullptr);
    synx::unlockSession(nullptr, &clean);

    Record failed;
    qverr_Status_setCode(&failed, -1);
    // With an earlier error hasLock becomes true although the engine is not called, so true does
    // not prove that a lock is held.
    hasLock = false;
    synx::lockSession(context(7), &hasLock, &failed);
    EXPECT_TRUE(hasLock);
    synx::unlockSession(context(7), &failed);
    EXPECT_EQ(failed.s.code, -1);
    EXPECT_TRUE(engine.log().empty());
}

TEST_F(ClientLockController, TheEnginesCodeFollowsThePrecedenceAndHasLockIsSetEvenOnFailure) {
    const uint32_t vi = engine.newSession();
    struct Case {
        int32_t before;
        int32_t injected;
        int32_t after;
    };
    // The last code is 0xBFFA0000 read as a signed 32-bit number, hence negative and an error; the
    // 0x3FFA codes are positive and count as warnings.
    const Case cases[] = {
        {0, 0x3FFA0101, 0x3FFA0101},       // a warning lands in a clean status
        {0x3FFA0202, 0x3FFA0101, 0x3FFA0202}, // it does not replace an earlier one
        {0, -1074135040, -1074135040},     // an error is passed on unchanged
    };
    for (const Case& k : cases) {
        engine.inject("Ivi_LockSession", k.injected);
        Record s;
        qverr_Status_setCode(&s, k.before);
        bool hasLock = false;
        synx::lockSession(context(vi), &hasLock, &s);
        EXPECT_EQ(s.s.code, k.after) << k.injected;
        EXPECT_TRUE(hasLock);
        // A successful lock (warning) is released again; after the error the
        // unlock does nothing.
        synx::unlockSession(context(vi), &s);
        EXPECT_EQ(engine.lockCount(vi), 0);
    }
}

TEST_F(ClientLockController, AfterTheExitCleanUpTheFunctionsReportTheMissingEngine) {
    unbind();
    Record s;
    bool hasLock = false;
    synx::lockSession(context(3), &hasLock, &s);
    EXPECT_FALSE(hasLock);
    EXPECT_EQ(static_cast<uint32_t>(s.s.code), 0xBFFA9170u);
    const testing_payload::Payload payload(s.text().c_str());
    EXPECT_EQ(payload.member("error_constant"), "qvmxl::kErrorDllFailedToLoad");
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    const auto& data = payload.doc["translator_info"]["ordered_data"];
    ASSERT_EQ(data.Size(), 1u);
    EXPECT_STREQ(data[0]["usage"].GetString(), "kUsageTypeLibraryName");
    EXPECT_STREQ(data[0]["value"].GetString(), "libivi.so");

    Record u;
    synx::unlockSession(context(3), &u);
    EXPECT_EQ(static_cast<uint32_t>(u.s.code), 0xBFFA9170u);
}

TEST_F(ClientLockController, AFailedSetUpDisablesOnlyThatSessionAndIsTriedAgain) {
    unbind();
    synx::iviLockFunctionsOnce().setUp = engineAbsent;
    synx::ClientLockController first;
    synx::initClientLockController(first);
    // A failed set-up leaves the controller disabled with null function pointers, so callers have
    // to check enabled before calling through them.
    EXPECT_FALSE(first.enabled);
    EXPECT_EQ(first.lock, nullptr);
    EXPECT_EQ(first.unlock, nullptr);

    synx::iviLockFunctionsOnce().setUp = synx::loadIviLockFunctions;
    synx::ClientLockController second;
    synx::initClientLockController(second);
    EXPECT_TRUE(second.enabled);
    // The later success does not reach back: a controller keeps the result of its own
    // initialisation.
    EXPECT_FALSE(first.enabled);
}

TEST_F(ClientLockController, ConcurrentSessionsRunTheSetUpOnce) {
    unbind();
    setUpRuns = 0;
    synx::iviLockFunctionsOnce().setUp = slowSetUp;
    // Sized before the threads start, so the references they capture stay valid.
    std::vector<synx::ClientLockController> controllers(4);
    std::vector<std::thread> threads;
    for (auto& c : controllers)
        threads.emplace_back([&c] { synx::initClientLockController(c); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(setUpRuns.load(), 1);
    for (const auto& c : controllers)
        EXPECT_TRUE(c.enabled);
}

TEST_F(ClientLockController, ASessionWithoutTheEngineOpensUnregistered) {
    testing_synx::SynxLibrary library;
    unbind();
    synx::iviLockFunctionsOnce().setUp = engineAbsent;
    {
        // The inner block destroys the session before the log is checked, so the empty log covers
        // closing as well as opening.
        testing_operations::OperationsSession s;
        EXPECT_FALSE(s.session->getLockController().enabled);
        EXPECT_EQ(s.session->getSynxClient().getSessionKey(), 0u);
        int32_t state = 0;
        s.session->getSessionState(&state);
        EXPECT_EQ(state, 1);
    }
    EXPECT_TRUE(library.log().empty()); // neither registered nor unregistered
}

} // namespace
