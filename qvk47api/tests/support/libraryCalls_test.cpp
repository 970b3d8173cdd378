// The call frame's count of calls in progress: what the closer at unload sees.
#include "support/libraryCalls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "helpers/BeforeAnyTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/ExportedOutputs.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "qvK47API.h"
#include "support/status.h"
#include "support/xlator/translator.h"
#include "xlator/registrations.h"

namespace {

constexpr std::chrono::seconds kLcChildBound{60};
// The processor time a fresh process of the tests below may use without a
// step: they take a fraction of a second of it, and a call that spins on a
// closer's outcome uses it all (a loaded machine gives a spin less, not more).
constexpr std::chrono::seconds kLcProcessorBound{10};
// The same for a forked child, which starts no program: a few calls, a
// hundredth of a second of processor time.
constexpr std::chrono::seconds kLcForkedProcessorBound{2};

/// The exit code of the forked CHILD; -1 when it hung, spun or died, and HOW
/// says where it waited.
int waitForLcChild(pid_t child, std::string& how) {
    const qvtest::Ended ended = qvtest::waitForProcess(child, kLcChildBound, nullptr, true,
                                                       qvtest::kStall, kLcForkedProcessorBound);
    how = qvtest::howItEnded(ended, kLcChildBound);
    return ended.code;
}

// Before any test: in a forked child, a call after the closer is refused at
// once. A closer that never tells its outcome keeps that call waiting, as it
// keeps every test below, wherever the shuffle puts them.
const bool gLcCloserChecked = qvtest::beforeAnyTest([] {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        static_cast<void>(qvsupport::closeLibraryCalls());
        ::_exit(qvK47API_getLastErrorJSON(0, nullptr, 8) == qvsupport::kLibraryUnloading ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    std::string how;
    const int code = waitForLcChild(pid, how);
    EXPECT_EQ(code, 0) << "a call after the closer, in a forked child before the tests: "
                       << (code < 0 ? how : "not refused");
});

// A frame held open, as a thread inside a call holds it.
class InsideACall {
public:
    void lock() { call_.emplace(); }
    void unlock() { call_.reset(); }

private:
    std::optional<qvsupport::LibraryCall> call_;
};

/// Whether STAGE left FROM within the bound.
bool leaves(const std::atomic<int>& stage, int from) {
    const auto deadline = std::chrono::steady_clock::now() + kLcChildBound;
    while (stage.load() == from) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A translator's allocator that keeps its caller inside the translator's
// function until let go (or the bound passed: then LEFT).
struct Parked {
    std::atomic<int> stage{0};
    std::atomic<bool> left{false};
    static void* allocate(void* previous, size_t size, void* context, qverr_Status*) {
        auto* self = static_cast<Parked*>(context);
        self->stage = 1;
        if (!leaves(self->stage, 1))
            self->left = true;
        return std::realloc(previous, size);
    }
};

// The exports whose failure writes an output (the header: no session is left,
// *session 0), each as a call with its output and the caller's record.
struct RefusedExport {
    const char* name;
    std::function<int32_t(uint64_t* session, qverr_Status* status)> call;
};
const RefusedExport kRefusedExports[] = {
    {"qvK47API_OpenSession",
     [](uint64_t* session, qverr_Status* status) {
         return qvK47API_OpenSession("", "SimK47", "", "", false, 0, session, 0, status);
     }},
    {"qvK47API_OpenSimulatedSession",
     [](uint64_t* session, qverr_Status* status) {
         return qvK47API_OpenSimulatedSession("", "SimK47", 0, session, 0, status);
     }},
};

// The exports with outputs whose failure writes none: the header names none
// (their outputs are written on success).
const char* const kFailureWritesNoOutput[] = {
    "qvK47API_GetAttributeInt32",
    "qvK47API_GetAttributeWithOptionsInt32",
    "qvK47API_GetAttributeInt64",
    "qvK47API_GetAttributeWithOptionsInt64",
    "qvK47API_GetAttributeDouble",
    "qvK47API_GetAttributeWithOptionsDouble",
    "qvK47API_GetAttributeBoolean",
    "qvK47API_GetAttributeWithOptionsBoolean",
    "qvK47API_GetAttributeString",
    "qvK47API_GetAttributeWithOptionsString",
    "qvK47API_GetAttributeUIntPtr",
    "qvK47API_GetSessionState",
    "qvK47API_GetStartTimestampInformation",
    "qvK47API_Fetch",
};

// The exports whose output is a text in the caller's buffer: refused, it reads
// empty, terminated within the size given, and nothing past it is written.
const char* const kRefusalWritesAnEmptyText[] = {
    "qvK47API_getLastErrorJSON",
};

// A status record whose reallocate callback keeps its caller inside as
// Parked does, the first time the call is parked (the callback has no
// context: one parked record at a time).
struct LcParkedRecord {
    static inline Parked* parked = nullptr;
    static inline qverr_ReallocateFn own = nullptr;
    static bool reallocate(qverr_Status* status, int32_t capacity) {
        if (parked->stage.load() == 0)
            std::free(Parked::allocate(nullptr, 1, parked, status));
        return own(status, capacity);
    }
};

// The variable that names the entry a fresh process enters.
constexpr const char* kLcEntryVariable = "QV_TEST_TABLE_ENTRY";

// Every entry function of the tables this library hands out: a translator's
// description functions, and the creator its registrations name (reached
// through the exported list, as another library walks it). Each enters with
// the caller's allocator and record, both of which may be called inside;
// true when it answered.
struct LcTableEntry {
    const char* name;
    bool (*enter)(qvxlator_Translator* t, qvxlator_AllocateFn allocate, void* context,
                  qverr_Status* status);
};

// A caller's allocator that keeps no one.
void* lcAllocate(void* previous, size_t size, void*, qverr_Status*) {
    return std::realloc(previous, size);
}

const LcTableEntry kLcTableEntries[] = {
    {"getStaticDesc",
     [](qvxlator_Translator* t, qvxlator_AllocateFn allocate, void* context,
        qverr_Status* status) {
         char* text = t->getStaticDesc(t, -52032, 0, allocate, context, status);
         std::free(text);
         return text != nullptr;
     }},
    {"getDynamicDesc",
     [](qvxlator_Translator* t, qvxlator_AllocateFn allocate, void* context,
        qverr_Status* status) {
         char* text = t->getDynamicDesc(t, "{}", 0, "json1", allocate, context, status);
         std::free(text);
         return text != nullptr;
     }},
    // Registration information that names no script: the creation fails
    // inside, writing the record.
    {"createTranslator",
     [](qvxlator_Translator*, qvxlator_AllocateFn, void*, qverr_Status* status) {
         const qvxlator_ExportedRegistration* node =
             qvxlator::findRegistration(qvk47api::exportedRegistrations(), "mxlator_qvK47API");
         if (node == nullptr)
             return false;
         qvxlator_Translator* made = node->creator(node->name, "{}", status);
         if (made != nullptr)
             made->destroy(made);
         return made != nullptr;
     }},
};

} // namespace

// Once closed for good (in a child), a refused call writes what a failure of
// it writes, and its refusal into the caller's record.
TEST(LibraryCalls, ARefusalWritesTheOutputsOfAFailure) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        static_cast<void>(qvsupport::closeLibraryCalls());
        int failed = 0;
        for (const RefusedExport& e : kRefusedExports) {
            qverr::ScopedStatus status;
            uint64_t session = 4242;
            const int32_t result = e.call(&session, status.get());
            if (result != qvsupport::kLibraryUnloading || status.code() != result || session != 0) {
                std::fprintf(stderr, "%s: result %d, record %d, session %llu\n", e.name, result,
                             status.code(), static_cast<unsigned long long>(session));
                ++failed;
            }
        }
        ::_exit(failed);
    }
    ASSERT_GT(pid, 0);
    std::string how;
    const int code = waitForLcChild(pid, how);
    EXPECT_EQ(code, 0) << (code < 0 ? how : std::to_string(code) + " exports (see above)");
}

