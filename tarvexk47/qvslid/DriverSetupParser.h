// The DriverSetup part of an IVI option string: a list of Tag:Value entries
// separated by ';' (DriverSetup=Model:K47;BoardType:PXIe;Language:de).
//
// A parser lives on its caller's stack for one task and is never shared.
// Every operation does nothing once the status record holds an error, and
// raises its own errors into it (SlidErrors.h). Tags compare without regard
// to case (Unicode folding of the Latin ranges); value words (Booleans,
// behaviours) compare byte by byte after tolower.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>

#include "qvslid/SessionBehaviors.h"
#include "support/htl.h"
#include "support/status.h"

namespace qvslid {

/// One word of a behaviour option and its value.
struct BehaviorWord {
    const char* word;
    std::int32_t value;
};

inline constexpr BehaviorWord kAutoCloseWords[] = {
    {"Never", kAutoCloseNever},
    {"SameProcess", kAutoCloseFromSameProcess},
    {"AnyProcess", kAutoCloseFromAnyProcess},
};
inline constexpr BehaviorWord kCoexistenceWords[] = {
    {"RespectAutoCloseBehavior", kCoexistenceRespectAutoClose},
    {"AllowSessionOverlapSameProcess", kCoexistenceAllowOverlapSameProcess},
};

/// The value of the first word that equals TEXT without regard to case
/// (byte-wise tolower); false when none does.
bool behaviorFromWord(std::span<const BehaviorWord> words, std::string_view text,
                      std::int32_t& value) noexcept;

/// 0xBFFA004C for a DriverSetup ENTRY (as written) without a tag or a value
/// (TAG empty, after any stray ';'): how an entry is written, the entry, and
/// the values TAG takes where they are a list. Nothing for an error status.
void raiseMalformedEntry(qverr_Status* status, std::string_view entry,
                         std::string_view tag) noexcept;

/// The Language entry of a DriverSetup text: the first entry whose tag (what
/// stands before its ':') is Language, in any case; a second one is noted.
struct LanguageEntry {
    bool valid = false;
    bool spansDriverSetup = false; ///< the entry is all the DriverSetup holds
    std::string_view value;        ///< trimmed; may be empty
    std::string_view text;         ///< the entry as written, trimmed
    bool repeated = false;         ///< another entry has the tag too
    std::string_view repeatedTag;  ///< the tag as that entry writes it
    std::string_view repeatedValue;
};
/// Views into SETUP, which must outlive the result.
LanguageEntry findLanguageEntry(std::string_view setup) noexcept;

class DriverSetupParserInterface {
public:
    virtual ~DriverSetupParserInterface() = default;

    virtual void addTag(const char* tag, qverr_Status* status) noexcept = 0;
    virtual void parseDriverSetupStrict(const char* text, qverr_Status* status) noexcept = 0;
    virtual void parseDriverSetup(const char* text, bool strict, qverr_Status* status) noexcept = 0;
    virtual std::int32_t getValue(const char* tag, char* buffer, std::int32_t bufferSize,
                                  bool& found, qverr_Status* status) noexcept = 0;
    virtual void getInt64(const char* tag, std::int64_t& value, bool& found,
                          qverr_Status* status) noexcept = 0;
    virtual void getUInt64(const char* tag, std::uint64_t& value, bool& found,
                           qverr_Status* status) noexcept = 0;
    virtual void getInt32(const char* tag, std::int32_t& value, bool& found,
                          qverr_Status* status) noexcept = 0;
    virtual void getUInt32(const char* tag, std::uint32_t& value, bool& found,
                           qverr_Status* status) noexcept = 0;
    virtual void getBoolean(const char* tag, bool& value, bool& found,
                            qverr_Status* status) noexcept = 0;
    virtual void getAutoCloseBehavior(const char* tag, std::int32_t& value, bool& found,
                                      qverr_Status* status) noexcept = 0;
    virtual void getCoexistenceBehavior(const char* tag, std::int32_t& value, bool& found,
                                        qverr_Status* status) noexcept = 0;
    virtual void extractLanguageToBuffers(const char* options, char language[16],
                                          char remainder[512], qverr_Status* status) noexcept = 0;
    virtual void extractLanguage(const char* options, qvhtl::String& language,
                                 qvhtl::String* remainder, qverr_Status* status) noexcept = 0;
    virtual void extractDriverSetup(const char* options, qvhtl::String& driverSetup,
                                    qverr_Status* status) noexcept = 0;
};

class DriverSetupParser final : public DriverSetupParserInterface {
public:
    DriverSetupParser() noexcept = default;
    DriverSetupParser(const DriverSetupParser&) = delete;
    DriverSetupParser& operator=(const DriverSetupParser&) = delete;
    ~DriverSetupParser() override;

    /// Registers an allowed tag (trimmed) with no value. An empty or already
    /// registered tag is -52003.
    void addTag(const char* tag, qverr_Status* status) noexcept override;

