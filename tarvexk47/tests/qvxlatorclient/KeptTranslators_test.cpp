// What a thread keeps between texts: each translator made once and lent to
// one translation at a time, released when the thread ends; a forked child
// makes its own; a manager library that was missing is found once installed;
// what the plug-in library kept goes when it is unloaded.
#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "helpers/Sanitizers.h"
#ifdef QV_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "TarvexK47.h"
#include "common/PluginTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/TestPaths.h"
#include "qvxlatorclient/KeptTranslators.h"
#include "qvxlator_standin.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/cLibraryLocks.h"
#include "support/exception.h"
#include "support/forkAware.h"
#include "support/libraryCalls.h"
#include "support/xlator/registration.h"

namespace {

using plugintest::Status;

// A translator of the test that answers with the serial number it was made
// with; code -2 asks, while answering, for the text of code -1 as well.
struct Serial {
    qvxlator_Translator object;
    int serial;
};

struct SerialTranslators {
    static inline std::atomic<int> made{0};
    static inline std::atomic<int> released{0};
    static inline std::atomic<int> described{0};

    static char* describe(qvxlator_Translator* t, int32_t code, uint32_t, qvxlator_AllocateFn allocate,
                          void* context, qverr_Status* status);
    static void destroy(qvxlator_Translator* t) {
        ++released;
        delete reinterpret_cast<Serial*>(t);
    }
    static qvxlator_Translator* create(const char*, const char*, qverr_Status*) {
        auto* s = new Serial{{qvxlator_kVersion, destroy, describe, nullptr, nullptr}, ++made};
        return &s->object;
    }
};

std::string keptText(int32_t code) {
    Status record;
    EXPECT_TRUE(qverr_Status_setCodeWithConstant(record.get(), code, QVERR_SITE(code), nullptr));
    static_cast<void>(qvxlator_attachTranslatorName("serial_translator", record.get()));
    Status status;
    qvhtl::String out;
    qvmxlate_translateStatus(record.get(), 0, qvmxlate_kStaticText, out, status.get());
    EXPECT_EQ(status.code(), 0) << status.json();
    return plugintest::text(out);
}

char* SerialTranslators::describe(qvxlator_Translator* t, int32_t code, uint32_t,
                                  qvxlator_AllocateFn allocate, void* context,
                                  qverr_Status* status) {
    ++described;
    std::string text = "t" + std::to_string(reinterpret_cast<Serial*>(t)->serial);
    if (code == -2)
        text += "(" + keptText(-1) + ")";
    return qvxlator_copyForCaller(text.c_str(), text.size(), allocate, context, status);
}

class KeptTranslators : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        qvxlator::releaseKeptTranslators();
        SerialTranslators::made = SerialTranslators::released = 0;
    }
    void TearDown() override {
        qvxlator::releaseKeptTranslators();
        PluginTest::TearDown();
    }
    qvxlator_Registration node_{nullptr, nullptr, "serial_translator", "{}",
                                SerialTranslators::create};
    qvxlator::Registrar<qvxlator_Registration> registrar_{qvxlator::localRegistrations(), node_};
};

} // namespace

TEST_F(KeptTranslators, AThreadMakesATranslatorOnceAndReleasesItWhenItEnds) {
    EXPECT_EQ(keptText(-1), "t1");
    EXPECT_EQ(keptText(-1), "t1");
    std::thread([] {
        EXPECT_EQ(keptText(-1), "t2");
        EXPECT_EQ(keptText(-1), "t2");
    }).join();
    EXPECT_EQ(SerialTranslators::made, 2);
    EXPECT_EQ(SerialTranslators::released, 1) << "the other thread's, at its end";
    EXPECT_EQ(keptText(-1), "t1");
    qvxlator::releaseKeptTranslators();
    EXPECT_EQ(SerialTranslators::released, 2);
}

// A translation inside a translation (the kept translator is lent) gets one
// made for it alone, released at its end.
TEST_F(KeptTranslators, ATranslatorIsLentToOneTranslationAtATime) {
    EXPECT_EQ(keptText(-2), "t1(t2)");
    EXPECT_EQ(SerialTranslators::released, 1);
    EXPECT_EQ(keptText(-2), "t1(t3)");
    EXPECT_EQ(keptText(-1), "t1");
}