TEST(LibraryCalls, ARefusedTextReadLeavesAnEmptyTerminatedText) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        static_cast<void>(qvsupport::closeLibraryCalls());
        int failed = 0;
        // Each size, in a buffer of canaries: what the call may write and what it may not.
        for (const uint64_t size : {0u, 1u, 2u, 16u}) {
            char buffer[32];
            std::memset(buffer, '#', sizeof buffer);
            const int64_t result = qvK47API_getLastErrorJSON(0, buffer, size);
            const bool terminated = size == 0 || buffer[0] == '\0';
            bool untouched = true;
            for (std::size_t i = size == 0 ? 0 : 1; i < sizeof buffer; ++i)
                untouched = untouched && buffer[i] == '#';
            if (result != qvsupport::kLibraryUnloading || !terminated || !untouched) {
                std::fprintf(stderr, "size %llu: result %lld, %s, %s\n",
                             static_cast<unsigned long long>(size), static_cast<long long>(result),
                             terminated ? "terminated" : "not terminated",
                             untouched ? "nothing more written" : "written past the text");
                ++failed;
            }
        }
        if (qvK47API_getLastErrorJSON(0, nullptr, 8) != qvsupport::kLibraryUnloading)
            ++failed;
        ::_exit(failed);
    }
    ASSERT_GT(pid, 0);
    std::string how;
    const int code = waitForLcChild(pid, how);
    EXPECT_EQ(code, 0) << (code < 0 ? how : std::to_string(code) + " sizes (see above)");
}

