// Simulated sessions where a session-wide reference level (whose setting
// writes every channel's level) is set and a channel's level is then reset or
// set on its own: every way the configuration goes out and comes back (save
// and restore of either library, an export imported into the same session or
// a fresh one) leaves each attribute its value and set-by-user mark, and the
// next acquisition measures what it measured before.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SessionPicture.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "helpers/Sanitizers.h"
#include "ivi_standin.h"

namespace writtenlevelskept {
namespace {

using session_picture::countDifferences;
using session_picture::exportedDocument;
using session_picture::Picture;
using session_picture::pictureOf;

constexpr ViAttr kStartTime = 1250109;     // Real64, writes the delay and the position
constexpr ViAttr kTriggerDelay = 1250015;  // Real64
constexpr ViAttr kRefPosition = 1250011;   // Real64
constexpr ViAttr kLowRef = 1250608;        // Real64, writes each channel's low level
constexpr ViAttr kMidRef = 1250609;        // Real64, writes each channel's mid level
constexpr ViAttr kHighRef = 1250607;       // Real64, writes each channel's high level
constexpr ViAttr kChanLowLevel = 1150038;  // Real64 per channel
constexpr ViAttr kChanMidLevel = 1150039;  // Real64 per channel
constexpr ViAttr kChanHighLevel = 1150040; // Real64 per channel
constexpr ViAttr kUseSpecInitialX = 1150067; // Boolean, written by the start time

const char* const kModels[] = {"K47", "K48", "K49"};

ViSession openSimulated(const char* model) {
    ViSession vi = 0;
    const std::string options = std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimWrittenLevels"), VI_FALSE,
                                        VI_TRUE, options.c_str(), &vi),
              VI_SUCCESS);
    return vi;
}

ViStatus importText(ViSession vi, const std::string& text) {
    return TarvexK47_ImportAttributeConfigurationBuffer(vi, static_cast<ViInt32>(text.size()),
                                                        text.c_str());
}

/// A session's configuration gone out and back by one road; the session that
/// holds it afterwards (VI itself, or a fresh one VI was closed for).
struct RoundTrip {
    const char* name;
    std::function<ViSession(ViSession, const char* model)> run;
};

const RoundTrip kRoundTrips[] = {
    {"save and restore",
     [](ViSession vi, const char*) {
         EXPECT_EQ(TarvexK47_SaveAttributes(vi), VI_SUCCESS);
         EXPECT_EQ(TarvexK47_RestoreAttributes(vi), VI_SUCCESS);
         return vi;
     }},
    {"auxiliary save and restore",
     [](ViSession vi, const char*) {
         EXPECT_EQ(TarvexK47_aux_SaveAttributes(vi), VI_SUCCESS);
         EXPECT_EQ(TarvexK47_aux_RestoreAttributes(vi), VI_SUCCESS);
         return vi;
     }},
    {"export imported into the same session",
     [](ViSession vi, const char*) {
         EXPECT_EQ(importText(vi, exportedDocument(vi)), VI_SUCCESS);
         return vi;
     }},
    {"export imported into a fresh session",
     [](ViSession vi, const char* model) {
         const std::string document = exportedDocument(vi);
         EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
         const ViSession fresh = openSimulated(model);
         EXPECT_EQ(importText(fresh, document), VI_SUCCESS);
         return fresh;
     }},
};

/// Rise and fall time (low and high levels) and positive width (mid level) of
/// each channel in a new acquisition; a refusal as its status in place of the
/// value.
std::vector<double> measurements(ViSession vi) {
    std::vector<double> out;
    for (const char* channel : {"0", "1"}) {
        for (const ViInt32 function :
             {TARVEXK47_VAL_RISE_TIME, TARVEXK47_VAL_FALL_TIME, TARVEXK47_VAL_WIDTH_POS}) {
            ViReal64 value = 0;
            const ViStatus status =
                TarvexK47_ReadWaveformMeasurement(vi, channel, function, 5000, &value);
            out.push_back(status < 0 ? static_cast<double>(status) : value);
            TarvexK47_ClearError(vi);
        }
    }
    return out;
}

/// The same measurements, to within 2 %: where the trigger falls between two
/// samples moves a crossing by up to a sample each acquisition (0.6 % of a
/// rise time here); a level of 70 % for 90 % moves it by 28 %.
int countMeasurementDifferences(const std::vector<double>& before,
                                const std::vector<double>& after, const std::string& what) {
    int changed = 0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (std::abs(after[i] - before[i]) > 0.02 * std::abs(before[i])) {
            ADD_FAILURE() << what << ": measurement " << i << " was " << before[i] << ", is "
                          << after[i];
            ++changed;
        }
    }
    return changed + (before.size() == after.size() ? 0 : 1);
}