// A child forked after the parent made its translator does not use it: it
// makes its own.
TEST_F(KeptTranslators, AForkedChildNeverUsesWhatItsParentKept) {
    EXPECT_EQ(keptText(-1), "t1");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const bool own = keptText(-1) == "t2" && keptText(-1) == "t2";
        // Without exit's destructors: the parent's objects stay as they are.
        ::_exit(own ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    const std::chrono::seconds bound(60);
    const qvtest::Ended ended = qvtest::waitForProcess(child, bound);
    EXPECT_EQ(ended.code, 0) << "the child used its parent's translator: "
                             << qvtest::howItEnded(ended, bound);
    EXPECT_EQ(keptText(-1), "t1");
}

namespace {

// A program's child handler registered before the library's (a constructor
// of the highest priority runs before every static of this binary): it runs
// before the library's and builds a text when asked to.
std::atomic<bool> gKtChildHandlerTranslates{false};
std::atomic<bool> gKtChildHandlerGotItsOwn{false};
void ktProgramsChildHandler() {
    if (gKtChildHandlerTranslates.load())
        gKtChildHandlerGotItsOwn = keptText(-1) == "t2";
}
__attribute__((constructor(101))) void ktRegisterProgramsChildHandler() {
    ::pthread_atfork(nullptr, nullptr, &ktProgramsChildHandler);
}

} // namespace

// A child forked while another thread of its parent held the keepers' lock
// (linking its keeper, or translating through the manager) makes its own
// translator all the same, in its own code or in a program's child handler
// that runs before the library's.
TEST_F(KeptTranslators, AForkedChildTranslatesWhileItsParentsThreadHeldTheKeepers) {
    EXPECT_EQ(keptText(-1), "t1");
    for (const bool inHandler : {false, true}) {
        SCOPED_TRACE(inHandler ? "in the program's child handler" : "in the child");
        const testing_fork::HeldByAnotherThread held(
            qvxlator::KeptTranslators::keepersLockForTests());
        gKtChildHandlerGotItsOwn = false;
        gKtChildHandlerTranslates = inHandler;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            const bool own = inHandler ? gKtChildHandlerGotItsOwn.load() : keptText(-1) == "t2";
            ::_exit(own ? 0 : 1);
        }
        gKtChildHandlerTranslates = false;
        const std::chrono::seconds bound(60);
        const qvtest::Ended ended =
            child > 0 ? qvtest::waitForProcess(child, bound) : qvtest::Ended{};
        EXPECT_EQ(ended.code, 0) << qvtest::howItEnded(ended, bound);
    }
    EXPECT_EQ(keptText(-1), "t1");
}

// A library folder of the test's own on the child's library path, without
// the translator manager until the child puts it there.
class KeptTranslatorsOfAFreshProcess : public KeptTranslators {};

namespace {

/// A refusal naming channel "0", to be worded by the device library's translator.
bool channelRecord(Status& record) {
    return qverr_Status_setCodeWithConstant(record.get(), -1, QVERR_SITE(-1), nullptr) &&
           qvxlator_attachTranslatorName("mxlator_qvK47API", record.get())
               .addUsageString("kUsageTypeChannelName", "0")
               .isActive();
}

/// RECORD's text: "Channel Name: 0" where the manager's translators made it.
std::string textOf(Status& record, Status& status) {
    qvhtl::String out;
    qvmxlate_translateStatus(record.get(), 0, qvmxlate_kDynamicItems, out, status.get());
    return plugintest::text(out);
}

/// The disabled test NAME of this suite in a process of its own, with the
/// translator manager on its library path.
int withTheManager(const char* name) {
    const std::string platform = QV_TEST_PLATFORM_LIB_DIR;
    return testing_process::runDisabledTest(
        "KeptTranslatorsOfAFreshProcess", name,
        {"LD_LIBRARY_PATH=" + platform + ":" + platform + "/qvxlator"});
}

} // namespace

