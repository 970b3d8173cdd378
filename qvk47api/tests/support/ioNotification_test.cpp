/*
 * Drives the notification reader through its public calls, with a second netlink socket playing
 * the driver and a fake device file recording the requests that arming and disarming issue. The
 * usual path is to arm a notification, which registers an identifier and the reader's port, then
 * send a datagram with that identifier to the port, and let wait return a Dispatch that names the
 * notification and fills kind, payload and size. Those outputs start from sentinel values, so a
 * wait that delivered nothing can be told from one that did. Wake and time-out tests use the
 * reader alone, and the threaded tests depend on a handshake between their threads.
 */
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "fakes/fakeDeviceCalls.h"
#include "helpers/NetlinkTestDriver.h"
#include "helpers/ProcessThreads.h"
#include "support/ioNotification.h"

using nQVAPALS100::tStatus;
using qvK47API::nQVAPAL000::tDemotionNotification;
using qvK47API::nQVAPAL000::tDeviceInterfaceProxy;
using qvK47API::nQVAPAL000::tIONotification;
using qvK47API::nQVAPAL000::tIONotificationReader;

namespace {

// Compared as text with the place a status records beside its code, so a change of that recorded
// string must be made here too.
constexpr const char* kNotifySite = "qvapal/protons/io_notification/linuxU/tIONotification";
// A wait for what was already sent or woken: a message that never comes fails
// the test instead of holding the whole program.
constexpr int32_t kBoundMs = 60000;

using qvtest::TestDriverSocket;
using NotifyMessage = qvtest::NetlinkMessage;

// Byte i holds i + 1, so counting(3) gives 1, 2, 3. Starting at 1 keeps the first payload byte
// different from a zeroed buffer, so a payload that was not copied is noticed.
std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i + 1);
    }
    return bytes;
}

// A reader that accepts the test socket as its driver, and one armed
// notification registered through a fake device file.
class NotificationTest : public ::testing::Test {
protected:
    // The driver's port is passed as the sender the reader accepts. This reads driver and
    // readerStatus, so both must be declared before reader, just as calls must come before proxy.
    NotificationTest() : reader(10, readerStatus, driver.port()), proxy(calls) {
        tStatus status;
        proxy.open("/dev/qvroute", status);
    }
    // The status from the constructor is checked here because a gtest ASSERT cannot be used in a
    // constructor. A failed ASSERT in SetUp also keeps the test body from running with an unarmed
    // notification.
    void SetUp() override {
        ASSERT_EQ(readerStatus.code, 0);
        tStatus status;
        notification.arm(reader, proxy, 5, status);
        ASSERT_EQ(status.code, 0);
    }

    // Builds a datagram that decodes to the fixture's notification as long as that is armed. Tests
    // then spoil one field at a time, so a refusal can be put down to that field. The identifier
    // is read at the call, so a message built before a re-arm carries the old one.
    NotifyMessage message(uint32_t payloadSize) const {
        NotifyMessage m;
        m.identifier = notification.identifier();
        m.payloadSize = payloadSize;
        m.payload = counting(payloadSize);
        return m;
    }

    // Members are destroyed in reverse order: the notification goes first, while the proxy, the
    // fake calls and the reader it was armed with still exist. Keep it last.
    TestDriverSocket driver;
    tStatus readerStatus;
    tIONotificationReader reader;
    qvtest::FakeDeviceCalls calls;
    tDeviceInterfaceProxy proxy;
    tDemotionNotification notification;

    // Neither -1 nor the size 99 can come from a good message here, since the payload limit is 32
    // bytes. Finding them unchanged after a wait proves that the outputs were not written.
    int32_t kind = -1;
    uint8_t payload[32] = {};
    uint32_t payloadSize = 99;
};

} // namespace

TEST(NotificationReader, ReceiveBufferFollowsTheQueueDepthWithoutOverflow) {
    // The size is 72 bytes for each queued message plus one more: 72 * (10 + 1) = 792, and a depth
    // of 0 still leaves room for one.
    EXPECT_EQ(tIONotificationReader::receiveBufferBytes(10), 792);
    EXPECT_EQ(tIONotificationReader::receiveBufferBytes(0), 72);
    // 72 * 2^32 does not fit an int, so the result stops at INT_MAX. With UINT64_MAX even the
    // added one would wrap to 0 in 64 bits, so the limit has to be applied before the arithmetic.
    EXPECT_EQ(tIONotificationReader::receiveBufferBytes(UINT32_MAX), INT_MAX);
    EXPECT_EQ(tIONotificationReader::receiveBufferBytes(UINT64_MAX), INT_MAX);
}

