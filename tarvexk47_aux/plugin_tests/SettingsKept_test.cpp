// Simulated K47, K48 and K49 sessions whose settings must survive what is
// done to them through the plug-in's exports: an export imported again (also
// as a save and restore, and as an import the driver refuses at its last
// entry) and a self calibration give back every exportable attribute with its
// set-by-user mark and desired value, whatever order the user set them in;
// a measurement fetch adds nothing to the document.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "ExportableSlots.h"
#include "SessionPicture.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "ivi_standin.h"

namespace {

using exportable_slots::exportableSlots;
using exportable_slots::Slot;
using session_picture::countDifferences;
using session_picture::attributesOf;
using session_picture::exportedDocument;
using session_picture::Picture;
using session_picture::pictureOf;

constexpr ViAttr kRange = 1250001;        // Real64 per channel
constexpr ViAttr kMinPoints = 1250009;    // Int64
constexpr ViAttr kRefPosition = 1250011;  // Real64
constexpr ViAttr kTriggerType = 1250012;  // Int32
constexpr ViAttr kTriggerDelay = 1250015; // Real64
constexpr ViAttr kTriggerLevel = 1250017;
constexpr ViAttr kTriggerSource = 1250013; // String  // Real64
constexpr ViAttr kStartTime = 1250109;     // Real64, writes the delay and the position
constexpr ViAttr kLowRef = 1250608;        // Real64, writes both channels' low level
constexpr ViAttr kMidRef = 1250609;        // Real64, writes both channels' mid level
constexpr ViAttr kHighRef = 1250607;       // Real64, writes both channels' high level
constexpr ViAttr kChanLowLevel = 1150038;  // Real64 per channel
constexpr ViAttr kChanMidLevel = 1150039;  // Real64 per channel
constexpr ViAttr kChanHighLevel = 1150040; // Real64 per channel
constexpr ViAttr kPollInterval = 1150100;  // Int32, 0 to 32767 with range check
constexpr ViAttr kRangeCheck = 1050002;    // session options
constexpr ViAttr kCache = 1050004;
constexpr ViAttr kRecordCoercions = 1050006;

const char* const kModels[] = {"K47", "K48", "K49"};

ViSession openSimulated(const char* model) {
    ViSession vi = 0;
    const std::string options = std::string("Simulate=1,DriverSetup=Model:") + model;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimKept"), VI_FALSE, VI_FALSE,
                                        options.c_str(), &vi),
              VI_SUCCESS);
    return vi;
}

ViStatus importText(ViSession vi, const std::string& text) {
    return TarvexK47_ImportAttributeConfigurationBuffer(vi, static_cast<ViInt32>(text.size()),
                                                        text.c_str());
}

/// The document with ENTRY appended to its attributes.
std::string withLastEntry(const std::string& exported, const std::string& entry) {
    rapidjson::Document document;
    document.Parse(exported.c_str());
    EXPECT_FALSE(document.HasParseError());
    rapidjson::Document parsed(&document.GetAllocator());
    parsed.Parse(entry.c_str());
    rapidjson::Value copy(parsed, document.GetAllocator());
    document["attributes"].PushBack(copy, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

std::string errorDescription(ViSession vi, ViStatus* code) {
    ViChar description[4096] = "";
    EXPECT_GE(TarvexK47_GetError(vi, code, sizeof description, description), VI_SUCCESS);
    return description;
}

ViBoolean option(ViSession vi, ViAttr id) {
    ViBoolean value = 2;
    EXPECT_EQ(TarvexK47_GetAttributeViBoolean(vi, "", id, &value), VI_SUCCESS);
    return value;
}

struct Setting {
    ViAttr id;
    const char* channel;
    double value;
};

ViStatus apply(ViSession vi, const Setting& setting) {
    return TarvexK47_SetAttributeViReal64(vi, setting.channel, setting.id, setting.value);
}

/// The session's export comes back exactly through an import, a save and
/// restore over reset attributes, and an import refused at its last entry.
void expectRoundTrips(ViSession vi, const std::string& what) {
    const Picture before = pictureOf(vi);
    const std::string exported = exportedDocument(vi);
    ASSERT_FALSE(exported.empty()) << what;

    ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS) << what;
    ASSERT_EQ(importText(vi, exported), VI_SUCCESS) << what;
    EXPECT_EQ(countDifferences(before, pictureOf(vi), what + ", import"), 0);

    ASSERT_EQ(TarvexK47_SaveAttributes(vi), VI_SUCCESS) << what;
    ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS) << what;
    ASSERT_EQ(TarvexK47_RestoreAttributes(vi), VI_SUCCESS) << what;
    EXPECT_EQ(countDifferences(before, pictureOf(vi), what + ", restore"), 0);

    const std::string refused = withLastEntry(
        exported, R"({"id": 1150100, "name": "Poll Interval", "channel": "", "value": -5})");
    EXPECT_LT(importText(vi, refused), 0) << what;
    EXPECT_EQ(countDifferences(before, pictureOf(vi), what + ", refused import"), 0);
}

