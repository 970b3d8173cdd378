// The real hardware object over the simulated module: factory and FPGA session ownership,
// the device file, the calibration load modes, the memory limit and the device reset.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "calibration/garnelNonvolatileMap/Crc32.h"
#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/AutoFPGASessionHandler.h"
#include "hardware/CalDataLoader.h"
#include "hardware/DeviceNodeCalls.h"
#include "hardware/GarnelHardware.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/realHardware.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/PayloadJson.h"
#include "support/cLibraryLocks.h"

using qvK47API::GarnelHardware;
using qvtest::SimulatedModule;

namespace {

constexpr std::uint32_t kHwFactorySection = 0;
constexpr std::uint32_t kHwSelfSection = 1;
constexpr std::uint32_t kHwExternalSection = 2;

// Where an error payload says the error arose: source file without extension, line, and name of
// the constant. The tests hold the lines as literals, so an edit that changes a reported number
// must be matched here.
struct Site {
    const char* file;
    int line;
    const char* constant;
};

/// The translator's name and its ordered data: `entries` strings.
void expectTranslatorStrings(const std::string& json, std::vector<std::string> entries) {
    // A failed ASSERT leaves this helper and not the calling test, which goes on. It guards the
    // lookups below, which need the member to be there and the array to be one.
    const testing_payload::Payload payload(json.c_str());
    ASSERT_TRUE(payload.valid) << json;
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    ASSERT_TRUE(payload.doc.HasMember("translator_info")) << json;
    const auto& data = payload.doc["translator_info"]["ordered_data"];
    ASSERT_TRUE(data.IsArray()) << json;
    std::vector<std::string> seen;
    // A non-string entry is recorded as a marker, because GetString requires a string; the
    // comparison then fails and prints it.
    for (const auto& entry : data.GetArray()) {
        seen.push_back(entry.IsString() ? entry.GetString() : "(not a string)");
    }
    EXPECT_EQ(seen, entries);
}

void hwExpectSite(const std::string& json, const Site& site) {
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("file"), site.file);
    EXPECT_EQ(payload.member("line"), std::to_string(site.line));
    EXPECT_EQ(payload.member("error_constant"), site.constant);
    EXPECT_EQ(payload.member("component"), "qvk47api");
}

// With the defaults the hardware opens its own FPGA session, but nothing is downloaded or run and
// there is no route controller. "Dev1" is the name that the route session later records.
std::shared_ptr<qvK47API::GarnelHardwareInterface>
hwCreate(const SimulatedModule& module, bool downloadAndRun = false,
       std::shared_ptr<rocout::RoCoSessionInterface> route = nullptr) {
    return qvK47API::createHardware(module.resource(), module.bitfile().c_str(), std::move(route),
                                    "Dev1", downloadAndRun);
}

// Casting a reference makes a wrong concrete type throw std::bad_cast instead of giving a null.
// The result is borrowed, so the shared pointer must stay set while it is used.
GarnelHardware& real(const std::shared_ptr<qvK47API::GarnelHardwareInterface>& hardware) {
    return dynamic_cast<GarnelHardware&>(*hardware);
}

// --- factory and FPGA session ----------------------------------------------------------------

TEST(GarnelHardwareFactory, DownloadsAndRunsOnlyWhenAsked) {
    for (bool asked : {false, true}) {
        SimulatedModule module;
        auto hardware = hwCreate(module, asked);
        EXPECT_EQ(module.count("QvFpgaDll_Download"), asked ? 1 : 0);
        EXPECT_EQ(module.count("QvFpgaDll_Run"), asked ? 1 : 0);
        // Read while `hardware` is still alive, so zero means that creation itself closes nothing.
        EXPECT_EQ(module.count("QvFpgaDll_Close"), 0);
    }
}

