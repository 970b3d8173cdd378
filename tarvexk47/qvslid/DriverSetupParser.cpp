/*
 * Turns a list of Tag:Value entries into a table that is read back by tag, and cuts the
 * DriverSetup text or its Language entry out of a whole option string. The table is used in order:
 * addTag for the allowed tags, a parse, then the reads, which are refused until m_parsed is set.
 * Allowed and parsed tags share one table, where an empty value means that the tag was not given.
 * m_entries owns the entries, and m_byTag indexes them by views into their own tag text. The
 * extract methods use none of this state.
 */
#include "qvslid/DriverSetupParser.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvslid/DriverSetupTags.h"
#include "qvslid/DriverSetupText.h"
#include "qvslid/SlidErrors.h"
#include "qvslid/ValueConverters.h"
#include "support/unicode.h"

namespace qvslid {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// A null text becomes an empty view, since building a string_view from a null pointer is
// undefined.
std::string_view viewOf(const char* text) noexcept {
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// The characters from POSITION up to the next DELIMITER (or the end),
// trimmed; POSITION moves past the delimiter (or to the end). True when a
// delimiter ended the token.
bool nextToken(std::string_view text, std::size_t& position, char delimiter,
               std::string_view& token) noexcept {
    // For "Model:K47;Noise:1" with ':' from position 0 the token is "Model" and position becomes
    // 6, the start of the value.
    const std::size_t end = text.find(delimiter, position);
    const std::size_t stop = end == npos ? text.size() : end;
    token = trimBlanks(text.substr(position, stop - position));
    position = end == npos ? text.size() : end + 1;
    return end != npos;
}

// One Tag:Value entry. There is no quoting: a value may hold ':', a tag ';'.
bool nextTagValuePair(std::string_view text, std::size_t& position, std::string_view& tag,
                      std::string_view& value, qverr_Status* status) noexcept {
    const std::size_t start = position;
    if (nextToken(text, position, ':', tag)) {
        // Read also after an empty tag: the entry runs to its ';'.
        nextToken(text, position, ';', value);
        if (!tag.empty() && !value.empty())
            return true;
    }
    // After a ';' position is one past it, so the entry shown leaves it out: "Model:;Noise:1"
    // fails with position 7 and names "Model:". A missing ':' has moved position to the end of the
    // text, so everything from start on is named.
    const std::size_t end = position == text.size() ? text.size() : position - 1;
    raiseMalformedEntry(status, trimBlanks(text.substr(start, end - start)), tag);
    return false;
}

// The DriverSetup text of a trimmed option string, as a view into it: the
// whole string when it holds no '=', else what follows the '=' after the
// first "DriverSetup" up to the next ','. False when there is none.
bool findDriverSetup(std::string_view all, std::string_view& setup) noexcept {
    if (all.empty())
        return false;
    // Without '=' there are no options to separate, so commas stay part of the DriverSetup text.
    if (all.find('=') == npos) {
        setup = all;
        return true;
    }
    const std::size_t name = findNoCase(all, "DriverSetup");
    const std::size_t equal = name == npos ? npos : all.find('=', name);
    if (equal == npos)
        return false;
    // In "DriverSetup=Model:K47,Cache=1" the '=' is at 11 and the ',' at 21, which gives the 9
    // characters "Model:K47". A ',' ends the option, so no value can hold one in this form.
    const std::size_t comma = all.find(',', equal + 1);
    setup = all.substr(equal + 1, (comma == npos ? all.size() : comma) - equal - 1);
    return true;
}

// 0xBFFA004C for a tag given twice: the tag as written the second time and
// both values, so that the caller sees which one to drop.
void raiseRepeatedTag(qverr_Status* status, std::string_view tag, std::string_view first,
                      std::string_view second) noexcept {
    // The copies can throw, and an exception leaving a noexcept function ends the program. When
    // memory is short the code is still raised, only without its texts.
    std::string tagText;
    std::vector<std::string> values;
    try {
        tagText.assign(tag);
        values = {std::string(first), std::string(second)};
    } catch (...) {
        raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue));
        return;
    }
    raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue),
          [&](const qverr::ErrorPayload& p) {
              return p.addUsageString(kSidlRepeatedTag, tagText)
                  .addUsageStringList(kSidlRepeatedValues, values);
          });
}

} // namespace

