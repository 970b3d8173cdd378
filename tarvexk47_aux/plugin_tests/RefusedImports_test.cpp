// A configured simulated K47 after imports that are refused, through the
// plug-in's exports: every exportable attribute on every channel keeps its
// set-by-user mark and its desired value, whatever the reason of the refusal,
// and the next import works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "ExportableSlots.h"
#include "SessionPicture.h"
#include "TarvexK47.h"

namespace {

constexpr ViAttr kRefusedRange = 1250001;     // Real64 per channel
constexpr ViAttr kRefusedLevel = 1250017;     // Real64
constexpr ViAttr kRefusedSource = 1250013;    // String
constexpr ViAttr kRefusedMinPoints = 1250009; // Int64
// The refusal and acceptance tests lean on this range: -123456 lies outside it and is refused,
// while 7 and 12 lie inside it and are taken.
constexpr ViAttr kPollInterval = 1150100;     // Int32, 0 to 32767

// Opens a session with an option string such as "Simulate=1,DriverSetup=Model:K48". A failed open
// is recorded by EXPECT and the handle is returned all the same, since ASSERT cannot be used in a
// function that returns a value. The caller closes the session.
ViSession openSimulated(const char* model) {
    ViSession vi = 0;
    const std::string options = std::string("Simulate=1,DriverSetup=Model:") + model;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                        options.c_str(), &vi),
              VI_SUCCESS);
    return vi;
}

using exportable_slots::exportableSlots;
using exportable_slots::Slot;
using session_picture::desiredValue;
using session_picture::exportedDocument;
using session_picture::Picture;
using session_picture::pictureOf;

/// Sets every exportable attribute the driver takes to the value it has, then a
/// few to values other than their defaults.
void configure(ViSession vi) {
    int set = 0;
    for (const Slot& slot : exportableSlots(vi)) {
        const char* channel = slot.channel.c_str();
        // Stays negative when the read fails or the type has no case below, so such a slot is not
        // counted as set.
        ViStatus status = -1;
        switch (slot.type) {
        case IVI_VAL_INT32: {
            ViInt32 v = 0;
            // Option 1 asks for the desired value, as desiredValue in SessionPicture.h does, so
            // writing it back changes the set-by-user mark but not the setting.
            if (TarvexK47_GetAttributeWithOptionsViInt32(vi, channel, slot.id, 1, &v) >= 0)
                status = TarvexK47_SetAttributeViInt32(vi, channel, slot.id, v);
            break;
        }
        case IVI_VAL_INT64: {
            ViInt64 v = 0;
            if (TarvexK47_GetAttributeWithOptionsViInt64(vi, channel, slot.id, 1, &v) >= 0)
                status = TarvexK47_SetAttributeViInt64(vi, channel, slot.id, v);
            break;
        }
        case IVI_VAL_REAL64: {
            ViReal64 v = 0;
            if (TarvexK47_GetAttributeWithOptionsViReal64(vi, channel, slot.id, 1, &v) >= 0)
                status = TarvexK47_SetAttributeViReal64(vi, channel, slot.id, v);
            break;
        }
        case IVI_VAL_SESSION: {
            ViSession v = 0;
            if (TarvexK47_GetAttributeWithOptionsViSession(vi, channel, slot.id, 1, &v) >= 0)
                status = TarvexK47_SetAttributeViSession(vi, channel, slot.id, v);
            break;
        }
        case IVI_VAL_BOOLEAN: {
            ViBoolean v = 0;
            if (TarvexK47_GetAttributeWithOptionsViBoolean(vi, channel, slot.id, 1, &v) >= 0)
                status = TarvexK47_SetAttributeViBoolean(vi, channel, slot.id, v);
            break;
        }
        case IVI_VAL_STRING: {
            ViChar v[1024] = "";
            if (TarvexK47_GetAttributeWithOptionsViString(vi, channel, slot.id, 1, sizeof v, v) >=
                0)
                status = TarvexK47_SetAttributeViString(vi, channel, slot.id, v);
            break;
        }
        default:
            break;
        }
        // Adds 1 for a write that succeeded, a positive status included, and 0 for an error.
        set += status >= 0;
    }
    // Keeps the tests from passing on a nearly unconfigured session: with few marks set, there
    // would be little for a refused import to lose.
    EXPECT_GT(set, 150);
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", kRefusedRange, 2.0), VI_SUCCESS);
    // The sum is 0.30000000000000004, one bit away from the double 0.3. A document that rounded it
    // to fewer digits would bring back another value, and the picture, which prints doubles in
    // hexadecimal, would show it.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kRefusedLevel, 0.1 + 0.2), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "", kRefusedSource, "1"), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kRefusedMinPoints, 1001), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "", kPollInterval, 7), VI_SUCCESS);
}