TEST(GarnelHardwareFactory, UnknownResourceFailsInOpenWithTheLibrarysCode) {
    SimulatedModule module;
    const auto [code, json] = testing_payload::catchStatus([&] {
        (void)qvK47API::createHardware("NoSuchSlot", module.bitfile().c_str(), nullptr, "Dev1",
                                       true);
    });
    EXPECT_EQ(code, QVSIM_ERROR_RESOURCE_NOT_FOUND);
    hwExpectSite(json, {"hardware/AutoFPGASessionHandler", 22, "fpgaStatus"});
    expectTranslatorStrings(json, {""});
    // Creation stops at the unknown resource, before the module logs an open, although download
    // and run were asked for.
    EXPECT_EQ(module.count("QvFpgaDll_Open"), 0);
}

TEST(GarnelHardwareFactory, FailingRunClosesTheSessionOnceBeforeTheErrorArrives) {
    SimulatedModule module;
    ASSERT_EQ(qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_Run", -61020, 0, -1), 0);
    // A count of calls cannot be negative, so the comparison after the try block also fails if
    // nothing was thrown.
    std::int64_t closesWhenCaught = -1;
    try {
        (void)hwCreate(module, true);
        ADD_FAILURE() << "no error";
    } catch (const qverr::Exception& e) {
        // Unwinding has finished when the handler runs, so a close counted here came before the
        // caller saw the error. A count taken after the block could not tell it from a later one.
        closesWhenCaught = module.count("QvFpgaDll_Close");
        EXPECT_EQ(e.status.code, -61020);
        hwExpectSite(e.status.json, {"hardware/GarnelHardwareFactory", 29, "error______code"});
        expectTranslatorStrings(e.status.json, {});
    }
    EXPECT_EQ(closesWhenCaught, 1);
    EXPECT_EQ(module.count("QvFpgaDll_Download"), 1);
    // The device file was not opened: running the bitfile comes before that step.
    EXPECT_EQ(module.count("open"), 0);
}

TEST(GarnelHardwareFactory, CreatedHardwareClosesItsSessionOnceAfterTheDeviceFile) {
    SimulatedModule module;
    auto hardware = hwCreate(module);
    // Drops the entries of creation, so that the counts and the last entry below describe the
    // teardown alone.
    qvsim_clearLog(module.resource());
    hardware.reset();
    const std::vector<std::string> log = module.log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(module.count("QvFpgaDll_Close"), 1);
    // With a single file close counted below, a session close in last place proves the order:
    // device file first, then session.
    EXPECT_EQ(log.back(), "QvFpgaDll_Close");
    EXPECT_EQ(module.count("close"), 1);
}

TEST(GarnelHardwareFactory, AttachedHardwareNeverDownloadsRunsOrClosesTheCallersSession) {
    SimulatedModule module;
    // The test owns this session; attachHardware gets its number and a load mode, and must leave
    // it open.
    const std::uint32_t session = module.openSession();
    auto hardware = qvK47API::attachHardware(static_cast<std::int32_t>(session), 3);
    hardware.reset();
    EXPECT_EQ(module.count("QvFpgaDll_Download"), 0);
    EXPECT_EQ(module.count("QvFpgaDll_Run"), 0);
    EXPECT_EQ(module.count("QvFpgaDll_Close"), 0);
    EXPECT_EQ(module.count("open"), module.count("close"));
    // Has to follow the zero count above, which it would disturb. Its success shows that the
    // session outlived the hardware.
    EXPECT_EQ(QvFpgaDll_Close(session, QVFPGADLL_CLOSE_ATTRIBUTE), 0);
}

TEST(AutoFPGASessionHandler, HoldingNoSessionCallsNothingEvenWhenOwning) {
    SimulatedModule module;
    {
        // The inner scope runs the destructor before the log is read, so destruction is covered as
        // well as the explicit close.
        qvK47API::AutoFPGASessionHandler handler;
        EXPECT_EQ(handler.getSession(), 0u);
        handler.close();
    }
    EXPECT_EQ(module.log().size(), 0u);
}

TEST(AutoFPGASessionHandler, DownloadAndRunReportsEachFailureAtItsSite) {
    struct Case {
        const char* function;
        int line;
    };
    for (const Case& c : {Case{"QvFpgaDll_Download", 44}, Case{"QvFpgaDll_Run", 51}}) {
        SimulatedModule module;
        qvK47API::AutoFPGASessionHandler handler;
        handler.open(module.resource(), module.bitfile().c_str());
        // Set after open, so that the failure belongs to downloadAndRun. In the second case the
        // download succeeds first and the reported line moves from 44 to 51.
        ASSERT_EQ(qvsim_injectFpgaStatus(module.resource(), c.function, -61021, 0, 1), 0);
        const auto [code, json] = testing_payload::catchStatus([&] { handler.downloadAndRun(); });
        EXPECT_EQ(code, -61021) << c.function;
        hwExpectSite(json, {"hardware/AutoFPGASessionHandler", c.line, "fpgaStatus"});
        expectTranslatorStrings(json, {""});
    }
}

// --- device file -----------------------------------------------------------------------------

TEST(DeviceNodeCalls, ReservedPrefixUsesTheFpgaLibrarysSeamAndOtherPathsTheKernel) {
    EXPECT_EQ(&qvK47API::deviceNodeCalls("/dev/qvsim/PXI1Slot2"), qvsim_deviceSystemCalls());
    EXPECT_EQ(&qvK47API::deviceNodeCalls("/dev/qvk47/0"), &qvK47API::nQVAPAL000::systemDeviceCalls());
    // The prefix includes its closing slash: "/dev/qvsimX" begins like the reserved path but still
    // gets the kernel's calls.
    EXPECT_EQ(&qvK47API::deviceNodeCalls("/dev/qvsimX"), &qvK47API::nQVAPAL000::systemDeviceCalls());
}

TEST(DeviceNodeCalls, ReservedPathWithoutTheSymbolIsAMissingNode) {
    SimulatedModule module;
    // The second argument names the symbol to look up, which does not exist here. The lookup
    // throws nothing; opening then gives -52006, the code the proxy also reports for ENODEV.
    qvK47API::tInterfaceProxy_garnel proxy(
        qvK47API::deviceNodeCalls(module.devicePath().c_str(), "qvsim_noSuchSymbol"));
    nQVAPALS100::tStatus status;
    proxy.open(module.devicePath().c_str(), status);
    EXPECT_EQ(status.code, -52006);
    EXPECT_FALSE(proxy.isOpen());
    EXPECT_EQ(module.count("open"), 0);
}

// A child forked while another thread of its parent is inside the loader (a
// program opening other sessions, say) refuses loads, yet still reaches the
// simulated module's device file.
TEST(DeviceNodeCalls, AChildOfAParentInsideTheLoaderOpensASimulatedNode) {
    SimulatedModule module;
    std::string how;
    const int code = testing_fork::forkInsideCLibrary(
        qvsupport::CLibraryLock::loader, std::chrono::seconds(60), how, [&module] {
            qvK47API::tInterfaceProxy_garnel proxy(
                qvK47API::deviceNodeCalls(module.devicePath().c_str()));
            nQVAPALS100::tStatus status;
            proxy.open(module.devicePath().c_str(), status);
            if (status.code != 0 || !proxy.isOpen()) {
                // Printed and returned as 1, because a gtest failure recorded in the child would
                // stay in its memory and not reach the parent's result.
                std::fprintf(stderr, "the child's open: %d\n", static_cast<int>(status.code));
                return 1;
            }
            return 0;
        });
    EXPECT_EQ(code, 0) << how;
}

TEST(GarnelHardware, OpensTheModulesDeviceFileOverTheSimulatedDriver) {
    SimulatedModule module(QVK47_PRODUCT_ID_K48);
    auto hardware = hwCreate(module);
    EXPECT_EQ(module.count("QvFpgaDll_ClientFunctionCall"), 1);
    EXPECT_EQ(module.count("open"), 1);
    EXPECT_EQ(hardware->getNumberOfChannels(), 2u);
    double rate = 0;
    hardware->getDefaultFpgaClockRate(&rate);
    EXPECT_EQ(rate, 187.5e6);
}

TEST(GarnelHardware, DeviceNodeRequestFailureIsReportedAtItsSite) {
    SimulatedModule module;
    ASSERT_EQ(qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_ClientFunctionCall", -61022,
                                     0, -1),
              0);
    const auto [code, json] = testing_payload::catchStatus([&] { (void)hwCreate(module); });
    EXPECT_EQ(code, -61022);
    hwExpectSite(json, {"hardware/GarnelHardware", 105, "status"});
    // The session was already open when the request failed, so it has to be closed on the way out.
    EXPECT_EQ(module.count("QvFpgaDll_Close"), 1);
}

