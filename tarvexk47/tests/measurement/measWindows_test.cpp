/*
 * Checks five window functions of the measurement library against recorded coefficients. Each
 * record holds n coefficients; the test multiplies them into the first n input samples and
 * compares the products with what the fixture's array call returns, to within 1e-15.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

namespace {

class MeasWindows : public meastest::MeasLibFixture {};

struct WindowCase {
    std::uint32_t id;
    const char* kind; // in windows.txt
};

// The record times the window over the samples copied: a destination of 7 samples gets
// the 7-point window, not the first 7 values of the 16-point one.
TEST_F(MeasWindows, WindowSpansTheSamplesCopied) {
    const WindowCase cases[] = {{4009, "hanning"},
                                {4010, "flattop"},
                                {4020, "hamming"},
                                {4023, "triangle"},
                                {4024, "blackman"}};
    const std::vector<double> x = measref::inputs(11, 16);
    for (const WindowCase& c : cases) {
        for (const measref::Record& r : measref::load("windows.txt", c.kind)) {
            const auto n = static_cast<std::uint32_t>(r.integer("n"));
            if (n != 16 && n != 7) continue;
            SCOPED_TRACE(r.describe());
            // The increment 0.25 and the initial x of -1.5 must come back unchanged below: a
            // window scales the samples but leaves the time axis alone, also when just 7 samples
            // are copied.
            load(x, 0.25, -1.5);
            const ArrayResult windowed = array(c.id, n);
            ASSERT_EQ(windowed.code, 0u);
            EXPECT_EQ(windowed.count, n);
            EXPECT_EQ(windowed.initialX, -1.5);
            EXPECT_EQ(windowed.xIncrement, 0.25);
            std::vector<double> expected(n);
            for (std::uint32_t i = 0; i < n; ++i) expected[i] = x[i] * r.values[i];
            EXPECT_TRUE(measref::near(windowed.values, expected, 1e-15));
        }
    }
}

} // namespace
