// A measurement library with every real class over one input record, for the tests of
// the measurements themselves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "measurement/measLib.h"
#include "measurement/helpers/TestMeasurements.h"

namespace meastest {

class MeasLibFixture : public ::testing::Test {
protected:
    /// Loads a new record (sample interval dt, first sample at x0).
    void load(const std::vector<double>& samples, double dt = 1.0, double x0 = 0.0) {
        fill(input_, samples, dt, x0);
        lib_.markNewData();
    }

    /// Reference levels given in volts.
    void levelsInVolts(double low, double mid, double high) {
        lib_.settings.refLevelUnits = 0;
        lib_.settings.lowRef = low;
        lib_.settings.midRef = mid;
        lib_.settings.highRef = high;
    }

    /// The scalar result of id; the code must be `code`.
    double measure(std::uint32_t id, std::uint32_t code = 0) {
        double v = -99.0;
        EXPECT_EQ(lib_.measure(id, &v), code) << "measurement " << id;
        return v;
    }

    struct ArrayResult {
        std::uint32_t code = 0, count = 0;
        double initialX = 0.0, xIncrement = 0.0;
        std::vector<double> values;
    };
    /// The array result of id into a buffer of `capacity`.
    ArrayResult array(std::uint32_t id, std::uint32_t capacity) {
        ArrayResult r;
        r.values.assign(capacity, -99.0);
        r.code = lib_.measureArray(id, capacity, capacity ? r.values.data() : nullptr, &r.count,
                                   &r.initialX, &r.xIncrement);
        r.values.resize(r.count < capacity ? r.count : capacity);
        return r;
    }

    measArray input_;
    measLib lib_{&input_};
};

} // namespace meastest
