// Stand-in for the system configuration library libqvsysapi.so.1: the object
// model of include/qvsysapi.h over a device directory that tests describe
// (include/qvsysapi_standin.h), with a call log and injected failures.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include <rapidjson/document.h>

#include "qvsysapi.h"
#include "qvsysapi_standin.h"
#include "standin_adopt.h"
#include "standin_injection.h"
#include "standin_log.h"
#include "support/forkAware.h"
#include "support/neverDestroyed.h"

namespace {

using qvsys::iDevice;
using qvsys::iDeviceEnumerator;
using qvsys::iFilter;
using qvsys::iFramework;
using qvsys::iSelfTestCalibration;

// Wraps the array in a struct so that it can be copied, assigned and held as one alternative of
// the variant below, which a bare array cannot.
struct Bytes16 {
    uint8_t bytes[16];
};
// A value of this kind makes reads of its property fail with the code. It is a type of its own, so
// an error of -5 cannot be mistaken for the integer -5.
struct Failure {
    qvsysResult code;
};
using Value = std::variant<int64_t, double, std::wstring, Bytes16, qvsysTimestamp, Failure>;

// Copied as a whole into enumerators and device objects, so each of those works on a snapshot. The
// map must stay ordered: Filter::matches walks a range of neighbouring identifiers from
// lower_bound.
struct Device {
    std::map<uint32_t, Value> properties;
    qvsysResult selfTest = 0;
    std::wstring selfCalibration = L"0";

    // Null when the property is absent or holds something other than a text. The pointer leads
    // into the map and ends with that entry.
    const std::wstring* key() const {
        auto it = properties.find(qvsys::kPropertyDeviceKey);
        return it != properties.end() ? std::get_if<std::wstring>(&it->second) : nullptr;
    }
};
using Directory = std::vector<Device>;

using Lock = std::unique_lock<qvsupport::ForkAwareMutex>;

// Parts of the state changed in place (standin::Changes).
enum Part : unsigned { kLog = 1, kInjections = 2 };

struct State {
    // Starts with an empty directory instead of a null pointer, because readers dereference what
    // currentDirectory gives them without a check.
    State() { directory.replace(std::make_shared<const Directory>()); }
    static void adopt(void* owner, bool heldAtFork) noexcept;

    qvsupport::ForkAwareMutex mutex{&adopt, this};
    qvsupport::ForkAwareCondition instantiationReleased;
    // Below: under mutex.
    standin::Changes changes;
    // Replaced as a whole, never edited in place. A reader takes the shared pointer under the lock
    // and then searches without it; a later replacement leaves that reader's directory alive and
    // unchanged.
    standin::Published<std::shared_ptr<const Directory>> directory;
    standin::Injections injections;
    standin::CallLog log;
    bool holdInstantiation = false;
};

// In a forked child whose first user took the lock over: a log or a table of
// injections that the vanished holder was changing starts anew; the directory
// is the one last set.
void State::adopt(void* owner, bool heldAtFork) noexcept {
    // Without a holder at the fork no change can have been cut short, so log and injections are
    // whole.
    if (!heldAtFork)
        return;
    State& s = *static_cast<State*>(owner);
    // The bits name the parts whose change had begun but not ended. Just those are remade, so a
    // child forked while only the log was growing keeps its injections.
    const unsigned left = s.changes.takeLeft();
    if (left & kLog)
        standin::setAsideAndRemake(s.log);
    if (left & kInjections)
        standin::setAsideAndRemake(s.injections);
}

// Never destroyed whole: a thread of the program may still be inside a driver
// call that looks a device up while the libraries are finalised at the end of
// the process (the driver keeps its own state then), and finds its lock.
State& state() {
    static qvsupport::NeverDestroyed<State> s;
    return s.get();
}

// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gStateBuiltAtLoad = (static_cast<void>(state()), true);

// Set under the state's lock when the library's unload (or the end of the
// process) gave back what the state held: a thread still inside a driver call
// then is answered without it.
bool gStateGone = false;
// Read by a call whose state went between its start and its look-up.
const Directory gNoDevices;

// At the unload, and at the end of the process after every exit handler.
__attribute__((destructor)) void releaseState() {
    // The mutex is left out of the destruction on purpose: late callers still lock it to read
    // gStateGone. The flag is set under the same lock before the members go, so enter and
    // currentDirectory see either the whole state or the flag.
    State& s = state();
    const Lock lock(s.mutex);
    gStateGone = true;
    std::destroy_at(&s.log);
    std::destroy_at(&s.injections);
    std::destroy_at(&s.directory);
}

// Counted by the constructor and destructor of Object. It stands outside State, so objects
// released after the state is gone can still count themselves out.
std::atomic<int32_t> g_liveObjects{0};

// Text conversions -------------------------------------------------------------

std::wstring fromUtf8(const char* text, size_t length) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end) {
        uint32_t c = *p++;
        // Number of continuation bytes, told by the lead byte. The mask that follows keeps its
        // payload bits: 0x1F for one more byte, 0x0F for two, 0x07 for three.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more > 0)
            c &= 0x3Fu >> more;
        while (more-- > 0 && p < end)
            c = (c << 6) | (*p++ & 0x3Fu);
        if (c > 0xFFFF) {
            // Splits into a surrogate pair. F0 9F 98 80 decodes to 0x1F600; less 0x10000 that is
            // 0xF600, whose upper bits 0x3D give 0xD83D. The low ten bits, 0x200, give 0xDE00;
            // 0x10000 has none of these bits set, so the second unit needs no subtraction.
            out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(c));
        }
    }
    return out;
}

