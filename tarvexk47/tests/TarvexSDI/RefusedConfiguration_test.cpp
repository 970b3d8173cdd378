// A refused configuration function over a simulated K47 leaves every
// attribute it writes as it was: the values the user asked for and the
// set-by-user marks. Each function is refused at its last write (the engine
// refuses it by injection), so that the writes before it have been made.
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "TarvexCommon/messageText.h"
#include "TarvexK47.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"

namespace tarvextest {
namespace refusedconfiguration {
namespace {

// The ids go to the driver as attribute arguments, and as decimal text they also make up the keys
// of picture() and the note that names an attribute in the error elaboration.
constexpr ViAttr kSampClkRelativeDelay = 1100119;
constexpr ViAttr kTriggerLevel = 1250017;
constexpr ViAttr kTimePerRecord = 1250007;
constexpr ViAttr kMinSampleRate = 1150009;
constexpr ViAttr kMinNumPts = 1250009;
constexpr ViAttr kRefPosition = 1250011;
constexpr ViAttr kNumRecords = 1150001;
constexpr ViAttr kTriggerDelay = 1250015;
constexpr ViAttr kUseSpecInitialX = 1150067;
// The top bit is set, so the value is negative as a ViStatus and counts as an error. One test
// plants it as the session's earlier error and expects to find it again.
constexpr ViStatus kErrorEarlier = static_cast<ViStatus>(0xBFFA4001);

// One attribute write, either parsed from the engine's log by writesOf() or built by hand as a
// mere list entry for picture(). Hand-built entries leave the function empty, since picture()
// looks only at the channel and the id.
struct Write {
    std::string function; // Ivi_SetAttributeViReal64, ...
    std::string channel;  // as logged: null or "name"
    ViAttr id;
};

// Works by comparison: picture() turns a set of attributes into text before a call that will be
// refused, and the same picture must come out afterwards. Which attributes to watch comes from
// writesOf() on the engine's log, or from a list the test spells out.
class RefusedConfiguration : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // Has to come before any open(), as it acts on new sessions only. It drops a device table
        // that another fixture may have set, so that refusals come from injection or from the
        // simulated device's own checks.
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
    }

    // A failed initialisation is reported but does not stop the test; the caller goes on with
    // whatever handle came back.
    static ViSession open(const std::string& resource) {
        ViSession vi = 0;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource.c_str()), VI_FALSE, VI_TRUE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        return vi;
    }

    /// The attribute writes of session VI in the log, in order.
    static std::vector<Write> writesOf(ViSession vi) {
        // The common start of the typed setters' names, so that writes of every value type are
        // collected and other engine calls in the log are passed over.
        static const std::string prefix = "Ivi_SetAttributeVi";
        // The opening parenthesis belongs to the search text: "(5, " is not found in a line of
        // session 15, whose text is "(15, ".
        const std::string session = "(" + std::to_string(vi) + ", ";
        std::vector<Write> writes;
        for (const std::string& line : log()) {
            const std::size_t open = line.find(session);
            if (line.compare(0, prefix.size(), prefix) != 0 || open == std::string::npos)
                continue;
            // For a line starting Ivi_SetAttributeViReal64(5, "0", 1250001, the parenthesis is at
            // 24, the channel starts at 28, the comma after it is at 31 and the id starts at 33.
            // The function is then the first 24 characters and the channel "0" with its quotes.
            // The split relies on one channel name per logged write: a name holding a comma and a
            // space would be cut there.
            const std::size_t channel = open + session.size();
            const std::size_t comma = line.find(", ", channel);
            const std::size_t end = line.find(", ", comma + 2);
            writes.push_back(
                {line.substr(0, open), line.substr(channel, comma - channel),
                 static_cast<ViAttr>(std::stoul(line.substr(comma + 2, end - comma - 2)))});
        }
        return writes;
    }