// A global reference level and a channel's, the start time and the trigger
// delay or reference position it writes, in both orders.
TEST(SettingsKept, AttributesThatWriteOthersComeBackInEitherOrder) {
    const std::vector<std::pair<std::string, std::vector<Setting>>> cases = {
        {"global mid 60, then channel 0 45", {{kMidRef, "", 60}, {kChanMidLevel, "0", 45}}},
        {"channel 0 mid 45, then global 60", {{kChanMidLevel, "0", 45}, {kMidRef, "", 60}}},
        {"global low and high, then channel 1",
         {{kLowRef, "", 20},
          {kHighRef, "", 80},
          {kChanLowLevel, "1", 5},
          {kChanHighLevel, "1", 95}}},
        {"start time, then delay", {{kStartTime, "", 1e-6}, {kTriggerDelay, "", 2.5e-6}}},
        {"delay, then start time", {{kTriggerDelay, "", 2.5e-6}, {kStartTime, "", 1e-6}}},
        {"negative start time, then position", {{kStartTime, "", -1e-6}, {kRefPosition, "", 30}}},
        {"position, then negative start time", {{kRefPosition, "", 30}, {kStartTime, "", -1e-6}}},
    };
    for (const char* model : kModels) {
        const ViSession vi = openSimulated(model);
        for (const auto& [what, settings] : cases) {
            ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
            for (const Setting& setting : settings)
                ASSERT_EQ(apply(vi, setting), VI_SUCCESS) << model << ": " << what;
            expectRoundTrips(vi, std::string(model) + ": " + what);
        }
        // The case of the report, read back directly.
        ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kMidRef, "", 60}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kChanMidLevel, "0", 45}), VI_SUCCESS);
        ASSERT_EQ(importText(vi, exportedDocument(vi)), VI_SUCCESS);
        ViReal64 level = 0;
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", kChanMidLevel, &level), VI_SUCCESS);
        EXPECT_EQ(level, 45.0) << model;
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "1", kChanMidLevel, &level), VI_SUCCESS);
        EXPECT_EQ(level, 60.0) << model;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A bounded random campaign: each round resets, sets a random sequence of