// A text such as "K47" without ':' arrives with itself as the tag and is reported as lacking a
// value; a lone ';' ends up with an empty tag and is reported as lacking a tag.
void raiseMalformedEntry(qverr_Status* status, std::string_view entry,
                         std::string_view tag) noexcept {
    // A stray ';' is no tag.
    while (!tag.empty() && tag.front() == ';')
        tag = trimBlanks(tag.substr(1));
    std::string entryText;
    try {
        entryText.assign(entry);
    } catch (...) {
        raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue));
        return;
    }
    raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue),
          [&](const qverr::ErrorPayload& p) {
              return addValidValues(
                  p.addElaboration(tag.empty() ? kSidlEntryWithoutTag : kSidlEntryWithoutValue)
                      .addUsageString(qverr::kUsageTypeInvalidInput, entryText),
                  tag);
          });
}

// Cuts at ';' before it looks for ':', unlike nextTagValuePair: in "Foo;Language:de" the entry is
// found here, while the table parser reads the tag "Foo;Language".
LanguageEntry findLanguageEntry(std::string_view setup) noexcept {
    LanguageEntry entry;
    // After a trailing ';' start equals n, where substr is still valid and gives an empty item;
    // the missing next ';' then ends the loop.
    const std::size_t n = setup.size();
    // Every entry runs to its ';', and its tag to the entry's first ':'.
    for (std::size_t start = 0; start <= n;) {
        const std::size_t semicolon = setup.find(';', start);
        const std::size_t end = semicolon == npos ? n : semicolon;
        const std::string_view item = setup.substr(start, end - start);
        const std::size_t colon = item.find(':');
        const std::string_view tag = colon == npos ? item : trimBlanks(item.substr(0, colon));
        if (colon != npos && qvhtl::compareNoCase(tag, "Language") == 0) {
            const std::string_view value = trimBlanks(item.substr(colon + 1));
            // The first entry stays the result. The search stops at the second one, so a third is
            // not looked at.
            if (entry.valid) {
                entry.repeated = true;
                entry.repeatedTag = tag;
                entry.repeatedValue = value;
                return entry;
            }
            entry.valid = true;
            entry.value = value;
            entry.text = trimBlanks(item);
            // The tag is a view into SETUP, so the difference of the pointers is its offset there.
            const std::size_t at = static_cast<std::size_t>(tag.data() - setup.data());
            // Something must follow the ':', and the entry with one ';' must cover the text.
            // "Language:de;" has n 12 and end 11, and 11 - 0 + 1 reaches 12; with "Model:K47"
            // added n is 21 and it does not. A bare "Language:" has nothing after its ':' and does
            // not count.
            entry.spansDriverSetup = start + colon + 1 < n && end - at + 1 >= n;
        }
        if (semicolon == npos)
            break;
        start = semicolon + 1;
    }
    return entry;
}

bool behaviorFromWord(std::span<const BehaviorWord> words, std::string_view text,
                      std::int32_t& value) noexcept {
    // VALUE is written only on a match; getWord relies on this to keep its fallback.
    for (const BehaviorWord& w : words) {
        if (qvhtl::compareNoCase(text, w.word) == 0) {
            value = w.value;
            return true;
        }
    }
    return false;
}

// m_byTag points to the same entries and does not own them, so each is deleted once, through
// m_entries.
DriverSetupParser::~DriverSetupParser() {
    for (Entry* entry : m_entries)
        delete entry;
}

// Must ignore case just as TagEqual does: tags that compare equal need equal hashes, or "MODEL"
// would miss the entry stored as "Model".
std::size_t DriverSetupParser::TagHash::operator()(std::string_view tag) const noexcept {
    return qvunicode::hashIgnoringCase(tag);
}

bool DriverSetupParser::TagEqual::operator()(std::string_view a,
                                             std::string_view b) const noexcept {
    return qvunicode::compareIgnoringCase(a, b) == 0;
}

// Case is ignored but blanks are not, so callers trim the tag first.
DriverSetupParser::Entry* DriverSetupParser::find(std::string_view tag) const noexcept {
    const auto found = m_byTag.find(tag);
    return found == m_byTag.end() ? nullptr : found->second;
}