// --- calibration data ------------------------------------------------------------------------

struct LoadFailure {
    const char* name;
    std::vector<std::uint32_t> erased;
    std::uint16_t mode;
    std::int32_t code;
    Site site;
};

TEST(GarnelHardware, LoadModesThatCannotLoadFailAndReleaseEverything) {
    // Mode 3 needs the three sections, and erasing one gives that section's own error. In mode 2,
    // with self and external erased, the external error is reported. A corrupt factory section in
    // mode 1 ends at the same line as an erased one in mode 3.
    const LoadFailure cases[] = {
        {"self erased", {kHwSelfSection}, 3, qverr::code(0xBFFA9063),
         {"hardware/GarnelHardware", 168, "qvmxl::kErrorSelfCalConstsInvalid"}},
        {"external erased", {kHwExternalSection}, 3, qverr::code(0xBFFA9095),
         {"hardware/GarnelHardware", 188, "qvmxl::kErrorExtCalConstsInvalid"}},
        {"factory erased", {kHwFactorySection}, 3, -52003,
         {"hardware/GarnelHardware", 208, "nQVAPALS100_tStatus_kSoftwareFault"}},
        {"mode 2, self erased, external erased", {kHwSelfSection, kHwExternalSection}, 2,
         qverr::code(0xBFFA9095), {"hardware/GarnelHardware", 188,
                                   "qvmxl::kErrorExtCalConstsInvalid"}},
        {"mode 1, factory corrupt", {}, 1, -52003,
         {"hardware/GarnelHardware", 208, "nQVAPALS100_tStatus_kSoftwareFault"}},
        {"unknown mode", {}, 7, -52005,
         {"hardware/GarnelHardware", 231, "qvapalerr_invalidParameter"}},
    };
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedModule module;
        for (std::uint32_t section : c.erased) {
            ASSERT_EQ(qvsim_eraseFlashSection(module.resource(), section), 0);
        }
        // Corruption hangs on the mode number, not on a field of the case, so another mode 1 row
        // would get it too.
        if (c.mode == 1) {
            ASSERT_EQ(qvsim_corruptFlashSection(module.resource(), kHwFactorySection), 0);
        }
        const std::uint32_t session = module.openSession();
        const auto [code, json] = testing_payload::catchStatus(
            [&] { (void)qvK47API::attachHardware(static_cast<std::int32_t>(session), c.mode); });
        EXPECT_EQ(code, c.code);
        hwExpectSite(json, c.site);
        EXPECT_EQ(module.count("open"), 1);
        EXPECT_EQ(module.count("close"), 1);
    }
}

