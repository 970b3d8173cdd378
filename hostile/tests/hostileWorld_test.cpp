// The worlds the check's calls run on. The fuzz target keeps a world for each
// model and set of sessions in one process and starts an input from the
// snapshot the world's last input left: nothing another world does may change
// what a world's sessions read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "HostileWorld.h"
#include "qvK47Cal.h"

namespace {

const hostile::Export& row(const char* name) {
    const auto& rows = hostile::exports();
    const auto it = std::find_if(rows.begin(), rows.end(), [name](const hostile::Export& r) {
        return std::strcmp(r.name, name) == 0;
    });
    if (it == rows.end())
        throw std::runtime_error(std::string("no export ") + name);
    return *it;
}

struct Adjustment {
    std::int32_t code = 0;
    std::uint64_t msb = 0, lsb = 0;
    double temperature = 0.0;
    bool operator==(const Adjustment&) const = default;
};

Adjustment selfAdjustment(std::uint64_t cal) {
    Adjustment a;
    a.code = qvK47Cal_GetSelfCalAdjustmentDateAndTemperature(cal, &a.msb, &a.lsb, &a.temperature,
                                                             nullptr);
    return a;
}

} // namespace

TEST(HostileWorlds, OfOneProcessCalibrateModulesOfTheirOwn) {
    const hostile::Export& calRow = row("qvK47Cal_GetSelfCalAdjustmentDateAndTemperature");
    hostile::detail::World first, second;
    first.options.realModule = second.options.realModule = true;
    first.open(calRow);
    second.open(calRow);
    ASSERT_NE(first.cal, 0u);
    ASSERT_NE(second.cal, 0u) << "the second world has no calibration session";
    EXPECT_NE(first.moduleResource, second.moduleResource);

    const Adjustment before = selfAdjustment(first.cal);
    ASSERT_EQ(qvK47Cal_SetSelfCalAdjustmentDateAndTemperature(second.cal, 0, UINT64_MAX, 31.5,
                                                              nullptr),
              0);
    ASSERT_EQ(selfAdjustment(second.cal), (Adjustment{0, 0, UINT64_MAX, 31.5}));
    EXPECT_EQ(selfAdjustment(first.cal), before) << "the other world's write reached this one";

    // Opened again, as after an input that changed it, it stays on its own module.
    second.renew();
    ASSERT_NE(second.cal, 0u);
    ASSERT_EQ(qvK47Cal_SetSelfCalAdjustmentDateAndTemperature(second.cal, 1, 2, 20.0, nullptr), 0);
    EXPECT_EQ(selfAdjustment(first.cal), before);
}
