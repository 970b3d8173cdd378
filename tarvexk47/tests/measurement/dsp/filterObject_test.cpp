#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "measurement/dsp/dspFilterObject.h"
#include "measurement/helpers/References.h"

namespace {

struct FilterDeleter {
    void operator()(dspFilterObject* f) const { dspFilterObjectFree(f); }
};
using Filter = std::unique_ptr<dspFilterObject, FilterDeleter>;

Filter designed(std::int64_t type, std::int64_t order, double fs, double f1, double f2) {
    Filter f(dspFilterObjectCreate(type, order));
    EXPECT_NE(f, nullptr);
    if (f) {
        EXPECT_EQ(dspFilterObjectDesign(f.get(), fs, f1, f2), 0);
    }
    return f;
}

// The section formulas, built independently from scipy's analog transformations and
// bilinear transform, orders 1 to 6 and all four shapes.
TEST(FilterObject, FollowsTheSectionFormulas) {
    for (const measref::Record& r : measref::load("cascade.txt")) {
        SCOPED_TRACE(r.describe());
        const std::int64_t n = r.integer("n");
        const std::vector<double> x = measref::inputs(r.integer("seed"), n);
        Filter f = designed(r.integer("shape"), r.integer("order"), r.number("fs"), r.number("f1"),
                            r.number("f2"));
        ASSERT_NE(f, nullptr);
        const std::int64_t sections = (r.integer("order") + 1) / 2;
        const std::int64_t width = r.integer("shape") >= 2 ? 4 : 2;
        EXPECT_EQ(f->denominatorCount, sections * width);
        EXPECT_EQ(f->numeratorCount, sections * (width + 1));
        EXPECT_EQ(f->stateCount, f->denominatorCount);
        std::vector<double> y(n);
        ASSERT_EQ(dspFilterObjectApply(x.data(), n, f.get(), y.data()), 0);
        EXPECT_TRUE(measref::near(y, r.values, 1e-9 * measref::maxAbs(r.values)));
    }
}

// The state stays in the object: two halves give the whole; a new design starts over.
TEST(FilterObject, KeepsItsStateBetweenCalls) {
    const std::vector<double> x = measref::inputs(7, 64);
    Filter f = designed(2, 3, 1000.0, 100.0, 200.0);
    std::vector<double> whole(64), halves(64);
    ASSERT_EQ(dspFilterObjectApply(x.data(), 64, f.get(), whole.data()), 0);
    ASSERT_EQ(dspFilterObjectDesign(f.get(), 1000.0, 100.0, 200.0), 0);
    ASSERT_EQ(dspFilterObjectApply(x.data(), 32, f.get(), halves.data()), 0);
    ASSERT_EQ(dspFilterObjectApply(x.data() + 32, 32, f.get(), halves.data() + 32), 0);
    EXPECT_EQ(halves, whole);
    std::vector<double> inPlace = x;
    ASSERT_EQ(dspFilterObjectDesign(f.get(), 1000.0, 100.0, 200.0), 0);
    ASSERT_EQ(dspFilterObjectApply(inPlace.data(), 64, f.get(), inPlace.data()), 0);
    EXPECT_EQ(inPlace, whole);
}

TEST(FilterObject, CreationRefusesTypeAndOrderOutOfRange) {
    EXPECT_EQ(dspFilterObjectCreate(4, 2), nullptr);
    EXPECT_EQ(dspFilterObjectCreate(-1, 2), nullptr);
    EXPECT_EQ(dspFilterObjectCreate(0, 0), nullptr);
    Filter f(dspFilterObjectCreate(3, 1));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->denominatorCount, 4);
    EXPECT_EQ(f->numeratorCount, 5);
}

TEST(FilterObject, DesignChecksComeInOrder) {
    struct Case {
        const char* what;
        std::int64_t type;
        double fs, f1, f2;
        std::int32_t code;
    };
    const Case cases[] = {
        {"band edges not increasing", 2, 1000, 300, 200, -20023},
        {"zero sampling frequency", 3, 0, 100, 200, -20023},
        {"high edge above fs/2", 2, 1000, 100, 600, -20020},
        // A lowpass cutoff above fs/2 makes f2 = (fs/2 + f1)/2 fall below f1.
        {"lowpass cutoff above fs/2", 0, 1000, 600, 0, -20023},
        {"highpass cutoff of exactly fs/2", 1, 1000, 500, 0, -20023},
        {"lowpass", 0, 1000, 100, 0, 0},
    };
    for (const Case& c : cases) {
        Filter f(dspFilterObjectCreate(c.type, 2));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(dspFilterObjectDesign(f.get(), c.fs, c.f1, c.f2), c.code) << c.what;
    }
    EXPECT_EQ(dspFilterObjectDesign(nullptr, 1000, 100, 200), -20066);
}

TEST(FilterObject, ApplyChecksTheObjectThenTheLength) {
    double x[4] = {1, 2, 3, 4};
    EXPECT_EQ(dspFilterObjectApply(x, 4, nullptr, x), -20066);
    Filter f = designed(0, 2, 1000.0, 100.0, 0.0);
    EXPECT_EQ(dspFilterObjectApply(x, 0, f.get(), x), -20003);
    f->numeratorCount = 5; // sizes that do not fit a lowpass of order 2
    EXPECT_EQ(dspFilterObjectApply(x, 0, f.get(), x), -20066);
    EXPECT_EQ(dspFilterObjectDesign(f.get(), 1000.0, 100.0, 0.0), -20066);
}

} // namespace