// settings (the attributes that write others among them, in any order),
// and requires the round trips above to give back every exportable slot.
TEST(SettingsKept, RandomSettingsComeBackExactly) {
    const std::vector<Setting> pool = {
        {kLowRef, "", 12},         {kLowRef, "", 25},           {kMidRef, "", 40},
        {kMidRef, "", 60},         {kHighRef, "", 75},          {kHighRef, "", 88},
        {kChanLowLevel, "0", 15},  {kChanLowLevel, "1", 30},    {kChanMidLevel, "0", 45},
        {kChanMidLevel, "1", 55},  {kChanHighLevel, "0", 70},   {kChanHighLevel, "1", 92},
        {kStartTime, "", 1e-6},    {kStartTime, "", -2e-6},     {kStartTime, "", 0.0},
        {kTriggerDelay, "", 3e-6}, {kTriggerDelay, "", 0.0},    {kRefPosition, "", 10},
        {kRefPosition, "", 75},    {kRange, "0", 4.0},          {kRange, "1", 0.4},
        {kTriggerLevel, "", 0.25}, {kTriggerLevel, "", -0.125},
    };
    constexpr int kRounds = 20;
    std::mt19937 random(88);
    for (const char* model : kModels) {
        const ViSession vi = openSimulated(model);
        for (int round = 0; round < kRounds; ++round) {
            ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
            const int count = 2 + static_cast<int>(random() % 10);
            std::string what = std::string(model) + " round " + std::to_string(round) + ":";
            for (int i = 0; i < count; ++i) {
                const Setting& setting = pool[random() % pool.size()];
                // A value the driver refuses is no setting of the round.
                if (apply(vi, setting) >= 0)
                    what += " " + std::to_string(setting.id) + "[" + setting.channel +
                            "]=" + std::to_string(setting.value);
            }
            if (random() % 2 == 0) {
                const ViInt64 points = random() % 2 == 0 ? 2000 : 500;
                if (TarvexK47_SetAttributeViInt64(vi, "", kMinPoints, points) >= 0)
                    what += " points=" + std::to_string(points);
            }
            expectRoundTrips(vi, what);
            if (HasFailure())
                break;
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// Which attributes write others is found by experiment: after a reset, each
// exportable attribute set to the value it has marks no other attribute as
// set, unless the import knows it as one that writes others.
TEST(SettingsKept, TheImportKnowsEveryAttributeThatWritesOthers) {
    for (const char* model : kModels) {
        const ViSession vi = openSimulated(model);
        const std::vector<Slot> slots = exportableSlots(vi);
        std::set<ViAttr> writers;
        for (const Slot& slot : slots) {
            if (slot.type != IVI_VAL_REAL64 && slot.type != IVI_VAL_INT32 &&
                slot.type != IVI_VAL_INT64 && slot.type != IVI_VAL_BOOLEAN)
                continue;
            ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
            const char* channel = slot.channel.c_str();
            ViStatus set = -1;
            if (slot.type == IVI_VAL_REAL64) {
                ViReal64 v = 0;
                if (TarvexK47_GetAttributeWithOptionsViReal64(vi, channel, slot.id, 1, &v) >= 0)
                    set = TarvexK47_SetAttributeViReal64(vi, channel, slot.id, v);
            } else if (slot.type == IVI_VAL_INT32) {
                ViInt32 v = 0;
                if (TarvexK47_GetAttributeWithOptionsViInt32(vi, channel, slot.id, 1, &v) >= 0)
                    set = TarvexK47_SetAttributeViInt32(vi, channel, slot.id, v);
            } else if (slot.type == IVI_VAL_INT64) {
                ViInt64 v = 0;
                if (TarvexK47_GetAttributeWithOptionsViInt64(vi, channel, slot.id, 1, &v) >= 0)
                    set = TarvexK47_SetAttributeViInt64(vi, channel, slot.id, v);
            } else {
                ViBoolean v = 0;
                if (TarvexK47_GetAttributeWithOptionsViBoolean(vi, channel, slot.id, 1, &v) >= 0)
                    set = TarvexK47_SetAttributeViBoolean(vi, channel, slot.id, v);
            }
            if (set < 0)
                continue;
            for (const Slot& other : slots) {
                if (other.id == slot.id)
                    continue;
                ViBoolean marked = VI_FALSE;
                TarvexK47_AttributeWasSetByUser(vi, other.channel.c_str(), other.id, &marked);
                if (marked) {
                    writers.insert(slot.id);
                    break;
                }
            }
        }
        // The ones the report names are among them.
        for (const ViAttr id : {kStartTime, kLowRef, kMidRef, kHighRef})
            EXPECT_EQ(writers.count(id), 1u) << model << ": " << id;
        for (const Slot& slot : slots)
            EXPECT_EQ(impexp::writesOtherAttributes(slot.id), writers.count(slot.id) == 1)
                << model << ": " << slot.id;
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A poll interval set while range check was off is part of the
// configuration. With range check on again, an import or restore that
// refuses it brings back the session options and every value; with range
// check off, the session's own document imports and the options stay.
TEST(SettingsKept, ARefusedImportKeepsTheSessionOptionsAndValues) {
    for (const char* model : kModels) {
        const ViSession vi = openSimulated(model);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRangeCheck, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kCache, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRecordCoercions, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "", kPollInterval, 40000), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kMidRef, "", 60}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kChanMidLevel, "0", 45}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kRange, "1", 4.0}), VI_SUCCESS);
        const Picture before = pictureOf(vi);
        const std::string exported = exportedDocument(vi);
        ASSERT_EQ(TarvexK47_SaveAttributes(vi), VI_SUCCESS);
        const auto expectOptions = [&](ViBoolean rangeCheck, const std::string& what) {
            EXPECT_EQ(option(vi, kRangeCheck), rangeCheck) << model << ": " << what;
            EXPECT_EQ(option(vi, kCache), VI_FALSE) << model << ": " << what;
            EXPECT_EQ(option(vi, kRecordCoercions), VI_TRUE) << model << ": " << what;
        };

        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRangeCheck, VI_TRUE), VI_SUCCESS);
        for (const bool restore : {false, true}) {
            const std::string what = restore ? "refused restore" : "refused import";
            ViStatus code = 0;
            (void)errorDescription(vi, &code);
            const ViStatus refused =
                restore ? TarvexK47_RestoreAttributes(vi) : importText(vi, exported);
            EXPECT_EQ(refused, static_cast<ViStatus>(0xBFFA0010)) << model << ": " << what;
            expectOptions(VI_TRUE, what);
            EXPECT_EQ(countDifferences(before, pictureOf(vi), std::string(model) + ": " + what), 0);
            const std::string description = errorDescription(vi, &code);
            EXPECT_EQ(code, refused);
            EXPECT_NE(description.find("#/attributes/"), std::string::npos) << description;
            EXPECT_EQ(description.find("could not be brought back"), std::string::npos)
                << description;
        }

        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRangeCheck, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRangeCheck, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kCache, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRecordCoercions, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(importText(vi, exported), VI_SUCCESS) << model;
        expectOptions(VI_FALSE, "import");
        EXPECT_EQ(countDifferences(before, pictureOf(vi), std::string(model) + ": import"), 0);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// The session options keep their values and set-by-user marks through an
