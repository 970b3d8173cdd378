// Attributes of the IVI engine stand-in: registration, typed set, check and
// get with callbacks, range checking, coercion and caching, set-by-user marks,
// flags, enumeration, reset and invalidation.
#include "Attributes.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "CallLog.h"
#include "RangeTables.h"
#include "RepCaps.h"

namespace ivistandin {

// Builds the attribute completely before the session can see it, then files it twice: the map owns
// it for lookup by id, and the order list keeps registration order for Ivi_GetNthAttribute.
// Nothing here looks for an id already in use: a second insert would replace the object in the map
// and list its id twice, so addAttribute asks find() first.
Attribute& insertAttribute(Session& session, ViAttr id, const std::string& name,
                           const Value& defaultValue, IviAttrFlags flags,
                           const std::string& repCap) {
    auto attribute = std::make_unique<Attribute>();
    attribute->id = id;
    attribute->name = name;
    attribute->flags = flags;
    attribute->repCap = repCap;
    attribute->defaultValue = defaultValue;
    attribute->whole.value = defaultValue;
    // Taken before the move below, which leaves the unique_ptr empty. The object stays where it is
    // on the heap, so the returned reference remains good while the session keeps the attribute.
    Attribute& added = *attribute;
    if (!repCap.empty())
        if (const RepCap* table = session.findRepCap(repCap))
            added.addInstances(table->names);
    // One mark covers both stores, so the map and the order list change together.
    const auto mark = session.changing();
    session.attributes[id] = std::move(attribute);
    session.order.push_back(id);
    return added;
}

// Registers the standard attributes a session starts with. All are session-wide, since no repeated
// capability is passed, and their order in the table is the order enumeration reports.
void addInherentAttributes(Session& session, const std::string& prefix, bool rangeCheck,
                           bool queryInstrStatus, bool cache, bool simulate, bool recordCoercions,
                           bool interchangeCheck, const std::string& driverSetup) {
    auto boolean = [](bool on) { return Value(on ? VI_TRUE : VI_FALSE); };
    const Value none = std::string();
    // The ViInt32 is spelled out because the alternative a Value holds decides its type: typed
    // access later does std::get with exactly that type.
    const Value zero = ViInt32(0);
    struct Inherent {
        ViAttr id;
        const char* name;
        Value value;
        IviAttrFlags flags;
    };
    // Flags 0 leave an attribute open to the user. IVI_VAL_NOT_USER_WRITABLE refuses only sets
    // that carry IVI_VAL_DIRECT_USER_CALL, so a set without that option can still fill in the
    // value. IVI_VAL_NOT_WRITABLE refuses every typed set; it marks the three error attributes,
    // whose zero or empty text here only fixes their type, because getValue answers them from the
    // error information.
    const Inherent inherent[] = {
        {IVI_ATTR_RANGE_CHECK, "IVI_ATTR_RANGE_CHECK", boolean(rangeCheck), 0},
        {IVI_ATTR_QUERY_INSTRUMENT_STATUS, "IVI_ATTR_QUERY_INSTRUMENT_STATUS",
         boolean(queryInstrStatus), 0},
        {IVI_ATTR_CACHE, "IVI_ATTR_CACHE", boolean(cache), 0},
        {IVI_ATTR_SIMULATE, "IVI_ATTR_SIMULATE", boolean(simulate), 0},
        {IVI_ATTR_RECORD_COERCIONS, "IVI_ATTR_RECORD_COERCIONS", boolean(recordCoercions), 0},
        {IVI_ATTR_DRIVER_SETUP, "IVI_ATTR_DRIVER_SETUP", Value(driverSetup),
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_INTERCHANGE_CHECK, "IVI_ATTR_INTERCHANGE_CHECK", boolean(interchangeCheck), 0},
        {IVI_ATTR_PRIMARY_ERROR, "IVI_ATTR_PRIMARY_ERROR", zero, IVI_VAL_NOT_WRITABLE},
        {IVI_ATTR_SECONDARY_ERROR, "IVI_ATTR_SECONDARY_ERROR", zero, IVI_VAL_NOT_WRITABLE},
        {IVI_ATTR_ERROR_ELABORATION, "IVI_ATTR_ERROR_ELABORATION", none, IVI_VAL_NOT_WRITABLE},
        {IVI_ATTR_CHANNEL_COUNT, "IVI_ATTR_CHANNEL_COUNT", zero, IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SPECIFIC_DRIVER_PREFIX, "IVI_ATTR_SPECIFIC_DRIVER_PREFIX", Value(prefix),
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_RESOURCE_DESCRIPTOR, "IVI_ATTR_RESOURCE_DESCRIPTOR", none,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_LOGICAL_NAME, "IVI_ATTR_LOGICAL_NAME", none, IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS, "IVI_ATTR_SUPPORTED_INSTRUMENT_MODELS", none,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_GROUP_CAPABILITIES, "IVI_ATTR_GROUP_CAPABILITIES", none,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_MAJOR_VERSION", zero,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SPECIFIC_DRIVER_MINOR_VERSION, "IVI_ATTR_SPECIFIC_DRIVER_MINOR_VERSION", zero,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION, "IVI_ATTR_INSTRUMENT_FIRMWARE_REVISION", none,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_INSTRUMENT_MANUFACTURER, "IVI_ATTR_INSTRUMENT_MANUFACTURER", none,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_INSTRUMENT_MODEL, "IVI_ATTR_INSTRUMENT_MODEL", none, IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SPECIFIC_DRIVER_VENDOR, "IVI_ATTR_SPECIFIC_DRIVER_VENDOR", none,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION, "IVI_ATTR_SPECIFIC_DRIVER_DESCRIPTION", none,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION,
         "IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION", zero, IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION,
         "IVI_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MINOR_VERSION", zero, IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_SPECIFIC_DRIVER_REVISION, "IVI_ATTR_SPECIFIC_DRIVER_REVISION", none,
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_ENGINE_REVISION, "IVI_ATTR_ENGINE_REVISION", Value(std::string("libivi 1.0")),
         IVI_VAL_NOT_USER_WRITABLE},
        {IVI_ATTR_ENGINE_ADDRESS, "IVI_ATTR_ENGINE_ADDRESS", Value(ViAddr(nullptr)),
         IVI_VAL_HIDDEN},
        {IVI_ATTR_ENGINE_BOOLEAN, "IVI_ATTR_ENGINE_BOOLEAN", boolean(false), IVI_VAL_HIDDEN},
    };
    for (const Inherent& a : inherent)
        insertAttribute(session, a.id, a.name, a.value, a.flags);
}

} // namespace ivistandin

using namespace ivistandin;