// Formats a text argument for the call log. A null pointer gives the bare word null, while a real
// text stands in quotes, so the two differ in the log even for the text "null". Quotes inside the
// text are not escaped.
std::string toUtf8(const wchar_t* text) {
    std::string out;
    if (text == nullptr)
        return "null";
    out.push_back('"');
    for (const wchar_t* p = text; *p != 0; ++p) {
        uint32_t c = static_cast<uint32_t>(*p);
        // Joins a surrogate pair, the reverse of fromUtf8: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. Looking at p[1] stays within the text, since at worst it is the
        // terminator. A surrogate without its partner falls through to the three-byte form.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(p[1]) - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | ((c >> 18) & 0x07)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    out.push_back('"');
    return out;
}

// Upper-case digits without padding, as in 0x103E000. Tests compare log text, so the form is part
// of what they rely on.
std::string hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", id);
    return text;
}

// Case folding of the letters a user may type differently.
wchar_t fold(wchar_t c) {
    // In these three ranges the small letter lies 0x20 above the capital: 0xC4 becomes 0xE4 and
    // 0x3A9 becomes 0x3C9. Left out are 0xD7, the multiplication sign, and 0x3A2, which is not
    // assigned to a letter.
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3A9 && c != 0x3A2))
        return static_cast<wchar_t>(c + 0x20);
    return c;
}

// Checks for the end of b before each comparison, so a shorter b is not read past its terminator.
// The final test refuses a longer b: "ab" against "abc" runs through a and then finds 'c' instead
// of 0.
bool equalIgnoringCase(const std::wstring& a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == 0 || fold(a[i]) != fold(b[i]))
            return false;
    return b[i] == 0;
}

// Allocates with malloc because the receiver releases the block with free, at the address of the
// length word. The length counts wchar_t units without the terminator: "key-1" stores 5 and copies
// 6. Null when the allocation fails.
wchar_t* newCountedString(const std::wstring& text) {
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (text.size() + 1) * sizeof(wchar_t)));
    if (block == nullptr)
        return nullptr;
    block[0] = static_cast<uint32_t>(text.size());
    auto* chars = reinterpret_cast<wchar_t*>(block + 1);
    std::wmemcpy(chars, text.c_str(), text.size() + 1);
    return chars;
}

// Log and injections -------------------------------------------------------------