    /// The value the user asked for (option 1, as a configuration export
    /// reads it) and the set-by-user mark of each attribute, as text.
    static std::map<std::string, std::string> picture(ViSession vi,
                                                      const std::vector<Write>& writes) {
        // Keyed by id and channel, so an attribute written twice by one call has a single entry,
        // and the order of the writes does not matter when two pictures are compared.
        std::map<std::string, std::string> out;
        // The log quotes a channel name, so "0" of three characters becomes the one character
        // between the quotes; an unquoted null becomes the empty name.
        for (const Write& w : writes) {
            std::string name = w.channel == "null" ? "" : w.channel.substr(1, w.channel.size() - 2);
            // A session-wide attribute is read without a channel.
            ViConstString repCap = VI_NULL;
            EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, w.id, &repCap), VI_SUCCESS);
            // Clearing the name before the key is made also gives a session-wide attribute one
            // key, whatever channel its write was logged with.
            if (!repCap || !*repCap)
                name.clear();
            const std::string key = std::to_string(w.id) + "@" + name;
            ViInt32 type = 0;
            // The type picks the typed getter below, so one list can mix integers, reals, switches
            // and strings.
            EXPECT_EQ(Ivi_GetAttributeType(vi, w.id, &type), VI_SUCCESS);
            char text[512] = "";
            ViStatus read = 0;
            switch (type) {
            case IVI_VAL_INT32: {
                ViInt32 v = 0;
                read = TarvexK47_GetAttributeWithOptionsViInt32(vi, name.c_str(), w.id, 1, &v);
                std::snprintf(text, sizeof text, "%d", v);
                break;
            }
            case IVI_VAL_INT64: {
                ViInt64 v = 0;
                read = TarvexK47_GetAttributeWithOptionsViInt64(vi, name.c_str(), w.id, 1, &v);
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
                break;
            }
            case IVI_VAL_REAL64: {
                ViReal64 v = 0.0;
                read = TarvexK47_GetAttributeWithOptionsViReal64(vi, name.c_str(), w.id, 1, &v);
                // Seventeen significant digits tell any two different doubles apart, so a value
                // put back only approximately shows as a difference. The price is text such as
                // 2.0000000000000002e-05 for 2.0e-5.
                std::snprintf(text, sizeof text, "%.17g", v);
                break;
            }
            case IVI_VAL_BOOLEAN: {
                ViBoolean v = VI_FALSE;
                read = TarvexK47_GetAttributeWithOptionsViBoolean(vi, name.c_str(), w.id, 1, &v);
                std::snprintf(text, sizeof text, "%d", v);
                break;
            }
            case IVI_VAL_STRING:
                read = TarvexK47_GetAttributeWithOptionsViString(vi, name.c_str(), w.id, 1,
                                                                 sizeof text, text);
                break;
            default:
                // A type without a getter here fails the test; otherwise its entry would have
                // empty text both times and compare equal without having been read.
                ADD_FAILURE() << "type " << type << " of " << key;
            }
            // A failed read is part of the picture, not a failure: an attribute that was
            // unreadable before the call must be unreadable after it. The mark is kept beside the
            // value because a value put back by an ordinary set would match and still be wrongly
            // marked as the user's.
            out[key] = std::string(read < 0 ? "unreadable " : "") + text +
                       (Ivi_AttributeWasSetByUser(vi, name.c_str(), w.id) ? " set" : " not set");
        }
        return out;
    }
};

// A named call on a session. It must do the same writes on every new session, since the writes
// learnt on one session decide where the call is refused on another.
struct Case {
    const char* name;
    std::function<ViStatus(ViSession)> call;
};