namespace {

// ---- types ------------------------------------------------------------------------

template <class T> struct Types;
// Ties a stored C++ type to its five callback signatures and its type code, so the templates below
// need only T. Suffix and T are separate parameters because strings use the ViString callbacks but
// are stored as std::string.
#define IVI_TYPES(Suffix, T, Code)                                                                 \
    template <> struct Types<T> {                                                                  \
        using Read = ReadAttr##Suffix##_CallbackPtr;                                               \
        using Write = WriteAttr##Suffix##_CallbackPtr;                                             \
        using Check = CheckAttr##Suffix##_CallbackPtr;                                             \
        using Coerce = CoerceAttr##Suffix##_CallbackPtr;                                           \
        using Compare = CompareAttr##Suffix##_CallbackPtr;                                         \
        static constexpr ViInt32 code = Code;                                                      \
    };
// Each T listed must be a distinct C++ type: two names for one type would specialise Types twice
// and not compile.
IVI_TYPES(ViInt32, ViInt32, IVI_VAL_INT32)
IVI_TYPES(ViInt64, ViInt64, IVI_VAL_INT64)
IVI_TYPES(ViReal64, ViReal64, IVI_VAL_REAL64)
IVI_TYPES(ViString, std::string, IVI_VAL_STRING)
IVI_TYPES(ViBoolean, ViBoolean, IVI_VAL_BOOLEAN)
IVI_TYPES(ViSession, ViSession, IVI_VAL_SESSION)
IVI_TYPES(ViAddr, ViAddr, IVI_VAL_ADDR)
#undef IVI_TYPES

// What a callback receives for a value: strings as C text.
template <class T> auto arg(const T& value) {
    // The branch is chosen at compile time because the return types differ. For a string the
    // result points into the argument, so it is good only while that string lives unchanged.
    if constexpr (std::is_same_v<T, std::string>)
        return value.c_str();
    else
        return value;
}

// Turns a stored untyped pointer back into its real signature. The caller must ask with the
// signature that belongs to both the kind and the attribute's type; prepareAccess compares the
// types before setValue and getValue come here. An unset callback comes back null, which the
// callers test.
template <class Cb> Cb callback(const Attribute& a, CallbackKind kind) {
    return reinterpret_cast<Cb>(a.callbacks[kind]);
}

// Picks out the attributes whose held value is not the answer: getValue takes them from
// errorMirror instead.
bool isErrorMirror(ViAttr id) {
    return id == IVI_ATTR_PRIMARY_ERROR || id == IVI_ATTR_SECONDARY_ERROR ||
           id == IVI_ATTR_ERROR_ELABORATION;
}

// The error-information attributes answer the error information itself.
Value errorMirror(ViSession vi, ViAttr id) {
    // getValue passes session 0 here when it is asked for the error attributes without a session.
    const ErrorInfo info = Engine::get().errorInfo(vi, false);
    if (id == IVI_ATTR_PRIMARY_ERROR)
        return ViInt32(info.primary);
    if (id == IVI_ATTR_SECONDARY_ERROR)
        return ViInt32(info.secondary);
    // Any other id would end up here too, so callers test isErrorMirror first.
    return info.elaboration;
}

// Finds the value kept for one name, creating it from the attribute's default on first use. That
// covers names for which no instance was made at registration. resolve keeps the addresses of
// several results while later ones are still being created, so the container must not move its
// elements on insert.
Instance& instanceOf(Session& session, Attribute& a, const std::string& name) {
    if (auto it = a.instances.find(name); it != a.instances.end())
        return it->second;
    // Taken only on the path that inserts; finding an existing instance changes nothing.
    const auto mark = session.changing();
    return a.instances.try_emplace(name, Instance{a.defaultValue}).first->second;
}

// One value a call works on. It points into the attribute, so it may be used only while the
// session is held and the instance exists.
struct Target {
    std::string name; // passed to callbacks; "" for a session-wide attribute
    Instance* instance;
};

// The instances a channel name reaches: the session-wide value whatever the
// name, one named instance, or all of them for IVI_ALL_CHANNELS. VISIT gets
// each one's name ("" for a session-wide attribute) and instance.
template <class F>
ViStatus forEachTarget(Session& session, Attribute& a, const char* channel, bool allowAll,
                       F&& visit) {
    // Static because visitors receive the name by reference; this gives them one lasting empty
    // string.
    static const std::string sessionWide;
    // The channel argument is not looked at here, so even a null one is accepted for a
    // session-wide attribute.
    if (a.repCap.empty()) {
        visit(sessionWide, a.whole);
        return VI_SUCCESS;
    }
    // A repeated attribute has no value of its own to fall back on, so a null and an empty name
    // are refused alike.
    if (!channel || !*channel)
        return IVI_ERROR_CHANNEL_NAME_REQUIRED;
    // Registration does not insist that the capability exists, so a missing table shows up here,
    // at the first access.
    const RepCap* repCap = session.findRepCap(a.repCap);
    if (!repCap)
        return IVI_ERROR_UNKNOWN_CHANNEL_NAME;
    // Tested before coerceName, so the reserved word is not looked up as an ordinary name.
    if (std::strcmp(channel, IVI_ALL_CHANNELS) == 0) {
        // Reading refuses all channels because it can return only one value.
        if (!allowAll)
            return IVI_ERROR_CHANNEL_NAME_REQUIRED;
        // Visits in the table's order. With no names registered nothing is visited and the call
        // still succeeds.
        for (const std::string& name : repCap->names)
            visit(name, instanceOf(session, a, name));
        return VI_SUCCESS;
    }
    // The instance is keyed by the name coerceName returns, not by the caller's text, so different
    // spellings it maps to one name share one value.
    const std::string* name = coerceName(*repCap, channel);
    if (!name)
        return IVI_ERROR_UNKNOWN_CHANNEL_NAME;
    visit(*name, instanceOf(session, a, *name));
    return VI_SUCCESS;
}

// Collects the targets instead of acting on them, so that a bad name is refused before any
// callback has run. The list is complete before setValue starts on the first target.
ViStatus resolve(Session& session, Attribute& a, const char* channel, bool allowAll,
                 std::vector<Target>& targets) {
    return forEachTarget(session, a, channel, allowAll,
                         [&](const std::string& name, Instance& instance) {
                             targets.push_back({name, &instance});
                         });
}

// What every typed access checks first: the type, the access flags (the
// user flags only for a direct user call), then the instances the channel
// name reaches (IVI_ALL_CHANNELS only for writing).
ViStatus prepareAccess(Session& session, Attribute& a, ViInt32 type, ViInt32 options, bool writing,
                       const char* channel, std::vector<Target>& targets) {
    // This test must come first: later code calls std::get with the requested type, which throws
    // when the value holds another.
    if (a.type() != type)
        return IVI_ERROR_TYPES_DO_NOT_MATCH;
    const IviAttrFlags refused = writing ? IVI_VAL_NOT_WRITABLE : IVI_VAL_NOT_READABLE;
    const IviAttrFlags userRefused =
        writing ? IVI_VAL_NOT_USER_WRITABLE : IVI_VAL_NOT_USER_READABLE;
    // For example IVI_ATTR_CHANNEL_COUNT is IVI_VAL_NOT_USER_WRITABLE: a set with options 0
    // passes, while the same set with IVI_VAL_DIRECT_USER_CALL gets IVI_ERROR_ATTR_NOT_WRITABLE.
    if ((a.flags & refused) || ((options & IVI_VAL_DIRECT_USER_CALL) && (a.flags & userRefused)))
        return writing ? IVI_ERROR_ATTR_NOT_WRITABLE : IVI_ERROR_ATTR_NOT_READABLE;
    // The writing flag doubles as allowAll, so a successful read yields exactly one target.
    return resolve(session, a, channel, writing, targets);
}

// Looks the attribute up in a locked session and runs `body` on it.
template <class F> ViStatus onAttribute(ViSession vi, ViAttr id, F&& body) {
    // The session stays locked for the whole of body, driver callbacks included.
    // Ivi_SetValInStringCallback locks the same session again from inside such a callback, so the
    // lock has to admit its own thread a second time.
    Locked session(vi);
    if (session.status() != VI_SUCCESS)
        return session.status();
    // Reached only with a good status; on a failed lock the session must not be dereferenced.
    Attribute* a = session->find(id);
    if (!a)
        return IVI_ERROR_INVALID_ATTRIBUTE;
    return body(*session, *a);
}

// One exported call about one attribute of a session.
template <class F> ViStatus attributeCall(Call& call, ViSession vi, ViAttr id, F&& body) {
    // For bodies that need only the attribute: the session is dropped from the arguments but is
    // still locked while body runs. The whole lookup happens inside call.run, so its errors pass
    // through there like those of body.
    return call.run(
        [&] { return onAttribute(vi, id, [&](Session&, Attribute& a) { return body(a); }); });
}

// Writes a result through a caller's pointer, which must not be null.
template <class T, class V> ViStatus give(T* out, const V& value) {
    // Tested at the very end of a call, so a bad session or attribute id is reported ahead of a
    // null pointer.
    if (!out)
        return IVI_ERROR_INVALID_PARAMETER;
    *out = value;
    return VI_SUCCESS;
}

// Orders two reals as -1, 0 or 1, treating nearly equal ones as equal. The exact test comes first
// because two equal infinities would give a NaN difference below. A NaN on either side fails every
// comparison and returns 1, so it counts as different.
ViInt32 compareWithPrecision(ViInt32 precision, ViReal64 a, ViReal64 b) {
    if (a == b)
        return 0;
    // Equal within `precision` significant decimal digits (14 when 0).
    const int digits = precision > 0 ? precision : 14;
    // The tolerance scales with the larger magnitude. With precision 3, 1000 and 1000.5 have a
    // tolerance of 1.0005 and a difference of 0.5, so they are equal; 1000 and 1002 have 1.002
    // against 2, so the result is -1. Zero against a finite non-zero value stays different, as the
    // tolerance is then smaller than the value itself.
    const ViReal64 tolerance = std::fmax(std::fabs(a), std::fabs(b)) * std::pow(10.0, -digits);
    if (std::fabs(a - b) <= tolerance)
        return 0;
    return a < b ? -1 : 1;
}

// Decides whether setValue may skip the write callback, so doubt has to come out as different: a
// needless write does less harm than a missing one.
template <class T>
bool sameValue(ViSession vi, const Attribute& a, const std::string& name, const T& next,
               const T& cached) {
    if (auto compare = callback<typename Types<T>::Compare>(a, kCompare)) {
        // Starts as different. A compare callback that fails, or that leaves the result alone,
        // therefore causes a write.
        ViInt32 result = 1;
        return compare(vi, name.c_str(), a.id, arg(next), arg(cached), &result) >= 0 && result == 0;
    }
    // Only reals use the attribute's compare precision; other types must match exactly, strings by
    // their text.
    if constexpr (std::is_same_v<T, ViReal64>)
        return compareWithPrecision(a.comparePrecision, next, cached) == 0;
    else
        return next == cached;
}

// Types whose values convert to the ViReal64 that rangeEntryOf takes. The others get no table test
// and no table coercion.
template <class T> constexpr bool hasRangeTable() {
    return std::is_same_v<T, ViInt32> || std::is_same_v<T, ViInt64> || std::is_same_v<T, ViReal64>;
}

// A check callback replaces the range table test and its status is the answer; the table counts
// only without one. With neither, every value is accepted.
template <class T>
ViStatus checkValue(ViSession vi, const Attribute& a, const std::string& name, const T& value) {
    if (auto check = callback<typename Types<T>::Check>(a, kCheck))
        return check(vi, name.c_str(), a.id, arg(value));
    // Resolved at compile time, since the cast to ViReal64 would not compile for strings or
    // addresses.
    if constexpr (hasRangeTable<T>())
        if (a.rangeTable && rangeEntryOf(*a.rangeTable, static_cast<ViReal64>(value)) < 0)
            return IVI_ERROR_INVALID_VALUE;
    return VI_SUCCESS;
}

// The innermost string callback in progress on this thread; the frames live
// on the callers' stacks (nothing to destroy when the thread ends: a
// program's exit handlers still read attributes).
thread_local StringFrame* tInnermostFrame = nullptr;

// A string callback hands its text over through Ivi_SetValInStringCallback.
template <class F>
ViStatus withStringFrame(ViSession vi, ViAttr id, const std::string& text, F&& body,
                         std::string& delivered) {
    // The frame starts with the text passed in, so a callback that delivers nothing leaves the
    // text as it was. Its link to the previous frame lets string callbacks nest.
    StringFrame frame{vi, id, text, tInnermostFrame};
    tInnermostFrame = &frame;
    const ViStatus status = body();
    // Unlinked before returning, because the frame disappears with this stack level and later
    // deliveries must not find it.
    tInnermostFrame = frame.outer;
    // Handed over whatever the status. The callers decide: coerceValue takes the text only on
    // success, and getValue returns an error before using it.
    delivered = std::move(frame.text);
    return status;
}

// Replaces the value by the one to be written and held. A coerce callback takes precedence over
// the range table, and on failure the value is left untouched.
template <class T>
ViStatus coerceValue(ViSession vi, const Attribute& a, const std::string& name, T& value) {
    if (auto coerce = callback<typename Types<T>::Coerce>(a, kCoerce)) {
        if constexpr (std::is_same_v<T, std::string>) {
            std::string coerced;
            // Deliveries go into the frame's own copy, so the text the callback was handed does
            // not change under it; value is assigned only after the callback has returned.
            const ViStatus status = withStringFrame(
                vi, a.id, value, [&] { return coerce(vi, name.c_str(), a.id, value.c_str()); },
                coerced);
            if (status >= 0)
                value = coerced;
            return status;
        } else {
            // Filled in beforehand, so a callback that writes no result keeps the caller's value.
            T coerced = value;
            const ViStatus status = coerce(vi, name.c_str(), a.id, value, &coerced);
            if (status >= 0)
                value = coerced;
            return status;
        }
    }
    if constexpr (hasRangeTable<T>()) {
        // Only a table of type IVI_VAL_COERCED changes values; other tables just limit them in
        // checkValue.
        if (a.rangeTable && a.rangeTable->type == IVI_VAL_COERCED) {
            // If 7 falls into an entry whose coercedValue is 10, then 10 is what gets written and
            // cached. A value outside every entry, possible when range checking is off, passes
            // unchanged.
            const ViInt32 entry = rangeEntryOf(*a.rangeTable, static_cast<ViReal64>(value));
            if (entry >= 0)
                value = static_cast<T>(a.rangeTable->rangeValues[entry].coercedValue);
        }
    }
    return VI_SUCCESS;
}

// Set (checkOnly false) or check (true) one typed value.
template <class T>
ViStatus setValue(ViSession vi, const char* channel, ViAttr id, ViInt32 options, const T& value,
                  bool checkOnly) {
    // For each target the order is check, coerce, compare with the cache, write, store. The check
    // sees the value before coercion; the comparison, the write callback and the held value all
    // use the coerced one.
    return onAttribute(vi, id, [&](Session& session, Attribute& a) -> ViStatus {
        std::vector<Target> targets;
        if (const ViStatus status =
                prepareAccess(session, a, Types<T>::code, options, true, channel, targets);
            status < 0)
            return status;
        // An explicit check call tests the value even when the session has range checking switched
        // off.
        const bool rangeChecking = checkOnly || session.flag(IVI_ATTR_RANGE_CHECK);
        // Worked out anew for each call, so changing the session's cache attribute or the
        // attribute's flags takes effect at the next access.
        const bool caching = session.flag(IVI_ATTR_CACHE) && !(a.flags & IVI_VAL_NEVER_CACHE);
        ViStatus warning = VI_SUCCESS;
        // Returns true for an error, which ends the call, and remembers only the first warning. If
        // coerce returns warning 5 and write returns warning 7, the caller gets 5 once all targets
        // are done.
        auto keep = [&](ViStatus status) {
            if (status > 0 && warning == VI_SUCCESS)
                warning = status;
            return status < 0;
        };
        // Targets are finished one by one with no rollback: when the second channel fails, the
        // first has already been written and stored.
        for (const Target& target : targets) {
            T next = value;
            // Any non-zero Boolean is true, stored and passed on as VI_TRUE.
            if constexpr (std::is_same_v<T, ViBoolean>)
                next = value ? VI_TRUE : VI_FALSE;
            if (rangeChecking) {
                const ViStatus status = checkValue(vi, a, target.name, next);
                if (keep(status))
                    return status;
            }
            // A check call ends here for each target, so nothing is coerced, written or stored.
            if (checkOnly)
                continue;
            if (const ViStatus status = coerceValue(vi, a, target.name, next); keep(status))
                return status;
            Instance& instance = *target.instance;
            // The comparison, and with it a compare callback, runs only when the held value counts
            // as cached. Otherwise the write goes ahead even for an equal value.
            const bool unchanged = caching && instance.cacheValid &&
                                   sameValue(vi, a, target.name, next, std::get<T>(instance.value));
            // Without a write callback the value is simply stored.
            if (auto write = callback<typename Types<T>::Write>(a, kWrite); write && !unchanged) {
                const ViStatus status = write(vi, 0, target.name.c_str(), a.id, arg(next));
                if (keep(status)) {
                    // After a failed write the held value may no longer match the instrument, so
                    // the next get has to read and the next set has to write.
                    instance.cacheValid = false;
                    return status;
                }
            }
            // Taken after the callbacks have run, so the mark spans only the stores that belong
            // together.
            const auto mark = session.changing();
            instance.value = next;
            // A value stored while caching is off does not count, so switching the cache on later
            // does not bring an old value back into use.
            instance.cacheValid = caching;
            // Applies also when the write was skipped as unchanged: the mark records that the user
            // set the attribute, not that a write took place.
            if (!(options & IVI_VAL_DONT_MARK_AS_SET_BY_USER))
                instance.setByUser = true;
        }
        return warning;
    });
}

// One exported set or check call.
template <class T>
ViStatus setCall(const char* function, ViSession vi, ViConstString channelName, ViAttr id,
                 ViInt32 optionFlags, const T& value, bool checkOnly) {
    // Serves the types that are passed by value; setString is the counterpart for C text, which
    // needs a null test before it can become a std::string.
    Call call(function, vi, vi, Text{channelName}, id, Flags{optionFlags}, value);
    return call.run([&] { return setValue(vi, channelName, id, optionFlags, value, checkOnly); });
}

// Reads one value, from the error information, the read callback or the held value. The output is
// assigned only on success, so a failed get leaves the caller's variable alone.
template <class T>
ViStatus getValue(ViSession vi, const char* channel, ViAttr id, ViInt32 options, T& out) {
    // Without a session there is nothing to lock and prepareAccess is not reached, so the type is
    // compared here by hand. Other attributes asked for with session 0 go on to the normal lookup.
    if (vi == 0 && isErrorMirror(id)) {
        const Value value = errorMirror(0, id);
        if (typeCode(value) != Types<T>::code)
            return IVI_ERROR_TYPES_DO_NOT_MATCH;
        out = std::get<T>(value);
        return VI_SUCCESS;
    }
    return onAttribute(vi, id, [&](Session& session, Attribute& a) -> ViStatus {
        std::vector<Target> targets;
        if (const ViStatus status =
                prepareAccess(session, a, Types<T>::code, options, false, channel, targets);
            status < 0)
            return status;
        // Placed after prepareAccess, so the channel, flags and type rules hold here too and
        // std::get finds the right alternative.
        if (isErrorMirror(id)) {
            out = std::get<T>(errorMirror(vi, id));
            return VI_SUCCESS;
        }
        // There is one target here, because reading does not accept all channels.
        const std::string& name = targets.front().name;
        Instance& instance = *targets.front().instance;
        const bool caching = session.flag(IVI_ATTR_CACHE) && !(a.flags & IVI_VAL_NEVER_CACHE);
        ViStatus status = VI_SUCCESS;
        auto read = callback<typename Types<T>::Read>(a, kRead);
        // The callback is skipped only when caching is on and the held value counts; with caching
        // off every get calls it.
        if (read && !(caching && instance.cacheValid)) {
            // Starts from the held value, which stays the result if the callback succeeds without
            // supplying another.
            T fresh = std::get<T>(instance.value);
            if constexpr (std::is_same_v<T, std::string>) {
                // A separate copy for the callback to look at: the result arrives in fresh, and
                // the instance itself may change if the callback sets this attribute.
                const std::string held = fresh;
                status = withStringFrame(
                    vi, id, held, [&] { return read(vi, 0, name.c_str(), id, held.c_str()); },
                    fresh);
            } else {
                status = read(vi, 0, name.c_str(), id, &fresh);
            }
            // The held value stops counting after a failed read, so the next get asks the callback
            // again rather than answering from the cache.
            if (status < 0) {
                instance.cacheValid = false;
                return status;
            }
            // A value read leaves nothing half done at a fork: the cache
            // stops counting, one store of the value, then the cache counts
            // it (a child in between reads it again).
            auto& held = std::get<T>(instance.value);
            // Copied out first, since the string path below may move fresh away.
            out = fresh;
            // Can still be set here when caching has been switched off, or when the callback
            // itself stored a value. The fence keeps this store ahead of the change of value that
            // follows.
            if (instance.cacheValid) {
                instance.cacheValid = false;
                std::atomic_thread_fence(std::memory_order_seq_cst);
            }
            if constexpr (std::is_trivially_copyable_v<T>) {
                held = fresh;
            } else {
                // A text no cache keeps is not kept; one the held text has
                // room for is copied in place (no allocation to leave half
                // done); only a longer one replaces the text, marked.
                if (!caching)
                    return status;
                // With room for 30 characters a text of 20 is copied in place, while one of 40
                // takes the marked replacement.
                if (held.capacity() >= fresh.size()) {
                    held.assign(fresh);
                } else {
                    const auto mark = session.changing();
                    held = std::move(fresh);
                }
            }
            // Keeps the new value ahead of the flag that declares it good.
            std::atomic_thread_fence(std::memory_order_release);
            instance.cacheValid = caching;
            return status;
        }
        // Reached when there is no read callback or the cache still counts. Without a callback the
        // held value is the answer even after Ivi_InvalidateAttribute.
        out = std::get<T>(instance.value);
        return status;
    });
}

// Common path of all registration functions. The callbacks arrive untyped, so each exported
// function must pass pointers that match T.
template <class T>
ViStatus addAttribute(ViSession vi, const char* repCap, bool repeated, ViAttr id, const char* name,
                      const T& defaultValue, IviAttrFlags flags, void* read, void* write,
                      IviRangeTablePtr rangeTable = nullptr, ViInt32 comparePrecision = 0) {
    Locked session(vi);
    if (session.status() != VI_SUCCESS)
        return session.status();
    // An empty identifier has to be refused for a repeated attribute, because insertAttribute
    // takes an empty one to mean session-wide.
    if (!name || (repeated && (!repCap || !*repCap)))
        return IVI_ERROR_INVALID_PARAMETER;
    // insertAttribute relies on this test, as it would overwrite an existing entry.
    if (session->find(id))
        return IVI_ERROR_ITEM_ALREADY_EXISTS;
    // Held until the function returns, so that the callbacks and the range table are set under the
    // same mark as the insertion. insertAttribute takes its own mark inside this one, so marks
    // must be able to nest.
    const auto mark = session->changing();
    // The empty literal also keeps a null repCap from being turned into a std::string, which is
    // undefined.
    Attribute& a =
        insertAttribute(*session, id, name, Value(defaultValue), flags, repeated ? repCap : "");
    a.callbacks[kRead] = read;
    a.callbacks[kWrite] = write;
    // Only the pointer is kept, so the table must outlive the attribute, and later edits to it
    // affect checks and coercion at once.
    a.rangeTable = rangeTable;
    a.comparePrecision = comparePrecision;
    return VI_SUCCESS;
}

// Counterpart of callback(). It stores a function pointer as void*, which relies on the platform
// giving both the same representation, as POSIX systems do.
template <class Cb> void* untyped(Cb cb) {
    return reinterpret_cast<void*>(cb);
}

// Shared by all callback setters. A null pointer is accepted and removes the callback, since every
// use tests for null.
template <class T>
ViStatus setCallback(const char* function, ViSession vi, ViAttr id, CallbackKind kind, void* cb) {
    Call call(function, vi, vi, id, Ptr{cb});
    return attributeCall(call, vi, id, [&](Attribute& a) -> ViStatus {
        // Keeps a callback of one type off an attribute of another, where callback() would later
        // cast it to the wrong signature.
        if (a.type() != Types<T>::code)
            return IVI_ERROR_TYPES_DO_NOT_MATCH;
        // The cached value keeps counting, so a new read callback may not run until the attribute
        // is invalidated.
        a.callbacks[kind] = cb;
        return VI_SUCCESS;
    });
}

} // namespace

