// The values a configuration call keeps, so that a refusal writes them back,
// are read where the device writes them: over a fake device, a call that
// succeeds makes one device call per attribute it writes and no read of its
// own. (That a refusal brings them back is the business of the refused
// configuration tests, over the simulated device.)
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "TarvexSDI/FakeDevice.h"
#include "TarvexSDI/SessionObject.h"

namespace tarvextest {
namespace {

constexpr ViAttr kKeptRange = 1250001;
constexpr ViAttr kKeptOffset = 1250002;
constexpr ViAttr kKeptCoupling = 1250003;
constexpr ViAttr kKeptProbeAttenuation = 1250004;
constexpr ViAttr kKeptEnabled = 1250005;

class KeptValues : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        api = device.api();
        device.numbers[{"", IVI_ATTR_CHANNEL_COUNT}] = 2;
        tarvexsdi::setDeviceApiForNewSessions(&api);
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        device.calls.clear();
    }
    void TearDown() override {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        DriverSessionTest::TearDown();
    }

    // The device calls that name attribute ID of channel "0".
    std::vector<std::string> callsOf(ViAttr id) const {
        const std::string tag = "(0, " + std::to_string(id) + ")";
        std::vector<std::string> out;
        for (const std::string& c : device.calls)
            if (c.find(tag) != std::string::npos)
                out.push_back(c.substr(0, c.find('(')));
        return out;
    }
    // The device's value of attribute ID of channel "0".
    double held(ViAttr id) { return device.numbers[{"0", id}]; }

    FakeDevice device;
    tarvexsdi::DeviceApi api{};
    ViSession vi = 0;
};

TEST_F(KeptValues, ASuccessfulCallReadsNothingOfItsOwnOnTheDevice) {
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 4.0, 0.25, TARVEXK47_VAL_DC, 10.0, VI_TRUE),
              VI_SUCCESS);
    const struct {
        ViAttr id;
        const char* write;
    } rows[] = {{kKeptEnabled, "ExchangeAttributeBoolean"},
                {kKeptProbeAttenuation, "ExchangeAttributeDouble"},
                {kKeptRange, "ExchangeAttributeDouble"},
                {kKeptOffset, "ExchangeAttributeDouble"},
                {kKeptCoupling, "ExchangeAttributeInt32"}};
    for (const auto& row : rows)
        EXPECT_EQ(callsOf(row.id), std::vector<std::string>{row.write}) << row.id;
    EXPECT_EQ(held(kKeptRange), 4.0);
    EXPECT_EQ(held(kKeptCoupling), TARVEXK47_VAL_DC);
}

} // namespace
} // namespace tarvextest
