// A child forked while another thread of its parent holds one of the library's
// locks takes it over at its first use, and does what needs it: the thread
// that held it is not in the child and will never let go there. A session
// whose own lock such a thread held may have been left half-changed: the
// child may close it, and is refused anything else with a text that says so.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ajelch/AJELClientImpl.h"
#include "calibration/CalibrationApi.h"
#include "hardware/ModuleHold.h"
#include "hardware/simulatedModule.h"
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

namespace {

constexpr std::chrono::seconds kLhfChildBound{60};
constexpr int32_t kLhfTriggerSource = 1150053; // string, session-wide

/// Forks while another thread holds LOCK: CHILD()'s result as the child's
/// exit code, -1 when it hung (killed at the bound, where it waited printed)
/// or died.
template <class Child> int lhfForkWhileHeld(qvsupport::ForkAwareMutex& lock, Child&& child) {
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

// A session a thread of the parent was inside: the child's calls on it are
// refused with a text that says why, its close succeeds, and a session of the
// same name opens again.
TEST_F(LocksHeldAtFork, ASessionAThreadOfTheParentWasInsideMayOnlyBeClosed) {
    uint64_t handle = 0;
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "HeldAtForkSession", QVK47_PRODUCT_ID_K47, &handle,
                                            0, nullptr),
              0);
    qvsdo::ScopeSession* session = nullptr;
    qvK47API::deviceSessions().findSession(handle, session);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(lhfForkWhileHeld(session->getMutex(), [handle] {
                  testing_status::Record r;
                  char text[64] = "";
                  if (qvK47API_GetAttributeString(handle, "", kLhfTriggerSource, text, sizeof text,
                                                  &r.s) != static_cast<int32_t>(0xBFFA1190))
                      return 2;
                  bool said = false;
                  for (const testing_payload::Entry& entry : testing_payload::Payload(r.s).entries())
                      said = said || entry.comment.find("forked") != std::string::npos;
                  if (!said)
                      return 3;
                  if (qvK47API_CloseSession(handle, nullptr) != 0)
                      return 4;
                  uint64_t again = 0;
                  if (qvK47API_OpenSimulatedSession("", "HeldAtForkSession", QVK47_PRODUCT_ID_K47,
                                                    &again, 0, nullptr) != 0)
                      return 5;
                  return qvK47API_CloseSession(again, nullptr) == 0 ? 0 : 6;
              }),
              0);
    qvsdo::ScopeSession* released = nullptr;
    std::swap(released, session);
    atat::Session::releaseReference(released);
    char text[64] = "";
    EXPECT_EQ(qvK47API_GetAttributeString(handle, "", kLhfTriggerSource, text, sizeof text, nullptr),
              0)
        << "the parent's session is its own";
    EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
}

// A thread of the parent inside a step of a session's state machine (the
// synchronisation library steps it on a thread of its own, outside the
// session's lock): the child's reads of the verified session are refused, not
// answered from a state the step may have left half done.
TEST_F(LocksHeldAtFork, ASessionWhoseStateAThreadOfTheParentWasSteppingIsRefused) {
    uint64_t handle = 0;
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "HeldAtForkStepping", QVK47_PRODUCT_ID_K47,
                                            &handle, 0, nullptr),
              0);
    char text[64] = "";
    // Verified now: a read that trusted the state would not step the machine.
    ASSERT_EQ(qvK47API_GetAttributeString(handle, "", kLhfTriggerSource, text, sizeof text, nullptr),
              0);
    qvsdo::ScopeSession* session = nullptr;
    qvK47API::deviceSessions().findSession(handle, session);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(lhfForkWhileHeld(session->getStateTransition().mutexForTests(), [handle] {
                  char inChild[64] = "";
                  return qvK47API_GetAttributeString(handle, "", kLhfTriggerSource, inChild,
                                                     sizeof inChild, nullptr) ==
                                 static_cast<int32_t>(0xBFFA1190)
                             ? 0
                             : 2;
              }),
              0);
    atat::Session::releaseReference(session);
    EXPECT_EQ(qvK47API_GetAttributeString(handle, "", kLhfTriggerSource, text, sizeof text, nullptr),
              0);
    EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
}
