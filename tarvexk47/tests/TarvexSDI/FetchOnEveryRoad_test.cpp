// The same fetch gives the same answer on every road: a simulated device session,
// the simulated module opened as a real device, and the plug-in's simulated
// sessions. Each road's answer is checked against its own whole record, so the
// samples need not agree between roads, only where they lie in the record.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
constexpr int32_t kReadPointer = 388;
constexpr int32_t kPretriggerRelative = 477;
constexpr int32_t kNow = 481;
constexpr int32_t kStart = 482;
constexpr int32_t kTrigger = 483;

/// What one fetch asks for: `channels` bit n = channel n, `count` -1 = the whole record.
struct Request {
    int32_t relativeTo;
    int64_t offset;
    int64_t count;
    int64_t record = 0;
    int64_t records = 1;
    unsigned channels = 0b01;
    double timeout = 5.0;
};

/// What it gave: one waveform per record and channel, records in order and channels
/// ascending within a record.
struct Answer {
    int32_t status = 0;
    std::vector<std::vector<int16_t>> waveforms;
    std::vector<double> relativeX0;
};

/// What a session is set to before it acquires.
struct Acquisition {
    double rate;
    int64_t records = 1;
    unsigned enabled = 0b01; // channels 0 and 1
    int32_t triggerType = 6; // immediate
    const char* triggerSource = "0";
    double reference = 40.0;     // % of the record before the trigger
    int64_t blockSize = 8388608; // Data Transfer Block Size, samples
};

int popcount(unsigned mask) { return __builtin_popcount(mask); }

/// Room for a waveform: the whole record, or the count when it asks for more, up to twice the
/// record (no road gives more than a record holds, at most one sample more than its length).
size_t room(int64_t count) {
    return static_cast<size_t>(std::clamp<int64_t>(count, kLength, 2 * kLength));
}

/// One session on one road, fetching 16-bit codes.
class Road {
public:
    virtual ~Road() = default;
    virtual Answer fetch(const Request& request) = 0;
    /// The sub-sample trigger jitter of the simulated device: its x0 lies up to one
    /// sample interval after the module's.
    virtual bool jitters() const { return true; }
    /// Stops the acquisition; starts it again.
    virtual int32_t abort() = 0;
    virtual int32_t initiate() = 0;
    /// Status of configuring and starting the acquisition.
    int32_t started = -1;
    /// Started and acquired.
    bool ready = false;
};

