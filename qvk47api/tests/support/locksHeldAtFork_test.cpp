// A child forked while another thread of its parent holds one of the library's
// locks takes it over at its first use, and does what needs it: the thread
// that held it is not in the child and will never let go there. A session
// that such a thread was changing may have been left half-changed: the child
// may close it, and is refused anything else with a text that says so; one
// it only read is the child's to use.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <rapidjson/document.h>

#include "ajelch/AJELClientImpl.h"
#include "amiss/SmartSessionStateTransition.h"
#include "atat/Session.h"
#include "calibration/CalibrationApi.h"
#include "hardware/ModuleHold.h"
#include "hardware/simulatedModule.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "helpers/TestPaths.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"
#include "session/DeviceApi.h"
#include "support/forkAware.h"
#include "support/installPaths.h"
#include "support/xlator/explanationFolders.h"
#include "xlator/xlatorTestUtil.h"

namespace {

constexpr std::chrono::seconds kLhfChildBound{60};
constexpr int32_t kLhfTriggerSource = 1150053; // string, session-wide

/// Forks while another thread holds LOCK: CHILD()'s result as the child's
/// exit code, -1 when it hung (killed at the bound, where it waited printed)
/// or died.
template <class Lock, class Child> int lhfForkWhileHeld(Lock& lock, Child&& child) {
    int code = -1;
    std::string how;
    {
        const testing_fork::HeldByAnotherThread held(lock);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(child());
        if (pid > 0)
            code = testing_fork::waitForChild(pid, kLhfChildBound, nullptr, &how);
    }
    if (code < 0)
        ADD_FAILURE() << how;
    return code;
}

/// A session held as an operation of the library holds it: one that changes
/// the session, or one known to only read it.
struct LhfSessionHold {
    atat::Session& session;
    bool changes;
    std::optional<atat::SessionLock> held;
    void lock() {
        if (changes)
            held.emplace(session);
        else
            held.emplace(session, atat::kOnlyReads);
    }
    void unlock() { held.reset(); }
};

/// The "dynamic" entries of STATUS's payload as the device library's
/// translator renders them in English, one line each.
std::string lhfRenderedText(const qverr_Status& status) {
    constexpr const char* kSettings =
        "{\"qvxlatorlua_xlator\":\"mxlator\",\"qvxlatorlua_settings\":{\"driverName\":"
        "\"Tarvex\",\"qvSharedErrorsDir\":\"$_qvShared32Dir/errors\"}}";
    qverr::ScopedStatus failure;
    qvxlator_Translator* translator =
        qvxlator_exported_create("mxlator_qvK47API", kSettings, failure.get());
    if (translator == nullptr)
        return "<no translator>";
    const std::string json = xlatortest::take(translator->getDynamicDesc(
        translator, status.json != nullptr ? status.json : "{}", 0, "json1",
        xlatortest::allocate, nullptr, failure.get()));
    translator->destroy(translator);
    rapidjson::Document rendered;
    rendered.Parse(json.c_str());
    if (!rendered.IsObject() || !rendered.HasMember("dynamic") || !rendered["dynamic"].IsArray())
        return "<not rendered: " + json + ">";
    std::string text;
    for (const auto& entry : rendered["dynamic"].GetArray()) {
        if (entry.HasMember("value") && entry["value"].IsString())
            text += std::string(entry["value"].GetString()) + "\n";
    }
    return text;
}

int lhfOpenReadClose() {
    uint64_t session = 0;
    if (qvK47API_OpenSimulatedSession("", "HeldAtForkChild", QVK47_PRODUCT_ID_K47, &session, 0,
                                      nullptr) != 0)
        return 2;
    char text[64] = "";
    if (qvK47API_GetAttributeString(session, "", kLhfTriggerSource, text, sizeof text, nullptr) != 0)
        return 3;
    return qvK47API_CloseSession(session, nullptr) == 0 ? 0 : 4;
}

int lhfCalibrationRead() {
    uint64_t session = 0;
    if (qvK47Cal_OpenSimulatedSession(&session, nullptr) != 0)
        return 2;
    double temperature = 0;
    if (qvK47Cal_ReadTempSensor(session, 0, &temperature, nullptr) != 0)
        return 3;
    return qvK47Cal_CloseSession(session, nullptr) == 0 ? 0 : 4;
}

// A share file of the test's own, naming the shared folder.
std::string gLhfShareFile;

int lhfSharedDirectory() {
    qverr::ScopedStatus status;
    qvhtl::String directory;
    qvsysq::sharedDirNamedBy(gLhfShareFile.c_str(), directory, status.get());
    return status.code() == 0 && std::string(directory.c_str()) == "/held/at/fork" ? 0 : 2;
}

class LocksHeldAtFork : public ::testing::Test {
protected:
    void SetUp() override {
        const char* folder = std::getenv("TMPDIR");
        gLhfShareFile = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                        "/qvHeldAtFork" + std::to_string(::getpid()) + ".dir";
        std::FILE* file = std::fopen(gLhfShareFile.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("/held/at/fork\n", file);
        std::fclose(file);
    }
    void TearDown() override { std::remove(gLhfShareFile.c_str()); }
};

int lhfFolderText() {
    qverr::ScopedStatus status;
    qvhtl::String text;
    const std::string folder = std::string(QV_TEST_SOURCE_DIR) + "/qvk47api/tests/xlator";
    qvxlator::describeFromFolder(folder.c_str(), 1, text, status.get());
    return 0;
}

// A program's child handler, registered before the library's (a constructor
// of the highest priority runs before every static of this binary), as by a
// program that loads the library later: it runs before the library's child
// handler and builds a text.
std::atomic<int (*)()> gLhfChildHandlerCall{nullptr};
std::atomic<int> gLhfChildHandlerResult{-1};
void lhfProgramsChildHandler() {
    if (int (*call)() = gLhfChildHandlerCall.load())
        gLhfChildHandlerResult = call();
}
__attribute__((constructor(101))) void lhfRegisterProgramsChildHandler() {
    ::pthread_atfork(nullptr, nullptr, &lhfProgramsChildHandler);
}

} // namespace

TEST_F(LocksHeldAtFork, TheChildTakesOverTheTablesAndWhatTheirSessionsUse) {
    const struct {
        const char* name;
        qvsupport::ForkAwareMutex& lock;
        int (*child)();
    } cases[] = {
        {"the device session table", qvK47API::deviceSessions().getMutex(), &lhfOpenReadClose},
        {"the calibration session table", qvK47API::calSessions().getMutex(), &lhfCalibrationRead},
        {"the synchronisation keys", ajelch::synchronisationKeysLockForTests(), &lhfOpenReadClose},
        {"the share file's text", qvsysq::shareFileLockForTests(), &lhfSharedDirectory},
        {"the explanation folders", qvxlator::explanationFoldersLockForTests(), &lhfFolderText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lhfForkWhileHeld(c.lock, c.child), 0);
    }
}

// The module holds, while a child opens a session of a module.
TEST_F(LocksHeldAtFork, TheChildOpensAModuleWhileItsParentsThreadHeldTheModuleHolds) {
    const qvtest::SimulatedModule module;
    EXPECT_EQ(lhfForkWhileHeld(qvK47API::ModuleHold::registryLockForTests(), [&] {
                  uint64_t session = 0;
                  if (qvK47API_OpenSession("", module.resource(), "HeldAtForkModule",
                                           module.bitfile().c_str(), true, 0, &session, 0,
                                           nullptr) != 0)
                      return 2;
                  return qvK47API_CloseSession(session, nullptr) == 0 ? 0 : 3;
              }),
              0);
}

// A program's child handler that runs before the library's builds a text
// while threads of the parent held the caches a text is built from.
TEST_F(LocksHeldAtFork, AProgramsEarlierChildHandlerBuildsATextFromCachesHeldAtTheFork) {
    for (qvsupport::ForkAwareMutex* lock :
         {&qvsysq::shareFileLockForTests(), &qvxlator::explanationFoldersLockForTests()}) {
        gLhfChildHandlerResult = -1;
        gLhfChildHandlerCall = +[] { return lhfSharedDirectory() + lhfFolderText(); };
        const int code =
            lhfForkWhileHeld(*lock, [] { return gLhfChildHandlerResult.load() == 0 ? 0 : 2; });
        gLhfChildHandlerCall = nullptr;
        EXPECT_EQ(code, 0);
    }
}

// A session a thread of the parent was changing: the child's calls on it are
// refused with a text that says why (rendered by the translator), its close
// succeeds, and a session of the same name opens again. One a thread of the
// parent was only reading is the child's: it reads what the parent left.
TEST_F(LocksHeldAtFork, OnlyASessionAThreadOfTheParentWasChangingMayOnlyBeClosed) {
    uint64_t handle = 0;
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "HeldAtForkSession", QVK47_PRODUCT_ID_K47, &handle,
                                            0, nullptr),
              0);
    char before[64] = "";
    ASSERT_EQ(qvK47API_GetAttributeString(handle, "", kLhfTriggerSource, before, sizeof before,
                                          nullptr),
              0);
    qvsdo::ScopeSession* session = nullptr;
    qvK47API::deviceSessions().findSession(handle, session);
    ASSERT_NE(session, nullptr);
    for (const bool changes : {true, false}) {
        SCOPED_TRACE(changes ? "held by a change" : "held by a read");
        LhfSessionHold hold{*session, changes, {}};
        EXPECT_EQ(lhfForkWhileHeld(hold, [&] {
                      testing_status::Record r;
                      char text[64] = "";
                      const int32_t read = qvK47API_GetAttributeString(
                          handle, "", kLhfTriggerSource, text, sizeof text, &r.s);
                      if (!changes) {
                          if (read != 0 || std::string(text) != before) {
                              std::fprintf(stderr, "the read: %d, \"%s\"\n", read, text);
                              return 2;
                          }
                          return qvK47API_CloseSession(handle, nullptr) == 0 ? 0 : 3;
                      }
                      if (read != static_cast<int32_t>(0xBFFA1190))
                          return 4;
                      const std::string why = lhfRenderedText(r.s);
                      for (const char* words :
                           {"forked", "thread of its parent", "did not copy", "half changed",
                            "can still be closed"}) {
                          if (why.find(words) == std::string::npos) {
                              std::fprintf(stderr, "no \"%s\" in the text: %s\n", words,
                                           why.c_str());
                              return 5;
                          }
                      }
                      if (qvK47API_CloseSession(handle, nullptr) != 0)
                          return 6;
                      uint64_t again = 0;
                      if (qvK47API_OpenSimulatedSession("", "HeldAtForkSession",
                                                        QVK47_PRODUCT_ID_K47, &again, 0,
                                                        nullptr) != 0)
                          return 7;
                      return qvK47API_CloseSession(again, nullptr) == 0 ? 0 : 8;
                  }),
                  0);
    }
    qvsdo::ScopeSession* released = nullptr;
    std::swap(released, session);
    atat::Session::releaseReference(released);
    char text[64] = "";
    EXPECT_EQ(qvK47API_GetAttributeString(handle, "", kLhfTriggerSource, text, sizeof text, nullptr),
              0)
        << "the parent's session is its own";
    EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
}

