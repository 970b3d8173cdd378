/*
 * Checks the calibration answers used for synchronisation: the phase DAC code, the timebase offset
 * and a query that always fails. A phase code comes from wrapping offset plus adjustment into one
 * period and evaluating the stored coefficients as a polynomial at the wrapped phase. Coefficients
 * and timebase offset each carry a validity state, and asking for a result without it raises an
 * error. The last test goes through the synchronisation interface to show that it reaches the same
 * object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CalDataTestSupport.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"

namespace {

using caldata_test::expectPlainError;
using garnelCalData::GarnelCalData;

// The arguments are harmless, a phase of 0 in a period of 10, so the fault can only come from the
// coefficients.
void expectSoftwareFault(const GarnelCalData& cal, const std::string& what) {
    expectPlainError([&] { cal.computePhaseDacCode(nullptr, 0, 0, 10); }, 0xBFFA9178,
                     "qvmxl::kErrorSoftwareFault", what);
}

// The phase offset + adjustment is wrapped into [-period/2, period/2) (exact boundaries to
// +period/2 unless at or below -period/2); the code is 100 + 2w.
TEST(PhaseDacCode, WrapsThePhaseAndEvaluatesThePolynomial) {
    struct Case {
        double offset, adjustment, period;
        double applied;
        std::uint32_t code;
    };
    // The applied adjustment is the wrapped phase minus the offset. In the first row 3 + 4 = 7
    // wraps to -3, so -3 - 3 = -6 is applied and the code is 100 + 2 * -3 = 94.
    const Case cases[] = {
        {3, 4, 10, -6, 94},     // w = -3
        {0, 5, 10, 5, 110},     // w = +5 on the boundary
        {0, -5, 10, -5, 90},    // w = -5 at the lower boundary
        {0, 15, 10, 5, 110},    // w = +5
        {2, -7, 10, -7, 90},    // w = -5, the applied adjustment is relative to the offset
        {0, -7, 10, 3, 106},    // w = 3: the wrap floors, it does not truncate toward zero
        {1, 0.5, 4, 0.5, 103},  // inside the period: nothing wrapped
        {0, -25, 10, -5, 90},   // w = -5: a boundary below -period/2 goes to -period/2
    };
    GarnelCalData cal;
    // Coefficients run from the constant term upwards.
    cal.setPhaseDacCoefficients({100, 2});
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.offset) + " + " + std::to_string(c.adjustment);
        // No row yields 999, so an output that is not written shows up.
        double applied = 999;
        EXPECT_EQ(cal.computePhaseDacCode(&applied, c.offset, c.adjustment, c.period), c.code)
            << name;
        EXPECT_EQ(applied, c.applied) << name;
        // The output pointer is optional; without it the code must be the same.
        EXPECT_EQ(cal.computePhaseDacCode(nullptr, c.offset, c.adjustment, c.period), c.code)
            << name;
    }
}

TEST(PhaseDacCode, CodeRangeAndTruncation) {
    struct Case {
        std::vector<double> coefficients;
        bool fails;
        std::uint32_t code;
    };
    // Evaluated at w = 2. The range is checked before the fraction is cut off: 4294967295.5 and
    // -0.25 both fail although truncation would bring them into range. An empty list counts as set
    // and gives 0.
    const Case cases[] = {
        {{}, false, 0},
        {{4294967295.0}, false, 4294967295u},
        {{7.9}, false, 7},
        {{0.75}, false, 0},
        {{0, 0, 0, 1}, false, 8},  // w^3 at w = 2: Horner over every coefficient
        {{4294967295.5}, true, 0},
        {{-0.25}, true, 0},
        {{-1}, true, 0},
    };
    for (const Case& c : cases) {
        const std::string name = c.coefficients.empty() ? "empty"
                                                        : std::to_string(c.coefficients[0]);
        GarnelCalData cal;
        cal.setPhaseDacCoefficients(c.coefficients);
        if (c.fails) {
            expectSoftwareFault(cal, name);
        } else {
            EXPECT_EQ(cal.computePhaseDacCode(nullptr, 2, 0, 10), c.code) << name;
        }
    }
}

TEST(PhaseDacCode, FailureStillWritesTheAppliedAdjustment) {
    GarnelCalData cal;
    cal.setPhaseDacCoefficients({-1});
    double applied = 999;
    caldata_test::Failure f =
        caldata_test::failureOf([&] { cal.computePhaseDacCode(&applied, 3, 4, 10); });
    EXPECT_EQ(f.code, static_cast<std::int32_t>(0xBFFA9178));
    // The adjustment is stored before the code is found to be out of range, so a caller gets -6
    // even when the call throws.
    EXPECT_EQ(applied, -6);
}

TEST(PhaseDacCode, CoefficientsThatAreNotValidFail) {
    GarnelCalData never;
    expectSoftwareFault(never, "never set");

    GarnelCalData invalidated;
    invalidated.setPhaseDacCoefficients({1, 2});
    invalidated.invalidatePhaseDacCoefficients();
    expectSoftwareFault(invalidated, "invalidated");

    GarnelCalData defaults;
    // The flag decides whether the loaded defaults count as valid; the same object answers once
    // they are loaded with true.
    defaults.loadDefaults(false);
    expectSoftwareFault(defaults, "defaults not valid");
    defaults.loadDefaults(true);
    EXPECT_EQ(defaults.computePhaseDacCode(nullptr, 0, 1, 10), 0u);
}

TEST(TimebaseOffset, ValidOnlyWhileSetAndZeroExtended) {
    GarnelCalData cal;
    expectPlainError([&] { cal.getValidTimebaseOffset(); }, 0xBFFA8311,
                     "hsaiCalDataErrors::kErrorTimebaseCalibrationInvalid", "empty");
    // The largest 16-bit value: sign extension would turn it into 0xFFFFFFFF.
    cal.setTimebaseOffset(65535);
    EXPECT_EQ(cal.getValidTimebaseOffset(), 65535u);
    // Invalidating clears only the flag. The stored number can still be read through the getter
    // that reports validity separately.
    cal.invalidateTimebaseOffset();
    std::uint16_t value = 0;
    bool valid = true;
    cal.getTimebaseOffset(value, valid);
    EXPECT_EQ(value, 65535);
    EXPECT_FALSE(valid);
    expectPlainError([&] { cal.getValidTimebaseOffset(); }, 0xBFFA8311,
                     "hsaiCalDataErrors::kErrorTimebaseCalibrationInvalid", "invalidated");
}

TEST(SyncCalData, UnsupportedQueryAlwaysFails) {
    GarnelCalData cal;
    // With valid defaults loaded, the failure below cannot be due to absent calibration data.
    cal.loadDefaults(true);
    const hsaiCommon::iHsaiSyncCalData& sync = cal;
    expectPlainError([&] { sync.unsupportedSyncCalQuery(); }, 0xBFFA908D,
                     "qvmxl::kErrorCalFunctionNotSupported");
    // The interface reaches the model's answers.
    EXPECT_EQ(sync.getValidTimebaseOffset(), 2703u);
}

} // namespace
