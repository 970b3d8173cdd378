// A fake of the device library's functions for tests of the device bridge:
// every call appends a line to `calls` (name and the arguments that matter),
// does nothing when the record holds an error, and answers `failures[name]`
// (a code put into the record; 0 when not set), where name is the call up to
// its closing parenthesis or else the function's name. Values live in maps keyed by
// channel and attribute id.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TarvexSDI/BridgeErrors.h"
#include "TarvexSDI/DeviceApi.h"
#include "support/exception.h"

namespace tarvextest {

struct FakeDevice {
    std::vector<std::string> calls;
    std::map<std::string, std::int32_t> failures;
    // Booleans, integers and doubles share this map as double, so a value set through one numeric
    // type can be read through another. Whole numbers stay exact up to 2^53.
    std::map<std::pair<std::string, ViAttr>, double> numbers;
    std::map<std::pair<std::string, ViAttr>, std::string> texts;
    // Both open functions draw from this counter, and only when they succeed: the first session
    // gets 7, the next 8, and a refused open uses up no number.
    std::uint64_t nextHandle = 7;
    std::int32_t sessionState = 4;
    std::uint32_t timestamp[4] = {1, 2, 3, 4};
    // What the last fetch was handed.
    std::vector<std::uint64_t> fetchedData;
    // Only the pointers are kept, not what they point to. The buffers belong to the caller of the
    // fetch and may be gone by the time a test looks here.
    std::vector<void*> fetchedInfo;
    /// Called by a fetch that succeeds, with the arrays it was handed (one
    /// entry per waveform), to play the device writing them.
    std::function<void(const std::uint64_t* data, void** info, std::size_t count)> onFetch;

    // Returns a reference so that `api()` can assign the pointer. It is null until then.
    static FakeDevice*& current() {
        static FakeDevice* device = nullptr;
        return device;
    }

    /// The table over this fake (one fake at a time).
    tarvexsdi::DeviceApi api();

