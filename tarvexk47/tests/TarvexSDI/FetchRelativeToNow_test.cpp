// Fetches relative to the most recent sample ("Now") give the same answer on
// every road: a simulated device session, the simulated module opened as a real
// device, and the plug-in's simulated sessions. A complete record's most recent
// sample is its last: a negative offset fetches the record's last samples, one
// reaching before the record and any positive one are refused.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"

namespace tarvextest {
namespace {

constexpr int64_t kLength = 1000;
constexpr int64_t kPretrigger = 400; // 40 % of the record
constexpr int32_t kNow = 481;
constexpr int32_t kStart = 482;

/// One session on one road, fetching one record of channel 0 as 16-bit codes.
class Road {
public:
    virtual ~Road() = default;
    /// Status of the fetch; `samples` holds what was delivered.
    virtual int32_t fetch(int32_t relativeTo, int64_t offset, int64_t count,
                          std::vector<int16_t>& samples, double& relativeX0) = 0;
    /// The sub-sample trigger jitter of the simulated device: its x0 lies up to one
    /// sample interval after the module's.
    virtual bool jitters() const { return true; }
    /// Opened, configured and acquired.
    bool ready = false;
};

/// The device API: a simulated session or the simulated module as a real device.
class DeviceRoad : public Road {
public:
    explicit DeviceRoad(uint32_t model, double rate, bool module) : model(model) {
        if (module) {
            openModule();
        } else {
            char name[64];
            std::snprintf(name, sizeof name, "PXI9Slot%d", ::getpid());
            EXPECT_EQ(qvK47API_OpenSimulatedSession("", name, static_cast<int32_t>(model), &h, 0,
                                                    nullptr),
                      0);
        }
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150001, 1, nullptr), 0);     // records
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1250009, kLength, nullptr), 0); // points
        EXPECT_EQ(qvK47API_SetAttributeDouble(h, "", 1150009, rate, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeDouble(h, "", 1250011, 40.0, nullptr), 0); // reference %
        EXPECT_EQ(qvK47API_SetAttributeBoolean(h, "0", 1250005, true, nullptr), 0); // enabled
        EXPECT_EQ(qvK47API_SetAttributeBoolean(h, "1", 1250005, false, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeBoolean(h, "0", 1150501, true, nullptr), 0); // fetched
        EXPECT_EQ(qvK47API_SetAttributeBoolean(h, "1", 1150501, false, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt32(h, "", 1150502, 2, nullptr), 0); // int16
        ready = h != 0 && qvK47API_Initiate(h, nullptr) == 0;
    }
    ~DeviceRoad() override {
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
        qvK47API_clearLastError(0);
        if (!resource.empty()) {
            qvsim_destroyModule(resource.c_str());
            std::remove(bitfile.c_str());
            ::rmdir(directory.c_str());
        }
    }
    int32_t fetch(int32_t relativeTo, int64_t offset, int64_t count, std::vector<int16_t>& samples,
                  double& relativeX0) override {
        EXPECT_EQ(qvK47API_SetAttributeInt32(h, "", 1150077, relativeTo, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150078, offset, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150500, count, nullptr), 0);
        samples.assign(kLength, 0x5A5A);
        qvK47API_WaveformInfo info{};
        const uint64_t buffers[1] = {reinterpret_cast<uint64_t>(samples.data())};
        void* infos[1] = {&info};
        const int32_t status = qvK47API_Fetch(h, buffers, infos, 5.0, nullptr);
        samples.resize(status == 0 ? static_cast<size_t>(info.actualSamples) : 0);
        relativeX0 = info.relativeInitialX;
        return status;
    }
    bool jitters() const override { return resource.empty(); }

private:
    void openModule() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvsim-now-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        bitfile = directory + "/default.gxbitx";
        std::FILE* f = std::fopen(bitfile.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("bitfile", f);
        std::fclose(f);
        resource = "PXI9Slot" + std::to_string(::getpid()) + "-" + std::to_string(model);
        ASSERT_EQ(qvsim_createModule(resource.c_str(), model, directory.c_str()), 0);
        ASSERT_EQ(qvK47API_OpenSession("", resource.c_str(), "Dev9", bitfile.c_str(), true, 0, &h,
                                       0, nullptr),
                  0);
    }

    uint32_t model;
    uint64_t h = 0;
    std::string resource, directory, bitfile;
};

/// The plug-in's simulated session: the fetch attributes and FetchBinary16.
class PluginRoad : public Road {
public:
    PluginRoad(const char* model, double rate) {
        const std::string options = std::string("Simulate=1,DriverSetup=Model:") + model;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("NowRoad"), VI_FALSE, VI_TRUE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, rate, kLength, 40.0, 1, VI_TRUE),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_RequestPrivilege(vi, 1), VI_SUCCESS); // binary fetches
        EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        ready = TarvexK47_WaitForAcquisitionToFinish(vi, 5000) == VI_SUCCESS;
    }
    ~PluginRoad() override { EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS); }
    int32_t fetch(int32_t relativeTo, int64_t offset, int64_t count, std::vector<int16_t>& samples,
                  double& relativeX0) override {
        EXPECT_EQ(TarvexK47_SetAttributeViInt32(vi, "", TARVEXK47_ATTR_FETCH_RELATIVE_TO,
                                                relativeTo),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_OFFSET, offset),
                  VI_SUCCESS);
        samples.assign(kLength, 0x5A5A);
        WaveformInfo info{};
        const ViStatus status = TarvexK47_FetchBinary16(vi, "0", 5.0, static_cast<ViInt32>(count),
                                                        samples.data(), &info);
        samples.resize(status == VI_SUCCESS ? static_cast<size_t>(info.actualSamples) : 0);
        relativeX0 = info.relativeInitialX;
        return status;
    }