/// The device API: a simulated session or the simulated module as a real device.
class DeviceRoad : public Road {
public:
    DeviceRoad(uint32_t model, const Acquisition& setup, bool module) : model(model) {
        if (module) {
            openModule();
        } else {
            char name[64];
            std::snprintf(name, sizeof name, "PXI9Slot%d", ::getpid());
            EXPECT_EQ(qvK47API_OpenSimulatedSession("", name, static_cast<int32_t>(model), &h, 0,
                                                    nullptr),
                      0);
        }
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150001, setup.records, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1250009, kLength, nullptr), 0); // points
        EXPECT_EQ(qvK47API_SetAttributeDouble(h, "", 1150009, setup.rate, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeDouble(h, "", 1250011, setup.reference, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150316, setup.blockSize, nullptr), 0);
        for (const char* channel : {"0", "1"})
            EXPECT_EQ(qvK47API_SetAttributeBoolean(h, channel, 1250005,
                                                   (setup.enabled >> (channel[0] - '0')) & 1,
                                                   nullptr),
                      0);
        EXPECT_EQ(qvK47API_SetAttributeInt32(h, "", 1250012, setup.triggerType, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeString(h, "", 1250013, setup.triggerSource, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt32(h, "", 1150502, 2, nullptr), 0); // int16
        started = h != 0 ? qvK47API_Initiate(h, nullptr) : -1;
        ready = started == 0;
    }
    ~DeviceRoad() override {
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
        qvK47API_clearLastError(0);
        if (!resource.empty())
            qvsim_destroyModule(resource.c_str());
        // The bitfile and the module's window images.
        if (!directory.empty())
            std::filesystem::remove_all(directory);
    }
    Answer fetch(const Request& r) override {
        for (const char* channel : {"0", "1"})
            EXPECT_EQ(qvK47API_SetAttributeBoolean(h, channel, 1150501,
                                                   (r.channels >> (channel[0] - '0')) & 1,
                                                   nullptr),
                      0);
        EXPECT_EQ(qvK47API_SetAttributeInt32(h, "", 1150077, r.relativeTo, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150078, r.offset, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150500, r.count, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150079, r.record, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", 1150080, r.records, nullptr), 0);
        const size_t n = static_cast<size_t>(r.records * popcount(r.channels));
        Answer a;
        a.waveforms.assign(n, std::vector<int16_t>(room(r.count), 0x5A5A));
        std::vector<qvK47API_WaveformInfo> info(n);
        std::vector<uint64_t> buffers(n);
        std::vector<void*> infos(n);
        for (size_t i = 0; i < n; ++i) {
            buffers[i] = reinterpret_cast<uint64_t>(a.waveforms[i].data());
            infos[i] = &info[i];
        }
        a.status = qvK47API_Fetch(h, buffers.data(), infos.data(), r.timeout, nullptr);
        for (size_t i = 0; i < n; ++i) {
            a.waveforms[i].resize(a.status == 0 ? static_cast<size_t>(info[i].actualSamples) : 0);
            a.relativeX0.push_back(info[i].relativeInitialX);
        }
        return a;
    }
    bool jitters() const override { return resource.empty(); }
    int32_t abort() override { return qvK47API_Abort(h, nullptr); }
    int32_t initiate() override { return qvK47API_Initiate(h, nullptr); }

private:
    void openModule() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvsim-road-XXXXXX";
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
    PluginRoad(const char* model, const Acquisition& setup) {
        const std::string options = std::string("Simulate=1,DriverSetup=Model:") + model;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("FetchRoad"), VI_FALSE, VI_TRUE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        for (const char* channel : {"0", "1"})
            EXPECT_EQ(TarvexK47_ConfigureVertical(vi, channel, 2.0, 0.0, 1, 1.0,
                                                  (setup.enabled >> (channel[0] - '0')) & 1),
                      VI_SUCCESS);
        EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_DATA_TRANSFER_BLOCK_SIZE,
                                                setup.blockSize),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, setup.rate, kLength, setup.reference,
                                                      static_cast<ViInt32>(setup.records),
                                                      VI_TRUE),
                  VI_SUCCESS);
        if (setup.triggerType == TARVEXK47_VAL_EDGE_TRIGGER) {
            EXPECT_EQ(TarvexK47_ConfigureTriggerEdge(vi, setup.triggerSource, 0.0, 1, 1, 0.0, 0.0),
                      VI_SUCCESS);
        }
        EXPECT_EQ(TarvexK47_RequestPrivilege(vi, 1), VI_SUCCESS); // binary fetches
        started = TarvexK47_InitiateAcquisition(vi);
        ready = started == VI_SUCCESS &&
                TarvexK47_WaitForAcquisitionToFinish(vi, 5000) == VI_SUCCESS;
    }
    ~PluginRoad() override { EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS); }
    int32_t abort() override { return TarvexK47_Abort(vi); }
    int32_t initiate() override { return TarvexK47_InitiateAcquisition(vi); }
    Answer fetch(const Request& r) override {
        EXPECT_EQ(TarvexK47_SetAttributeViInt32(vi, "", TARVEXK47_ATTR_FETCH_RELATIVE_TO,
                                                r.relativeTo),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_OFFSET, r.offset),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER,
                                                r.record),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS,
                                                r.records),
                  VI_SUCCESS);
        const char* list = r.channels == 0b11 ? "0,1" : r.channels == 0b10 ? "1" : "0";
        const size_t n = static_cast<size_t>(r.records * popcount(r.channels));
        // The waveforms lie one after another, each as long as the count (or the record).
        const size_t stride = r.count < 0 ? static_cast<size_t>(kLength) : room(r.count);
        std::vector<int16_t> samples(n * std::max(stride, room(r.count)), 0x5A5A);
        std::vector<WaveformInfo> info(n);
        Answer a;
        a.status = TarvexK47_FetchBinary16(vi, list, r.timeout, static_cast<ViInt32>(r.count),
                                           samples.data(), info.data());
        for (size_t i = 0; i < n; ++i) {
            const size_t got = a.status == VI_SUCCESS ? static_cast<size_t>(info[i].actualSamples)
                                                      : 0;
            const size_t first = i * (r.count < 0 ? static_cast<size_t>(kLength)
                                                  : static_cast<size_t>(r.count));
            a.waveforms.emplace_back(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                     samples.begin() + static_cast<std::ptrdiff_t>(first + got));
            a.relativeX0.push_back(info[i].relativeInitialX);
        }
        return a;
    }

