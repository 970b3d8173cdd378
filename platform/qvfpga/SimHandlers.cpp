// What the simulated driver does with the requests that have behaviour.
#include <algorithm>
#include <string>

#include "SimDriver.h"

namespace qvsim {
namespace {

// Record writers and readers: `at` is where the record lies in the block.
std::int32_t writeRecord(Module& module, Request& request, std::uint32_t record,
                         std::uint32_t index, std::size_t at) {
    // The setter changes only the pending copy, which takes effect as committed when
    // commitSettings runs. An index without a record, such as a channel out of range, gives null.
    std::vector<std::uint8_t>* pending = module.records.pending(record, index);
    if (pending == nullptr) {
        return kStatusInvalidParameter;
    }
    // The record's own size decides how much is copied, so the input block must hold at least `at`
    // plus that many bytes: 4 + 14 = 18 for a front-end channel.
    std::memcpy(pending->data(), request.input + at, pending->size());
    return 0;
}

std::int32_t readRecord(Module& module, Request& request, std::uint32_t record, std::uint32_t index,
                        std::size_t at) {
    // Reads return the pending copy, so a caller sees what it last set even before a commit.
    std::vector<std::uint8_t>* pending = module.records.pending(record, index);
    if (pending == nullptr) {
        return kStatusInvalidParameter;
    }
    std::memcpy(request.output + at, pending->data(), pending->size());
    return 0;
}

// These are the keys under which RecordStore files its records, and getters use the same key as
// setters. A value without a definition there makes pending return null, and the request then
// fails with "invalid parameter".
constexpr std::uint32_t kSampleClock = 0xC0200105;
constexpr std::uint32_t kAdcSettings = 0xC0200106;
constexpr std::uint32_t kDecimation = 0xC0200109;
constexpr std::uint32_t kAfeChannel = 0xC020010A;
constexpr std::uint32_t kFrontEndControl = 0xC020010B;
constexpr std::uint32_t kFetchChannelSelect = 0xC0200110;
constexpr std::uint32_t kChannelEnable = 0xC0200111;
constexpr std::uint32_t kSynxTrigger = 0xC020012F;
constexpr std::uint32_t kAveraging = 0xC0200134;
constexpr std::uint32_t kFilterSelect = 0xC020013C;
constexpr std::uint32_t kEqualization = 0xC020013F;
constexpr std::uint32_t kTriggerSettings = 0xC0200143;

constexpr std::uint32_t kProductIdentifier = 2;
// Sixteen 4-byte words; with the enable byte in front this fills the 65-byte record exactly.
constexpr std::uint32_t kEqualizationBytes = 64;

} // namespace

// For requests that only need to succeed; the output block is left untouched.
std::int32_t answerNothing(Module&, Request&) {
    return 0;
}

std::int32_t getAttribute(Module& module, Request& request) {
    // The product identifier is the one attribute answered; other numbers are refused before any
    // output is written.
    if (request.in<std::uint32_t>(0) != kProductIdentifier) {
        return kStatusInvalidParameter;
    }
    request.out<std::uint32_t>(0, module.productId);
    return 0;
}

std::int32_t commitSettings(Module& module, Request&) {
    // Copies pending to committed for all records at once, not just those changed since the last
    // commit.
    module.records.commit();
    return 0;
}

std::int32_t resetDevice(Module& module, Request&) {
    // Rebuilds both copies of each record from the power-on values, so uncommitted settings are
    // lost too. Pointers got earlier from pending are invalid afterwards. Windows and the overload
    // mask are not touched.
    module.records.powerOn();
    return 0;
}

std::int32_t setSampleClock(Module& m, Request& r) {
    return writeRecord(m, r, kSampleClock, 0, 0);
}
std::int32_t getSampleClock(Module& m, Request& r) {
    return readRecord(m, r, kSampleClock, 0, 0);
}
std::int32_t setAdcSettings(Module& m, Request& r) {
    return writeRecord(m, r, kAdcSettings, 0, 0);
}
std::int32_t setDecimationFactor(Module& m, Request& r) {
    return writeRecord(m, r, kDecimation, 0, 0);
}
std::int32_t setAfeChannel(Module& m, Request& r) {
    // The channel number takes the first 4 bytes and the record follows it. The getter's reply has
    // no channel number, so there the record starts at 0.
    return writeRecord(m, r, kAfeChannel, r.in<std::uint32_t>(0), 4);
}
std::int32_t getAfeChannel(Module& m, Request& r) {
    return readRecord(m, r, kAfeChannel, r.in<std::uint32_t>(0), 0);
}
std::int32_t setFrontEndControl(Module& m, Request& r) {
    return writeRecord(m, r, kFrontEndControl, 0, 0);
}
std::int32_t getFrontEndControl(Module& m, Request& r) {
    return readRecord(m, r, kFrontEndControl, 0, 0);
}
std::int32_t setFetchChannelSelect(Module& m, Request& r) {
    return writeRecord(m, r, kFetchChannelSelect, 0, 0);
}
std::int32_t setChannelEnable(Module& m, Request& r) {
    return writeRecord(m, r, kChannelEnable, 0, 0);
}
std::int32_t getChannelEnable(Module& m, Request& r) {
    return readRecord(m, r, kChannelEnable, 0, 0);
}
std::int32_t commitSynxTrigger(Module& m, Request& r) {
    // Same layout as the front-end request: an index, then the 3-byte record. There are two
    // copies, so only indices 0 and 1 exist.
    return writeRecord(m, r, kSynxTrigger, r.in<std::uint32_t>(0), 4);
}
std::int32_t setAveraging(Module& m, Request& r) {
    return writeRecord(m, r, kAveraging, 0, 0);
}
std::int32_t getAveraging(Module& m, Request& r) {
    return readRecord(m, r, kAveraging, 0, 0);
}
std::int32_t setFilterSelect(Module& m, Request& r) {
    return writeRecord(m, r, kFilterSelect, 0, 0);
}
std::int32_t getFilterSelect(Module& m, Request& r) {
    return readRecord(m, r, kFilterSelect, 0, 0);
}
std::int32_t setTriggerSettings(Module& m, Request& r) {
    return writeRecord(m, r, kTriggerSettings, 0, 0);
}
std::int32_t getTriggerSettings(Module& m, Request& r) {
    return readRecord(m, r, kTriggerSettings, 0, 0);
}

// Equalization filter of a channel: the caller's buffer (address at 0, length
// at 8) holds up to 16 words; the record keeps the enable byte and the words.
std::int32_t setEqualization(Module& module, Request& request) {
    // The block carries the caller's address as a 64-bit integer, which can be used directly
    // because the simulation runs in the caller's process.
    const auto* words = reinterpret_cast<const std::uint8_t*>(request.in<std::uint64_t>(0));
    const auto length = request.in<std::uint32_t>(8);
    std::vector<std::uint8_t>* record =
        module.records.pending(kEqualization, request.in<std::uint8_t>(12));
    // An oversized length is refused before anything changes, as more than 64 bytes would run past
    // the end of the record.
    if (record == nullptr || length > kEqualizationBytes) {
        return kStatusInvalidParameter;
    }
    if (length != 0 && words == nullptr) {
        // A bad buffer is reported through errno while the driver status stays 0, so whoever
        // handles the result must look at both.
        request.errnoValue = EFAULT;
        return 0;
    }
    // Clearing first keeps old words from surviving a shorter update: with a length of 8, bytes 1
    // to 8 are new and 9 to 64 are zero.
    std::fill(record->begin(), record->end(), 0);
    (*record)[0] = request.in<std::uint8_t>(13);
    // An empty update may come with a null address, which must not reach memcpy; it clears the
    // words and sets only the enable byte.
    if (length != 0) {
        std::memcpy(record->data() + 1, words, length);
    }
    return 0;
}

std::int32_t getEqualization(Module& module, Request& request) {
    auto* words = reinterpret_cast<std::uint8_t*>(request.in<std::uint64_t>(0));
    // Reading shortens an excessive length instead of refusing it as the setter does: a request
    // for 100 bytes gets 64.
    const std::uint32_t length = std::min(request.in<std::uint32_t>(8), kEqualizationBytes);
    std::vector<std::uint8_t>* record =
        module.records.pending(kEqualization, request.in<std::uint8_t>(12));
    if (record == nullptr) {
        return kStatusInvalidParameter;
    }
    if (length != 0 && words == nullptr) {
        request.errnoValue = EFAULT;
        return 0;
    }
    if (length != 0) {
        std::memcpy(words, record->data() + 1, length);
    }
    // The enable byte goes back in the output block, separately from the words, which went to the
    // caller's buffer.
    request.out<std::uint8_t>(0, (*record)[0]);
    return 0;
}

std::int32_t getOverload(Module& module, Request& request) {
    request.out<std::uint8_t>(0, module.device.overloadMask);
    return 0;
}

std::int32_t clearOverload(Module& module, Request&) {
    // With overloadPersists set the clear succeeds but the mask stays, as if the overload were
    // still present at the input.
    if (!module.device.overloadPersists) {
        module.device.overloadMask = 0;
    }
    return 0;
}

// Windows -------------------------------------------------------------------
//
// Every window request names the window by the address and length of its name
// (offsets 0 and 8 of the input block).

namespace {

constexpr std::uint64_t kLongestWindowName = 255;

// Returns a pointer into the module's window map, or null with driverStatus set; on success
// driverStatus is left alone.
Window* namedWindow(Module& module, Request& request, std::int32_t& driverStatus) {
    const auto* name = reinterpret_cast<const char*>(request.in<std::uint64_t>(0));
    const auto length = request.in<std::uint64_t>(8);
    if (name == nullptr || length == 0 || length > kLongestWindowName) {
        driverStatus = kStatusInvalidParameter;
        return nullptr;
    }
    // The length must not count a terminating NUL: "calFlash" is found with 8, but with 9 the NUL
    // becomes part of the key and nothing matches.
    auto it = module.windows.find(std::string(name, length));
    if (it == module.windows.end()) {
        driverStatus = kStatusNotFound;
        return nullptr;
    }
    return &it->second;
}

// Checks the range and the caller's buffer; false when nothing may be done
// (driverStatus or the request's errno then say why).
bool usable(const Window& window, std::uint64_t offset, std::uint64_t count, const void* buffer,
            Request& request, std::int32_t& driverStatus) {
    // The range is checked before the buffer, so a request wrong in both ways gets a driver status
    // and no errno. A count of 0 needs no buffer.
    if (!window.contains(offset, count)) {
        driverStatus = kStatusInvalidParameter;
        return false;
    }
    if (count != 0 && buffer == nullptr) {
        request.errnoValue = EFAULT;
        return false;
    }
    return true;
}

std::int32_t stored(bool written) {
    return written ? 0 : kStatusIoError;
}

std::int32_t copyIn(Module& module, Request& request, std::size_t sourceAt, std::size_t offsetAt,
                    std::size_t countAt) {
    std::int32_t status = 0;
    Window* window = namedWindow(module, request, status);
    const auto* source = reinterpret_cast<const void*>(request.in<std::uint64_t>(sourceAt));
    const auto offset = request.in<std::uint64_t>(offsetAt);
    const auto count = request.in<std::uint64_t>(countAt);
    // The null test must come first because usable takes the window by reference. After a bad
    // buffer status is still 0 and errno carries the failure.
    if (window == nullptr || !usable(*window, offset, count, source, request, status)) {
        return status;
    }
    // A protected window swallows the write: the caller gets success and the content stays
    // unchanged.
    if (window->writeProtected()) {
        return 0;
    }
    // The window's write limit can cut a write short without an error: with a count of 100 and a
    // limit of 60, 60 bytes are written and the status is still 0.
    return stored(window->write(offset, source, std::min(count, window->writeLimit())));
}

std::int32_t copyOut(Module& module, Request& request, std::size_t offsetAt, std::size_t countAt,
                     std::size_t destinationAt) {
    std::int32_t status = 0;
    Window* window = namedWindow(module, request, status);
    auto* destination = reinterpret_cast<void*>(request.in<std::uint64_t>(destinationAt));
    const auto offset = request.in<std::uint64_t>(offsetAt);
    const auto count = request.in<std::uint64_t>(countAt);
    if (window == nullptr || !usable(*window, offset, count, destination, request, status)) {
        return status;
    }
    // Reads take the full count; write protection and the write limit do not apply to them.
    window->read(offset, destination, count);
    return 0;
}

std::int32_t fillRange(Module& module, Request& request, std::uint8_t value) {
    std::int32_t status = 0;
    Window* window = namedWindow(module, request, status);
    const auto offset = request.in<std::uint64_t>(16);
    const auto count = request.in<std::uint64_t>(24);
    // A fill has no caller buffer, so the address of a local stands in as a non-null pointer and
    // only the range check can fail.
    if (window == nullptr || !usable(*window, offset, count, &status, request, status)) {
        return status;
    }
    return stored(window->fill(offset, count, value));
}

} // namespace

std::int32_t windowFill(Module& m, Request& r) {
    // The fill value is the byte after the two 8-byte fields for offset and count.
    return fillRange(m, r, r.in<std::uint8_t>(32));
}
std::int32_t windowErase(Module& m, Request& r) {
    // Erased flash reads as all ones, hence 0xFF.
    return fillRange(m, r, 0xFF);
}
std::int32_t windowWrite(Module& m, Request& r) {
    // Writes put the source address first, then offset and count, whereas reads have offset, count
    // and then the destination. Swapping the two layouts would treat an offset as an address.
    return copyIn(m, r, 16, 24, 32);
}
std::int32_t windowWriteData(Module& m, Request& r) {
    return copyIn(m, r, 16, 24, 32);
}
std::int32_t windowRead(Module& m, Request& r) {
    return copyOut(m, r, 16, 24, 32);
}
std::int32_t windowReadData(Module& m, Request& r) {
    return copyOut(m, r, 16, 24, 32);
}

} // namespace qvsim