// import, through the plug-in's export and the auxiliary library's: a
// refused one (range check refuses a poll interval) and one taken, with
// options the user never set, and with options the user set to the values
// they had.
TEST(SettingsKept, ImportsKeepTheMarksOfTheSessionOptions) {
    constexpr ViAttr kQueryStatus = 1050003;
    constexpr ViAttr kInterchangeCheck = 1050021;
    const ViAttr options[] = {kRangeCheck, kQueryStatus, kCache, kRecordCoercions,
                              kInterchangeCheck};
    const auto optionsOf = [&](ViSession vi) {
        std::string text;
        for (const ViAttr id : options) {
            ViBoolean marked = VI_FALSE;
            EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "", id, &marked), VI_SUCCESS);
            text += std::to_string(id) + "=" + std::to_string(option(vi, id)) +
                    (marked ? " set; " : " not set; ");
        }
        return text;
    };
    using Import = ViStatus (*)(ViSession, ViInt32, ViConstString);
    const std::pair<const char*, Import> imports[] = {
        {"plug-in", TarvexK47_ImportAttributeConfigurationBuffer},
        {"auxiliary library", TarvexK47_aux_ImportAttributeConfigurationBuffer}};
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        for (const bool marked : {false, true}) {
            SCOPED_TRACE(marked ? "options set by the user" : "options not set");
            for (const auto& [by, import] : imports) {
                SCOPED_TRACE(by);
                const ViSession vi = openSimulated(model);
                if (marked) {
                    for (const ViAttr id : options)
                        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", id, option(vi, id)),
                                  VI_SUCCESS);
                }
                ASSERT_EQ(apply(vi, {kTriggerLevel, "", 0.25}), VI_SUCCESS);
                const std::string before = optionsOf(vi);
                const std::string exported = exportedDocument(vi);
                const std::string refused = withLastEntry(
                    exported,
                    R"({"id": 1150100, "name": "Poll Interval", "channel": "", "value": -5})");
                EXPECT_EQ(import(vi, static_cast<ViInt32>(refused.size()), refused.c_str()),
                          static_cast<ViStatus>(0xBFFA0010));
                EXPECT_EQ(optionsOf(vi), before) << "refused";
                EXPECT_EQ(import(vi, static_cast<ViInt32>(exported.size()), exported.c_str()),
                          VI_SUCCESS);
                EXPECT_EQ(optionsOf(vi), before) << "taken";
                EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
            }
        }
    }
}

// The session options of IVI-3.2 given in the option string, in each form a
// Boolean option takes there, are the session's from the start: each reads
// back as given (every option with either value, beside neighbours of the
// other); and, for 0 and 1 in sessions opened with and without a reset, the
// document's option text says it where the text carries the option, an
// import of that document and a self calibration leave it, and a reset of
// the option goes back to it.
TEST(SettingsKept, OptionsOfTheOptionStringAreTheSessions) {
    const struct {
        const char* name;
        ViAttr id;
        bool inOptionText;
    } options[] = {
        {"RangeCheck", kRangeCheck, true},
        {"QueryInstrStatus", 1050003, false},
        {"Cache", kCache, true},
        {"RecordCoercions", kRecordCoercions, false},
        {"InterchangeCheck", 1050021, false},
    };
    const std::pair<const char*, const char*> forms[] = {
        {"0", "1"}, {"False", "True"}, {"false", "TRUE"}, {"VI_FALSE", "VI_TRUE"}};
    for (const auto& [falseForm, trueForm] : forms) {
        for (const bool firstTrue : {false, true}) {
            // A simulated session is one with Simulate on.
            std::string init = std::string("Simulate=") + trueForm;
            std::vector<ViBoolean> given;
            for (std::size_t i = 0; i < std::size(options); ++i) {
                given.push_back((i % 2 == 0) == firstTrue ? VI_TRUE : VI_FALSE);
                init +=
                    std::string(",") + options[i].name + "=" + (given[i] ? trueForm : falseForm);
            }
            init += ",DriverSetup=Model:K47";
            SCOPED_TRACE(init);
            const bool whole = std::string(falseForm) == "0";
            // Each value of each option in sessions opened with and without a reset.
            const ViBoolean reset = whole != firstTrue ? VI_TRUE : VI_FALSE;
            ViSession vi = 0;
            ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimOptionString"), VI_FALSE,
                                                reset, init.c_str(), &vi),
                      VI_SUCCESS);
            const auto expectGiven = [&](const char* when) {
                EXPECT_EQ(option(vi, 1050005), VI_TRUE) << when;
                for (std::size_t i = 0; i < std::size(options); ++i)
                    EXPECT_EQ(option(vi, options[i].id), given[i])
                        << options[i].name << " " << when;
            };
            expectGiven("read back");
            if (!whole) {
                EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
                continue;
            }

            const ViInt32 need = TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, 0, nullptr);
            ASSERT_GT(need, 0);
            std::string document(static_cast<std::size_t>(need), '\0');
            ASSERT_EQ(TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, need, document.data()),
                      VI_SUCCESS);
            document = document.c_str();
            rapidjson::Document parsed;
            parsed.Parse(document.c_str());
            ASSERT_FALSE(parsed.HasParseError());
            const std::string optionText =
                std::string(",") + parsed["session"]["optionString"].GetString() + ",";
            EXPECT_NE(optionText.find(",Simulate=1,"), std::string::npos) << optionText;
            for (std::size_t i = 0; i < std::size(options); ++i) {
                const std::string said =
                    std::string(",") + options[i].name + "=" + (given[i] ? "1" : "0") + ",";
                if (options[i].inOptionText) {
                    EXPECT_NE(optionText.find(said), std::string::npos) << optionText;
                }
            }
            expectGiven("after the export");
            ASSERT_EQ(TarvexK47_aux_ImportAttributeConfigurationBuffer(
                          vi, static_cast<ViInt32>(document.size()), document.c_str()),
                      VI_SUCCESS);
            expectGiven("after the import");
            ASSERT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 0), VI_SUCCESS);
            expectGiven("after the self calibration");
            for (std::size_t i = 0; i < std::size(options); ++i) {
                ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", options[i].id, !given[i]),
                          VI_SUCCESS);
                ASSERT_EQ(TarvexK47_ResetAttribute(vi, "", options[i].id), VI_SUCCESS);
            }
            expectGiven("after a reset of each");
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
    }
}