/// Logs the call and answers the injected code for it (0: none).
qvsysResult enter(const std::string& operation, const std::string& arguments) {
    std::string line = operation + "(" + arguments + ")";
    State& s = state();
    const Lock lock(s.mutex);
    if (gStateGone)
        return qvsys::kErrorDeviceNotFound;
    {
        // Notes that the log is being changed, for State::adopt in a forked child. Declared after
        // the lock, the mark is destroyed while the lock is still held.
        const standin::Changes::Mark mark(s.changes, kLog);
        s.log.add(std::move(line));
    }
    return standin::takeInjection(s.injections, operation);
}

// The caller must keep the returned pointer for as long as it uses a Device found in the
// directory, since a replacement may drop the other references.
std::shared_ptr<const Directory> currentDirectory() {
    State& s = state();
    const Lock lock(s.mutex);
    // Shares ownership with an empty pointer, so the result points at gNoDevices but owns nothing
    // and deletes nothing.
    if (gStateGone)
        return std::shared_ptr<const Directory>(std::shared_ptr<const Directory>(), &gNoDevices);
    return s.directory.get();
}

// Compares exactly, case included, unlike the filter's search. Devices without a text key are
// passed over, and among equal keys the first one wins. The result points into the directory.
const Device* findByKey(const Directory& directory, const wchar_t* key) {
    for (const Device& device : directory)
        if (const std::wstring* k = device.key(); k != nullptr && *k == key)
            return &device;
    return nullptr;
}

// Objects ------------------------------------------------------------------------

template <class Interface>
class Object : public Interface {
public:
    // A new object already counts one reference, so a method that hands out a fresh object gives
    // that reference to its caller and must not call addRef.
    Object() { ++g_liveObjects; }
    virtual ~Object() { --g_liveObjects; }
    // Default for objects that offer no further interface; Framework overrides it. The output is
    // nulled so the caller holds no stale pointer.
    qvsysResult queryInterface(const qvsysInterfaceId&, void** object) override {
        if (object != nullptr)
            *object = nullptr;
        return qvsys::kErrorNoInterface;
    }
    uint32_t addRef() override { return ++references_; }
    uint32_t release() override {
        // Keeps the result of the atomic decrement and decides on that. Reading the counter again
        // could let two threads both see 0 and delete twice, or touch an object another thread has
        // already deleted.
        const uint32_t left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<uint32_t> references_{1};
};

// A list of conditions under its own lock. createFilter makes it and findHardware evaluates it
// through matches.
class Filter final : public Object<iFilter> {
public:
    qvsysResult setProperty(uint32_t id, const wchar_t* value) override {
        if (qvsysResult r = enter("setProperty", hex(id) + ", " + toUtf8(value)))
            return r;
        if (value == nullptr)
            return qvsys::kErrorInvalidArgument;
        const Lock lock(mutex_);
        const standin::Changes::Mark mark(changes_, 1);
        // Appends and never replaces: setting the same property twice leaves two conditions, and
        // either may match.
        conditions_.emplace_back(id, value);
        return qvsys::kOk;
    }

    // The conditions are alternatives: one that holds is enough. Without conditions each device
    // matches, which is why a filter that lost its own must be told apart by lost_ first.
    bool matches(const Device& device) {
        const Lock lock(mutex_);
        if (lost_)
            return false;
        if (conditions_.empty())
            return true;
        for (const auto& [id, value] : conditions_)
            for (auto it = device.properties.lower_bound(id);
                 it != device.properties.end() && it->first < id + 0x1000; ++it)
                if (const auto* text = std::get_if<std::wstring>(&it->second);
                    text != nullptr && equalIgnoringCase(*text, value.c_str()))
                    return true;
        return false;
    }

private:
    // In a forked child: conditions a vanished holder was adding are lost,
    // and the filter then matches nothing.
    static void adopt(void* owner, bool heldAtFork) noexcept {
        auto& self = *static_cast<Filter*>(owner);
        if (heldAtFork && self.changes_.takeLeft() != 0) {
            standin::setAsideAndRemake(self.conditions_);
            self.lost_ = true;
        }
    }