namespace {

// A state machine whose verify step holds its thread inside until let go.
struct LhfHeldVerify : amiss::SessionStateTransitionInterface, amiss::HardwareIsDoneInterface {
    std::atomic<int> stage{0};
    void verify() override {
        if (stage.load() != 0)
            return;
        stage = 1;
        qvtest::waitForThreads("the test to let a held lock go", [&] { return stage.load() == 2; });
    }
    void invalidate() override {}
    void commit() override {}
    void uncommit() override {}
    void initiate() override {}
    void abort() override {}
    bool isHardwareDone() override { return true; }
};

} // namespace

// A thread of the parent inside a step of a session's state machine (the
// synchronisation library steps it on a thread of its own, outside the
// session's lock): the child's use of the machine is refused, not answered
// from a state the step may have left half done. A thread that only held the
// machine's lock (a read of its state) leaves it whole: the child steps it.
TEST_F(LocksHeldAtFork, AStateMachineAThreadOfTheParentWasSteppingIsRefused) {
    const auto childStepsIt = [](amiss::SmartSessionStateTransition& machine, bool refused) {
        try {
            machine.verify();
            const int32_t state = machine.getState();
            return !refused && state == amiss::kSessionStateVerified ? 0 : 2;
        } catch (const qverr::Exception& e) {
            return refused && e.code() == static_cast<int32_t>(0xBFFA1190) ? 0 : 3;
        }
    };
    {
        SCOPED_TRACE("inside a step");
        LhfHeldVerify delegate;
        amiss::SmartSessionStateTransition machine(qverr::kErrorBusy, &delegate, &delegate);
        std::thread stepping([&] { machine.verify(); });
        qvtest::waitForThreads("a thread to take a lock",
                               [&] { return delegate.stage.load() == 1; });
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(childStepsIt(machine, true));
        std::string how;
        const int code =
            pid > 0 ? testing_fork::waitForChild(pid, kLhfChildBound, nullptr, &how) : -1;
        delegate.stage = 2;
        stepping.join();
        EXPECT_EQ(code, 0) << how;
    }
    {
        SCOPED_TRACE("its lock only held");
        LhfHeldVerify delegate;
        delegate.stage = 2;
        amiss::SmartSessionStateTransition machine(qverr::kErrorBusy, &delegate, &delegate);
        EXPECT_EQ(lhfForkWhileHeld(machine.mutexForTests(),
                                   [&] { return childStepsIt(machine, false); }),
                  0);
    }
}