// ---- exported: registration, set, check, get -----------------------------------------

#define IVI_TYPED_FUNCTIONS(Suffix, T, RangeParams, RangeArgs, RangeLog)                           \
    extern "C" ViStatus Ivi_AddAttribute##Suffix(                                                  \
        ViSession vi, ViAttr attributeId, ViConstString attributeName, T defaultValue,             \
        IviAttrFlags flags, ReadAttr##Suffix##_CallbackPtr readCallback,                           \
        WriteAttr##Suffix##_CallbackPtr writeCallback RangeParams) {                               \
        Call call("Ivi_AddAttribute" #Suffix, vi, vi, attributeId, Text{attributeName},            \
                  defaultValue, Flags{flags}, Ptr{untyped(readCallback)},                          \
                  Ptr{untyped(writeCallback)} RangeLog);                                           \
        return call.run([&] {                                                                      \
            return addAttribute(vi, nullptr, false, attributeId, attributeName, defaultValue,      \
                                flags, untyped(readCallback), untyped(writeCallback) RangeArgs);   \
        });                                                                                        \
    }                                                                                              \
    extern "C" ViStatus Ivi_AddRepeatedAttribute##Suffix(                                          \
        ViSession vi, ViConstString repCapIdentifier, ViAttr attributeId,                          \
        ViConstString attributeName, T defaultValue, IviAttrFlags flags,                           \
        ReadAttr##Suffix##_CallbackPtr readCallback,                                               \
        WriteAttr##Suffix##_CallbackPtr writeCallback RangeParams) {                               \
        Call call("Ivi_AddRepeatedAttribute" #Suffix, vi, vi, Text{repCapIdentifier}, attributeId, \
                  Text{attributeName}, defaultValue, Flags{flags}, Ptr{untyped(readCallback)},     \
                  Ptr{untyped(writeCallback)} RangeLog);                                           \
        return call.run([&] {                                                                      \
            return addAttribute(vi, repCapIdentifier, true, attributeId, attributeName,            \
                                defaultValue, flags, untyped(readCallback),                        \
                                untyped(writeCallback) RangeArgs);                                 \
        });                                                                                        \
    }                                                                                              \
    extern "C" ViStatus Ivi_SetAttribute##Suffix(ViSession vi, ViConstString channelName,          \
                                                 ViAttr attributeId, ViInt32 optionFlags,          \
                                                 T value) {                                        \
        return setCall("Ivi_SetAttribute" #Suffix, vi, channelName, attributeId, optionFlags,      \
                       value, false);                                                              \
    }                                                                                              \
    extern "C" ViStatus Ivi_CheckAttribute##Suffix(ViSession vi, ViConstString channelName,        \
                                                   ViAttr attributeId, ViInt32 optionFlags,        \
                                                   T value) {                                      \
        return setCall("Ivi_CheckAttribute" #Suffix, vi, channelName, attributeId, optionFlags,    \
                       value, true);                                                               \
    }                                                                                              \
    extern "C" ViStatus Ivi_GetAttribute##Suffix(ViSession vi, ViConstString channelName,          \
                                                 ViAttr attributeId, ViInt32 optionFlags,          \
                                                 T* value) {                                       \
        Call call("Ivi_GetAttribute" #Suffix, vi, vi, Text{channelName}, attributeId,              \
                  Flags{optionFlags}, Out{value});                                                 \
        return call.run([&]() -> ViStatus {                                                        \
            if (!value)                                                                            \
                return IVI_ERROR_INVALID_PARAMETER;                                                \
            return getValue(vi, channelName, attributeId, optionFlags, *value);                    \
        });                                                                                        \
    }

