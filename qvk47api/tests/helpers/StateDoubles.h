// Test doubles of a session's state delegate and hardware-done adapter.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "amiss/SessionState.h"

namespace testing_state {

/// Records every delegate call; throws std::runtime_error(name) from the
/// operations named in `failing`.
class RecordingStateDelegate : public amiss::SessionStateTransitionInterface {
public:
    void verify() override { call("verify"); }
    void invalidate() override { call("invalidate"); }
    void commit() override { call("commit"); }
    void uncommit() override { call("uncommit"); }
    void initiate() override { call("initiate"); }
    void abort() override { call("abort"); }

    // Swapping under the lock hands over the calls in order and empties the record, so the next
    // take holds just what was called in between.
    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    // Counts since the last takeCalls(), which resets it; the record itself stays.
    size_t count(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto& c : calls) n += c == name;
        return n;
    }
    // Replaces the whole set rather than adding to it: failOn({}) lets every operation succeed
    // again.
    void failOn(std::set<std::string> names) {
        std::lock_guard<std::mutex> lock(mutex);
        failing = std::move(names);
    }

private:
    // The name is recorded before the throw, so a failing operation still shows up in the calls;
    // unwinding releases the lock.
    void call(const char* name) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.emplace_back(name);
        if (failing.count(name)) {
            throw std::runtime_error(name);
        }
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::set<std::string> failing;
};

/// Answers whatever the test sets.
class FakeHardwareDone : public amiss::HardwareIsDoneInterface {
public:
    bool isHardwareDone() override { return done.load(); }
    // Atomic, so a test can change the answer while another thread asks.
    std::atomic<bool> done{true};
};

} // namespace testing_state
