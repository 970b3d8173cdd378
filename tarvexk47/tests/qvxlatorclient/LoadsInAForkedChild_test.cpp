// A forked child refuses a load only where a thread of its parent was really
// inside a load (the loader's state may be half changed), never because a
// thread was looking a name up, and says why it refuses.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/PluginTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/TestPaths.h"
#include "qvxlatorclient/languages.h"
#include "support/cLibraryLocks.h"
#include "support/dynlib.h"

namespace {

// While set, a look-up of qvtest_heldLookUp stays inside the loader's
// look-up (in its resolver) and says so.
std::atomic<bool> gHoldLookUp{false};
std::atomic<bool> gInsideLookUp{false};

extern "C" void heldLookUpTarget() {}

} // namespace

extern "C" {
// The resolver runs inside dlsym, under the loader's lock.
__attribute__((no_sanitize("address", "undefined"))) void (*resolveHeldLookUp())() {
    if (gHoldLookUp.load()) {
        gInsideLookUp = true;
        while (gHoldLookUp.load())
            ::usleep(1000);
        gInsideLookUp = false;
    }
    return &heldLookUpTarget;
}
__attribute__((visibility("default"), ifunc("resolveHeldLookUp"))) void qvtest_heldLookUp();
}

namespace {

// A library the test binary never loads with these flags: the child's load
// of it calls the loader.
constexpr int32_t kFreshFlags = RTLD_LAZY | RTLD_LOCAL;
std::string freshLibrary() { return std::string(QV_TEST_PLATFORM_LIB_DIR) + "/libqvrelocations.so.0"; }

// A thread inside the loader's look-up of a name in the program.
class InsideALookUp {
public:
    InsideALookUp() {
        gHoldLookUp = true;
        thread_ = std::thread([] { static_cast<void>(qvdynlib_findInProgram("qvtest_heldLookUp")); });
        qvtest::waitForThreads("a thread to get inside the look-up",
                               [&] { return gInsideLookUp.load(); });
    }
    ~InsideALookUp() {
        gHoldLookUp = false;
        thread_.join();
    }

private:
    std::thread thread_;
};

// A thread really inside a load: the loader reads a FIFO that holds no
// library yet; the writer's open returns once the loader has it open.
class InsideALoad {
public:
    InsideALoad() {
        char folder[] = "/tmp/qvloadsXXXXXX";
        if (::mkdtemp(folder) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        folder_ = folder;
        path_ = folder_ + "/libheld.so";
        if (::mkfifo(path_.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
        thread_ = std::thread([this] {
            xlatortest::Status status;
            static_cast<void>(qvdynlib_load(path_.c_str(), qvdynlib_kImmediateGlobal, status.get()));
        });
        while ((writer_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~InsideALoad() {
        // Not a library: the load fails and the thread returns.
        static_cast<void>(::write(writer_, "not a library", 13));
        ::close(writer_);
        thread_.join();
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }

private:
    std::string folder_;
    std::string path_;
    int writer_ = -1;
    std::thread thread_;
};

// 0 when the child's load of a fresh library does as EXPECT_REFUSED says;
// a refusal must say that the process was forked inside a load.
int childLoads(bool expectRefused) {
    xlatortest::Status status;
    void* handle = qvdynlib_load(freshLibrary().c_str(), kFreshFlags, status.get());
    if (!expectRefused) {
        if (handle == nullptr || status.code() != 0) {
            std::fprintf(stderr, "the child's load was refused: %s\n", status.json().c_str());
            return 1;
        }
        return 0;
    }
    if (handle != nullptr || status.code() != -52005) {
        std::fprintf(stderr, "the child's load was not refused (%d)\n", status.code());
        return 2;
    }
    if (status.json().find("forked while another thread of its parent was inside the loader") ==
        std::string::npos) {
        std::fprintf(stderr, "the refusal says no cause: %s\n", status.json().c_str());
        return 3;
    }
    return 0;
}

struct ForkCase {
    const char* name;
    bool otherThreadInsideALoad;
    bool otherThreadInsideALookUp;
    bool forkingThreadCountedInside;
    bool refused;
};

class LoadsInAForkedChild : public ::testing::TestWithParam<ForkCase> {};

} // namespace

// The look-up the test's threads make really goes through the resolver.
TEST(LoadsInAForkedChild, TheHeldLookUpIsFoundInTheProgram) {
    EXPECT_EQ(qvdynlib_findInProgram("qvtest_heldLookUp"),
              reinterpret_cast<void*>(&heldLookUpTarget));
}

TEST_P(LoadsInAForkedChild, RefusedOnlyWhereALoadWasCaughtHalfDone) {
    const ForkCase& c = GetParam();
    std::optional<InsideALoad> load;
    std::optional<InsideALookUp> lookUp;
    std::optional<qvsupport::InsideCLibrary> own;
    if (c.otherThreadInsideALoad)
        load.emplace();
    if (c.otherThreadInsideALookUp)
        lookUp.emplace();
    if (c.forkingThreadCountedInside)
        own.emplace(qvsupport::CLibraryLock::loader);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        own.reset();
        int code = childLoads(c.refused);
        // A grandchild with no thread inside anything inherits the cause,
        // and only it.
        if (code == 0) {
            const pid_t grandchild = ::fork();
            if (grandchild == 0)
                ::_exit(childLoads(c.refused) == 0 ? 0 : 10);
            std::string how;
            const int ended =
                testing_fork::waitForChild(grandchild, std::chrono::seconds(60), nullptr, &how);
            if (ended != 0) {
                std::fprintf(stderr, "the grandchild: %s\n", how.c_str());
                code = ended < 0 ? 11 : ended;
            }
        }
        ::_exit(code);
    }
    own.reset();
    ASSERT_GT(pid, 0);
    std::string how;
    const int code = testing_fork::waitForChild(pid, std::chrono::seconds(60), nullptr, &how);
    EXPECT_EQ(code, 0) << c.name << ": " << (code < 0 ? how : "exit " + std::to_string(code));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadsInAForkedChild,
    ::testing::Values(ForkCase{"no thread inside", false, false, false, false},
                      ForkCase{"another thread inside a load", true, false, false, true},
                      ForkCase{"another thread inside a look-up", false, true, false, false},
                      ForkCase{"the forking thread inside", false, false, true, false},
                      ForkCase{"the forking thread and another inside", true, false, true, true}),
    [](const ::testing::TestParamInfo<ForkCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p)
            name += (*p == ' ' || *p == '-') ? '_' : *p;
        return name;
    });

// A child of a parent whose thread was inside a look-up of the host's
// language still answers in the host's language.
TEST(LoadsInAForkedChild, AChildOfAParentInsideALookUpHasTheHostsLanguage) {
    plugintest::setHostLanguage("German");
    std::optional<InsideALookUp> lookUp(std::in_place);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(qvmxlate_getHostLanguage() == 2 ? 0 : 1);
    lookUp.reset();
    std::string how;
    const int code = testing_fork::waitForChild(pid, std::chrono::seconds(60), nullptr, &how);
    plugintest::setHostLanguage("");
    EXPECT_EQ(code, 0) << (code < 0 ? how : "not German");
}