// A bare comma inside a macro argument would split it in two. Spelled as a macro it is expanded
// only after the arguments are separated, so one argument can carry several parameters, or with
// IVI_NO_RANGE none at all.
#define IVI_COMMA ,
#define IVI_NO_RANGE

// Only the numeric types take a range table, and only ViReal64 a compare precision. Strings are
// written out further down because their C parameter type differs from the stored one.
IVI_TYPED_FUNCTIONS(ViInt32, ViInt32, IVI_COMMA IviRangeTablePtr rangeTable, IVI_COMMA rangeTable,
                    IVI_COMMA Ptr{rangeTable})
IVI_TYPED_FUNCTIONS(ViInt64, ViInt64, IVI_COMMA IviRangeTablePtr rangeTable, IVI_COMMA rangeTable,
                    IVI_COMMA Ptr{rangeTable})
IVI_TYPED_FUNCTIONS(ViReal64, ViReal64,
                    IVI_COMMA IviRangeTablePtr rangeTable IVI_COMMA ViInt32 comparePrecision,
                    IVI_COMMA rangeTable IVI_COMMA comparePrecision,
                    IVI_COMMA Ptr{rangeTable} IVI_COMMA comparePrecision)
IVI_TYPED_FUNCTIONS(ViBoolean, ViBoolean, IVI_NO_RANGE, IVI_NO_RANGE, IVI_NO_RANGE)
IVI_TYPED_FUNCTIONS(ViSession, ViSession, IVI_NO_RANGE, IVI_NO_RANGE, IVI_NO_RANGE)
IVI_TYPED_FUNCTIONS(ViAddr, ViAddr, IVI_NO_RANGE, IVI_NO_RANGE, IVI_NO_RANGE)
#undef IVI_TYPED_FUNCTIONS

