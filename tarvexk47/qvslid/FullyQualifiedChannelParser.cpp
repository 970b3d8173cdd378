/*
 * Turns a comma-separated channel list into pairs of device index and channel index, and turns
 * those pairs back into text or indices on request. parse cuts the list into items; parseItem
 * resolves the optional device prefix, hands the rest to that device's ChannelParser and appends
 * the indices it yields. The getters read what the last parse left in m_pairs, so parse has to run
 * first, and after a failed parse they still see the pairs added before the failure. Results and
 * errors travel through the caller's status record, and a status that already holds an error makes
 * parse and the getters return without touching their output.
 */
#include "qvslid/FullyQualifiedChannelParser.h"

#include <cstring>
#include <new>

#include "qvslid/SlidErrors.h"
#include "support/unicode.h"

namespace qvslid {

namespace {

// The error a channel parser reported (or a duplicate across items), raised
// again into the caller's record with its own constant.
template <class Fill>
void raiseChannelListError(qverr_Status* status, std::int32_t code, Fill&& fill) noexcept {
    // Codes not listed here keep their number, but are raised with the site of
    // kErrorBadChannelName.
    if (code == kErrorUnknownChannelName.code)
        raise(status, kErrorUnknownChannelName, QVSLID_SITE(kErrorUnknownChannelName), fill);
    else if (code == kErrorDuplicateChannelString.code)
        raise(status, kErrorDuplicateChannelString, QVSLID_SITE(kErrorDuplicateChannelString),
              fill);
    else if (code == kErrorIviOutOfMemory.code)
        raise(status, kErrorIviOutOfMemory, QVSLID_SITE(kErrorIviOutOfMemory), fill);
    else
        raiseCode(status, code, QVSLID_SITE(kErrorBadChannelName), fill);
}

void raiseMemoryFull(qverr_Status* status) noexcept {
    raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
}

// "kUsageTypeChannelName" with the value, or no entry for an empty value.
auto channelNameUsage(const std::string& value) {
    // The returned function holds a reference to value, so the string must outlive the raise that
    // calls it; the callers pass named locals for that reason.
    return [&value](const qverr::ErrorPayload& p) {
        return value.empty() ? p : p.addUsageString(qverr::kUsageTypeChannelName, value);
    };
}

// {"0", "1"} becomes "0,1"; no names give an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list.append(i ? "," : "").append(names[i]);
    return list;
}

} // namespace

FullyQualifiedChannelParser::FullyQualifiedChannelParser(const char* deviceName,
                                                         const iRepCapInfo& info,
                                                         qverr_Status* status) noexcept {
    // The parser is made before the entry, so a failing push_back still frees it. After a failure
    // m_devices stays empty, and parseItem then rejects items without a prefix.
    try {
        auto parser = std::make_unique<ChannelParser>(info);
        m_devices.push_back(Device{deviceName ? deviceName : "", &info, std::move(parser)});
    } catch (const std::bad_alloc&) {
        raiseMemoryFull(status);
    }
}

void FullyQualifiedChannelParser::parse(const char* list, bool emptyMeansAll,
                                        qverr_Status* status) noexcept {
    if (failed(status))
        return;
    // Cleared before the list is looked at, so results of an earlier parse never mix with this
    // one.
    m_pairs.clear();
    m_seen.clear();
    try {
        if (!list || *list == '\0') {
            if (!emptyMeansAll)
                return;
            // Device by device, channels ascending. This walk cannot meet a channel twice, so
            // m_seen is left empty.
            for (std::size_t d = 0; d < m_devices.size(); ++d)
                for (std::int32_t k = 0; k < m_devices[d].info->getCount(); ++k)
                    m_pairs.push_back(Pair{d, static_cast<std::uint32_t>(k)});
            return;
        }
        // One set of marks per device, at the same index as in m_devices. A negative count is
        // raised to 0, as it would otherwise convert to a huge size.
        for (const Device& device : m_devices)
            m_seen.emplace_back(std::size_t(std::max(device.info->getCount(), 0)));
        // A list of blanks is at its end already after the skip, so it gives no pairs and no
        // error.
        for (const char* p = skipBlanks(list); *p != '\0';) {
            const char* const end = itemEnd(p);
            parseItem(p, end, status);
            if (failed(status))
                return;
            // Steps over the comma and the blanks behind it. With a trailing comma, as in "0,",
            // this reaches the end of the list, so no empty item is parsed.
            p = skipBlanks(*end == ',' ? end + 1 : end);
        }
    } catch (const std::bad_alloc&) {
        raiseMemoryFull(status);
    }
}