// Every exported configuration function that writes more than one attribute,
// with arguments the simulated K47 takes.
// clang-format off
const Case kCases[] = {
    {"ConfigureVertical", [](ViSession vi) { return TarvexK47_ConfigureVertical(vi, "0", 5.0, 0.25, 0, 1.0, VI_TRUE); }},
    {"ConfigureChannel", [](ViSession vi) { return TarvexK47_ConfigureChannel(vi, "1", 5.0, 0.25, 0, 1.0, VI_TRUE); }},
    {"ConfigureVertical of a list", [](ViSession vi) { return TarvexK47_ConfigureVertical(vi, "0, 1", 5.0, 0.25, 0, 1.0, VI_TRUE); }},
    {"ConfigureChanCharacteristics of a list", [](ViSession vi) { return TarvexK47_ConfigureChanCharacteristics(vi, "1,0", 50.0, 2.0e8); }},
    {"ConfigureChanCharacteristics", [](ViSession vi) { return TarvexK47_ConfigureChanCharacteristics(vi, "0", 50.0, 2.0e8); }},
    {"ConfigureNumberOfSamples", [](ViSession vi) { return TarvexK47_ConfigureNumberOfSamples(vi, "0", 0, 0); }},
    {"ConfigureNumberOfRecords", [](ViSession vi) { return TarvexK47_ConfigureNumberOfRecords(vi, "0", 1, 4); }},
    {"ConfigureHorizontalTiming", [](ViSession vi) { return TarvexK47_ConfigureHorizontalTiming(vi, 5.0e7, 2000, 20.0, 2, VI_TRUE); }},
    {"ConfigureHorizontal", [](ViSession vi) { return TarvexK47_ConfigureHorizontal(vi, 2.0e-5, 2000, 20.0); }},
    {"ConfigureAcquisitionRecord", [](ViSession vi) { return TarvexK47_ConfigureAcquisitionRecord(vi, 2.0e-5, 2000, -5.0e-6); }},
    {"ConfigureHorizontalRate", [](ViSession vi) { return TarvexK47_ConfigureHorizontalRate(vi, 5.0e7, 2000, 20.0); }},
    {"ConfigureMultiHorizontal", [](ViSession vi) { return TarvexK47_ConfigureMultiHorizontal(vi, 2.0e-5, 2000, 20.0, 2); }},
    {"ConfigureMultiHorizontalRate", [](ViSession vi) { return TarvexK47_ConfigureMultiHorizontalRate(vi, 5.0e7, 2000, 20.0, 2); }},
    {"ConfigureClock", [](ViSession vi) { return TarvexK47_ConfigureClock(vi, "VAL_PFI_0", "VAL_PFI_1", "VAL_PFI_1"); }},
    {"ConfigureTriggerEdge", [](ViSession vi) { return TarvexK47_ConfigureTriggerEdge(vi, "0", 0.5, 0, 1, 0.0, 1.0e-6); }},
    {"ConfigureTriggerHysteresis", [](ViSession vi) { return TarvexK47_ConfigureTriggerHysteresis(vi, "0", 0.5, 0.1, 0, 1, 0.0, 1.0e-6); }},
    {"ConfigureTriggerWindow", [](ViSession vi) { return TarvexK47_ConfigureTriggerWindow(vi, "0", -0.5, 0.5, 1, 1, 0.0, 1.0e-6); }},
    {"ConfigureTriggerVideo", [](ViSession vi) { return TarvexK47_ConfigureTriggerVideo(vi, "0", VI_TRUE, 1, 1, 10, 1, 1, 0.0, 1.0e-6); }},
    {"ConfigureTVTriggerSource", [](ViSession vi) { return TarvexK47_ConfigureTVTriggerSource(vi, "0", 1, 1, 1); }},
    {"ConfigureTriggerGlitch", [](ViSession vi) { return TarvexK47_ConfigureTriggerGlitch(vi, "0", 0.5, 1.0e-6, 1, 1, 1, 0.0, 1.0e-6); }},
    {"ConfigureGlitchTriggerSource", [](ViSession vi) { return TarvexK47_ConfigureGlitchTriggerSource(vi, "0", 0.5, 1.0e-6, 1, 1); }},
    {"ConfigureTriggerWidth", [](ViSession vi) { return TarvexK47_ConfigureTriggerWidth(vi, "0", 0.5, 1.0e-6, 2.0e-6, 1, 1, 1, 0.0, 1.0e-6); }},
    {"ConfigureWidthTriggerSource", [](ViSession vi) { return TarvexK47_ConfigureWidthTriggerSource(vi, "0", 0.5, 1.0e-6, 2.0e-6, 1, 1); }},
    {"ConfigureTriggerRunt", [](ViSession vi) { return TarvexK47_ConfigureTriggerRunt(vi, "0", -0.5, 0.5, 1, 1, 0.0, 1.0e-6); }},
    {"ConfigureRuntTriggerSource", [](ViSession vi) { return TarvexK47_ConfigureRuntTriggerSource(vi, "0", -0.5, 0.5, 1); }},
    {"ConfigureTriggerSoftware", [](ViSession vi) { return TarvexK47_ConfigureTriggerSoftware(vi, 0.0, 1.0e-6); }},
    {"ConfigureTriggerImmediate", [](ViSession vi) { return TarvexK47_ConfigureTriggerImmediate(vi); }},
    {"ConfigureTriggerDigital", [](ViSession vi) { return TarvexK47_ConfigureTriggerDigital(vi, "VAL_PFI_0", 1, 0.0, 1.0e-6); }},
    {"ConfigureTriggerSource", [](ViSession vi) { return TarvexK47_ConfigureTriggerSource(vi, "0", 1, 1.0e-6, 0.0); }},
    {"ConfigureTrigger", [](ViSession vi) { return TarvexK47_ConfigureTrigger(vi, 6, 1.0e-6); }},
    {"ConfigureEdgeTrigger", [](ViSession vi) { return TarvexK47_ConfigureEdgeTrigger(vi, 1, 0, 0.5); }},
    {"ConfigureEdgeTriggerSource", [](ViSession vi) { return TarvexK47_ConfigureEdgeTriggerSource(vi, "0", 0.5, 0); }},
    {"ConfigureHysteresisTrigger", [](ViSession vi) { return TarvexK47_ConfigureHysteresisTrigger(vi, 1, 0, 0.5, 0.1); }},
    {"ConfigureWindowTrigger", [](ViSession vi) { return TarvexK47_ConfigureWindowTrigger(vi, 1, 1, -0.5, 0.5); }},
    {"ConfigureRefLevels", [](ViSession vi) { return TarvexK47_ConfigureRefLevels(vi, 20.0, 40.0, 60.0); }},
};
// clang-format on

