// The session's fetch cache: a copy of the most recent fetched waveform of
// each channel, served by TarvexK47_CachedFetch without touching the device.
// Runs under the IVI session lock of the exported function; no lock of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "IviEngine.h"
#include "TarvexK47FetchTypes.h"
#include "qvslid/platform/IntrusiveRBTree.h"

namespace tarvexcommon {

class tCachedChannelData {
public:
    /// Samples kept per channel; longer waveforms keep their start.
    static constexpr std::int32_t kMaxSamples = 300000;

    /// Sample kinds of the cache: 0 (not cached), 1 8-bit, 2 16-bit, 3 32-bit, 4 double.
    static std::int32_t kindOf(FetchDataType dataType) noexcept;

    tCachedChannelData() noexcept = default;
    tCachedChannelData(const tCachedChannelData&) = delete;
    tCachedChannelData& operator=(const tCachedChannelData&) = delete;
    ~tCachedChannelData() { clear(); }

    /// After a device fetch: waveform i (of waveformCount, numSamples each)
    /// replaces the node of the i-th channel index. Nothing when disabled,
    /// when an array is missing, for a type that is not cached, or for a kind
    /// other than the one held.
    void store(FetchDataType dataType, const WaveformInfo* waveformInfo,
               const std::vector<void*>& dataPointers, const std::vector<std::uint32_t>& indices,
               ViInt32 numSamples) noexcept;
    /// Per channel index in order: the cached record and up to numSamples
    /// samples converted to dataType, at the next numSamples-sample slot of
    /// data and the next record. A channel without a node (every channel when
    /// disabled) leaves its slot alone, gets 0 samples in its record and makes
    /// the result 0xBFFA4016. Returns 0, the memory failure of an earlier
    /// store, 0xBFFA4016, or 0xBFFA000F when samples were due and data was null;
    /// a code that is no data type gives 0xBFFA4027 and touches nothing.
    ViStatus fetch(const std::vector<std::uint32_t>& indices, ViInt32 numSamples,
                   FetchDataType dataType, void* data, WaveformInfo* waveformInfo) noexcept;
    /// Frees every node; kind and status back to 0.
    void clear() noexcept;
    /// In a forked child: a store a thread of the parent did not finish
    /// leaves the cache empty (its nodes, perhaps half linked, are left
    /// where they are); kind and status back to 0. Otherwise nothing.
    void dropIfHalfStored() noexcept;
    /// Disabling keeps the nodes.
    void setEnabled(bool enabled) noexcept { m_enabled = enabled; }

    bool enabled() const noexcept { return m_enabled; }
    std::int32_t kind() const noexcept { return m_kind; }
    ViStatus status() const noexcept { return m_status; }
    bool holds(std::uint32_t channelIndex) const noexcept;

    /// One cached waveform (its layout is the cache's own).
    struct Node;

private:
    Node* find(std::uint32_t channelIndex) const noexcept;

    tIntrusiveRBTree m_tree;
    std::int32_t m_kind = 0;
    bool m_enabled = false;
    ViStatus m_status = VI_SUCCESS;
    // Inside store(), under the session lock.
    bool m_storing = false;
};

} // namespace tarvexcommon
