// Readers of a table replaced whole: a writer frees what it replaced only
// once no reader can see it, and a forked child waits for no reader of its
// parent's.
#include "support/forkAwareReaders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"

namespace {

using qvsupport::ForkAwareReaders;

constexpr std::chrono::seconds kChildBound{60};

/// A thread inside a read section until let go; it notes that it is leaving
/// before the section ends.
class Reader {
public:
    explicit Reader(ForkAwareReaders& readers)
        : thread_([this, &readers] {
              const ForkAwareReaders::Section reading(readers);
              inside_ = true;
              qvtest::waitForThreads("the test to let a held reader go",
                                     [&] { return letGo_.load(); });
              leaving_ = true;
          }) {
        qvtest::waitForThreads("a reader to get inside", [&] { return inside_.load(); });
    }
    ~Reader() { leave(); }
    void leave() {
        letGo_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool leaving() const { return leaving_.load(); }

private:
    std::atomic<bool> inside_{false};
    std::atomic<bool> letGo_{false};
    std::atomic<bool> leaving_{false};
    std::thread thread_;
};

TEST(ForkAwareReaders, AWriterWaitsForEveryReaderInsideASection) {
    ForkAwareReaders readers;
    Reader first(readers);
    Reader second(readers);
    std::atomic<bool> returned{false};
    bool bothLeaving = false;
    std::thread writer([&] {
        readers.waitForReaders();
        bothLeaving = first.leaving() && second.leaving();
        returned = true;
    });
    // A writer that did not wait would return meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    first.leave();
    second.leave();
    writer.join();
    EXPECT_TRUE(bothLeaving) << "the writer returned while a reader was inside";
    // No one inside: at once.
    readers.waitForReaders();
}

// A child has only its forking thread: a count its parent's other thread left
// on a stripe is not waited for, and the child's own readers count again.
TEST(ForkAwareReaders, AChildWaitsForNoReaderOfItsParent) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime starts no thread in a forked child of a process "
                    "with threads";
#endif
    ForkAwareReaders readers;
    Reader parents(readers);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        readers.waitForReaders();
        // Its own reader, on a thread of its own: waited for.
        std::atomic<bool> inside{false}, letGo{false}, leaving{false};
        std::thread reader([&] {
            const ForkAwareReaders::Section reading(readers);
            inside = true;
            qvtest::waitForThreads("the test to let a held reader go",
                                   [&] { return letGo.load(); });
            leaving = true;
        });
        qvtest::waitForThreads("a reader to get inside", [&] { return inside.load(); });
        int code = 1;
        std::thread writer([&] {
            readers.waitForReaders();
            code = leaving.load() ? 0 : 2;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        letGo = true;
        reader.join();
        writer.join();
        ::_exit(code);
    }
    ASSERT_GT(child, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(child, kChildBound, nullptr, &how), 0) << how;
    parents.leave();
}

} // namespace