// Adds an entry completely or not at all: a failure at any step takes it out of the index and
// frees it. Callers make sure with find that the tag is new.
DriverSetupParser::Entry* DriverSetupParser::append(std::string_view tag, std::string_view value,
                                                    qverr_Status* status) noexcept {
    Entry* entry = new (std::nothrow) Entry;
    if (entry == nullptr) {
        qvhtl::detail::raiseMemoryFull(status);
        return nullptr;
    }
    entry->tag.assignRange(tag.data(), tag.size(), status);
    entry->value.assignRange(value.data(), value.size(), status);
    bool indexed = false;
    if (!failed(status)) {
        try {
            // The key is a view into the entry's own tag, so the tag has to be filled first and
            // must not change while it is indexed. The entry stays at its heap address when
            // m_entries grows.
            indexed = m_byTag.emplace(entry->tag.view(), entry).second;
        } catch (...) {
            qvhtl::detail::raiseMemoryFull(status);
        }
    }
    if (!failed(status))
        m_entries.insertRange(m_entries.end(), &entry, &entry + 1, status);
    if (failed(status)) {
        // The index entry goes before the entry itself, because its key points into the text that
        // the delete frees.
        if (indexed)
            m_byTag.erase(entry->tag.view());
        delete entry;
        return nullptr;
    }
    return entry;
}

void DriverSetupParser::addTag(const char* tag, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    const std::string_view name = trimBlanks(viewOf(tag));
    if (name.empty() || find(name) != nullptr) {
        raise(status, kErrorSoftwareFault, QVSLID_SITE(kErrorSoftwareFault));
        return;
    }
    // The empty value marks the tag as allowed but not given; parseDriverSetup fills it in.
    append(name, {}, status);
}

void DriverSetupParser::parseDriverSetupStrict(const char* text, qverr_Status* status) noexcept {
    parseDriverSetup(text, true, status);
}

void DriverSetupParser::parseDriverSetup(const char* text, bool strict,
                                         qverr_Status* status) noexcept {
    if (failed(status))
        return;
    // Cleared first, so that reads are refused after a failed parse even if an earlier one
    // succeeded. Values from an earlier parse stay in the table, so giving such a tag again counts
    // as a repeat.
    m_parsed = false;
    const std::string_view setup = trimBlanks(viewOf(text));
    // Comes before the strict check, so a blank text is accepted even when no tag is registered.
    if (setup.empty()) {
        m_parsed = true;
        return;
    }
    if (strict && m_entries.empty()) {
        raise(status, kErrorSoftwareFault, QVSLID_SITE(kErrorSoftwareFault));
        return;
    }
    // A whole option string has to go through extractDriverSetup first: "DriverSetup=Model:K47" is
    // refused here, while the "Model:K47" cut from it passes.
    if (setup.find('=') != npos) {
        raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue),
              [&](const qverr::ErrorPayload& p) {
                  return p.addElaboration(kSidlSetupContainsEqual);
              });
        return;
    }
    // A text without ':' fails at its first entry, which the refusal names.
    std::size_t position = 0;
    // Each round moves position past one entry. One trailing ';' leaves nothing to read and is
    // accepted; a second one leaves the entry ";", which is refused.
    while (position < setup.size()) {
        std::string_view tag, value;
        if (!nextTagValuePair(setup, position, tag, value, status))
            return;
        Entry* entry = find(tag);
        // nextTagValuePair returns no empty value, so an empty one here can only belong to a tag
        // that was registered and not yet given.
        if (entry != nullptr && entry->value.empty()) {
            entry->value.assignRange(value.data(), value.size(), status);
        } else if (entry != nullptr) {
            // For "Model:K47;model:K48" this names the tag "model" and the values "K47" and "K48";
            // the table keeps "K47".
            raiseRepeatedTag(status, tag, entry->value.view(), value);
        } else if (strict) {
            // The tag is a view into the text and has no NUL at its end, so it is copied to get
            // one for c_str.
            qvhtl::String offending;
            offending.assignRange(tag.data(), tag.size(), status);
            raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue),
                  [&](const qverr::ErrorPayload& p) {
                      return p.addUsageString(kSidlInvalidTag, offending.c_str());
                  });
        } else {
            append(tag, value, status);
        }
        if (failed(status))
            return;
    }
    m_parsed = true;
}

// A registered tag that was not given is no error: its empty value is returned, and the reads turn
// it into found = false.
const qvhtl::String* DriverSetupParser::findEntry(const char* tag,
                                                  qverr_Status* status) const noexcept {
    const Entry* entry = m_parsed ? find(trimBlanks(viewOf(tag))) : nullptr;
    if (entry == nullptr) {
        raise(status, kErrorSoftwareFault, QVSLID_SITE(kErrorSoftwareFault));
        return nullptr;
    }
    return &entry->value;
}