private:
    ViSession vi = 0;
};

constexpr struct {
    uint32_t id;
    const char* name;
    double rate; // the model's highest rate without interleaving
} kModels[] = {{QVK47_PRODUCT_ID_K47, "K47", 5.0e8},
               {QVK47_PRODUCT_ID_K48, "K48", 1.5e9},
               {QVK47_PRODUCT_ID_K49, "K49", 1.5e9}};

constexpr const char* kRoads[] = {"simulated session", "module as a real device", "plug-in"};

std::unique_ptr<Road> openRoad(const char* road, uint32_t id, const char* model,
                               const Acquisition& setup) {
    if (road[0] == 'p')
        return std::make_unique<PluginRoad>(model, setup);
    return std::make_unique<DeviceRoad>(id, setup, road[0] == 'm');
}

/// One fetch of channel 0 and what it should give: its status, and where its samples start
/// in the record and how many there are.
struct Part {
    Request request;
    uint32_t status;
    int64_t first;
    int64_t samples;
};

/// Checks a fetch's answer against the road's whole record; the first sample's time counts
/// from the trigger, `pretrigger` samples into the record.
void expectPart(const Road& road, const Answer& answer, const Part& part,
                const std::vector<int16_t>& record, int64_t pretrigger, double dt) {
    EXPECT_EQ(answer.status, static_cast<int32_t>(part.status));
    ASSERT_EQ(answer.waveforms.size(), 1u);
    ASSERT_EQ(static_cast<int64_t>(answer.waveforms[0].size()), part.samples);
    ASSERT_LE(part.first + part.samples, static_cast<int64_t>(record.size()));
    EXPECT_EQ(answer.waveforms[0], std::vector<int16_t>(record.begin() + part.first,
                                                        record.begin() + part.first + part.samples));
    if (part.status != 0 || part.samples == 0)
        return;
    const double expected = static_cast<double>(part.first - pretrigger) * dt;
    EXPECT_GE(answer.relativeX0[0], expected - 1e-6 * dt);
    EXPECT_LT(answer.relativeX0[0], expected + (road.jitters() ? dt : 1e-6 * dt));
}

std::string describe(const Request& r) {
    return "relative to " + std::to_string(r.relativeTo) + ", offset " +
           std::to_string(r.offset) + ", count " + std::to_string(r.count);
}

class FetchOnEveryRoad : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
    }
};