// Every export of the header with an output is in one of the lists above: an
// export added with an output gets its refusal decided.
TEST(LibraryCalls, EveryExportWithAnOutputIsDecided) {
    std::set<std::string> decided(std::begin(kFailureWritesNoOutput),
                                  std::end(kFailureWritesNoOutput));
    for (const char* name : kRefusalWritesAnEmptyText)
        EXPECT_TRUE(decided.insert(name).second) << name;
    for (const RefusedExport& e : kRefusedExports)
        EXPECT_TRUE(decided.insert(e.name).second) << e.name;
    const std::vector<std::string> declared =
        testing_exports::exportsWithOutputs("qvk47api/include/qvK47API.h", "QVK47API_EXPORT");
    ASSERT_GT(declared.size(), 10u) << "the header was not read";
    for (const std::string& name : declared)
        EXPECT_TRUE(decided.erase(name) == 1) << name << " has outputs and no decided refusal";
    for (const std::string& name : decided)
        ADD_FAILURE() << name << " is not an export with outputs";
}

// A forked child has only its forking thread: calls another thread of the
// parent was inside are not its own, while the forking thread's are.
TEST(LibraryCalls, AForkedChildCountsOnlyItsForkingThreadsCalls) {
    for (const bool forkingThreadInside : {false, true}) {
        SCOPED_TRACE(forkingThreadInside ? "the forking thread inside a call"
                                         : "another thread inside a call");
        InsideACall call;
        const testing_fork::HeldByAnotherThread<InsideACall> held(call);
        std::optional<qvsupport::LibraryCall> own;
        if (forkingThreadInside)
            own.emplace();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(qvsupport::closeLibraryCalls() ? 10 : 11);
        own.reset();
        ASSERT_GT(pid, 0);
        std::string how;
        // Whether the child's closer found no call in progress (10) or one (11).
        EXPECT_EQ(waitForLcChild(pid, how),
                  forkingThreadInside ? 11 : 10)
            << how;
    }
}

