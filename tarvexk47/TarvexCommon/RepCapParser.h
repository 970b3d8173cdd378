// The session's list parsers: a caller's channel list (repeated capability
// "Channel") or peer-to-peer stream list ("P2PStreams") turned into this
// session's names or indices, with a readable report of a bad list.
//
// Calling order: isBlank where a caller cares what a blank list means, then
// setList, then getCount, getIndices or getNames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "qvsidl/IviCapInfo.h"
#include "qvslid/FullyQualifiedChannelParser.h"
#include "support/status.h"

namespace tarvexcommon {

class tRepCapParser {
public:
    /// Takes ownership of capInfo. When the record holds no error afterwards,
    /// builds the list parser over deviceName (the device prefix a list may
    /// carry); a missing capInfo or a failed allocation stores 0xBFFF003C.
    /// The caller reads the record: a parser left with an error is not used.
    tRepCapParser(ViSession vi, tarvexk47::nQVSIDL100::tIviCapInfo* capInfo,
                  const char* deviceName, qverr_Status* status) noexcept;
    tRepCapParser(const tRepCapParser&) = delete;
    tRepCapParser& operator=(const tRepCapParser&) = delete;
    virtual ~tRepCapParser();

    /// Keeps and parses the list (null or empty: every instance; blanks only:
    /// 0xBFFA0054, no instance); the result is checkStatus of the parse.
    virtual ViStatus setList(ViConstString list) noexcept;
    /// Names of this device's entries of the parsed list, in list order.
    virtual void getNames(std::vector<std::string>& names, qverr_Status* status) noexcept;
    /// The parse's code as the caller's result.
    virtual ViStatus checkStatus(qverr_Status* status) noexcept;

    /// 0-based indices of this device's entries, in list order.
    void getIndices(std::vector<std::uint32_t>& indices, qverr_Status* status) noexcept;
    /// Number of entries of the parsed list; 0 when the record holds an error
    /// or the last list failed.
    std::int32_t getCount(qverr_Status* status) noexcept;
    /// True for a null text or one of white space only.
    static bool isBlank(ViConstString text) noexcept;

protected:
    /// The last list given to setList ("" for null).
    const std::string& list() const noexcept { return m_list; }
    /// Records the refused parse (an error in STATUS) as the engine's error
    /// information, with a message naming the list and, for a name the
    /// capability lacks, the capability; returns its code (0xBFFF003C when
    /// the message cannot be made).
    ViStatus reportRefusal(qverr_Status* status, const char* capability) noexcept;

    ViSession m_vi;

private:
    std::string m_deviceName;
    std::unique_ptr<tarvexk47::nQVSIDL100::tIviCapInfo> m_capInfo;
    std::unique_ptr<qvslid::FullyQualifiedChannelParser> m_parser;
    std::string m_list;
    /// The last list failed: it selects nothing (not the part read before
    /// the failure).
    bool m_failed = false;
    /// The last list parsed without error or warning: the same list again
    /// needs no new parse.
    bool m_reusable = false;

    /// Earlier lists parsed cleanly, each with the parser that holds its
    /// selection (reads alternate between a few channel names).
    struct Kept {
        std::unique_ptr<qvslid::FullyQualifiedChannelParser> parser;
        std::string list;
        bool reusable = false;
    };
    static constexpr std::size_t kKeptLists = 4;
    std::vector<Kept> m_kept;
    std::size_t m_nextEvicted = 0;
    /// Makes a kept list (or the current one) current again; false when the
    /// list has no clean parse kept.
    bool reuse(const char* list) noexcept;
    /// Keeps the current clean parse aside before the parser takes another
    /// list.
    void keepCurrent() noexcept;
};

/// The channels: a bad list is reported to the engine with a message naming
/// the list (and the capability, for an unknown name); warnings become 0.
class tScopeChannelParser final : public tRepCapParser {
public:
    /// Reads the engine's channel count (attribute 1050203) into the record
    /// first.
    tScopeChannelParser(ViSession vi, const char* deviceName, qverr_Status* status) noexcept;
    ViStatus checkStatus(qverr_Status* status) noexcept override;
};

/// The peer-to-peer streams: a bad list is reported as the channels' is;
/// warnings stay the result.
class tP2PStreamListParser final : public tRepCapParser {
public:
    tP2PStreamListParser(ViSession vi, std::int32_t streamCount, const char* deviceName,
                         qverr_Status* status) noexcept;
    ViStatus checkStatus(qverr_Status* status) noexcept override;
};

} // namespace tarvexcommon
