/*
 * Parses a channel list into indices, looking names up in the repeated capability's table. parse
 * walks the items, parseItem expands ranges through readName, and checkDuplicates runs once the
 * whole list has been read. Each failure raises a status and leaves the offending text in
 * m_errorText, while m_indices keeps what was appended so far.
 */
#include "qvslid/ChannelParser.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "qvslid/SlidErrors.h"

namespace qvslid {

bool isNameCharacter(char c) noexcept {
    // The cast matters because a negative char is undefined input for isalnum.
    return isAscii(c) && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '!');
}

bool isBlankCharacter(char c) noexcept {
    return isAscii(c) && std::isspace(static_cast<unsigned char>(c));
}

const char* skipBlanks(const char* p) noexcept {
    while (isBlankCharacter(*p))
        ++p;
    return p;
}

const char* itemEnd(const char* p) noexcept {
    while (*p != '\0' && *p != ',')
        ++p;
    return p;
}

void ChannelParser::parse(const char* list, qverr_Status* status) noexcept {
    // With an error already present the previous indices and error text stay as they were.
    if (failed(status))
        return;
    m_indices.clear();
    m_errorText.clear();
    if (!list)
        return;
    try {
        const char* p = list;
        for (;;) {
            p = skipBlanks(p);
            if (*p == '\0')
                break;
            // Kept because parseItem moves p, while the error text below must show the item from
            // its start.
            const char* const item = p;
            if (!parseItem(p, status))
                return;
            p = skipBlanks(p);
            if (*p == ',') {
                ++p;
            } else if (*p != '\0') {
                // For "0 1,2" the text is "0 1", up to the comma.
                m_errorText.assign(item, itemEnd(item));
                raise(status, kErrorBadChannelName, QVSLID_SITE(kErrorBadChannelName));
                return;
            }
        }
        checkDuplicates(status);
    } catch (const std::bad_alloc&) {
        status->code = 0;
        qverr_Status_setJson(status, nullptr);
        raise(status, kErrorIviOutOfMemory, QVSLID_SITE(kErrorIviOutOfMemory));
    }
}

bool ChannelParser::parseItem(const char*& p, qverr_Status* status) {
    const char* const item = p;
    if (!isNameCharacter(*p)) {
        m_errorText.assign(p, itemEnd(p));
        raise(status, kErrorBadChannelName, QVSLID_SITE(kErrorBadChannelName));
        return false;
    }
    std::uint32_t first = 0;
    if (!readName(p, first, status))
        return false;
    // Blanks may stand on both sides of the separator, so "0 - 3" is one range.
    p = skipBlanks(p);
    if (!isRangeSeparator(*p)) {
        m_indices.push_back(first);
        return true;
    }
    p = skipBlanks(p + 1);
    if (!isNameCharacter(*p)) {
        // Reports the whole item, not the spot where the name is absent: "0-,1" gives "0-".
        m_errorText.assign(item, itemEnd(item));
        raise(status, kErrorBadChannelName, QVSLID_SITE(kErrorBadChannelName));
        return false;
    }
    std::uint32_t last = 0;
    if (!readName(p, last, status))
        return false;
    // Both ends are names of the capability, so a range never outgrows it.
    for (std::uint32_t i = first;; i = last >= first ? i + 1 : i - 1) {
        // If "3" and "0" have the indices 3 and 0, "3:0" appends 3, 2, 1, 0. Testing after the
        // append keeps the unsigned counter from wrapping below 0.
        m_indices.push_back(i);
        if (i == last)
            break;
    }
    return true;
}

// Takes the longest run of name characters and leaves p behind it, also when the name is unknown.
bool ChannelParser::readName(const char*& p, std::uint32_t& index, qverr_Status* status) {
    const char* const begin = p;
    while (isNameCharacter(*p))
        ++p;
    const std::string name(begin, p);
    const std::int32_t found = m_info.getIndex(name.c_str());
    if (found < 0) {
        // Holds the unknown name alone, even when it is one end of a range.
        m_errorText = name;
        raise(status, kErrorUnknownChannelName, QVSLID_SITE(kErrorUnknownChannelName));
        return false;
    }
    index = static_cast<std::uint32_t>(found);
    return true;
}

void ChannelParser::checkDuplicates(qverr_Status* status) {
    // max_element would return the end iterator for an empty vector, which must not be
    // dereferenced.
    if (m_indices.empty())
        return;
    const std::uint32_t largest = *std::max_element(m_indices.begin(), m_indices.end());
    // Sized to at least the largest index plus one, so seen[index] stays in range whatever count
    // the capability reports; a negative count is taken as 0.
    std::vector<bool> seen(std::max<std::size_t>(std::size_t(largest) + 1,
                                                 std::size_t(std::max(m_info.getCount(), 0))));
    for (const std::uint32_t index : m_indices) {
        // Finds the first repeat in list order, also across ranges: indices 0, 1, 2, 1 stop at the
        // second 1.
        if (seen[index]) {
            m_errorText = m_info.getName(index);
            raise(status, kErrorDuplicateChannelString, QVSLID_SITE(kErrorDuplicateChannelString));
            return;
        }
        seen[index] = true;
    }
}

} // namespace qvslid
