// The synchronisation engine and the time-to-digital converter's trigger time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hardware/SyncEngine.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"
#include "qvftdc/FTDCMeasurementComputer.h"

using qvftdc::FTDCMeasurementComputer;

namespace {

// 16-bit unsigned integers: the value is the raw bits.
FXP::Value integer(std::uint64_t value) {
    return FXP::Value(value, FXP::Format(false, 16, 16));
}

// Runs f through catchStatus and checks the refusal it reports: status -52005, the constant's
// name, the file, and the message stored under the key given as member. The message says which
// check fired when one call could fail several.
void expectInvalidParameter(const std::function<void()>& f, const char* file, const char* member,
                            const char* text) {
    const auto [code, json] = testing_payload::catchStatus(f);
    EXPECT_EQ(code, -52005);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("file"), file);
    EXPECT_EQ(payload.member("error_constant"), "qvapalerr_invalidParameter");
    EXPECT_EQ(payload.member(member), text);
}

// The family's converter: 40 MHz x 496 / 135 master clock, 4 start pulse cycles at 100 MHz.
const FTDCMeasurementComputer& familyComputer() {
    // Built on the first call and then shared by the tests. It is const, so no test can change
    // what another one sees.
    static const FTDCMeasurementComputer computer(496, 135, 4, 4e7, 1e8);
    return computer;
}

TEST(FTDCMeasurementComputer, DerivesMasterClockPeriodAndStartOffset) {
    EXPECT_DOUBLE_EQ(familyComputer().getMasterClockPeriod(), 135.0 / (4e7 * 496.0));
    // Pins the value as a literal, apart from the formula above. Doubles near 6.8e-9 lie about
    // 8.3e-25 apart, so 1e-24 allows roughly one step of rounding.
    EXPECT_NEAR(familyComputer().getMasterClockPeriod(), 6.8044354838709675e-09, 1e-24);
    EXPECT_DOUBLE_EQ(familyComputer().getStartOffset(), 9e-08);
}

TEST(FTDCMeasurementComputer, TriggerTimeOfTheWorkedExample) {
    const double clockPeriod = 1 / 187.5e6;
    // The stop pulse period is about 533 ns. The unshifted time is about 143 ns, so taking off one
    // or two pulses would make it negative and the result stays unshifted.
    const double synxPeriod = 100 * clockPeriod;
    const double t =
        familyComputer().computeTriggerTime(integer(0), integer(0), 10, clockPeriod, synxPeriod);
    // 10 clocks of 5.333 ns are 53.33 ns, and the 90 ns start offset brings the time to 143.33 ns.
    EXPECT_DOUBLE_EQ(t, 10 * clockPeriod + 9e-08);
    EXPECT_NEAR(t, 1.4333e-07, 1e-11);
}

TEST(FTDCMeasurementComputer, MovesByStopPulsesAndFallsBackToPlusTwo) {
    const double masterPeriod = 135.0 / (4e7 * 496.0);
    struct Case {
        std::uint64_t count;
        std::uint64_t stop;
        double pulse;
        int k;
    };
    // X = count x 1e-8 + (0 - stop) x master period + 9e-8; the first k of -2 to 2 that
    // makes X + k x pulse positive, else 2.
    for (const Case& c : {Case{1000, 0, 1e-6, -2}, Case{1000, 0, 6e-6, -1}, Case{0, 0, 1e-6, 0},
                          Case{0, 1000, 7e-6, 1}, Case{0, 1000, 5e-6, 2},
                          Case{0, 1000, 1e-6, 2}}) {
        // With count 1000 and stop 0, x is 10.09 us: two 6 us pulses back gives -1.91 us, one back
        // gives 4.09 us, so k is -1. With count 0 and stop 1000, x is about -6.71 us: one 5 us
        // pulse forward is still negative, two give about 3.29 us, so k is 2.
        const double x = static_cast<double>(c.count) * 1e-8 -
                         static_cast<double>(c.stop) * masterPeriod + 9e-08;
        const double t = familyComputer().computeTriggerTime(integer(0), integer(c.stop), c.count,
                                                             1e-8, c.pulse);
        EXPECT_DOUBLE_EQ(t, x + c.k * c.pulse) << c.count << " " << c.stop << " " << c.pulse;
    }
    // The fallback keeps a result that is still not positive.
    EXPECT_LT(familyComputer().computeTriggerTime(integer(0), integer(1000), 0, 1e-8, 1e-6), 0.0);
}

