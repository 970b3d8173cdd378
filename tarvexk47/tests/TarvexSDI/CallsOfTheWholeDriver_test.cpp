// The calls in progress are counted once for the whole driver: this program's
// copy of the plug-in closes while a thread is inside a call of the device
// library (a translator's function, reached through the table the device
// library hands out), and a forked child counts its forking thread's calls in
// every library of the driver, also where it never gets the loader's lock.
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "TarvexK47.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "qvK47API.h"
#include "support/libraryCalls.h"
#include "support/status.h"
#include "support/xlator/translator.h"

namespace {

constexpr ViStatus kDcRefused = static_cast<ViStatus>(0xBFFA9420);
constexpr std::chrono::seconds kDcChildBound{60};
// Any code the plug-in describes.
constexpr ViStatus kDcDescribed = static_cast<ViStatus>(0xBFFA0011);

// A thread inside a call of the device library: a translator's function,
// whose caller's allocator runs INSIDE (on the calling thread, within the
// device library's frame) once let go, and then returns.
class InsideTheDeviceLibrary {
public:
    explicit InsideTheDeviceLibrary(std::function<void()> inside = [] {})
        : inside_(std::move(inside)) {
        qverr::ScopedStatus created;
        translator_ = qvxlator_exported_create("mxlator_qvK47API", "", created.get());
    }
    ~InsideTheDeviceLibrary() {
        if (thread_.joinable())
            leave();
        if (translator_ != nullptr)
            translator_->destroy(translator_);
    }
    InsideTheDeviceLibrary(const InsideTheDeviceLibrary&) = delete;
    InsideTheDeviceLibrary& operator=(const InsideTheDeviceLibrary&) = delete;

