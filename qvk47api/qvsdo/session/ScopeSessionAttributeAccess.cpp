// Typed attribute access of the scope session.
#include <string>
#include <type_traits>


#include "atat/ReaderWrites.h"
#include "atat/Strategies.h"
#include "qvsdo/attributes/FetchParameterAttributes.h"
#include "qvsdo/session/ScopeSession.h"
#include "qvsdo/session/SessionErrors.h"

namespace qvsdo {

namespace {

using Lock = atat::SessionLock;

/// The read options of the WithOptions getters.
enum ReadOption : int32_t { kReadCoerced = 0, kReadDesired = 1, kReadDefault = 2 };

// Never returns, so the casts below can dereference their pointer right after the null check. The
// error carries the attribute's id and the channel.
[[noreturn]] void raiseWrongAttributeType(iattr::AttributeBaseInterface* attribute,
                                          const char* channel) {
    raiseRuleError(
        kSessionWrongAttributeType,
        QVSDO_RULE_SITE(kScopeSessionSource, kWrongAttributeTypeLine, kSessionWrongAttributeType),
        [&](qverr::ErrorPayload p) {
            return atat::addAttributeUsage(p, attribute->getId(), channel);
        });
}

[[noreturn]] void raiseBadReadOption() {
    raiseRuleError(kRuleBadSelector,
                   QVSDO_RULE_SITE(kScopeSessionSource, kBadReadOptionLine, kRuleBadSelector),
                   [](qverr::ErrorPayload p) { return p; });
}

/// Writes VALUE to BASE when it is a fetch setting of type S, held in WRITES.
template <class S, class T>
bool writeKept(FetchSettingWrites& writes, iattr::AttributeBaseInterface* base, T value) {
    // The cast succeeds only when the attribute is stored as exactly S. A mismatch returns false
    // with nothing written, which lets the caller try the next S.
    auto* typed = dynamic_cast<midt::internal::AttributeWrapper<S>*>(base);
    if (typed == nullptr)
        return false;
    // Made before setValue and alive until the function returns, so the value changes while this
    // write is held.
    const FetchSettingWrites::Write<S> write(writes, *typed);
    typed->setValue(static_cast<S>(value));
    atat::detail::insideReaderWrite("fetch setting");
    return true;
}

} // namespace

// Finds the entry's facet for exactly T and raises instead of returning null, so callers chain
// get() or getDesired() without a check.
template <class T>
iattr::PublicAPIAttributeInterface<T>&
ScopeSession::castToPublicAPIAttribute(atat::AttributeRegistry::Entry& entry, const char* channel) {
    auto* typed = atat::AttributeRegistry::facetOf<iattr::PublicAPIAttributeInterface<T>>(entry);
    if (!typed) {
        raiseWrongAttributeType(entry.attribute, channel);
    }
    return *typed;
}

template <class T>
iattr::DefaultInfoInterface<T>&
ScopeSession::castToDefaultInfo(atat::AttributeRegistry::Entry& entry, const char* channel) {
    // An enumeration offers its default only as the enumeration, so an
    // enumerated attribute refuses a default read as int.
    auto* typed = atat::AttributeRegistry::facetOf<iattr::DefaultInfoInterface<T>>(entry);
    if (!typed) {
        raiseWrongAttributeType(entry.attribute, channel);
    }
    return *typed;
}

template <class T>
void ScopeSession::getAttributeWithOptions(int32_t id, const char* channel, int32_t option,
                                           T* value) {
    // What a read's getter writes (a verify, the fetch rules) is marked there.
    Lock lock(*this, atat::kOnlyReads);
    // The look-up comes first: an unknown attribute is reported whatever the option.
    atat::AttributeRegistry::Entry& entry = registry.getEntry(id, channel);
    // The read lands in a local first: if the look-up, a cast or the getter throws, the caller's
    // value is untouched.
    T result{};
    switch (option) {
    case kReadCoerced:
        result = castToPublicAPIAttribute<T>(entry, channel).get();
        break;
    case kReadDesired:
        result = castToPublicAPIAttribute<T>(entry, channel).getDesired();
        break;
    case kReadDefault:
        result = castToDefaultInfo<T>(entry, channel).readDefault();
        break;
    default:
        // An unknown option such as 3 ends here before any cast, so it is reported even when T
        // does not match the attribute.
        raiseBadReadOption();
    }
    // Swapping hands the string over without copying its characters; the caller's old string dies
    // with result.
    if constexpr (std::is_same_v<T, std::string>) {
        value->swap(result);
    } else {
        *value = result;
    }
}

template <class T> void ScopeSession::getAttribute(int32_t id, const char* channel, T* value) {
    getAttributeWithOptions<T>(id, channel, kReadCoerced, value);
}

// Reads the attribute through its unsigned long facet and stores the result as 64 bits; an
// attribute of another type raises.
void ScopeSession::getAttributeUIntPtr(int32_t id, const char* channel, uint64_t* value) {
    Lock lock(*this, atat::kOnlyReads);
    *value = castToPublicAPIAttribute<unsigned long>(registry.getEntry(id, channel), channel).get();
}

// Takes one of two paths by id. Ordinary attributes are set under the full lock. Fetch settings
// are set under the read-only lock, through writeKept where the stored type allows it and
// otherwise as a marked change.
template <class T> void ScopeSession::setAttribute(int32_t id, const char* channel, T value) {
    if (!isFetchSetting(id)) {
        // The lock belongs to this branch and ends at its return, so the two kinds of lock are
        // never held together here.
        Lock lock(*this);
        registry.getPublicAPIAttributeCached<T>(id, channel).set(std::move(value));
        return;
    }
    // A fetch's own setting: its write runs no strategy, so the value and
    // who wrote it are all it changes.
    Lock lock(*this, atat::kOnlyReads);
    iattr::PublicAPIAttributeInterface<T>& attribute =
        registry.getPublicAPIAttributeCached<T>(id, channel);
    // The untyped base is needed beside the typed facet: it knows the author, and writeKept casts
    // from it.
    iattr::AttributeBaseInterface* base = registry.get(id, channel);
    // Both tests are needed. If the desired value is already 5 but the API did not write it,
    // setting 5 must still go on to record the author.
    if (attribute.getDesired() == value && base->isAuthorApi())
        return;
    bool kept = false;
    // An int may stand for one of three enumerations, tried in turn until one matches. For a
    // FetchRelativeTo setting the first call returns false, the second writes, and the third is
    // not run.
    if constexpr (std::is_same_v<T, long> || std::is_same_v<T, bool>)
        kept = writeKept<T>(fetchSettingWrites, base, value);
    else if constexpr (std::is_same_v<T, int>)
        kept = writeKept<FetchDataType>(fetchSettingWrites, base, value) ||
               writeKept<FetchRelativeTo>(fetchSettingWrites, base, value) ||
               writeKept<FetchRecordMode>(fetchSettingWrites, base, value);
    if (kept)
        return;
    // Reached by the types without a writeKept branch and by attributes no wrapper matched. The
    // lock was taken for reads only, so the write is marked as a change here.
    const Change change(*this);
    attribute.set(std::move(value));
}

// Shared by the read and the write instantiations below, so a type added here gets both.
#define QVSDO_READ_TYPES(X) X(int) X(long) X(double) X(bool)

#define QVSDO_INSTANTIATE_READ(T)                                                                  \
    template iattr::PublicAPIAttributeInterface<T>& ScopeSession::castToPublicAPIAttribute<T>(     \
        atat::AttributeRegistry::Entry&, const char*);                                             \
    template iattr::DefaultInfoInterface<T>& ScopeSession::castToDefaultInfo<T>(                   \
        atat::AttributeRegistry::Entry&, const char*);                                             \
    template void ScopeSession::getAttributeWithOptions<T>(int32_t, const char*, int32_t, T*);     \
    template void ScopeSession::getAttribute<T>(int32_t, const char*, T*);
// The template bodies live in this source file, so other sources can link only to the types
// instantiated here.
QVSDO_READ_TYPES(QVSDO_INSTANTIATE_READ)
#undef QVSDO_INSTANTIATE_READ
template iattr::PublicAPIAttributeInterface<std::string>&
ScopeSession::castToPublicAPIAttribute<std::string>(atat::AttributeRegistry::Entry&, const char*);
template iattr::DefaultInfoInterface<std::string>&
ScopeSession::castToDefaultInfo<std::string>(atat::AttributeRegistry::Entry&, const char*);
// std::string stays outside the shared list: it gets the two casts and the read with options, but
// no plain getAttribute.
template void ScopeSession::getAttributeWithOptions<std::string>(int32_t, const char*, int32_t,
                                                                 std::string*);

#define QVSDO_INSTANTIATE_WRITE(T)                                                                 \
    template void ScopeSession::setAttribute<T>(int32_t, const char*, T);
// Writes cover two types beyond the shared list, std::string and unsigned long.
QVSDO_READ_TYPES(QVSDO_INSTANTIATE_WRITE)
QVSDO_INSTANTIATE_WRITE(std::string)
QVSDO_INSTANTIATE_WRITE(unsigned long)
#undef QVSDO_INSTANTIATE_WRITE
#undef QVSDO_READ_TYPES

} // namespace qvsdo