TEST_F(KeptTranslatorsOfAFreshProcess, AManagerInstalledLaterIsFound) {
    const std::string folder = std::string(QV_TEST_BINARY_DIR) + "/kept-translators-manager";
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_EQ(testing_process::runDisabledTest(
                  "KeptTranslatorsOfAFreshProcess", "AManagerInstalledLaterIsFound",
                  {"LD_LIBRARY_PATH=" + std::string(QV_TEST_PLATFORM_LIB_DIR) + ":" + folder,
                   "QV_TEST_MANAGER_FOLDER=" + folder}),
              0);
    std::filesystem::remove_all(folder);
}

TEST_F(KeptTranslatorsOfAFreshProcess, DISABLED_AManagerInstalledLaterIsFound) {
    const char* folder = std::getenv("QV_TEST_MANAGER_FOLDER");
    ASSERT_NE(folder, nullptr);
    Status record;
    ASSERT_TRUE(channelRecord(record));
    const auto translate = [&record](Status& status) { return textOf(record, status); };
    Status missing;
    EXPECT_NE(translate(missing), "Channel Name: 0");
    EXPECT_EQ(missing.code(), -52005) << missing.json();
    EXPECT_NE(missing.json().find("libqvxlator.so.1"), std::string::npos) << missing.json();

    const std::string manager =
        std::string(QV_TEST_PLATFORM_LIB_DIR) + "/qvxlator/libqvxlator.so.1";
    ASSERT_EQ(::symlink(manager.c_str(), (std::string(folder) + "/libqvxlator.so.1").c_str()), 0);
    Status found;
    EXPECT_EQ(translate(found), "Channel Name: 0");
    EXPECT_EQ(found.code(), 0) << found.json();
}

// A child forked while another thread of its parent is inside the loader
// refuses loads; forked before the process's first text, it still has its
// texts made by the manager's translators (the manager was loaded with the
// library).
TEST_F(KeptTranslatorsOfAFreshProcess, AChildOfAParentInsideTheLoaderHasTheManagersTexts) {
    EXPECT_EQ(withTheManager("AChildOfAParentInsideTheLoaderHasTheManagersTexts"), 0);
}

TEST_F(KeptTranslatorsOfAFreshProcess, DISABLED_AChildOfAParentInsideTheLoaderHasTheManagersTexts) {
    std::string how;
    const int code = testing_fork::forkInsideCLibrary(
        qvsupport::CLibraryLock::loader, std::chrono::seconds(60), how, [] {
            Status record;
            if (!channelRecord(record))
                return 2;
            Status status;
            const std::string text = textOf(record, status);
            if (status.code() != 0 || text != "Channel Name: 0") {
                std::fprintf(stderr, "the child's text: \"%s\", %s\n", text.c_str(),
                             status.json().c_str());
                return 1;
            }
            return 0;
        });
    EXPECT_EQ(code, 0) << how;
}

