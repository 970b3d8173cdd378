// Wrapper sessions, the session registry and its reader and writer sections,
// and the process-private semaphore under them.
#include <gtest/gtest.h>

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <thread>

#include "helpers/BoundedWait.h"
#include "helpers/PayloadJson.h"
#include "miivi/iviwrapper/IviWrapper.h"
#include "miivi/session/Session.h"
#include "miivi/session/SessionRegistry.h"
#include "qvslid/platform/Semaphore.h"
#include "support/exception.h"

namespace {

using miivi::Session;
using miivi::SessionRegistry;

// The language is the mark by which the registry tests tell one session from another, since each
// session made here gets its own wrapper built from the same number, 1.
std::shared_ptr<Session> registrySession(std::int32_t language) {
    return std::make_shared<Session>(new miivi::IviWrapper(1), language, false);
}

TEST(AuxWrapperSession, KeepsItsWrapperLanguageAndFlag) {
    // The raw pointer is kept so that the session can be checked for returning this very wrapper,
    // not an equal one. The test itself never deletes it.
    auto* wrapper = new miivi::IviWrapper(5);
    const Session session(wrapper, 3, true);
    EXPECT_EQ(session.getIviWrapper(), wrapper);
    EXPECT_EQ(session.getIviWrapper()->getSession(), 5u);
    EXPECT_EQ(session.getLanguage(), 3);
    EXPECT_TRUE(session.getFlag());
    // A session without a wrapper is destroyed without error.
    auto bare = std::make_shared<Session>(nullptr, 0, false);
    bare.reset();
}

TEST(AuxSessionRegistry, ADuplicateAddKeepsTheFirstSession) {
    SessionRegistry<Session> registry;
    auto first = registrySession(1);
    auto second = registrySession(2);
    // A weak pointer watches the second session without adding to its count. Because the add below
    // is given the session by std::move, no local reference keeps it alive, and expiry then
    // depends on the registry alone.
    const std::weak_ptr<Session> secondSeen = second;
    registry.add(7, first);
    registry.add(7, std::move(second));
    EXPECT_EQ(registry.find(7), first);
    // The registry took no reference to the second: its last one is gone.
    EXPECT_TRUE(secondSeen.expired());
}

TEST(AuxSessionRegistry, AFoundSessionOutlivesItsRemoval) {
    SessionRegistry<Session> registry;
    registry.add(3, registrySession(4));
    // Taken before the removal, so the session has an owner besides the registry when its entry
    // goes.
    std::shared_ptr<Session> held = registry.getOrThrow(3);
    registry.remove(3);
    registry.remove(3); // silent
    // Key 99 was never added, whereas 3 was added and is already gone: both count as nothing to
    // remove.
    registry.remove(99);
    EXPECT_EQ(registry.find(3), nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getLanguage(), 4);
    // A count of 1 leaves the local pointer as sole owner, so the removal also dropped the
    // registry's reference.
    EXPECT_EQ(held.use_count(), 1);
}

TEST(AuxSessionRegistry, GetOrThrowOfAMissingKeyThrowsAndLeavesNoReader) {
    SessionRegistry<Session> registry;
    try {
        registry.getOrThrow(12);
        FAIL() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.code()), 0xBFFA1190u);
        const testing_payload::Payload payload(e.status);
        EXPECT_EQ(payload.member("error_constant"), "ivierrors::ERR_INVALID_SESSION_HANDLE");
        EXPECT_EQ(payload.member("file"), "miivi/session/SessionRegistry");
        EXPECT_EQ(payload.member("component"), "tarvexk47_aux");
        EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
        EXPECT_TRUE(payload.entries().empty());
    }
    // The exception left getOrThrow while it was looking up the key, so a count of 0 means the
    // reader section was closed during unwinding. A reader left counted would keep every later
    // writer waiting.
    EXPECT_EQ(registry.readerCount(), 0);
    // A writer gets the semaphore: the add returns.
    auto added = std::async(std::launch::async, [&] { registry.add(12, registrySession(0)); });
    ASSERT_EQ(added.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(registry.find(12), nullptr);
}

TEST(AuxReaderWriterSections, ReadersShareTheSectionAndAWriterWaitsForThemAll) {
    miivi::ReaderWriterSections sections;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> inside{0};
    auto reader = [&] {
        // The section is entered before the counter is raised, so once inside reaches 2 both
        // readers are already counted and the check of readerCount cannot run too early.
        miivi::ReaderWriterSections::Reader section(sections);
        ++inside;
        released.wait();
    };
    std::thread first(reader);
    std::thread second(reader);
    // Both readers get in while the other is still inside.
    qvtest::waitForThreads("both readers to get inside", [&] { return inside.load() >= 2; });
    EXPECT_EQ(sections.readerCount(), 2);

    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        miivi::ReaderWriterSections::Writer section(sections);
        wrote = true;
    });
    // The pause gives the writer time to reach its section. If its thread starts late, wrote is
    // still false, so slow scheduling cannot fail the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(wrote.load());
    // The release has to precede the joins: both readers block on this future, and the writer
    // cannot finish until they have left.
    release.set_value();
    first.join();
    second.join();
    writer.join();
    EXPECT_TRUE(wrote.load());
    EXPECT_EQ(sections.readerCount(), 0);
}

TEST(AuxUnnamedSemaphore, CountsWithinTheProcess) {
    nQVAPALS100::tStatus status;
    tarvexk47::nQVAPAL000::tSemaphore semaphore(1, status);
    EXPECT_EQ(status.code, 0);
    // Stops the test here on failure, as the waits below need an open semaphore.
    ASSERT_TRUE(semaphore.isOpen());
    // The count starts at 1: this wait takes it to 0, and the next one, which may not block,
    // returns false.
    EXPECT_TRUE(semaphore.wait(tarvexk47::nQVAPAL000::tSemaphore::kNoWait, status));
    EXPECT_FALSE(semaphore.wait(tarvexk47::nQVAPAL000::tSemaphore::kNoWait, status));
    EXPECT_EQ(status.code, -52007); // nothing left to take
}

TEST(AuxUnnamedSemaphore, AnInvalidCountFailsWithTheSemaphoreSite) {
    // sem_init refuses a count above SEM_VALUE_MAX with EINVAL.
    nQVAPALS100::tStatus status;
    // The cast comes before the addition because SEM_VALUE_MAX may equal INT_MAX, where adding 1
    // as an int would overflow. With 2147483647 the unsigned sum is 2147483648.
    tarvexk47::nQVAPAL000::tSemaphore semaphore(static_cast<uint32_t>(SEM_VALUE_MAX) + 1u, status);
    EXPECT_FALSE(semaphore.isOpen());
    EXPECT_EQ(status.code, -52005);
    EXPECT_STREQ(status.file, "qvapal/protons/synchronization/tSemaphore");
    // The record's component field keeps nine characters of the library's name.
    EXPECT_STREQ(status.component, "tarvexk47");
}

} // namespace