TEST_F(RefusedConfiguration, ARefusalAtTheLastWriteLeavesEveryWrittenAttributeAsItWas) {
    // Numbers the sessions, so that each case has resource names of its own for its learning
    // session and its refused one.
    int serial = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The writes of a call the session takes.
        const ViSession learn = open("RefusedCfgLearn" + std::to_string(++serial));
        // Initialisation may write attributes of this same session, which the filter by handle in
        // writesOf() would not keep out; clearing here leaves only the writes of the call.
        ivi_standin_clearLog();
        const ViStatus taken = c.call(learn);
        const std::vector<Write> writes = writesOf(learn);
        EXPECT_EQ(TarvexK47_close(learn), VI_SUCCESS);
        // Warnings pass here. An error would mean that the learnt list may stop short of the
        // call's real last write.
        EXPECT_GE(taken, 0);
        // With fewer than two writes there would be nothing to put back before the refused one,
        // and back() below needs at least one. The assertion ends the whole test, not just this
        // case.
        ASSERT_GE(writes.size(), 2u);
        int before = 0;
        // Injection counts calls of one engine function, so only earlier writes through the same
        // function as the last one are skipped. For writes by Real64, Real64, Int32, Real64 the
        // count is 2, and the third Real64 write is refused.
        for (std::size_t i = 0; i + 1 < writes.size(); ++i)
            before += writes[i].function == writes.back().function;

        // The same call on a new session, refused at its last write.
        const ViSession vi = open("RefusedCfg" + std::to_string(serial));
        // Taken on the new session before the call, with the list learnt on the other one: this is
        // the state the refusal has to leave.
        const auto expected = picture(vi, writes);
        // Reads that failed while the picture was taken may have left an error, which must not be
        // mistaken for the refused call's.
        Ivi_ClearErrorInfo(vi);
        // Armed for exactly one refusal, so the writes that put the old values back can go through
        // the same engine function and succeed.
        ivi_standin_inject(writes.back().function.c_str(), IVI_ERROR_INVALID_VALUE, before, 1);
        EXPECT_EQ(c.call(vi), IVI_ERROR_INVALID_VALUE);
        ivi_standin_inject(writes.back().function.c_str(), VI_SUCCESS, 0, 0);
        // The error information is the refused write's, as the engine recorded it.
        const ErrorInfo error = errorInfo(vi);
        EXPECT_EQ(error.primary, IVI_ERROR_INVALID_VALUE);
        EXPECT_EQ(error.secondary, VI_SUCCESS);
        // An empty elaboration also shows that putting the values back went without trouble: a
        // value that cannot be restored is named in this text.
        EXPECT_EQ(error.elaboration, "");
        EXPECT_EQ(picture(vi, writes), expected);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// The call changes an attribute it was not asked to set, so restoring just its own arguments would
// not be enough. The value and the user's mark of the reset partner have to return as well,
// without the rate gaining a mark from the attempt.
TEST_F(RefusedConfiguration, APartnerTheCallResetComesBackSetByTheUser) {
    const ViSession vi = open("RefusedCfgPartner");
    // The minimum sample rate and the time per record drop each other when
    // written: the user's time per record is reset by the rate's write.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kTimePerRecord, 2.0e-5), VI_SUCCESS);
    std::vector<Write> horizontal;
    // The channel is spelled null as the log would spell it, which picture() turns into the empty
    // name.
    for (ViAttr id : {kTimePerRecord, kMinSampleRate, kMinNumPts, kRefPosition, kNumRecords})
        horizontal.push_back({"", "null", id});
    const auto expected = picture(vi, horizontal);
    // Pins the starting point: if the time per record were not marked as set here, the comparison
    // at the end would hold without proving anything about the partner.
    EXPECT_EQ(expected.at(std::to_string(kTimePerRecord) + "@"), "2.0000000000000002e-05 set");
    Ivi_ClearErrorInfo(vi);
    // The number of records, the second 64-bit write, is refused.
    ivi_standin_inject("Ivi_SetAttributeViInt64", IVI_ERROR_INVALID_VALUE, 1, 1);
    // The failing write is neither the rate's nor the time's, so both partners have to be undone
    // because of a refusal that concerns another attribute.
    EXPECT_EQ(TarvexK47_ConfigureHorizontalRate(vi, 5.0e7, 2000, 20.0), IVI_ERROR_INVALID_VALUE);
    ivi_standin_inject("Ivi_SetAttributeViInt64", VI_SUCCESS, 0, 0);
    EXPECT_EQ(picture(vi, horizontal), expected);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Here the write of the delay itself succeeds and the refusal comes only from the commit, so the
// undoing starts after the last write rather than in the middle of them.
TEST_F(RefusedConfiguration, ARefusedCommitPutsTheDelayBackWithTheCommitsError) {
    const ViSession vi = open("RefusedCfgDelay");
    const std::vector<Write> delay{{"", "null", kSampClkRelativeDelay}};
    const auto expected = picture(vi, delay);
    Ivi_ClearErrorInfo(vi);
    // The device takes only its default delay when it commits.
    const ViStatus refused = TarvexK47_AdjustSampleClockRelativeDelay(vi, 1.0e-9);
    ASSERT_LT(refused, 0);
    // Read before the second picture is taken, whose own reads could otherwise disturb what is
    // compared.
    const ErrorInfo error = errorInfo(vi);
    EXPECT_EQ(error.primary, refused);
    EXPECT_EQ(picture(vi, delay), expected);

    // The same refusal without a writing back: the text is the same.
    Ivi_ClearErrorInfo(vi);
    // The control: the same set and commit made separately, with nothing put back in between. The
    // set is accepted, since the device objects only on commit, and the error that results is what
    // the commit alone reports.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kSampClkRelativeDelay, 1.0e-9), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_Commit(vi), refused);
    const ErrorInfo plain = errorInfo(vi);
    EXPECT_EQ(plain.primary, refused);
    EXPECT_EQ(error.secondary, plain.secondary);
    EXPECT_EQ(error.elaboration, plain.elaboration);
    // Without this, the equality above would also hold for two empty texts, and a lost elaboration
    // would pass.
    EXPECT_NE(error.elaboration, "");
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Covers a failure during the undoing itself. The status stays that of the first refusal, and the
// attribute that could not be restored appears only in the elaboration.
TEST_F(RefusedConfiguration, AValueThatCannotBeWrittenBackIsNamedAfterTheRefusal) {
    const ViSession vi = open("RefusedCfgNote");
    Ivi_ClearErrorInfo(vi);
    // The coupling is refused after the level was written; the level, not set
    // by the user before, cannot lose its mark again.
    ivi_standin_inject("Ivi_SetAttributeViInt32", IVI_ERROR_INVALID_VALUE, 0, 1);
    // Taking away a set-by-user mark needs the engine's reset, not a set, so refusing the reset is
    // what makes the level impossible to restore.
    ivi_standin_inject("Ivi_ResetAttribute", IVI_ERROR_INVALID_VALUE, 0, -1);
    EXPECT_EQ(TarvexK47_ConfigureEdgeTrigger(vi, 1, 0, 0.5), IVI_ERROR_INVALID_VALUE);
    // Only this injection needs disarming: the one on the Int32 write was for a single call, which
    // the coupling used up.
    ivi_standin_inject("Ivi_ResetAttribute", VI_SUCCESS, 0, 0);
    const ErrorInfo error = errorInfo(vi);
    EXPECT_EQ(error.primary, IVI_ERROR_INVALID_VALUE);
    qvhtl::String note;
    // The wording is fetched by its number, so the test depends on how the text is put together
    // and not on the message itself.
    ASSERT_EQ(tarvexcommon::getMessageTextStatus(vi, 3231, note), 0);
    // After the message come the id of the attribute and the status of the failed reset in
    // hexadecimal, here 1250017 (0xBFFA0010).
    EXPECT_EQ(error.elaboration,
              plugintest::text(note) + " " + std::to_string(kTriggerLevel) + " (0xBFFA0010)");
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Keeping what a call writes records nothing: a call that succeeds leaves
// the session's error information as it found it, none or an earlier one,
// whichever way the written attributes are read (from the device, from the
// engine, the long way, or not at all: a start time the trigger type leaves
// unreadable).
TEST_F(RefusedConfiguration, ACallThatSucceedsLeavesTheErrorInformationAsItWas) {
    constexpr ViAttr kTriggerType = 1250012;
    const ViSession vi = open("RefusedCfgErrors");
    // Has to precede the change of trigger type, so that a start time exists which the new type
    // then makes unreadable. The last call of the list meets that failed read while it keeps the
    // old values.
    ASSERT_EQ(TarvexK47_ConfigureAcquisitionRecord(vi, 2.0e-5, 2000, 1.0e-6), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "", kTriggerType, 1), VI_SUCCESS);
    const Case calls[] = {
        {"ConfigureVertical", [](ViSession s) { return TarvexK47_ConfigureVertical(s, "0, 1", 4.0, 0.5, 1, 1.0, VI_TRUE); }},
        {"ConfigureRefLevels", [](ViSession s) { return TarvexK47_ConfigureRefLevels(s, 20.0, 40.0, 60.0); }},
        {"ConfigureClock", [](ViSession s) { return TarvexK47_ConfigureClock(s, "VAL_PFI_0", "VAL_PFI_1", "VAL_PFI_1"); }},
        {"ConfigureAcquisitionRecord", [](ViSession s) { return TarvexK47_ConfigureAcquisitionRecord(s, 2.0e-5, 2000, 1.0e-6); }},
    };
    for (const Case& c : calls) {
        SCOPED_TRACE(c.name);
        // Each call runs twice, first with no error recorded and then over an earlier one. The
        // first pass shows that nothing is added, the second that nothing is cleared or replaced.
        Ivi_ClearErrorInfo(vi);
        EXPECT_EQ(c.call(vi), VI_SUCCESS);
        EXPECT_EQ(errorInfo(vi).primary, VI_SUCCESS);
        // VI_FALSE asks the engine not to overwrite an error already there; the check before it
        // has shown there is none, so this one is recorded.
        Ivi_SetErrorInfo(vi, VI_FALSE, kErrorEarlier, 0, "earlier");
        EXPECT_EQ(c.call(vi), VI_SUCCESS);
        const ErrorInfo error = errorInfo(vi);
        EXPECT_EQ(error.primary, kErrorEarlier);
        EXPECT_EQ(error.elaboration, "earlier");
    }
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// What the next acquisition of channel 0 gives: its samples' count and x
// increment, the sample rate and record length the session reads, and the
// scaling of its codes.
struct Acquisition {
    // Callers assert that the first acquisition succeeded, so a later one that fails cannot
    // compare equal to it, whatever its other fields hold.
    ViStatus read = VI_SUCCESS;
    ViInt32 points = 0;
    ViReal64 xIncrement = 0.0;
    ViReal64 sampleRate = 0.0;
    ViInt32 recordLength = 0;
    ViReal64 gain = 0.0;
    ViReal64 offset = 0.0;
    // Compares each field exactly, doubles included. The initial X is not among them, because the
    // trigger falls elsewhere between two samples each time.
    bool operator==(const Acquisition&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Acquisition; without it a failed comparison would print raw bytes.
void PrintTo(const Acquisition& a, std::ostream* out) {
    *out << "read " << a.read << ", " << a.points << " points, x increment " << a.xIncrement
         << ", rate " << a.sampleRate << ", length " << a.recordLength << ", gain " << a.gain
         << ", offset " << a.offset;
}

Acquisition acquire(ViSession vi) {
    Acquisition a;
    std::vector<ViReal64> volts(100000);
    ViReal64 x0 = 0.0;
    a.read = TarvexK47_ReadWaveform(vi, "0", static_cast<ViInt32>(volts.size()), 5000,
                                    volts.data(), &a.points, &x0, &a.xIncrement);
    // Leaves the rate, length and scaling at zero: after a failed read there is no acquisition for
    // them to describe.
    if (a.read < 0)
        return a;
    EXPECT_EQ(TarvexK47_SampleRate(vi, &a.sampleRate), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_ActualRecordLength(vi, &a.recordLength), VI_SUCCESS);
    // The voltages carry no scaling, so the same record is fetched again as 16-bit codes for its
    // gain and offset. It is already complete, hence the timeout of 0, and the equal count checks
    // that both calls saw the same record.
    std::vector<ViInt16> codes(volts.size());
    ViInt32 points = 0;
    ViReal64 dx = 0.0;
    EXPECT_EQ(TarvexK47_FetchBinary16Waveform(vi, "0", 0, static_cast<ViInt32>(codes.size()),
                                              codes.data(), &points, &x0, &dx, &a.gain,
                                              &a.offset),
              VI_SUCCESS);
    EXPECT_EQ(points, a.points);
    return a;
}

const char* const kModels[] = {"K47", "K48", "K49"};

ViSession openModel(const char* model, const std::string& resource) {
    ViSession vi = 0;
    // The comma separates options of the initialisation and the semicolon entries within
    // DriverSetup, giving for instance Simulate=1,DriverSetup=Model:K48;Noise:0.
    const std::string options = std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource.c_str()), VI_FALSE, VI_TRUE,
                                        options.c_str(), &vi),
              VI_SUCCESS);
    return vi;
}

// The device takes only its default delay: the commit refuses any other, and
// the delay written back must reach the device too, whatever the session's
// range check and cache.
TEST_F(RefusedConfiguration, ARefusedClockDelayLeavesTheNextAcquisitionAsItWas) {
    constexpr ViAttr kRangeCheck = 1050002;
    constexpr ViAttr kCache = 1050004;
    for (const char* model : kModels) {
        for (const ViBoolean rangeCheck : {VI_TRUE, VI_FALSE}) {
            // Both settings are tried both ways, four sessions per model and twelve in all. With
            // the cache on, an engine may skip a write of a value it believes the device already
            // holds, so a delay could look restored in the session while the device kept the
            // refused one.
            for (const ViBoolean cache : {VI_TRUE, VI_FALSE}) {
                SCOPED_TRACE(std::string(model) + " range check " + std::to_string(rangeCheck) +
                             " cache " + std::to_string(cache));
                const ViSession vi = openModel(model, std::string("RefusedDelay") + model);
                ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRangeCheck, rangeCheck),
                          VI_SUCCESS);
                ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kCache, cache), VI_SUCCESS);
                // Taken after the range check and the cache are set, so that the refused delay is
                // the only thing that differs between this acquisition and the later ones.
                const Acquisition before = acquire(vi);
                ASSERT_EQ(before.read, VI_SUCCESS);
                // Very small, large and negative delays follow each other on one session, so each
                // also starts from what the undoing of the previous one left.
                for (const ViReal64 delay : {1.0e-9, 1.0e-10, 1.0, -1.0e-7}) {
                    SCOPED_TRACE(delay);
                    EXPECT_EQ(TarvexK47_AdjustSampleClockRelativeDelay(vi, delay),
                              IVI_ERROR_INVALID_VALUE);
                    // An acquisition is a stronger check than the attribute's value: a refused
                    // delay left in the device would make this read fail.
                    EXPECT_EQ(acquire(vi), before);
                }
                EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
            }
        }
    }
}