// A start time whose desired value cannot be read any more (the trigger type
// changed after it) does not stop another session's good document.
TEST(SettingsKept, AnUnreadableSettingDoesNotStopAGoodImport) {
    for (const char* model : kModels) {
        const ViSession other = openSimulated(model);
        ASSERT_EQ(apply(other, {kTriggerLevel, "", 0.375}), VI_SUCCESS);
        ASSERT_EQ(apply(other, {kRange, "0", 4.0}), VI_SUCCESS);
        const Picture wanted = pictureOf(other);
        const std::string document = exportedDocument(other);
        EXPECT_EQ(TarvexK47_close(other), VI_SUCCESS);

        const ViSession vi = openSimulated(model);
        ASSERT_EQ(apply(vi, {kStartTime, "", 1e-6}), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "", kTriggerType, 1), VI_SUCCESS);
        ViReal64 start = 0;
        ASSERT_LT(TarvexK47_GetAttributeWithOptionsViReal64(vi, "", kStartTime, 1, &start), 0)
            << model << ": the start time reads";
        EXPECT_EQ(importText(vi, document), VI_SUCCESS) << model;
        EXPECT_EQ(countDifferences(wanted, pictureOf(vi), std::string(model) + ": import"), 0);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

/// Every exportable slot's value as the session reads it (not the desired
/// one), as text (doubles to the bit); "" when unreadable.
Picture actualPicture(ViSession vi) {
    Picture picture;
    for (const Slot& slot : exportableSlots(vi)) {
        const char* channel = slot.channel.c_str();
        char text[64] = "";
        if (slot.type == IVI_VAL_INT32) {
            ViInt32 v = 0;
            if (TarvexK47_GetAttributeViInt32(vi, channel, slot.id, &v) >= 0)
                std::snprintf(text, sizeof text, "%d", v);
        } else if (slot.type == IVI_VAL_INT64) {
            ViInt64 v = 0;
            if (TarvexK47_GetAttributeViInt64(vi, channel, slot.id, &v) >= 0)
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
        } else if (slot.type == IVI_VAL_REAL64) {
            ViReal64 v = 0;
            if (TarvexK47_GetAttributeViReal64(vi, channel, slot.id, &v) >= 0)
                std::snprintf(text, sizeof text, "%a", v == 0 ? 0.0 : v);
        } else if (slot.type == IVI_VAL_BOOLEAN) {
            ViBoolean v = 0;
            if (TarvexK47_GetAttributeViBoolean(vi, channel, slot.id, &v) >= 0)
                std::snprintf(text, sizeof text, "%u", v);
        } else if (slot.type == IVI_VAL_STRING) {
            ViChar v[512] = "";
            if (TarvexK47_GetAttributeViString(vi, channel, slot.id, sizeof v, v) >= 0)
                std::snprintf(text, sizeof text, "\"%.60s\"", v);
        }
        picture[{slot.id, slot.channel}] = text;
    }
    return picture;
}

struct ReadResult {
    ViInt32 points = 0;
    ViReal64 xIncrement = 0;
    ViReal64 gain = 0;
    ViReal64 offset = 0;
};

/// A read of channel CHANNEL (room for 8000 samples), and the scaling of the
/// record it acquired.
ReadResult readOf(ViSession vi, const char* channel) {
    ReadResult result;
    std::vector<ViReal64> volts(8000);
    ViReal64 initialX = 0;
    EXPECT_EQ(TarvexK47_ReadWaveform(vi, channel, static_cast<ViInt32>(volts.size()), 5000,
                                     volts.data(), &result.points, &initialX, &result.xIncrement),
              VI_SUCCESS);
    std::vector<ViInt16> codes(8000);
    ViInt32 points = 0;
    ViReal64 x0 = 0, dx = 0;
    EXPECT_EQ(TarvexK47_FetchBinary16Waveform(vi, channel, 0, static_cast<ViInt32>(codes.size()),
                                              codes.data(), &points, &x0, &dx, &result.gain,
                                              &result.offset),
              VI_SUCCESS);
    EXPECT_EQ(points, result.points);
    return result;
}

// A self calibration closes and reopens the device session: afterwards every
// setting the user made is in force again, read back and acquired on.
TEST(SettingsKept, SelfCalibrationKeepsEverySetting) {
    for (const char* model : kModels) {
        const ViSession vi = openSimulated(model);
        const ReadResult defaults = readOf(vi, "0");
        ASSERT_EQ(apply(vi, {kRange, "0", 4.0}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kRange, "1", 0.4}), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kMinPoints, 2000), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kTriggerLevel, "", 0.25}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kMidRef, "", 60}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kChanMidLevel, "0", 45}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kStartTime, "", 1e-6}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kTriggerDelay, "", 2.5e-6}), VI_SUCCESS);
        // A read of channel 1 enables it: the pictures come after the reads.
        const ReadResult before0 = readOf(vi, "0");
        const ReadResult before1 = readOf(vi, "1");
        const Picture desired = pictureOf(vi);
        const Picture actual = actualPicture(vi);
        ASSERT_EQ(before0.points, 2000) << model;
        // The settings matter to the read.
        ASSERT_NE(before0.gain, defaults.gain) << model;

        ASSERT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 0), VI_SUCCESS) << model;
        EXPECT_EQ(countDifferences(desired, pictureOf(vi), std::string(model) + ": desired"), 0);
        EXPECT_EQ(countDifferences(actual, actualPicture(vi), std::string(model) + ": read back"),
                  0);
        ViReal64 range = 0;
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", kRange, &range), VI_SUCCESS);
        EXPECT_EQ(range, 4.0) << model;
        for (const auto& [channel, before] :
             {std::make_pair("0", before0), std::make_pair("1", before1)}) {
            const ReadResult after = readOf(vi, channel);
            EXPECT_EQ(after.points, before.points) << model << " channel " << channel;
            EXPECT_EQ(after.xIncrement, before.xIncrement) << model << " channel " << channel;
            EXPECT_EQ(after.gain, before.gain) << model << " channel " << channel;
            EXPECT_EQ(after.offset, before.offset) << model << " channel " << channel;
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A self calibration keeps the session options and their set-by-user marks,
// and gives the reopened device every setting under them: what range check
// off accepted (a poll interval above its range, reference level units of no
// table entry, an other channel the session lacks) is accepted again, and so
// is everything set beside it.
TEST(SettingsKept, SelfCalibrationKeepsTheSessionOptionsAndWhatTheyAccepted) {
    constexpr ViAttr kQueryStatus = 1050003;
    constexpr ViAttr kInterchangeCheck = 1050021;
    constexpr ViAttr kRefLevelUnits = 1150016; // Int32 per channel, 0 or 1 with range check
    constexpr ViAttr kOtherChannel = 1150018;  // String per channel, a channel with range check
    const ViAttr options[] = {kRangeCheck, kQueryStatus, kCache, kRecordCoercions,
                              kInterchangeCheck};
    const auto optionsOf = [&](ViSession vi) {
        std::string text;
        for (const ViAttr id : options) {
            ViBoolean marked = VI_FALSE;
            EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "", id, &marked), VI_SUCCESS);
            text += std::to_string(id) + "=" + std::to_string(option(vi, id)) +
                    (marked ? " set; " : " not set; ");
        }
        return text;
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        ViSession vi = 0;
        const std::string init = std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimKeptOptions"), VI_FALSE,
                                            VI_FALSE, init.c_str(), &vi),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRangeCheck, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kCache, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRecordCoercions, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kQueryStatus, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kMidRef, "", 60}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kRange, "0", 2.0}), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kMinPoints, 2000), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "", kPollInterval, 40000), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "1", kRefLevelUnits, 7), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "1", kOtherChannel, "2"), VI_SUCCESS);
        const ReadResult before = readOf(vi, "0");
        const std::string optionsBefore = optionsOf(vi);
        const Picture desired = pictureOf(vi);
        const Picture actual = actualPicture(vi);
        ASSERT_EQ(before.points, 2000);

        ViStatus code = 0;
        EXPECT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 0), VI_SUCCESS)
            << errorDescription(vi, &code);
        EXPECT_EQ(optionsOf(vi), optionsBefore);
        EXPECT_EQ(countDifferences(desired, pictureOf(vi), std::string(model) + ": desired"), 0);
        EXPECT_EQ(countDifferences(actual, actualPicture(vi), std::string(model) + ": read back"),
                  0);
        const ReadResult after = readOf(vi, "0");
        EXPECT_EQ(after.points, before.points);
        EXPECT_EQ(after.xIncrement, before.xIncrement);
        EXPECT_EQ(after.gain, before.gain);
        EXPECT_EQ(after.offset, before.offset);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A poll interval set while range check was off, then range check turned
