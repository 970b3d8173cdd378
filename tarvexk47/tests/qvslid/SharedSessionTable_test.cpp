// The session table shared by real processes: this process records sessions
// through a manager of its own over the machine-wide area, second processes
// of this binary (started fresh) see them through the plug-in's manager or a
// manager of theirs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "TarvexK47.h"
#include "helpers/FreshProcess.h"
#include "qvslid/ProcessLocalAutoCloseManager.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SharedMemorySegments.h"
#include "qvslid/SysapiDirectory.h"
#include "qvslid/SharedStateFolder.h"

namespace {

using qvslid::DeviceKey;
using qvslid::GrowableSharedMemory;
using qvslid::kAllChannels;
using qvslid::kAutoCloseFromSameProcess;
using qvslid::kAutoCloseNever;
using qvslid::kSessionInfoMinimumLength;
using qvslid::ProcessChecker;
using qvslid::ProcessLocalAutoCloseManager;
using qvslid::SessionInfoFields;
using qvslid::SessionInformationManager;
using qvslid::SessionInformationManagerInterface;
using qvslid::SessionInformationManagerSingleton;
using qvslid::SessionInformationTable;
using qvslid::SessionRegistration;
using qvslid::tScopedLock;

// The tests that meet the plug-in's own manager use this area, since the singleton in the second
// process finds what is recorded under this name. The other tests use an area named by ownArea.
constexpr const char* kSstTable = "TarvexSessionInformation";
constexpr const char* kSstAreaVariable = "QV_TEST_SESSION_AREA";
constexpr std::int32_t kSstInUse = static_cast<std::int32_t>(0xBFFA402Eu);
// The second process gives its simulated Dev1 these same sixteen bytes as identifier, which ties
// the resource name to the record made here.
const DeviceKey kSstDevice{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

/// A manager of this process over the shared area NAME.
struct SstManager {
    // Nothing is thrown or asserted here: each step reports into status, so a test checks
    // status.code() before it relies on the manager. The table takes over the mapped memory.
    explicit SstManager(const char* name) {
        std::unique_ptr<GrowableSharedMemory> memory(new GrowableSharedMemory(name, status.get()));
        table = std::make_unique<SessionInformationTable>(std::move(memory));
        {
            // The lock lasts for this block only, so the table is initialised under it and
            // released again before the manager is built over it.
            const tScopedLock lock(*table, status.get());
            table->initialise(status.get());
        }
        manager = std::make_unique<SessionInformationManager>(autoClose, checker, *table,
                                                              status.get());
    }

    /// Records SESSION of this process on the device, every channel.
    void record(std::uint32_t session, std::uint32_t autoClose, std::int32_t priority) {
        // Released on return, so a second process started after record() can take the table.
        const tScopedLock lock(*manager, status.get());
        SessionRegistration r;
        r.session = session;
        r.autoCloseBehavior = autoClose;
        r.channelMask = kAllChannels;
        r.channelCount = 64;
        r.priority = priority;
        r.resourceName = "Dev1";
        manager->registerSessionInThisProcess(lock, kSstDevice, r, status.get());
    }

    // Members are destroyed in reverse order: the manager goes before the table, autoClose and
    // checker it was built from, and status outlives them all.
    qverr::ScopedStatus status;
    ProcessChecker checker;
    ProcessLocalAutoCloseManager autoClose;
    std::unique_ptr<SessionInformationTable> table;
    std::unique_ptr<SessionInformationManager> manager;
};

/// The data-section size word of the area NAME as a new user maps it.
std::uint32_t sstSizeWord(const char* name) {
    // Maps the area without building a SessionInformationTable, so the word read is what earlier
    // users left and not the result of an initialise() made here.
    qverr::ScopedStatus status;
    GrowableSharedMemory memory(name, status.get());
    const tScopedLock lock(memory, status.get());
    EXPECT_EQ(status.code(), 0);
    // Starts at 1 so that an area that could not be mapped or locked is not mistaken for an empty
    // table, whose size word is 0. The EXPECT above does not return, hence the check before the
    // copy.
    std::uint32_t size = 1;
    if (status.code() == 0)
        std::memcpy(&size, memory.getAddress(), sizeof size);
    return size;
}

class SharedSessionTable : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sharedstate::relocated())
            GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    }
    // Each name from ownArea starts with this text. The plug-in's area does not, so the tests that
    // write to it take their own data out again.
    void TearDown() override { sharedstate::removeFiles("QvTest" + std::to_string(getpid())); }
    /// An area of this test's own, named in the environment of the second
    /// processes.
    std::string ownArea(const char* what) {
        // The process id keeps test processes running at the same time apart: process 4321 with
        // "Ended" gets "QvTest4321Ended".
        const std::string name = "QvTest" + std::to_string(getpid()) + what;
        // Must be set before the second process is started, which reads the name from its
        // environment.
        setenv(kSstAreaVariable, name.c_str(), 1);
        return name;
    }
};

} // namespace