std::int32_t DriverSetupParser::getValue(const char* tag, char* buffer, std::int32_t bufferSize,
                                         bool& found, qverr_Status* status) noexcept {
    found = false;
    if (failed(status))
        return 0;
    const qvhtl::String* value = findEntry(tag, status);
    if (value == nullptr || value->empty())
        return 0;
    found = true;
    const auto length = static_cast<std::int32_t>(value->length());
    // For "K47" a buffer of 4 gets the text and its NUL, and 3 is returned. A buffer of 3 gets
    // nothing and 4, the size needed, is returned, so a result below bufferSize means the text was
    // copied.
    if (buffer == nullptr || length >= bufferSize)
        return length + 1;
    std::memcpy(buffer, value->c_str(), value->length() + 1);
    return length;
}

// The shared path of the number and Boolean reads, which differ only in converter and usage entry.
// T is deduced from both VALUE and the converter, so a pair that does not match fails to compile.
template <class T>
void DriverSetupParser::getConverted(const char* tag, T& value, bool& found,
                                     bool (*tryParse)(std::string_view, T&), const char* usage,
                                     qverr_Status* status) noexcept {
    // Reset before the status check, so the caller gets defined outputs even when an earlier error
    // makes this read do nothing.
    value = T{};
    found = false;
    if (failed(status))
        return;
    const qvhtl::String* text = findEntry(tag, status);
    if (text == nullptr || text->empty())
        return;
    // Set before the conversion: found says that the tag was given, and stays true when its text
    // is refused.
    found = true;
    if (!tryParse(text->view(), value)) {
        raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue),
              [&](const qverr::ErrorPayload& p) { return p.addUsageString(usage, text->c_str()); });
    }
}

void DriverSetupParser::getInt64(const char* tag, std::int64_t& value, bool& found,
                                 qverr_Status* status) noexcept {
    getConverted(tag, value, found, tryParseInt64, kSidlNotInteger, status);
}

void DriverSetupParser::getUInt64(const char* tag, std::uint64_t& value, bool& found,
                                  qverr_Status* status) noexcept {
    getConverted(tag, value, found, tryParseUInt64, kSidlNotInteger, status);
}

void DriverSetupParser::getInt32(const char* tag, std::int32_t& value, bool& found,
                                 qverr_Status* status) noexcept {
    getConverted(tag, value, found, tryParseInt32, kSidlNotInteger, status);
}

void DriverSetupParser::getUInt32(const char* tag, std::uint32_t& value, bool& found,
                                  qverr_Status* status) noexcept {
    getConverted(tag, value, found, tryParseUInt32, kSidlNotInteger, status);
}

void DriverSetupParser::getBoolean(const char* tag, bool& value, bool& found,
                                   qverr_Status* status) noexcept {
    getConverted(tag, value, found, tryParseBoolean, kSidlNotBoolean, status);
}

void DriverSetupParser::getWord(const char* tag, std::int32_t& value, bool& found,
                                std::span<const BehaviorWord> words, std::int32_t fallback,
                                const char* usage, qverr_Status* status) noexcept {
    // Unlike getConverted, this leaves VALUE and found untouched when the status already holds an
    // error.
    if (failed(status))
        return;
    // Set before the look-up, so a tag that was not given, an unregistered tag and an unknown word
    // all leave the fallback.
    value = fallback;
    found = false;
    const qvhtl::String* text = findEntry(tag, status);
    if (text == nullptr || text->empty())
        return;
    found = true;
    if (!behaviorFromWord(words, text->view(), value)) {
        raise(status, kErrorBadOptionValue, QVSLID_SITE(kErrorBadOptionValue),
              [&](const qverr::ErrorPayload& p) { return p.addUsageString(usage, text->c_str()); });
    }
}

// "anyprocess" gives kAutoCloseFromAnyProcess; "Sometimes" gives an error with found true and
// VALUE at kAutoCloseFromSameProcess.
void DriverSetupParser::getAutoCloseBehavior(const char* tag, std::int32_t& value, bool& found,
                                             qverr_Status* status) noexcept {
    getWord(tag, value, found, kAutoCloseWords, kAutoCloseFromSameProcess, kUsageInvalidAutoClose,
            status);
}

void DriverSetupParser::getCoexistenceBehavior(const char* tag, std::int32_t& value, bool& found,
                                               qverr_Status* status) noexcept {
    getWord(tag, value, found, kCoexistenceWords, kCoexistenceRespectAutoClose,
            kUsageInvalidCoexistence, status);
}

void DriverSetupParser::extractDriverSetup(const char* options, qvhtl::String& driverSetup,
                                           qverr_Status* status) noexcept {
    if (failed(status))
        return;
    // Finding no DriverSetup raises no error, so a caller who needs to tell must give the output a
    // known content beforehand.
    std::string_view setup;
    if (findDriverSetup(trimBlanks(viewOf(options)), setup))
        driverSetup.assignRange(setup.data(), setup.size(), status);
}