// Strings take and give C text.
namespace {

// Takes the caller's Call so that the exported function's own name and arguments are what it was
// built with. A null default becomes empty text.
ViStatus addString(Call& call, ViSession vi, ViConstString repCap, bool repeated, ViAttr id,
                   ViConstString name, ViConstString defaultValue, IviAttrFlags flags,
                   ReadAttrViString_CallbackPtr read, WriteAttrViString_CallbackPtr write) {
    return call.run([&] {
        return addAttribute(vi, repCap, repeated, id, name,
                            std::string(defaultValue ? defaultValue : ""), flags, untyped(read),
                            untyped(write));
    });
}

ViStatus setString(const char* function, ViSession vi, ViConstString channelName, ViAttr id,
                   ViInt32 optionFlags, ViConstString value, bool checkOnly) {
    Call call(function, vi, vi, Text{channelName}, id, Flags{optionFlags}, Text{value});
    return call.run([&]() -> ViStatus {
        // Tested before the std::string is built, which is undefined for null. It also precedes
        // the session lookup, so a null value is reported even when the session is bad.
        if (!value)
            return IVI_ERROR_INVALID_PARAMETER;
        return setValue(vi, channelName, id, optionFlags, std::string(value), checkOnly);
    });
}

} // namespace

extern "C" ViStatus Ivi_AddAttributeViString(ViSession vi, ViAttr attributeId,
                                             ViConstString attributeName,
                                             ViConstString defaultValue, IviAttrFlags flags,
                                             ReadAttrViString_CallbackPtr readCallback,
                                             WriteAttrViString_CallbackPtr writeCallback) {
    Call call("Ivi_AddAttributeViString", vi, vi, attributeId, Text{attributeName},
              Text{defaultValue}, Flags{flags}, Ptr{untyped(readCallback)},
              Ptr{untyped(writeCallback)});
    return addString(call, vi, nullptr, false, attributeId, attributeName, defaultValue, flags,
                     readCallback, writeCallback);
}

