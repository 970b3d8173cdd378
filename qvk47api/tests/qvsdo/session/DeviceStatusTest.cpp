/*
 * Checks how device status flags turn into codes. Each test raises flags on the scripted hardware
 * behind a session and then looks at the result of a direct status check, a commit or a progress
 * getter. The same flag may come out as an error, a warning or nothing, depending on which of
 * these asks. Errors leave commit as exceptions, while the getters still return their value and
 * put the code into the thread's warning record, which is reset before a call and taken after it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "qvsdo/session/OperationsSession.h"

namespace {

using testing_operations::OperationsSession;
using testing_payload::catchStatus;
using testing_payload::Payload;
using Flags = qvsdo::DeviceStatusFlags;

// One flag with the code expected in each mode; raise sets it on the scripted device's status.
struct FlagCase {
    const char* name;
    std::function<void(Flags&)> raise;
    uint32_t errorsOnly;   ///< code with errorsOnly true (0: none)
    uint32_t withWarnings; ///< code with errorsOnly false
};

// Codes starting 0xBFFA are negative as int32_t and count as errors, those starting 0x3FFA are
// positive warnings. b0 and b3 change only that part between the modes, b1 changes its low half
// too (90E1 and 9002), b2 and b5 stay errors in both, and b4 exists only as a warning.
const std::vector<FlagCase> kFlags = {
    {"b0", [](Flags& f) { f.reserved = true; }, 0xBFFA830B, 0x3FFA830B},
    {"b1", [](Flags& f) { f.lmkPllUnlocked = true; }, 0xBFFA90E1, 0x3FFA9002},
    {"b2", [](Flags& f) { f.dataClockPllUnlocked = true; }, 0xBFFA90E7, 0xBFFA90E7},
    {"b3", [](Flags& f) { f.frontEndNotAlive = true; }, 0xBFFA830C, 0x3FFA830C},
    {"b4", [](Flags& f) { f.channelOverloadMask = 0x02; }, 0, 0x3FFA9000},
    {"b5", [](Flags& f) { f.recommitRequired = true; }, 0xBFFA830D, 0xBFFA830D},
};

TEST(DeviceStatus, EachFlagRaisesItsCodeInBothModes) {
    for (const FlagCase& c : kFlags) {
        for (bool errorsOnly : {true, false}) {
            // A new session for each mode keeps flags of earlier cases out of the result.
            OperationsSession s;
            c.raise(s.hardware->status);
            testing_status::Record status;
            const int32_t code = s.session->checkDeviceStatus(&status, errorsOnly);
            const uint32_t expected = errorsOnly ? c.errorsOnly : c.withWarnings;
            EXPECT_EQ(static_cast<uint32_t>(code), expected) << c.name << " " << errorsOnly;
            EXPECT_EQ(status.s.code, code);
            if (expected != 0) {
                // The payload is parsed only when a code is expected, since a check without a
                // finding leaves the record's json null.
                const Payload payload(status.s);
                EXPECT_EQ(payload.member("error_constant"), "code") << c.name;
                EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API") << c.name;
            }
        }
    }
    // No flag, no code.
    OperationsSession s;
    for (bool errorsOnly : {true, false}) {
        testing_status::Record status;
        EXPECT_EQ(s.session->checkDeviceStatus(&status, errorsOnly), 0);
        EXPECT_EQ(status.s.json, nullptr);
    }
}

TEST(DeviceStatus, OverloadWarningListsTheChannelsAndKeepsItsPlaceBeforeTheLockWarning) {
    OperationsSession s;
    s.hardware->status.lmkPllUnlocked = true;
    // Bits 0 and 2 are set, which must come out as channels 0 and 2. The lock flag alone would
    // give 0x3FFA9002, so the code shows which of the two warnings wins.
    s.hardware->status.channelOverloadMask = 0x05;
    testing_status::Record status;
    EXPECT_EQ(static_cast<uint32_t>(s.session->checkDeviceStatus(&status, false)), 0x3FFA9000u);

    const Payload payload(status.s);
    const auto& data = payload.doc["translator_info"]["ordered_data"];
    // One entry only: the lock warning that lost adds nothing to the payload.
    ASSERT_EQ(data.Size(), 1u);
    EXPECT_STREQ(data[0]["usage"].GetString(), "kUsageTypeChannelName");
    EXPECT_STREQ(data[0]["value_type"].GetString(), "uint32_t");
    ASSERT_TRUE(data[0]["value"].IsArray());
    std::vector<unsigned> channels;
    for (const auto& v : data[0]["value"].GetArray())
        channels.push_back(v.GetUint());
    EXPECT_EQ(channels, (std::vector<unsigned>{0, 2}));
}

TEST(DeviceStatus, TheFirstErrorInFlagOrderWinsAndAnErrorOnEntryStops) {
    OperationsSession s;
    s.hardware->status.recommitRequired = true;     // b5
    s.hardware->status.dataClockPllUnlocked = true; // b2, checked first
    s.hardware->status.frontEndNotAlive = true;     // b3, after b5
    for (bool errorsOnly : {true, false}) {
        testing_status::Record status;
        EXPECT_EQ(static_cast<uint32_t>(s.session->checkDeviceStatus(&status, errorsOnly)),
                  0xBFFA90E7u);
    }
    // An error already in the record is returned without reading the device.
    testing_status::Record failed;
    failed.s.code = -52000;
    // Reset so that the count covers only the call below.
    s.hardware->statusReads = 0;
    EXPECT_EQ(s.session->checkDeviceStatus(&failed, false), -52000);
    EXPECT_EQ(s.hardware->statusReads, 0);
}

TEST(DeviceStatus, CommitAfterALostClockReprogramsAllAndRaisesAFlagStillSet) {
    // These are the codes of the errors-only mode: an unlocked lmk PLL fails the commit with
    // 0xBFFA90E1, not with the warning 0x3FFA9002.
    const std::pair<std::function<void(Flags&)>, uint32_t> cases[] = {
        {[](Flags& f) { f.lmkPllUnlocked = true; }, 0xBFFA90E1},
        {[](Flags& f) { f.dataClockPllUnlocked = true; }, 0xBFFA90E7},
        {[](Flags& f) { f.recommitRequired = true; }, 0xBFFA830D},
    };
    for (const auto& [raise, expected] : cases) {
        OperationsSession s;
        s.session->commit();
        EXPECT_EQ(s.state(), 4);
        // Number of channel commits one full programming takes, the baseline for the counts below.
        const int programmed = s.hardware->channelCommits;
        EXPECT_GT(programmed, 0);
        s.session->commit(); // nothing changed: nothing programmed
        EXPECT_EQ(s.hardware->channelCommits, programmed);

        raise(s.hardware->status);
        // The flag stays set on the scripted device, so it is still there after the channels were
        // programmed again, and commit throws.
        const auto [code, json] = catchStatus([&] { s.session->commit(); });
        EXPECT_EQ(static_cast<uint32_t>(code), expected);
        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "localStatus.code");
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        EXPECT_TRUE(payload.entries().empty());
        // Forgotten and uncommitted first, so every channel was programmed again.
        EXPECT_EQ(s.hardware->channelCommits, 2 * programmed);
        // The session counts as committed although the call threw, because the programming itself
        // was done.
        EXPECT_EQ(s.state(), 4);
    }
    // A warning-only flag does not fail a commit.
    OperationsSession s;
    // The overload flag has no code in errors-only mode, so there is nothing to throw.
    s.hardware->status.channelOverloadMask = 1;
    EXPECT_NO_THROW(s.session->commit());
}

TEST(DeviceStatus, ProgressGettersReturnTheirValueAndPutEveryFlagIntoTheCallsWarnings) {
    qvsdo::ThreadWarningRecord record;
    OperationsSession s;
    s.hardware->status.recommitRequired = true; // an error, reported as the call's warning
    s.hardware->acquisitionDone = false;
    s.hardware->acquired = 3;

    // Before any initiate.
    s.session->resetThreadWarnings(record);
    // A session that was never initiated reports 1 even though the device says it is not done.
    EXPECT_EQ(s.get<int>(qvsdo::kAcquisitionStatusId), 1);
    EXPECT_EQ(static_cast<uint32_t>(s.session->takeThreadWarnings(record, nullptr)), 0xBFFA830Du);
    s.session->resetThreadWarnings(record);
    EXPECT_EQ(s.get<long>(qvsdo::kRecordsDoneId), 0); // not initiated: no status check
    EXPECT_EQ(s.session->takeThreadWarnings(record, nullptr), 0);

    // Cleared before the start, so the warning taken below can come only from the flag set after
    // it.
    s.hardware->status = {};
    s.session->initiate();
    s.hardware->status.frontEndNotAlive = true;
    testing_status::Record caller;
    s.session->resetThreadWarnings(record);
    EXPECT_EQ(s.get<int>(qvsdo::kAcquisitionStatusId), 0); // running, not done
    EXPECT_EQ(s.get<long>(qvsdo::kRecordsDoneId), 3);
    // Both getters ran since the reset and the record yields one code, in its warning form.
    // Passing a caller record also hands over the payload, where the earlier calls passed null.
    EXPECT_EQ(static_cast<uint32_t>(s.session->takeThreadWarnings(record, &caller)), 0x3FFA830Cu);
    EXPECT_EQ(Payload(caller.s).member("error_constant"), "code");

    s.hardware->acquisitionDone = true;
    EXPECT_EQ(s.get<int>(qvsdo::kAcquisitionStatusId), 1);
}

} // namespace