    qvsupport::ForkAwareMutex mutex_{&adopt, this};
    standin::Changes changes_;
    std::vector<std::pair<uint32_t, std::wstring>> conditions_;
    bool lost_ = false;
};

// Holds its own copy of a device. A directory set later does not show here until refreshProperty
// fetches a property from it.
class DeviceItem final : public Object<iDevice> {
public:
    // The key is copied before the device is moved from. This relies on key_ being declared before
    // device_, because members are initialised in the order of declaration.
    explicit DeviceItem(Device device)
        : key_(device.key() != nullptr ? *device.key() : std::wstring()),
          device_(std::move(device)) {}

    // The value must have been stored as an integer; a real gives a type mismatch even when it is
    // whole. Only the low 32 bits are delivered, so 4294967295 reads as -1 here and as 4294967295
    // through getPropertyUInt32.
    qvsysResult getPropertyInt32(uint32_t id, int32_t* value) override {
        // The method's name is both the log's text and the key for injections, so renaming a
        // method changes both. It is passed from outside the lambda because __func__ inside would
        // name the lambda's call operator.
        return read(__func__, id, value, [&](const Value& v) {
            const auto* n = std::get_if<int64_t>(&v);
            if (n != nullptr)
                *value = static_cast<int32_t>(*n);
            return n != nullptr;
        });
    }
    qvsysResult getPropertyUInt32(uint32_t id, uint32_t* value) override {
        return read(__func__, id, value, [&](const Value& v) {
            const auto* n = std::get_if<int64_t>(&v);
            if (n != nullptr)
                *value = static_cast<uint32_t>(*n);
            return n != nullptr;
        });
    }
    // Accepts integers as well as reals, so a temperature written as 25 reads as 25.0.
    qvsysResult getPropertyReal64(uint32_t id, double* value) override {
        return read(__func__, id, value, [&](const Value& v) {
            if (const auto* n = std::get_if<int64_t>(&v))
                *value = static_cast<double>(*n);
            else if (const auto* x = std::get_if<double>(&v))
                *value = *x;
            else
                return false;
            return true;
        });
    }
    qvsysResult getPropertyBytes16(uint32_t id, uint8_t value[16]) override {
        return read(__func__, id, value, [&](const Value& v) {
            const auto* b = std::get_if<Bytes16>(&v);
            if (b != nullptr)
                std::memcpy(value, b->bytes, 16);
            return b != nullptr;
        });
    }
    // Gives the caller a fresh block at each read, to be freed by the caller; it does not depend
    // on this object's lifetime.
    qvsysResult getPropertyString(uint32_t id, wchar_t** value) override {
        return read(__func__, id, value, [&](const Value& v) {
            const auto* s = std::get_if<std::wstring>(&v);
            if (s != nullptr)
                *value = newCountedString(*s);
            return s != nullptr;
        });
    }
    qvsysResult getPropertyTimestamp(uint32_t id, qvsysTimestamp* value) override {
        return read(__func__, id, value, [&](const Value& v) {
            const auto* t = std::get_if<qvsysTimestamp>(&v);
            if (t != nullptr)
                *value = *t;
            return t != nullptr;
        });
    }
    // Looks the device up by key in the directory now in force and brings over this one property,
    // including its absence: if the property has gone there, it is erased here. When the device
    // itself has gone, the call fails and the old value stays. A device without a key cannot be
    // looked up and counts as refreshed.
    qvsysResult refreshProperty(uint32_t id) override {
        if (qvsysResult r = enter(__func__, hex(id)))
            return r;
        const Lock lock(mutex_);
        const std::wstring* key = device_.key();
        if (key == nullptr)
            return qvsys::kOk;
        // Takes the state's lock while this object's lock is held. The order is object first, then
        // state; code holding the state's lock must not take an object's lock, or two threads
        // could block each other.
        auto directory = currentDirectory();
        const Device* now = findByKey(*directory, key->c_str());
        if (now == nullptr)
            return qvsys::kErrorDeviceNotFound;
        auto it = now->properties.find(id);
        // Set after the look-up, so a fork during the search does not make the child discard
        // properties that were still whole.
        const standin::Changes::Mark mark(changes_, 1);
        if (it != now->properties.end())
            device_.properties[id] = it->second;
        else
            device_.properties.erase(id);
        return qvsys::kOk;
    }

private:
    template <class Out, class Take>
    qvsysResult read(const char* operation, uint32_t id, Out* out, Take take) {
        if (qvsysResult r = enter(operation, hex(id)))
            return r;
        if (out == nullptr)
            return qvsys::kErrorInvalidArgument;
        const Lock lock(mutex_);
        auto it = device_.properties.find(id);
        if (it == device_.properties.end())
            return qvsys::kErrorPropertyMissing;
        // Comes before the type check, so the stored code is returned whichever type the caller
        // asks for.
        if (const auto* failure = std::get_if<Failure>(&it->second))
            return failure->code;
        return take(it->second) ? qvsys::kOk : qvsys::kErrorTypeMismatch;
    }

