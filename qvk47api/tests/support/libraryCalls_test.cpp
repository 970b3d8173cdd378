// The call frame's count of calls in progress: what the closer at unload sees.
#include "support/libraryCalls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "qvK47API.h"
#include "support/status.h"
#include "support/xlator/translator.h"

namespace {

constexpr std::chrono::seconds kLcChildBound{60};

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

} // namespace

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
        EXPECT_EQ(testing_fork::waitForChild(pid, kLcChildBound, nullptr, &how),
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
    EXPECT_EQ(testing_process::runDisabledTest("LibraryCalls",
                                               "ACallInsideATranslatorsTableKeepsTheLibrary"),
              0);
}