TEST(GarnelHardware, DeviceSessionWithoutSelfCalibrationClosesItsFpgaSessionAgain) {
    SimulatedModule module;
    ASSERT_EQ(qvsim_eraseFlashSection(module.resource(), kHwSelfSection), 0);
    // No load mode is passed, yet the failure comes from the same line as in mode 3. This hardware
    // owns its session, so session and device file must both be closed.
    const auto [code, json] = testing_payload::catchStatus([&] { (void)hwCreate(module); });
    EXPECT_EQ(code, qverr::code(0xBFFA9063));
    hwExpectSite(json, {"hardware/GarnelHardware", 168, "qvmxl::kErrorSelfCalConstsInvalid"});
    EXPECT_EQ(module.count("QvFpgaDll_Close"), 1);
    EXPECT_EQ(module.count("close"), 1);
}

TEST(GarnelHardware, LoadModesThatOpenGiveTheirCalibrationData) {
    struct Case {
        std::uint16_t mode;
        bool eraseAll;
        bool memorySizeValid;
    };
    // Modes 0 and 5 open with erased sections, but mode 5 gives a valid memory size and mode 0
    // does not. Mode 4 gives none even with the flash intact.
    for (const Case& c : {Case{0, true, false}, Case{4, false, false}, Case{5, true, true},
                          Case{3, false, true}}) {
        SCOPED_TRACE(c.mode);
        SimulatedModule module;
        if (c.eraseAll) {
            for (std::uint32_t section = 0; section < 9; ++section) {
                ASSERT_EQ(qvsim_eraseFlashSection(module.resource(), section), 0);
            }
        }
        const std::uint32_t session = module.openSession();
        auto hardware = qvK47API::attachHardware(static_cast<std::int32_t>(session), c.mode);
        std::int32_t megabytes = -1;
        // Starts as the opposite of the expected answer, so a getter that leaves it unwritten
        // fails the check.
        bool valid = !c.memorySizeValid;
        real(hardware).getCalData()->getSoftwareLimitedMemorySize(megabytes, valid);
        EXPECT_EQ(valid, c.memorySizeValid);
        if (!c.memorySizeValid) {
            EXPECT_EQ(real(hardware).getMemoryLimitBytes(), 0u);
        }
        // Attached hardware leaves the session open, so the test closes it once the hardware is
        // gone.
        hardware.reset();
        QvFpgaDll_Close(session, QVFPGADLL_CLOSE_ATTRIBUTE);
    }
}

