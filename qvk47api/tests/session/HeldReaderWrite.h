// What the fork tests of a reader's own writes share: a simulated session
// with one record of channel 0 acquired, its fetch, and a thread held inside
// one named write through the library's seam of those writes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "atat/ReaderWrites.h"
#include "helpers/HeldCall.h"
#include "qvK47API.h"
#include "session/ApiSessions.h"

namespace testing_reader_write {

constexpr int32_t kNumberOfRecords = 1150001;   // int64
constexpr int32_t kMinNumberOfPoints = 1250009; // int64
constexpr int32_t kMinSampleRate = 1150009;     // double
constexpr int32_t kActualRecordLength = 1250008;
constexpr int32_t kFetchDataType = 1150502; // 8: scaled
constexpr int32_t kChannelEnabled = 1250005;
constexpr int32_t kFetchSelected = 1150501;
constexpr int32_t kFetchOffset = 1150078; // int64

/// One record of channel 0, acquired; LENGTH is its sample count.
inline ::testing::AssertionResult acquireOneRecord(uint64_t h, int64_t& length) {
    const bool done = qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr) == 0 &&
                      qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, 600, nullptr) == 0 &&
                      qvK47API_SetAttributeDouble(h, "", kMinSampleRate, 1.0e8, nullptr) == 0 &&
                      qvK47API_SetAttributeBoolean(h, "0", kChannelEnabled, true, nullptr) == 0 &&
                      qvK47API_SetAttributeBoolean(h, "1", kChannelEnabled, false, nullptr) == 0 &&
                      qvK47API_SetAttributeBoolean(h, "0", kFetchSelected, true, nullptr) == 0 &&
                      qvK47API_SetAttributeInt32(h, "", kFetchDataType, 8, nullptr) == 0 &&
                      qvK47API_Commit(h, nullptr) == 0 && qvK47API_Initiate(h, nullptr) == 0 &&
                      qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr) == 0;
    return done ? ::testing::AssertionSuccess()
                : ::testing::AssertionFailure() << testing_api::lastError(h);
}

/// A fetch of channel 0: its status, its samples and, last, their count.
struct Fetched {
    int32_t status = -1;
    std::vector<double> values;
};

inline Fetched fetchChannel0(uint64_t h, int64_t length) {
    Fetched out;
    out.values.assign(static_cast<size_t>(length), 0.0);
    qvK47API_WaveformInfo info{};
    uint64_t buffers[1] = {reinterpret_cast<uint64_t>(out.values.data())};
    void* infos[1] = {&info};
    out.status = qvK47API_Fetch(h, buffers, infos, 5.0, nullptr);
    out.values.push_back(static_cast<double>(info.actualSamples));
    return out;
}

namespace detail {
inline std::atomic<const char*> heldAt{nullptr};
inline std::atomic<qvtest::HeldCall*> held{nullptr};

inline void seam(const char* what) {
    const char* wanted = heldAt.load();
    if (wanted == nullptr || std::strcmp(what, wanted) != 0)
        return;
    heldAt = nullptr; // once
    if (qvtest::HeldCall* call = held.load())
        call->pause();
}
} // namespace detail

/// CALL run on a thread of its own and held inside the reader's write WHAT,
/// until the holder is let go; the seam is unset when it goes.
class HeldInReaderWrite {
public:
    HeldInReaderWrite(const char* what, std::function<int32_t()> call) {
        atat::detail::readerWriteSeam = &detail::seam;
        held_ = std::make_unique<qvtest::HeldCall>(
            [what, call = std::move(call)](qvtest::HeldCall& self) {
                detail::held = &self;
                detail::heldAt = what;
                return call();
            });
        held_->waitUntilHeld();
    }
    ~HeldInReaderWrite() {
        held_.reset();
        detail::held = nullptr;
        atat::detail::readerWriteSeam = nullptr;
    }
    HeldInReaderWrite(const HeldInReaderWrite&) = delete;
    HeldInReaderWrite& operator=(const HeldInReaderWrite&) = delete;

    /// What the call returned, once let go.
    int32_t result() { return held_->result(); }

private:
    std::unique_ptr<qvtest::HeldCall> held_;
};

} // namespace testing_reader_write
