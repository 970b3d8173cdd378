/*
 * Hands a record request's bytes out of the data FIFO in place and keeps two counts in step with
 * it: the elements held and those of the announced request not yet acquired. Acquiring raises the
 * first and lowers the second; releasing lowers the first. A fetch runs from beginRequest through
 * repeated acquireRecordData and release, while discardRequest ends it early by reading the rest
 * away. A new setting is only stored until applySetting, which the first acquisition runs itself
 * if nothing was applied before.
 */
#include "qvmrecacq/FetchFifo.h"

#include <algorithm>

#include "atat/ReaderWrites.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "qvmrecacq/EngineErrors.h"

namespace qvmrecacq {
namespace {

constexpr const char* kSource = "qvmrecacq/FetchFifo";

/// One FIFO call with a fresh status, checked.
template <class Call> void checked(Call&& call) {
    nQVAPALS100::tStatus status;
    call(status);
    qvK47API::throwIfApalStatusFailed(status);
}

/// -1 (no limit) becomes the FIFO's 0xFFFFFFFF.
std::uint32_t fifoTimeout(std::int32_t timeoutMs) {
    return static_cast<std::uint32_t>(timeoutMs);
}

} // namespace

FetchFifo::~FetchFifo() {
    if (heldElements != 0) {
        // The status is dropped because an exception leaving a destructor would end the program.
        nQVAPALS100::tStatus ignored;
        dataFifo->releaseElements(heldElements, ignored);
    }
}

void FetchFifo::setSetting(const FetchFifoSetting& setting) {
    requestedDepth = setting.depth;
    requestedProperty = setting.propertyValue;
}

void FetchFifo::applySetting() {
    if (applied && requestedDepth == appliedDepth && requestedProperty == appliedProperty) {
        return;
    }
    checked([&](nQVAPALS100::tStatus& s) { dataFifo->stop(s); });
    if (requestedProperty != appliedProperty) {
        checked([&](nQVAPALS100::tStatus& s) {
            dataFifo->setPropertyU64(kSettingProperty, requestedProperty, s);
        });
    }
    // The first call configures the depth even when it equals the default, since only configure
    // yields the actualDepth that limits the chunks.
    if (requestedDepth != appliedDepth || !applied) {
        std::size_t depth = 0;
        checked([&](nQVAPALS100::tStatus& s) { dataFifo->configure(requestedDepth, &depth, s); });
        actualDepth = depth;
    }
    checked([&](nQVAPALS100::tStatus& s) { dataFifo->start(s); });
    // Recorded only after the start succeeded: a throw on the way leaves the old values, so a
    // repeated call with the same setting goes through all steps again.
    applied = true;
    appliedDepth = requestedDepth;
    appliedProperty = requestedProperty;
}

std::uint8_t* FetchFifo::acquire(std::uint64_t count, std::int32_t timeoutMs,
                                 std::uint64_t& acquired) {
    unsigned char* first = nullptr;
    std::size_t got = 0;
    std::size_t remaining = 0;
    nQVAPALS100::tStatus status;
    dataFifo->acquireReadElements(&first, count, fifoTimeout(timeoutMs), &got, &remaining, status);
    atat::detail::insideReaderWrite("fetch FIFO acquire");
    if (!status.isFatal()) {
        // Counted before the status is checked; a fatal status leaves both counts alone. The
        // minimum keeps requestElementsLeft from wrapping below zero when more arrives than was
        // announced.
        heldElements += got;
        requestElementsLeft -= std::min<std::uint64_t>(got, requestElementsLeft);
    }
    qvK47API::throwIfApalStatusFailed(status);
    acquired = got;
    return first;
}

void FetchFifo::acquireRecordData(CurrentRequest& request, std::int32_t timeoutMs,
                                  std::uint8_t*& data, std::uint64_t& elements,
                                  FetchChunkInfo& chunk, std::uint32_t& sampleLanes) {
    elements = 0;
    if (!applied) {
        applySetting();
    }
    std::uint64_t c = std::min(actualDepth, request.chunkBytesRemaining);
    // Padding is asked for only when this chunk reaches the end of the request's data.
    std::uint64_t d =
        c + request.bytesTaken >= request.request.numBytes ? request.request.paddingBytes : 0;
    // With depth 100, 98 data bytes left and 6 of padding, c becomes 94 and d 0; the next call
    // takes the last 4 bytes and the 6 of padding together.
    if (d != 0 && c + d > actualDepth && d < actualDepth) {
        // The last data and its padding must fit the FIFO at once: leave
        // the padding's worth of data for the next acquisition.
        c = actualDepth - d;
        d = 0;
    }
    std::uint8_t* first = nullptr;
    std::uint64_t a = 0;
    if (c + d != 0) {
        first = acquire(c + d, timeoutMs, a);
    }
    // From here e counts data bytes only, so the caller never sees padding in elements.
    std::uint64_t e = c;
    if (a == c + d) {
        heldPadding = d;
    } else if (a < c) {
        heldPadding = 0; // a short chunk: the padding comes with a later one
        // bytesTaken then grows only by what came, and the next call works out afresh whether
        // padding is due.
        e = a;
    } else {
        // All data but only part of the padding, where the FIFO's buffer wraps.
        for (std::uint64_t missing = c + d - a; missing != 0;) {
            // The pointer to these elements is dropped, as the data already lies whole at first;
            // each round gets the full time-out again.
            std::uint64_t more = 0;
            acquire(missing, timeoutMs, more);
            if (more == 0) {
                break;
            }
            missing -= std::min(more, missing);
        }
        heldPadding = d;
    }
    request.chunkBytesRemaining -= e;
    request.bytesTaken += e;

    chunk.sampleBytes = traits.sampleBytes;
    chunk.chunkSamples = request.chunkSamples;
    chunk.chunkFirstSample = request.request.firstSample + request.samplesDone;
    const std::vector<std::uint64_t>& timestamps = request.request.timestamps;
    std::uint64_t count = timestamps.size();
    // With 5 timestamps, a request for 3 copies and reports 3, while a request for 0 copies none
    // and reports all 5.
    if (chunk.timestampsRequested != 0) {
        count = std::min<std::uint64_t>(chunk.timestampsRequested, count);
        std::copy_n(timestamps.begin(), count, chunk.timestampBuffer);
    }
    if (chunk.timestampsWritten != nullptr) {
        *chunk.timestampsWritten = count;
    }
    sampleLanes = traits.sampleLanes;
    elements = e;
    data = first;
}

void FetchFifo::release(std::uint64_t n, bool endOfRequest) {
    if (n == 0) {
        return;
    }
    if (n > heldElements) {
        raiseEngineError(kErrorSoftwareFault, QVMRECACQ_SITE(kSource, kErrorSoftwareFault),
                         kDebugOverRelease, kDebugKeyShort);
    }
    // Once the last data goes, its padding goes too: with 10 held, 6 of them padding, releasing 4
    // at the end of the request releases all 10.
    if (endOfRequest && n >= heldElements - heldPadding) {
        n = heldElements;
        heldPadding = 0;
    }
    checked([&](nQVAPALS100::tStatus& s) { dataFifo->releaseElements(n, s); });
    atat::detail::insideReaderWrite("fetch FIFO release");
    heldElements -= n;
}

void FetchFifo::discardRequest(std::int32_t timeoutMs) {
    // Held elements already left requestElementsLeft when they were acquired, so they are released
    // here and not read again below.
    if (heldElements != 0) {
        release(heldElements, true);
    }
    if (requestElementsLeft != 0 && !applied) {
        applySetting();
    }
    while (requestElementsLeft != 0) {
        // The FIFO never holds more than its depth at once.
        const std::size_t count = std::min<std::uint64_t>(
            requestElementsLeft, std::max<std::uint64_t>(actualDepth, 1));
        if (drainBuffer.size() < count) {
            drainBuffer.resize(count);
        }
        std::size_t remaining = 0;
        checked([&](nQVAPALS100::tStatus& s) {
            dataFifo->read(drainBuffer.data(), count, fifoTimeout(timeoutMs), &remaining, s);
        });
        // Lowered only after a successful read. With 600 left and a depth of 256 the reads take
        // 256, 256 and 88, each with the full time-out.
        requestElementsLeft -= count;
    }
}

void FetchFifo::drain() {
    requestElementsLeft = 0;
    if (countsUnknown) {
        // The FIFO may have handed out or taken back elements these counts never
        // saw; a restart empties it whatever it holds.
        if (applied) {
            checked([&](nQVAPALS100::tStatus& s) { dataFifo->restart(s); });
        }
        heldElements = 0;
        heldPadding = 0;
        countsUnknown = false;
    }
    if (heldElements != 0) {
        release(heldElements, true);
    }
    std::size_t remaining = 0;
    // Reading zero elements takes nothing and only reports how many are waiting.
    checked(
        [&](nQVAPALS100::tStatus& s) { dataFifo->read(drainBuffer.data(), 0, 0, &remaining, s); });
    if (remaining != 0) {
        if (drainBuffer.size() < remaining) {
            drainBuffer.resize(remaining);
        }
        // The count is kept apart because the read overwrites remaining, which then shows whether
        // more arrived meanwhile.
        const std::size_t stale = remaining;
        checked([&](nQVAPALS100::tStatus& s) {
            dataFifo->read(drainBuffer.data(), stale, 0, &remaining, s);
        });
    }
    if (remaining != 0) {
        raiseEngineError(kErrorSoftwareFault, QVMRECACQ_SITE(kSource, kErrorSoftwareFault),
                         kDebugFetchFifoNotEmpty);
    }
}

void FetchFifo::acquireRecordDataDirect(CurrentRequest&, std::int32_t, std::uint32_t&,
                                        std::uint64_t&, std::uint64_t&, FetchChunkInfo&,
                                        std::uint32_t&) {
    raiseEngineError(kErrorStatusFeatureUnsupported,
                     QVMRECACQ_SITE(kSource, kErrorStatusFeatureUnsupported), nullptr);
}

} // namespace qvmrecacq