TEST_F(FetchOnEveryRoad, EveryRoadGivesTheRecordsLastSamplesAndRefusesTheSameOffsets) {
    // A complete record's most recent sample ("Now") is its last: a negative offset
    // fetches the record's last samples, one reaching before the record and any
    // positive one are refused; a fetch of no samples before the record gives none.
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
        {-kLength - 1, 0, 0, 0, 0}, // nothing asked: no start to check
        {INT64_MIN, -1, 0xBFFA810F, 0, 0},
        {INT64_MIN, 0, 0, 0, 0},
        {1, -1, 0xBFFA810A, 0, 0},
        {1, 0, 0xBFFA810A, 0, 0}, // an offset after Now is refused whatever the count
        {5, -1, 0xBFFA810A, 0, 0},
        {INT64_MAX, -1, 0xBFFA810A, 0, 0},
    };
    for (const auto& model : kModels) {
        for (const char* road : kRoads) {
            // The module's engine is the same for every model; its sessions take long to open.
            if (road[0] == 'm' && model.id != QVK47_PRODUCT_ID_K47)
                continue;
            SCOPED_TRACE(std::string(model.name) + ", " + road);
            const auto session = openRoad(road, model.id, model.name, Acquisition{model.rate});
            if (!session->ready) {
                ADD_FAILURE() << "no acquisition";
                continue;
            }
            const double dt = 1.0 / model.rate;
            const Answer whole = session->fetch({kStart, 0, -1});
            EXPECT_EQ(whole.status, 0);
            if (whole.waveforms.size() != 1 ||
                static_cast<int64_t>(whole.waveforms[0].size()) != kLength) {
                ADD_FAILURE() << "no whole record";
                continue;
            }
            const std::vector<int16_t>& record = whole.waveforms[0];
            for (const auto& c : cases) {
                SCOPED_TRACE("offset " + std::to_string(c.offset) + ", count " +
                             std::to_string(c.count));
                const Answer part = session->fetch({kNow, c.offset, c.count});
                EXPECT_EQ(part.status, static_cast<int32_t>(c.status));
                ASSERT_EQ(part.waveforms.size(), 1u);
                EXPECT_EQ(static_cast<int64_t>(part.waveforms[0].size()), c.samples);
                if (static_cast<int64_t>(part.waveforms[0].size()) != c.samples)
                    continue;
                EXPECT_EQ(part.waveforms[0],
                          std::vector<int16_t>(record.begin() + c.first,
                                               record.begin() + c.first + c.samples));
                // A fetch of nothing has no first sample to time.
                if (c.status != 0 || c.count == 0)
                    continue;
                // The first sample's time from the trigger.
                const double expected = static_cast<double>(c.first - kPretrigger) * dt;
                EXPECT_GE(part.relativeX0[0], expected - 1e-6 * dt);
                EXPECT_LT(part.relativeX0[0],
                          expected + (session->jitters() ? dt : 1e-6 * dt));
            }
            // Nothing refused stays behind: the record comes whole again.
            const Answer again = session->fetch({kStart, 0, -1});
            EXPECT_EQ(again.status, 0);
            EXPECT_EQ(again.waveforms, whole.waveforms);
        }
    }
}

