/*
 * Tests a routing session, its terminal iterator, its notification reader thread and the routing
 * proxy against a simulated driver module. A session opens the module's device path, and tests
 * compare what it returns with the request blocks and the call log that the simulator recorded, or
 * script the driver's answers beforehand. Notifications take a second path: a test socket sends
 * driver messages to the port the session registered, and the reader thread hands demotions to a
 * callback. Because that thread runs beside the test, conditions on it are polled with a time
 * limit. Cases that end the process, fork or unload the library are disabled tests which a partner
 * test runs in a process of its own.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvK47RouteAdapter.h"
#include "hardware/proxyRequest.h"
#include "hardware/simulatedModule.h"
#include "helpers/FreshProcess.h"
#include "helpers/NetlinkTestDriver.h"
#include "helpers/TestPaths.h"
#include "helpers/PayloadJson.h"
#include "helpers/ProcessThreads.h"
#include "helpers/Sanitizers.h"
#include "routing/ARKRoutingAdaptor.h"
#include "support/exception.h"

namespace {

using qvark::ARKRoutingAdaptorSession;
using qvark::ARKTerminalIterator;

// Stands in for the controller's allocator. With a null `previous`, realloc acts as malloc;
// otherwise it resizes the earlier buffer, so a test can pass the same output pointer to one call
// after another and free it once at the end.
void* routingTestAllocate(void* previous, size_t size) {
    return std::realloc(previous, size);
}
// Refuses each allocation and leaves `previous` untouched, which lets a test pass a pointer that
// never came from the heap.
void* routingTestRefuse(void*, size_t) {
    return nullptr;
}

// The calls of the demotion function, for any test that passes it.
struct DemotionCalls {
    // Guards `calls` alone. The count and the flags are atomics, so a test can poll them without
    // taking the lock.
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> calls; // event, status code
    // Raised as the last step of a call, so a test that sees the new count also finds the call's
    // entry in `calls`.
    std::atomic<int> count{0};
    // While set, a call waits in the function until it is cleared.
    std::atomic<bool> hold{false};
    // True from the moment a call has been recorded until `hold` lets it go. With `hold` set, a
    // test can wait for it and know that the reader thread is within the function.
    std::atomic<bool> inside{false};
};

// Runs on the session's reader thread with a DemotionCalls as its context. It records the call,
// waits while `hold` is set, then counts it, so a held call is already listed but not yet counted.
int32_t recordDemotion(void* context, int32_t event, qverr_Status* status) {
    auto* calls = static_cast<DemotionCalls*>(context);
    {
        // The lock's scope ends before the wait below; a held call would otherwise block a test
        // that wants to read `calls`.
        std::lock_guard<std::mutex> lock(calls->mutex);
        calls->calls.emplace_back(event, status->code);
    }
    calls->inside = true;
    while (calls->hold) {
        std::this_thread::yield();
    }
    calls->inside = false;
    ++calls->count;
    return 0;
}

// Spins until the condition holds; gives up after a few seconds so a fault
// fails the test instead of hanging it. A new thread takes its name when it
// starts running, and a joined one leaves the task list when its exit ends.
template <class Condition> bool routingEventually(Condition condition) {
    // The steady clock keeps the limit independent of changes to the system time. The condition is
    // tested before the deadline, so one that already holds succeeds without a wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

std::string readerThreadName() {
    return qvark::kReaderThreadName;
}

// A session over a simulated module whose notifications come from a test socket.
class RoutingSession : public ::testing::Test {
protected:
    // Opens a session on the simulated device with an allocator that works. The caller owns the
    // session. Without a demotion function the reader still runs, but has nothing to call.
    std::unique_ptr<ARKRoutingAdaptorSession> open(qvroco_ra_DemotionFunc demotion = nullptr,
                                                   void* context = nullptr) {
        return std::make_unique<ARKRoutingAdaptorSession>(
            module.devicePath().c_str(), &routingTestAllocate, demotion, context, driver.port());
    }

    // Returns the N bytes of the last input block sent with `request`. A block of another size
    // fails the expectation without ending the test, and the bytes not written then read as zero.
    template <size_t N> std::array<uint8_t, N> lastInput(uint32_t request) const {
        std::array<uint8_t, N> block{};
        EXPECT_EQ(qvsim_lastRequestInput(module.resource(), request, block.data(), N), N);
        return block;
    }
    // Copies the bytes out instead of casting the pointer, because `at` need not be aligned for T
    // and the array holds no T object.
    template <class T, size_t N> static T field(const std::array<uint8_t, N>& block, size_t at) {
        T value;
        std::memcpy(&value, block.data() + at, sizeof value);
        return value;
    }

    // Sends a driver message of `type` for the module's registration.
    void notify(uint16_t type) {
        // The identifier and port come from the registration the session armed, so a session must
        // be live when this is called. The ASSERT leaves this helper only; the calling test goes
        // on.
        uint64_t identifier = 0;
        uint32_t port = 0;
        ASSERT_EQ(qvsim_notificationRegistration(module.resource(), &identifier, &port, nullptr),
                  0);
        qvtest::NetlinkMessage message;
        message.type = type;
        message.identifier = identifier;
        message.payloadSize = 4;
        message.payload = {1, 2, 3, 4};
        driver.send(port, message.bytes());
    }

    // The reader thread sleeps in its wait: every message sent so far is handled.
    static bool readerIdle() {
        // A thread id of 0 means that no thread has the name yet, which counts as not idle. 'S' is
        // Linux's state letter for an interruptible sleep.
        const pid_t reader = qvtest::threadNamed(readerThreadName());
        return reader != 0 && qvtest::threadState(reader) == 'S';
    }

    // The sessions that tests hold are locals of the test body and so are destroyed before these
    // members. Their disarm and close therefore still find the module.
    qvtest::SimulatedModule module;
    qvtest::TestDriverSocket driver;
    // The buffer that calls on the session fill and resize through routingTestAllocate. The
    // fixture owns it and frees it with `free`, which matches realloc and accepts null.
    char* output = nullptr;

    ~RoutingSession() override { std::free(output); }
};

// Runs the operation and returns a copy of the Exception it throws, so a test can check both code
// and payload. An exception of another type passes through to the test framework.
qverr::Exception routingThrown(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const qverr::Exception& e) {
        return e;
    }
    // ADD_FAILURE marks the test as failed and carries on. The ASSERT macros return without a
    // value and cannot be used in a function that returns one.
    ADD_FAILURE() << "nothing thrown";
    return qverr::Exception();
}

} // namespace

// Follows one session from creation to destruction through three views: the simulator's call log,
// the named reader thread and the process's socket descriptors.
TEST_F(RoutingSession, CreationAndDestructionFollowTheirOrder) {
    const int threadsBefore = qvtest::countThreadsNamed(readerThreadName());
    // Taken before the session opens, so the reader's socket can be told from those already there
    // and the full set compared again at the end.
    const std::set<int> socketsBefore = qvtest::openSocketDescriptors();
    auto session = open();
    const int readerSocket = qvtest::newSocketDescriptor(socketsBefore);
    EXPECT_GE(readerSocket, 0);
    EXPECT_TRUE(routingEventually(
        [&] { return qvtest::countThreadsNamed(readerThreadName()) == threadsBefore + 1; }));
    EXPECT_EQ(session->topography().name, std::string("garnelTriggerRouting_3a"));

    std::vector<std::string> log = module.log();
    // An ASSERT, since the lines below index the log and would read past a shorter one.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "open");
    EXPECT_EQ(log[1], "ioctl routingRequest08");
    EXPECT_EQ(log[2], "ioctl armNotification");
    // The 16 bytes hold a 64-bit buffer address at 0, the buffer's size at 8 and a signed word at
    // 12 that goes out as zero.
    const auto name = lastInput<16>(0x00208008);
    EXPECT_NE(field<uint64_t>(name, 0), 0u) << "the name buffer's address";
    EXPECT_EQ(field<uint32_t>(name, 8), 128u);
    EXPECT_EQ(field<int32_t>(name, 12), 0);
    uint32_t index = 0;
    ASSERT_EQ(qvsim_notificationRegistration(module.resource(), nullptr, nullptr, &index), 0);
    EXPECT_EQ(index, 0x80000000u);

    // Destruction disarms the notification first and closes the device after it: the disarm is
    // itself a request on the open device.
    session.reset();
    log = module.log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[3], "ioctl disarmNotification");
    EXPECT_EQ(log[4], "close");
    EXPECT_EQ(qvsim_notificationRegistration(module.resource(), nullptr, nullptr, nullptr),
              QVSIM_ERROR_NAME_NOT_FOUND);
    EXPECT_TRUE(routingEventually(
        [&] { return qvtest::countThreadsNamed(readerThreadName()) == threadsBefore; }));
    // Equal sets show that the reader's socket was closed and that no other socket stayed open.
    EXPECT_EQ(qvtest::openSocketDescriptors(), socketsBefore);
}

// The path buffer holds 256 characters: /dev/null spelt with extra slashes.
TEST_F(RoutingSession, DevicePathOfMoreThan256CharactersIsRefusedBeforeItIsOpened) {
    // Four characters of "/dev", 248 slashes and four of "null" make 256; one more slash makes
    // 257. Linux treats a run of slashes as one, so both spellings name the same device and differ
    // in length alone.
    const std::string fits = "/dev" + std::string(248, '/') + "null";
    const std::string tooLong = "/dev" + std::string(249, '/') + "null";
    ASSERT_EQ(fits.size(), 256u);
    const int threadsBefore = qvtest::countThreadsNamed(readerThreadName());
    // Returns an operation for routingThrown to run later. The path is captured by copy, so the
    // pointer from c_str() stays valid for the whole construction.
    auto create = [](const std::string& path) {
        return [path] {
            ARKRoutingAdaptorSession(path.c_str(), &routingTestAllocate, nullptr, nullptr);
        };
    };
    // Opened: /dev/null refuses the topography request (ENOTTY).
    EXPECT_EQ(routingThrown(create(fits)).code(), -52002);
    // The code differs from the one above: there the device was opened and its request failed,
    // here the length check stopped the creation first.
    qverr::Exception refused = routingThrown(create(tooLong));
    EXPECT_EQ(refused.code(), -52005);
    EXPECT_EQ(testing_payload::Payload(refused.status).member("error_constant"),
              "qvapalerr_invalidParameter");
    EXPECT_TRUE(routingEventually([&] {
        return qvtest::countThreadsNamed(readerThreadName()) == threadsBefore;
    })) << "creation undone";
}

TEST_F(RoutingSession, TopographyTheRegistryDoesNotKnowIsRefused) {
    const char unknown[] = "otherTriggerRouting";
    // `sizeof` counts the terminating zero, so the driver delivers a properly ended name of 19
    // characters in 20 bytes.
    ASSERT_EQ(qvsim_setRoutingTopographyName(module.resource(), unknown, sizeof unknown), 0);
    qverr::Exception e = routingThrown([&] { open(); });
    EXPECT_EQ(e.code(), -50003);
    EXPECT_EQ(testing_payload::Payload(e.status).member("qvark_debug"),
              "Topography not found: otherTriggerRouting");

    // Bytes of the driver's name that are no UTF-8 reach the payload as U+00XX.
    const char bytes[] = "other\xff\xc3";
    ASSERT_EQ(qvsim_setRoutingTopographyName(module.resource(), bytes, sizeof bytes), 0);
    const qverr::Exception refused = routingThrown([&] { open(); });
    rapidjson::Document payload;
    // By default rapidjson does not check the encoding of strings. With this flag a raw 0xFF byte
    // in the payload would be a parse error.
    payload.Parse<rapidjson::kParseValidateEncodingFlag>(refused.status.json);
    ASSERT_FALSE(payload.HasParseError()) << refused.status.json;
    // Byte 0xFF becomes U+00FF, which is C3 BF in UTF-8, and byte 0xC3 becomes U+00C3, which is C3
    // 83. The valid letters before them are unchanged.
    EXPECT_STREQ(payload["qvark_debug"].GetString(), "Topography not found: other\xc3\xbf\xc3\x83");

    // A name without its terminator in the 128 bytes is not read past them.
    const std::string unterminated(128, 'g');
    ASSERT_EQ(qvsim_setRoutingTopographyName(module.resource(), unterminated.data(), 128), 0);
    EXPECT_EQ(routingThrown([&] { open(); }).code(), -50003);
    // The three constructors above threw after the device was opened, so no destructor ran for
    // those sessions. Equal counts show that a failed creation closes the device itself.
    EXPECT_EQ(module.count("open"), module.count("close")) << "the device file closed again";
}

// Drives four operations of the same shape through one table: the ticket goes out in an 8-byte
// block, and a refusal by the driver comes back as an exception.
TEST_F(RoutingSession, RouteOperationsSendTheirRequestAndTicket) {
    auto session = open();
    struct Case {
        const char* what;
        void (ARKRoutingAdaptorSession::*operation)(uint32_t);
        uint32_t request;
        const char* method;
    };
    const Case cases[] = {
        {"program", &ARKRoutingAdaptorSession::programRoute, 0x00208004, "routingRequest04"},
        {"unreserve", &ARKRoutingAdaptorSession::unreserveRoute, 0x00208005, "routingRequest05"},
        {"unprogram", &ARKRoutingAdaptorSession::unprogramRoute, 0x00208006, "routingRequest06"},
        {"destroy", &ARKRoutingAdaptorSession::destroyRoute, 0x00208002, "routingRequest02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the counts below cover this one operation and show that
        // it sent exactly one request.
        qvsim_clearLog(module.resource());
        ((*session).*c.operation)(0x12345678);
        EXPECT_EQ(module.count(c.method), 1);
        EXPECT_EQ(module.log().size(), 1u);
        // The ticket lies at offset 0 and a signed word, sent as zero, at offset 4.
        const auto block = lastInput<8>(c.request);
        EXPECT_EQ(field<uint32_t>(block, 0), 0x12345678u);
        EXPECT_EQ(field<int32_t>(block, 4), 0);

        // The driver's refusal is thrown with the request's site.
        ASSERT_EQ(qvsim_injectRequest(module.resource(), c.request, -52024, 0, 0, 1), 0);
        qverr::Exception e = routingThrown([&] { ((*session).*c.operation)(7); });
        EXPECT_EQ(e.code(), -52024);
        EXPECT_EQ(testing_payload::Payload(e.status).member("component"), "qvk47api");
    }
    qvsim_clearLog(module.resource());
    // Unlike the four operations above, this one leaves the driver alone, so the log cleared just
    // before stays empty.
    session->beginExceptionalRouteDestruction(0x12345678);
    EXPECT_TRUE(module.log().empty()) << "sends nothing";
}

// A reservation that is refused because others hold the route both throws and fills the output
// with a JSON list of the holders.
TEST_F(RoutingSession, RefusedReservationHandsBackItsHolders) {
    auto session = open();
    // Succeeds: nothing handed back.
    session->reserveRoute(21, &output);
    EXPECT_EQ(output, nullptr);
    const auto block = lastInput<24>(0x00208003);
    // The 24-byte block has the ticket at 0, the holder array's address at 8, the number of
    // records offered at 16 and a signed word at 20. Bytes 4 to 7 are a gap that aligns the 64-bit
    // address.
    EXPECT_EQ(field<uint32_t>(block, 0), 21u);
    EXPECT_NE(field<uint64_t>(block, 8), 0u) << "the holder array's address";
    EXPECT_EQ(field<uint32_t>(block, 16), 8u);
    EXPECT_EQ(field<int32_t>(block, 20), 0);

    // 0x1122334455667788 is 1234605616436508552 in decimal. It is larger than 2^53, so it would
    // lose its low digits if the JSON were written by way of a double.
    qvark::ReservationHolder holders[2] = {{0x1122334455667788u, 7, {}}, {42, 9, {}}};
    ASSERT_EQ(qvsim_setRoutingHolders(module.resource(), holders, 2), 0);
    EXPECT_EQ(routingThrown([&] { session->reserveRoute(21, &output); }).code(), -89137);
    ASSERT_NE(output, nullptr);
    EXPECT_STREQ(output,
                 R"([{"sessionId":1234605616436508552,"ticket":7},{"sessionId":42,"ticket":9}])");

    // The driver fills at most the eight records offered; a larger count is cut.
    std::vector<qvark::ReservationHolder> many(10, qvark::ReservationHolder{5, 6, {}});
    ASSERT_EQ(qvsim_setRoutingHolders(module.resource(), many.data(), many.size()), 0);
    // Ten holders are set but eight are listed. The call also passes the earlier list as the
    // output, which the allocator resizes.
    EXPECT_EQ(routingThrown([&] { session->reserveRoute(21, &output); }).code(), -89137);
    std::string eight = "[";
    for (int i = 0; i < 8; ++i) {
        eight += std::string(i == 0 ? "" : ",") + R"({"sessionId":5,"ticket":6})";
    }
    EXPECT_EQ(std::string(output), eight + "]");
}

// Uses an allocator that fails, so the session has the path from the driver but nowhere to put its
// text.
TEST_F(RoutingSession, AllocatorFailureIsMemoryFullWithNullOutput) {
    auto session = std::make_unique<ARKRoutingAdaptorSession>(
        module.devicePath().c_str(), &routingTestRefuse, nullptr, nullptr, driver.port());
    const uint32_t path[] = {1};
    ASSERT_EQ(qvsim_setRoutingPath(module.resource(), path, 1), 0);
    // Not null beforehand, so the null checked at the end must have been written by the session.
    // The pointer is never dereferenced, as routingTestRefuse ignores it.
    char* refused = reinterpret_cast<char*>(&output); // any stale value
    qverr::Exception e = routingThrown([&] { session->getRouteTerminalPath(3, &refused); });
    EXPECT_EQ(e.code(), -52000);
    EXPECT_EQ(testing_payload::Payload(e.status).member("error_constant"),
              "nQVAPALS100::tStatus::kMemoryFull");
    EXPECT_EQ(refused, nullptr);
}

// A route of 40 terminals needs one retry; the capacity then stays larger.
TEST_F(RoutingSession, TerminalPathGrowsItsBufferOnceAndRemembersTheSize) {
    auto session = open();
    std::vector<uint32_t> ids = {1, 2, 10, 144, 255, 999};
    // Adds 34 copies of id 14 to the six ids above, which is the count of the loop that builds the
    // expected text.
    ids.resize(40, 14);
    ASSERT_EQ(qvsim_setRoutingPath(module.resource(), ids.data(), ids.size()), 0);
    // The hint is static and outlives a session, so a test that ran earlier in this process may
    // have raised it. The checks below are worked out from this value instead of a fixed one.
    const uint32_t hintBefore = ARKRoutingAdaptorSession::pathCapacityHint();
    session->getRouteTerminalPath(0xABC, &output);
    std::string expected = R"(["FLOAT","PXI_Trig0","PFI0","AppSrc1","ScopeReferenceTrigger","")";
    for (int i = 0; i < 34; ++i) {
        expected += R"(,"ReferenceTriggerPassthrough")";
    }
    expected += "]";
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(std::string(output), expected);
    const auto block = lastInput<24>(0x00208007);
    EXPECT_EQ(field<uint32_t>(block, 0), 0xABCu);
    // With a hint of 16, for example, the first request offers 16 and is refused, and the second
    // offers 40. With a hint of 64 a single request offers 64. The block read here is that of the
    // last request.
    EXPECT_EQ(field<uint32_t>(block, 16), std::max(hintBefore, 40u));
    EXPECT_EQ(module.count("routingRequest07"), hintBefore < 40 ? 2 : 1);
    EXPECT_GE(ARKRoutingAdaptorSession::pathCapacityHint(), 40u);

    // Later calls start with the larger capacity: one request.
    const uint32_t shortPath[] = {253, 254};
    ASSERT_EQ(qvsim_setRoutingPath(module.resource(), shortPath, 2), 0);
    qvsim_clearLog(module.resource());
    session->getRouteTerminalPath(5, &output);
    EXPECT_STREQ(output, R"(["Low","High"])");
    EXPECT_EQ(module.count("routingRequest07"), 1);
    EXPECT_GE(field<uint32_t>(lastInput<24>(0x00208007), 16), 40u);

    // A second refusal is thrown.
    ASSERT_EQ(qvsim_injectRequest(module.resource(), 0x00208007, -52019, 0, 0, 2), 0);
    // The injected refusal covers two requests, so it meets both the first try and the retry.
    // There is no third try; the driver's code reaches the caller.
    EXPECT_EQ(routingThrown([&] { session->getRouteTerminalPath(5, &output); }).code(), -52019);
}

// Checks the lookups in both directions, then walks the full terminal table, in which several
// names can share one id.
TEST_F(RoutingSession, TerminalsTranslateThroughTheIterator) {
    auto session = open();
    // The lookup ignores case and takes the name's length as an argument. A name that is not in
    // the table yields 0 and does not throw.
    EXPECT_EQ(session->terminalId("pfi0", 4), 10u);
    EXPECT_EQ(session->terminalId("PFI0", 4), 10u);
    EXPECT_EQ(session->terminalId("nothing", 7), 0u);
    EXPECT_STREQ(session->terminalName(144), "AppSrc1") << "first row of a shared id";
    EXPECT_STREQ(session->terminalName(151), "AppSrc8");
    EXPECT_STREQ(session->terminalName(0), "");

    // The caller owns the iterator. Declared after `session`, it is destroyed before the session
    // it came from.
    std::unique_ptr<qvroco::TerminalIteratorInterface> it(session->getAllTerminals());
    qverr::ScopedStatus status;
    int rows = 0;
    std::string first, last;
    bool sawSynxClock = false;
    for (; !it->isEnd(); it->next(), ++rows) {
        const std::string name = it->getStringAttribute("name", status.get());
        first = rows == 0 ? name : first;
        last = name;
        // An alias row has a name of its own but shares the id of its canonical terminal. Id 151
        // therefore reads as "AppSrc8" when looked up by id above, although this row is called
        // "SynxClock".
        if (name == "SynxClock") {
            sawSynxClock = true;
            EXPECT_EQ(it->getU32Attribute("id", status.get()), 151u);
            EXPECT_STREQ(it->getStringAttribute("canonicalName", status.get()), "AppSrc8");
            EXPECT_TRUE(it->getBoolAttribute("isAlias", status.get()));
        }
    }
    EXPECT_EQ(rows, 275);
    EXPECT_EQ(first, "FLOAT");
    EXPECT_EQ(last, "ImportedAdvanceTrigger");
    EXPECT_TRUE(sawSynxClock);
    EXPECT_EQ(status.code(), 0);
}

// Separates three outcomes: an attribute with a value, a known attribute that this row lacks
// (null, status 0), and a name or type that does not match (a neutral value, status -50003).
TEST_F(RoutingSession, IteratorAttributesAreLookedUpByExactName) {
    auto session = open();
    std::unique_ptr<qvroco::TerminalIteratorInterface> it(session->getAllTerminals());
    it->next(); // "PXI_Trig0"
    {
        qverr::ScopedStatus status;
        EXPECT_STREQ(it->getStringAttribute("busType", status.get()), "PXI_Trig");
        // Zero is a real answer here, the line of PXI_Trig0. Only the status tells it from the
        // zero that a refused lookup returns.
        EXPECT_EQ(it->getU32Attribute("busLine", status.get()), 0u);
        EXPECT_TRUE(it->getBoolAttribute("isExternal", status.get()));
        EXPECT_FALSE(it->getBoolAttribute("isOwned", status.get()));
        EXPECT_STREQ(it->getStringAttribute("visibility", status.get()), "public");
        EXPECT_EQ(it->getStringAttribute("busName", status.get()), nullptr);
        EXPECT_EQ(status.code(), 0);
    }
    // A new iterator starts at the first row, "FLOAT", which belongs to no bus.
    std::unique_ptr<qvroco::TerminalIteratorInterface> floating(session->getAllTerminals());
    {
        qverr::ScopedStatus status;
        EXPECT_EQ(floating->getStringAttribute("busType", status.get()), nullptr);
        EXPECT_EQ(status.code(), 0) << "a row without a bus is no error";
    }
    struct Refused {
        const char* kind;
        const char* name;
    };
    // "Name" and "ID" differ from the real attributes in case alone. "isExternal" and "busType"
    // exist but are asked for as the wrong type. Both kinds are refused alike.
    for (Refused r : {Refused{"string", "Name"}, Refused{"string", "isExternal"},
                      Refused{"bool", "busType"}, Refused{"u32", "ID"}}) {
        SCOPED_TRACE(std::string(r.kind) + " " + r.name);
        // A new status for each case, so that the error of one cannot stand in for a missing error
        // in the next.
        qverr::ScopedStatus status;
        const std::string kind = r.kind;
        if (kind == "string") {
            EXPECT_EQ(floating->getStringAttribute(r.name, status.get()), nullptr);
        } else if (kind == "bool") {
            EXPECT_FALSE(floating->getBoolAttribute(r.name, status.get()));
        } else {
            EXPECT_EQ(floating->getU32Attribute(r.name, status.get()), 0u);
        }
        EXPECT_EQ(status.code(), -50003);
        EXPECT_EQ(testing_payload::Payload(status.record).member("error_constant"),
                  "qvpalerr_badSelector");
    }
}

// Covers the two ways to reset a terminal: calculateResetTerminal, which returns a ticket and
// throws on failure, and the iterator's resetTerminal, which reports through the caller's status.
TEST_F(RoutingSession, TerminalResetsSendTheCurrentTerminal) {
    auto session = open();
    std::unique_ptr<qvroco::TerminalIteratorInterface> it(session->getAllTerminals());
    qverr::ScopedStatus status;
    while (std::string(it->getStringAttribute("name", status.get())) != "PFI0") {
        it->next();
    }
    // A reset state spelt otherwise is refused without a request.
    qvsim_clearLog(module.resource());
    // The accepted states are lower case, so both "Default" and "Floating" are refused. The log is
    // checked after the two attempts to show that neither reached the driver.
    EXPECT_EQ(routingThrown([&] { session->calculateResetTerminal(*it, "Default"); }).code(),
              -50003);
    it->resetTerminal("Floating", status.get());
    EXPECT_EQ(status.code(), -50003);
    EXPECT_TRUE(module.log().empty());

    const uint32_t ticket = 77;
    ASSERT_EQ(qvsim_setResponse(module.resource(), 0x0020800B, &ticket, 4), 0);
    EXPECT_EQ(session->calculateResetTerminal(*it, "floating"), 77u);
    const auto reset = lastInput<24>(0x0020800B);
    // The 24-byte block carries the session id at 0, terminal 10 (PFI0) at 8, the state at 12,
    // where "floating" is 1, and a signed word at 16.
    EXPECT_EQ(field<uint64_t>(reset, 0), session->sessionId());
    EXPECT_EQ(field<uint32_t>(reset, 8), 10u);
    EXPECT_EQ(field<uint32_t>(reset, 12), 1u);
    EXPECT_EQ(field<int32_t>(reset, 16), 0);

    // A separate record, because `status` already holds -50003 from the refused reset.
    qverr::ScopedStatus resetStatus;
    it->resetTerminal("default", resetStatus.get());
    EXPECT_EQ(resetStatus.code(), 0);
    // This 12-byte block has no session id: the terminal is at 0 and the state at 4, where
    // "default" is 0.
    const auto direct = lastInput<12>(0x0020800A);
    EXPECT_EQ(field<uint32_t>(direct, 0), 10u);
    EXPECT_EQ(field<uint32_t>(direct, 4), 0u);
    ASSERT_EQ(qvsim_injectRequest(module.resource(), 0x0020800A, -52024, 0, 0, 1), 0);
    it->resetTerminal("default", resetStatus.get());
    EXPECT_EQ(resetStatus.code(), -52024) << "the driver's answer reaches the caller's record";
}

TEST_F(RoutingSession, EachDemotionCallsTheFunctionOnceAndOtherMessagesNothing) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    // Declared before the session and so destroyed after it: the reader thread may use it until
    // the session's destruction has stopped that thread.
    DemotionCalls calls;
    auto session = open(&recordDemotion, &calls);
    notify(1);
    notify(2);
    notify(1);
    // Messages are read in the order sent, so the second call comes after the message of type 2
    // was handled. If that one had caused a call as well, the count would end at 3; waiting for
    // the idle reader gives such an extra call time to show.
    ASSERT_TRUE(routingEventually([&] { return calls.count >= 2 && readerIdle(); }));
    EXPECT_EQ(calls.count, 2);
    std::lock_guard<std::mutex> lock(calls.mutex);
    for (const auto& [event, code] : calls.calls) {
        EXPECT_EQ(event, 101);
        EXPECT_EQ(code, 0);
    }
}

TEST_F(RoutingSession, WithoutADemotionFunctionMessagesAreReadAndDropped) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    const int threadsBefore = qvtest::countThreadsNamed(readerThreadName());
    auto session = open();
    EXPECT_TRUE(routingEventually(
        [&] { return qvtest::countThreadsNamed(readerThreadName()) == threadsBefore + 1; }));
    notify(1);
    notify(1);
    // An idle reader means that both messages were taken from the socket although there was no
    // function to call.
    EXPECT_TRUE(routingEventually([] { return readerIdle(); }));
    session.reset();
    EXPECT_TRUE(routingEventually(
        [&] { return qvtest::countThreadsNamed(readerThreadName()) == threadsBefore; }));
}

// The session is destroyed on another thread while its demotion function
// runs: the destruction waits for the call, and no call comes afterwards.
TEST_F(RoutingSession, DestructionWaitsForADemotionCallInProgress) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    DemotionCalls calls;
    // Set before the session exists, so the first demotion cannot run through the function before
    // the test is ready.
    calls.hold = true;
    auto session = open(&recordDemotion, &calls);
    notify(1);
    // The destruction must start while the call is in progress; started earlier, it could finish
    // before the message was handled and the test would prove nothing.
    ASSERT_TRUE(routingEventually([&] { return calls.inside.load(); }));

    std::atomic<pid_t> destroyerId{0};
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        // The kernel's thread id, which the thread-state lookup needs; std::thread::id does not
        // provide it. Zero means that the thread has not started yet.
        destroyerId = static_cast<pid_t>(::gettid());
        session.reset();
        destroyed = true;
    });
    // Blocked in the disarm while the call holds its notification.
    ASSERT_TRUE(routingEventually(
        [&] { return destroyerId != 0 && qvtest::threadState(destroyerId) == 'S'; }));
    EXPECT_FALSE(destroyed);
    // Must come before the join: the destroyer waits for the held call, and the call waits for
    // this flag.
    calls.hold = false;
    destroyer.join();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(calls.count, 1);
}

// A controller whose demotion function destroys the session it came from.
struct SelfDestroyingController {
    // Written by the test once the constructor has returned and read on the reader thread, hence
    // atomic. The test sends its message after this is set, so the function finds a valid session.
    std::atomic<qvroco_ra_Session*> session{nullptr};
    std::atomic<int> calls{0};
    // Set last, so a test that sees it true can also read `liveAfterDestroy`. The initial -1 there
    // can't be mistaken for a real count.
    std::atomic<bool> returned{false};
    // The library's live sessions right after destroySession returned.
    std::atomic<int> liveAfterDestroy{-1};

    static int32_t demotion(void* context, int32_t, qverr_Status*) {
        auto* self = static_cast<SelfDestroyingController*>(context);
        ++self->calls;
        qvroco_ra_qvk47api_destroySession(self->session);
        self->liveAfterDestroy = ARKRoutingAdaptorSession::liveSessions();
        self->returned = true;
        return 0;
    }
};

// The reader's thread cannot join itself and its frames still use the session:
// the destruction runs once the demotion function has returned, on that
// thread, which then ends and touches nothing freed (the sanitizer flavours
// check that). The next session works as before.
TEST_F(RoutingSession, DestroyedFromItsOwnDemotionFunctionTheSessionEndsOnceTheFunctionReturns) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    const int threadsBefore = qvtest::countThreadsNamed(readerThreadName());
    // The count covers the whole process, so the checks below compare with this value and not with
    // zero.
    const int liveBefore = ARKRoutingAdaptorSession::liveSessions();
    SelfDestroyingController controller;
    // Held by a plain pointer, because the demotion function gives it up to destroySession. A
    // unique_ptr here would delete it a second time.
    controller.session = new ARKRoutingAdaptorSession(module.devicePath().c_str(),
                                                      &routingTestAllocate,
                                                      &SelfDestroyingController::demotion,
                                                      &controller, driver.port());
    ASSERT_TRUE(routingEventually(
        [&] { return qvtest::countThreadsNamed(readerThreadName()) == threadsBefore + 1; }));
    notify(1);
    // Waits for the thread's end as well as for the function's return, since the controller is a
    // local that the function still uses.
    ASSERT_TRUE(routingEventually([&] {
        return controller.returned && qvtest::countThreadsNamed(readerThreadName()) == threadsBefore;
    }));
    EXPECT_EQ(controller.calls, 1);
    // destroySession has returned by then but has only scheduled the destruction, so the session
    // still counts as live. Starting from 0, the function reads 1 and the count falls to 0 later.
    EXPECT_EQ(controller.liveAfterDestroy, liveBefore + 1) << "still in use by the function";
    EXPECT_TRUE(routingEventually(
        [&] { return ARKRoutingAdaptorSession::liveSessions() == liveBefore; }))
        << "gone after the function";
    EXPECT_TRUE(routingEventually([&] { return module.count("open") == module.count("close"); }))
        << "the device file closed";

    DemotionCalls calls;
    auto session = open(&recordDemotion, &calls);
    notify(1);
    EXPECT_TRUE(routingEventually([&] { return calls.count == 1; }));
    session.reset();
    EXPECT_TRUE(routingEventually(
        [&] { return qvtest::countThreadsNamed(readerThreadName()) == threadsBefore; }));
}

// Run in a fresh process by the test below: the process exits as soon as the
// demotion function that destroyed its session has returned, while the session
// is still being torn down on the notification thread.
TEST_F(RoutingSession, DISABLED_ExitRightAfterASelfDestroyingDemotionFunction) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    SelfDestroyingController controller;
    controller.session = new ARKRoutingAdaptorSession(module.devicePath().c_str(),
                                                      &routingTestAllocate,
                                                      &SelfDestroyingController::demotion,
                                                      &controller, driver.port());
    notify(1);
    ASSERT_TRUE(routingEventually([&] { return controller.returned.load(); }));
    // std::exit runs exit handlers and static destructors but does not unwind this function, so
    // the controller stays in place while the notification thread finishes.
    std::exit(0);
}

TEST(RoutingSessionExit, AProcessExitingRightAfterASelfDestroyingDemotionFunctionEndsCleanly) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    // The result depends on how two threads happen to interleave at exit, so one good run says
    // little and the case is repeated.
    for (int run = 0; run < qvtest::rounds(20, 8); ++run) {
        // The child exits before its module is destroyed: the module's folder lies in a
        // temporary folder of the child's own, removed here.
        std::string folder =
            (std::filesystem::temp_directory_path() / "qvRoutingExitXXXXXX").string();
        // mkdtemp replaces the X characters in place, so `folder` holds the real name from here
        // on.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        const int status = testing_process::runDisabledTest(
            "RoutingSession", "ExitRightAfterASelfDestroyingDemotionFunction",
            {"TMPDIR=" + folder});
        // Removed before the status is checked, so a failing run leaves no folder behind.
        std::filesystem::remove_all(folder);
        ASSERT_EQ(status, 0) << "run " << run;
    }
}

// Run in a fresh process by the test below: a controller that unloads the
// library still finds its code where it was.
TEST(RoutingLibrary, DISABLED_StaysLoadedAfterTheControllerUnloadsIt) {
    const std::string path = std::string(qvtest::binaryDir()) + "/qvk47api/libqvk47api.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Version = int32_t (*)();
    // This pointer is called again after dlclose. Were the code unmapped, that call would crash,
    // which is one reason for a separate process.
    const auto version =
        reinterpret_cast<Version>(dlsym(library, "qvroco_ra_qvk47api_getAPIVersion"));
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(version(), 3);
    ASSERT_EQ(dlclose(library), 0);
    // RTLD_NOLOAD loads nothing: it gives a handle if the library is still resident and null if
    // not. That handle adds a reference, which the dlclose at the end releases.
    void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(again, nullptr) << "unmapped by dlclose";
    EXPECT_EQ(version(), 3);
    dlclose(again);
}

TEST(RoutingLibrary, StaysLoadedAfterTheControllerUnloadsIt) {
    EXPECT_EQ(testing_process::runDisabledTest("RoutingLibrary",
                                               "StaysLoadedAfterTheControllerUnloadsIt"),
              0);
}

namespace {

// A global, because the handler is a plain function and receives no context pointer.
std::atomic<int> gThreadedReaderFailures{0};

void countThreadedReaderFailures(int32_t, qvK47API::nQVAPAL000::tIONotification*, const uint8_t*,
                                 uint32_t, nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        ++gThreadedReaderFailures;
    }
}

} // namespace

namespace {

// Puts a pipe whose writing end is closed in place of the socket the reader
// opened: its waits fail at once, as after a hang-up.
bool hangUpNewSocket(const std::set<int>& before) {
    // The pipe is created only if the socket was found. dup2 then closes the socket and puts the
    // pipe's reading end under the same number, so the descriptor the reader already stores now
    // leads to the pipe. Closing `ends[0]` afterwards leaves that one copy to the reader.
    const int socket = qvtest::newSocketDescriptor(before);
    int ends[2];
    if (socket < 0 || ::pipe(ends) != 0)
        return false;
    ::close(ends[1]);
    const bool moved = ::dup2(ends[0], socket) == socket;
    ::close(ends[0]);
    return moved;
}

} // namespace

// With its socket gone every wait fails at once: the thread ends instead of
// spinning, and stopping it afterwards still joins it.
TEST(ThreadedNotificationReader, LoopEndsWhenItsSocketHangsUp) {
    // Taken before the reader is constructed, because the constructor opens the socket that has to
    // be found.
    const std::set<int> before = qvtest::openSocketDescriptors();
    nQVAPALS100::tStatus status;
    qvK47API::nQVAPAL000::tThreadedIONotificationReader reader(0, status);
    ASSERT_EQ(status.code, 0);
    ASSERT_TRUE(hangUpNewSocket(before));

    gThreadedReaderFailures = 0;
    // Set before the start, as the first wait fails at once and its failure must be counted.
    reader.setHandler(&countThreadedReaderFailures);
    reader.start("qvk47hangup", status);
    ASSERT_EQ(status.code, 0);
    // The loop may already have ended by now. Both answers stay true regardless until stop() has
    // joined the thread.
    EXPECT_TRUE(reader.isStarted());
    EXPECT_TRUE(reader.isJoinable());
    ASSERT_TRUE(routingEventually([] { return gThreadedReaderFailures >= 1; }));
    EXPECT_TRUE(routingEventually([] { return qvtest::countThreadsNamed("qvk47hangup") == 0; }));
    // Checked after the thread has gone, so the number is final.
    EXPECT_EQ(gThreadedReaderFailures, 1) << "no retry without a socket";
    reader.stop();
    EXPECT_FALSE(reader.isStarted());
    EXPECT_FALSE(reader.isJoinable());
}

namespace {

// A reader whose handler asks for its disposal at the first failed wait; the
// disposal waits until it is let go.
std::atomic<qvK47API::nQVAPAL000::tThreadedIONotificationReader*> gDisposedReader{nullptr};
// Tells the test that the disposal has begun. `gLetDisposalGo` works in the other direction and
// ends it.
std::atomic<bool> gDisposing{false};
std::atomic<bool> gLetDisposalGo{false};

// The disposal itself. It frees nothing and just stays in progress for as long as the test needs.
void disposeWhenTold(void*) {
    gDisposing = true;
    while (!gLetDisposalGo) {
        std::this_thread::yield();
    }
}

// Runs on the reader's thread at a failed wait. The disposal it asks for starts after this handler
// has returned, as the reader is still in use until then.
void askForDisposal(int32_t, qvK47API::nQVAPAL000::tIONotification*, const uint8_t*, uint32_t,
                    nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        gDisposedReader.load()->disposeAfterHandler(&disposeWhenTold, nullptr);
    }
}

} // namespace

// Run in a fresh process by the test below: a child forked while a reader's
// disposal runs (its session torn down from inside its demotion function)
// has no such disposal: its exit does not wait for one of its parent's.
TEST(ThreadedNotificationReader, DISABLED_ForksWhileADisposalRuns) {
    const std::set<int> before = qvtest::openSocketDescriptors();
    nQVAPALS100::tStatus status;
    qvK47API::nQVAPAL000::tThreadedIONotificationReader reader(0, status);
    ASSERT_EQ(status.code, 0);
    // Its socket hung up: the first wait fails and the handler runs.
    ASSERT_TRUE(hangUpNewSocket(before));
    // Published before the start, because the handler loads it on the reader's thread and could
    // run at once.
    gDisposedReader = &reader;
    reader.setHandler(&askForDisposal);
    reader.start("qvk47dispose", status);
    ASSERT_EQ(status.code, 0);
    // The fork must fall within the disposal, so the test goes on only when that has begun.
    ASSERT_TRUE(routingEventually([] { return gDisposing.load(); }));
    EXPECT_EQ(qvK47API::nQVAPAL000::tThreadedIONotificationReader::pendingDisposals(), 1);

    // Flushes the output streams, since the child gets a copy of their buffers and its std::exit
    // would write the same text a second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // fork copies the calling thread alone, so the thread that runs the disposal does not exist in
    // the child. The child uses std::exit and not _exit so that its exit handlers run; one that
    // waited for the parent's disposal would never finish. Exit code 2 reports an inherited count.
    if (child == 0) {
        std::exit(qvK47API::nQVAPAL000::tThreadedIONotificationReader::pendingDisposals() == 0 ? 0
                                                                                               : 2);
    }
    ASSERT_GT(child, 0);
    int childStatus = 0;
    EXPECT_EQ(::waitpid(child, &childStatus, 0), child);
    // The exit code means something only if the child ended by exiting, so WIFEXITED is tested
    // first.
    EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0)
        << "the child inherited its parent's disposal";
    gLetDisposalGo = true;
    EXPECT_TRUE(routingEventually([] {
        return qvK47API::nQVAPAL000::tThreadedIONotificationReader::pendingDisposals() == 0;
    }));
    // The disposal did not destroy the reader, which is still this function's local, so its thread
    // is stopped here.
    reader.stop();
}

TEST(ThreadedNotificationReader, AChildForkedWhileADisposalRunsDisposesNothingOfIt) {
    EXPECT_EQ(testing_process::runDisabledTest("ThreadedNotificationReader", "ForksWhileADisposalRuns"),
              0);
}

// The routing proxy on the simulated module: a calculation request gets the
// scripted candidates written into its array, up to the capacity it offers.
TEST(SimulatedRoutingSide, CalculationWritesTheScriptedCandidatesUpToTheCapacity) {
    qvtest::SimulatedModule module;
    // The proxy works directly on the simulator's device calls, with neither a session nor a
    // reader thread in between.
    qvK47API::tInterfaceProxy_routing proxy(*qvsim_deviceSystemCalls());
    nQVAPALS100::tStatus status;
    proxy.open(module.devicePath().c_str(), status);
    const qvark::RouteCandidate scripted[3] = {
        {11, 144, 5, 0, 1, {}}, {12, 145, 6, 1, 0, {}}, {13, 146, 7, 0, 0, {}}};
    ASSERT_EQ(qvsim_setRoutingCandidates(module.resource(), scripted, 3, 0xC0DE), 0);
    qvark::RouteCandidate written[2] = {};
    // Carries the array's capacity in and the number of candidates found out. Here 2 goes in and 3
    // comes back while two records are written, so a caller can tell that its array was too small.
    uint32_t count = 2;
    const uint32_t result = proxy.routingRequest01(
        0x1234, 0, 0, 0, 0, 0, qvK47API::codegen::address(written), &count, status);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(result, 0xC0DEu);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(written[0].ticket, 11u);
    EXPECT_EQ(written[0].inversionNeeded, 1);
    // Taken from the second scripted row, {12, 145, 6, 1, 0}: the checks on both rows show that
    // records land one after another with their fields in place.
    EXPECT_EQ(written[1].destinationTerminalId, 145u);
    EXPECT_EQ(written[1].indexOfStartingSeed, 1u);
}
