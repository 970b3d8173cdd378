// The family's recording simulated device with the acquisition side the session
// operations reach scripted: device status flags, records acquired, points
// available, fetches (which can stall), record timestamps and their alignment,
// health pulses, software triggers and the start and stop of the acquisition,
// each logged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "family/RecordingDevice.h"
#include "qvsdo/fetch/FetchRequest.h"
#include "qvsdo/fetch/FetchStalledException.h"

namespace testing_hardware {

class ScriptedAcquisition : public testing_family::RecordingDevice {
public:
    bool acquisitionDone = true;
    uint64_t deviceTimestamp = 0;
    bool deviceTimestampFails = false;
    /// "initiate" and "abort", in call order.
    std::vector<std::string> control;

    qvsdo::DeviceStatusFlags status;
    /// Device status reads since the last clear.
    int statusReads = 0;

    uint64_t acquired = 0;
    uint64_t pointsAvailable = 0;
    bool recordHasData = true;
    /// (record, relative-to, offset) of every points-available query.
    std::vector<std::tuple<uint64_t, uint32_t, uint64_t>> availableQueries;

    /// (starting record, points) of every fetch, in order.
    std::vector<std::pair<uint64_t, uint64_t>> fetches;
    /// The fetch of this record throws the stall.
    std::optional<uint64_t> stallAtRecord;

    /// Record times in seconds; a record without one is not available.
    std::map<uint64_t, double> recordTimes;
    /// Time-out of every record time read.
    std::vector<uint32_t> timestampTimeouts;
    /// The alignment slot answers as the simulated device does (else as the real one).
    bool simulatedAlignment = false;
    /// (record, first correction as signed samples, time-out) of every adjustment.
    std::vector<std::tuple<uint64_t, int64_t, uint32_t>> adjustments;

    /// (channel, mode) of every health pulse programmed.
    std::vector<std::pair<uint32_t, uint16_t>> pulses;
    std::optional<uint32_t> pulseFailsOnChannel;

    std::vector<uint32_t> softwareTriggers;
    bool triggerFlag = false;
    /// Channels programmed by commits.
    int channelCommits = 0;

    void getDeviceStatus(qvsdo::DeviceStatusFlags& flags) override {
        ++statusReads;
        flags = status;
    }
    uint64_t recordsAcquired() override { return acquired; }
    uint64_t isRecordAvailable(uint64_t record, uint32_t relativeTo, uint64_t offset,
                               bool* hasData) override {
        availableQueries.emplace_back(record, relativeTo, offset);
        *hasData = recordHasData;
        return pointsAvailable;
    }
    void fetch(qvsdo::FetchRequest& request, int32_t) override {
        if (stallAtRecord == request.getStartingRecord()) {
            static const qverr_ErrorSite site{"tests/ScriptedAcquisition", 1, "qvk47api",
                                              "stalled"};
            throw qvsdo::FetchStalledException(qverr::code(0xBFFA4016), &site,
                                               "the acquisition stalled");
        }
        fetches.emplace_back(request.getStartingRecord(), request.getNumberOfSamples());
    }
    double getRecordTimestamp(uint64_t record, uint32_t timeoutMs, bool* available) override {
        timestampTimeouts.push_back(timeoutMs);
        const auto found = recordTimes.find(record);
        *available = found != recordTimes.end();
        return *available ? found->second : 0.0;
    }
    std::pair<bool, double> getRecordTimeAdjustment(qvsdo::FetchRequest& request,
                                                    uint32_t timeoutMs) override {
        if (simulatedAlignment)
            return RecordingDevice::getRecordTimeAdjustment(request, timeoutMs);
        return {false, 0.0}; // as the real device answers
    }
    void adjustReferenceTrigger(uint64_t record, const std::vector<uint64_t>& corrections,
                                uint32_t timeoutMs) override {
        adjustments.emplace_back(record, static_cast<int64_t>(corrections.at(0)), timeoutMs);
    }
    void configureSystemLevelHealthPulse(uint32_t channel, uint16_t mode) override {
        if (pulseFailsOnChannel == channel) {
            static const qverr_ErrorSite site{"tests/ScriptedAcquisition", 2, "qvk47api",
                                              "pulseRefused"};
            qverr::raise(-52002, &site);
        }
        pulses.emplace_back(channel, mode);
    }
    void commitChannel(uint32_t ch, int32_t coupling, int32_t dc, double imp, double range,
                       double offset, double bw, double adj) override {
        ++channelCommits;
        RecordingDevice::commitChannel(ch, coupling, dc, imp, range, offset, bw, adj);
    }
    void initiate() override { control.emplace_back("initiate"); }
    void abort() override { control.emplace_back("abort"); }
    bool isAcquisitionDone() override { return acquisitionDone; }
    uint64_t readDeviceTimestamp() override {
        if (deviceTimestampFails) {
            static const qverr_ErrorSite site{"tests/ScriptedAcquisition", 3, "qvk47api",
                                              "timestampRefused"};
            qverr::raise(-52002, &site);
        }
        return deviceTimestamp;
    }
    void sendSoftwareTrigger(uint32_t edge) override { softwareTriggers.push_back(edge); }
    bool readTriggerFlag() override { return triggerFlag; }
};

} // namespace testing_hardware