TEST_F(FetchOnEveryRoad, EveryRoadGivesTheSamePartOfTheRecordOrTheSameRefusal) {
    // 1000 samples, 400 before the trigger, two records of channels 0 and 1. The
    // acquisition engine's start is base + offset (Start 0, Pretrigger 0, Trigger
    // 400): below 0 it is refused (0xBFFA810F), above the last sample + 1 (1000) too
    // (0xBFFA810E), at 1000 it gives no samples, else at most the rest of the record.
    // A fetch of no samples has no start to check, before the record or after it; a
    // negative offset from Start is refused whatever the count (0xBFFA8109).
    const struct {
        int32_t relativeTo;
        int64_t offset;
        int64_t count;
        uint32_t status;
        int64_t first;
        int64_t samples;
    } cases[] = {
        {kStart, 0, -1, 0, 0, kLength},
        {kStart, 0, 10, 0, 0, 10},
        {kStart, 0, 0, 0, 0, 0},
        {kStart, 998, 10, 0, 998, 2},
        {kStart, 999, -1, 0, 999, 1},
        {kStart, kLength, -1, 0, kLength, 0},
        {kStart, kLength + 1, -1, 0xBFFA810E, 0, 0},
        {kStart, kLength + 1, 0, 0, 0, 0}, // nothing asked: no start to check
        {kStart, 2147483647, -1, 0xBFFA810E, 0, 0},
        {kStart, INT64_MAX, -1, 0xBFFA810E, 0, 0},
        {kStart, -1, -1, 0xBFFA8109, 0, 0},
        {kStart, -1, 0, 0xBFFA8109, 0, 0}, // a negative offset from Start whatever the count
        {kPretriggerRelative, 0, -1, 0, 0, kLength},
        {kPretriggerRelative, 950, -1, 0, 950, 50},
        {kPretriggerRelative, kLength, -1, 0, kLength, 0},
        {kPretriggerRelative, kLength + 1, -1, 0xBFFA810E, 0, 0},
        {kPretriggerRelative, -1, -1, 0xBFFA810F, 0, 0},
        {kPretriggerRelative, -1, 0, 0, 0, 0},
        {kTrigger, 0, -1, 0, kPretrigger, kLength - kPretrigger},
        {kTrigger, -kPretrigger, -1, 0, 0, kLength},
        {kTrigger, -kPretrigger - 1, -1, 0xBFFA810F, 0, 0},
        {kTrigger, -kPretrigger - 1, 0, 0, 0, 0},
        {kTrigger, INT64_MIN, -1, 0xBFFA810F, 0, 0},
        {kTrigger, kLength - kPretrigger, -1, 0, kLength, 0},
        {kTrigger, kLength - kPretrigger + 1, -1, 0xBFFA810E, 0, 0},
        {kTrigger, INT64_MAX, -1, 0xBFFA810E, 0, 0},
    };
    const auto& model = kModels[0];
    for (const char* road : kRoads) {
        SCOPED_TRACE(road);
        Acquisition setup{model.rate};
        setup.records = 2;
        setup.enabled = 0b11;
        const auto session = openRoad(road, model.id, model.name, setup);
        if (!session->ready) {
            ADD_FAILURE() << "no acquisition";
            continue;
        }
        const double dt = 1.0 / model.rate;
        // Both records of both channels, whole: what every part is compared with.
        const Answer whole = session->fetch({kStart, 0, -1, 0, 2, 0b11});
        EXPECT_EQ(whole.status, 0);
        ASSERT_EQ(whole.waveforms.size(), 4u);
        for (const auto& w : whole.waveforms)
            ASSERT_EQ(static_cast<int64_t>(w.size()), kLength);
        for (const auto& c : cases) {
            for (const unsigned channels : {0b01u, 0b10u, 0b11u}) {
                for (const int64_t record : {0, 1}) {
                    SCOPED_TRACE("relative to " + std::to_string(c.relativeTo) + ", offset " +
                                 std::to_string(c.offset) + ", count " +
                                 std::to_string(c.count) + ", channels " +
                                 std::to_string(channels) + ", record " +
                                 std::to_string(record));
                    const Answer part =
                        session->fetch({c.relativeTo, c.offset, c.count, record, 1, channels});
                    EXPECT_EQ(part.status, static_cast<int32_t>(c.status));
                    ASSERT_EQ(part.waveforms.size(), static_cast<size_t>(popcount(channels)));
                    size_t k = 0;
                    for (unsigned channel = 0; channel < 2; ++channel) {
                        if (!(channels & (1u << channel)))
                            continue;
                        const auto& w = part.waveforms[k];
                        EXPECT_EQ(static_cast<int64_t>(w.size()), c.samples) << channel;
                        if (static_cast<int64_t>(w.size()) == c.samples) {
                            const auto& full = whole.waveforms[record * 2 + channel];
                            EXPECT_EQ(w, std::vector<int16_t>(full.begin() + c.first,
                                                              full.begin() + c.first + c.samples))
                                << channel;
                        }
                        if (c.status == 0 && c.samples > 0) {
                            const double expected = static_cast<double>(c.first - kPretrigger) * dt;
                            EXPECT_GE(part.relativeX0[k], expected - 1e-6 * dt) << channel;
                            EXPECT_LT(part.relativeX0[k],
                                      expected + (session->jitters() ? dt : 1e-6 * dt))
                                << channel;
                        }
                        ++k;
                    }
                }
            }
        }
        // Nothing refused stays behind.
        const Answer again = session->fetch({kStart, 0, -1, 0, 2, 0b11});
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.waveforms, whole.waveforms);
    }
}