private:
    ViSession vi = 0;
};

class FetchRelativeToNow : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
    }
};

TEST_F(FetchRelativeToNow, EveryRoadGivesTheRecordsLastSamplesAndRefusesTheSameOffsets) {
    const struct {
        int64_t offset;
        int64_t count; // -1: the whole record
        uint32_t status;
        int64_t first;   // where the fetched samples start in the record
        int64_t samples; // how many
    } cases[] = {
        {0, -1, 0, kLength, 0},
        {-1, -1, 0, kLength - 1, 1},
        {-5, -1, 0, kLength - 5, 5},
        {-5, 3, 0, kLength - 5, 3},
        {-kLength, -1, 0, 0, kLength},
        {-kLength - 1, -1, 0xBFFA810F, 0, 0},
        {INT64_MIN, -1, 0xBFFA810F, 0, 0},
        {1, -1, 0xBFFA810A, 0, 0},
        {5, -1, 0xBFFA810A, 0, 0},
        {INT64_MAX, -1, 0xBFFA810A, 0, 0},
    };
    const struct {
        uint32_t id;
        const char* name;
        double rate; // the model's highest rate without interleaving
    } models[] = {{QVK47_PRODUCT_ID_K47, "K47", 5.0e8},
                  {QVK47_PRODUCT_ID_K48, "K48", 1.5e9},
                  {QVK47_PRODUCT_ID_K49, "K49", 1.5e9}};
    for (const auto& model : models) {
        for (const char* road : {"simulated session", "module as a real device", "plug-in"}) {
            // The module's engine is the same for every model; its sessions take long to open.
            if (road[0] == 'm' && model.id != QVK47_PRODUCT_ID_K47)
                continue;
            SCOPED_TRACE(std::string(model.name) + ", " + road);
            std::unique_ptr<Road> session;
            if (road[0] == 'p')
                session = std::make_unique<PluginRoad>(model.name, model.rate);
            else
                session = std::make_unique<DeviceRoad>(model.id, model.rate, road[0] == 'm');
            if (!session->ready) {
                ADD_FAILURE() << "no acquisition";
                continue;
            }
            const double dt = 1.0 / model.rate;
            std::vector<int16_t> whole;
            double x0 = 0.0;
            EXPECT_EQ(session->fetch(kStart, 0, -1, whole, x0), 0);
            if (static_cast<int64_t>(whole.size()) != kLength) {
                ADD_FAILURE() << "no whole record";
                continue;
            }
            for (const auto& c : cases) {
                SCOPED_TRACE("offset " + std::to_string(c.offset) + ", count " +
                             std::to_string(c.count));
                std::vector<int16_t> part;
                const int32_t status = session->fetch(kNow, c.offset, c.count, part, x0);
                EXPECT_EQ(status, static_cast<int32_t>(c.status));
                EXPECT_EQ(static_cast<int64_t>(part.size()), c.samples);
                if (static_cast<int64_t>(part.size()) != c.samples)
                    continue;
                EXPECT_EQ(part, std::vector<int16_t>(whole.begin() + c.first,
                                                     whole.begin() + c.first + c.samples));
                if (c.status != 0)
                    continue;
                // The first sample's time from the trigger.
                const double expected = static_cast<double>(c.first - kPretrigger) * dt;
                EXPECT_GE(x0, expected - 1e-6 * dt);
                EXPECT_LT(x0, expected + (session->jitters() ? dt : 1e-6 * dt));
            }
            // Nothing refused stays behind: the record comes whole again.
            std::vector<int16_t> again;
            EXPECT_EQ(session->fetch(kStart, 0, -1, again, x0), 0);
            EXPECT_EQ(again, whole);
        }
    }
}

} // namespace
} // namespace tarvextest
