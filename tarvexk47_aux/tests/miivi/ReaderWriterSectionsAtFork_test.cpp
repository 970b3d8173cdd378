// Reader and writer sections in a child forked while threads were inside
// them: the child holds what its forking thread held and nothing else, its
// owner (the session registry, which then forgets its entries) is told only
// when a writer the child lacks was inside.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "helpers/ForkWhileCalling.h"
#include "miivi/session/ReaderWriterSections.h"

namespace {

using miivi::ReaderWriterSections;

std::atomic<int> gRemade{0};
void countRemade(void*) noexcept { ++gRemade; }

// A section as a lock a thread holds (HeldByAnotherThread).
template <class Kind> class SectionHold {
public:
    explicit SectionHold(ReaderWriterSections& s) : s_(s) {}
    void lock() { section_.emplace(s_); }
    void unlock() { section_.reset(); }

private:
    ReaderWriterSections& s_;
    std::optional<Kind> section_;
};

// Whether a reader of another thread gets in while the caller stays inside
// a writer section (it must not), waited for 50 ms; then it is let in.
bool aReaderGetsPastTheWriter(ReaderWriterSections& s, std::optional<ReaderWriterSections::Writer>& w) {
    std::atomic<bool> in{false};
    std::thread reader([&] {
        ReaderWriterSections::Reader r(s);
        in = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool early = in.load();
    w.reset();
    reader.join();
    return early || !in.load();
}

struct AtForkCase {
    const char* name;
    bool otherReader, otherWriter, ownReader, ownWriter;
    // Whether the child's first use is the forking thread's own leave.
    bool leaveFirst;
    int remade;
};

class AuxReaderWriterSectionsAtFork : public ::testing::TestWithParam<AtForkCase> {};

// 0 when the sections in the child are as they must be.
int checkChild(ReaderWriterSections& s, const AtForkCase& c,
               std::optional<ReaderWriterSections::Reader>& ownReader,
               std::optional<ReaderWriterSections::Writer>& ownWriter) {
    if (!c.leaveFirst) {
        const int readers = s.readerCount();
        if (readers != (c.ownReader ? 1 : 0)) {
            std::fprintf(stderr, "%d readers in the child\n", readers);
            return 1;
        }
    }
    if (c.ownWriter) {
        if (aReaderGetsPastTheWriter(s, ownWriter)) {
            std::fprintf(stderr, "the forking thread's writer section was lost\n");
            return 2;
        }
    }
    ownReader.reset();
    ownWriter.reset();
    if (s.readerCount() != 0) {
        std::fprintf(stderr, "%d readers once the forking thread left\n", s.readerCount());
        return 3;
    }
    // A writer alone, then readers again.
    std::optional<ReaderWriterSections::Writer> writer(std::in_place, s);
    if (aReaderGetsPastTheWriter(s, writer)) {
        std::fprintf(stderr, "a reader got in beside a writer\n");
        return 4;
    }
    if (gRemade.load() != c.remade) {
        std::fprintf(stderr, "the owner was told %d times\n", gRemade.load());
        return 5;
    }
    return 0;
}

} // namespace

TEST_P(AuxReaderWriterSectionsAtFork, TheChildHoldsWhatItsForkingThreadHeld) {
    const AtForkCase& c = GetParam();
    gRemade = 0;
    ReaderWriterSections sections(&countRemade, nullptr);
    SectionHold<ReaderWriterSections::Reader> readHold(sections);
    SectionHold<ReaderWriterSections::Writer> writeHold(sections);
    std::optional<testing_fork::HeldByAnotherThread<SectionHold<ReaderWriterSections::Reader>>>
        otherReader;
    std::optional<testing_fork::HeldByAnotherThread<SectionHold<ReaderWriterSections::Writer>>>
        otherWriter;
    std::optional<ReaderWriterSections::Reader> ownReader;
    std::optional<ReaderWriterSections::Writer> ownWriter;
    if (c.otherReader)
        otherReader.emplace(readHold);
    if (c.otherWriter)
        otherWriter.emplace(writeHold);
    if (c.ownReader)
        ownReader.emplace(sections);
    if (c.ownWriter)
        ownWriter.emplace(sections);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(checkChild(sections, c, ownReader, ownWriter));
    ownReader.reset();
    ownWriter.reset();
    otherReader.reset();
    otherWriter.reset();
    ASSERT_GT(pid, 0);
    std::string how;
    const int code = testing_fork::waitForChild(pid, std::chrono::seconds(60), nullptr, &how);
    EXPECT_EQ(code, 0) << c.name << ": " << (code < 0 ? how : "step " + std::to_string(code));
    EXPECT_EQ(sections.readerCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AuxReaderWriterSectionsAtFork,
    ::testing::Values(
        AtForkCase{"another thread reads", true, false, false, false, false, 0},
        AtForkCase{"another thread writes", false, true, false, false, false, 1},
        AtForkCase{"the forking thread and another read", true, false, true, false, false, 0},
        AtForkCase{"the forking thread and another read, the leave first", true, false, true,
                   false, true, 0},
        AtForkCase{"the forking thread writes", false, false, false, true, false, 0},
        AtForkCase{"the forking thread writes, the leave first", false, false, false, true, true,
                   0}),
    [](const ::testing::TestParamInfo<AtForkCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p)
            name += (*p == ' ' || *p == ',') ? '_' : *p;
        return name;
    });
