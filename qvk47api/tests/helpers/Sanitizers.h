#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// QV_UNDER_ASAN, QV_UNDER_TSAN.
#include "../../support/sanitizerBuild.h"

namespace qvtest {

#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif

/// PLAIN rounds of a world that only repeats itself (forked children, cycles
/// of the same calls), or SANITIZED under a sanitizer: there every process is
/// several times slower, and what the sanitizer adds, the check of each
/// access, a few rounds give as well as many.
constexpr int rounds(int plain, int sanitized) {
    return kUnderSanitizer ? sanitized : plain;
}

/// The variable that, set to anything but 0, lets every repetition run its
/// nominal count (a one-off campaign).
inline constexpr const char* kFullWorkVariable = "QV_TEST_FULL_WORK";

/// The wall time after which a repetition starts no further round once its
/// minimum ran.
inline constexpr std::chrono::seconds kRepeatBudget{20};

inline bool fullWork() {
    const char* full = std::getenv(kFullWorkVariable);
    return full != nullptr && *full != '\0' && std::strcmp(full, "0") != 0;
}

/// Rounds of the same work, sized by the machine: the first MINIMUM always
/// run (every distinct case at least once), then further ones up to NOMINAL
/// while less than BUDGET has passed since the first. A loaded machine makes
/// each round slower, not what a round shows, so it runs fewer repetitions
/// rather than a longer test. QV_TEST_FULL_WORK runs all NOMINAL rounds. The
/// end prints how many ran of how many, for WHAT.
///
///     for (qvtest::Budget round("children", 40, 4); round.next();)
///         ... round.index() ...
class Budget {
public:
    Budget(std::string what, int nominal, int minimum,
           std::chrono::steady_clock::duration budget = kRepeatBudget)
        : what_(std::move(what)), nominal_(nominal), minimum_(minimum < nominal ? minimum : nominal),
          budget_(budget), full_(fullWork()), began_(std::chrono::steady_clock::now()) {}
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;
    ~Budget() {
        std::printf("%s: %d of %d rounds%s\n", what_.c_str(), ran_, nominal_,
                    full_ ? " (full work)" : ran_ < nominal_ ? " (within the time budget)" : "");
        std::fflush(stdout);
    }

    /// Whether one more round runs; it is counted. NEEDED: the test still
    /// needs rounds whatever the time (others wait on them), up to NOMINAL.
    bool next(bool needed = false) {
        if (ran_ >= nominal_)
            return false;
        if (ran_ >= minimum_ && !full_ && !needed &&
            std::chrono::steady_clock::now() - began_ >= budget_)
            return false;
        ++ran_;
        return true;
    }
    /// The round under way, from 0.
    int index() const { return ran_ - 1; }
    int ran() const { return ran_; }
    int nominal() const { return nominal_; }

private:
    std::string what_;
    int nominal_;
    int minimum_;
    std::chrono::steady_clock::duration budget_;
    bool full_;
    std::chrono::steady_clock::time_point began_;
    int ran_ = 0;
};

} // namespace qvtest