// on again: the self calibration gives the reopened device every setting as
// the session held it, and range check goes back on with its mark.
TEST(SettingsKept, SelfCalibrationKeepsWhatRangeCheckOffAcceptedAfterItWasOnAgain) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        ViSession vi = 0;
        const std::string init = std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimKeptRangeCheck"), VI_FALSE,
                                            VI_FALSE, init.c_str(), &vi),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRangeCheck, VI_FALSE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "", kPollInterval, 40000), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", kRangeCheck, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kRange, "0", 2.0}), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kMinPoints, 2000), VI_SUCCESS);
        const ReadResult before = readOf(vi, "0");
        const Picture desired = pictureOf(vi);
        ASSERT_EQ(before.points, 2000);

        ViStatus code = 0;
        EXPECT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 0), VI_SUCCESS) << errorDescription(vi, &code);
        EXPECT_EQ(countDifferences(desired, pictureOf(vi), std::string(model) + ": desired"), 0);
        ViBoolean marked = VI_FALSE;
        EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "", kRangeCheck, &marked), VI_SUCCESS);
        EXPECT_EQ(marked, VI_TRUE);
        EXPECT_EQ(option(vi, kRangeCheck), VI_TRUE);
        ViInt32 poll = 0;
        EXPECT_EQ(TarvexK47_GetAttributeWithOptionsViInt32(vi, "", kPollInterval, 1, &poll),
                  VI_SUCCESS);
        EXPECT_EQ(poll, 40000);
        const ReadResult after = readOf(vi, "0");
        EXPECT_EQ(after.points, before.points);
        EXPECT_EQ(after.gain, before.gain);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// When the import still refuses a kept setting (the engine refuses its write
