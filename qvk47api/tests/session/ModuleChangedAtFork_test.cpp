// A child forked while a thread of its parent was inside the simulated
// module, seen through the device API: a module that thread was changing is
// set aside in the child (its old session refused with a readable error, its
// resource free for a new module, which then opens and works), and nothing of
// it is read; a module that thread was only logging for keeps its state and
// starts its log anew. The thread is held inside the module by a pause
// planted in the module's log, so that the fork certainly meets it there.
// Each case runs in a process of its own, bounded by its steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "hardware/simulatedModule.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/HeldInModule.h"
#include "helpers/Sanitizers.h"
#include "helpers/StatusRecord.h"
#include "qvK47API.h"
#include "qvsim.h"

namespace {

constexpr std::chrono::seconds kMcStageBound{60};
constexpr std::chrono::seconds kMcChildBound{30};
constexpr int32_t kMcTriggerSource = 1150053; // string, session-wide

int32_t mcOpen(const qvtest::SimulatedModule& module, const char* name, uint64_t& session,
               qverr_Status* status = nullptr) {
    session = 0;
    return qvK47API_OpenSession("", module.resource(), name, module.bitfile().c_str(), true, 0,
                                &session, 0, status);
}

/// A new session of MODULE opened, read, committed and closed: 0, or the
/// step that failed from FIRST on (its error printed).
int mcUseANewSession(const qvtest::SimulatedModule& module, const char* name, int first) {
    testing_status::Record status;
    uint64_t session = 0;
    if (mcOpen(module, name, session, &status) != 0) {
        std::fprintf(stderr, "the new session of %s: %s\n", module.resource(),
                     status.text().c_str());
        return first;
    }
    char text[64] = "";
    const bool used =
        qvK47API_GetAttributeString(session, "", kMcTriggerSource, text, sizeof text, &status) ==
            0 &&
        qvK47API_Commit(session, &status) == 0;
    if (!used)
        std::fprintf(stderr, "the new session of %s: %s\n", module.resource(),
                     status.text().c_str());
    if (qvK47API_CloseSession(session, nullptr) != 0)
        return first + 1;
    return used ? 0 : first + 2;
}

class ModuleChangedAtFork : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(QV_UNDER_TSAN)
        GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    }

    /// The case DISABLED_<NAME>, in a fresh process of its own within its bound.
    static void inAFreshProcess(const char* name) {
        EXPECT_EQ(testing_process::runDisabledTest("ModuleChangedAtFork", name, {}, kMcStageBound),
                  0);
    }

    /// The module of a case that forks, made at first use.
    qvtest::SimulatedModule& module() {
        if (!module_)
            module_.emplace();
        return *module_;
    }

    /// Forks while CALL, on a thread of its own, is held inside the module at
    /// its next log line that starts with LINE: CHILD runs in the child and
    /// must end with 0 within its bound, CALL with success once let go. The
    /// session closes.
    void forkWhileHeld(const char* line, std::function<int32_t()> call,
                       const std::function<int()>& child) {
        const auto held = qvtest::heldInModule(module().resource(), line, std::move(call));
        qvtest::step();
        EXPECT_TRUE(testing_fork::forkAndWait(kMcChildBound, child));
        EXPECT_EQ(held->result(), 0);
        EXPECT_EQ(qvK47API_CloseSession(session, nullptr), 0);
    }

    uint64_t session = 0;

private:
    std::optional<qvtest::SimulatedModule> module_;
};

} // namespace

// The parent's thread commits a session's settings and is inside one of its
// driver requests at the fork. In the child the session is refused with a
// readable error and closes; an open of the module finds none (nothing of
// the half-changed one is used); a module made anew for its resource opens,
// reads, commits and closes.
TEST_F(ModuleChangedAtFork, IsSetAsideInTheChild) {
    inAFreshProcess("ForksInsideACommit");
}

TEST_F(ModuleChangedAtFork, DISABLED_ForksInsideACommit) {
    qvtest::SimulatedModule& module = this->module();
    ASSERT_EQ(mcOpen(module, "ChangedAtFork", session), 0);
    const auto child = [&] {
        testing_status::Record refused;
        char text[64] = "";
        if (qvK47API_GetAttributeString(session, "", kMcTriggerSource, text, sizeof text,
                                        &refused) >= 0 ||
            refused.text().find("error_constant") == std::string::npos) {
            std::fprintf(stderr, "the old session was not refused readably: %s\n",
                         refused.text().c_str());
            return 1;
        }
        if (qvK47API_CloseSession(session, nullptr) != 0)
            return 2;
        uint64_t again = 0;
        testing_status::Record gone;
        if (mcOpen(module, "ChangedAtForkAgain", again, &gone) >= 0) {
            std::fprintf(stderr, "the module set aside was opened\n");
            qvK47API_CloseSession(again, nullptr);
            return 3;
        }
        if (gone.text().find("error_constant") == std::string::npos)
            return 4;
        const int32_t made = qvsim_createModule(module.resource(), QVK47_PRODUCT_ID_K47,
                                                module.imageDirectory().c_str());
        if (made != 0) {
            std::fprintf(stderr, "the module's resource is not free: %d\n", made);
            return 5;
        }
        return mcUseANewSession(module, "ChangedAtForkNew", 6);
    };
    forkWhileHeld(
        "ioctl commitSettings", [this] { return qvK47API_Commit(session, nullptr); }, child);
}

// The parent's thread opens a session of the module and is inside the log
// line of its device file's open at the fork. In the child the module is the
// same, with a log of its own calls only: a session of it opens, reads,
// commits and closes, and the log counts that one open.
TEST_F(ModuleChangedAtFork, OnlyLoggedForStartsItsLogAnewInTheChild) {
    inAFreshProcess("ForksInsideALogLine");
}

TEST_F(ModuleChangedAtFork, DISABLED_ForksInsideALogLine) {
    qvtest::SimulatedModule& module = this->module();
    const auto child = [&] {
        if (const int failed = mcUseANewSession(module, "LoggedAtForkChild", 1))
            return failed;
        const int64_t opens = qvsim_count(module.resource(), "QvFpgaDll_Open");
        if (opens != 1) {
            std::fprintf(stderr, "the child's log counts %lld opens\n",
                         static_cast<long long>(opens));
            return 4;
        }
        return 0;
    };
    forkWhileHeld(
        "open", [&] { return mcOpen(module, "LoggedAtFork", session); }, child);
}