    // In a forked child: properties a vanished holder was refreshing are all
    // read anew from the directory (none when its device left it).
    static void adopt(void* owner, bool heldAtFork) noexcept {
        auto& self = *static_cast<DeviceItem*>(owner);
        // Properties that nobody was changing at the fork are kept as they are, even if the
        // directory has moved on since.
        if (!heldAtFork || self.changes_.takeLeft() == 0)
            return;
        standin::setAsideAndRemake(self.device_.properties);
        if (self.key_.empty())
            return;
        const auto directory = currentDirectory();
        if (const Device* now = findByKey(*directory, self.key_.c_str()))
            self.device_.properties = now->properties;
    }

    // A constant copy outside the part that changes: after an interrupted refresh the map cannot
    // be relied on to find the key, and adopt needs it for the look-up.
    const std::wstring key_;
    qvsupport::ForkAwareMutex mutex_{&adopt, this};
    standin::Changes changes_;
    Device device_;
};

class Enumerator final : public Object<iDeviceEnumerator> {
public:
    explicit Enumerator(std::vector<Device> devices) : devices_(std::move(devices)) {}

    // With three devices, calls for two at a time deliver 2 with result 0, then 1 with result 1,
    // then 0 with result 1. Asking for 0 succeeds with 0 delivered. Slots beyond the delivered
    // number are not written, and the caller releases each device it receives.
    qvsysResult next(uint32_t count, iDevice** items, uint32_t* fetched) override {
        if (qvsysResult r = enter(__func__, std::to_string(count)))
            return r;
        if (items == nullptr || fetched == nullptr)
            return qvsys::kErrorInvalidArgument;
        const Lock lock(mutex_);
        uint32_t delivered = 0;
        while (delivered < count && position_ < devices_.size())
            items[delivered++] = new DeviceItem(devices_[position_++]);
        *fetched = delivered;
        return delivered == count ? qvsys::kOk : qvsys::kNothingFound;
    }

private:
    // Only the position changes, in one store.
    qvsupport::ForkAwareMutex mutex_;
    // Copies made at the search, so the result does not change when the directory is replaced
    // during the enumeration.
    const std::vector<Device> devices_;
    size_t position_ = 0;
};

class SelfTestCalibration final : public Object<iSelfTestCalibration> {
public:
    // Answers with the result the directory lists for the device; the mode appears in the log but
    // does not affect it.
    qvsysResult selfTest(const wchar_t* deviceKey, int32_t mode) override {
        if (qvsysResult r = enter(__func__, toUtf8(deviceKey) + ", " + std::to_string(mode)))
            return r;
        if (deviceKey == nullptr)
            return qvsys::kErrorInvalidArgument;
        auto directory = currentDirectory();
        const Device* device = findByKey(*directory, deviceKey);
        return device != nullptr ? device->selfTest : qvsys::kErrorDeviceNotFound;
    }
    // Succeeds whenever the device exists. A failed calibration is told by the text, not by the
    // result, so callers must read the answer as well.
    qvsysResult selfCalibrate(const wchar_t* deviceKey, wchar_t** answer) override {
        if (qvsysResult r = enter(__func__, toUtf8(deviceKey)))
            return r;
        if (deviceKey == nullptr || answer == nullptr)
            return qvsys::kErrorInvalidArgument;
        auto directory = currentDirectory();
        const Device* device = findByKey(*directory, deviceKey);
        if (device == nullptr)
            return qvsys::kErrorDeviceNotFound;
        *answer = newCountedString(device->selfCalibration);
        return qvsys::kOk;
    }
};

class Framework final : public Object<iFramework> {
public:
    qvsysResult queryInterface(const qvsysInterfaceId& id, void** object) override {
        if (qvsysResult r = enter(__func__, ""))
            return r;
        if (object == nullptr)
            return qvsys::kErrorInvalidArgument;
        *object = nullptr;
        // Compares the identifier by its 16 bytes. The object handed out has its own reference
        // count and does not keep the framework alive, nor the reverse.
        if (std::memcmp(id.bytes, qvsys::kSelfTestCalibrationInterfaceId.bytes, 16) != 0)
            return qvsys::kErrorNoInterface;
        *object = static_cast<iSelfTestCalibration*>(new SelfTestCalibration);
        return qvsys::kOk;
    }