// once, by injection), the settings are written back one by one: every one
// is in force again, and the refusal names the entry.
TEST(SettingsKept, SelfCalibrationWritesBackTheSettingsAnImportRefused) {
    constexpr const char* kWrite = "Ivi_SetAttributeViInt32";
    constexpr ViStatus kRefused = static_cast<ViStatus>(0xBFFA0010);
    const auto configure = [](ViSession vi) {
        ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "", kPollInterval, 4000), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kRange, "0", 2.0}), VI_SUCCESS);
        ASSERT_EQ(apply(vi, {kTriggerLevel, "", 0.25}), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kMinPoints, 2000), VI_SUCCESS);
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        // Where the import writes the poll interval, among the writes of its type.
        const ViSession learn = openSimulated(model);
        configure(learn);
        ivi_standin_clearLog();
        ASSERT_EQ(TarvexK47_CalSelfCalibrate(learn, "", 0), VI_SUCCESS);
        int before = -1;
        int writes = 0;
        const std::string pollWrite = ", 1150100, 0x1, 4000)";
        for (std::size_t i = 0; i < ivi_standin_logSize() && before < 0; ++i) {
            const std::string line = ivi_standin_logLine(i);
            if (line.rfind(std::string(kWrite) + "(", 0) != 0)
                continue;
            if (line.find(pollWrite) != std::string::npos)
                before = writes;
            ++writes;
        }
        EXPECT_EQ(TarvexK47_close(learn), VI_SUCCESS);
        ASSERT_GE(before, 0);

        const ViSession vi = openSimulated(model);
        configure(vi);
        const Picture desired = pictureOf(vi);
        ivi_standin_inject(kWrite, kRefused, before, 1);
        EXPECT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 0), kRefused);
        ivi_standin_inject(kWrite, VI_SUCCESS, 0, 0);
        ViStatus code = 0;
        const std::string description = errorDescription(vi, &code);
        EXPECT_EQ(code, kRefused);
        EXPECT_NE(description.find("#/attributes/"), std::string::npos) << description;
        EXPECT_EQ(countDifferences(desired, pictureOf(vi), std::string(model) + ": desired"), 0);
        EXPECT_EQ(readOf(vi, "0").points, 2000);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A document larger than an import reads (16 MiB) is not exported: the buffer