TEST(NotificationReader, QueueDepthAbove32BitsIsRefused) {
    tStatus status;
    // 2^32 is the first depth that no longer fits 32 bits. Cut to 32 bits it would become 0 and
    // pass as a valid depth, so it has to be refused before any narrowing.
    tIONotificationReader reader(uint64_t{1} << 32, status);
    EXPECT_EQ(status.code, -52005);
    EXPECT_STREQ(status.file, kNotifySite);
    EXPECT_EQ(status.line, 51);
}

TEST(NotificationReader, WaitWithTimeoutZeroTimesOut) {
    tStatus status;
    tIONotificationReader reader(10, status);
    ASSERT_EQ(status.code, 0);
    EXPECT_NE(reader.portId(), 0u);
    int32_t kind = -1;
    uint8_t payload[32];
    uint32_t size = 99;
    // Time-out 0 looks once and returns. Running out of time is reported as an error code of its
    // own, -52007, with kind and size left as they were.
    EXPECT_EQ(reader.wait(kind, payload, size, status, 0).notification(), nullptr);
    EXPECT_EQ(status.code, -52007);
    EXPECT_EQ(status.line, 199);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(size, 99u);
}

TEST(NotificationReader, EachWakeEndsOneWait) {
    tStatus status;
    tIONotificationReader reader(10, status);
    // Both wakes come before the first wait, so they must be remembered and counted, not merged
    // into one flag. Two waits then end as woken, and the third finds nothing left and times out.
    reader.wake(status);
    reader.wake(status);
    int32_t kind = -1;
    uint8_t payload[32];
    uint32_t size = 99;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(reader.wait(kind, payload, size, status, kBoundMs).notification(), nullptr);
        EXPECT_EQ(kind, tIONotificationReader::kKindWake);
        // A wake carries no payload, so the size is written as 0 here, unlike after a time-out,
        // which leaves it alone.
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(status.code, 0);
    }
    EXPECT_EQ(reader.wait(kind, payload, size, status, 0).notification(), nullptr);
    EXPECT_EQ(status.code, -52007);
}

TEST(NotificationReader, WakeFromAnotherThreadEndsABlockedWait) {
    tStatus status;
    tIONotificationReader reader(10, status);
    // The waker uses a status of its own because the main thread's status is in use by the wait at
    // the same time. Either thread may come first: a wake issued before the wait is kept for it.
    std::thread waker([&reader] {
        tStatus wakeStatus;
        reader.wake(wakeStatus);
        EXPECT_EQ(wakeStatus.code, 0);
    });
    int32_t kind = -1;
    uint8_t payload[32];
    uint32_t size = 99;
    EXPECT_EQ(reader.wait(kind, payload, size, status, -1).notification(), nullptr);
    waker.join();
    EXPECT_EQ(kind, tIONotificationReader::kKindWake);
    EXPECT_EQ(status.code, 0);
}

TEST(NotificationReader, WaitOnAFailedReaderReturnsTheConstructionError) {
    tStatus constructed;
    tIONotificationReader reader(uint64_t{1} << 32, constructed);
    ASSERT_EQ(constructed.code, -52005);
    int32_t kind = -1;
    uint8_t payload[32];
    uint32_t size = 99;
    // A fresh status goes in, so the error that comes out must have been kept by the reader from
    // its construction, including the place where it arose.
    tStatus status;
    // No time-out: with nothing to poll this would never return.
    EXPECT_EQ(reader.wait(kind, payload, size, status, -1).notification(), nullptr);
    EXPECT_EQ(status.code, -52005);
    EXPECT_STREQ(status.file, kNotifySite);
    EXPECT_EQ(status.line, 51);
    EXPECT_EQ(kind, -1);
}

