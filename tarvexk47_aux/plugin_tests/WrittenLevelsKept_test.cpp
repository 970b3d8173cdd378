// Simulated sessions where a session-wide reference level (whose setting
// writes every channel's level) is set and a channel's level is then reset or
// set on its own: every way the configuration goes out and comes back (save
// and restore of either library, an export imported into the same session or
// a fresh one) leaves each attribute its value and set-by-user mark, and the
// next acquisition measures what it measured before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SessionPicture.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"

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

/// Rise and fall time of each channel in a new acquisition; a refusal as its
/// status in place of the value.
std::vector<double> measurements(ViSession vi) {
    std::vector<double> out;
    for (const char* channel : {"0", "1"}) {
        for (const ViInt32 function : {TARVEXK47_VAL_RISE_TIME, TARVEXK47_VAL_FALL_TIME}) {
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

} // namespace
} // namespace writtenlevelskept