// A calibration flash section in memory whose stored record changes after some reads.
class ChangingWindow final : public devicewindow::DeviceWindow {
public:
    // `readsOfFirst` counts calls, not bytes. Both images need the same size, because getSize
    // reports that of `first`.
    ChangingWindow(std::vector<std::uint8_t> first, std::vector<std::uint8_t> later,
                   int readsOfFirst)
        : first_(std::move(first)), later_(std::move(later)), readsOfFirst_(readsOfFirst) {}

    void read(uint64_t offset, uint64_t count, void* destination, nQVAPALS100::tStatus&) override {
        // The counter rises with each call: with a limit of 2, calls 0 and 1 see `first_` and
        // later ones `later_`.
        const std::vector<std::uint8_t>& image = reads_++ < readsOfFirst_ ? first_ : later_;
        // Offset plus count must lie within the image. The status is left alone, so reads succeed.
        std::memcpy(destination, image.data() + offset, count);
    }
    void write(const void*, uint64_t, uint64_t, nQVAPALS100::tStatus&) override {}
    void fill(uint64_t, uint64_t, uint8_t, nQVAPALS100::tStatus&) override {}
    // Goes through read, so that block reads advance the same counter.
    void readBlock(uint64_t offset, uint64_t count, void* destination,
                   nQVAPALS100::tStatus& status) override {
        read(offset, count, destination, status);
    }
    void writeBlock(const void*, uint64_t, uint64_t, uint8_t, nQVAPALS100::tStatus&) override {}
    void rangeOperation(uint64_t, uint64_t, nQVAPALS100::tStatus&) override {}
    uint64_t getSize() const override { return first_.size(); }

private:
    std::vector<std::uint8_t> first_;
    std::vector<std::uint8_t> later_;
    int readsOfFirst_;
    int reads_ = 0;
};

