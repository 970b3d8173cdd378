// The session's device-lookup object over the system configuration stand-in,
// and its simulated twin.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TarvexSDI/ErrorConversion.h"
#include "TarvexSDI/ScopeSysapi.h"
#include "TarvexSDI/ScopeSysapiImpl.h"
#include "common/PluginTest.h"
#include "qvslid/SysapiDirectory.h"

using plugintest::Status;
using sysapitest::Device;
using tarvexsdi::ScopeSysapiInterface;

namespace {

// Expected when the search does not end in one usable device: an unknown alias, two matches, or a
// match without a device key. kFailed stands for a library call that failed or a matched device
// lacking one of its two entries.
constexpr ViStatus kSysapiNotFound = static_cast<ViStatus>(0xBFFF0011);
constexpr ViStatus kFailed = static_cast<ViStatus>(0xBFFA4001);

/// A module whose FPGA entry comes first and this driver's entry second.
Device scope(const std::string& alias = "Dev1") {
    // The order of the entries matters: a lookup that simply took the first would report
    // "fpx-alias" instead of the driver's alias. The two temperatures differ, as do the two dates,
    // so a getter that reads the other kind's property is caught.
    return Device()
        .key("dev-key-1")
        .entry({"qv-fpx", "RIO0::INSTR", "fpx-alias", "fpx0"})
        .entry({"tarvexk47", "PXI1Slot2", alias, "tarvexk47-dev1"})
        .real(qvsys::kPropertyCalTemperature0, 31.5)
        .real(qvsys::kPropertyCalTemperature1, 30.25)
        .date(qvsys::kPropertyCalDate0, 2021, 5, 6)
        .date(qvsys::kPropertyCalDate1, 2020, 1, 2);
}

class ScopeSysapiTest : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        qvsysapi_standin_reset();
        vi_ = openSession(0);
    }
    void TearDown() override {
        // The object has to go before the count, or the library objects it still holds would be
        // reported as left behind. The reset follows the count, so the count shows what the test
        // itself left.
        holder_.reset();
        EXPECT_EQ(qvsysapi_standin_liveObjects(), baseline_) << "objects left behind";
        qvsysapi_standin_reset();
        PluginTest::TearDown();
    }

    // Hands holder_ over to be filled or replaced. A failed lookup also leaves an object there,
    // which LookUpFailures goes on to question.
    ViStatus create(const char* resource) { return tarvexsdi::createSysapi(vi_, resource, holder_); }
    // Takes a pointer to member so that one helper serves all three name getters. A wrong status
    // is recorded without stopping the test, and the text is returned either way.
    std::string name(ViStatus (ScopeSysapiInterface::*get)(ViSession, qvhtl::String&), ViStatus expected = 0) {
        qvhtl::String text;
        EXPECT_EQ((holder_.get()->*get)(vi_, text), expected);
        return plugintest::text(text);
    }

    ViSession vi_ = 0;
    std::unique_ptr<ScopeSysapiInterface> holder_;
    // The process's framework of the device-information tests may exist.
    const int32_t baseline_ = qvsysapi_standin_liveObjects();
};

} // namespace

TEST_F(ScopeSysapiTest, ListedDeviceYieldsItsThreeNames) {
    // The first device is a decoy with an entry of this driver but another alias, so the match
    // must come from the alias and not from the position. The device resource name comes from the
    // FPGA entry, the other two names from the driver's entry.
    sysapitest::setDirectory({Device().key("other").entry({"tarvexk47", "PXI1Slot3", "Dev2", "x"}), scope()});
    EXPECT_EQ(create("Dev1"), 0);
    EXPECT_EQ(name(&ScopeSysapiInterface::getResourceName), "Dev1");
    EXPECT_EQ(name(&ScopeSysapiInterface::getDeviceResourceName), "RIO0::INSTR");
    EXPECT_EQ(name(&ScopeSysapiInterface::getDriverDeviceName), "tarvexk47-dev1");
    const auto log = sysapitest::log();
    // One framework is asked for both entry names, the alias is set as a filter once, and one
    // search is made. The counts prove how often each call was made, not their order.
    EXPECT_EQ(sysapitest::count(log, "qvsysInstantiateFramework3(1, 0, 1, \"qv-fpx,tarvexk47\")"), 1);
    EXPECT_EQ(sysapitest::count(log, "setProperty(0x101F000, \"Dev1\")"), 1);
    EXPECT_EQ(sysapitest::count(log, "findHardware(\"\", 2)"), 1);

    // Creating again replaces the object; the old one releases its objects.
    const int32_t live = qvsysapi_standin_liveObjects();
    // holder_ still owns the first object here. Had the replaced one kept its library objects, the
    // live count would be higher than before.
    EXPECT_EQ(create("Dev1"), 0);
    EXPECT_EQ(qvsysapi_standin_liveObjects(), live);
}