extern "C" ViStatus Ivi_AddRepeatedAttributeViString(ViSession vi, ViConstString repCapIdentifier,
                                                     ViAttr attributeId,
                                                     ViConstString attributeName,
                                                     ViConstString defaultValue, IviAttrFlags flags,
                                                     ReadAttrViString_CallbackPtr readCallback,
                                                     WriteAttrViString_CallbackPtr writeCallback) {
    Call call("Ivi_AddRepeatedAttributeViString", vi, vi, Text{repCapIdentifier}, attributeId,
              Text{attributeName}, Text{defaultValue}, Flags{flags}, Ptr{untyped(readCallback)},
              Ptr{untyped(writeCallback)});
    // Passing true makes addAttribute insist on a non-empty identifier; the session-wide variant
    // above passes null and false.
    return addString(call, vi, repCapIdentifier, true, attributeId, attributeName, defaultValue,
                     flags, readCallback, writeCallback);
}

extern "C" ViStatus Ivi_SetAttributeViString(ViSession vi, ViConstString channelName,
                                             ViAttr attributeId, ViInt32 optionFlags,
                                             ViConstString value) {
    return setString("Ivi_SetAttributeViString", vi, channelName, attributeId, optionFlags, value,
                     false);
}

extern "C" ViStatus Ivi_CheckAttributeViString(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId, ViInt32 optionFlags,
                                               ViConstString value) {
    return setString("Ivi_CheckAttributeViString", vi, channelName, attributeId, optionFlags, value,
                     true);
}

extern "C" ViStatus Ivi_GetAttributeViString(ViSession vi, ViConstString channelName,
                                             ViAttr attributeId, ViInt32 optionFlags,
                                             ViInt32 bufSize, ViChar value[]) {
    Call call("Ivi_GetAttributeViString", vi, vi, Text{channelName}, attributeId,
              Flags{optionFlags}, bufSize, Out{value});
    return call.run([&]() -> ViStatus {
        // A null buffer is let through only with size 0.
        if (bufSize != 0 && !value)
            return IVI_ERROR_INVALID_PARAMETER;
        std::string text;
        // Read in full into a local first, so a failed read leaves the caller's buffer untouched.
        const ViStatus status = getValue(vi, channelName, attributeId, optionFlags, text);
        if (status < 0)
            return status;
        const ViStatus size = copyOut(text, bufSize, value);
        // The outcome of copying takes precedence: a warning from the read is returned only when
        // copyOut reports plain success.
        return size != VI_SUCCESS ? size : status;
    });
}