// Builds a valid record: tag at 0, length at 4, payload from 8, then a CRC over all of these. For
// length 8 the CRC covers bytes 0 to 15 and sits at 16 to 19; the rest stays 0xFF. The length may
// be at most 0x10000 - 12.
std::vector<std::uint8_t> sectionImage(std::uint32_t tag, std::uint32_t length) {
    std::vector<std::uint8_t> image(0x10000, 0xFF);
    std::memcpy(image.data(), &tag, 4);
    std::memcpy(image.data() + 4, &length, 4);
    std::memset(image.data() + 8, 0x5A, length);
    const std::uint32_t crc = garnelNonvolatileMap::crc32(image.data(), 8 + length);
    std::memcpy(image.data() + 8 + length, &crc, 4);
    return image;
}

TEST(CalDataLoader, FactorySectionThatReadsShorterThanItsLengthIsASoftwareFault) {
    garnelNonvolatileMap::GarnelCalFlash::Windows windows;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // kTags runs parallel to the windows. Both images carry a correct CRC for their own
        // length, so the changed length is the fault left to find.
        const std::uint32_t tag = garnelNonvolatileMap::GarnelCalFlash::kTags[i];
        // The factory section holds 8 payload bytes while its validity and length are read,
        // and 4 by the time the payload is.
        windows[i] = std::make_unique<ChangingWindow>(sectionImage(tag, 8),
                                                      sectionImage(tag, i == 0 ? 4 : 8), 2);
    }
    garnelNonvolatileMap::GarnelCalFlash flash(std::move(windows));
    const auto [code, json] =
        testing_payload::catchStatus([&] { (void)qvK47API::loadCalData(flash, 0); });
    EXPECT_EQ(code, qverr::code(0xBFFA9178));
    hwExpectSite(json, {"hardware/GarnelHardware", 221, "qvmxl::kErrorSoftwareFault"});
}

// --- memory limit ----------------------------------------------------------------------------

TEST(GarnelHardware, MemoryLimitIsTheMegabyteValueInBytesClampedToItsWord) {
    struct Case {
        std::uint32_t megabytes;
        bool valid;
        std::uint32_t bytes;
    };
    // One megabyte is 0x100000 bytes, so 4095 gives 0xFFF00000. 4096 would need 0x100000000, one
    // more than 32 bits hold, and is cut to 0xFFFFFFFF. An invalid size gives zero, as does a
    // valid size of zero.
    for (const Case& c : {Case{1024, true, 0x40000000u}, Case{1024, false, 0u},
                          Case{4095, true, 0xFFF00000u}, Case{4096, true, 0xFFFFFFFFu},
                          Case{4097, true, 0xFFFFFFFFu}, Case{0, true, 0u}}) {
        EXPECT_EQ(qvK47API::memoryLimitBytesOf(c.megabytes, c.valid), c.bytes)
            << c.megabytes << (c.valid ? " valid" : " invalid");
    }
}

TEST(GarnelHardware, MemoryLimitComesFromTheFactorySection) {
    for (auto [megabytes, bytes] : {std::pair<std::int32_t, std::uint32_t>{1024, 0x40000000u},
                                    {4096, 0xFFFFFFFFu}}) {
        SimulatedModule module;
        {
            garnelCalData::GarnelCalData data;
            data.loadDefaults(true);
            data.setSoftwareLimitedMemorySize(megabytes);
            std::string blob;
            data.saveFactoryCalDataToBlob(blob);
            qvtest::ModuleProxy access(module);
            garnelNonvolatileMap::GarnelCalFlash flash(access.proxy);
            flash.writeFactoryBlob(blob.data(), static_cast<std::uint32_t>(blob.size()));
        }
        // Created after the flash was written, because the limit comes from the data loaded at
        // creation.
        auto hardware = hwCreate(module);
        EXPECT_EQ(real(hardware).getMemoryLimitBytes(), bytes) << megabytes;
    }
}

// --- reset -----------------------------------------------------------------------------------