    // The path and the mode go to the log and do not narrow the search; the filter alone decides.
    // Matching devices are copied into the enumerator, and when there are none the output stays
    // null with result 1.
    qvsysResult findHardware(const wchar_t* expertPath, int32_t mode, iFilter* filter,
                             iDeviceEnumerator** result) override {
        if (qvsysResult r = enter(__func__, toUtf8(expertPath) + ", " + std::to_string(mode)))
            return r;
        if (result == nullptr)
            return qvsys::kErrorInvalidArgument;
        *result = nullptr;
        auto directory = currentDirectory();
        std::vector<Device> found;
        for (const Device& device : *directory)
            if (filter == nullptr || static_cast<Filter*>(filter)->matches(device))
                found.push_back(device);
        if (found.empty())
            return qvsys::kNothingFound;
        *result = new Enumerator(std::move(found));
        return qvsys::kOk;
    }

    qvsysResult createFilter(iFilter** filter) override {
        if (qvsysResult r = enter(__func__, ""))
            return r;
        if (filter == nullptr)
            return qvsys::kErrorInvalidArgument;
        *filter = new Filter;
        return qvsys::kOk;
    }

    // The output is nulled once the arguments are accepted, so an unknown key leaves null there.
    // The device handed out is a copy, independent of the directory it came from.
    qvsysResult getDeviceByKey(const wchar_t* key, iDevice** device) override {
        if (qvsysResult r = enter(__func__, toUtf8(key)))
            return r;
        if (key == nullptr || device == nullptr)
            return qvsys::kErrorInvalidArgument;
        *device = nullptr;
        auto directory = currentDirectory();
        const Device* found = findByKey(*directory, key);
        if (found == nullptr)
            return qvsys::kErrorDeviceNotFound;
        *device = new DeviceItem(*found);
        return qvsys::kOk;
    }
};

// Directory parsing ----------------------------------------------------------------

bool parseValue(const rapidjson::Value& json, Value& out) {
    // Integers are tested before numbers in general, because IsNumber is true for them too: 25 is
    // kept as an integer and 25.5 as a real.
    if (json.IsInt64()) {
        out = json.GetInt64();
    } else if (json.IsUint64()) {
        out = static_cast<int64_t>(json.GetUint64());
    } else if (json.IsNumber()) {
        out = json.GetDouble();
    } else if (json.IsString()) {
        out = fromUtf8(json.GetString(), json.GetStringLength());
    } else if (json.IsObject() && json.MemberCount() == 1) {
        const auto& member = *json.MemberBegin();
        const std::string kind = member.name.GetString();
        const rapidjson::Value& v = member.value;
        if (kind == "real" && v.IsNumber()) {
            // Stores a real even for a whole number: {"real": 25} can be read with
            // getPropertyReal64, while an integer read reports a type mismatch.
            out = v.GetDouble();
        } else if (kind == "error" && v.IsInt64()) {
            // Reads 64 bits and keeps 32, so a code may be written as its unsigned number:
            // 2147746673, which is 0x80040371, becomes the negative result kErrorPropertyMissing.
            out = Failure{static_cast<qvsysResult>(v.GetInt64())};
        } else if (kind == "bytes" && v.IsArray() && v.Size() == 16) {
            Bytes16 b{};
            for (rapidjson::SizeType i = 0; i < 16; ++i) {
                if (!v[i].IsUint() || v[i].GetUint() > 255)
                    return false;
                b.bytes[i] = static_cast<uint8_t>(v[i].GetUint());
            }
            out = b;
        } else if (kind == "date" && v.IsArray() && v.Size() <= 6) {
            // Fields not given stay 0: [2020, 3, 4] becomes 4 March 2020, 0:00:00. The values are
            // not checked against the calendar.
            int32_t fields[6] = {};
            for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
                if (!v[i].IsInt())
                    return false;
                fields[i] = v[i].GetInt();
            }
            out = qvsysTimestamp{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
        } else {
            return false;
        }
    } else {
        return false;
    }
    return true;
}

// Strict, so that a misspelt member in a test fails instead of being ignored. On failure out may
// already hold some devices, and the caller must discard it.
bool parseDirectory(const char* text, Directory& out) {
    rapidjson::Document doc;
    doc.Parse(text);
    if (doc.HasParseError() || !doc.IsObject())
        return false;
    const auto devices = doc.FindMember("devices");
    // An object without "devices" is a valid, empty directory. The check must precede any use of
    // the iterator, which then points past the last member.
    if (!doc.HasMember("devices"))
        return true;
    if (!devices->value.IsArray())
        return false;
    for (const auto& entry : devices->value.GetArray()) {
        if (!entry.IsObject())
            return false;
        Device device;
        for (const auto& member : entry.GetObject()) {
            const std::string name = member.name.GetString();
            if (name == "properties" && member.value.IsObject()) {
                for (const auto& property : member.value.GetObject()) {
                    char* end = nullptr;
                    // Base 16 accepts the digits with or without 0x, so "0x1024000" and "1024000"
                    // name the same property. Below, end equal to the start means no digits were
                    // read, and a character left at end means trailing text; both are refused.
                    const unsigned long id = std::strtoul(property.name.GetString(), &end, 16);
                    Value value;
                    if (end == property.name.GetString() || *end != '\0' || !parseValue(property.value, value))
                        return false;
                    // A property given twice keeps its last value.
                    device.properties[static_cast<uint32_t>(id)] = value;
                }
            } else if (name == "selfTest" && member.value.IsInt()) {
                device.selfTest = member.value.GetInt();
            } else if (name == "selfCalibration" && member.value.IsString()) {
                device.selfCalibration = fromUtf8(member.value.GetString(), member.value.GetStringLength());
            } else {
                return false;
            }
        }
        out.push_back(std::move(device));
    }
    return true;
}

} // namespace

