/*
 * Turns a caller's list into names, indices or a count through a FullyQualifiedChannelParser, and
 * keeps up to four earlier clean parses so that alternating lists need no new look-ups. setList
 * first tries those kept parses, then sets the current one aside, parses, and passes the outcome
 * to the virtual checkStatus, where the two derived parsers report a refused list to the engine.
 * The getters read whatever setList made current, so it has to run before them. After a failed
 * list they yield nothing.
 */
#include "TarvexCommon/RepCapParser.h"

#include <cctype>
#include <new>
#include <string>
#include <utility>

#include "TarvexCommon/UnreadRefusals.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/messageText.h"
#include "qvslid/SlidErrors.h"

namespace tarvexcommon {

namespace {

constexpr ViAttr kChannelCountAttribute = 1050203;
constexpr const char* kChannelCapability = "Channel";
constexpr const char* kStreamCapability = "P2PStreams";

// The capability information, or null (0xBFFF003C) when it cannot be made.
tarvexk47::nQVSIDL100::tIviCapInfo* newCapInfo(ViSession vi, const char* capability,
                                               std::int32_t count, qverr_Status* status) noexcept {
    auto* info = new (std::nothrow) tarvexk47::nQVSIDL100::tIviCapInfo(vi, capability, count);
    if (!info)
        qverr_Status_setCode(status, kErrorOutOfMemory);
    return info;
}

// The engine's channel count, read into the record first (by precedence).
std::int32_t channelCount(ViSession vi, qverr_Status* status) noexcept {
    ViInt32 count = 0;
    // An error already in the record skips the engine call and leaves the count at 0;
    // channelCapInfo then makes no capability object.
    if (status->code >= 0)
        qverr_Status_setCode(status, Ivi_GetAttributeViInt32(vi, VI_NULL, kChannelCountAttribute,
                                                             0, &count));
    return count;
}

// The capability information for the channels, or null once the record holds
// an error.
tarvexk47::nQVSIDL100::tIviCapInfo* channelCapInfo(ViSession vi, qverr_Status* status) noexcept {
    const std::int32_t count = channelCount(vi, status);
    return status->code < 0 ? nullptr : newCapInfo(vi, kChannelCapability, count, status);
}

} // namespace

tRepCapParser::tRepCapParser(ViSession vi, tarvexk47::nQVSIDL100::tIviCapInfo* capInfo,
                             const char* deviceName, qverr_Status* status) noexcept
    : m_vi(vi), m_capInfo(capInfo) {
    // The constructor is noexcept, so a bad_alloc that escaped the string copy would end the
    // process; it becomes a status instead.
    try {
        m_deviceName = deviceName ? deviceName : "";
    } catch (const std::bad_alloc&) {
        qverr_Status_setCode(status, kErrorOutOfMemory);
    }
    if (status->code < 0)
        return;
    if (!m_capInfo) {
        qverr_Status_setCode(status, kErrorOutOfMemory);
        return;
    }
    m_parser.reset(new (std::nothrow) qvslid::FullyQualifiedChannelParser(
        m_deviceName.c_str(), *m_capInfo, status));
    if (!m_parser)
        qverr_Status_setCode(status, kErrorOutOfMemory);
}

tRepCapParser::~tRepCapParser() = default;

ViStatus tRepCapParser::setList(ViConstString list) noexcept {
    // The names a list stands for do not change within a session: a list
    // parsed cleanly before keeps its selection, without the engine's
    // look-ups (and so without probes to clear).
    if (reuse(list ? list : ""))
        return VI_SUCCESS;
    // Must come before m_list is overwritten, since the kept entry pairs the old list with the old
    // parser.
    keepCurrent();
    qverr::ScopedStatus record;
    try {
        m_list = list ? list : "";
    } catch (const std::bad_alloc&) {
        qverr_Status_setCode(record.get(), kErrorOutOfMemory);
    }
    // The engine records every failed name look-up of the parse as error
    // information; those are probes, and the list's own report must not be
    // hidden behind them.
    ViInt32 earlierError = 0;
    // Read before the parse, because afterwards an error from a probe could not be told from one
    // the session already had.
    Ivi_GetAttributeViInt32(m_vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &earlierError);
    if (m_parser)
        m_parser->parse(list, true, record.get());
    // Blanks name no channel: unlike the empty list (every channel) they
    // select nothing, which no caller may take for success.
    if (record.code() >= 0 && list && *list != '\0' && isBlank(list)) {
        qvslid::raise(record.get(), qvslid::kErrorBadChannelName,
                      QVSLID_SITE(qvslid::kErrorBadChannelName),
                      [this](const qverr::ErrorPayload& p) {
                          return p.addUsageString(qverr::kUsageTypeChannelName, m_list);
                      });
    }
    // Clears only when the session had no error before, so an older unread error survives. It must
    // run before checkStatus, which records the report of a refused list; clearing later would
    // wipe that report.
    if (earlierError == 0)
        Ivi_ClearErrorInfo(m_vi);
    m_failed = record.code() < 0;
    // Needs exactly 0, not just a non-negative code: a list that gave a warning is parsed again
    // next time, so the warning is not lost to the shortcut in reuse.
    m_reusable = m_parser && record.code() == 0;
    return checkStatus(record.get());
}

// With "0" and "1" used in turn, "1" first sends "0" to a slot; asking for "0" again swaps the
// two, and from then on each request is a swap without a parse.
bool tRepCapParser::reuse(const char* list) noexcept {
    if (m_reusable && m_list == list)
        return true;
    for (Kept& kept : m_kept) {
        if (kept.reusable && kept.list == list) {
            // The current parse takes the kept one's place.
            std::swap(m_parser, kept.parser);
            std::swap(m_list, kept.list);
            // If the current list had failed or warned, its slot becomes free here, and
            // keepCurrent takes it before it evicts anything.
            kept.reusable = m_reusable;
            m_reusable = true;
            m_failed = false;
            return true;
        }
    }
    return false;
}

void tRepCapParser::keepCurrent() noexcept {
    if (!m_reusable || !m_capInfo)
        return;
    // Cleared first, so each early return below simply gives up keeping this parse, and setList
    // goes on to reuse the parser for the new list.
    m_reusable = false;
    Kept* slot = nullptr;
    for (Kept& kept : m_kept) {
        if (!kept.reusable) {
            slot = &kept;
            break;
        }
    }
    try {
        if (!slot && m_kept.size() < kKeptLists)
            slot = &m_kept.emplace_back();
        // Reached with four slots all in use; they are replaced in turn, 0, 1, 2, 3 and then 0
        // again.
        if (!slot)
            slot = &m_kept[m_nextEvicted++ % kKeptLists];
        // A new slot has no parser yet. One is built because the swap below must leave m_parser
        // with something to parse the next list; if that fails, the slot stays free and the
        // current parser stays in place.
        if (!slot->parser) {
            qverr::ScopedStatus record;
            slot->parser.reset(new (std::nothrow) qvslid::FullyQualifiedChannelParser(
                m_deviceName.c_str(), *m_capInfo, record.get()));
            if (record.code() != 0)
                slot->parser.reset();
        }
        if (!slot->parser)
            return;
        // Copied before the swap: if the copy throws, the slot still pairs its old parser with its
        // old list.
        slot->list = m_list;
    } catch (const std::bad_alloc&) {
        return;
    }
    // The current parser goes to the slot with its list; the slot's spare
    // parser takes the next parse.
    std::swap(m_parser, slot->parser);
    slot->reusable = true;
}

// With an error in the record or no parser, names is left as it was; after a failed list it is
// emptied, so no earlier contents pass for a result.
void tRepCapParser::getNames(std::vector<std::string>& names, qverr_Status* status) noexcept {
    if (status->code < 0 || !m_parser)
        return;
    if (m_failed) {
        names.clear();
        return;
    }
    m_parser->getChannelNames(m_deviceName.c_str(), names, status);
}

ViStatus tRepCapParser::checkStatus(qverr_Status* status) noexcept { return status->code; }

void tRepCapParser::getIndices(std::vector<std::uint32_t>& indices,
                               qverr_Status* status) noexcept {
    if (status->code < 0 || !m_parser)
        return;
    if (m_failed) {
        indices.clear();
        return;
    }
    m_parser->getChannelIndices(m_deviceName.c_str(), indices, status);
}

// Counts the fully qualified names by building them, without passing the device name as getNames
// and getIndices do.
std::int32_t tRepCapParser::getCount(qverr_Status* status) noexcept {
    if (status->code < 0 || !m_parser || m_failed)
        return 0;
    std::vector<std::string> names;
    m_parser->getFullyQualifiedNames(names, status);
    return status->code < 0 ? 0 : static_cast<std::int32_t>(names.size());
}

bool tRepCapParser::isBlank(ViConstString text) noexcept {
    if (!text)
        return true;
    // The cast keeps characters above 127 from reaching isspace as negative values, which is
    // undefined. An empty text never enters the loop and counts as blank, which is why setList
    // tests for the empty list itself.
    for (; *text != '\0'; ++text)
        if (!std::isspace(static_cast<unsigned char>(*text)))
            return false;
    return true;
}

// channelCapInfo runs before the base constructor, so a failed count is already in the record when
// the base looks at it, and no parser is built.
tScopeChannelParser::tScopeChannelParser(ViSession vi, const char* deviceName,
                                         qverr_Status* status) noexcept
    : tRepCapParser(vi, channelCapInfo(vi, status), deviceName, status) {}

ViStatus tRepCapParser::reportRefusal(qverr_Status* status, const char* capability) noexcept {
    // In this state only the code is recorded, without a text, and no message is looked up.
    if (UnreadRefusals::active()) {
        Ivi_SetErrorInfo(m_vi, VI_FALSE, status->code, 0, VI_NULL);
        return status->code;
    }
    // "<3227> <list>\n" and, for a name the capability lacks, "<3225> <capability>\n".
    qverr::ScopedStatus messageStatus;
    qvhtl::String message;
    // The first failure in messageStatus turns the remaining appends into no-ops. It is separate
    // from the status passed in, whose code is still needed for the choice and the report below.
    const auto appendMessage = [&](const char* text) {
        if (messageStatus.code() >= 0)
            message.append(text, text + std::char_traits<char>::length(text),
                           messageStatus.get());
    };
    const auto appendTranslation = [&](std::int32_t number, const char* detail) {
        qvhtl::String text;
        if (messageStatus.code() < 0)
            return;
        const std::int32_t translated = getMessageTextStatus(m_vi, number, text);
        if (translated < 0) {
            qverr_Status_setCode(messageStatus.get(), translated);
            return;
        }
        appendMessage(text.c_str());
        appendMessage(" ");
        appendMessage(detail);
        appendMessage("\n");
    };
    appendTranslation(kMessageInvalidList, list().c_str());
    // For an unknown name in the list "9" the message has two lines, the first ending in "9" and
    // the second in the capability, such as "Channel". Other errors get the first line only.
    if (status->code == IVI_ERROR_UNKNOWN_CHANNEL_NAME)
        appendTranslation(kMessageNameNotInCapability, capability);
    // Whatever went wrong while composing, the caller gets the out-of-memory code here in place of
    // the refusal's own.
    if (messageStatus.code() < 0)
        return recordError(m_vi, kErrorOutOfMemory);
    Ivi_SetErrorInfo(m_vi, VI_FALSE, status->code, 0, message.c_str());
    return status->code;
}

ViStatus tScopeChannelParser::checkStatus(qverr_Status* status) noexcept {
    if (status->code >= 0)
        return VI_SUCCESS;
    return reportRefusal(status, kChannelCapability);
}

tP2PStreamListParser::tP2PStreamListParser(ViSession vi, std::int32_t streamCount,
                                           const char* deviceName, qverr_Status* status) noexcept
    : tRepCapParser(vi, newCapInfo(vi, kStreamCapability, streamCount, status), deviceName,
                    status) {}

// Unlike the channels' version, a positive code is passed on: a parse ending in 3 returns 3 here
// and 0 there.
ViStatus tP2PStreamListParser::checkStatus(qverr_Status* status) noexcept {
    if (status->code >= 0)
        return status->code;
    return reportRefusal(status, kStreamCapability);
}

} // namespace tarvexcommon