// A record configuration refused for its time per record or its number of
// points leaves the rate the time per record gave the acquisitions before
// it, not the minimum sample rate's default, and the settings as they were.
TEST_F(RefusedConfiguration, ARefusedRecordConfigurationLeavesTheNextAcquisitionAsItWas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Four times that cannot be used with a valid number of points, then a valid time with a
    // negative number. The 1.0e-12 s entry would need 2000 points at 2.0e15 samples a second; in
    // the last, the time itself is acceptable and must still be undone.
    const struct {
        ViReal64 timePerRecord;
        ViInt32 points;
    } refused[] = {{nan, 2000}, {1.0e-12, 2000}, {1.0e300, 2000}, {-1.0e300, 2000}, {0.002, -5}};
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = openModel(model, std::string("RefusedRecord") + model);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 10.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        // Differs from the 2000 points of the refused calls, so a number of points left behind
        // would show in the acquisition as well as in the settings.
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kMinNumPts, 1500), VI_SUCCESS);
        const Acquisition before = acquire(vi);
        ASSERT_EQ(before.read, VI_SUCCESS);
        std::vector<Write> horizontal;
        // The delay and the initial-X switch are watched too, because setting the start time, the
        // last argument of the refused call, writes them along with the reference position.
        for (ViAttr id : {kTimePerRecord, kMinSampleRate, kMinNumPts, kRefPosition, kNumRecords,
                          kTriggerDelay, kUseSpecInitialX})
            horizontal.push_back({"", "null", id});
        const auto settings = picture(vi, horizontal);
        for (const auto& call : refused) {
            SCOPED_TRACE(std::to_string(call.timePerRecord) + " s, " +
                         std::to_string(call.points) + " points");
            // Any error will do, since the entries are refused for different reasons; what matters
            // is the state afterwards.
            EXPECT_LT(TarvexK47_ConfigureAcquisitionRecord(vi, call.timePerRecord, call.points, 0.0),
                      0);
            // The acquisition comes before the picture, the order in which the expected ones were
            // taken, so any effect of acquiring on the settings is the same on both sides.
            EXPECT_EQ(acquire(vi), before);
            EXPECT_EQ(picture(vi, horizontal), settings);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace refusedconfiguration
} // namespace tarvextest