extern "C" ViStatus Ivi_SetValInStringCallback(ViSession vi, ViAttr attributeId,
                                               ViConstString value) {
    Call call("Ivi_SetValInStringCallback", vi, vi, attributeId, Text{value});
    return call.run([&]() -> ViStatus {
        // Usually called from inside a read or coerce callback, while getValue or setValue further
        // up the same thread already holds this session.
        Locked session(vi);
        if (session.status() != VI_SUCCESS)
            return session.status();
        if (!value)
            return IVI_ERROR_INVALID_PARAMETER;
        // Searches from the innermost callback outwards. If the read callback of one attribute
        // reads a second one, a delivery for the first still finds its frame behind the second's.
        // The list belongs to the thread, so a callback has to deliver from the thread it was
        // called on.
        for (StringFrame* frame = tInnermostFrame; frame != nullptr; frame = frame->outer) {
            if (frame->vi == vi && frame->id == attributeId) {
                // Copies the text, so the callback may reuse its buffer; after several deliveries
                // the last one counts.
                frame->text = value;
                return VI_SUCCESS;
            }
        }
        // Only a string read or coerce callback of that attribute may deliver.
        return IVI_ERROR_INVALID_PARAMETER;
    });
}

// ---- exported: callbacks -------------------------------------------------------------

#define IVI_CALLBACK_SETTER(Kind, Suffix, T, kind)                                                 \
    extern "C" ViStatus Ivi_SetAttr##Kind##Callback##Suffix(ViSession vi, ViAttr attributeId,      \
                                                            Kind##Attr##Suffix##_CallbackPtr cb) { \
        return setCallback<T>("Ivi_SetAttr" #Kind "Callback" #Suffix, vi, attributeId, kind,       \
                              untyped(cb));                                                        \
    }
// One use makes the five setters of a type, each with its kind fixed, so the pointer's signature
// and its slot cannot be mixed up by the caller.
#define IVI_CALLBACK_SETTERS(Suffix, T)                                                            \
    IVI_CALLBACK_SETTER(Read, Suffix, T, kRead)                                                    \
    IVI_CALLBACK_SETTER(Write, Suffix, T, kWrite)                                                  \
    IVI_CALLBACK_SETTER(Check, Suffix, T, kCheck)                                                  \
    IVI_CALLBACK_SETTER(Coerce, Suffix, T, kCoerce)                                                \
    IVI_CALLBACK_SETTER(Compare, Suffix, T, kCompare)
// The types here have to match those given to IVI_TYPES, since setCallback uses Types for the type
// code.
IVI_CALLBACK_SETTERS(ViInt32, ViInt32)
IVI_CALLBACK_SETTERS(ViInt64, ViInt64)
IVI_CALLBACK_SETTERS(ViReal64, ViReal64)
IVI_CALLBACK_SETTERS(ViString, std::string)
IVI_CALLBACK_SETTERS(ViBoolean, ViBoolean)
IVI_CALLBACK_SETTERS(ViSession, ViSession)
IVI_CALLBACK_SETTERS(ViAddr, ViAddr)
#undef IVI_CALLBACK_SETTERS
#undef IVI_CALLBACK_SETTER

extern "C" ViStatus Ivi_GetAttrCallback(ViSession vi, ViAttr attributeId, ViInt32 callbackType,
                                        ViInt32 callbackKind, ViAddr* cb) {
    Call call("Ivi_GetAttrCallback", vi, vi, attributeId, callbackType, callbackKind, Out{cb});
    return attributeCall(call, vi, attributeId, [&](Attribute& a) -> ViStatus {
        // The caller has to name the type, because the pointer comes back without one and must be
        // cast to the matching signature.
        if (callbackType != a.type())
            return IVI_ERROR_TYPES_DO_NOT_MATCH;
        // Guards the array index below, which is the distance from the first kind.
        if (callbackKind < IVI_VAL_READ_CALLBACK || callbackKind > IVI_VAL_COMPARE_CALLBACK)
            return IVI_ERROR_INVALID_VALUE;
        // IVI_VAL_READ_CALLBACK gives index 0, so the public kinds and CallbackKind must stay in
        // the same order. An unset callback is reported as null with success.
        return give(cb, a.callbacks[callbackKind - IVI_VAL_READ_CALLBACK]);
    });
}

// ---- exported: metadata --------------------------------------------------------------

extern "C" ViStatus Ivi_GetAttributeFlags(ViSession vi, ViAttr attributeId, IviAttrFlags* flags) {
    Call call("Ivi_GetAttributeFlags", vi, vi, attributeId, Out{flags});
    return attributeCall(call, vi, attributeId, [&](Attribute& a) { return give(flags, a.flags); });
}

extern "C" ViStatus Ivi_SetAttributeFlags(ViSession vi, ViAttr attributeId, IviAttrFlags flags) {
    Call call("Ivi_SetAttributeFlags", vi, vi, attributeId, Flags{flags});
    return attributeCall(call, vi, attributeId, [&](Attribute& a) {
        // Replaces the whole set rather than adding to it: to add one flag, get the current flags
        // first. The new flags apply from the next access.
        a.flags = flags;
        return VI_SUCCESS;
    });
}

extern "C" ViStatus Ivi_GetAttributeType(ViSession vi, ViAttr attributeId, ViInt32* attributeType) {
    Call call("Ivi_GetAttributeType", vi, vi, attributeId, Out{attributeType});
    return attributeCall(call, vi, attributeId,
                         [&](Attribute& a) { return give(attributeType, a.type()); });
}

extern "C" ViStatus Ivi_GetAttributeName(ViSession vi, ViAttr attributeId, ViInt32 bufferSize,
                                         ViChar attributeName[]) {
    Call call("Ivi_GetAttributeName", vi, vi, attributeId, bufferSize, Out{attributeName});
    return attributeCall(call, vi, attributeId, [&](Attribute& a) -> ViStatus {
        if (bufferSize != 0 && !attributeName)
            return IVI_ERROR_INVALID_PARAMETER;
        return copyOut(a.name, bufferSize, attributeName);
    });
}

extern "C" ViStatus Ivi_GetAttributeRepCapName(ViSession vi, ViAttr attributeId,
                                               ViConstString* repCapIdentifier) {
    Call call("Ivi_GetAttributeRepCapName", vi, vi, attributeId, Out{repCapIdentifier});
    // "" for a session-wide attribute.
    return attributeCall(call, vi, attributeId, [&](Attribute& a) {
        // Points into the attribute's own string, so the caller must not free it or use it once
        // the attribute is gone.
        return give(repCapIdentifier, static_cast<ViConstString>(a.repCap.c_str()));
    });
}

extern "C" ViStatus Ivi_SetAttrComparePrecision(ViSession vi, ViAttr attributeId,
                                                ViInt32 comparePrecision) {
    Call call("Ivi_SetAttrComparePrecision", vi, vi, attributeId, comparePrecision);
    return attributeCall(call, vi, attributeId, [&](Attribute& a) -> ViStatus {
        // Only reals are compared with a precision, so on other types the setting would have no
        // effect.
        if (a.type() != IVI_VAL_REAL64)
            return IVI_ERROR_TYPES_DO_NOT_MATCH;
        // Stored as given; compareWithPrecision turns zero and negative values into 14 digits when
        // it uses them.
        a.comparePrecision = comparePrecision;
        return VI_SUCCESS;
    });
}

