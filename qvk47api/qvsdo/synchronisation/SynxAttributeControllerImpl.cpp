/*
 * Carries the synchronisation library's attribute accesses to the session's registry. A call runs
 * its work inside runGuarded, has the alias table turn the library's identifier into a registry
 * identifier, and then goes through the typed read or write helper. Where the resolved target asks
 * for translation, the int32 and string paths convert the value or refuse it; the other paths pass
 * values on as they are. The object keeps no state between calls beyond its two references, and
 * failures inside the guarded bodies end up in the caller's status.
 */
#include "qvsdo/synchronisation/SynxAttributeControllerImpl.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvsdo/synchronisation/SynxErrors.h"

namespace qvsdo {

namespace {

constexpr const char* kSource = "qvsdo/synchronisation/SynxAttributeControllerImpl";

// Stored in place of an empty source. On reading, the source aliases turn it back into "", while
// the timebase source turns it into kOnboardClock.
constexpr const char* kNoSource = "VAL_NO_SOURCE";
// Recognised on reading only: a source alias holding it reads as "", and writing "" stores
// kNoSource.
constexpr const char* kImmediate = "VAL_IMMEDIATE";
constexpr const char* kOnboardClock = "OnboardClock";

// Trigger Type values of the session.
constexpr int32_t kTriggerDigital = 1002;

/// Trigger Type of the session -> the library's trigger kind.
struct TriggerKind {
    int32_t session;
    int32_t library;
};
// Searched from session to library only. Five session kinds share library kind 1, so that
// direction cannot be inverted; 1001 reads as 1 and 1003 as 0.
constexpr TriggerKind kTriggerKinds[] = {
    {1, 1},    {2, 1}, {3, 1}, {4, 1}, {1001, 1}, // edge, width, runt, glitch, hysteresis
    {1002, 2},                                    // digital
    {1003, 0},                                    // window
    {6, 4},                                       // immediate
    {1004, 5},                                    // software
    {5, 6},                                       // video
};

// Must be called inside a runGuarded body, which catches the throw. Since __LINE__ is taken here,
// all callers report the same site.
[[noreturn]] void raiseUnsupported() {
    raiseRuleError(kSynxUnsupportedValue, QVSDO_RULE_SITE(kSource, __LINE__, kSynxUnsupportedValue),
                   [](const qverr::ErrorPayload& p) { return p; });
}

// Expects the library's identifier, not the resolved one. The timebase source is left out because
// it reads an empty source differently.
bool isSourceAlias(int32_t id) {
    return id == kSynxReferenceClockSourceId || id == kSynxStartTriggerSourceId ||
           id == kSynxClockSyncPulseSourceId;
}

} // namespace

// Only binds the references, so registry and table must outlive the controller.
SynxAttributeControllerImpl::SynxAttributeControllerImpl(atat::AttributeRegistry& registry_,
                                                         const AttributeAliasTable& aliasTable_)
    : registry(registry_), aliasTable(aliasTable_) {}

SynxAttributeControllerImpl::~SynxAttributeControllerImpl() = default;

// Takes the resolved identifier. T selects the registry's typed accessor, and exceptions pass
// through to the caller's guard.
template <class T> T SynxAttributeControllerImpl::read(int32_t id, const char* channel) const {
    return registry.getPublicAPIAttribute<T>(id, channel).get();
}

template <class T>
void SynxAttributeControllerImpl::write(int32_t id, const char* channel, T value) const {
    registry.getPublicAPIAttribute<T>(id, channel).set(std::move(value));
}

void SynxAttributeControllerImpl::hasAttribute(const char* channel, int32_t id, bool* result,
                                               qverr_Status* status) {
    bool found = false;
    // A failure leaves found false, so false alone does not prove absence; the caller has to look
    // at the status too.
    runGuarded(status, [&] { found = registry.contains(aliasTable.resolve(id).id, channel); });
    if (result)
        *result = found;
}

void SynxAttributeControllerImpl::setBool(const char* channel, int32_t id, uint8_t value,
                                          qverr_Status* status) {
    // Any nonzero byte is stored as true, so 2 and 1 give the same result.
    runGuarded(status, [&] { write<bool>(aliasTable.resolve(id).id, channel, value != 0); });
}

void SynxAttributeControllerImpl::setDouble(const char* channel, int32_t id, double value,
                                            qverr_Status* status) {
    runGuarded(status, [&] { write<double>(aliasTable.resolve(id).id, channel, value); });
}

void SynxAttributeControllerImpl::setInt32(const char* channel, int32_t id, int32_t value,
                                           qverr_Status* status) {
    runGuarded(status, [&] {
        const AttributeAliasTable::Target target = aliasTable.resolve(id);
        if (!target.translate) {
            write<int>(target.id, channel, value);
            return;
        }
        // Tests the library's identifier, since target.id is already the session's. With 5145,
        // value 2 is stored as 1002; value 1 is refused, having five possible session kinds. The
        // throw comes before the write, so the attribute keeps its value.
        if (id != kSynxTriggerTypeId || value != 2)
            raiseUnsupported();
        write<int>(target.id, channel, kTriggerDigital);
    });
}

void SynxAttributeControllerImpl::setUInt32(const char* channel, int32_t id, uint32_t value,
                                            qverr_Status* status) {
    runGuarded(status, [&] { write<unsigned int>(aliasTable.resolve(id).id, channel, value); });
}

void SynxAttributeControllerImpl::setUInt64(const char* channel, int32_t id, uint64_t value,
                                            qverr_Status* status) {
    // The registry type is unsigned long, which holds a full uint64_t where long has 64 bits, as
    // on 64-bit Linux.
    runGuarded(status, [&] { write<unsigned long>(aliasTable.resolve(id).id, channel, value); });
}

void SynxAttributeControllerImpl::setUInt64Extra(const char* channel, int32_t id, uint64_t value,
                                                 qverr_Status* status) {
    setUInt64(channel, id, value, status);
}

void SynxAttributeControllerImpl::setString(const char* channel, int32_t id, const char* value,
                                            qverr_Status* status) {
    runGuarded(status, [&] {
        const AttributeAliasTable::Target target = aliasTable.resolve(id);
        // Constructing a std::string from a null pointer is undefined, so null is taken as "".
        std::string text = value ? value : "";
        if (target.translate) {
            if (!isSourceAlias(id))
                raiseUnsupported();
            // For 4886, "" is stored as "VAL_NO_SOURCE", while a nonempty name is stored
            // unchanged.
            if (text.empty())
                text = kNoSource;
        }
        write<std::string>(target.id, channel, std::move(text));
    });
}

void SynxAttributeControllerImpl::setList(const char* channel, int32_t id,
                                          const char* const* items, size_t count,
                                          qverr_Status* status) {
    runGuarded(status, [&] {
        // Applies even when count is 0. A non-null array with count 0 passes and stores "".
        if (items == nullptr)
            raiseRuleError(kSynxNullItems, QVSDO_RULE_SITE(kSource, __LINE__, kSynxNullItems),
                           [](const qverr::ErrorPayload& p) { return p; });
        std::string joined;
        for (size_t i = 0; i < count; ++i) {
            // A null item would be read as text: refused like a null array.
            if (items[i] == nullptr)
                raiseRuleError(kSynxNullItems,
                               QVSDO_RULE_SITE(kSource, __LINE__, kSynxNullItems),
                               [](const qverr::ErrorPayload& p) { return p; });
            // Tests the index rather than whether joined is empty, so empty items keep their
            // place: "a", "", "b" gives "a,,b". Commas inside an item are not escaped, so
            // getListWithCallback would split such an item.
            if (i > 0)
                joined += ',';
            joined += items[i];
        }
        // Reached only after all items passed, so a null item in the middle leaves the attribute
        // unchanged.
        write<std::string>(aliasTable.resolve(id).id, channel, std::move(joined));
    });
}

void SynxAttributeControllerImpl::getBool(const char* channel, int32_t id, bool* out,
                                          qverr_Status* status) {
    runGuarded(status, [&] {
        // Read into a local first: a failed read leaves *out untouched, and a null out still gets
        // read errors reported. The other numeric getters do the same.
        const bool value = read<bool>(aliasTable.resolve(id).id, channel);
        if (out)
            *out = value;
    });
}

void SynxAttributeControllerImpl::getDouble(const char* channel, int32_t id, double* out,
                                            qverr_Status* status) {
    runGuarded(status, [&] {
        const double value = read<double>(aliasTable.resolve(id).id, channel);
        if (out)
            *out = value;
    });
}

void SynxAttributeControllerImpl::getInt32(const char* channel, int32_t id, int32_t* out,
                                           qverr_Status* status) {
    runGuarded(status, [&] {
        const AttributeAliasTable::Target target = aliasTable.resolve(id);
        const int32_t value = read<int>(target.id, channel);
        // The raw value goes out before translation, so it remains there if a later step raises. A
        // stored 1002 is first written as 1002 and then replaced by 2.
        if (out)
            *out = value;
        if (!target.translate)
            return;
        if (id != kSynxTriggerTypeId)
            raiseUnsupported();
        for (const TriggerKind& kind : kTriggerKinds) {
            if (kind.session == value) {
                if (out)
                    *out = kind.library;
                return;
            }
        }
        // No row matched: the status gets the error and *out keeps the session's value.
        raiseUnsupported();
    });
}

void SynxAttributeControllerImpl::getUInt32(const char* channel, int32_t id, uint32_t* out,
                                            qverr_Status* status) {
    runGuarded(status, [&] {
        const uint32_t value = read<unsigned int>(aliasTable.resolve(id).id, channel);
        if (out)
            *out = value;
    });
}

void SynxAttributeControllerImpl::getUInt64(const char* channel, int32_t id, uint64_t* out,
                                            qverr_Status* status) {
    runGuarded(status, [&] {
        const uint64_t value = read<unsigned long>(aliasTable.resolve(id).id, channel);
        if (out)
            *out = value;
    });
}

void SynxAttributeControllerImpl::getUInt64Extra(const char* channel, int32_t id, uint64_t* out,
                                                 qverr_Status* status) {
    getUInt64(channel, id, out, status);
}

void SynxAttributeControllerImpl::getStringWithCallback(const char* channel, int32_t id,
                                                        void* context,
                                                        ajelch::SynxStringCallback callback,
                                                        qverr_Status* status) {
    // An error already present on entry ends the call without the callback; only a failure during
    // this call reaches it with "".
    if (status == nullptr || status->code < 0)
        return;
    std::string text;
    const bool read_ = runGuarded(status, [&] {
        const AttributeAliasTable::Target target = aliasTable.resolve(id);
        text = read<std::string>(target.id, channel);
        if (!target.translate)
            return;
        // The timebase source never reads as empty: "" and "VAL_NO_SOURCE" both become
        // "OnboardClock".
        if (id == kSynxTimebaseSourceId) {
            if (text.empty() || text == kNoSource)
                text = kOnboardClock;
        } else if (isSourceAlias(id)) {
            if (text == kNoSource || text == kImmediate)
                text.clear();
        } else {
            raiseUnsupported();
        }
    });
    // Needed because raiseUnsupported throws after text was filled; the unconverted value must not
    // reach the callback.
    if (!read_)
        text.clear();
    // Runs outside the guard and receives the caller's status, including an error of the read. The
    // pointer is valid only during the call, as text is local.
    if (callback)
        callback(context, text.c_str(), text.size(), status);
}

void SynxAttributeControllerImpl::getListWithCallback(const char* channel, int32_t id,
                                                      void* context,
                                                      ajelch::SynxListCallback callback,
                                                      qverr_Status* status) {
    std::string text;
    // Unlike the string getter, a failed read returns without calling the callback.
    if (!runGuarded(status, [&] { text = read<std::string>(aliasTable.resolve(id).id, channel); }))
        return;
    runGuarded(status, [&] {
        // Items are cut in place: each comma becomes the terminating NUL.
        std::vector<const char*> items;
        std::vector<size_t> lengths;
        size_t start = 0;
        // With "a,,bc" the items are "a" and "bc": start goes 0, 2, 3 and then 6, past the size of
        // 5. The <= also admits a start equal to the size, where find returns npos and the empty
        // rest is dropped.
        while (start <= text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start) {
                // Points into text, which must therefore not grow or be reassigned until the
                // callback has returned.
                items.push_back(text.data() + start);
                lengths.push_back(end - start);
            }
            start = end + 1;
        }
        for (size_t i = 0; i < items.size(); ++i)
            text[static_cast<size_t>(items[i] - text.data()) + lengths[i]] = '\0';
        if (!callback)
            return;
        // A fresh record lets the callback start without any earlier warning of the caller's
        // status.
        qverr_Status own;
        qverr_Status_init(&own);
        callback(context, items.empty() ? nullptr : items.data(), items.size(),
                 lengths.empty() ? nullptr : lengths.data(), &own);
        // Only errors move over; a positive code from the callback is dropped with the release
        // below.
        if (own.code < 0)
            qverr_Status_mergeMove(status, &own, nullptr);
        qverr_Status_release(&own);
    });
}

} // namespace qvsdo