void FullyQualifiedChannelParser::parseItem(const char* item, const char* end,
                                            qverr_Status* status) {
    const std::string itemText(item, end);
    // The first slash divides the item: "a/b/c" is device "a" with channel text "b/c".
    const char* const slash =
        static_cast<const char*>(std::memchr(item, '/', std::size_t(end - item)));
    std::string_view deviceText;
    const char* channel = item;
    if (slash) {
        const char* deviceEnd = slash;
        // Blanks before the slash are not part of the name: "Dev1 /0" looks up "Dev1". Blanks
        // after it stay in the channel text for the device's parser.
        while (deviceEnd > item && isBlankCharacter(deviceEnd[-1]))
            --deviceEnd;
        deviceText = std::string_view(item, std::size_t(deviceEnd - item));
        channel = slash + 1;
        // "/0" is an error; it does not fall back to the sole device as a plain "0" does.
        if (deviceText.empty()) {
            raise(status, kErrorBadChannelName, QVSLID_SITE(kErrorBadChannelName),
                  channelNameUsage(itemText));
            return;
        }
    }

    std::size_t d = 0;
    if (!deviceText.empty()) {
        const std::int64_t found = findDevice(deviceText);
        if (found < 0) {
            const std::string text(deviceText);
            raise(status, kErrorDeviceEntryNotFound, QVSLID_SITE(kErrorDeviceEntryNotFound),
                  [&](const qverr::ErrorPayload& p) {
                      return p.addUsageString(kUsageTypeDevice, text);
                  });
            return;
        }
        d = std::size_t(found);
    } else if (m_devices.size() != 1) {
        raise(status, kErrorUnknownChannelName, QVSLID_SITE(kErrorUnknownChannelName),
              channelNameUsage(itemText));
        return;
    }

    // Nothing follows the slash, as in "Dev1/", or the item itself is empty.
    if (channel == end) {
        raise(status, kErrorBadChannelName, QVSLID_SITE(kErrorBadChannelName),
              channelNameUsage(itemText));
        return;
    }

    // The device's parser reports into a record of its own; only its code
    // and offending name are carried over.
    Device& device = m_devices[d];
    qverr::ScopedStatus inner;
    // Copied because the item ends at a comma or at the end of the list, while the parser is given
    // a C string without a length.
    device.parser->parse(std::string(channel, end).c_str(), inner.get());
    // Only negative codes are failures; a warning from the parser is dropped and its indices are
    // used.
    std::int32_t failure = inner.code() < 0 ? inner.code() : 0;
    std::string offending = failure < 0 ? device.parser->errorText() : std::string();
    if (failure == 0) {
        std::vector<bool>& seen = m_seen[d];
        for (const std::uint32_t k : device.parser->indices()) {
            // The parser may yield an index beyond the count taken when parse began, so the marks
            // grow to fit it.
            if (k >= seen.size())
                seen.resize(std::size_t(k) + 1);
            // Finds repeats across items by index: in "Dev1/0-1,Dev1/1" the first item marks 0 and
            // 1, and the second fails on 1. The pairs for 0 and 1 remain.
            if (seen[k]) {
                failure = kErrorDuplicateChannelString.code;
                offending = device.info->getName(k);
                break;
            }
            seen[k] = true;
            m_pairs.push_back(Pair{d, k});
        }
    }
    if (failure == 0)
        return;

    // The prefix is repeated as the caller wrote it, and left out when the item had none.
    const std::string value =
        deviceText.empty() ? offending : std::string(deviceText) + "/" + offending;
    raiseChannelListError(status, failure, channelNameUsage(value));
}