ViReal64 realOf(ViSession vi, const char* channel, ViAttr id) {
    ViReal64 value = -1;
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, channel, id, &value), VI_SUCCESS);
    return value;
}

bool markOf(ViSession vi, const char* channel, ViAttr id) {
    ViBoolean set = VI_FALSE;
    EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, channel, id, &set), VI_SUCCESS);
    return set != VI_FALSE;
}

// A session-wide level set, then channel 0's own level reset to its default:
// after each round trip channel 0 holds the default again, not set by the
// user, and channel 1 the session-wide value, set; each channel measures as
// before.
TEST(WrittenLevelsKept, AChannelLevelResetAfterTheSessionWideLevelStaysReset) {
    const struct {
        ViAttr sessionWide;
        ViAttr channelLevel;
        ViReal64 value;
        ViReal64 reset; // the channel level's default
    } levels[] = {{kHighRef, kChanHighLevel, 70.0, 90.0}, {kLowRef, kChanLowLevel, 30.0, 10.0}};
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        for (const auto& level : levels) {
            SCOPED_TRACE(level.sessionWide);
            for (const RoundTrip& trip : kRoundTrips) {
                SCOPED_TRACE(trip.name);
                ViSession vi = openSimulated(model);
                ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", level.sessionWide, level.value),
                          VI_SUCCESS);
                ASSERT_EQ(TarvexK47_ResetAttribute(vi, "0", level.channelLevel), VI_SUCCESS);
                ASSERT_EQ(realOf(vi, "0", level.channelLevel), level.reset);
                ASSERT_FALSE(markOf(vi, "0", level.channelLevel));
                // A measurement writes the channel settings it acquires with.
                const std::vector<double> measured = measurements(vi);
                const Picture before = pictureOf(vi);

                vi = trip.run(vi, model);
                EXPECT_EQ(realOf(vi, "0", level.channelLevel), level.reset);
                EXPECT_FALSE(markOf(vi, "0", level.channelLevel));
                EXPECT_EQ(realOf(vi, "1", level.channelLevel), level.value);
                EXPECT_EQ(countMeasurementDifferences(measured, measurements(vi), trip.name), 0);
                EXPECT_EQ(countDifferences(before, pictureOf(vi), trip.name), 0);
                EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
            }
        }
    }
}

// A reset of every attribute refused part way, at each engine call it makes
// of the kind, leaves a state of its own (a channel level reset and the
// session-wide level not yet, or the reverse): its export imported into a
// fresh session gives it back, and the same measurements.
TEST(WrittenLevelsKept, AHalfDoneResetOfEveryAttributeComesBackThroughAFreshSession) {
    constexpr ViStatus kRefusal = static_cast<ViStatus>(0xBFFA0010);
    const RoundTrip& fresh = kRoundTrips[std::size(kRoundTrips) - 1];
    int halfDone = 0;
    for (const char* function : {"Ivi_ResetAttribute", "Ivi_SetAttributeViReal64"}) {
        SCOPED_TRACE(function);
        for (int skip = 0; skip < 1000; ++skip) {
            SCOPED_TRACE(skip);
            ViSession vi = openSimulated("K47");
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kHighRef, 70.0), VI_SUCCESS);
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "1", kChanHighLevel, 80.0), VI_SUCCESS);
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kLowRef, 30.0), VI_SUCCESS);
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", kChanLowLevel, 20.0), VI_SUCCESS);
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kMidRef, 60.0), VI_SUCCESS);
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kStartTime, -2e-6), VI_SUCCESS);
            ivi_standin_inject(function, kRefusal, skip, 1);
            const ViStatus reset = TarvexK47_ResetAllAttributes(vi);
            ivi_standin_inject(function, VI_SUCCESS, 0, 0);
            TarvexK47_ClearError(vi);
            const std::vector<double> measured = measurements(vi);
            const Picture before = pictureOf(vi);
            vi = fresh.run(vi, "K47");
            EXPECT_EQ(countMeasurementDifferences(measured, measurements(vi), fresh.name), 0);
            EXPECT_EQ(countDifferences(before, pictureOf(vi), fresh.name), 0);
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
            if (reset >= 0 || HasFailure())
                break;
            ++halfDone;
        }
    }
    // Some of the resets were refused part way.
    EXPECT_GT(halfDone, 0);
}

/// One step of a random sequence: a set or a reset, its text for the trace.
struct Step {
    std::string text;
    std::function<ViStatus(ViSession)> call;
};