TEST_F(FetchOnEveryRoad, EveryRoadChecksTheTriggerChannelOfAnInterleavedAcquisitionAlike) {
    // Above 500 MS/s a K47 interleaves its converters on one channel; an analog
    // trigger must then come from an enabled channel (0xBFFA9026). No channel
    // enabled acquires channel 0, but enables none: an edge on channel 0 is
    // refused too.
    const struct {
        unsigned enabled;
        int32_t triggerType;
        const char* source;
        double rate;
        uint32_t status;
    } cases[] = {
        {0b00, TARVEXK47_VAL_EDGE_TRIGGER, "0", 1.0e9, 0xBFFA9026},
        {0b00, TARVEXK47_VAL_EDGE_TRIGGER, "1", 1.0e9, 0xBFFA9026},
        {0b00, TARVEXK47_VAL_IMMEDIATE_TRIGGER, "0", 1.0e9, 0},
        {0b00, TARVEXK47_VAL_EDGE_TRIGGER, "1", 5.0e8, 0},
        {0b01, TARVEXK47_VAL_EDGE_TRIGGER, "0", 1.0e9, 0},
        {0b01, TARVEXK47_VAL_EDGE_TRIGGER, "1", 1.0e9, 0xBFFA9026},
        {0b10, TARVEXK47_VAL_EDGE_TRIGGER, "1", 1.0e9, 0},
    };
    const auto& model = kModels[0];
    for (const auto& c : cases) {
        for (const char* road : kRoads) {
            SCOPED_TRACE(std::string(road) + ", enabled " + std::to_string(c.enabled) +
                         ", trigger " + std::to_string(c.triggerType) + " on " + c.source +
                         ", " + std::to_string(c.rate));
            Acquisition setup{c.rate, 1, c.enabled, c.triggerType, c.source};
            const auto session = openRoad(road, model.id, model.name, setup);
            EXPECT_EQ(session->started, static_cast<int32_t>(c.status));
        }
    }
}

TEST_F(FetchOnEveryRoad, EveryRoadRefusesAChannelTheAcquisitionDoesNotHold) {
    // The device API refuses a channel that was not acquired (0xBFFA0010); the
    // plug-in refuses a channel that is not enabled before it asks (0xBFFA2001).
    // With no channel enabled the acquisition holds channel 0.
    const struct {
        unsigned enabled;
        unsigned fetched;
        uint32_t device, plugin;
    } cases[] = {
        {0b01, 0b10, 0xBFFA0010, 0xBFFA2001},
        {0b01, 0b11, 0xBFFA0010, 0xBFFA2001},
        {0b10, 0b01, 0xBFFA0010, 0xBFFA2001},
        {0b00, 0b10, 0xBFFA0010, 0xBFFA2001},
        {0b00, 0b01, 0, 0xBFFA2001},
        {0b01, 0b01, 0, 0},
    };
    const auto& model = kModels[0];
    for (const auto& c : cases) {
        for (const char* road : kRoads) {
            SCOPED_TRACE(std::string(road) + ", enabled " + std::to_string(c.enabled) +
                         ", fetched " + std::to_string(c.fetched));
            Acquisition setup{model.rate};
            setup.enabled = c.enabled;
            const auto session = openRoad(road, model.id, model.name, setup);
            if (!session->ready) {
                ADD_FAILURE() << "no acquisition";
                continue;
            }
            const unsigned held = c.enabled == 0 ? 0b01 : c.enabled;
            const Answer whole = session->fetch({kStart, 0, -1, 0, 1, held});
            const Answer asked = session->fetch({kStart, 0, -1, 0, 1, c.fetched});
            EXPECT_EQ(asked.status, static_cast<int32_t>(road[0] == 'p' ? c.plugin : c.device));
            if (asked.status == 0) {
                EXPECT_EQ(asked.waveforms, whole.waveforms);
            }
            // The refusal leaves the session able to fetch what it holds.
            const Answer again = session->fetch({kStart, 0, -1, 0, 1, held});
            if (road[0] != 'p' || c.enabled != 0) {
                EXPECT_EQ(again.status, 0);
                ASSERT_EQ(again.waveforms.size(), static_cast<size_t>(popcount(held)));
                EXPECT_EQ(static_cast<int64_t>(again.waveforms[0].size()), kLength);
                EXPECT_EQ(again.waveforms, whole.waveforms);
            }
        }
    }
}