// The bytes the process's allocations hold.
std::size_t heldBytes() {
#ifdef QV_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// The plug-in library, loaded and unloaded by a process with the translator
// manager on its library path: what its threads kept (the manager's session
// and translator among it) goes with it.
TEST_F(KeptTranslatorsOfAFreshProcess, WhatIsKeptGoesWithTheLibrary) {
    EXPECT_EQ(withTheManager("WhatIsKeptGoesWithTheLibrary"), 0);
}

TEST_F(KeptTranslatorsOfAFreshProcess, DISABLED_WhatIsKeptGoesWithTheLibrary) {
    // Held by the test, so that the stand-in answers for what it handed out.
    void* manager = ::dlopen("libqvxlator.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(manager, nullptr) << ::dlerror();
    const auto liveSessions = reinterpret_cast<qvxlator_standin_liveSessions_fn>(
        ::dlsym(manager, "qvxlator_standin_liveSessions"));
    const auto liveTranslators = reinterpret_cast<qvxlator_standin_liveTranslators_fn>(
        ::dlsym(manager, "qvxlator_standin_liveTranslators"));
    ASSERT_TRUE(liveSessions && liveTranslators);
    ivi_standin_setLogging(0);

    // Loads the library, has a device error described (its translator from
    // the manager) and unloads it; the bytes the process holds after.
    const std::string path = std::string(QV_TEST_BINARY_DIR) + "/tarvexk47/libtarvexk47.so";
    const auto cycle = [&]() -> std::size_t {
#ifdef QV_UNDER_ASAN
        // What the library makes as it loads and never frees on purpose (the
        // lock files' list) is not what this test looks at.
        __lsan_disable();
#endif
        void* plugin = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#ifdef QV_UNDER_ASAN
        __lsan_enable();
#endif
        EXPECT_NE(plugin, nullptr) << ::dlerror();
        if (plugin == nullptr)
            return 0;
        const auto bind = [plugin](const char* name) {
            void* function = ::dlsym(plugin, name);
            EXPECT_NE(function, nullptr) << name;
            return function;
        };
        const auto init = reinterpret_cast<decltype(&TarvexK47_InitWithOptions)>(
            bind("TarvexK47_InitWithOptions"));
        const auto configure = reinterpret_cast<decltype(&TarvexK47_ConfigureVertical)>(
            bind("TarvexK47_ConfigureVertical"));
        const auto initiate = reinterpret_cast<decltype(&TarvexK47_InitiateAcquisition)>(
            bind("TarvexK47_InitiateAcquisition"));
        const auto getError =
            reinterpret_cast<decltype(&TarvexK47_GetError)>(bind("TarvexK47_GetError"));
        const auto close = reinterpret_cast<decltype(&TarvexK47_close)>(bind("TarvexK47_close"));
        if (init && configure && initiate && getError && close) {
            ViSession vi = 0;
            EXPECT_EQ(init(const_cast<ViRsrc>("SimK47Unload"), VI_FALSE, VI_FALSE,
                           "Simulate=1,DriverSetup=Model:K47", &vi),
                      VI_SUCCESS);
            EXPECT_EQ(configure(vi, "0", -3.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
            EXPECT_EQ(initiate(vi), static_cast<ViStatus>(0xBFFA9126));
            ViStatus code = 0;
            ViChar description[1024] = "";
            EXPECT_EQ(getError(vi, &code, sizeof description, description), VI_SUCCESS);
            EXPECT_NE(std::string(description).find("Minimum Value: 0"), std::string::npos)
                << description;
            EXPECT_EQ(close(vi), VI_SUCCESS);
            EXPECT_EQ(liveSessions(), 1);
            EXPECT_EQ(liveTranslators(), 1);
        }
        EXPECT_EQ(::dlclose(plugin), 0);
        EXPECT_EQ(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
        EXPECT_EQ(liveSessions(), 0);
        EXPECT_EQ(liveTranslators(), 0);
        return heldBytes();
    };
    // The first cycle leaves what the libraries it pulled in keep; a second
    // holds no more but a little (an interpreter of the translator, kept,
    // holds over 500 KB).
    const std::size_t first = cycle();
    const std::size_t second = cycle();
    EXPECT_LT(second, first + 128 * 1024);
    ivi_standin_setLogging(1);
    ::dlclose(manager);
}

namespace {

/// The stand-in's control functions, from the copy the process loaded.
struct ManagerControl {
    void* library = ::dlopen("libqvxlator.so.1", RTLD_NOW | RTLD_LOCAL);
    qvxlator_standin_liveSessions_fn liveSessions =
        library ? reinterpret_cast<qvxlator_standin_liveSessions_fn>(
                      ::dlsym(library, "qvxlator_standin_liveSessions"))
                : nullptr;
    qvxlator_standin_liveTranslators_fn liveTranslators =
        library ? reinterpret_cast<qvxlator_standin_liveTranslators_fn>(
                      ::dlsym(library, "qvxlator_standin_liveTranslators"))
                : nullptr;
    qvxlator_standin_logSize_fn logSize =
        library ? reinterpret_cast<qvxlator_standin_logSize_fn>(
                      ::dlsym(library, "qvxlator_standin_logSize"))
                : nullptr;
    qvxlator_standin_logLine_fn logLine =
        library ? reinterpret_cast<qvxlator_standin_logLine_fn>(
                      ::dlsym(library, "qvxlator_standin_logLine"))
                : nullptr;
    bool usable() const { return liveSessions && liveTranslators && logSize && logLine; }
    /// Calls of FUNCTION in the log from line FROM on.
    int callsOf(const char* function, std::size_t from = 0) const {
        int calls = 0;
        for (std::size_t i = from; i < logSize(); ++i)
            if (const char* line = logLine(i); line && std::strncmp(line, function, std::strlen(function)) == 0)
                ++calls;
        return calls;
    }
};

/// A step of a test's threads, waited for with a bound.
struct Steps {
    std::atomic<int> at{0};
    bool reach(int step) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (at.load() < step) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

} // namespace

// The hook the end of the process runs among its exit handlers, while a
// thread translates with a manager's translator: it waits for that loan to
// end and then gives back everything of the manager (the manager tears its own
// state down after it), and from then on no thread makes a manager session or
// translator; texts are still made, without the manager's.
TEST_F(KeptTranslatorsOfAFreshProcess, TheExitHookEndsTheManagersUseOnceItsLoansEnd) {
    EXPECT_EQ(withTheManager("TheExitHookEndsTheManagersUseOnceItsLoansEnd"), 0);
}

TEST_F(KeptTranslatorsOfAFreshProcess, DISABLED_TheExitHookEndsTheManagersUseOnceItsLoansEnd) {
    const ManagerControl manager;
    ASSERT_TRUE(manager.usable()) << ::dlerror();
    ivi_standin_setLogging(0);
    constexpr const char* kName = "mxlator_qvK47API";
    Steps steps;
    qvxlator_Translator* lent = nullptr;
    qvxlator_Translator* lentAfter = nullptr;
    bool failedAfter = false;
    int32_t codeAfter = 0;
    std::thread translating([&] {
        qvxlator::KeptTranslators* kept = qvxlator::KeptTranslators::ofThisThread();
        Status status;
        bool managerFailed = false;
        lent = kept != nullptr ? kept->lendFromManager(kName, managerFailed, status.get()) : nullptr;
        steps.at = 1;
        if (!steps.reach(2))
            return;
        if (lent != nullptr)
            kept->giveBack(lent);
        steps.at = 3;
        if (!steps.reach(4))
            return;
        Status after;
        lentAfter = kept->lendFromManager(kName, failedAfter, after.get());
        codeAfter = after.code();
        if (lentAfter != nullptr)
            kept->giveBack(lentAfter);
        steps.at = 5;
    });
    ASSERT_TRUE(steps.reach(1));
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(manager.liveSessions(), 1);
    EXPECT_EQ(manager.liveTranslators(), 1);

    // The hook runs while the translator is lent: it ends the manager's use
    // for new loans at once (marked under the keepers' lock, which it holds
    // while it destroys), and leaves the lent translator and its session to
    // the loan until it ends.
    std::atomic<bool> hookDone{false};
    std::thread hook([&] {
        qvxlator::KeptTranslators::runExitHookForTests();
        hookDone = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!qvxlator::managerUseEnded() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(qvxlator::managerUseEnded()) << "the hook did not end the manager's use in 60 s";
    // A hook that does not wait for the loan has the time to finish.
    for (int i = 0; i < 1000 && !hookDone.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(manager.liveTranslators(), 1) << "the hook destroyed a lent translator";
    EXPECT_EQ(manager.liveSessions(), 1) << "the hook destroyed the session of a lent translator";
    steps.at = 2;
    ASSERT_TRUE(steps.reach(3));
    hook.join();
    EXPECT_EQ(manager.liveSessions(), 0) << "the lent translator's session outlived the hook";
    EXPECT_EQ(manager.liveTranslators(), 0);

    // After it: the thread that had a session, and a thread that had none, are
    // refused the manager's translator and make no manager session.
    const std::size_t logAfterHook = manager.logSize();
    steps.at = 4;
    ASSERT_TRUE(steps.reach(5));
    translating.join();
    EXPECT_EQ(lentAfter, nullptr);
    EXPECT_TRUE(failedAfter);
    EXPECT_EQ(codeAfter, qvsupport::kLibraryUnloading);
    std::thread([&] {
        Status record;
        ASSERT_TRUE(channelRecord(record));
        Status status;
        EXPECT_FALSE(textOf(record, status).empty());
        EXPECT_EQ(status.code(), qvsupport::kLibraryUnloading) << status.json();
    }).join();
    EXPECT_EQ(manager.callsOf("qvxlatormgr_createSession", logAfterHook), 0);
    EXPECT_EQ(manager.callsOf("qvxlatormgr_createXlator", logAfterHook), 0);
    EXPECT_EQ(manager.liveSessions(), 0);
    EXPECT_EQ(manager.liveTranslators(), 0);
    // Texts of the library's own translators go on.
    EXPECT_EQ(keptText(-1), "t1");
    ivi_standin_setLogging(1);
}

// A thread's keeper changes only under the keepers' lock, which the exit hook
// and a forked child's first user hold while they walk every keeper: a loan
// waits while another thread holds it.
TEST_F(KeptTranslators, ALoanWaitsWhileAnotherThreadHoldsTheKeepersLock) {
    Steps steps;
    std::atomic<pid_t> tid{0};
    std::thread translating([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        EXPECT_EQ(keptText(-1), "t1");
        steps.at = 1;
        if (!steps.reach(2))
            return;
        // Its kept translator, lent again.
        EXPECT_EQ(keptText(-1), "t1");
        steps.at = 3;
    });
    ASSERT_TRUE(steps.reach(1));
    {
        auto& lock = qvxlator::KeptTranslators::keepersLockForTests();
        const std::lock_guard held(lock);
        const int before = SerialTranslators::described.load();
        steps.at = 2;
        // Until the thread translated or sleeps on the lock's word (its first).
        const auto word = reinterpret_cast<std::uintptr_t>(&lock);
        const auto asleep = [&] {
            const qvtest::waits::Thread t = qvtest::waits::threadOf(::getpid(), tid.load());
            return t.call == SYS_futex && !t.arguments.empty() && t.arguments[0] == word;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (SerialTranslators::described.load() == before && !asleep() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(SerialTranslators::described.load(), before)
            << "a translator was lent while another thread held the keepers' lock";
        EXPECT_TRUE(asleep()) << "the thread did not wait for the keepers' lock in 60 s";
    }
    EXPECT_TRUE(steps.reach(3));
    translating.join();
}

// A child forked while a thread of its parent had a manager's translator lent
// ends the manager's use at its own exit without waiting for that loan (the
// thread is not in the child): it destroys its own manager session and leaves
// its parent's as it is.
TEST_F(KeptTranslatorsOfAFreshProcess, AChildsExitHookWaitsForNoLoanOfItsParent) {
    EXPECT_EQ(withTheManager("AChildsExitHookWaitsForNoLoanOfItsParent"), 0);
}

TEST_F(KeptTranslatorsOfAFreshProcess, DISABLED_AChildsExitHookWaitsForNoLoanOfItsParent) {
    const ManagerControl manager;
    ASSERT_TRUE(manager.usable()) << ::dlerror();
    Steps steps;
    std::thread translating([&] {
        qvxlator::KeptTranslators* kept = qvxlator::KeptTranslators::ofThisThread();
        Status status;
        bool managerFailed = false;
        qvxlator_Translator* lent =
            kept != nullptr ? kept->lendFromManager("mxlator_qvK47API", managerFailed, status.get())
                            : nullptr;
        steps.at = lent != nullptr ? 1 : -1;
        static_cast<void>(steps.reach(2));
        if (lent != nullptr)
            kept->giveBack(lent);
    });
    const bool lent = steps.reach(1) && steps.at.load() == 1;
    std::fflush(nullptr);
    const pid_t child = lent ? ::fork() : -1;
    if (child == 0) {
        Status record;
        Status status;
        const bool own = channelRecord(record) && textOf(record, status) == "Channel Name: 0";
        const int before = manager.liveSessions();
        qvxlator::KeptTranslators::runExitHookForTests();
        const int after = manager.liveSessions();
        if (!own || before != 2 || after != 1)
            std::fprintf(stderr, "own text %d, manager sessions %d before the hook, %d after\n",
                         own ? 1 : 0, before, after);
        ::_exit(own && before == 2 && after == 1 ? 0 : 1);
    }
    const std::chrono::seconds bound(60);
    const qvtest::Ended ended = child > 0 ? qvtest::waitForProcess(child, bound) : qvtest::Ended{};
    steps.at = 2;
    translating.join();
    ASSERT_TRUE(lent);
    EXPECT_EQ(ended.code, 0) << qvtest::howItEnded(ended, bound);
}