// Finds the Language entry, works out the range [from, to) to cut from the trimmed string, and
// writes the outputs only after everything before has succeeded.
void DriverSetupParser::extractLanguage(const char* options, qvhtl::String& language,
                                        qvhtl::String* remainder, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    if (options == nullptr) {
        language.erase(0, language.length());
        if (remainder != nullptr)
            remainder->erase(0, remainder->length());
        return;
    }
    // Worked on aside: the option string may lie in one of the outputs.
    qvhtl::String copy;
    copy.assign(options, status);
    if (failed(status))
        return;
    // This view, setup and the views in entry all point into copy, which must stay unchanged until
    // the outputs are written.
    const std::string_view all = trimBlanks(copy.view());
    std::string_view setup;
    // The result can be ignored: without a DriverSetup the view stays empty, no entry is found,
    // and the remainder is the whole trimmed string.
    findDriverSetup(all, setup);
    const LanguageEntry entry = findLanguageEntry(trimBlanks(setup));
    if (entry.repeated) {
        // Refused as every other tag given twice is.
        raiseRepeatedTag(status, entry.repeatedTag, entry.value, entry.repeatedValue);
        return;
    }

    qvhtl::String rest;
    if (remainder != nullptr) {
        // An empty range at 0 cuts nothing, which is the case without a Language entry.
        std::size_t from = 0, to = 0;
        if (entry.valid && entry.spansDriverSetup) {
            // The whole DriverSetup option goes, with the ',' after it.
            const std::size_t name = findNoCase(all, "DriverSetup");
            // A string without '=' may lack the option name and is then cut from its start. For
            // "DriverSetup=Language:de,Cache=1" the range is 0 to 24 and "Cache=1" remains.
            from = name == npos ? 0 : name;
            const std::size_t comma = all.find(',', from);
            to = comma == npos ? all.size() : comma + 1;
        } else if (entry.valid) {
            // The entry with its ';', but never past the end of the DriverSetup
            // option: the options after it must reach the engine.
            from = static_cast<std::size_t>(entry.text.data() - all.data());
            // In "DriverSetup=Language:de;Model:K47,Cache=1" the cut runs from 12 to 24 and leaves
            // "DriverSetup=Model:K47,Cache=1". If the ',' comes first, the cut stops before it, so
            // that it still separates the options.
            const std::size_t semicolon = all.find(';', from);
            const std::size_t comma = all.find(',', from);
            if (semicolon != npos && (comma == npos || semicolon < comma))
                to = semicolon + 1;
            else
                to = comma == npos ? all.size() : comma;
        }
        rest.append(all.data(), all.data() + from, status);
        rest.append(all.data() + to, all.data() + all.size(), status);
    }
    // Last check before the outputs are touched: a failure while building the rest leaves both as
    // they were.
    if (failed(status))
        return;
    language.assignRange(entry.value.data(), entry.value.size(), status);
    if (remainder != nullptr)
        remainder->assignRange(rest.c_str(), rest.length(), status);
}

void DriverSetupParser::extractLanguageToBuffers(const char* options, char language[16],
                                                 char remainder[512],
                                                 qverr_Status* status) noexcept {
    if (failed(status))
        return;
    // Both buffers are emptied before OPTIONS is read, so OPTIONS must not lie in either of them.
    // After an error in this call they hold empty texts.
    if (language != nullptr)
        language[0] = '\0';
    if (remainder != nullptr)
        remainder[0] = '\0';
    qvhtl::String languageText, rest;
    extractLanguage(options, languageText, remainder != nullptr ? &rest : nullptr, status);
    if (failed(status))
        return;
    // A text cut to its buffer would be another text: refused instead.
    if (language != nullptr && languageText.length() >= 16) {
        // 15 characters and the NUL fill the buffer. Both lengths are checked before either copy,
        // so a remainder that is too long leaves the language empty too.
        raiseValueTooLong(status, "Language", languageText.view(), 15);
        return;
    }
    if (remainder != nullptr && rest.length() >= 512) {
        raiseValueTooLong(status, "optionString", rest.view(), 511);
        return;
    }
    if (language != nullptr)
        std::memcpy(language, languageText.c_str(), languageText.length() + 1);
    if (remainder != nullptr)
        std::memcpy(remainder, rest.c_str(), rest.length() + 1);
}

} // namespace qvslid
