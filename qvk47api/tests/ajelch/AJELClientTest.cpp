/*
 * Checks how sessions and clients register with the synchronisation library, who owns a key, and
 * how the registered function tables behave when called. The SynxLibrary double logs calls as
 * text, exposes the registered blocks and fails a chosen call through inject. Tests declare it
 * before the sessions and clients that use it, so it is still there when their destructors
 * unregister. Client errors arrive as exceptions and are read through catchStatus, while table
 * entries report in the status record they are given.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ajelch/AJELClientImpl.h"
#include "ajelch/AJELFunctionsToSynxAttributeControllerAdaptor.h"
#include "ajelch/qvAJELFunction.h"
#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "helpers/SynxStandIns.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "qvsdo/session/OperationsSession.h"

namespace {

using testing_operations::kSynxKey;
using testing_operations::OperationsSession;
using testing_payload::catchStatus;
using testing_status::Record;

// The session's own number for the trigger type. The library's tables reach the same setting as
// attribute 5145 with other values: 2 written there reads as 1002 here, and 1004 set here reads as
// 5 there.
constexpr int32_t kTriggerType = 1250012;

/// A client over no objects, loading `library`.
ajelch::AJELClientImpl bareClient(const char* library = ajelch::kLibraryName) {
    // Null objects are enough because the tests using this client look at keys, logged calls and
    // errors, and do not call back through its tables.
    return ajelch::AJELClientImpl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0, library);
}

TEST(AJELClient, ASessionRegistersItsTablesInTheBlockLayoutUnderItsIviSessionNumber) {
    testing_synx::SynxLibrary library;
    {
        OperationsSession s;
        ASSERT_TRUE(s.session->getLockController().enabled);
        // The log is compared as a whole, so this also proves that opening a session registers it
        // just once.
        EXPECT_EQ(library.log(), std::vector<std::string>{
                                     "qvajel_registerSession(9, 0x01000000, 0x01000000, null)"});
        EXPECT_EQ(s.session->getSynxClient().getSessionKey(), kSynxKey);
        const auto [block, extension] = library.blocks(kSynxKey);
        ASSERT_NE(block, nullptr);
        qvsdo::ScopeSession& session = *s.session;
        // The ten slots are five pairs: a function table, then the context to pass to its entries.
        // Slot 7 differs in that it carries the key 9 itself, cast to a pointer, and must not be
        // dereferenced. Slot 6 is compared with itself here; the lock table found there is checked
        // by its two entries after the loop.
        const void* expectedBlock[10] = {
            &ajelch::kAttributeControllerFunctions, &session.getSynxAttributeController(),
            &ajelch::kControllerFunctions,          &session.getSynxController(),
            &ajelch::kDriverClientFunctions,        &session.getSynxDriverClient(),
            block[6],                               reinterpret_cast<void*>(uintptr_t{kSynxKey}),
            &ajelch::kAdjustmentFunctions,          &session.getSynxAdjustment(),
        };
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(block[i], expectedBlock[i]) << i;
        const auto* lock = static_cast<const ajelch::SessionLockFunctions*>(block[6]);
        EXPECT_EQ(lock->lock, session.getLockController().lock);
        EXPECT_EQ(lock->unlock, session.getLockController().unlock);
        // The extension has three such pairs, and only the middle one, for the timestamp adjuster,
        // is filled.
        const void* expectedExtension[6] = {nullptr, nullptr, &ajelch::kTimestampAdjusterFunctions,
                                            &session.getSynxTimestampAdjuster(), nullptr, nullptr};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(extension[i], expectedExtension[i]) << i;
        // Empties the log while the session is still open, so the check after the block sees only
        // what closing it adds.
        library.takeLog();
    }
    EXPECT_EQ(library.log(), std::vector<std::string>{"qvajel_unregisterSession(9)"});
    EXPECT_EQ(library.sessionCount(), 0);
}

TEST(AJELClient, TheLibraryCallsASessionThroughTheRegisteredTables) {
    testing_synx::SynxLibrary library;
    testing_synx::IviEngine engine;
    OperationsSession s;
    const auto [block, extension] = library.blocks(kSynxKey);
    ASSERT_NE(block, nullptr);
    // From here the test plays the library's part: it takes a table from an even slot and passes
    // the slot after it as the context.
    const auto* attributes = static_cast<const ajelch::AttributeControllerFunctions*>(block[0]);
    Record r;
    attributes->setInt32(block[1], "", 5145, 2, &r);
    EXPECT_EQ(attributes->getInt32(block[1], "", 5145, &r), 2);
    EXPECT_EQ(attributes->hasAttribute(block[1], nullptr, kTriggerType, &r), 1);
    EXPECT_EQ(s.get<int>(kTriggerType), 1002);

    const auto* controller = static_cast<const ajelch::ControllerFunctions*>(block[2]);
    controller->commit(block[3], &r);
    EXPECT_EQ(s.state(), 4);
    EXPECT_EQ(controller->isDone(block[3], &r), 1);

    const auto* lock = static_cast<const ajelch::SessionLockFunctions*>(block[6]);
    engine.clearLog();
    bool hasLock = false;
    Record locked;
    // The context is the key, not an object, and it reaches the engine as the session number 9.
    // The log was cleared just before because the attribute and commit calls may lock too.
    lock->lock(block[7], &hasLock, &locked);
    EXPECT_TRUE(hasLock);
    EXPECT_EQ(engine.log(), std::vector<std::string>{"Ivi_LockSession(9, null)"});
    EXPECT_EQ(r.s.code, 0) << r.text();

    const auto* timestamps = static_cast<const ajelch::TimestampAdjusterFunctions*>(extension[2]);
    uint64_t n = 0, d = 0;
    Record notRunning;
    // The session has been committed but not initiated, so the answer is 0. The status has its own
    // record and is left unchecked, which keeps r for the calls that must succeed.
    EXPECT_EQ(timestamps->getRecordTimestamp(extension[3], 0, &n, &d, &notRunning), 0);
}

TEST(AJELClient, ARefusedRegistrationIsSwallowedAndUnregisteredOnceAtTheEnd) {
    testing_synx::SynxLibrary library;
    // Must come before the session is opened, because the registration happens while it is being
    // constructed.
    library.inject("qvajel_registerSession", -52005);
    {
        OperationsSession s;
        // The client holds the key although the library counts no session. That is why the log
        // below still ends with an unregistration.
        EXPECT_EQ(s.session->getSynxClient().getSessionKey(), kSynxKey);
        EXPECT_EQ(library.sessionCount(), 0);
        s.session->verify(); // the session works
    }
    EXPECT_EQ(library.log(),
              (std::vector<std::string>{"qvajel_registerSession(9, 0x01000000, 0x01000000, null)",
                                        "qvajel_unregisterSession(9)"}));
}

TEST(AJELClient, WithoutTheLibraryEveryCallRaisesTheLoadFailureAndTheKeyIsKept) {
    auto client = bareClient("libqvajel-not-installed.so");
    const auto [code, json] = catchStatus([&] { client.registerSession(5); });
    EXPECT_EQ(code, -52005);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.doc["qvdynlib_debug"]["path"].GetString(),
              std::string("libqvajel-not-installed.so"));
    // The key is stored before the library is asked, so the failed call leaves 5 behind.
    EXPECT_EQ(client.getSessionKey(), 5u);
    uint64_t n = 0, d = 0;
    EXPECT_EQ(catchStatus([&] { client.getRefTimestamp(5, 0, &n, &d); }).first, -52005);
    EXPECT_EQ(catchStatus([&] { client.registerSessionGetKey(); }).first, -52005);
    EXPECT_EQ(client.getSessionKey(), 0u); // the 0 the failed call returned
    client.unregisterSession();            // dropped
}

TEST(AJELClient, UnregisteringCallsTheLibraryOnlyWhileAKeyIsHeld) {
    testing_synx::SynxLibrary library;
    {
        auto client = bareClient();
        client.unregisterSession();
        EXPECT_TRUE(library.log().empty());
        client.registerSession(7);
        client.unregisterSession();
        // The first call reset the key to 0, so this one stops in the client and the log shows a
        // single unregistration.
        client.unregisterSession();
        EXPECT_EQ(client.getSessionKey(), 0u);
    }
    EXPECT_EQ(library.log(),
              (std::vector<std::string>{"qvajel_registerSession(7, 0x01000000, 0x01000000, null)",
                                        "qvajel_unregisterSession(7)"}));

    // A refused registration keeps its key, so the destructor still unregisters;
    // an unregistration failure is dropped.
    library.takeLog();
    {
        auto client = bareClient();
        library.inject("qvajel_registerSession", -52010);
        // This failure strikes in the client's destructor, where an escaping exception would end
        // the program.
        library.inject("qvajel_unregisterSession", -52011);
        EXPECT_EQ(catchStatus([&] { client.registerSession(8); }).first, -52010);
        EXPECT_EQ(client.getSessionKey(), 8u);
    }
    EXPECT_EQ(library.log().back(), "qvajel_unregisterSession(8)");
}

TEST(AJELClient, RegisterSessionGetKeyKeepsTheKeyAlsoOnError) {
    testing_synx::SynxLibrary library;
    auto client = bareClient();
    EXPECT_EQ(client.registerSessionGetKey(), 1u);
    library.inject("qvajel_registerSessionGetKey", -52010);
    // The library hands out 1, 2, 3 in turn. The failing call still returned 2, and the client
    // stores that before it throws, so the key can be unregistered later.
    EXPECT_EQ(catchStatus([&] { client.registerSessionGetKey(); }).first, -52010);
    EXPECT_EQ(client.getSessionKey(), 2u);
    library.inject("qvajel_registerSessionGetKey", 0x3FFA0001); // a warning does not throw
    EXPECT_EQ(client.registerSessionGetKey(), 3u);
}

TEST(AJELClient, ReferenceTimestampsComeFromTheLibrary) {
    testing_synx::SynxLibrary library;
    auto client = bareClient();
    // Session 5 gets a timestamp of 625/2 under the number 2. Asking for number 1 therefore
    // returns 0, and asking for 2 returns 1 and fills both outputs.
    library.setRefTimestamp(5, 2, 625, 2);
    uint64_t n = 0, d = 0;
    EXPECT_EQ(client.getRefTimestamp(5, 1, &n, &d), 0u);
    EXPECT_EQ(client.getRefTimestamp(5, 2, &n, &d), 1u);
    EXPECT_EQ(n, 625u);
    EXPECT_EQ(d, 2u);
    library.inject("qvajel_getRefTimestamp", -52010);
    EXPECT_EQ(catchStatus([&] { client.getRefTimestamp(5, 2, &n, &d); }).first, -52010);
}

/// Counts the calls that reach it.
struct Counting : ajelch::SynxDriverClient, ajelch::SynxController {
    // Shared by both interfaces, so one number shows whether a table entry let a call through.
    int calls = 0;
    uint32_t enableTdc(uint32_t, qverr_Status*) override { return ++calls, 0; }
    uint32_t disableTdc(uint32_t, qverr_Status*) override { return ++calls, 0; }
    uint32_t sendTdcSyncPulse(uint32_t, qverr_Status*) override { return ++calls, 0; }
    uint32_t noOperation(uint32_t, qverr_Status*) override { return ++calls, 0; }
    double fetchTdcMeasurement(uint32_t, uint32_t, uint32_t, qverr_Status*) override {
        // Differs from the 0.0 of a skipped entry, so the result alone tells the two apart.
        return ++calls, 1.5;
    }
    void initiate(qverr_Status*) override { ++calls; }
    void commit(qverr_Status*) override { ++calls; }
    bool isDone(qverr_Status*) override { return ++calls, true; }
};

// Sessions opened through the device API: every registration a session makes
// with the synchronisation library ends with the session, whatever its key
// (0 included), and a key a live session is registered under is refused to a
// second one, which opens unsynchronised and leaves the first's tables alone.
TEST(SynchronisationRegistration, EveryRegistrationEndsWithItsSessionAndAKeyServesOneSession) {
    testing_synx::SynxLibrary library;
    // Key 0 matters because a client also reports 0 when it holds no key; a session opened under 0
    // must still be unregistered.
    for (const uint32_t key : {0u, 5u}) {
        SCOPED_TRACE("key " + std::to_string(key));
        // Later counts are taken relative to this one, so the pass for key 5 does not depend on
        // what the pass for key 0 left.
        const int32_t before = library.sessionCount();
        uint64_t first = 0, second = 0;
        ASSERT_EQ(qvK47API_OpenSimulatedSession("", "PXI1Slot2", QVK47_PRODUCT_ID_K47, &first, key,
                                                nullptr),
                  0);
        EXPECT_EQ(library.sessionCount(), before + 1);
        void* const* firstBlock = library.blocks(key).first;
        ASSERT_NE(firstBlock, nullptr);
        // Copies the ten slots by value. Keeping just the block's address would not show whether
        // the second session had overwritten its contents.
        const std::vector<void*> firstTables(firstBlock, firstBlock + 10);

        // Opening still returns 0: a refused key costs the second session its synchronisation, not
        // its existence.
        ASSERT_EQ(qvK47API_OpenSimulatedSession("", "PXI1Slot3", QVK47_PRODUCT_ID_K47, &second,
                                                key, nullptr),
                  0);
        EXPECT_EQ(library.sessionCount(), before + 1);
        ASSERT_NE(library.blocks(key).first, nullptr);
        EXPECT_EQ(std::vector<void*>(library.blocks(key).first, library.blocks(key).first + 10),
                  firstTables)
            << "the first session's tables stay registered";
        EXPECT_EQ(qvK47API_CloseSession(second, nullptr), 0);
        // Closing the second session must not unregister by key alone, since the key belongs to
        // the first one.
        EXPECT_EQ(library.sessionCount(), before + 1) << "the first session stays registered";
        ASSERT_NE(library.blocks(key).first, nullptr);

        EXPECT_EQ(qvK47API_CloseSession(first, nullptr), 0);
        EXPECT_EQ(library.sessionCount(), before);
        EXPECT_EQ(library.blocks(key).first, nullptr);

        // The key is free again for the next session.
        ASSERT_EQ(qvK47API_OpenSimulatedSession("", "PXI1Slot3", QVK47_PRODUCT_ID_K47, &second,
                                                key, nullptr),
                  0);
        EXPECT_EQ(library.sessionCount(), before + 1);
        EXPECT_EQ(qvK47API_CloseSession(second, nullptr), 0);
        EXPECT_EQ(library.sessionCount(), before);
    }
}

TEST(AJELClient, AKeyHeldByAnotherClientIsRefusedWithATextAndLeftToIt) {
    testing_synx::SynxLibrary library;
    auto holder = bareClient();
    holder.registerSession(11);
    library.takeLog();
    {
        auto other = bareClient();
        const auto [code, json] = catchStatus([&] { other.registerSession(11); });
        EXPECT_EQ(code, static_cast<int32_t>(0xBFFA402E));
        EXPECT_NE(json.find("Synchronisation key 11 is registered by another session."),
                  std::string::npos)
            << json;
        // Unlike a refusal by the library, which leaves the key in the client, a key held by
        // another client is given up. Otherwise this client's destructor would unregister the
        // holder's session.
        EXPECT_EQ(other.getSessionKey(), 0u);
    }
    // The log was emptied after the holder registered, and other is destroyed by now, so its whole
    // life has left no call.
    EXPECT_TRUE(library.log().empty()) << "neither registered nor unregistered";
    EXPECT_EQ(library.sessionCount(), 1);
    holder.unregisterSession();
    EXPECT_EQ(library.sessionCount(), 0);
    auto next = bareClient();
    next.registerSession(11);
    EXPECT_EQ(library.sessionCount(), 1);
}

TEST(FunctionTables, EntriesSkipOnAnErrorOrNoStatusAndRefuseANullContext) {
    Counting target;
    // The entries get the context as void* and cast it back to the interface. Counting has two
    // bases at different addresses, so it must be converted to the right base first; passing
    // &target itself would give one table a wrong pointer.
    void* driverClient = static_cast<ajelch::SynxDriverClient*>(&target);
    void* controller = static_cast<ajelch::SynxController*>(&target);
    const auto& dc = ajelch::kDriverClientFunctions;
    const auto& ct = ajelch::kControllerFunctions;
    // These four entries share one signature. An error already in the status, or no status,
    // returns the argument untouched (77, 78), while a null context with a good status returns 0
    // and sets -52005.
    for (auto entry : {dc.enableTdc, dc.disableTdc, dc.sendTdcSyncPulse, dc.noOperation}) {
        Record failed;
        qverr_Status_setCode(&failed, -1);
        EXPECT_EQ(entry(driverClient, 77, &failed), 77u); // the argument comes back
        EXPECT_EQ(entry(driverClient, 78, nullptr), 78u);
        Record clean;
        EXPECT_EQ(entry(nullptr, 79, &clean), 0u);
        EXPECT_EQ(clean.s.code, -52005);
        EXPECT_NE(clean.text().find("\"file\""), std::string::npos);
        EXPECT_EQ(clean.text().find("error_constant"), std::string::npos);
    }
    Record failed;
    qverr_Status_setCode(&failed, -1);
    EXPECT_EQ(dc.fetchTdcMeasurement(driverClient, 0, 0, 0, &failed), 0.0);
    EXPECT_EQ(ct.isDone(controller, &failed), 0);
    ct.initiate(controller, &failed);
    ct.commit(controller, nullptr);
    // Covers the loop as well: a failed or missing status kept each call so far away from the
    // target.
    EXPECT_EQ(target.calls, 0);

    Record clean;
    EXPECT_EQ(ct.isDone(nullptr, &clean), 0);
    EXPECT_EQ(clean.s.code, -52005);
    Record ok;
    EXPECT_EQ(dc.fetchTdcMeasurement(driverClient, 0, 0, 0, &ok), 1.5);
    EXPECT_EQ(ct.isDone(controller, &ok), 1);
    // One fetch and one isDone got through. The isDone with a null context had no target to count
    // it.
    EXPECT_EQ(target.calls, 2);
}

TEST(FunctionTables, AnAttributeControllerTableSeenAsAnObjectAgain) {
    testing_synx::SynxLibrary library;
    OperationsSession s;
    // The adaptor is the way back: it takes a context and a table and offers them as an attribute
    // controller object. Here both directions are chained, so a value passes through adaptor,
    // table and session.
    ajelch::AJELFunctionsToSynxAttributeControllerAdaptor adaptor(
        static_cast<ajelch::SynxAttributeController*>(
            &s.session->getSynxAttributeController()),
        &ajelch::kAttributeControllerFunctions);
    Record r;
    adaptor.setInt32("", 5145, 2, &r);
    int32_t kind = -1;
    adaptor.getInt32("", 5145, &kind, &r);
    bool found = false;
    adaptor.hasAttribute("", kTriggerType, &found, &r);
    EXPECT_EQ(r.s.code, 0);
    EXPECT_EQ(kind, 2);
    EXPECT_TRUE(found);

    Record failed;
    qverr_Status_setCode(&failed, -1);
    // The preset -1 shows that on a failed status the output is left alone and not cleared to 0.
    kind = -1;
    adaptor.getInt32("", 5145, &kind, &failed);
    EXPECT_EQ(kind, -1);

    // Value-initialised, so its entries are null. Calling through it must end in -52005 and not in
    // a jump to a null pointer.
    ajelch::AttributeControllerFunctions partial{};
    ajelch::AJELFunctionsToSynxAttributeControllerAdaptor withoutEntries(nullptr, &partial);
    Record missing;
    withoutEntries.setBool("", 1, 1, &missing);
    EXPECT_EQ(missing.s.code, -52005);
}

/// Reads attribute 5145 through the main controller and each of the others.
struct Group : ajelch::SynxAttributeGroup {
    std::vector<int32_t> kinds;
    std::vector<uint64_t> numbers;
    uint32_t run(ajelch::SynxAttributeController& main, int32_t count,
                 ajelch::SynxAttributeController* const* others, uint32_t a, uint32_t b,
                 uint64_t c, uint32_t d, uint64_t e, qverr_Status* status) override {
        // The variable is reused for the other controllers. A read that leaves it unwritten would
        // repeat the previous kind, which the test would notice because it expects 4 and then 5.
        int32_t kind = -1;
        main.getInt32("", 5145, &kind, status);
        kinds.push_back(kind);
        for (int32_t i = 0; i < count; ++i) {
            others[i]->getInt32("", 5145, &kind, status);
            kinds.push_back(kind);
        }
        numbers = {a, b, c, d, e};
        return 42;
    }
};

TEST(FunctionTables, TheAttributeGroupEntryHandsOverEveryTableAsAnObject) {
    testing_synx::SynxLibrary library;
    OperationsSession first, second;
    second.set<int>(kTriggerType, "", 1004); // software: 5 for the library
    Group group;
    // Converted to the interface before becoming void*, since the table's entries cast it back to
    // exactly that type.
    void* contexts[] = {static_cast<ajelch::SynxAttributeController*>(
        &second.session->getSynxAttributeController())};
    const ajelch::AttributeControllerFunctions* tables[] = {&ajelch::kAttributeControllerFunctions};
    void* main = static_cast<ajelch::SynxAttributeController*>(
        &first.session->getSynxAttributeController());
    const auto run = ajelch::kAttributeGroupFunctions.run;
    Record r;
    // The count of 1 applies to both arrays: contexts[i] belongs with tables[i]. The 42 comes from
    // Group::run, so the result is handed back unchanged.
    EXPECT_EQ(run(&group, main, &ajelch::kAttributeControllerFunctions, 1, contexts, tables, 1, 2,
                  3, 4, 5, &r),
              42u);
    EXPECT_EQ(r.s.code, 0) << r.text();
    EXPECT_EQ(group.kinds, (std::vector<int32_t>{4, 5})); // immediate, software
    EXPECT_EQ(group.numbers, (std::vector<uint64_t>{1, 2, 3, 4, 5}));

    struct Case {
        const char* name;
        const ajelch::AttributeControllerFunctions* mainTable;
        void* const* contexts;
        const ajelch::AttributeControllerFunctions* const* tables;
    };
    const ajelch::AttributeControllerFunctions* nullTables[] = {nullptr};
    // Each case spoils one argument and keeps the others valid, so the -52003 can be traced to
    // that argument.
    const Case refused[] = {
        {"no contexts", &ajelch::kAttributeControllerFunctions, nullptr, tables},
        {"no tables", &ajelch::kAttributeControllerFunctions, contexts, nullptr},
        {"no main table", nullptr, contexts, tables},
        {"a null table", &ajelch::kAttributeControllerFunctions, contexts, nullTables},
    };
    for (const Case& k : refused) {
        // A fresh group for each case: if its kinds stay empty, the refusal came before the group
        // was run, not halfway through.
        Group untouched;
        Record failed;
        EXPECT_EQ(run(&untouched, main, k.mainTable, 1, k.contexts, k.tables, 0, 0, 0, 0, 0,
                      &failed),
                  0u)
            << k.name;
        EXPECT_EQ(failed.s.code, -52003) << k.name;
        EXPECT_TRUE(untouched.kinds.empty()) << k.name;
    }
    // The arrays may be null here as the count is 0. Without a status the entry returns 0 and not
    // the group's 42.
    EXPECT_EQ(run(&group, main, &ajelch::kAttributeControllerFunctions, 0, nullptr, nullptr, 0, 0,
                  0, 0, 0, nullptr),
              0u);
}

} // namespace