    /// parseDriverSetup with strict true.
    void parseDriverSetupStrict(const char* text, qverr_Status* status) noexcept override;

    /// Fills the table from TEXT (null or blank: nothing to parse). Strict
    /// accepts registered tags only (and needs at least one). Refused with
    /// 0xBFFA004C: '=' anywhere, an entry without tag or value (so a text
    /// without ':'; the entry named), a tag given twice (both values named),
    /// an unregistered tag in a strict parse. Entries stored
    /// before an error stay; the parser counts as parsed only after success.
    void parseDriverSetup(const char* text, bool strict, qverr_Status* status) noexcept override;

    /// Copies the tag's value with its NUL and returns its length L when
    /// L < bufferSize; otherwise copies nothing and returns L + 1 (a null
    /// buffer counts as size 0). found is true for a non-empty value; 0 when
    /// not found. Reading before a parse, or a tag neither registered nor
    /// parsed, is -52003.
    std::int32_t getValue(const char* tag, char* buffer, std::int32_t bufferSize, bool& found,
                          qverr_Status* status) noexcept override;

    // Typed reads: value and found start at 0 and false; a value that does
    // not convert is 0xBFFA004C with the entry "kSidlNotInteger" (or
    // "kSidlNotBoolean") naming the text.
    void getInt64(const char* tag, std::int64_t& value, bool& found,
                  qverr_Status* status) noexcept override;
    void getUInt64(const char* tag, std::uint64_t& value, bool& found,
                   qverr_Status* status) noexcept override;
    void getInt32(const char* tag, std::int32_t& value, bool& found,
                  qverr_Status* status) noexcept override;
    void getUInt32(const char* tag, std::uint32_t& value, bool& found,
                   qverr_Status* status) noexcept override;
    void getBoolean(const char* tag, bool& value, bool& found,
                    qverr_Status* status) noexcept override;

    /// AutoCloseBehavior words; value starts at kAutoCloseFromSameProcess and
    /// keeps it for an unknown word (0xBFFA004C, entry "Invalid value for
    /// AutoCloseBehavior" naming the text).
    void getAutoCloseBehavior(const char* tag, std::int32_t& value, bool& found,
                              qverr_Status* status) noexcept override;
    /// CoexistenceBehavior words, likewise, default
    /// kCoexistenceRespectAutoClose.
    void getCoexistenceBehavior(const char* tag, std::int32_t& value, bool& found,
                                qverr_Status* status) noexcept override;

    /// extractLanguage into caller buffers, both emptied first; REMAINDER may
    /// be null. A language of 16 bytes or more, or a remainder of 512 or more,
    /// is refused (0xBFFA004C, raiseValueTooLong), never cut.
    void extractLanguageToBuffers(const char* options, char language[16], char remainder[512],
                                  qverr_Status* status) noexcept override;

    /// LANGUAGE: the value of the DriverSetup's Language entry (empty when
    /// there is none; findLanguageEntry). A second Language entry is refused
    /// as every repeated tag is, the outputs untouched. REMAINDER (may be null):
    /// the trimmed option string without that entry and its ';', or without
    /// the whole DriverSetup option when the entry is all it holds. The
    /// removal never reaches past the DriverSetup option. A null option string
    /// gives two empty texts.
    void extractLanguage(const char* options, qvhtl::String& language, qvhtl::String* remainder,
                         qverr_Status* status) noexcept override;

    /// The DriverSetup text of an option string: the whole trimmed string when
    /// it holds no '=', else the text after the '=' that follows the first
    /// "DriverSetup" up to the next ',' (not trimmed). DRIVER_SETUP is left
    /// untouched when there is none.
    void extractDriverSetup(const char* options, qvhtl::String& driverSetup,
                            qverr_Status* status) noexcept override;

private:
    struct Entry {
        qvhtl::String tag;
        qvhtl::String value;
    };

    Entry* find(std::string_view tag) const noexcept;
    Entry* append(std::string_view tag, std::string_view value, qverr_Status* status) noexcept;
    const qvhtl::String* findEntry(const char* tag, qverr_Status* status) const noexcept;
    template <class T>
    void getConverted(const char* tag, T& value, bool& found, bool (*tryParse)(std::string_view, T&),
                      const char* usage, qverr_Status* status) noexcept;
    void getWord(const char* tag, std::int32_t& value, bool& found,
                 std::span<const BehaviorWord> words, std::int32_t fallback, const char* usage,
                 qverr_Status* status) noexcept;

    struct TagHash {
        std::size_t operator()(std::string_view tag) const noexcept;
    };
    struct TagEqual {
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };

    qvhtl::Vector<Entry*> m_entries;
    // The entries by tag, so that a parse takes time in proportion to its text.
    std::unordered_map<std::string_view, Entry*, TagHash, TagEqual> m_byTag;
    bool m_parsed = false;
};

} // namespace qvslid