    /// Starts the thread; true once it is inside. A failure (its call
    /// returned without reaching the allocator, or did not reach it within
    /// the bound) is reported here.
    bool enter() {
        if (translator_ == nullptr) {
            ADD_FAILURE() << "no translator of the device library to call";
            return false;
        }
        thread_ = std::thread([this] {
            // Known to the thread itself: thread_ may not be assigned yet
            // when its call reaches the allocator.
            tEntered = this;
            call();
            returned_ = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + kDcChildBound;
        while (stage_.load() != 1) {
            if (returned_.load() || std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the thread entering the device library "
                              << (returned_.load() ? "returned from the translator's function"
                                                   : "was still on its way after 60 s")
                              << " without reaching the caller's allocator";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    /// Lets it go on and waits until its call returned.
    void leave() {
        stage_ = 2;
        thread_.join();
    }
    /// Runs the translator's function on the calling thread; INSIDE runs in it.
    void call() {
        qverr::ScopedStatus status;
        std::free(translator_->getStaticDesc(translator_, -52032, 0, &allocate, this,
                                             status.get()));
    }

private:
    static void* allocate(void* previous, size_t size, void* context, qverr_Status*) {
        auto* self = static_cast<InsideTheDeviceLibrary*>(context);
        if (tEntered == self) {
            self->stage_ = 1;
            qvtest::waitForThreads("the test to let a call inside the device library go",
                                   [&] { return self->stage_.load() == 2; });
        }
        self->inside_();
        return std::realloc(previous, size);
    }

    static inline thread_local InsideTheDeviceLibrary* tEntered = nullptr;
    std::function<void()> inside_;
    qvxlator_Translator* translator_ = nullptr;
    std::atomic<int> stage_{0};
    std::atomic<bool> returned_{false};
    std::thread thread_;
};

// A frame of this library held open, as a thread inside a call holds it.
class InsideThisLibrary {
public:
    void lock() { call_.emplace(); }
    void unlock() { call_.reset(); }

private:
    std::optional<qvsupport::LibraryCall> call_;
};

struct Described {
    ViStatus status = 0;
    std::string text;
    bool operator==(const Described&) const = default;
    friend void PrintTo(const Described& d, std::ostream* os) {
        *os << d.status << " \"" << d.text << '"';
    }
};

Described describe() {
    ViChar text[256] = "";
    Described d;
    d.status = TarvexK47_error_message(VI_NULL, kDcDescribed, text);
    d.text = text;
    return d;
}

} // namespace

// Run alone by the test below (closing is for good).
TEST(CallsOfTheWholeDriver, DISABLED_ACallOfAnotherLibraryKeepsThisOne) {
    const Described before = describe();
    ASSERT_EQ(before.status, VI_SUCCESS);
    std::optional<Described> nested;
    InsideTheDeviceLibrary inside([&nested] { nested = describe(); });
    ASSERT_TRUE(inside.enter());
    EXPECT_FALSE(qvsupport::closeLibraryCalls())
        << "a call of the device library in progress was not counted";
    // A new call is refused; the thread already inside the driver goes on,
    // into this library too.
    EXPECT_EQ(describe().status, kDcRefused);
    inside.leave();
    ASSERT_TRUE(nested.has_value());
    EXPECT_EQ(*nested, before);
    EXPECT_TRUE(qvsupport::closeLibraryCalls());
    EXPECT_EQ(describe().status, kDcRefused);
}

TEST(CallsOfTheWholeDriver, ACallOfAnotherLibraryKeepsThisOne) {
    EXPECT_EQ(testing_process::runDisabledTest("CallsOfTheWholeDriver",
                                               "ACallOfAnotherLibraryKeepsThisOne"),
              0);
}

// A child forked while other threads of the parent are inside calls of both
// libraries counts none of theirs; a child forked by a thread inside a call
// of the device library counts that call, here too.
TEST(CallsOfTheWholeDriver, AForkedChildCountsItsForkingThreadsCallsInEveryLibrary) {
    for (const bool forkingThreadInside : {false, true}) {
        SCOPED_TRACE(forkingThreadInside ? "the forking thread inside the device library"
                                         : "only other threads inside calls");
        InsideThisLibrary thisLibrary;
        const testing_fork::HeldByAnotherThread<InsideThisLibrary> held(thisLibrary);
        InsideTheDeviceLibrary deviceLibrary;
        ASSERT_TRUE(deviceLibrary.enter());
        pid_t pid = -1;
        const auto forkChild = [&pid] {
            std::fflush(nullptr);
            pid = ::fork();
            // Whether the child's closer found no call in progress (10) or one (11).
            if (pid == 0)
                ::_exit(qvsupport::closeLibraryCalls() ? 10 : 11);
        };
        if (forkingThreadInside) {
            InsideTheDeviceLibrary forking(forkChild);
            forking.call();
        } else {
            forkChild();
        }
        deviceLibrary.leave();
        ASSERT_GT(pid, 0);
        std::string how;
        EXPECT_EQ(testing_fork::waitForChild(pid, kDcChildBound, nullptr, &how),
                  forkingThreadInside ? 11 : 10)
            << how;
    }
}

// This process forks from inside a walk of the loaded objects, so the child
// inherits the loader's list lock held by a thread it does not have, as when
// another thread was walking (unwinders and sanitizers do) at the fork: a
// certain case where a walking thread made it a race that a busy machine lost.
// The child runs this library's closer, which adds up every library's table
// (exit code 10 when it ends).
TEST(CallsOfTheWholeDriver, AChildForkedDuringAWalkOfTheLoadedObjectsCloses) {
    pid_t pid = -1;
    std::fflush(nullptr);
    ::dl_iterate_phdr(
        [](dl_phdr_info*, size_t, void* data) -> int {
            pid_t& forked = *static_cast<pid_t*>(data);
            forked = ::fork();
            if (forked == 0)
                ::_exit(qvsupport::closeLibraryCalls() ? 10 : 11);
            return 1;
        },
        &pid);
    ASSERT_GT(pid, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(pid, kDcChildBound, nullptr, &how), 10) << how;
}