TEST(NotificationReader, WakeNeverBlocksOnAFullPipe) {
    tStatus status;
    tIONotificationReader reader(10, status);
    ASSERT_EQ(status.code, 0);
    // Far more than a pipe holds, with nobody reading.
    for (int i = 0; i < 100000 && status.code == 0; ++i) {
        reader.wake(status);
    }
    EXPECT_EQ(status.code, 0);
    int32_t kind = -1;
    uint8_t payload[32];
    uint32_t size = 99;
    EXPECT_EQ(reader.wait(kind, payload, size, status, 0).notification(), nullptr);
    EXPECT_EQ(kind, tIONotificationReader::kKindWake);
    EXPECT_EQ(status.code, 0);
}

TEST(NotificationReader, NothingHappensWhenTheStatusHoldsAnError) {
    tStatus status;
    tIONotificationReader reader(10, status);
    // An error already in the status turns wake and wait into no-ops that keep that first error.
    // The wait below has no time-out and no wake pending, so it would hang if it did not look at
    // the status first.
    status.setCode(-52000, "x", "y", 1);
    reader.wake(status);
    int32_t kind = -1;
    uint8_t payload[32];
    uint32_t size = 99;
    EXPECT_EQ(reader.wait(kind, payload, size, status, -1).notification(), nullptr);
    EXPECT_EQ(status.code, -52000);
    EXPECT_EQ(kind, -1);
}

TEST_F(NotificationTest, ArmRegistersIdentifierPortAndIndex) {
    // The one request so far comes from the arm in SetUp; opening the proxy adds none to the list.
    ASSERT_EQ(calls.requests.size(), 1u);
    const auto& r = calls.requests[0];
    EXPECT_EQ(r.code, 0x4010FF00u);
    // Mirrors the block handed to the driver: 8 + 4 + 4 = 16 bytes without padding. The field
    // order is part of the contract, and another test reads the identifier from the first 8 bytes.
    struct Block {
        uint64_t identifier;
        uint32_t port;
        uint32_t index;
    } block;
    ASSERT_EQ(r.input.size(), sizeof block);
    std::memcpy(&block, r.input.data(), sizeof block);
    EXPECT_EQ(block.identifier, notification.identifier());
    EXPECT_EQ(block.port, reader.portId());
    EXPECT_EQ(block.index, 5u);
    EXPECT_TRUE(notification.isArmed());
}

TEST_F(NotificationTest, WellFormedMessageReturnsItsNotificationAndPayload) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    struct Case {
        uint16_t type;
        int32_t kind;
        uint32_t size;
    };
    // The kind returned is the message type less one: type 2 gives kind 1 and type 1 gives kind 0.
    // The sizes cover the 32-byte maximum, a partly filled payload and an empty one.
    for (Case c : {Case{2, 1, 32}, Case{1, 0, 5}, Case{2, 1, 0}}) {
        NotifyMessage m = message(c.size);
        m.type = c.type;
        driver.send(reader.portId(), m.bytes());
        tStatus status;
        // Without this the 5-byte round could pass on bytes 1 to 5 left over from the 32-byte
        // round.
        std::memset(payload, 0, sizeof payload);
        EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, kBoundMs).notification(),
                  &notification);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(kind, c.kind);
        ASSERT_EQ(payloadSize, c.size);
        EXPECT_EQ(std::vector<uint8_t>(payload, payload + c.size), counting(c.size));
    }
}

TEST_F(NotificationTest, OversizedPayloadIsRefused) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    NotifyMessage m = message(32);
    // Announces 33 bytes while 32 are sent. A payload that is merely cut short is skipped in
    // silence, so getting an error here shows that the upper limit is tested before the bytes
    // present are counted.
    m.payloadSize = 33;
    driver.send(reader.portId(), m.bytes());
    tStatus status;
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, kBoundMs).notification(), nullptr);
    EXPECT_EQ(status.code, -52024);
    EXPECT_EQ(status.line, 160);
    EXPECT_EQ(payloadSize, 99u);
}

TEST_F(NotificationTest, UnknownNotificationTypeFails) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    NotifyMessage m = message(4);
    // Type 3 comes with an armed identifier and a sound length, so it is reported as an error and
    // not skipped like a datagram that fails those checks.
    m.type = 3;
    driver.send(reader.portId(), m.bytes());
    tStatus status;
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, kBoundMs).notification(), nullptr);
    EXPECT_EQ(status.code, -52002);
    EXPECT_EQ(status.line, 154);
}