TEST_F(SharedSessionTable, LiveSessionOfAnotherProcessIsSeenAndRefusesANewOne) {
    SstManager own(kSstTable);
    own.record(7, kAutoCloseFromSameProcess, 0);
    ASSERT_EQ(own.status.code(), 0);
    EXPECT_EQ(testing_process::runDisabledTest("SharedSessionTableChild", "MeetsTheOtherSession"), 0);
    // Taken only after the second process has ended; held earlier, it would keep that process from
    // the table. Session 7 is then removed so that later users of this area do not meet it.
    const tScopedLock lock(*own.manager, own.status.get());
    own.manager->unregisterSessionInThisProcess(lock, 7, own.status.get());
    EXPECT_EQ(own.status.code(), 0);
}

TEST(SharedSessionTableChild, DISABLED_MeetsTheOtherSession) {
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager =
        SessionInformationManagerSingleton::getManager(status.get());
    ASSERT_NE(manager, nullptr);
    // The plug-in's manager also made the automatic-close mutex.
    EXPECT_EQ(::access((sharedstate::folder("/lock/") + "TarvexSessionInformationAutoCloseManagerMutex")
                           .c_str(),
                       F_OK),
              0);
    {
        // The lock ends with this block, before the plug-in is asked for the open sessions further
        // down.
        const tScopedLock lock(*manager, status.get());
        // This process has registered nothing, so the device can only be in use through the record
        // of the process that started it.
        EXPECT_TRUE(manager->isDeviceInUse(lock, kSstDevice, status.get()));
        // Closing from the same process only: another process cannot.
        manager->closeConflictingSessionsInThisProcess(lock, kSstDevice, kSstInUse, 0, kAllChannels,
                                                       100, status.get());
        // The code handed in as the third argument comes back as the status when a conflicting
        // session stays open.
        EXPECT_EQ(status.code(), kSstInUse);
    }
    sysapitest::setDirectory({sysapitest::Device()
                                  .key("dev1-key")
                                  .entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
                                  .number(qvsys::kPropertyProductCode, 0x7C47)
                                  .number(qvsys::kPropertySimulated, 0)
                                  .text(qvsys::kPropertySerialNumber, "1234")
                                  .bytes(qvsys::kPropertyIdentifier,
                                         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})});
    ViChar buffer[2048] = {};
    ViUInt64 size = 0;
    ASSERT_EQ(TarvexK47_GetOpenSessionsInformation(const_cast<ViChar*>("Dev1"), buffer,
                                                   sizeof buffer, &size),
              0);
    const std::string json = buffer;
    EXPECT_NE(json.find(R"("resourceName":"Dev1")"), std::string::npos) << json;
    // The parent is the process that recorded the session. The closing brace makes the number
    // match in full: without it, parent 123 would also be found in "processID":1234.
    EXPECT_NE(json.find(R"("processID":)" + std::to_string(getppid()) + "}"), std::string::npos)
        << json;
}