// export and the file export refuse it with the import's code, naming its
// size, and an existing file stays as it was.
TEST(SettingsKept, ADocumentAnImportWouldRefuseIsNotExported) {
    const ViSession vi = openSimulated("K47");
    ASSERT_EQ(apply(vi, {kTriggerLevel, "", 0.5}), VI_SUCCESS);
    const std::string path = ::testing::TempDir() + "qvaux-large-" + std::to_string(::getpid());
    ASSERT_EQ(TarvexK47_ExportAttributeConfigurationFile(vi, path.c_str()), VI_SUCCESS);
    std::string before;
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            before.append(chunk, n);
        std::fclose(file);
    }

    const std::string huge((std::size_t{16} << 20) + 100, 'x');
    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "", kTriggerSource, huge.c_str()), VI_SUCCESS);
    const ViStatus corrupt = static_cast<ViStatus>(0xBFFA87B6);
    EXPECT_EQ(TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, nullptr), corrupt);
    ViStatus code = 0;
    const std::string description = errorDescription(vi, &code);
    EXPECT_EQ(code, corrupt);
    EXPECT_NE(description.find(std::to_string(std::size_t{16} << 20)), std::string::npos)
        << description.substr(0, 400);
    EXPECT_EQ(TarvexK47_ExportAttributeConfigurationFile(vi, path.c_str()), corrupt);
    EXPECT_EQ(TarvexK47_SaveAttributes(vi), corrupt);
    std::string after;
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            after.append(chunk, n);
        std::fclose(file);
    }
    EXPECT_EQ(after, before);

    // A source that fits: exported and imported again.
    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "", kTriggerSource, "VAL_IMMEDIATE"), VI_SUCCESS);
    const Picture wanted = pictureOf(vi);
    ASSERT_EQ(TarvexK47_ExportAttributeConfigurationFile(vi, path.c_str()), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_ImportAttributeConfigurationFile(vi, path.c_str()), VI_SUCCESS);
    EXPECT_EQ(countDifferences(wanted, pictureOf(vi), "file import"), 0);
    std::remove(path.c_str());
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// The measurement fetches of one record leave the fetch record number and
// the number of records set, unmarked: the document is the one exported
// before them. Set by the user, the two are exported, and a document holding
// them imports the same values and marks.
TEST(SettingsKept, MeasurementFetchesAddNothingToTheDocument) {
    constexpr ViAttr kRecordNumber = 1150079; // Int64
    constexpr ViAttr kNumRecords = 1150080;   // Int64
    constexpr ViInt32 kVoltageMax = 6;
    const auto fetchSettings = [&](ViSession vi) {
        std::string text;
        for (const ViAttr id : {kRecordNumber, kNumRecords}) {
            ViInt64 value = 0;
            ViBoolean marked = VI_TRUE;
            EXPECT_EQ(TarvexK47_GetAttributeViInt64(vi, "", id, &value), VI_SUCCESS);
            EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "", id, &marked), VI_SUCCESS);
            text += std::to_string(value) + (marked ? " set; " : " not set; ");
        }
        return text;
    };
    const auto measure = [](ViSession vi) {
        ViReal64 result = 0.0, mean = 0.0, stdev = 0.0, least = 0.0, most = 0.0;
        ViInt32 count = 0, actual = 0;
        std::vector<ViReal64> buffer(2048);
        ViReal64 x0 = 0.0, dx = 0.0;
        EXPECT_EQ(TarvexK47_FetchMultiWaveformMeasurement(vi, "0", 1, kVoltageMax, &result),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_FetchWaveformMeasurementStats(vi, "0", 1, kVoltageMax, &result, &mean,
                                                          &stdev, &least, &most, &count),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_FetchWaveformMeasurementArray(vi, "0", 1, 4000, 2048, buffer.data(),
                                                          &actual, &x0, &dx),
                  VI_SUCCESS);
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = openSimulated(model);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1e8, 1000, 50.0, 2, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        const std::string before = attributesOf(exportedDocument(vi));
        measure(vi);
        EXPECT_EQ(fetchSettings(vi), "1 not set; 1 not set; ");
        EXPECT_EQ(attributesOf(exportedDocument(vi)), before);

        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kRecordNumber, 1), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kNumRecords, 1), VI_SUCCESS);
        const std::string document = exportedDocument(vi);
        const std::string documentAttributes = attributesOf(document);
        EXPECT_NE(documentAttributes, before);
        measure(vi);
        EXPECT_EQ(attributesOf(exportedDocument(vi)), documentAttributes);
        ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
        ASSERT_EQ(fetchSettings(vi), "0 not set; -1 not set; ");
        EXPECT_EQ(importText(vi, document), VI_SUCCESS);
        EXPECT_EQ(fetchSettings(vi), "1 set; 1 set; ");
        EXPECT_EQ(attributesOf(exportedDocument(vi)), documentAttributes);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