// Every one of these is dropped; the wait goes back to waiting (and so times
// out), and a good message after it is still delivered.
TEST_F(NotificationTest, ControlAndMalformedDatagramsAreSkipped) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    struct Case {
        const char* what;
        NotifyMessage m;
    };
    std::vector<Case> cases;
    // Types 1 to 4 are netlink's own control messages (no-op, error, done, overrun). The rest of
    // the datagram is valid, so the type alone must cause the skip.
    for (uint16_t type = 1; type <= 4; ++type) {
        NotifyMessage m = message(4);
        m.netlinkType = type;
        cases.push_back({"control message", m});
    }
    {
        NotifyMessage m = message(0);
        // A netlink header takes 16 bytes, so with 12 not even the length and type may be relied
        // on.
        m.sentBytes = 12;
        m.statedLength = 12;
        cases.push_back({"shorter than a netlink header", m});
    }
    {
        NotifyMessage m = message(4);
        // The bytes sent are complete here; only the length written in the header is wrong, being
        // less than the header itself.
        m.statedLength = 15;
        cases.push_back({"stated length below 16", m});
    }
    {
        NotifyMessage m = message(4);
        m.statedLength = 80;
        cases.push_back({"stated length above the bytes received", m});
    }
    {
        NotifyMessage m = message(0);
        m.sentBytes = 30;
        m.statedLength = 30;
        cases.push_back({"header cut before the payload size", m});
    }
    {
        NotifyMessage m = message(32);
        // The fields before the payload take 36 bytes, so 40 bytes carry 4 of the 32 announced.
        m.sentBytes = 40;
        m.statedLength = 40;
        cases.push_back({"payload shorter than announced", m});
    }
    {
        NotifyMessage m = message(4);
        // Shifting the armed identifier gives one that no armed notification has, while the rest
        // of the message stays valid.
        m.identifier = notification.identifier() + 8;
        cases.push_back({"identifier not armed", m});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        driver.send(reader.portId(), c.m.bytes());
        tStatus status;
        // With time-out 0 the wait must read the datagram, drop it and look again before it gives
        // up. The time-out code shows that dropping is not an error, and that each round leaves
        // the queue empty for the next.
        EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, 0).notification(), nullptr);
        EXPECT_EQ(status.code, -52007);
    }
    NotifyMessage good = message(3);
    driver.send(reader.portId(), good.bytes());
    tStatus status;
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, kBoundMs).notification(), &notification);
    EXPECT_EQ(payloadSize, 3u);
}

TEST_F(NotificationTest, ControlMessageFollowedByANotificationYieldsOnlyTheNotification) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    NotifyMessage control = message(4);
    control.netlinkType = 3;
    driver.send(reader.portId(), control.bytes());
    driver.send(reader.portId(), message(2).bytes());
    tStatus status;
    // A single wait call passes over the control message and goes on to the one behind it; the
    // caller sees no empty return in between. The second wait then proves that nothing of either
    // is left.
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, kBoundMs).notification(), &notification);
    EXPECT_EQ(payloadSize, 2u);
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, 0).notification(), nullptr);
    EXPECT_EQ(status.code, -52007);
}

TEST_F(NotificationTest, DatagramsFromAnotherSenderAreDropped) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    // The message is good and its identifier is armed, but this socket has a port other than the
    // one given to the reader, and the sender's port decides.
    TestDriverSocket stranger;
    stranger.send(reader.portId(), message(4).bytes());
    tStatus status;
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, 0).notification(), nullptr);
    EXPECT_EQ(status.code, -52007);
}

TEST_F(NotificationTest, DisarmCancelsTheRegistrationAndDropsLaterMessages) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    // Arming sent a block, but cancelling passes just the index, 5, as the request's argument.
    notification.disarm();
    EXPECT_FALSE(notification.isArmed());
    ASSERT_EQ(calls.requests.size(), 2u);
    EXPECT_EQ(calls.requests[1].code, 0xFF01u);
    EXPECT_EQ(calls.requests[1].argument, 5u);
    notification.disarm();
    EXPECT_EQ(calls.requests.size(), 2u) << "a disarmed notification issues nothing";

    driver.send(reader.portId(), message(4).bytes());
    tStatus status;
    // The datagram still reaches the reader's socket, but its identifier no longer belongs to an
    // armed notification, so the wait drops it and times out.
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, 0).notification(), nullptr);
    EXPECT_EQ(status.code, -52007);
}