TEST(FTDCMeasurementComputer, RefusesZeroOrNonPositiveArguments) {
    const char* file = "qvftdc/FTDCMeasurementComputer";
    // The constructor and computeTriggerTime both report under this one key, so only the message
    // tells their refusals apart.
    const char* member = "FTDCMeasurementComputer";
    expectInvalidParameter([] { FTDCMeasurementComputer(496, 0, 4, 4e7, 1e8); }, file, member,
                           "mclkDivisor is 0");
    // Both factors are zero, and the message names the divisor, which fixes the order of the two
    // checks.
    expectInvalidParameter([] { FTDCMeasurementComputer(0, 0, 4, 4e7, 1e8); }, file, member,
                           "mclkDivisor is 0");
    expectInvalidParameter([] { FTDCMeasurementComputer(0, 135, 4, 4e7, 1e8); }, file, member,
                           "mclkMultiplier is 0");
    expectInvalidParameter([] { FTDCMeasurementComputer(496, 135, 4, 0.0, 1e8); }, file, member,
                           "mclkTimebaseRate is not greater than 0.0");
    // Zero is tried for the timebase rate and a negative value for the start clock rate, so
    // between them the two calls cover both sides of "not greater than 0.0".
    expectInvalidParameter([] { FTDCMeasurementComputer(496, 135, 4, 4e7, -1.0); }, file, member,
                           "startClockRate is not greater than 0.0");
    // The other period is a valid 1.0 in this call and the next, so only the argument under test
    // can cause the refusal.
    expectInvalidParameter(
        [] { familyComputer().computeTriggerTime(integer(0), integer(0), 0, 0.0, 1.0); }, file,
        member, "stop clock period is not greater than 0.0");
    expectInvalidParameter(
        [] { familyComputer().computeTriggerTime(integer(0), integer(0), 0, 1.0, 0.0); }, file,
        member, "stop pulse period is not greater than 0.0");
}

TEST(SyncEngine, NoMeasurementBeforeTheDividers) {
    qvtest::SimulatedModule module(QVK47_PRODUCT_ID_K48);
    qvtest::ModuleProxy access(module);
    qvK47API::SyncEngine engine(access.proxy, 187.5e6);
    // Drops whatever opening the module and building the engine logged, so the empty log below
    // speaks for the fetch alone.
    qvsim_clearLog(module.resource());
    // A new engine has no usable divisor yet. The fetch must refuse before it reaches the driver,
    // which the empty request log confirms.
    expectInvalidParameter([&] { engine.fetchTdcMeasurement(0); }, "hardware/SyncEngine",
                           "SyncEngine", "synxDivisor is not greater than 0");
    EXPECT_TRUE(qvtest::driverRequests(module).empty());

    // With a divisor set, the same call goes through and costs exactly one driver request.
    engine.setSynxDivisor(100);
    const double t = engine.fetchTdcMeasurement(0);
    EXPECT_EQ(qvtest::driverRequests(module), std::vector<std::string>{"fetchTdcMeasurement"});
    EXPECT_GT(t, 0.0);
}

TEST(SyncEngine, SynxWaitIsThePeriodRoundedUpToMilliseconds) {
    qvtest::SimulatedModule module(QVK47_PRODUCT_ID_K48);
    qvtest::ModuleProxy access(module);
    qvK47API::SyncEngine engine(access.proxy, 187.5e6);
    engine.setSynxDivisor(100);
    EXPECT_DOUBLE_EQ(engine.getSynxPeriod(), 100 / 187.5e6);
    // The period is already about 533 ns, yet the wait is 0 because the synx trigger has not been
    // enabled.
    EXPECT_EQ(qvK47API::synxWaitMilliseconds(engine), 0u);
    engine.setSynxTriggerEnabled(true);
    // 533 ns is far below a millisecond. Rounding up gives 1, where rounding to nearest would give
    // no wait at all.
    EXPECT_EQ(qvK47API::synxWaitMilliseconds(engine), 1u);
    engine.setSynxDivisor(300000); // 1.6 ms
    EXPECT_EQ(qvK47API::synxWaitMilliseconds(engine), 2u);
    // The setter accepts 0, and the wait drops to 0 although the trigger is still enabled.
    engine.setSynxDivisor(0);
    EXPECT_EQ(qvK47API::synxWaitMilliseconds(engine), 0u);
}

} // namespace