std::int64_t FullyQualifiedChannelParser::findDevice(std::string_view name) const noexcept {
    // The first match wins. The result is signed so that -1 can mean no match.
    for (std::size_t d = 0; d < m_devices.size(); ++d)
        if (qvunicode::compareIgnoringCase(name, m_devices[d].name) == 0)
            return std::int64_t(d);
    return -1;
}

template <class Fill>
void FullyQualifiedChannelParser::collect(Fill&& fill, qverr_Status* status) noexcept {
    // The fills grow the caller's output, which may throw, and the getters are noexcept. A failure
    // leaves the entries added so far in the output.
    try {
        for (const Pair& pair : m_pairs)
            fill(pair);
    } catch (const std::bad_alloc&) {
        raiseMemoryFull(status);
    }
}

void FullyQualifiedChannelParser::getDeviceNames(std::vector<std::string>& names,
                                                 qverr_Status* status) noexcept {
    if (failed(status))
        return;
    names.clear();
    std::vector<bool> used(m_devices.size());
    collect(
        [&](const Pair& pair) {
            // Marking by device index keeps the order of first use without searching names.
            if (!used[pair.device]) {
                used[pair.device] = true;
                names.push_back(m_devices[pair.device].name);
            }
        },
        status);
}

void FullyQualifiedChannelParser::getChannelNames(const char* deviceName,
                                                  std::vector<std::string>& names,
                                                  qverr_Status* status) noexcept {
    if (failed(status) || !deviceName)
        return;
    names.clear();
    const std::int64_t d = findDevice(deviceName);
    collect(
        [&](const Pair& pair) {
            // For an unknown device d is -1, which equals no pair's index, so the output is empty
            // and no error is raised.
            if (std::int64_t(pair.device) == d)
                names.emplace_back(m_devices[pair.device].info->getName(pair.channel));
        },
        status);
}

void FullyQualifiedChannelParser::getChannelNameList(const char* deviceName, std::string& list,
                                                     qverr_Status* status) noexcept {
    if (failed(status) || !deviceName)
        return;
    list.clear();
    std::vector<std::string> names;
    getChannelNames(deviceName, names, status);
    // A partly filled name vector is not joined; list stays empty.
    if (failed(status))
        return;
    try {
        list = joined(names);
    } catch (const std::bad_alloc&) {
        raiseMemoryFull(status);
    }
}

void FullyQualifiedChannelParser::getFullyQualifiedNames(std::vector<std::string>& names,
                                                         qverr_Status* status) noexcept {
    if (failed(status))
        return;
    names.clear();
    collect(
        [&](const Pair& pair) {
            const Device& device = m_devices[pair.device];
            // Uses the name given to the constructor, whatever the list said: for a device made as
            // "Dev1", both "dev1/0" and a plain "0" read back with the prefix "Dev1/".
            names.push_back(device.name + "/" + device.info->getName(pair.channel));
        },
        status);
}

void FullyQualifiedChannelParser::getFullyQualifiedNameList(std::string& list,
                                                            qverr_Status* status) noexcept {
    if (failed(status))
        return;
    list.clear();
    std::vector<std::string> names;
    getFullyQualifiedNames(names, status);
    if (failed(status))
        return;
    try {
        list = joined(names);
    } catch (const std::bad_alloc&) {
        raiseMemoryFull(status);
    }
}

void FullyQualifiedChannelParser::getChannelIndices(const char* deviceName,
                                                    std::vector<std::uint32_t>& indices,
                                                    qverr_Status* status) noexcept {
    if (failed(status) || !deviceName)
        return;
    indices.clear();
    const std::int64_t d = findDevice(deviceName);
    collect(
        [&](const Pair& pair) {
            // An unknown device gives no indices and no error, as in getChannelNames.
            if (std::int64_t(pair.device) == d)
                indices.push_back(pair.channel);
        },
        status);
}

} // namespace qvslid