TEST_F(NotificationTest, DisarmOnAClosedDeviceFileIssuesNothing) {
    // With the device file closed there is nowhere to send the cancel request. The notification
    // must still become disarmed, and the count stays at the one request from arming.
    proxy.close();
    notification.disarm();
    EXPECT_FALSE(notification.isArmed());
    EXPECT_EQ(calls.requests.size(), 1u);
}

TEST(DemotionNotification, FailedArmLeavesItDisarmedAndUnknownToTheReader) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    TestDriverSocket driver;
    tStatus status;
    tIONotificationReader reader(4, status, driver.port());
    qvtest::FakeDeviceCalls calls;
    // Fails the registration as a device call does, with -1 and errno set. The status must hold
    // the fixed code -52008 whatever errno says.
    calls.onRequest = [](const qvtest::FakeDeviceCalls::Request&) {
        errno = ENOTTY;
        return -1;
    };
    tDeviceInterfaceProxy proxy(calls);
    proxy.open("/dev/qvroute", status);
    tDemotionNotification notification;
    notification.arm(reader, proxy, 1, status);
    EXPECT_EQ(status.code, -52008) << "not mapped from the error number";
    EXPECT_EQ(status.line, 245);
    EXPECT_FALSE(notification.isArmed());
    EXPECT_EQ(notification.identifier(), 0u);

    // The identifier the driver was offered.
    ASSERT_EQ(calls.requests.size(), 1u);
    NotifyMessage m;
    // The failed notification reports identifier 0, so the one it tried to register is taken from
    // the recorded request. A message bearing it must be dropped, which shows that the reader kept
    // no entry from the failed arm.
    std::memcpy(&m.identifier, calls.requests[0].input.data(), 8);
    driver.send(reader.portId(), m.bytes());
    tStatus waitStatus;
    int32_t kind;
    uint8_t payload[32];
    uint32_t size;
    EXPECT_EQ(reader.wait(kind, payload, size, waitStatus, 0).notification(), nullptr);
    EXPECT_EQ(waitStatus.code, -52007);
}

TEST_F(NotificationTest, IdentifiersAreCountedNeverReused) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    const uint64_t first = notification.identifier();
    EXPECT_NE(first, 0u);
    notification.disarm();
    tStatus status;
    notification.arm(reader, proxy, 5, status);
    const uint64_t second = notification.identifier();
    EXPECT_NE(second, first) << "the same object armed again";
    // A new object, possibly at the address of one just freed.
    auto other = std::make_unique<tDemotionNotification>();
    other->arm(reader, proxy, 6, status);
    EXPECT_NE(other->identifier(), first);
    EXPECT_NE(other->identifier(), second);
    ASSERT_EQ(status.code, 0);

    // A late message for the first registration reaches nobody.
    NotifyMessage late = message(4);
    late.identifier = first;
    driver.send(reader.portId(), late.bytes());
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, status, 0).notification(), nullptr);
    EXPECT_EQ(status.code, -52007);
    // The status above now holds the time-out error, and a wait given an error does nothing, so
    // the last wait needs a clean one.
    tStatus fresh;
    driver.send(reader.portId(), message(4).bytes());
    EXPECT_EQ(reader.wait(kind, payload, payloadSize, fresh, kBoundMs).notification(), &notification);
}

TEST(DemotionNotification, OutlivesItsReader) {
    TestDriverSocket driver;
    tStatus status;
    auto reader = std::make_unique<tIONotificationReader>(4, status, driver.port());
    qvtest::FakeDeviceCalls calls;
    tDeviceInterfaceProxy proxy(calls);
    proxy.open("/dev/qvroute", status);
    tDemotionNotification notification;
    notification.arm(*reader, proxy, 3, status);
    ASSERT_EQ(status.code, 0);
    // The notification is still armed when its reader goes. The later disarm must work through the
    // proxy alone, without touching the destroyed reader, so the proxy has to live longer than the
    // notification.
    reader.reset();
    // The driver still holds the registration: disarm cancels it.
    notification.disarm();
    EXPECT_FALSE(notification.isArmed());
    ASSERT_EQ(calls.requests.size(), 2u);
    EXPECT_EQ(calls.requests[1].code, 0xFF01u);
}

