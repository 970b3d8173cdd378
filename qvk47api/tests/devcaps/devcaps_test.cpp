/*
 * Checks the capability values of the three device models and the lookups built on them. A
 * parameterised test creates each model through the factory and compares it with a table of model
 * values and with the values common to the family. Further tests feed the range, gain, attenuation
 * and offset lookups with values just inside and just outside their tolerance. The rest cover
 * product names, bitfile paths and the errors for unknown identifiers, which arrive either as a
 * thrown payload or in a status object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "devcaps/GarnelConstants.h"
#include "devcaps/GarnelDevCapsFactory.h"
#include "devcaps/GarnelModelDevCaps.h"
#include "devcaps/approximatelyEqual.h"
#include "devcaps/getBitfilePath.h"
#include "helpers/PayloadJson.h"
#include "helpers/RelocatedDataRoot.h"

namespace {

using qvK47API::DevCapsInterface;
using qvsdo::CableSenseMode;
using qvsdo::ClockingTerminal;
using qvsdo::TriggerCoupling;

constexpr std::int32_t kK47 = 0x7C47;
constexpr std::int32_t kK48 = 0x7C48;
constexpr std::int32_t kK49 = 0x7C49;

const std::vector<double> kOneMegaOhmRanges{0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10, 20, 40};
// The same list without 20 and 40 V.
const std::vector<double> kFiftyOhmRanges{0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10};

// The values that differ between the models.
struct Model {
    const char* name;
    std::int32_t productId;
    // Tells whether an object has the model's concrete class; filled from the template below.
    bool (*isModel)(const DevCapsInterface&);
    std::vector<double> allowedBandwidths;
    double defaultBandwidth;
    double maximumBandwidth;
    double onboardSampleClockRate;
    double defaultFpgaClockRate;
    double maximumRisRate;
    double maximumRealTimeSampleRate;
    double sampleClockPeriod;
    std::uint32_t sampleClockToFpgaClockRatio;
    bool hasEqualizationFilter;
    double ioConnectorAnalogDelay;
    std::uint32_t minimumReferenceToReferenceHoldoff;
};

// Casting a pointer gives null for another class, where casting a reference would throw.
template <class T> bool is(const DevCapsInterface& caps) {
    return dynamic_cast<const T*>(&caps) != nullptr;
}

// K48 and K49 differ only in their bandwidths and analog delay. The names become part of the test
// names, so they must be unique and made of letters, digits or underscores.
const Model kModels[] = {
    {"K47",
     kK47,
     is<qvK47API::PXIeK47DevCaps>,
     {20e6, 100e6},
     100e6,
     100e6,
     500e6,
     125e6,
     1e9,
     500e6,
     2e-9,
     4,
     false,
     -9.2304328e-08,
     41},
    {"K48",
     kK48,
     is<qvK47API::PXIeK48DevCaps>,
     {20e6, 350e6},
     350e6,
     350e6,
     1.5e9,
     187.5e6,
     3e9,
     1.5e9,
     6.666666666666666e-10,
     8,
     true,
     -1.033200015e-07,
     67},
    {"K49",
     kK49,
     is<qvK47API::PXIeK49DevCaps>,
     {20e6, 350e6, 500e6},
     500e6,
     500e6,
     1.5e9,
     187.5e6,
     3e9,
     1.5e9,
     6.666666666666666e-10,
     8,
     true,
     -1.037069244e-07,
     67},
};

class ModelCapabilities : public ::testing::TestWithParam<Model> {};

TEST_P(ModelCapabilities, FactoryBuildsTheModelWithItsOwnAndTheFamilyValues) {
    const Model& m = GetParam();
    const std::shared_ptr<DevCapsInterface> caps = qvK47API::createDevCaps(m.productId);
    // Stops the test on a null pointer, which the lines below would dereference.
    ASSERT_TRUE(caps);
    EXPECT_TRUE(m.isModel(*caps));

    EXPECT_EQ(caps->getAllowedBandwidths(), m.allowedBandwidths);
    EXPECT_EQ(caps->getDefaultBandwidth(), m.defaultBandwidth);
    EXPECT_EQ(caps->getMaximumBandwidth(), m.maximumBandwidth);
    EXPECT_EQ(caps->getOnboardSampleClockRate(), m.onboardSampleClockRate);
    EXPECT_EQ(caps->getDefaultFpgaClockRate(), m.defaultFpgaClockRate);
    EXPECT_EQ(caps->getMaximumRisRate(), m.maximumRisRate);
    EXPECT_EQ(caps->getMaximumRealTimeSampleRate(), m.maximumRealTimeSampleRate);
    EXPECT_EQ(caps->getSampleClockPeriod(), m.sampleClockPeriod);
    EXPECT_EQ(caps->getSampleClockToFpgaClockRatio(), m.sampleClockToFpgaClockRatio);
    EXPECT_EQ(caps->hasEqualizationFilter(), m.hasEqualizationFilter);
    EXPECT_EQ(caps->getIoConnectorAnalogDelay(), m.ioConnectorAnalogDelay);
    EXPECT_EQ(caps->getMinimumReferenceToReferenceHoldoff(), m.minimumReferenceToReferenceHoldoff);
    // The relations the stored values satisfy, computed independently.
    EXPECT_EQ(caps->getSampleClockPeriod(), 1.0 / caps->getOnboardSampleClockRate());
    // For K47 this is 500e6 / 4 = 125e6, for the other two 1.5e9 / 8 = 187.5e6. The comparisons
    // are exact, so a new table entry must be the very double the division gives.
    EXPECT_EQ(caps->getDefaultFpgaClockRate(),
              caps->getOnboardSampleClockRate() / caps->getSampleClockToFpgaClockRatio());
    EXPECT_EQ(caps->getMaximumRisRate(), 2 * caps->getMaximumRealTimeSampleRate());

    // From here on the expected values are the same for every model.
    EXPECT_EQ(caps->getNumberOfChannels(), 2u);
    EXPECT_EQ(caps->getAdcResolutionInBits(), 8u);
    EXPECT_EQ(caps->getDatapathResolutionInBits(), 18u);
    EXPECT_EQ(caps->getAllowedTriggerCouplings(),
              (std::vector<TriggerCoupling>{TriggerCoupling::Dc, TriggerCoupling::HfReject,
                                            TriggerCoupling::LfReject}));
    EXPECT_EQ(caps->getReservedCapability(), 1u);
    EXPECT_EQ(caps->getAllowedInputImpedances(), (std::vector<double>{50, 1000000}));
    EXPECT_EQ(caps->getDefaultInputImpedance(), 1000000.0);
    EXPECT_EQ(caps->getDefaultVerticalRange(), 40.0);
    EXPECT_EQ(caps->getOnboardMemorySize(), 536870912u);
    EXPECT_EQ(caps->getSampleClockAdjustmentClockRate(), 3e9);
    // Both limits are zero, in line with the sample clock sources below, which offer no external
    // terminal.
    EXPECT_EQ(caps->getMaximumExternalSampleClockRate(), 0.0);
    EXPECT_EQ(caps->getMinimumExternalSampleClockRate(), 0.0);
    EXPECT_EQ(
        caps->getAllowedReferenceClockSources(),
        (std::vector<ClockingTerminal>{ClockingTerminal::NoSource, ClockingTerminal::PxiClk}));
    EXPECT_EQ(caps->getAllowedReferenceClockDestinations(),
              std::vector<ClockingTerminal>{ClockingTerminal::NoSource});
    EXPECT_EQ(caps->getAllowedSampleClockSources(),
              (std::vector<ClockingTerminal>{ClockingTerminal::NoSource,
                                             ClockingTerminal::InternalTimebase}));
    EXPECT_EQ(caps->getAllowedSampleClockDestinations(),
              std::vector<ClockingTerminal>{ClockingTerminal::NoSource});
    EXPECT_EQ(caps->getAllowedCableSenseModes(),
              (std::vector<CableSenseMode>{CableSenseMode::Disabled, CableSenseMode::OnDemand}));
    EXPECT_EQ(caps->getTriggerInterpolatorRearmTime(), 40u);
    EXPECT_EQ(caps->getAnalogDelayForBandwidth(), 0.0);
    EXPECT_EQ(caps->getLastPretriggerSampleToReadyForReferenceTime(), 5u);
    EXPECT_EQ(caps->getDeadTimeBetweenRecords(), 18u);
    EXPECT_EQ(caps->getMinimumStartToReferenceHoldoff(), 0.0);
    // The codes span the full 16 bits.
    EXPECT_EQ(caps->getMaximumOffsetDacCode(), 0xFFFF);
    EXPECT_EQ(caps->getMinimumOffsetDacCode(), 0);
    EXPECT_EQ(caps->getDefaultTriggerHysteresisFraction(), 0.025);
    EXPECT_EQ(caps->getMaximumNumberOfRecords(), 100000u);
    EXPECT_EQ(caps->getAllowedVerticalRanges(1000000), kOneMegaOhmRanges);
    EXPECT_EQ(caps->getAllowedVerticalRanges(50), kFiftyOhmRanges);
}

INSTANTIATE_TEST_SUITE_P(Family, ModelCapabilities, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives each test its own K47 object; the lookups are tried on this model only.
class CapabilityLookups : public ::testing::Test {
protected:
    std::shared_ptr<DevCapsInterface> caps = qvK47API::createDevCaps(kK47);
};

TEST_F(CapabilityLookups, VerticalRangeIndexIsTheTablePositionAndNineForTheRest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Index 9 is also the position of the 40 V range, so a result of 9 does not tell a match with
    // 40 V from a range that is not in the table.
    for (std::uint32_t i = 0; i < kOneMegaOhmRanges.size(); ++i) {
        EXPECT_EQ(caps->getVerticalRangeIndex(kOneMegaOhmRanges[i]), i) << kOneMegaOhmRanges[i];
    }
    // 0.040000005 is 5e-9 away from 0.04 and still matches, while 0.0399999 is 1e-7 away and falls
    // through to 9. NaN matches nothing and ends there too.
    const struct {
        double range;
        std::uint32_t index;
    } cases[] = {{0.040000005, 0}, {0.0399999, 9}, {19.999999995, 8}, {3, 9},
                 {0, 9},           {1e9, 9},       {nan, 9}};
    for (const auto& c : cases) {
        EXPECT_EQ(caps->getVerticalRangeIndex(c.range), c.index) << c.range;
    }
}

TEST_F(CapabilityLookups, FrontEndGainAndAttenuationCodes) {
    // Attenuation goes by thresholds: 0 up to 0.4 V, 1 up to 4 V, 2 above. Gain needs a match with
    // a listed range and is 3 otherwise, the code 0.04 V has as well. So 0.41 V gives gain 3 with
    // attenuation 1, and 5 V gives gain 3 with attenuation 2. Ranges within the tolerance of a
    // limit, such as 4.000000005, count as the limit.
    const struct {
        double range;
        std::uint32_t gain;
        std::uint32_t attenuation;
    } cases[] = {
        {0.04, 3, 0}, {0.1, 2, 0},         {0.2, 1, 0},       {0.4, 0, 0},
        {1, 2, 1},    {2, 1, 1},           {4, 0, 1},         {10, 2, 2},
        {20, 1, 2},   {40, 0, 2},          {5, 3, 2},         {0.4000000099, 0, 0},
        {0.41, 3, 1}, {4.000000005, 0, 1}, {4.0000001, 3, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caps->getFrontEndGainCode(c.range), c.gain) << c.range;
        EXPECT_EQ(caps->getFrontEndAttenuationCode(c.range), c.attenuation) << c.range;
    }
}

TEST_F(CapabilityLookups, MaximumOffsetByRangeAndImpedance) {
    // At 50 ohm only the 10 V range is limited to 2; others give 5, even 40 V, which is not on the
    // 50 ohm list. At 1 megohm the limit grows in steps: 5 up to 0.4 V, 20 up to 4 V, 100 up to 40
    // V. A larger range or an impedance that is neither of the two gives 0 instead of an error.
    const struct {
        double range;
        double impedance;
        double maximum;
    } cases[] = {
        {10, 50, 2},
        {4, 50, 5},
        {10.000000005, 50, 2},
        {40, 50, 5},
        {10, 50.000000005, 2},
        {0.4, 1000000, 5},
        {0.4000000099, 1e6, 5},
        {1, 1000000, 20},
        {4, 1000000, 20},
        {10, 1000000, 100},
        {40, 1000000, 100},
        {40.5, 1000000, 0},
        {1, 75, 0},
        {10, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caps->getMaximumOffset(c.range, c.impedance), c.maximum)
            << c.range << " V at " << c.impedance << " ohm";
    }
}

TEST_F(CapabilityLookups, FiftyOhmRangesOnlyForFiftyOhm) {
    // The impedance is matched with a tolerance: 5e-9 off still counts as 50 ohm, 1e-7 off does
    // not. Whatever does not match, NaN included, gets the longer list and no error.
    EXPECT_EQ(caps->getAllowedVerticalRanges(50.000000005), kFiftyOhmRanges);
    EXPECT_EQ(caps->getAllowedVerticalRanges(75), kOneMegaOhmRanges);
    EXPECT_EQ(caps->getAllowedVerticalRanges(50.0000001), kOneMegaOhmRanges);
    EXPECT_EQ(caps->getAllowedVerticalRanges(std::nan("")), kOneMegaOhmRanges);
}

TEST(ApproximatelyEqual, AbsoluteToleranceInfinitiesExactNaNNever) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double largest = std::numeric_limits<double>::max();
    // The tolerance is 1e-8 whatever the size of the operands, so 1e6 and 1e6 + 1e-7 differ
    // although a relative tolerance would accept them. Equal infinities need care, since their
    // difference is NaN and passes no comparison with a tolerance.
    const struct {
        double a, b;
        bool equal;
    } cases[] = {
        {inf, inf, true},         {-inf, -inf, true},         {inf, -inf, false},
        {inf, largest, false},    {nan, nan, false},          {nan, 2, false},
        {2, 2.000000005, true},   {2, 2.00000002, false},     {0, 1e-8, true},
        {1e6, 1e6 + 1e-7, false}, {-40, -40.000000005, true}, {largest, largest, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvK47API::approximatelyEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        // Swapped operands must give the same answer.
        EXPECT_EQ(qvK47API::approximatelyEqual(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

/// The raise site and translator an error payload names.
std::string siteOf(const std::string& json) {
    const testing_payload::Payload p(json.c_str());
    // Joins the members into one string, in the form "constant file:line component translator", so
    // that a single comparison covers them all.
    return p.member("error_constant") + " " + p.member("file") + ":" + p.member("line") + " " +
           p.member("component") + " " + p.member("translator");
}

TEST(CreateDevCaps, UnknownIdentifierThrowsDeviceEntryNotFound) {
    // Includes both neighbours of the valid identifiers. The last one equals K47 in its low 16
    // bits, which a lookup that drops the upper bits would accept.
    for (std::int32_t id : {0, 0x7C46, 0x7C4A, -1, 0x7C47 + 0x10000}) {
        auto [code, json] = testing_payload::catchStatus([&] { qvK47API::createDevCaps(id); });
        EXPECT_EQ(code, static_cast<std::int32_t>(0xBFFA917F)) << id;
        EXPECT_EQ(siteOf(json), "qvmxl::kErrorDeviceEntryNotFound devcaps/GarnelDevCapsFactory:28 "
                                "qvk47api mxlator_qvK47API");
        const std::vector<testing_payload::Entry> entries =
            testing_payload::Payload(json.c_str()).entries();
        // Guards the access to the second entry, which lists the valid identifiers for the reader
        // of the error.
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].usage, "kUsageTypeValidValues");
        EXPECT_EQ(entries[1].value, "0x7C47 (K47), 0x7C48 (K48), 0x7C49 (K49)");
    }
}

TEST(ProductName, NamesTheThreeModels) {
    const struct {
        std::int32_t id;
        const char* name;
    } cases[] = {{kK47, "QV PXIe-K47"}, {kK48, "QV PXIe-K48"}, {kK49, "QV PXIe-K49"}};
    for (const auto& c : cases) {
        // A new status for each name, because a status that already holds an error yields no name.
        nQVAPALS100::tStatus status;
        EXPECT_EQ(qvK47API::getProductName(c.id, status), c.name);
        EXPECT_EQ(status.getCode(), 0);
    }
}

TEST(ProductName, UnknownIdentifierSetsInvalidParameterAndGivesNoName) {
    nQVAPALS100::tStatus status;
    // The failure is reported through the status and not thrown; the name is then empty.
    EXPECT_EQ(qvK47API::getProductName(0x7C4A, status), "");
    EXPECT_EQ(status.getCode(), -52005);
    EXPECT_STREQ(status.component, "qvk47api");
    EXPECT_STREQ(status.file, "qvgarnelk_codegen/GarnelConstants");
    EXPECT_EQ(status.line, 25);
}

TEST(ProductName, StatusHoldingAnErrorGivesNoNameAndKeepsTheError) {
    nQVAPALS100::tStatus status;
    status.setCode(-52003, "other", "somewhere", 7);
    // The identifier is a valid one, so the empty name can only be due to the error already in the
    // status. That error keeps its code and place.
    EXPECT_EQ(qvK47API::getProductName(kK47, status), "");
    EXPECT_EQ(status.getCode(), -52003);
    EXPECT_EQ(status.line, 7);
}

TEST(BitfilePath, DefaultDataRootAndTheProductNameWithoutExtension) {
    // The path is the data root, a fixed folder and the product name, whose space is kept as it
    // is.
    EXPECT_EQ(qvK47API::getBitfilePath(kK48), "/usr/share/tarvex/bitfiles/QV PXIe-K48");
    EXPECT_EQ(qvK47API::getBitfilePath(kK47), "/usr/share/tarvex/bitfiles/QV PXIe-K47");
}

TEST(BitfilePath, UnknownIdentifierThrowsTheLookupStatus) {
    auto [code, json] = testing_payload::catchStatus([] { qvK47API::getBitfilePath(1); });
    // The code set by the name lookup becomes the thrown code, while the payload names
    // getBitfilePath as the raise site.
    EXPECT_EQ(code, -52005);
    EXPECT_EQ(siteOf(json),
              "status.getCode() utilities/getBitfilePath:18 qvk47api mxlator_qvK47API");
}

// GoogleTest skips this test in a normal run because of its name prefix; it has to be requested
// explicitly.
TEST_F(RelocatedDataRoot, DISABLED_BitfilePathFollowsTheDataRoot) {
    // With the usual root the comparison below would pass without showing that the path follows a
    // moved one.
    ASSERT_NE(dataRoot, "/usr/share");
    EXPECT_EQ(qvK47API::getBitfilePath(kK49), dataRoot + "/tarvex/bitfiles/QV PXIe-K49");
}

} // namespace
