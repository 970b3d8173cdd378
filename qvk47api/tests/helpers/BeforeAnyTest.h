// A short check that runs before the first test of a run of the binary's
// tests, whatever order a shuffle gives them: a fault that hangs a slow test
// placed late in the order then fails the run within seconds of its start,
// named by the check, while the tests still run and report.
#pragma once

#include <gtest/gtest.h>

namespace qvtest {

/// Registers CHECK (its own waits bounded: no watch runs outside a test) as a
/// global set-up; a failure there fails the binary. Not in a fresh process of
/// the binary, which runs a disabled test alone (runDisabledTest): its parent
/// ran the check. True, for a namespace-scope constant.
inline bool beforeAnyTest(void (*check)()) {
    class Check : public ::testing::Environment {
    public:
        explicit Check(void (*check)()) : check_(check) {}
        void SetUp() override {
            if (!::testing::GTEST_FLAG(also_run_disabled_tests))
                check_();
        }

    private:
        void (*check_)();
    };
    ::testing::AddGlobalTestEnvironment(new Check(check));
    return true;
}

} // namespace qvtest