extern "C" ViStatus Ivi_GetAttrComparePrecision(ViSession vi, ViAttr attributeId,
                                                ViInt32* comparePrecision) {
    Call call("Ivi_GetAttrComparePrecision", vi, vi, attributeId, Out{comparePrecision});
    return attributeCall(call, vi, attributeId, [&](Attribute& a) -> ViStatus {
        if (a.type() != IVI_VAL_REAL64)
            return IVI_ERROR_TYPES_DO_NOT_MATCH;
        // Returns the stored number, so an attribute left at the default answers 0 and not the 14
        // digits in effect.
        return give(comparePrecision, a.comparePrecision);
    });
}

extern "C" ViBoolean Ivi_AttributeIsAvailable(ViSession vi, ViAttr attributeId) {
    logCallOf("Ivi_AttributeIsAvailable", vi, attributeId);
    Locked session(vi);
    // The status is tested first, because a session that failed to lock must not be searched. A
    // bad session answers VI_FALSE, the return type having no room for an error.
    return session.status() == VI_SUCCESS && session->find(attributeId) ? VI_TRUE : VI_FALSE;
}

extern "C" ViBoolean Ivi_AttributeWasSetByUser(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId) {
    logCallOf("Ivi_AttributeWasSetByUser", vi, Text{channelName}, attributeId);
    bool set = false;
    // Asked for every attribute a configuration call writes: no list built.
    onAttribute(vi, attributeId, [&](Session& session, Attribute& a) {
        return forEachTarget(session, a, channelName, true,
                             [&](const std::string&, const Instance& instance) {
                                 // True as soon as one reached instance is marked, so asking for
                                 // all channels means any channel. The visit cannot stop early,
                                 // hence the running or.
                                 set = set || instance.setByUser;
                             });
    });
    return set ? VI_TRUE : VI_FALSE;
}

// ---- exported: enumeration -----------------------------------------------------------

extern "C" ViStatus Ivi_GetNumAttributes(ViSession vi, ViInt32* numAttributes) {
    Call call("Ivi_GetNumAttributes", vi, vi, Out{numAttributes});
    return call.run([&]() -> ViStatus {
        Locked session(vi);
        if (session.status() != VI_SUCCESS)
            return session.status();
        if (!numAttributes)
            return IVI_ERROR_INVALID_PARAMETER;
        *numAttributes = static_cast<ViInt32>(session->order.size());
        return VI_SUCCESS;
    });
}

extern "C" ViStatus Ivi_GetNthAttribute(ViSession vi, ViInt32 index, ViAttr* attributeId) {
    Call call("Ivi_GetNthAttribute", vi, vi, index, Out{attributeId});
    return call.run([&]() -> ViStatus {
        Locked session(vi);
        if (session.status() != VI_SUCCESS)
            return session.status();
        if (!attributeId)
            return IVI_ERROR_INVALID_PARAMETER;
        // Indexes count from 1: with 40 attributes, 1 gives the first registered, 40 the last, and
        // 0 and 41 are refused.
        if (index < 1 || index > static_cast<ViInt32>(session->order.size()))
            return IVI_ERROR_INVALID_VALUE;
        *attributeId = session->order[static_cast<std::size_t>(index - 1)];
        return VI_SUCCESS;
    });
}

// ---- exported: reset, invalidation, validation ---------------------------------------

extern "C" ViStatus Ivi_ResetAttribute(ViSession vi, ViConstString channelName,
                                       ViAttr attributeId) {
    Call call("Ivi_ResetAttribute", vi, vi, Text{channelName}, attributeId);
    return call.run([&] {
        return onAttribute(vi, attributeId, [&](Session& session, Attribute& a) -> ViStatus {
            std::vector<Target> targets;
            // Uses resolve and not prepareAccess, so the access flags do not prevent a reset.
            if (const ViStatus status = resolve(session, a, channelName, true, targets); status < 0)
                return status;
            const auto mark = session.changing();
            // Replaces the whole instance, value, cache state and user mark together. No write
            // callback runs, so the instrument keeps its setting until a later set.
            for (const Target& t : targets)
                *t.instance = Instance{a.defaultValue};
            return VI_SUCCESS;
        });
    });
}

extern "C" ViStatus Ivi_InvalidateAttribute(ViSession vi, ViConstString channelName,
                                            ViAttr attributeId) {
    Call call("Ivi_InvalidateAttribute", vi, vi, Text{channelName}, attributeId);
    return call.run([&] {
        return onAttribute(vi, attributeId, [&](Session& session, Attribute& a) -> ViStatus {
            std::vector<Target> targets;
            if (const ViStatus status = resolve(session, a, channelName, true, targets); status < 0)
                return status;
            // The value and the user mark stay; only the cache stops counting. The next get then
            // runs the read callback, and the next set writes even an equal value.
            for (const Target& t : targets)
                t.instance->cacheValid = false;
            return VI_SUCCESS;
        });
    });
}

extern "C" ViStatus Ivi_InvalidateAllAttributes(ViSession vi) {
    Call call("Ivi_InvalidateAllAttributes", vi, vi);
    return call.run([&]() -> ViStatus {
        Locked session(vi);
        if (session.status() != VI_SUCCESS)
            return session.status();
        // Clears both the session-wide value and the named instances without asking which of them
        // an attribute uses. Names with no instance yet need nothing.
        for (auto& entry : session->attributes) {
            entry.second->whole.cacheValid = false;
            for (auto& instance : entry.second->instances)
                instance.second.cacheValid = false;
        }
        return VI_SUCCESS;
    });
}

namespace {

// Validates a name by resolving it and discarding the result. A session-wide attribute accepts any
// name, and IVI_ALL_CHANNELS is accepted for a repeated one. As with any access, resolving can
// create instances that did not exist yet.
ViStatus validateFor(const char* function, ViSession vi, ViConstString name, ViAttr attributeId) {
    Call call(function, vi, vi, Text{name}, attributeId);
    return call.run([&] {
        return onAttribute(vi, attributeId, [&](Session& session, Attribute& a) {
            std::vector<Target> targets;
            return resolve(session, a, name, true, targets);
        });
    });
}

} // namespace

extern "C" ViStatus Ivi_ValidateAttrForChannel(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId) {
    return validateFor("Ivi_ValidateAttrForChannel", vi, channelName, attributeId);
}

// Applies the same test as Ivi_ValidateAttrForChannel; only the function name given to the Call
// differs.
extern "C" ViStatus Ivi_ValidateAttrForRepCapName(ViSession vi, ViConstString repCapName,
                                                  ViAttr attributeId) {
    return validateFor("Ivi_ValidateAttrForRepCapName", vi, repCapName, attributeId);
}