TEST_F(SharedSessionTable, RecordsOfEndedProcessesAreErased) {
    const std::string area = ownArea("Ended");
    SstManager own(area.c_str());
    ASSERT_EQ(own.status.code(), 0);
    EXPECT_EQ(testing_process::runDisabledTest("SharedSessionTableChild", "RecordsAndEnds"), 0);
    const tScopedLock lock(*own.manager, own.status.get());
    // The record outlives its process: it stays in the table until a manager looks for conflicts.
    // Without this check, the zero size below could also mean that nothing had ever been recorded.
    EXPECT_GT(own.table->dataSectionSize(), 0u);
    // The ended process's session never closes and outranks this one, yet
    // it does not count.
    own.manager->closeConflictingSessionsInThisProcess(lock, kSstDevice, kSstInUse, 0,
                                                       kAllChannels, 0, own.status.get());
    // Had the record counted, kSstInUse would be the status: it was made with kAutoCloseNever and
    // priority 10, against priority 0 here.
    EXPECT_EQ(own.status.code(), 0);
    // Size zero shows that the record was erased, not merely passed over.
    EXPECT_EQ(own.table->dataSectionSize(), 0u);
}

TEST_F(SharedSessionTable, AProcessAfterAllOthersEndedFindsAnEmptyTable) {
    // Only the environment variable is needed. This process does not open the area itself, so no
    // manager of its own spans the two child processes.
    ownArea("After");
    EXPECT_EQ(testing_process::runDisabledTest("SharedSessionTableChild", "RecordsAndEnds"), 0);
    EXPECT_EQ(testing_process::runDisabledTest("SharedSessionTableChild", "FindsAnEmptyTable"), 0);
}

TEST(SharedSessionTableChild, DISABLED_RecordsAndEnds) {
    SstManager own(std::getenv(kSstAreaVariable));
    own.record(3, kAutoCloseNever, 10);
    EXPECT_EQ(own.status.code(), 0);
    // Ends without the clean-up that would remove its record.
    std::fflush(nullptr);
    // _exit skips the destructors and the test framework's own result, so a failed expectation is
    // turned into the exit code that the starting test compares with 0.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(SharedSessionTableChild, DISABLED_FindsAnEmptyTable) {
    EXPECT_EQ(sstSizeWord(std::getenv(kSstAreaVariable)), 0u);
}

TEST_F(SharedSessionTable, RecordWithABadLengthFromAnotherProcessIsRefused) {
    qverr::ScopedStatus status;
    // The raw area is used in place of SstManager because a registration through the manager would
    // not write a false length.
    GrowableSharedMemory memory(kSstTable, status.get());
    ASSERT_EQ(status.code(), 0);
    {
        const tScopedLock lock(memory, status.get());
        // One record whose length runs past the data section.
        const std::uint32_t section = kSessionInfoMinimumLength;
        const std::uint32_t length = 4000;
        // The size word fills the first four bytes and the record starts right after it, hence the
        // 4 added to each address below. The section claims room for one record of minimum length.
        std::memcpy(memory.getAddress(), &section, sizeof section);
        std::memset(memory.getAddress() + 4, 0, section);
        std::memcpy(memory.getAddress() + 4 + offsetof(SessionInfoFields, length), &length,
                    sizeof length);
    }
    EXPECT_EQ(testing_process::runDisabledTest("SharedSessionTableChild", "MeetsADamagedTable"), 0);
    const tScopedLock lock(memory, status.get());
    // The second process has ended by now. Clearing the whole area, size word included, keeps the
    // damaged record from later users, and it happens even if the expectation above failed.
    std::memset(memory.getAddress(), 0, memory.getSize());
}

TEST(SharedSessionTableChild, DISABLED_MeetsADamagedTable) {
    qverr::ScopedStatus status;
    // The damage is met while the manager is being made, so the caller gets a null pointer along
    // with the error status and must check for it before use.
    EXPECT_EQ(SessionInformationManagerSingleton::getManager(status.get()), nullptr);
    EXPECT_EQ(status.code(), static_cast<std::int32_t>(0xBFFA0013u));
}