    // The call's answer: false (and the record untouched) for an error record.
    bool enter(const std::string& line, qverr_Status* status) {
        // Logged before the status is looked at, so a call made with an error already in the
        // record still shows up in `calls`.
        calls.push_back(line);
        if (status->code < 0)
            return false;
        // A failure named by the call, such as "SetAttributeInt32(1, 1250003)",
        // comes before one named by the function alone.
        const std::string name = line.substr(0, line.find('('));
        // Setters log their value after the parenthesis, and it is cut off for the lookup:
        // "SetAttributeInt32(1, 1250003)=5" is looked up as "SetAttributeInt32(1, 1250003)". A
        // line without ")=" is looked up whole.
        const std::size_t assigned = line.find(")=");
        auto failure =
            failures.find(assigned == std::string::npos ? line : line.substr(0, assigned + 1));
        // An entry of 0 counts as not set, so a 0 for one particular call does not exempt it from
        // a failure put on the function's name.
        if (failure == failures.end() || failure->second == 0)
            failure = failures.find(name);
        if (failure != failures.end() && failure->second != 0) {
            const std::int32_t code = failure->second;
            qverr_Status_setCodeWithConstant(status, code, QVERR_SITE(code), nullptr);
            // A positive code is a warning: it is put into the record, yet the call still does its
            // work. A negative one stops it.
            return code > 0;
        }
        return true;
    }
};

namespace fakedevice {

inline FakeDevice& d() { return *FakeDevice::current(); }
// A null channel becomes the key "null", distinct from the empty channel "", so values seeded
// under one are not found under the other.
inline std::string ch(const char* channel) { return channel ? channel : "null"; }
inline std::string line(const char* name, const char* channel, std::int32_t id) {
    return std::string(name) + "(" + ch(channel) + ", " + std::to_string(id) + ")";
}

// The value is logged by `std::to_string`, so true appears as "=1" and 2.5 as "=2.500000";
// expected lines in tests must match that form.
template <class T>
std::int32_t set(const char* name, const char* channel, std::int32_t id, T value,
                 qverr_Status* s) {
    if (d().enter(line(name, channel, id) + "=" + std::to_string(value), s))
        d().numbers[{ch(channel), id}] = static_cast<double>(value);
    return s->code;
}

template <class T>
std::int32_t get(const char* name, const char* channel, std::int32_t id, T* value,
                 qverr_Status* s) {
    // An attribute nobody set reads as 0, and the lookup adds that entry to the map. When the call
    // is refused, `*value` keeps what the caller had in it.
    if (d().enter(line(name, channel, id), s))
        *value = static_cast<T>(d().numbers[{ch(channel), id}]);
    return s->code;
}

} // namespace fakedevice

inline tarvexsdi::DeviceApi FakeDevice::api() {
    using namespace fakedevice;
    current() = this;
    tarvexsdi::DeviceApi a{};
    a.OpenSession = [](const char* resource, const char* deviceResource, const char* driverDevice,
                       const char* bitfile, bool download, std::int32_t product,
                       std::uint64_t* handle, ViSession, qverr_Status* s) {
        // These strings are joined directly, without the null handling that channels get, so they
        // must not be null.
        if (d().enter("OpenSession(" + std::string(resource) + ", " + deviceResource + ", " +
                          driverDevice + ", " + bitfile + ", " + std::to_string(int(download)) + ", " +
                          std::to_string(product) + ")",
                      s))
            *handle = d().nextHandle++;
        return s->code;
    };
    a.OpenSimulatedSession = [](const char* resource, const char* deviceResource,
                                std::int32_t product, std::uint64_t* handle, ViSession,
                                qverr_Status* s) {
        if (d().enter("OpenSimulatedSession(" + std::string(resource) + ", " + deviceResource +
                          ", " + std::to_string(product) + ")",
                      s))
            *handle = d().nextHandle++;
        return s->code;
    };
    a.CloseSession = [](std::uint64_t h, qverr_Status* s) {
        d().enter("CloseSession(" + std::to_string(h) + ")", s);
        return s->code;
    };
    a.ReleaseAllRoutes = [](std::uint64_t h, qverr_Status* s) {
        d().enter("ReleaseAllRoutes(" + std::to_string(h) + ")", s);
        return s->code;
    };
    // The attribute functions ignore the handle: sessions opened on one fake share the same
    // values, and the log does not tell them apart.
    a.SetAttributeBoolean = [](std::uint64_t, const char* c, std::int32_t id, bool v,
                               qverr_Status* s) { return set("SetAttributeBoolean", c, id, v, s); };
    a.SetAttributeInt32 = [](std::uint64_t, const char* c, std::int32_t id, std::int32_t v,
                             qverr_Status* s) { return set("SetAttributeInt32", c, id, v, s); };
    a.SetAttributeInt64 = [](std::uint64_t, const char* c, std::int32_t id, std::int64_t v,
                             qverr_Status* s) { return set("SetAttributeInt64", c, id, v, s); };
    a.SetAttributeDouble = [](std::uint64_t, const char* c, std::int32_t id, double v,
                              qverr_Status* s) { return set("SetAttributeDouble", c, id, v, s); };
    a.SetAttributeString = [](std::uint64_t, const char* c, std::int32_t id, const char* v,
                              qverr_Status* s) {
        if (d().enter(line("SetAttributeString", c, id) + "=" + v, s))
            d().texts[{ch(c), id}] = v;
        return s->code;
    };
    a.GetAttributeInt32 = [](std::uint64_t, const char* c, std::int32_t id, std::int32_t* v,
                             qverr_Status* s) { return get("GetAttributeInt32", c, id, v, s); };
    a.GetAttributeInt64 = [](std::uint64_t, const char* c, std::int32_t id, std::int64_t* v,
                             qverr_Status* s) { return get("GetAttributeInt64", c, id, v, s); };
    // The options argument is dropped here and in the three numeric getters below; only the string
    // getter logs it.
    a.GetAttributeWithOptionsBoolean = [](std::uint64_t, const char* c, std::int32_t id,
                                          std::int32_t, bool* v, qverr_Status* s) {
        return get("GetAttributeWithOptionsBoolean", c, id, v, s);
    };
    a.GetAttributeWithOptionsInt32 = [](std::uint64_t, const char* c, std::int32_t id,
                                        std::int32_t, std::int32_t* v, qverr_Status* s) {
        return get("GetAttributeWithOptionsInt32", c, id, v, s);
    };
    a.GetAttributeWithOptionsInt64 = [](std::uint64_t, const char* c, std::int32_t id,
                                        std::int32_t, std::int64_t* v, qverr_Status* s) {
        return get("GetAttributeWithOptionsInt64", c, id, v, s);
    };
    a.GetAttributeWithOptionsDouble = [](std::uint64_t, const char* c, std::int32_t id,
                                         std::int32_t, double* v, qverr_Status* s) {
        return get("GetAttributeWithOptionsDouble", c, id, v, s);
    };
    a.GetAttributeWithOptionsString = [](std::uint64_t, const char* c, std::int32_t id,
                                         std::int32_t options, char* buffer, std::uint64_t size,
                                         qverr_Status* s) -> std::int32_t {
        // Options and size are part of this line, so a failure meant for one such call is keyed by
        // the whole line, while the bare function name covers every size.
        if (!d().enter(line("GetAttributeWithOptionsString", c, id) + " options " +
                           std::to_string(options) + " size " + std::to_string(size),
                       s))
            return 0;
        const std::string& value = d().texts[{ch(c), id}];
        if (buffer && size > 0) {
            // One byte is kept for the terminator; the check for a size above 0 keeps the
            // subtraction from wrapping round.
            const std::size_t n = std::min<std::size_t>(value.size(), std::size_t(size) - 1);
            value.copy(buffer, n);
            buffer[n] = '\0';
        }
        // Gives the size needed, terminator included, even when the copy was cut short or no
        // buffer was given. With "abcdef" and size 4 the buffer holds "abc" and the answer is 7;
        // an unset text answers 1.
        return static_cast<std::int32_t>(value.size() + 1);
    };
    // Only logged: the stored value stays in the maps and later reads still return it.
    a.ResetAttribute = [](std::uint64_t, const char* c, std::int32_t id, qverr_Status* s) {
        d().enter(line("ResetAttribute", c, id), s);
        return s->code;
    };
    // The comma operator runs `enter()` first, so the code returned already includes a failure it
    // has just put in.
    a.Commit = [](std::uint64_t, qverr_Status* s) { return d().enter("Commit()", s), s->code; };
    a.Uncommit = [](std::uint64_t, qverr_Status* s) { return d().enter("Uncommit()", s), s->code; };
    a.Initiate = [](std::uint64_t, qverr_Status* s) { return d().enter("Initiate()", s), s->code; };
    a.Abort = [](std::uint64_t, qverr_Status* s) { return d().enter("Abort()", s), s->code; };
    a.GetSessionState = [](std::uint64_t, std::int32_t* state, qverr_Status* s) {
        // Initiating or aborting does not move this state; a test sets `sessionState` itself.
        if (d().enter("GetSessionState()", s))
            *state = d().sessionState;
        return s->code;
    };
    a.SendSoftwareTriggerEdge = [](std::uint64_t, std::uint32_t which, qverr_Status* s) {
        d().enter("SendSoftwareTriggerEdge(" + std::to_string(which) + ")", s);
        return s->code;
    };
    a.WriteCableSenseSignalEnable = [](std::uint64_t, bool enable, qverr_Status* s) {
        d().enter("WriteCableSenseSignalEnable(" + std::to_string(int(enable)) + ")", s);
        return s->code;
    };
    a.GetStartTimestampInformation = [](std::uint64_t, std::uint32_t* a0, std::uint32_t* a1,
                                        std::uint32_t* a2, std::uint32_t* a3, double* time,
                                        qverr_Status* s) {
        if (d().enter("GetStartTimestampInformation()", s)) {
            *a0 = d().timestamp[0], *a1 = d().timestamp[1];
            *a2 = d().timestamp[2], *a3 = d().timestamp[3];
            *time = 0.25;
        }
        return s->code;
    };
    a.Fetch = [](std::uint64_t, const std::uint64_t* data, void** info, double timeout,
                 qverr_Status* s) {
        // The timeout is logged with six decimals, so 5.0 gives "Fetch(5.000000)".
        if (d().enter("Fetch(" + std::to_string(timeout) + ")", s)) {
            // The arrays carry no length, so the count comes from the attribute stored under the
            // empty channel. It must be set before the fetch; otherwise it is 0 and nothing is
            // recorded.
            const auto count = static_cast<std::size_t>(
                d().numbers[{"", tarvexsdi::kDeviceFetchWaveformCount}]);
            d().fetchedData.assign(data, data + count);
            d().fetchedInfo.assign(info, info + count);
            // An empty `std::function` would throw when called. The hook runs after the pointers
            // are recorded, and a refused fetch reaches neither, leaving the previous fetch's
            // pointers in place.
            if (d().onFetch)
                d().onFetch(data, info, count);
        }
        return s->code;
    };
    return a;
}

} // namespace tarvextest
