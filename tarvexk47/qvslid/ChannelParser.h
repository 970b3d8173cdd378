// One device's part of a channel list ("0,1", "0-3", "3:0") turned into the
// 0-based indices of a repeated capability.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvslid/RepCapInfo.h"
#include "support/status.h"

namespace qvslid {

// Character classes of channel and index lists; a byte above 127 belongs to
// none of them.
inline bool isAscii(char c) noexcept { return static_cast<unsigned char>(c) < 0x80; }
bool isNameCharacter(char c) noexcept;
inline bool isRangeSeparator(char c) noexcept { return c == '-' || c == ':'; }
bool isBlankCharacter(char c) noexcept;

/// Past the blanks at p.
const char* skipBlanks(const char* p) noexcept;
/// The next ',' at or after p, or the terminator.
const char* itemEnd(const char* p) noexcept;

class ChannelParser {
public:
    /// info is not owned and must outlive the parser.
    explicit ChannelParser(const iRepCapInfo& info) noexcept : m_info(info) {}
    ChannelParser(const ChannelParser&) = delete;
    ChannelParser& operator=(const ChannelParser&) = delete;
    virtual ~ChannelParser() = default;

    /// Names and ranges of names separated by commas, in list order; a null,
    /// empty or blank list and a trailing ',' give no error. Raises
    /// 0xBFFA0054 (syntax), 0xBFFA0020 (unknown name), 0xBFFA003E (a channel
    /// named twice) or 0xBFFA0056 (memory; the record is reset first).
    void parse(const char* list, qverr_Status* status) noexcept;

    /// The result of the last parse (what was appended before a failure).
    const std::vector<std::uint32_t>& indices() const noexcept { return m_indices; }
    /// The offending part of the last failed parse; "" after a success.
    const std::string& errorText() const noexcept { return m_errorText; }

private:
    bool parseItem(const char*& p, qverr_Status* status);
    bool readName(const char*& p, std::uint32_t& index, qverr_Status* status);
    void checkDuplicates(qverr_Status* status);

    const iRepCapInfo& m_info;
    std::vector<std::uint32_t> m_indices;
    std::string m_errorText;
};

} // namespace qvslid