TEST_F(FetchOnEveryRoad, EveryRoadFetchesFromTheReadPointerAlike) {
    // The read pointer is where the channel's last fetch ended; an offset counts from it as
    // from Start, and a fetch of no samples leaves it where it is. The steps run in order.
    const Part steps[] = {
        {{kStart, 0, 10}, 0, 0, 10},
        {{kReadPointer, 0, 10}, 0, 10, 10},
        {{kReadPointer, -15, 10}, 0, 5, 10},
        {{kReadPointer, 0, 0}, 0, 0, 0},
        {{kReadPointer, 0, 5}, 0, 15, 5},
        {{kReadPointer, 975, -1}, 0, 995, 5},
        {{kReadPointer, 0, -1}, 0, 0, 0}, // at the record's end
        {{kReadPointer, 1, -1}, 0xBFFA810E, 0, 0},
        {{kReadPointer, -kLength - 1, 1}, 0xBFFA8109, 0, 0},
        {{kReadPointer, -kLength - 1, 0}, 0xBFFA8109, 0, 0},
        {{kReadPointer, -kLength, 3}, 0, 0, 3},
        {{kReadPointer, 0, 2}, 0, 3, 2},
    };
    const auto& model = kModels[0];
    for (const char* road : kRoads) {
        SCOPED_TRACE(road);
        const auto session = openRoad(road, model.id, model.name, Acquisition{model.rate});
        if (!session->ready) {
            ADD_FAILURE() << "no acquisition";
            continue;
        }
        const Answer whole = session->fetch({kStart, 0, -1});
        ASSERT_EQ(whole.waveforms.size(), 1u);
        ASSERT_EQ(static_cast<int64_t>(whole.waveforms[0].size()), kLength);
        for (const Part& step : steps) {
            SCOPED_TRACE(describe(step.request));
            expectPart(*session, session->fetch(step.request), step, whole.waveforms[0],
                       kPretrigger, 1.0 / model.rate);
        }
    }
}

TEST_F(FetchOnEveryRoad, EveryRoadRefusesAFetchOfMoreSamplesThanThirtyTwoBitsCount) {
    // One fetch moves at most 0xFFFFFFFF samples, however few the record holds: more is
    // refused (0xBFFA811B) before the offset is looked at, but after a read pointer that
    // the offset takes past 64 bits (0xBFFA810E). (The plug-in's count is 32-bit.)
    const Part cases[] = {
        {{kStart, 0, 0xFFFFFFFF}, 0, 0, kLength},
        {{kStart, 0, 0x100000000}, 0xBFFA811B, 0, 0},
        {{kStart, -1, 0x100000000}, 0xBFFA811B, 0, 0},
        {{kNow, -5, 0x100000000}, 0xBFFA811B, 0, 0},
        {{kTrigger, 0, INT64_MAX}, 0xBFFA811B, 0, 0},
        {{kReadPointer, 0, 0x100000000}, 0xBFFA811B, 0, 0},
        {{kReadPointer, INT64_MAX, 0x100000000}, 0xBFFA810E, 0, 0},
    };
    const auto& model = kModels[0];
    for (const char* road : {kRoads[0], kRoads[1]}) {
        SCOPED_TRACE(road);
        const auto session = openRoad(road, model.id, model.name, Acquisition{model.rate});
        if (!session->ready) {
            ADD_FAILURE() << "no acquisition";
            continue;
        }
        const Answer whole = session->fetch({kStart, 0, -1});
        ASSERT_EQ(whole.waveforms.size(), 1u);
        ASSERT_EQ(static_cast<int64_t>(whole.waveforms[0].size()), kLength);
        for (const Part& c : cases) {
            SCOPED_TRACE(describe(c.request));
            expectPart(*session, session->fetch(c.request), c, whole.waveforms[0], kPretrigger,
                       1.0 / model.rate);
        }
    }
}

TEST_F(FetchOnEveryRoad, AfterAnAbortEveryRoadRefusesAFetchAsNotInitiated) {
    // An aborted acquisition holds no records: a fetch is refused as not initiated
    // (0xBFFA810B), whatever its time-out, and one of a channel the acquisition did not
    // hold is refused for the channel first (0xBFFA0010). A new initiate fetches again.
    const struct {
        unsigned channels;
        double timeout;
        uint32_t status;
    } cases[] = {
        {0b01, 0.0, 0xBFFA810B},
        {0b01, 5.0, 0xBFFA810B},
        {0b10, 0.0, 0xBFFA0010},
        {0b10, 5.0, 0xBFFA0010},
        {0b11, 0.0, 0xBFFA0010},
    };
    const auto& model = kModels[0];
    for (const char* road : {kRoads[0], kRoads[1]}) {
        SCOPED_TRACE(road);
        const auto session = openRoad(road, model.id, model.name, Acquisition{model.rate});
        if (!session->ready) {
            ADD_FAILURE() << "no acquisition";
            continue;
        }
        ASSERT_EQ(session->abort(), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE("channels " + std::to_string(c.channels) + ", time-out " +
                         std::to_string(c.timeout));
            Request request{kStart, 0, -1};
            request.channels = c.channels;
            request.timeout = c.timeout;
            EXPECT_EQ(session->fetch(request).status, static_cast<int32_t>(c.status));
        }
        ASSERT_EQ(session->initiate(), 0);
        const Answer again = session->fetch({kStart, 0, -1, 0, 1, 0b01, 0.0});
        EXPECT_EQ(again.status, 0);
        ASSERT_EQ(again.waveforms.size(), 1u);
        EXPECT_EQ(static_cast<int64_t>(again.waveforms[0].size()), kLength);
    }
}