#define QVSYSAPI_EXPORT extern "C" __attribute__((visibility("default")))

QVSYSAPI_EXPORT qvsysResult qvsysInstantiateFramework3(uint32_t versionMajor, uint32_t versionMinor,
                                                       uint32_t flavour, const wchar_t* target,
                                                       qvsys::iFramework** framework) {
    // Logged, and its injection taken, before the wait: a test can see from the log that the call
    // has arrived while it is held, and an injection set during the hold no longer affects this
    // call.
    const qvsysResult injected =
        enter(__func__, std::to_string(versionMajor) + ", " + std::to_string(versionMinor) + ", " +
                            std::to_string(flavour) + ", " + toUtf8(target));
    {
        State& s = state();
        Lock lock(s.mutex);
        // The wait gives up the lock while it sleeps, so other calls go on and the hold can be
        // released. The condition is checked again after each wake-up, since notifications are
        // also sent when a hold is set.
        s.instantiationReleased.wait(lock, [&] { return !s.holdInstantiation; });
    }
    // Nulled ahead of both failure returns, so neither an injected nor an argument error leaves a
    // stale pointer with the caller.
    if (framework != nullptr)
        *framework = nullptr;
    if (injected != 0)
        return injected;
    if (framework == nullptr || target == nullptr || versionMajor != 1 || versionMinor != 0 ||
        (flavour != 1 && flavour != 2))
        return qvsys::kErrorInvalidArgument;
    *framework = new Framework;
    return qvsys::kOk;
}