// One thread dispatches a notification while another disarms and frees it:
// the free waits until the dispatch is released.
TEST_F(NotificationTest, DisarmWaitsForADispatchOnAnotherThread) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    // On the heap so that another thread can delete it while this test's dispatcher still holds a
    // Dispatch for it.
    auto* doomed = new tDemotionNotification;
    tStatus status;
    doomed->arm(reader, proxy, 7, status);
    ASSERT_EQ(status.code, 0);
    NotifyMessage m;
    m.identifier = doomed->identifier();
    driver.send(reader.portId(), m.bytes());

    // Stage 1 means the dispatcher holds its Dispatch, stage 2 that the owner is about to delete.
    // Deleting before stage 1 could cancel the registration before the message was read.
    std::atomic<int> stage{0};
    std::atomic<bool> freed{false};
    // Starts as true so that the test fails unless the dispatcher really stores a false. This and
    // indexSeen can be plain variables because they are read after the join.
    bool freedDuringDispatch = true;
    uint32_t indexSeen = 0;
    std::thread dispatcher([&] {
        tStatus waitStatus;
        tIONotificationReader::Dispatch d = reader.wait(kind, payload, payloadSize, waitStatus, kBoundMs);
        stage = 1;
        while (stage != 2) {
            std::this_thread::yield();
        }
        // Time for a free that does not wait to happen.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        freedDuringDispatch = freed;
        // Reads the object while the Dispatch is still held. The Dispatch ends with this function,
        // and that is what lets the waiting delete go on and set freed.
        indexSeen = static_cast<tDemotionNotification*>(d.notification())->index();
    });
    while (stage != 1) {
        std::this_thread::yield();
    }
    std::thread owner([&] {
        stage = 2;
        delete doomed;
        freed = true;
    });
    dispatcher.join();
    owner.join();
    EXPECT_FALSE(freedDuringDispatch);
    EXPECT_EQ(indexSeen, 7u);
    EXPECT_TRUE(freed);
}

TEST_F(NotificationTest, DispatchingThreadMayDisarmItsOwnNotification) {
    QV_SKIP_WITHOUT_NETLINK_MESSAGES();
    driver.send(reader.portId(), message(0).bytes());
    tStatus status;
    tIONotificationReader::Dispatch d = reader.wait(kind, payload, payloadSize, status, kBoundMs);
    ASSERT_EQ(d.notification(), &notification);
    d->disarm(); // would wait for itself if the dispatching thread were not exempt
    EXPECT_FALSE(notification.isArmed());
    // Releasing after the disarm must still work and leave the Dispatch empty. The fixture then
    // destroys a notification that is already disarmed.
    d.release();
    EXPECT_FALSE(d);
}

namespace {

// Puts a pipe end in place of the reader's socket: the write end of a pipe
// without reader polls as an error only, the read end of a pipe without
// writer as a hang-up only.
void replaceSocketByPipeEnd(int socket, bool hangUp) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The other end is closed at once, because poll reports the error or hang-up only when nobody
    // holds the opposite end.
    const int keep = hangUp ? ends[0] : ends[1];
    ::close(hangUp ? ends[1] : ends[0]);
    // dup2 closes the socket and puts the pipe end under the same number in one step, so the
    // reader goes on polling the descriptor it knows without noticing the exchange.
    ASSERT_EQ(::dup2(keep, socket), socket);
    ::close(keep);
}

} // namespace

TEST(NotificationReader, ErrorOrHangUpOnTheSocketFailsTheWait) {
    struct Case {
        bool hangUp;
        int64_t line;
    };
    for (Case c : {Case{false, 269}, Case{true, 270}}) {
        SCOPED_TRACE(c.hangUp ? "hang-up" : "error");
        // Taken before the reader exists, so that its socket can be recognised as the descriptor
        // that was added. Opening another socket in between would make that ambiguous.
        const std::set<int> before = qvtest::openSocketDescriptors();
        tStatus status;
        tIONotificationReader reader(10, status);
        const int socket = qvtest::newSocketDescriptor(before);
        ASSERT_GE(socket, 0);
        replaceSocketByPipeEnd(socket, c.hangUp);
        int32_t kind = -1;
        uint8_t payload[32];
        uint32_t size = 99;
        EXPECT_EQ(reader.wait(kind, payload, size, status, kBoundMs).notification(), nullptr);
        EXPECT_LT(status.code, 0) << "a success would send a waiting loop straight back";
        // A time-out code would be just as wrong, since callers would take a dead socket for a
        // quiet one and wait again.
        EXPECT_NE(status.code, -52007);
        if (c.hangUp) {
            EXPECT_EQ(status.code, -52006);
        }
        EXPECT_EQ(status.line, c.line);
        EXPECT_EQ(kind, -1);
    }
}