/// A document of twenty entries of the session's own export, the tenth
/// replaced by TENTH.
std::string twentyEntriesWithTenth(const std::string& exported, const std::string& tenth) {
    rapidjson::Document document;
    document.Parse(exported.c_str());
    auto& attributes = document["attributes"];
    EXPECT_GE(attributes.Size(), 20u);
    // Trimming from the end keeps the first twenty entries in their exported order, and the header
    // stays, so the document still names the session's own model.
    while (attributes.Size() > 20)
        attributes.PopBack();
    // The replacement is parsed with the document's allocator, so its memory lives as long as the
    // document that receives it.
    rapidjson::Document entry(&document.GetAllocator());
    entry.Parse(tenth.c_str());
    // Indices count from zero, so the tenth entry is 9; the tests look for this same number in
    // "#/attributes/9".
    attributes[9].CopyFrom(entry, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

// Returns the session's error text and puts its status in CODE. The tests also call it before an
// import, discarding the result, so that an older error is not taken for the import's.
std::string errorDescription(ViSession vi, ViStatus* code) {
    ViChar description[2048] = "";
    EXPECT_GE(TarvexK47_GetError(vi, code, sizeof description, description), VI_SUCCESS);
    return description;
}

// Gives each test its own configured session, with the picture and the export taken from it before
// any import. A test then makes an import fail and compares the session with that picture.
class RefusedImport : public ::testing::Test {
protected:
    void SetUp() override {
        vi = openSimulated("K47");
        configure(vi);
        before = pictureOf(vi);
        exported = exportedDocument(vi);
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() /
                 ("qvaux-refused-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }

    // The length is passed without the terminating NUL, so the garbage text of the first test
    // counts as 5 bytes.
    ViStatus importText(const std::string& text) {
        return TarvexK47_ImportAttributeConfigurationBuffer(vi, static_cast<ViInt32>(text.size()),
                                                            text.c_str());
    }
    // Equal sizes, together with every earlier slot being found again, also rule out slots that
    // are new, so one pass over the earlier picture is enough.
    void expectUnchanged(const std::string& what) {
        const Picture after = pictureOf(vi);
        ASSERT_EQ(after.size(), before.size()) << what;
        int changed = 0;
        for (const auto& [slot, value] : before) {
            const auto found = after.find(slot);
            if (found == after.end() || found->second != value) {
                // Every difference is counted but only the first five are printed, so that a lost
                // configuration does not flood the log with a line for each slot.
                if (++changed <= 5)
                    ADD_FAILURE() << what << ": attribute " << slot.first << " channel \""
                                  << slot.second << "\" was " << value << ", is "
                                  << (found == after.end() ? "gone" : found->second);
            }
        }
        EXPECT_EQ(changed, 0) << what;
    }

    ViSession vi = 0;
    // Maps attribute and channel to mark and value: the range of 2.0 on channel "0" is held under
    // {1250001, "0"} as "set 0x1p+1".
    Picture before;
    std::string exported;
    std::filesystem::path folder;
};

TEST_F(RefusedImport, LeavesEveryAttributeAsItWas) {
    // A document of another model, from a K48.
    const ViSession k48 = openSimulated("K48");
    const std::string otherModel = exportedDocument(k48);
    EXPECT_EQ(TarvexK47_close(k48), VI_SUCCESS);

    const std::string unknownId =
        twentyEntriesWithTenth(exported, R"({"id": 1999999, "channel": "", "value": 1})");
    const std::string wrongKind = twentyEntriesWithTenth(
        exported, R"({"id": 1250017, "name": "Trigger Level", "channel": "", "value": "high"})");
    // Each reason for refusal has its own status. The casts turn the unsigned constants into
    // negative ViStatus values, which is how errors are told from successes.
    const std::vector<std::tuple<std::string, std::string, ViStatus>> refused = {
        {"garbage", "\x01\x02xyz", static_cast<ViStatus>(0xBFFA87B6)},
        {"other model", otherModel, static_cast<ViStatus>(0xBFFA87B4)},
        {"unknown id", unknownId, static_cast<ViStatus>(0xBFFA000C)},
        {"wrong kind", wrongKind, static_cast<ViStatus>(0xBFFA87B7)},
    };
    for (const auto& [what, text, code] : refused) {
        EXPECT_EQ(importText(text), code) << what;
        // Checked after each case, so that a case that altered the session is named itself and not
        // blamed on a later one.
        expectUnchanged(what);
    }
    const std::string missing = (folder / "missing.json").string();
    EXPECT_EQ(TarvexK47_ImportAttributeConfigurationFile(vi, missing.c_str()),
              static_cast<ViStatus>(0xBFFA0003));
    expectUnchanged("missing file");

    // The next import works, and sets what it holds.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kRefusedLevel, 0.75), VI_SUCCESS);
    // The level was just moved to 0.75, so an import that reported success without writing
    // anything would fail the comparison that follows.
    ASSERT_EQ(importText(exported), VI_SUCCESS);
    expectUnchanged("the session's own document");
}

TEST_F(RefusedImport, AValueTheDriverRefusesBringsTheConfigurationBack) {
    // Entries 1 to 9 are applied before the tenth is refused.
    const std::string text = twentyEntriesWithTenth(
        exported, R"({"id": 1150100, "name": "Poll Interval", "channel": "", "value": -123456})");
    ViStatus code = 0;
    (void)errorDescription(vi, &code);
    const ViStatus result = importText(text);
    EXPECT_LT(result, 0);
    // An import that is taken resets the attributes its document lacks, as the end of this test
    // shows. The way back must therefore restore those beyond the twenty entries too, not just the
    // nine already applied.
    expectUnchanged("refused value");
    // Read after the picture was taken, so the import's error has to outlast all the reads the
    // picture makes.
    const std::string description = errorDescription(vi, &code);
    EXPECT_EQ(code, result);
    // The entry is named: attribute (1150100 by its display name), channel and
    // place in the document.
    EXPECT_NE(description.find("Attribute Id: Poll Interval"), std::string::npos) << description;
    EXPECT_NE(description.find("#/attributes/9"), std::string::npos) << description;

    // The same entry with a value the driver takes: the document is applied.
    const std::string good = twentyEntriesWithTenth(
        exported, R"({"id": 1150100, "name": "Poll Interval", "channel": "", "value": 12})");
    ASSERT_EQ(importText(good), VI_SUCCESS);
    ViInt32 interval = 0;
    EXPECT_EQ(TarvexK47_GetAttributeWithOptionsViInt32(vi, "", kPollInterval, 1, &interval),
              VI_SUCCESS);
    EXPECT_EQ(interval, 12);
    // An attribute the twenty entries do not hold (the export's last) was reset.
    rapidjson::Document document;
    document.Parse(exported.c_str());
    const auto& last = document["attributes"][document["attributes"].Size() - 1];
    // Starts as VI_TRUE, so a call that left it unwritten could not pass for a reset attribute.
    ViBoolean set = VI_TRUE;
    EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, last["channel"].GetString(), last["id"].GetUint(),
                                              &set),
              VI_SUCCESS);
    EXPECT_EQ(set, VI_FALSE);
}

// The session takes texts up to a NUL: a document's text that holds one
// would be used cut ("1\u0000X" as "1"), and is refused naming the entry.
TEST_F(RefusedImport, ATextHoldingANulIsRefusedNamingItsEntry) {
    struct Case {
        const char* what;
        const char* tenth;
        const char* entry;     // named in the error's description
        const char* attribute; // likewise
    };
    const Case cases[] = {
        {"value",
         R"({"id": 1250013, "name": "Trigger Source", "channel": "", "value": "1\u0000X"})",
         "#/attributes/9/value", "Attribute Id: Trigger Source"},
        {"value ending in NUL",
         R"({"id": 1250013, "name": "Trigger Source", "channel": "", "value": "1\u0000"})",
         "#/attributes/9/value", "Attribute Id: Trigger Source"},
        {"channel",
         R"({"id": 1250001, "name": "Vertical Range", "channel": "0\u0000X", "value": 2.0})",
         "#/attributes/9/channel", "Attribute Id: Vertical Range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViStatus code = 0;
        (void)errorDescription(vi, &code);
        EXPECT_EQ(importText(twentyEntriesWithTenth(exported, c.tenth)),
                  static_cast<ViStatus>(0xBFFA0010));
        expectUnchanged(c.what);
        const std::string description = errorDescription(vi, &code);
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0010));
        EXPECT_NE(description.find(c.entry), std::string::npos) << description;
        EXPECT_NE(description.find(c.attribute), std::string::npos) << description;
    }
    // The same entry without the NUL is taken.
    ASSERT_EQ(importText(twentyEntriesWithTenth(
                  exported,
                  R"({"id": 1250013, "name": "Trigger Source", "channel": "", "value": "1"})")),
              VI_SUCCESS);
}

TEST_F(RefusedImport, ANamedPipeWithoutWriterIsRefusedAtOnce) {
    const std::string fifo = (folder / "fifo.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Runs on a thread of its own because opening a pipe for reading normally blocks until a
    // writer comes; a deferred call would start only in get() and could not be timed.
    auto import = std::async(std::launch::async, [&] {
        return TarvexK47_ImportAttributeConfigurationFile(vi, fifo.c_str());
    });
    // Meanwhile the session answers plain reads: the import does not hold its lock.
    ViReal64 level = 0;
    auto read = std::async(std::launch::async, [&] {
        return TarvexK47_GetAttributeWithOptionsViReal64(vi, "", kRefusedLevel, 1, &level);
    });
    const auto bound = std::chrono::seconds(20);
    // O_NONBLOCK keeps this open from waiting in its turn. Without the release, get() and the
    // future's destructor would block for as long as the import does.
    if (import.wait_for(bound) != std::future_status::ready) {
        // Lets the import go on so that the test can end.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        ADD_FAILURE() << "the import waits for a writer";
    }
    // The pipe gets the same status as the missing file in the first test.
    EXPECT_EQ(import.get(), static_cast<ViStatus>(0xBFFA0003));
    ASSERT_EQ(read.wait_for(bound), std::future_status::ready);
    EXPECT_EQ(read.get(), VI_SUCCESS);
    // LEVEL is written by the reading thread, so it is looked at only after get() has returned.
    // The comparison is exact because configure stored the same sum.
    EXPECT_EQ(level, 0.1 + 0.2);
    expectUnchanged("named pipe");
}

} // namespace