class GarnelHardwareReset : public ::testing::Test {
protected:
    void SetUp() override {
        route = std::make_shared<qvtest::RecordingRouteSession>();
        hardware = hwCreate(module, false, route);
        // Drops the entries of creation, so the counts start at zero for the reset.
        qvsim_clearLog(module.resource());
    }
    // Puts three counts into one text, so that a callback can capture how far the reload has come
    // when it is called.
    std::string moduleState() const {
        return "resets " + std::to_string(module.count("resetDevice")) + " downloads " +
               std::to_string(module.count("QvFpgaDll_Download")) + " runs " +
               std::to_string(module.count("QvFpgaDll_Run"));
    }

    // Members are destroyed in reverse order: `hardware` closes its session and device file while
    // `module` still exists.
    SimulatedModule module;
    std::shared_ptr<qvtest::RecordingRouteSession> route;
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
};

TEST_F(GarnelHardwareReset, AnswerOneTellsTheRouteControllerAroundTheReload) {
    std::vector<std::string> seen;
    route->onInitiate = [&] { seen.push_back(moduleState()); };
    route->onComplete = [&] { seen.push_back(moduleState()); };
    hardware->resetDevice();
    EXPECT_EQ(route->calls, (std::vector<std::string>{"initiate Dev1", "complete Dev1"}));
    // At initiate nothing has happened yet; by complete the reset, the download and the run are
    // done.
    EXPECT_EQ(seen, (std::vector<std::string>{"resets 0 downloads 0 runs 0",
                                              "resets 1 downloads 1 runs 1"}));
    EXPECT_TRUE(hardware->needsSynxAdjustment());
}

TEST_F(GarnelHardwareReset, ThrowingRouteControllerIsSwallowed) {
    route->onInitiate = [] { throw std::runtime_error("controller gone"); };
    hardware->resetDevice();
    // No completion follows an initiation that threw, but the reset and the reload go on.
    EXPECT_EQ(route->calls, (std::vector<std::string>{"initiate Dev1"}));
    EXPECT_EQ(moduleState(), "resets 1 downloads 1 runs 1");
}

TEST_F(GarnelHardwareReset, FailingResetRequestStillCompletesTheControllersReset) {
    ASSERT_EQ(qvsim_injectRequest(module.resource(), 0xC0200159, -52003, 0, 0, 1), 0);
    const auto [code, json] = testing_payload::catchStatus([&] { hardware->resetDevice(); });
    EXPECT_EQ(code, -52003);
    // An initiation that succeeded gets its completion even when the reset fails. The reload is
    // skipped and the error reaches the caller.
    EXPECT_EQ(route->calls, (std::vector<std::string>{"initiate Dev1", "complete Dev1"}));
    EXPECT_EQ(module.count("QvFpgaDll_Download"), 0);
}

TEST_F(GarnelHardwareReset, OtherAnswerReloadsWithoutTheRouteController) {
    // The answer to request 0xC020015A decides whether the route controller is told; this byte
    // replaces the simulated module's own answer after creation.
    const std::uint8_t answer = 0;
    ASSERT_EQ(qvsim_setResponse(module.resource(), 0xC020015A, &answer, 1), 0);
    hardware->resetDevice();
    EXPECT_TRUE(route->calls.empty());
    EXPECT_EQ(moduleState(), "resets 1 downloads 1 runs 1");
}

TEST(GarnelHardware, ResetWithoutRouteSessionReloadsTheBitfile) {
    SimulatedModule module;
    auto hardware = hwCreate(module);
    EXPECT_TRUE(hardware->needsSynxAdjustment());
    hardware->resetDevice();
    EXPECT_EQ(module.count("resetDevice"), 1);
    // Creation without download logs neither of these calls, so this one and the run come from the
    // reset.
    EXPECT_EQ(module.count("QvFpgaDll_Download"), 1);
    EXPECT_EQ(module.count("QvFpgaDll_Run"), 1);
    EXPECT_TRUE(hardware->needsSynxAdjustment());
}

} // namespace