// The reader is destroyed while another thread is blocked in its wait: the
// wait ends as woken and the descriptors close after it has left.
TEST(NotificationReader, DestroyingTheReaderEndsAWaitOnAnotherThreadFirst) {
    tStatus status;
    auto* reader = new tIONotificationReader(10, status);
    ASSERT_EQ(status.code, 0);
    // Shared with the waiter, which outlives the test if it is never woken.
    struct Waiter {
        std::atomic<pid_t> id{0};
        std::atomic<bool> left{false};
        int32_t kind = -1;
        tStatus status;
    };
    auto state = std::make_shared<Waiter>();
    std::thread waiter([reader, state] {
        state->id = static_cast<pid_t>(::gettid());
        uint8_t payload[32];
        uint32_t size = 99;
        reader->wait(state->kind, payload, size, state->status, -1);
        state->left = true;
    });
    // The id is 0 until the thread has started, and state S means it is sleeping in the kernel.
    // Deleting the reader earlier could miss the case of a wait that is already blocked.
    while (state->id == 0 || qvtest::threadState(state->id) != 'S') {
        std::this_thread::yield();
    }
    delete reader;
    // A poll is not ended by closing its descriptor: a reader that closed
    // under the waiter would leave it blocked for ever.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!state->left && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
    }
    if (!state->left) {
        // A std::thread destroyed while joinable ends the program, and joining a thread that never
        // wakes would hang, so it is let go before the failure is reported.
        waiter.detach();
        FAIL() << "the waiter was not woken";
    }
    waiter.join();
    EXPECT_EQ(state->kind, tIONotificationReader::kKindWake);
    EXPECT_EQ(state->status.code, 0);
}

// Decoding on its own, each datagram in a buffer of exactly its size (so a
// read past it is caught under the address sanitizer).
TEST_F(NotificationTest, DecodeReadsOnlyTheDatagramFromTheExpectedSender) {
    struct Case {
        const char* what;
        NotifyMessage m;
        bool fromDriver;
        tIONotificationReader::Received expected;
    };
    // The datagrams go straight into decode and none is sent, so this test needs no netlink
    // delivery.
    NotifyMessage good = message(3);
    NotifyMessage full = message(32);
    NotifyMessage shortPayload = message(32);
    // A full message is 36 + 32 = 68 bytes, so 67 lacks just the last payload byte. The full
    // message in the table is the matching case that must still pass.
    shortPayload.sentBytes = 67;
    shortPayload.statedLength = 67;
    NotifyMessage unknown = message(3);
    unknown.identifier = notification.identifier() + 1;
    using R = tIONotificationReader::Received;
    const Case cases[] = {
        {"good message", good, true, R::Message},
        {"full payload ending at the last byte", full, true, R::Message},
        {"another sender", good, false, R::Skipped},
        {"payload one byte short", shortPayload, true, R::Skipped},
        {"identifier not armed", unknown, true, R::Skipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = c.m.bytes();
        auto exact = std::make_unique<uint8_t[]>(bytes.size());
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        tIONotificationReader::Dispatch dispatch;
        tStatus status;
        // Set again in each round, so that a size written by an earlier good message cannot hide a
        // write by a skipped one.
        payloadSize = 99;
        const R got = reader.decode(exact.get(), bytes.size(),
                                    c.fromDriver ? driver.port() : driver.port() + 1, dispatch,
                                    kind, payload, payloadSize, status);
        EXPECT_EQ(got, c.expected);
        // Skipping leaves the status without error; the return value alone tells the caller to go
        // on reading.
        EXPECT_EQ(status.code, 0);
        if (c.expected == R::Message) {
            EXPECT_EQ(dispatch.notification(), &notification);
            EXPECT_EQ(kind, 1);
            EXPECT_EQ(payloadSize, c.m.payloadSize);
        } else {
            EXPECT_FALSE(dispatch);
            EXPECT_EQ(payloadSize, 99u);
        }
    }
}
