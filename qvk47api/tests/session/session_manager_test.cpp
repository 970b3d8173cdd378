#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "atat/SessionManager.h"

namespace {

struct NamedSession : atat::Session {
    NamedSession(std::string name, std::atomic<int>* deletions)
        : name(std::move(name)), deletions(deletions) {}
    ~NamedSession() override { ++*deletions; }
    const char* getName() override { return name.c_str(); }
    std::string name;
    std::atomic<int>* deletions;
};

using Table = atat::SessionManager<uint64_t, NamedSession>;
constexpr uint64_t kLast = std::numeric_limits<uint64_t>::max();

struct SessionManagerTest : ::testing::Test {
    /// Adds a fresh session as an open does: the caller's reference is released
    /// afterwards, the table's remains.
    uint64_t open(const std::string& name) {
        auto* s = new NamedSession(name, &deletions);
        s->acquire();
        const uint64_t handle = table.addSession(s);
        atat::Session::releaseReference(s);
        return handle;
    }
    void close(uint64_t handle) {
        NamedSession* s = table.removeSession(handle);
        ASSERT_NE(s, nullptr);
        s->waitUntilRefCountIsOne();
        atat::Session::releaseReference(s);
    }
    ~SessionManagerTest() override {
        for (uint64_t h : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{4}, kLast - 1, kLast})
            if (NamedSession* s = table.removeSession(h))
                atat::Session::releaseReference(s);
    }
    std::atomic<int> deletions{0};
    Table table;
};

TEST_F(SessionManagerTest, HandlesCountUpAndAreNotReusedBeforeTheWrap) {
    EXPECT_EQ(open("a"), 1u);
    EXPECT_EQ(open("b"), 2u);
    close(1);
    EXPECT_EQ(deletions.load(), 1);
    EXPECT_EQ(open("c"), 3u);
}

TEST_F(SessionManagerTest, AfterTheLargestHandleTheLowestFreeOneFollows) {
    EXPECT_EQ(open("a"), 1u);
    EXPECT_EQ(open("b"), 2u);
    table.setNextHandle(kLast);
    EXPECT_EQ(open("c"), kLast);
    EXPECT_EQ(open("d"), 3u); // 1 and 2 are in use, 0 is never handed out
    table.setNextHandle(kLast - 1);
    EXPECT_EQ(open("e"), kLast - 1);
    EXPECT_EQ(open("f"), 4u); // past kLast (in use) and the wrap, 1 to 3 in use
}

TEST_F(SessionManagerTest, NamesAreComparedIgnoringCase) {
    EXPECT_EQ(open("PXI1Slot2"), 1u);
    EXPECT_TRUE(table.hasSessionNamed("pxi1slot2"));
    EXPECT_FALSE(table.hasSessionNamed(""));
    EXPECT_FALSE(table.hasSessionNamed("PXI1Slot"));
    EXPECT_EQ(open("pxi1SLOT2"), 0u);
    EXPECT_EQ(deletions.load(), 1); // refused: the caller's release destroyed it
    EXPECT_EQ(table.size(), 1u);
}

TEST_F(SessionManagerTest, FindTakesAReferenceAndReleasesWhatTheOutputHeld) {
    const uint64_t a = open("a");
    const uint64_t b = open("b");
    NamedSession* out = nullptr;
    table.findSession(a, out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getReferenceCount(), 2);
    NamedSession* first = out;
    table.findSession(b, out);
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(out->getName(), std::string("b"));
    table.findSession(99, out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(table.removeSession(99), nullptr);
}

// Handles whose low bits are equal (as after a wrap, or with many sessions
// open) and closes in the middle of them: each look-up finds its own session,
// a closed or unused handle none.
TEST_F(SessionManagerTest, LookUpsFindTheirOwnSessionAmongHandlesOfEqualLowBits) {
    constexpr uint64_t kSessions = 12;
    std::vector<uint64_t> handles;
    for (uint64_t i = 0; i < kSessions; ++i) {
        table.setNextHandle(5 + i * 1024);
        handles.push_back(open("s" + std::to_string(i)));
        ASSERT_EQ(handles.back(), 5 + i * 1024);
    }
    close(handles[3]);
    close(handles[7]);
    close(handles[kSessions - 1]);
    for (uint64_t i = 0; i < kSessions; ++i) {
        SCOPED_TRACE(handles[i]);
        NamedSession* out = nullptr;
        table.findSession(handles[i], out);
        if (i == 3 || i == 7 || i == kSessions - 1) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getName(), "s" + std::to_string(i));
        atat::Session::releaseReference(out);
    }
    for (uint64_t unused : {uint64_t{6}, uint64_t{5 + 1024 * kSessions}, kLast}) {
        NamedSession* out = nullptr;
        table.findSession(unused, out);
        EXPECT_EQ(out, nullptr) << unused;
    }
    for (uint64_t i = 0; i < kSessions; ++i)
        if (i != 3 && i != 7 && i != kSessions - 1)
            close(handles[i]);
    EXPECT_EQ(deletions.load(), static_cast<int>(kSessions));
}

// Every call looks its session up: a look-up must not wait for a thread that
// holds the table (an open or a close in the middle of its change).
TEST_F(SessionManagerTest, ALookUpDoesNotWaitForTheTablesHolder) {
    const uint64_t a = open("a");
    std::promise<NamedSession*> found;
    std::future<NamedSession*> answer = found.get_future();
    bool answered = false;
    {
        std::unique_lock held(table.getMutex());
        std::thread looker([&] {
            NamedSession* out = nullptr;
            table.findSession(a, out);
            found.set_value(out);
        });
        answered = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        held.unlock();
        looker.join();
    }
    EXPECT_TRUE(answered) << "the look-up waited until the table's holder let go";
    NamedSession* session = answer.get();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->getName(), std::string("a"));
    EXPECT_EQ(session->getReferenceCount(), 2);
    atat::Session::releaseReference(session);
}

} // namespace
