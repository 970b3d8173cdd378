// Device information by resource name: the search, the choice among several
// matches, the facts read from the device and the reported failures. The
// process's framework is started by the first look-up of this binary and
// shared by every test here (tests of its start run in FrameworkStartup_test).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "qvslid/DeviceInformation.h"
#include "qvslid/DeviceLookupErrors.h"
#include "qvslid/FrameworkStartup.h"
#include "qvslid/SysapiDirectory.h"

using qvslid::DeviceInformation;
using sysapitest::Device;
using sysapitest::Entry;
using Status = testing_status::Record;

namespace {

// Comes back in the search target: the first test expects "//localhost/" followed by exactly this
// text, so a change here has to be made there too.
constexpr const char* kSupportedDrivers = "tarvexk47,qv-fpx";

/// A device known as alias "Dev1" (resource "PXI1Slot2") with product code PRODUCT.
Device dev1(int64_t product) {
    // The key comes from the product code, so dev1(1) and dev1(2) are two devices with keys
    // "key-1" and "key-2" that answer to the same alias. The tests override a default by setting
    // the same property again on the result. The identifier has to hold a byte other than zero,
    // because sixteen zero bytes count as no identifier and lead to the composed one.
    return Device()
        .key("key-" + std::to_string(product))
        .entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
        .number(qvsys::kPropertyProductCode, product)
        .number(qvsys::kPropertySimulated, 0)
        .text(qvsys::kPropertySerialNumber, "1234")
        .bytes(qvsys::kPropertyIdentifier, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

// Compares the identifier by its raw memory, whatever members DeviceId has. The copy needs a
// DeviceId of at least 16 bytes.
std::vector<uint8_t> bytesOf(const qvslid::DeviceId& id) {
    std::vector<uint8_t> out(16);
    std::memcpy(out.data(), &id, 16);
    return out;
}

// A look-up that fails before it reads a device must leave every field of the record at zero; a
// half-filled record would fail here.
void expectZero(const DeviceInformation& info) {
    EXPECT_EQ(bytesOf(info.deviceId), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(info.productCode, 0u);
    EXPECT_FALSE(info.isSimulated);
    EXPECT_EQ(info.serialNumber, 0u);
}

/// The configured code with the comment that names the replaced code.
void expectNotFound(const Status& status, const char* replaced) {
    // REPLACED is the decimal text of the code the look-up had before the configured one took its
    // place: "0" when the search simply found nothing, "-7" when the search itself failed with -7.
    EXPECT_EQ(status.s.code, qvslid::kErrorAliasNotFound);
    testing_payload::Payload payload(status.s);
    ASSERT_TRUE(payload.valid) << status.text();
    EXPECT_EQ(payload.member("error_constant"), "errorCodeIfAliasNotFound");
    EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
    const auto entries = payload.entries();
    // Has to stop the helper here, since entries[0] below would be read out of range on an empty
    // list. An ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].comment, std::string("Original error: ") + replaced);
}

class DeviceInformationTest : public ::testing::Test {
protected:
    // Resetting before and after keeps a directory or an injected failure of one test out of the
    // next, even when a test ends early on an ASSERT.
    void SetUp() override { qvsysapi_standin_reset(); }
    void TearDown() override { qvsysapi_standin_reset(); }

    // STATUS is handed on as it is, without clearing it, so a test can start a look-up with a
    // warning or an error already set.
    DeviceInformation lookUp(const char* name, Status& status) {
        return retriever_.getDeviceInformation(name, &status.s);
    }

    // googletest builds a new fixture for each test, so each one gets its own retriever; only the
    // framework behind it is shared.
    qvslid::SystemAPIDeviceInformationRetriever retriever_{kSupportedDrivers, qvslid::kErrorAliasNotFound};
};

} // namespace

TEST_F(DeviceInformationTest, FoundDeviceYieldsItsFacts) {
    // "Other" stands first in the directory, so taking simply the first entry would give the wrong
    // device. The chosen device differs from the defaults in each fact checked below.
    sysapitest::setDirectory({Device().entry({"tarvexk47", "PXI1Slot3", "Other", "dev9"}),
                              dev1(0x7C47)
                                  .number(qvsys::kPropertySimulated, 1)
                                  .text(qvsys::kPropertySerialNumber, "1A2b")
                                  .bytes(qvsys::kPropertyIdentifier,
                                         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})});
    Status status;
    const DeviceInformation info = lookUp("Dev1", status);
    EXPECT_EQ(status.s.code, 0) << status.text();
    EXPECT_EQ(bytesOf(info.deviceId),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(info.productCode, 0x7C47u);
    EXPECT_TRUE(info.isSimulated);
    // The serial number text is read as hexadecimal digits in either case: "1A2b" gives 0x1A2B,
    // which is 6699.
    EXPECT_EQ(info.serialNumber, 0x1A2Bu);

    // The search asks for the name as resource name and as alias, below the
    // framework's target; every object but the kept framework is released.
    const auto log = sysapitest::log();
    // The log was copied after one look-up, so each of these calls must appear once; the second
    // look-up below is not in it.
    EXPECT_EQ(sysapitest::count(log, "setProperty(0x101D000, \"Dev1\")"), 1);
    EXPECT_EQ(sysapitest::count(log, "setProperty(0x101F000, \"Dev1\")"), 1);
    EXPECT_EQ(sysapitest::count(log, "findHardware(\"//localhost/tarvexk47,qv-fpx\", 2)"), 1);
    // Taken after the first look-up, when the framework already exists. The second look-up must
    // come back to the same number, or it has kept a device or a search object.
    const int32_t live = qvsysapi_standin_liveObjects();
    Status byResource;
    // The device's resource is "PXI1Slot2", so this also shows that the name matches without
    // regard to case.
    EXPECT_EQ(lookUp("pxi1slot2", byResource).productCode, 0x7C47u);
    EXPECT_EQ(qvsysapi_standin_liveObjects(), live);
    EXPECT_EQ(live, 1);
}

TEST_F(DeviceInformationTest, NoMatchingDeviceGivesTheZeroRecordAndTheConfiguredCode) {
    sysapitest::setDirectory({dev1(1)});
    Status status;
    expectZero(lookUp("Dev2", status));
    expectNotFound(status, "0");

    // With a configured code of 0 the look-up ends without error.
    qvslid::SystemAPIDeviceInformationRetriever quiet(kSupportedDrivers, 0);
    // findDevice is called directly here, because a null device with code 0 is how "not found"
    // looks to a caller that configured no error.
    Status quietStatus;
    EXPECT_EQ(quiet.findDevice("Dev2", &quietStatus.s), nullptr);
    EXPECT_EQ(quietStatus.s.code, 0);

    // A failing search is replaced the same way; so is an earlier warning.
    qvsysapi_standin_inject("findHardware", -7, 0, 1);
    Status failed;
    // A positive code does not stop the look-up. The search still runs and fails, and the comment
    // then names its -7, not the 5.
    qverr_Status_setCode(&failed.s, 5);
    expectZero(lookUp("Dev1", failed));
    expectNotFound(failed, "-7");

    // A status that holds an error looks nothing up.
    Status earlier;
    // A negative code stops the look-up before the search, and the code stays -1 instead of being
    // replaced by the configured one.
    qverr_Status_setCode(&earlier.s, -1);
    expectZero(lookUp("Dev1", earlier));
    EXPECT_EQ(earlier.s.code, -1);
}

TEST_F(DeviceInformationTest, OfSeveralMatchesOnlyOneWithoutTheCandidateFlagIsChosen) {
    const uint32_t kFlag = qvsys::kPropertyCandidateFlag;
    // Devices not present are dropped first. One remaining device is taken; of two, the unflagged
    // one is taken if the other is flagged, and a missing flag counts as 0. Two alike are
    // ambiguous, and so are three, even when just one of them is unflagged. A failing presence
    // read ends the search with its own code, although the first device would have matched.
    const struct {
        const char* name;
        std::vector<Device> devices;
        uint32_t product;         // of the chosen device; 0: none chosen
        const char* replaced;     // the comment's code when none is chosen
    } cases[] = {
        {"first flagged", {dev1(1).number(kFlag, 1), dev1(2).number(kFlag, 0)}, 2, nullptr},
        {"second flagged", {dev1(1), dev1(2).number(kFlag, 1)}, 1, nullptr},
        {"other has no flag", {dev1(1).number(kFlag, 1), dev1(2)}, 2, nullptr},
        {"neither flagged", {dev1(1), dev1(2).number(kFlag, 0)}, 0, "-2147220619"},
        {"both flagged", {dev1(1).number(kFlag, 1), dev1(2).number(kFlag, 1)}, 0, "-2147220619"},
        {"three candidates", {dev1(1), dev1(2).number(kFlag, 1), dev1(3).number(kFlag, 1)}, 0, "-2147220619"},
        {"not present", {dev1(1).number(qvsys::kPropertyPresent, 0), dev1(2)}, 2, nullptr},
        {"last presence read fails", {dev1(1), dev1(2).failing(qvsys::kPropertyPresent, -5)}, 0, "-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sysapitest::setDirectory(c.devices);
        Status status;
        const DeviceInformation info = lookUp("Dev1", status);
        if (c.product != 0) {
            EXPECT_EQ(status.s.code, 0) << status.text();
            EXPECT_EQ(info.productCode, c.product);
        } else {
            expectZero(info);
            expectNotFound(status, c.replaced);
        }
    }
    // Holds after the failing cases too, so the candidates that were not chosen are released on
    // those paths as well.
    EXPECT_EQ(qvsysapi_standin_liveObjects(), 1);
}

TEST_F(DeviceInformationTest, DeviceWithoutIdentifierGetsOneComposedFromItsLocation) {
    // Works on a copy of the device. Kind 1 is the one for which an identifier is composed; "other
    // kind" sets 2 afterwards and so overrides it.
    const auto located = [](Device d) {
        return d.number(qvsys::kPropertyIdentifierKind, 1)
            .number(qvsys::kPropertyIdentifierPart1, 0x04030201)
            .number(qvsys::kPropertyIdentifierPart2, 0x08070605)
            .number(qvsys::kPropertyIdentifierPart3, 0x0D0C0B0A);
    };
    // Each part is stored lowest byte first: 0x04030201 gives 1, 2, 3, 4 at offset 0, the second
    // part follows at 4, and 0x0D0C0B0A gives 10 to 13 at offset 10. Bytes 8, 9, 14 and 15 stay
    // zero.
    const std::vector<uint8_t> composed = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 10, 11, 12, 13, 0, 0};
    const struct {
        const char* name;
        Device device;
        int32_t code;
        const char* constant;
        std::vector<uint8_t> id;
    } cases[] = {
        {"zero bytes", located(dev1(7).bytes(qvsys::kPropertyIdentifier, std::vector<int>(16, 0))), 0, "",
         composed},
        {"no identifier", located(dev1(7).without(qvsys::kPropertyIdentifier)), 0, "", composed},
        {"unreadable identifier", located(dev1(7).failing(qvsys::kPropertyIdentifier, -8)), 0, "", composed},
        {"other kind", located(dev1(7).without(qvsys::kPropertyIdentifier)).number(qvsys::kPropertyIdentifierKind, 2),
         -52003, "qvapalerr_softwareFaultAPALInternalUseOnly", std::vector<uint8_t>(16, 0)},
        {"part unreadable",
         located(dev1(7).without(qvsys::kPropertyIdentifier)).failing(qvsys::kPropertyIdentifierPart3, -5), -5,
         "error", std::vector<uint8_t>(16, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sysapitest::setDirectory({c.device});
        Status status;
        const DeviceInformation info = lookUp("Dev1", status);
        EXPECT_EQ(bytesOf(info.deviceId), c.id);
        EXPECT_EQ(status.s.code, c.code);
        // Only failures carry a payload to compare; the empty constant of the successful cases is
        // never looked at.
        if (c.code != 0) {
            testing_payload::Payload payload(status.s);
            EXPECT_EQ(payload.member("error_constant"), c.constant);
            EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
            EXPECT_EQ(info.productCode, 0u);  // later steps are skipped
        } else {
            // Composing the identifier must not end the look-up: the product code is still read
            // after it.
            EXPECT_EQ(info.productCode, 7u);
        }
    }
}

TEST_F(DeviceInformationTest, ProductCodeSimulationAndSerialNumber) {
    const struct {
        const char* name;
        // Applied to dev1(5), so product 5 and serial 0x1234 are expected wherever a case does not
        // change them.
        std::function<Device(Device)> change;
        int32_t code;
        uint32_t product;
        bool simulated;
        uint32_t serial;
    } cases[] = {
        {"product code missing", [](Device d) {
             // A missing product code is no error: the fallback property is read in its place.
             return d.without(qvsys::kPropertyProductCode).number(qvsys::kPropertyProductCodeFallback, 0x7C48);
         }, 0, 0x7C48, false, 0x1234},
        {"product code unreadable", [](Device d) {
             // A product code that exists but cannot be read is an error, even with a fallback at
             // hand. The serial number stays 0 because the steps after the failure are skipped.
             return d.failing(qvsys::kPropertyProductCode, -6).number(qvsys::kPropertyProductCodeFallback, 0x7C48);
         }, -6, 0, false, 0},
        {"simulated", [](Device d) { return d.number(qvsys::kPropertySimulated, 1); }, 0, 5, true, 0x1234},
        {"simulated 2 is not simulated", [](Device d) { return d.number(qvsys::kPropertySimulated, 2); }, 0, 5,
         false, 0x1234},
        {"serial 1A2b", [](Device d) { return d.text(qvsys::kPropertySerialNumber, "1A2b"); }, 0, 5, false, 0x1A2B},
        {"empty serial", [](Device d) { return d.text(qvsys::kPropertySerialNumber, ""); }, 0, 5, false, 0},
        {"serial xyz", [](Device d) { return d.text(qvsys::kPropertySerialNumber, "xyz"); }, -52003, 5, false, 0},
        {"serial unreadable", [](Device d) { return d.failing(qvsys::kPropertySerialNumber, -4); }, -4, 5, false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sysapitest::setDirectory({c.change(dev1(5))});
        Status status;
        const DeviceInformation info = lookUp("Dev1", status);
        EXPECT_EQ(status.s.code, c.code) << status.text();
        // In the failing serial cases this is still 5: the product code is read before the serial
        // number, and a later failure does not clear it.
        EXPECT_EQ(info.productCode, c.product);
        EXPECT_EQ(info.isSimulated, c.simulated);
        EXPECT_EQ(info.serialNumber, c.serial);
    }
    EXPECT_EQ(qvsysapi_standin_liveObjects(), 1);
}

TEST_F(DeviceInformationTest, SearchWithoutNameOrOutputIsAnInternalFault) {
    Status status;
    qvsys::iDevice* device = nullptr;
    qvslid::findDeviceResource(nullptr, &device, &status.s);
    EXPECT_EQ(status.s.code, -52003);
    // A second status is needed, since the first one already holds -52003 and would hide whether
    // this call reports anything.
    Status noOutput;
    qvslid::findDeviceResource(L"Dev1", nullptr, &noOutput.s);
    EXPECT_EQ(noOutput.s.code, -52003);
    EXPECT_EQ(testing_payload::Payload(noOutput.s).member("error_constant"),
              "qvapalerr_softwareFaultAPALInternalUseOnly");
}