TEST_F(FetchOnEveryRoad, EveryRoadTakesEveryDataTransferBlockSizeTheFetchRulesTake) {
    // A K47 fetches 8-bit samples: the fetch rules take blocks of 4096 to 0xFFFF0000
    // samples (bytes), and refuse the rest when the settings are checked (0xBFFA0010).
    const struct {
        int64_t blockSize;
        uint32_t status;
    } cases[] = {
        {4096, 0},
        {int64_t{1} << 31, 0},
        {0xFFFF0000, 0},
        {0xFFFF0001, 0xBFFA0010},
        {4095, 0xBFFA0010},
    };
    const auto& model = kModels[0];
    for (const auto& c : cases) {
        for (const char* road : kRoads) {
            SCOPED_TRACE(std::string(road) + ", block size " + std::to_string(c.blockSize));
            Acquisition setup{model.rate};
            setup.blockSize = c.blockSize;
            const auto session = openRoad(road, model.id, model.name, setup);
            EXPECT_EQ(session->started, static_cast<int32_t>(c.status));
            if (!session->ready)
                continue;
            const Answer whole = session->fetch({kStart, 0, -1});
            EXPECT_EQ(whole.status, 0);
            ASSERT_EQ(whole.waveforms.size(), 1u);
            EXPECT_EQ(static_cast<int64_t>(whole.waveforms[0].size()), kLength);
        }
    }
}

TEST_F(FetchOnEveryRoad, AtReferencePositionHundredEveryRoadHoldsOneSampleMoreThanItFetchesWhole) {
    // At 100 % every sample of the length lies before the trigger and the trigger sample
    // follows them: a record of L + 1 samples, the trigger's at L. A whole-record fetch
    // gives L samples, the first L; the last is reached from Now, from the trigger, or
    // with a count above L.
    const Part cases[] = {
        {{kStart, 0, -1}, 0, 0, kLength},
        {{kPretriggerRelative, 0, -1}, 0, 0, kLength},
        {{kTrigger, -kLength, -1}, 0, 0, kLength},
        {{kTrigger, 0, -1}, 0, kLength, 1},
        {{kNow, -1, -1}, 0, kLength, 1},
        {{kNow, -kLength - 1, -1}, 0, 0, kLength},
        {{kNow, -kLength - 2, -1}, 0xBFFA810F, 0, 0},
        {{kStart, kLength, -1}, 0, kLength, 1},
        {{kStart, kLength + 1, -1}, 0, 0, 0},
        {{kStart, kLength + 2, -1}, 0xBFFA810E, 0, 0},
    };
    const auto& model = kModels[0];
    for (const char* road : kRoads) {
        SCOPED_TRACE(road);
        Acquisition setup{model.rate};
        setup.reference = 100.0;
        const auto session = openRoad(road, model.id, model.name, setup);
        if (!session->ready) {
            ADD_FAILURE() << "no acquisition";
            continue;
        }
        // Every sample the record holds.
        const Answer all = session->fetch({kStart, 0, 2 * kLength});
        EXPECT_EQ(all.status, 0);
        ASSERT_EQ(all.waveforms.size(), 1u);
        ASSERT_EQ(static_cast<int64_t>(all.waveforms[0].size()), kLength + 1);
        for (const Part& c : cases) {
            SCOPED_TRACE(describe(c.request));
            expectPart(*session, session->fetch(c.request), c, all.waveforms[0], kLength,
                       1.0 / model.rate);
        }
    }
}

} // namespace
} // namespace tarvextest