// Run alone by the test below (closing is for good): a thread inside a
// translator's function, entered through its table as another library does,
// is a call in progress; once closed, every entry is refused before it runs.
TEST(LibraryCalls, DISABLED_ACallInsideATranslatorsTableKeepsTheLibrary) {
    qverr::ScopedStatus created;
    qvxlator_Translator* t = qvxlator_exported_create("mxlator_qvK47API", "", created.get());
    ASSERT_NE(t, nullptr) << created.code();
    Parked parked;
    std::thread inside([&] {
        qverr::ScopedStatus status;
        std::free(t->getStaticDesc(t, -52032, 0, &Parked::allocate, &parked, status.get()));
        // Never inside the allocator: end the wait below at once.
        int outside = 0;
        parked.stage.compare_exchange_strong(outside, 3);
    });
    if (!leaves(parked.stage, 0)) {
        // A call stuck on its way: this process ends with the test.
        inside.detach();
        FAIL() << "the call did not reach the caller's allocator within 60 s";
    }
    if (parked.stage.load() != 1) {
        inside.join();
        FAIL() << "the call returned without reaching the caller's allocator";
    }
    EXPECT_FALSE(qvsupport::closeLibraryCalls()) << "a call inside the table was not counted";
    parked.stage = 2;
    inside.join();
    EXPECT_FALSE(parked.left) << "the allocator was not let go within 60 s";

    qverr::ScopedStatus refused;
    EXPECT_EQ(t->getStaticDesc(t, -52032, 0, &Parked::allocate, &parked, refused.get()), nullptr);
    EXPECT_EQ(refused.code(), qvsupport::kLibraryUnloading);
    qverr::ScopedStatus exported;
    int32_t value = 0;
    EXPECT_EQ(qvK47API_GetAttributeInt32(1, "", 1, &value, exported.get()),
              qvsupport::kLibraryUnloading);
    EXPECT_TRUE(qvsupport::closeLibraryCalls());
    // Its destroy needs nothing of the library's state.
    t->destroy(t);
}

TEST(LibraryCalls, ACallInsideATranslatorsTableKeepsTheLibrary) {
    EXPECT_EQ(testing_process::runDisabledTest(
                  "LibraryCalls", "ACallInsideATranslatorsTableKeepsTheLibrary", {},
                  testing_process::kChildBound, {}, kLcProcessorBound),
              0);
}

// Run alone, for the entry the variable names, by the test below: a thread
// inside the entry (in its caller's allocator or record) is a call in
// progress, which the closer at unload waits for; once closed, the entry is
// refused before it runs.
TEST(LibraryCalls, DISABLED_EveryEntryOfTheTranslatorsTablesKeepsTheLibrary) {
    const char* name = std::getenv(kLcEntryVariable);
    ASSERT_NE(name, nullptr);
    const LcTableEntry* entry = nullptr;
    for (const LcTableEntry& e : kLcTableEntries)
        if (std::string(e.name) == name)
            entry = &e;
    ASSERT_NE(entry, nullptr) << name;
    qverr::ScopedStatus created;
    qvxlator_Translator* t = qvxlator_exported_create("mxlator_qvK47API", "", created.get());
    ASSERT_NE(t, nullptr) << created.code();

    Parked parked;
    qverr::ScopedStatus record;
    LcParkedRecord::parked = &parked;
    LcParkedRecord::own = record.record.reallocate;
    record.record.reallocate = &LcParkedRecord::reallocate;
    std::thread inside([&] { entry->enter(t, &Parked::allocate, &parked, record.get()); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (parked.stage.load() != 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool entered = parked.stage.load() == 1;
    EXPECT_TRUE(entered) << name << " called neither its caller's allocator nor record in 60 s";
    if (entered) {
        EXPECT_FALSE(qvsupport::closeLibraryCalls()) << "a call inside " << name << " was not counted";
    }
    parked.stage = 2;
    inside.join();
    record.record.reallocate = LcParkedRecord::own;

    EXPECT_TRUE(qvsupport::closeLibraryCalls());
    qverr::ScopedStatus refused;
    EXPECT_FALSE(entry->enter(t, &lcAllocate, nullptr, refused.get()))
        << name << " answered once closed";
    EXPECT_EQ(refused.code(), qvsupport::kLibraryUnloading) << name;
    t->destroy(t);
}

TEST(LibraryCalls, EveryEntryOfTheTranslatorsTablesKeepsTheLibrary) {
    for (const LcTableEntry& entry : kLcTableEntries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(testing_process::runDisabledTest(
                      "LibraryCalls", "EveryEntryOfTheTranslatorsTablesKeepsTheLibrary",
                      {std::string(kLcEntryVariable) + "=" + entry.name}, std::chrono::seconds(90),
                      {}, kLcProcessorBound),
                  0);
    }
}