/// A random set or reset of an attribute that writes others or of one they
/// write, session-wide, on a channel or on a channel list.
Step randomStep(std::mt19937& random) {
    const auto pick = [&](auto&& list) { return list[random() % std::size(list)]; };
    const struct {
        ViAttr sessionWide;
        ViAttr channel;
        ViReal64 values[4];
    } levels[] = {{kLowRef, kChanLowLevel, {5, 10, 20, 30}},
                  {kMidRef, kChanMidLevel, {40, 50, 55, 60}},
                  {kHighRef, kChanHighLevel, {70, 80, 90, 95}}};
    const char* const channels[] = {"0", "1", "0,1", ""};
    const auto& level = pick(levels);
    const ViReal64 value = pick(level.values);
    const char* channel = pick(channels);
    switch (random() % 8) {
    case 0:
        return {"set " + std::to_string(level.sessionWide) + "=" + std::to_string(value),
                [=](ViSession vi) {
                    return TarvexK47_SetAttributeViReal64(vi, "", level.sessionWide, value);
                }};
    case 1:
        return {"reset " + std::to_string(level.sessionWide), [=](ViSession vi) {
                    return TarvexK47_ResetAttribute(vi, "", level.sessionWide);
                }};
    case 2:
    case 3:
        return {"set " + std::to_string(level.channel) + "[" + channel +
                    "]=" + std::to_string(value),
                [=](ViSession vi) {
                    return TarvexK47_SetAttributeViReal64(vi, channel, level.channel, value);
                }};
    case 4:
    case 5:
        return {"reset " + std::to_string(level.channel) + "[" + channel + "]",
                [=](ViSession vi) { return TarvexK47_ResetAttribute(vi, channel, level.channel); }};
    case 6: {
        const ViReal64 start = pick(std::array<ViReal64, 3>{1e-6, -2e-6, 0.0});
        if (random() % 3 == 0)
            return {"reset start time",
                    [](ViSession vi) { return TarvexK47_ResetAttribute(vi, "", kStartTime); }};
        return {"set start time=" + std::to_string(start), [=](ViSession vi) {
                    return TarvexK47_SetAttributeViReal64(vi, "", kStartTime, start);
                }};
    }
    default: {
        const ViAttr written = pick(std::array<ViAttr, 3>{kTriggerDelay, kRefPosition,
                                                          kUseSpecInitialX});
        if (random() % 2 == 0)
            return {"reset " + std::to_string(written),
                    [=](ViSession vi) { return TarvexK47_ResetAttribute(vi, "", written); }};
        if (written == kUseSpecInitialX)
            return {"set initial-X switch off", [](ViSession vi) {
                        return TarvexK47_SetAttributeViBoolean(vi, "", kUseSpecInitialX, VI_FALSE);
                    }};
        const ViReal64 v = written == kTriggerDelay ? 2.5e-6 : 30.0;
        return {"set " + std::to_string(written) + "=" + std::to_string(v),
                [=](ViSession vi) { return TarvexK47_SetAttributeViReal64(vi, "", written, v); }};
    }
    }
}

int environmentCount(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Random sequences of sets and resets of the attributes that write others
// and of those they write, each followed by every round trip: each attribute
// reads back its value and mark, the next acquisition measures the same.
// QV_COUPLED_SEQUENCES sequences (default 24, 12 under a sanitizer), from
// seed QV_COUPLED_SEED.
TEST(WrittenLevelsKept, RandomCoupledSequencesComeBackThroughEveryRoundTrip) {
    const int sequences = environmentCount("QV_COUPLED_SEQUENCES", qvtest::rounds(24, 12));
    const auto seed = static_cast<std::uint32_t>(environmentCount("QV_COUPLED_SEED", 1217));
    std::mt19937 random(seed);
    int differences = 0;
    int taken = 0;
    int refused = 0;
    ViSession vi = 0;
    for (int sequence = 0; sequence < sequences; ++sequence) {
        const char* model = kModels[sequence % std::size(kModels)];
        if (vi != 0) {
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
        vi = openSimulated(model);
        std::string what = "seed " + std::to_string(seed) + " sequence " +
                           std::to_string(sequence) + " " + model + ":";
        const int steps = 2 + static_cast<int>(random() % 7);
        for (int i = 0; i < steps; ++i) {
            const Step step = randomStep(random);
            // A refused step is no step of the sequence (and leaves all as it was).
            if (step.call(vi) < 0) {
                ++refused;
                TarvexK47_ClearError(vi);
                continue;
            }
            ++taken;
            what += " " + step.text + ";";
        }
        for (const RoundTrip& trip : kRoundTrips) {
            const std::vector<double> measured = measurements(vi);
            const Picture before = pictureOf(vi);
            vi = trip.run(vi, model);
            const std::string where = what + " " + trip.name;
            differences += countMeasurementDifferences(measured, measurements(vi), where);
            differences += countDifferences(before, pictureOf(vi), where);
        }
        if (differences != 0)
            break;
    }
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_EQ(differences, 0);
    std::printf("coupled sequences: %d from seed %u, %d steps taken, %d refused, %d differences\n",
                sequences, seed, taken, refused, differences);
}

} // namespace
} // namespace writtenlevelskept