QVSYSAPI_EXPORT int32_t qvsysapi_standin_setDirectory(const char* json) {
    auto directory = std::make_shared<Directory>();
    // Parses into a new directory without the lock and swaps it in whole, so a text that fails
    // halfway changes nothing and other calls do not wait for the parser.
    if (json != nullptr && !parseDirectory(json, *directory))
        return -1;
    State& s = state();
    const Lock lock(s.mutex);
    s.directory.replace(std::move(directory));
    return 0;
}

QVSYSAPI_EXPORT void qvsysapi_standin_reset(void) {
    State& s = state();
    const Lock lock(s.mutex);
    s.directory.replace(std::make_shared<Directory>());
    {
        // One mark covers both containers, so a child forked between the two clears remakes both.
        const standin::Changes::Mark mark(s.changes, kLog | kInjections);
        s.injections.clear();
        s.log.clear();
    }
    s.holdInstantiation = false;
    // Wakes the calls waiting in qvsysInstantiateFramework3; without it they would sleep on
    // although the hold is gone.
    s.instantiationReleased.notify_all();
}

QVSYSAPI_EXPORT void qvsysapi_standin_inject(const char* operation, int32_t code, int32_t skip,
                                             int32_t times) {
    if (operation == nullptr)
        return;
    State& s = state();
    const Lock lock(s.mutex);
    const standin::Changes::Mark mark(s.changes, kInjections);
    // Replaces an earlier injection for the same operation. The name must equal the method's name
    // as logged, such as "findHardware". With skip 1 and times 2, the first call passes, the
    // second and third fail and the fourth passes.
    s.injections[operation] = standin::Injection{code, skip, times};
}

QVSYSAPI_EXPORT size_t qvsysapi_standin_logSize(void) {
    State& s = state();
    const Lock lock(s.mutex);
    return s.log.size();
}

// Null for an index the log does not have. The text is not copied, so the caller must not free it.
QVSYSAPI_EXPORT const char* qvsysapi_standin_logLine(size_t index) {
    State& s = state();
    const Lock lock(s.mutex);
    const std::string* line = s.log.line(index);
    return line != nullptr ? line->c_str() : nullptr;
}

QVSYSAPI_EXPORT void qvsysapi_standin_clearLog(void) {
    State& s = state();
    const Lock lock(s.mutex);
    const standin::Changes::Mark mark(s.changes, kLog);
    s.log.clear();
}

// Needs no lock, as the counter is atomic. A count above 0 after a test has released its objects
// points to a reference that was not given back.
QVSYSAPI_EXPORT int32_t qvsysapi_standin_liveObjects(void) { return g_liveObjects.load(); }

QVSYSAPI_EXPORT void qvsysapi_standin_holdInstantiation(int32_t hold) {
    State& s = state();
    const Lock lock(s.mutex);
    s.holdInstantiation = hold != 0;
    s.instantiationReleased.notify_all();
}
