// The fetch cache: nodes in an intrusive tree ordered by channel index, and
// the conversions between the cached and the requested sample kinds.
#include "TarvexCommon/CachedChannelData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/fetchDataTypes.h"

namespace tarvexcommon {

struct tCachedChannelData::Node {
    tIntrusiveRBTreeNode link; // first: a tree node is its cache node
    std::uint32_t channelIndex = 0;
    WaveformInfo info{};
    unsigned char* samples = nullptr; // info.actualSamples samples of the cache's kind

    static Node* of(tIntrusiveRBTreeNode* n) noexcept { return reinterpret_cast<Node*>(n); }
    ~Node() { delete[] samples; }
};

namespace {

using Node = tIntrusiveRBTreeNode;

constexpr std::int32_t kKindNone = 0;
constexpr std::int32_t kKindInt8 = 1;
constexpr std::int32_t kKindInt16 = 2;
constexpr std::int32_t kKindInt32 = 3;
constexpr std::int32_t kKindDouble = 4;

std::size_t kindSize(std::int32_t kind) noexcept {
    switch (kind) {
    case kKindInt8:
        return 1;
    case kKindInt16:
        return 2;
    case kKindInt32:
        return 4;
    case kKindDouble:
        return 8;
    default:
        return 0;
    }
}

// Integer samples as a 64-bit value (cached memory may be unaligned for
// neither kind, but memcpy keeps the access defined anyway).
std::int64_t loadInteger(const unsigned char* p, std::int32_t kind) noexcept {
    switch (kind) {
    case kKindInt8:
        return static_cast<std::int8_t>(*p);
    case kKindInt16: {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

void storeInteger(unsigned char* p, std::int32_t kind, std::int64_t value) noexcept {
    switch (kind) {
    case kKindInt8: {
        const auto v = static_cast<std::int8_t>(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case kKindInt16: {
        const auto v = static_cast<std::int16_t>(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    default: {
        const auto v = static_cast<std::int32_t>(value);
        std::memcpy(p, &v, sizeof v);
        break;
    }
    }
}

double loadDouble(const unsigned char* p) noexcept {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Bits of an integer kind: 8, 16, 32.
int kindBits(std::int32_t kind) noexcept {
    return 8 * static_cast<int>(kindSize(kind));
}

// Doubles requantised into codes of `steps` steps around the middle of
// their range (which always holds 0); gain and offset describe the codes.
void requantise(const unsigned char* from, unsigned char* to, std::int32_t n, std::int32_t toKind,
                WaveformInfo& record) noexcept {
    const double steps = toKind == kKindInt8    ? 254.0
                         : toKind == kKindInt16 ? 65534.0
                                                : 4294967294.0;
    if (n <= 0) {
        record.gain = 1.0;
        record.offset = 0.0;
        return;
    }
    double high = 0.0, low = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double x = loadDouble(from + 8 * static_cast<std::size_t>(i));
        high = std::max(high, x);
        low = std::min(low, x);
    }
    double step = (high - low) / steps;
    if (step == 0.0 || !std::isfinite(step))
        step = 1.0;
    const double middle = (high + low) / 2.0;
    const double limit = steps / 2.0;
    const std::size_t size = kindSize(toKind);
    for (std::int32_t i = 0; i < n; ++i) {
        double code =
            std::trunc((loadDouble(from + 8 * static_cast<std::size_t>(i)) - middle) / step);
        // A NaN or a rounding spill must not turn into an undefined cast.
        if (!(code == code))
            code = 0.0;
        code = std::clamp(code, -limit, limit);
        storeInteger(to + size * static_cast<std::size_t>(i), toKind,
                     static_cast<std::int64_t>(code));
    }
    record.gain = step;
    record.offset = middle;
}

// One loop per sample type, gain and offset by value: the caller's memory
// could alias the record, which kept the compiler from vectorising.
template <typename T>
void scaleToDouble(const unsigned char* from, unsigned char* to, std::size_t count, double gain,
                   double offset) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        T raw;
        std::memcpy(&raw, from + sizeof(T) * i, sizeof raw);
        const double v = static_cast<double>(raw) * gain + offset;
        std::memcpy(to + 8 * i, &v, sizeof v);
    }
}

// Converts n samples; gain and offset of record change with the scale.
void convert(const unsigned char* from, std::int32_t fromKind, unsigned char* to,
             std::int32_t toKind, std::int32_t n, WaveformInfo& record) noexcept {
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (fromKind == toKind) {
        if (count != 0)
            std::memcpy(to, from, count * kindSize(fromKind));
        return;
    }
    if (fromKind == kKindDouble) {
        requantise(from, to, n, toKind, record);
        return;
    }
    const std::size_t fromSize = kindSize(fromKind);
    if (toKind == kKindDouble) {
        switch (fromKind) {
        case kKindInt8:
            scaleToDouble<std::int8_t>(from, to, count, record.gain, record.offset);
            break;
        case kKindInt16:
            scaleToDouble<std::int16_t>(from, to, count, record.gain, record.offset);
            break;
        default:
            scaleToDouble<std::int32_t>(from, to, count, record.gain, record.offset);
            break;
        }
        record.gain = 1.0;
        record.offset = 0.0;
        return;
    }
    // Integer to integer: keep the most significant bits, scale the gain.
    const int shift = kindBits(toKind) - kindBits(fromKind);
    const std::size_t toSize = kindSize(toKind);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t v = loadInteger(from + fromSize * i, fromKind);
        storeInteger(to + toSize * i, toKind,
                     shift > 0 ? v * (std::int64_t{1} << shift) : v >> -shift);
    }
    record.gain = std::ldexp(record.gain, -shift);
}

int lessByChannel(const Node* a, const Node* b, void*) noexcept {
    return reinterpret_cast<const tCachedChannelData::Node*>(a)->channelIndex <
           reinterpret_cast<const tCachedChannelData::Node*>(b)->channelIndex;
}

} // namespace

std::int32_t tCachedChannelData::kindOf(FetchDataType dataType) noexcept {
    switch (dataType) {
    case TARVEXK47_VAL_FETCH_INT8:
        return kKindInt8;
    case TARVEXK47_VAL_FETCH_INT16:
        return kKindInt16;
    case TARVEXK47_VAL_FETCH_INT32:
        return kKindInt32;
    case TARVEXK47_VAL_FETCH_REAL64:
        return kKindDouble;
    default:
        return kKindNone;
    }
}

tCachedChannelData::Node* tCachedChannelData::find(std::uint32_t channelIndex) const noexcept {
    const tIntrusiveRBTreeNode* n = m_tree.root();
    while (n != nullptr) {
        const auto* node = reinterpret_cast<const Node*>(n);
        if (channelIndex == node->channelIndex)
            return const_cast<Node*>(node);
        n = channelIndex < node->channelIndex ? n->left : n->right;
    }
    return nullptr;
}

bool tCachedChannelData::holds(std::uint32_t channelIndex) const noexcept {
    return find(channelIndex) != nullptr;
}

void tCachedChannelData::clear() noexcept {
    while (!m_tree.empty()) {
        tIntrusiveRBTreeNode* first =
            tIntrusiveRBTree::step(m_tree, nullptr, tIntrusiveRBTree::kNext);
        tIntrusiveRBTree::erase(first);
        delete Node::of(first);
    }
    m_kind = kKindNone;
    m_status = VI_SUCCESS;
}

void tCachedChannelData::store(FetchDataType dataType, const WaveformInfo* waveformInfo,
                               const std::vector<void*>& dataPointers,
                               const std::vector<std::uint32_t>& indices,
                               ViInt32 numSamples) noexcept {
    const std::int32_t kind = kindOf(dataType);
    if (!m_enabled || waveformInfo == nullptr || kind == kKindNone)
        return;
    if (m_kind != kKindNone && m_kind != kind)
        return; // kinds are never mixed
    m_kind = kind;
    m_storing = true;
    const std::size_t size = kindSize(kind);
    // Waveform i belongs to the i-th index; the fetch may have delivered
    // fewer waveforms than the list has channels.
    const std::size_t count = std::min(indices.size(), dataPointers.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (Node* old = find(indices[i])) {
            tIntrusiveRBTree::erase(&old->link);
            delete old;
        }
        const WaveformInfo& record = waveformInfo[i];
        // Never read more than the caller's slot of numSamples holds.
        const std::int32_t kept =
            std::clamp(record.actualSamples, 0, std::clamp(numSamples, 0, kMaxSamples));
        Node* node = new (std::nothrow) Node;
        if (node != nullptr && kept > 0 && dataPointers[i] != nullptr) {
            node->samples = new (std::nothrow) unsigned char[size * static_cast<std::size_t>(kept)];
            if (node->samples == nullptr) {
                delete node;
                node = nullptr;
            }
        }
        if (node == nullptr) {
            m_status = kErrorOutOfMemory;
            m_storing = false;
            return;
        }
        node->channelIndex = indices[i];
        node->info = record;
        node->info.actualSamples = node->samples != nullptr ? kept : 0;
        if (node->samples != nullptr)
            std::memcpy(node->samples, dataPointers[i], size * static_cast<std::size_t>(kept));
        tIntrusiveRBTree::insert(m_tree, &node->link, lessByChannel, nullptr);
    }
    m_storing = false;
}

void tCachedChannelData::dropIfHalfStored() noexcept {
    if (!m_storing)
        return;
    m_tree.abandonNodes();
    m_kind = kKindNone;
    m_status = VI_SUCCESS;
    m_storing = false;
}

ViStatus tCachedChannelData::fetch(const std::vector<std::uint32_t>& indices, ViInt32 numSamples,
                                   FetchDataType dataType, void* data,
                                   WaveformInfo* waveformInfo) noexcept {
    const std::int32_t kind = kindOf(dataType);
    if (m_status < 0)
        return m_status;
    // A code that is no data type at all is refused: answering 0 would hand
    // the caller's memory and records back as if fetched.
    if (fetchElementSize(dataType) == 0)
        return kErrorInvalidDataType;
    if (kind == kKindNone)
        return m_status;
    // Nothing cached for a channel fails as the device fails without a
    // record: 0 samples, never the caller's earlier contents as data.
    const auto nothingFor = [waveformInfo](std::size_t k) noexcept {
        if (waveformInfo != nullptr)
            waveformInfo[k].actualSamples = 0;
        return kErrorNoRecordsAvailable;
    };
    if (!m_enabled) {
        ViStatus none = VI_SUCCESS;
        for (std::size_t k = 0; k < indices.size(); ++k)
            none = nothingFor(k);
        return none;
    }
    // A caller's missing memory fails this call only; a failed store stays
    // the cache's state until it is cleared.
    ViStatus result = m_status;
    const std::size_t size = kindSize(kind);
    const std::size_t slot = numSamples > 0 ? static_cast<std::size_t>(numSamples) * size : 0;
    auto* memory = static_cast<unsigned char*>(data);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const Node* node = find(indices[k]);
        if (node == nullptr) {
            result = nothingFor(k);
            continue;
        }
        const std::int32_t n = std::min(std::max(numSamples, 0), node->info.actualSamples);
        if (waveformInfo == nullptr || (n > 0 && (memory == nullptr || node->samples == nullptr))) {
            result = kErrorNullPointer;
            continue;
        }
        WaveformInfo& record = waveformInfo[k];
        record.offset = node->info.offset;
        record.gain = node->info.gain;
        convert(node->samples, m_kind, n > 0 ? memory + k * slot : nullptr, kind, n, record);
        record.absoluteInitialX = node->info.absoluteInitialX;
        record.relativeInitialX = node->info.relativeInitialX;
        record.xIncrement = node->info.xIncrement;
        record.reserved1 = node->info.reserved1;
        record.reserved2 = node->info.reserved2;
        record.actualSamples = n;
        if (result >= 0)
            result = VI_SUCCESS;
    }
    return result;
}

} // namespace tarvexcommon
