/*
 * Checks the running integral and derivative against reference tables. Each table record names a
 * seed, a length and a sample interval, from which the input is generated again, loaded and
 * measured at several buffer sizes. Records too short to have an inner sample are tested
 * separately.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

namespace {

constexpr std::uint32_t kIntegral = 4006, kDerivative = 4007;

class MeasCalculus : public meastest::MeasLibFixture {};

// n - 2 outputs on the inner samples. A destination shorter than that receives the
// first outputs of the full result: its last one also reads the sample after its centre.
TEST_F(MeasCalculus, RunningIntegralAndDerivativeMatchNumpy) {
    for (const char* kind : {"integral", "derivative"}) {
        const std::uint32_t id = kind[0] == 'i' ? kIntegral : kDerivative;
        for (const measref::Record& r : measref::load("processing.txt", kind)) {
            SCOPED_TRACE(r.describe());
            const auto n = static_cast<std::uint32_t>(r.integer("n"));
            const double dt = r.number("dt");
            load(measref::inputs(r.integer("seed"), n), dt, 4.0);
            // A capacity of 0 passes a null buffer and asks only for the length.
            EXPECT_EQ(array(id, 0).count, n - 2);
            const ArrayResult all = array(id, n);
            ASSERT_EQ(all.code, 0u);
            EXPECT_EQ(all.count, n - 2);
            // The first output belongs to the second sample, hence one interval after the loaded
            // start of 4.0.
            EXPECT_EQ(all.initialX, 4.0 + dt);
            EXPECT_EQ(all.xIncrement, dt);
            EXPECT_TRUE(measref::near(all.values, r.values, 1e-13));
            // Both sizes must stay within the n - 2 reference values, which holds from n = 3 on:
            // there n / 2 is 1 and one value exists.
            for (std::uint32_t room : {1u, n / 2}) {
                const ArrayResult part = array(id, room);
                EXPECT_TRUE(
                    measref::near(part.values, {r.values.begin(), r.values.begin() + room}, 1e-13))
                    << "room " << room;
            }
        }
    }
}

TEST_F(MeasCalculus, RecordsOfTwoSamplesOrFewerGiveNothing) {
    for (std::uint32_t id : {kIntegral, kDerivative}) {
        for (const std::vector<double>& x :
             {std::vector<double>{1.0, 2.0}, std::vector<double>{3.0}}) {
            load(x, 0.5);
            // The code must be 0 and the count 0; for one sample an unsigned n - 2 would wrap to
            // 4294967295.
            const ArrayResult r = array(id, 4);
            EXPECT_EQ(r.code, 0u);
            EXPECT_EQ(r.count, 0u);
        }
    }
}

} // namespace
