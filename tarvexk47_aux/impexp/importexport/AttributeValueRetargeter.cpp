/*
 * Replaces old device names in a string value by new ones. A value is split at commas and, if
 * allowed and all items are channels of one device, rewritten as one list; otherwise each item is
 * treated as a terminal name of its own. Names are matched ignoring case. Splitting and joining
 * also normalise the text: blanks around items and empty items disappear, except where a channel
 * list's device has no pair and the value is returned untouched.
 */
#include "impexp/importexport/AttributeValueRetargeter.h"

#include <algorithm>
#include <locale>
#include <utility>

#include "support/unicode.h"

namespace impexp {

namespace {

// A fixed set, the blank and codes 9 to 13, so that classification does not depend on the locale,
// unlike the trimming in tokenize.
bool isClassifierSpace(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class IsSpace> std::string trimmed(const std::string& text, IsSpace isSpace) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string trimmedForClassifier(const std::string& text) {
    return trimmed(text, isClassifierSpace);
}

// Makes "Dev1" and "DEV1" the same key of the pair map.
struct IgnoringCaseLess {
    bool operator()(const std::string& a, const std::string& b) const noexcept {
        return qvunicode::compareIgnoringCase(a, b) < 0;
    }
};

using PairMap = std::map<std::string, std::string, IgnoringCaseLess>;

std::string join(const std::vector<std::string>& items) {
    std::string result;
    for (const std::string& item : items) {
        if (!result.empty())
            result += ',';
        result += item;
    }
    return result;
}

/// ITEM with the text between positions 1 and END replaced by its pair, if
/// the map holds one.
bool replaceQualifier(std::string& item, std::size_t end, const PairMap& pairs) {
    // For "/Dev1/PFI0" END is 5 and the key looked up is "Dev1"; for "/Dev1/Engine0/Start" with
    // END 13 it is "Dev1/Engine0".
    const auto found = pairs.find(item.substr(1, end - 1));
    if (found == pairs.end())
        return false;
    item.replace(1, end - 1, found->second);
    return true;
}

std::string retargetTerminal(std::string item, const PairMap& pairs) {
    const std::int32_t kind = classifyTerminalName(item);
    if (kind == kNotFullyQualified)
        return item;
    // ITEM must arrive trimmed, as tokenize leaves it, so that index 0 is the leading slash.
    const std::size_t second = item.find('/', 1);
    // The longer name "Dev1/Engine0" is tried before plain "Dev1", so a pair for one engine wins
    // over the pair of its device. The engine kind guarantees the third slash.
    if (kind == kEngineTerminal && replaceQualifier(item, item.find('/', second + 1), pairs))
        return item;
    replaceQualifier(item, second, pairs);
    return item;
}

} // namespace

std::string FullyQualifiedAttributeValueRetargeter::retarget(NameIterator oldBegin,
                                                             NameIterator oldEnd,
                                                             NameIterator newBegin,
                                                             const std::string&,
                                                             const std::string& value) const {
    PairMap pairs;
    for (; oldBegin != oldEnd; ++oldBegin, ++newBegin)
        pairs.emplace(*oldBegin, *newBegin); // a repeated old name keeps its first pair

    std::vector<std::string> items = tokenize(value.c_str(), false);
    if (allowChannelList_ && isSingleDeviceChannelList(value)) {
        // An accepted list has at least one item, and one lookup serves them all. With Dev1 paired
        // to Dev2, "Dev1/0, dev1/1" becomes "Dev2/0,Dev2/1".
        const std::string device = devicePart(items.at(0));
        const auto found = pairs.find(device);
        if (found == pairs.end())
            return value;
        for (std::string& item : items)
            item.replace(0, device.size(), found->second);
        return join(items);
    }
    for (std::string& item : items)
        item = retargetTerminal(std::move(item), pairs);
    return join(items);
}

void AttributeValueRetargeterMap::add(ViAttr id,
                                      std::shared_ptr<const StringValueRetargeter> retargeter) {
    entries_.emplace(id, std::move(retargeter));
}

const StringValueRetargeter& AttributeValueRetargeterMap::find(ViAttr id) const {
    const auto found = entries_.find(id);
    // Both results are owned by the map, so the reference is good while the map lives and the
    // entry's retargeter is not null.
    if (found == entries_.end())
        return default_;
    return *found->second;
}

std::vector<std::string> tokenize(const char* text, bool keepEmpty) {
    std::vector<std::string> items;
    if (text == nullptr)
        return items;
    const std::string all(text);
    // With keepEmpty, an empty text counts as one empty item, not as none.
    if (all.empty()) {
        if (keepEmpty)
            items.emplace_back();
        return items;
    }
    const std::locale locale;
    const auto isSpace = [&locale](char c) { return std::isspace(c, locale); };
    std::size_t begin = 0;
    // " a ,,b" gives "a" and "b", or "a", "" and "b" with keepEmpty. After a trailing comma begin
    // equals the size, which substr accepts, yielding one last empty item.
    for (;;) {
        const std::size_t comma = all.find(',', begin);
        std::string item = trimmed(
            all.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin),
            isSpace);
        if (!item.empty() || keepEmpty)
            items.push_back(std::move(item));
        if (comma == std::string::npos)
            return items;
        begin = comma + 1;
    }
}

bool hasSingleSlash(const std::string& text) {
    return std::count(text.begin(), text.end(), '/') == 1;
}

std::string devicePart(const std::string& text) {
    const std::size_t slash = text.find('/');
    // A text that starts with the slash gives "" too, so an empty result does not tell the two
    // cases apart.
    if (slash == std::string::npos)
        return {};
    return trimmedForClassifier(text.substr(0, slash));
}

bool isSingleDeviceChannelList(const std::string& text) {
    const std::vector<std::string> items = tokenize(text.c_str(), false);
    // A list without items names no device (the value imports as "").
    if (items.empty())
        return false;
    std::string reference;
    for (const std::string& item : items) {
        // A terminal such as "/Dev1/PFI0" has two slashes and so rules out the channel list.
        if (!hasSingleSlash(item))
            return false;
        const std::string device = item.substr(0, item.find('/'));
        if (reference.empty())
            reference = device;
        else if (qvunicode::compareIgnoringCase(device, reference) != 0)
            return false;
    }
    return true;
}

std::int32_t classifyTerminalName(const std::string& name) {
    const std::string item = trimmedForClassifier(name);
    // Four characters is the shortest qualified form, as in "/D/T".
    const std::size_t second =
        item.size() < 4 || item[0] != '/' ? std::string::npos : item.find('/', 1);
    if (second == std::string::npos)
        return kNotFullyQualified;
    if (item.find('/', second + 1) == std::string::npos)
        return kDeviceTerminal;
    // Compares a prefix only: "/Dev1/engine0/Start" is an engine terminal, while "/Dev1/Engine0"
    // lacks the third slash and was classed as a device terminal above.
    return qvunicode::compareIgnoringCase(item.substr(second + 1, 6), "Engine") == 0
               ? kEngineTerminal
               : kDeviceTerminal;
}

} // namespace impexp