// The rows expecting 0 mark the limits of the alias comparison: "dEV1" still finds "Dev1". With
// two matching devices the lookup refuses instead of taking the first.
TEST_F(ScopeSysapiTest, LookUpFailures) {
    const struct {
        const char* name;
        std::vector<Device> devices;
        const char* resource;
        const char* injected;  // operation failing with -3, or null
        ViStatus expected;
    } cases[] = {
        {"unknown alias", {scope()}, "Dev9", nullptr, kSysapiNotFound},
        {"alias in other Latin case", {scope()}, "dEV1", nullptr, 0},
        {"accented alias in other case", {scope("\xC3\x89tude")}, "\xC3\xA9TUDE", nullptr, 0},
        // The library finds "ΑΒΓ" for "αβγ"; the driver's own comparison folds
        // the Latin ranges only, so Greek letters must match in case.
        {"Greek alias in other case", {scope("\xCE\x91\xCE\x92\xCE\x93")}, "\xCE\xB1\xCE\xB2\xCE\xB3", nullptr,
         kSysapiNotFound},
        {"this driver's entry has another alias", {scope("Other")}, "fpx-alias", nullptr, kSysapiNotFound},
        {"no entry of this driver",
         {Device().key("k").entry({"qv-fpx", "RIO0::INSTR", "Dev1", "fpx0"})}, "Dev1", nullptr, kFailed},
        {"no entry of the FPGA interface",
         {Device().key("k").entry({"tarvexk47", "PXI1Slot2", "Dev1", "d"})}, "Dev1", nullptr, kFailed},
        {"two devices", {scope(), scope()}, "Dev1", nullptr, kSysapiNotFound},
        {"no device key", {scope().without(qvsys::kPropertyDeviceKey)}, "Dev1", nullptr, kSysapiNotFound},
        {"framework fails", {scope()}, "Dev1", "qvsysInstantiateFramework3", kFailed},
        {"search fails", {scope()}, "Dev1", "findHardware", kFailed},
        {"entry count unreadable", {scope()}, "Dev1", "getPropertyUInt32", kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qvsysapi_standin_reset();
        sysapitest::setDirectory(c.devices);
        if (c.injected != nullptr)
            qvsysapi_standin_inject(c.injected, -3, 0, -1);
        // Without this, the row for "dEV1", which expects 0, would still read the error that the
        // "Dev9" row before it left in the session.
        Ivi_ClearErrorInfo(vi_);
        // The same code must show up in three places: returned by the creation, kept by the
        // object, and recorded as the session's primary error.
        EXPECT_EQ(create(c.resource), c.expected);
        EXPECT_EQ(holder_->getConstructionStatus(), c.expected);
        EXPECT_EQ(errorInfo(vi_).primary, c.expected);
        if (c.expected != 0) {
            qvsysapi_standin_reset();
            sysapitest::setDirectory(c.devices);
            EXPECT_EQ(holder_->selfTest(vi_), kFailed);
            // Starting at -1 each, untouched outputs would sum to -3; the sum of 0 shows that the
            // failing call wrote them.
            ViInt32 year = -1, month = -1, day = -1;
            EXPECT_EQ(holder_->getCalDate1(vi_, &year, &month, &day), kFailed);
            EXPECT_EQ(year + month + day, 0);
        }
        holder_.reset();
    }
}

// The device answers in text. "calibrated" holds no number and counts as success, while -200 is
// recognised alone, after "Error:" with or without a space, and with words following it.
TEST_F(ScopeSysapiTest, SelfCalibrationAnswerNamesTheFailure) {
    const struct {
        const char* answer;
        ViStatus expected;
    } cases[] = {
        {"0", 0}, {"calibrated", 0}, {"-200", kFailed}, {"Error: -200", kFailed}, {"Error:-200 at step 3", kFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        sysapitest::setDirectory({scope().selfCalibration(c.answer)});
        ASSERT_EQ(create("Dev1"), 0);
        // Drops the calls made by create, so the count below covers selfCalibrate alone.
        qvsysapi_standin_clearLog();
        EXPECT_EQ(holder_->selfCalibrate(vi_), c.expected);
        // The device is fetched again afterwards.
        EXPECT_EQ(sysapitest::count(sysapitest::log(), "getDeviceByKey(\"dev-key-1\")"), 1);
        // Runs for the failed answers too: the object must stay usable after a calibration that
        // failed.
        EXPECT_EQ(name(&ScopeSysapiInterface::getDriverDeviceName), "tarvexk47-dev1");
    }

    // The failure's code travels nested inside the driver's error.
    for (const wchar_t* answer : {L"-200", L"Error: -200"}) {
        // Calls the conversion directly to see what the session's code hides: the record holds
        // -200, convertStatus returns kFailed, and the payload still carries -200 in its first
        // nested error.
        Status record;
        tarvexsdi::raiseSelfCalibrationAnswer(answer, record.get());
        EXPECT_EQ(record.code(), -200);
        EXPECT_EQ(tarvexsdi::convertStatus(vi_, record.get()), kFailed);
        const auto payload = record.payload();
        ASSERT_TRUE(payload.IsObject()) << record.json();
        ASSERT_TRUE(payload.HasMember("nested_error")) << record.json();
        EXPECT_EQ(payload["nested_error"][0]["code"].GetInt(), -200);
        EXPECT_STREQ(payload["nested_error"][0]["component"].GetString(), "tarvexk47");
    }

    // The object from the last row is reused. Its construction succeeded, so this covers an
    // interface query that fails during the calibration itself.
    qvsysapi_standin_inject("queryInterface", -3, 0, 1);
    EXPECT_EQ(holder_->selfCalibrate(vi_), kFailed);
}

TEST_F(ScopeSysapiTest, SelfTestPassesOnlyWithTheDevicesZero) {
    sysapitest::setDirectory({scope()});
    ASSERT_EQ(create("Dev1"), 0);
    EXPECT_EQ(holder_->selfTest(vi_), 0);
    EXPECT_EQ(sysapitest::count(sysapitest::log(), "selfTest(\"dev-key-1\", 0)"), 1);
    // The directory changes under the living object, which must ask the device again and not
    // repeat its earlier pass. The device's -17 is reported as kFailed, not passed through.
    sysapitest::setDirectory({scope().selfTest(-17)});
    EXPECT_EQ(holder_->selfTest(vi_), kFailed);
    qvsysapi_standin_inject("queryInterface", -3, 0, 1);
    EXPECT_EQ(holder_->selfTest(vi_), kFailed);
}

TEST_F(ScopeSysapiTest, CalibrationTemperaturesAndDatesAreReadFresh) {
    sysapitest::setDirectory({scope()});
    ASSERT_EQ(create("Dev1"), 0);
    ViReal64 t0 = 0, t1 = 0;
    EXPECT_EQ(holder_->getCalTemperature0(vi_, &t0), 0);
    EXPECT_EQ(holder_->getCalTemperature1(vi_, &t1), 0);
    // Exact comparison works because 31.5 and 30.25 have exact binary representations.
    EXPECT_EQ(t0, 31.5);
    EXPECT_EQ(t1, 30.25);
    ViInt32 y = 0, m = 0, d = 0;
    EXPECT_EQ(holder_->getCalDate0(vi_, &y, &m, &d), 0);
    EXPECT_EQ(std::vector<ViInt32>({y, m, d}), std::vector<ViInt32>({2021, 5, 6}));
    EXPECT_EQ(holder_->getCalDate1(vi_, &y, &m, &d), 0);
    EXPECT_EQ(std::vector<ViInt32>({y, m, d}), std::vector<ViInt32>({2020, 1, 2}));

    // Values changed in the system are seen; only the kind-0 date fetches the
    // device again.
    sysapitest::setDirectory({scope().real(qvsys::kPropertyCalTemperature0, 40.0).date(qvsys::kPropertyCalDate1, 2019, 7, 8)});
    // Both counts below start from here. The log is not cleared between them, so the step from 0
    // to 1 belongs to getCalDate0 alone.
    qvsysapi_standin_clearLog();
    EXPECT_EQ(holder_->getCalTemperature0(vi_, &t0), 0);
    EXPECT_EQ(t0, 40.0);
    EXPECT_EQ(holder_->getCalDate1(vi_, &y, &m, &d), 0);
    EXPECT_EQ(y, 2019);
    EXPECT_EQ(sysapitest::count(sysapitest::log(), "getDeviceByKey"), 0);
    EXPECT_EQ(holder_->getCalDate0(vi_, &y, &m, &d), 0);
    EXPECT_EQ(sysapitest::count(sysapitest::log(), "getDeviceByKey"), 1);

    // A date the device does not have fails and reads 0; null outputs are refused.
    sysapitest::setDirectory({scope().without(qvsys::kPropertyCalDate0)});
    // The three variables still hold 2021, 5 and 6 from the read above, so the zeros prove that
    // the failing call overwrote them.
    EXPECT_EQ(holder_->getCalDate0(vi_, &y, &m, &d), kFailed);
    EXPECT_EQ(std::vector<ViInt32>({y, m, d}), std::vector<ViInt32>({0, 0, 0}));
    EXPECT_EQ(holder_->getCalTemperature1(vi_, nullptr), static_cast<ViStatus>(0xBFFA000F));
    // One null among the three outputs is enough for the refusal, which has its own code, distinct
    // from kFailed.
    EXPECT_EQ(holder_->getCalDate1(vi_, &y, nullptr, &d), static_cast<ViStatus>(0xBFFA000F));
}

TEST_F(ScopeSysapiTest, SimulatedSessionGetsTheFixedFactsWithoutTheLibrary) {
    // Must come before create, which chooses the simulated object by the session's state. No
    // directory is set, so the facts below cannot come from a device.
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi_, VI_NULL, IVI_ATTR_SIMULATE, 0, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(create("SimK47"), 0);
    EXPECT_EQ(holder_->selfCalibrate(vi_), 0);
    EXPECT_EQ(holder_->selfTest(vi_), 0);
    for (auto get : {&ScopeSysapiInterface::getCalTemperature0, &ScopeSysapiInterface::getCalTemperature1}) {
        ViReal64 t = 0;
        EXPECT_EQ((holder_.get()->*get)(vi_, &t), 0);
        EXPECT_EQ(t, 25.0);
    }
    for (auto get : {&ScopeSysapiInterface::getCalDate0, &ScopeSysapiInterface::getCalDate1}) {
        ViInt32 y = 0, m = 0, d = 0;
        EXPECT_EQ((holder_.get()->*get)(vi_, &y, &m, &d), 0);
        EXPECT_EQ(std::vector<ViInt32>({y, m, d}), std::vector<ViInt32>({1999, 12, 21}));
    }
    // Only the resource name echoes what the caller passed. The other two are built from the
    // session handle, so a handle of 7 would give "Simulated_7".
    const std::string simulated = "Simulated_" + std::to_string(vi_);
    EXPECT_EQ(name(&ScopeSysapiInterface::getResourceName), "SimK47");
    EXPECT_EQ(name(&ScopeSysapiInterface::getDeviceResourceName), simulated);
    EXPECT_EQ(name(&ScopeSysapiInterface::getDriverDeviceName), simulated);
    EXPECT_EQ(qvsysapi_standin_logSize(), 0u);
}
