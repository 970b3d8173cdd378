/*
 * Converts a list of 0-based indices into the names a driver reports for them.
 * getChannelNameFromString has parseIndicesString check and expand the whole list first, then asks
 * the getter for one name after another, so a syntax error costs no driver call. The status record
 * links the steps: once it holds an error, the later ones do nothing.
 */
#include "qvslid/ChannelNameFromString.h"

#include <cctype>
#include <cstdlib>
#include <new>

#include "qvslid/ChannelParser.h"
#include "qvslid/SlidErrors.h"

namespace qvslid {

namespace {

// Checked before strtol at the start of an item, since strtol would itself accept leading blanks
// and a sign.
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// "kUsageTypeChannelName" with the rest of the item at p, when there is one.
void raiseBadIndexList(const char* p, qverr_Status* status) noexcept {
    const std::string rest(p, itemEnd(p));
    raise(status, kErrorBadChannelName, QVSLID_SITE(kErrorBadChannelName),
          [&](const qverr::ErrorPayload& e) {
              return rest.empty() ? e : e.addUsageString(qverr::kUsageTypeChannelName, rest);
          });
}

// The run of digits at p (none reads as 0), which must lie below the count.
bool readIndex(const char*& p, std::uint32_t channelCount, std::uint32_t& index,
               qverr_Status* status) noexcept {
    char* end = nullptr;
    // A number too large for long comes back as LONG_MAX and goes through the same count check.
    const long number = std::strtol(p, &end, 10);
    const std::string digits(p, static_cast<const char*>(end));
    // Moves past the digits before the check, so p is behind the number even when it is refused.
    p = end;
    if (number < 0 || static_cast<unsigned long>(number) >= channelCount) {
        raise(status, kErrorChannelIndexOutOfRange, QVSLID_SITE(kErrorChannelIndexOutOfRange),
              [&](const qverr::ErrorPayload& e) {
                  return e.addUsageString(qverr::kUsageTypeInvalidValue,
                                          digits.empty() ? "0" : digits.c_str());
              });
        return false;
    }
    index = static_cast<std::uint32_t>(number);
    return true;
}

bool parseIndexItem(const char*& p, std::uint32_t channelCount,
                    std::vector<std::uint32_t>& indices, qverr_Status* status) {
    if (!isDigit(*p)) {
        raiseBadIndexList(p, status);
        return false;
    }
    std::uint32_t first = 0;
    if (!readIndex(p, channelCount, first, status))
        return false;
    // The separator must follow the number directly: in "0 -3" the 0 is taken alone and the caller
    // then refuses the "-". Blanks after the separator are allowed.
    if (!isRangeSeparator(*p)) {
        indices.push_back(first);
        return true;
    }
    p = skipBlanks(p + 1);
    // A letter passes here, reads as 0 and leaves p where it is. With enough channels "3-a"
    // therefore expands 3 to 0 first, and is refused by the caller, which finds "a" in place of a
    // comma.
    if (!isNameCharacter(*p)) {
        raiseBadIndexList(p, status);
        return false;
    }
    std::uint32_t last = 0;
    if (!readIndex(p, channelCount, last, status))
        return false;
    // "3-1" appends 3, 2, 1 and "2-2" appends 2 once. The end is tested after the append because
    // the unsigned counter would wrap below 0 in a range such as "1-0".
    for (std::uint32_t i = first;; i = last >= first ? i + 1 : i - 1) {
        indices.push_back(i);
        if (i == last)
            break;
    }
    return true;
}

} // namespace

void parseIndicesString(const char* text, std::uint32_t channelCount,
                        std::vector<std::uint32_t>& indices, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    indices.clear();
    try {
        // A null text is treated as an empty one and ends in the no-index error below.
        for (const char* p = text ? skipBlanks(text) : ""; *p != '\0';) {
            if (!parseIndexItem(p, channelCount, indices, status))
                return;
            p = skipBlanks(p);
            // A trailing comma is accepted, since the loop ends at the terminator; in "0,,1" the
            // second comma starts an item and is refused as bad syntax.
            if (*p == ',') {
                ++p;
            } else if (*p != '\0') {
                raiseBadIndexList(p, status);
                return;
            }
            p = skipBlanks(p);
        }
    } catch (const std::bad_alloc&) {
        // The record is emptied first, so nothing half-built from an interrupted raise stays with
        // the memory error.
        status->code = 0;
        qverr_Status_setJson(status, nullptr);
        raise(status, kErrorIviOutOfMemory, QVSLID_SITE(kErrorIviOutOfMemory));
        return;
    }
    // Reached for a null, empty or blank text; a lone "," has already failed as syntax.
    if (indices.empty())
        qverr_Status_setCode(status, kErrorNoIndex);
}

void ChannelNameFromIndexGetter::getName(std::uint32_t index, std::string& name,
                                         qverr_Status* status) noexcept {
    if (failed(status))
        return;
    const auto oneBased = static_cast<ViInt32>(index);
    const ViStatus size = m_adapter.getChannelName(m_vi, oneBased, 0, nullptr);
    if (size < 0) {
        raiseCode(status, size, QVSLID_SITE(kConstantBufferSize));
        return;
    }
    // The size includes the terminator, so 1 would mean an empty name.
    if (size <= 1) {
        raise(status, kErrorSoftwareFault, QVSLID_SITE(kErrorSoftwareFault));
        return;
    }
    try {
        std::string buffer(std::size_t(size), '\0');
        const ViStatus read = m_adapter.getChannelName(m_vi, oneBased, size, buffer.data());
        // A positive answer is refused too: under the size protocol it means that the name did not
        // fit the size just reported.
        if (read != 0) {
            raiseCode(status, read, QVSLID_SITE(kErrorLibraryCall));
            return;
        }
        // Assigned through c_str so that the name ends at the terminator instead of taking the
        // buffer's trailing zero bytes along.
        name.assign(buffer.c_str());
    } catch (const std::bad_alloc&) {
        raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
    }
}

void getChannelNameFromString(const char* text, std::uint32_t channelCount,
                              ChannelNameFromIndexGetterInterface& getter, std::string& names,
                              qverr_Status* status) noexcept {
    if (failed(status))
        return;
    names.clear();
    std::vector<std::uint32_t> indices;
    parseIndicesString(text, channelCount, indices, status);
    try {
        std::string name;
        for (std::size_t i = 0; i < indices.size() && !failed(status); ++i) {
            // Parsed indices start at 0, the getter's at 1: "0-1" asks for names 1 and 2.
            getter.getName(indices[i] + 1, name, status);
            // After a failure names keeps what was joined before it, so callers must check the
            // status first.
            if (!failed(status))
                names.append(i ? "," : "").append(name);
        }
    } catch (const std::bad_alloc&) {
        raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
    }
}

} // namespace qvslid
