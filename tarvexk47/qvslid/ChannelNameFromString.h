// Index lists such as "0-3,5" turned into the comma-joined channel names that
// GetChannelName reports for them (index i asks for name i + 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "support/status.h"

namespace qvslid {

/// Numbers and ranges of numbers ("3-1" is 3, 2, 1) separated by commas.
/// Every number must lie below channelCount (0xBFFA0051 otherwise), checked
/// before its range is expanded: an index list is outside input and a range
/// never grows beyond the channels. Raises 0xBFFA0054 for bad syntax; a list
/// without any index sets 0xBFFA003D.
void parseIndicesString(const char* text, std::uint32_t channelCount,
                        std::vector<std::uint32_t>& indices, qverr_Status* status) noexcept;

/// The exported GetChannelName's shape: index from 1; buffer size 0 and no
/// buffer asks for the size the name needs.
using GetChannelNameFunction = ViStatus (*)(ViSession vi, ViInt32 index, ViInt32 bufferSize,
                                            ViChar buffer[]);

class GetChannelNameAdapterInterface {
public:
    virtual ViStatus getChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize,
                                    ViChar buffer[]) noexcept = 0;
    virtual ~GetChannelNameAdapterInterface() = default;
};

class GetChannelNameAdapter final : public GetChannelNameAdapterInterface {
public:
    explicit GetChannelNameAdapter(GetChannelNameFunction function) noexcept
        : m_function(function) {}
    GetChannelNameAdapter(const GetChannelNameAdapter&) = delete;
    GetChannelNameAdapter& operator=(const GetChannelNameAdapter&) = delete;

    ViStatus getChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize,
                            ViChar buffer[]) noexcept override {
        return m_function(vi, index, bufferSize, buffer);
    }

private:
    GetChannelNameFunction m_function;
};

class ChannelNameFromIndexGetterInterface {
public:
    /// The name of the 1-based index into name.
    virtual void getName(std::uint32_t index, std::string& name,
                         qverr_Status* status) noexcept = 0;
    virtual ~ChannelNameFromIndexGetterInterface() = default;
};

class ChannelNameFromIndexGetter final : public ChannelNameFromIndexGetterInterface {
public:
    /// adapter is not owned and must outlive the getter.
    ChannelNameFromIndexGetter(GetChannelNameAdapterInterface& adapter, ViSession vi) noexcept
        : m_adapter(adapter), m_vi(vi) {}
    ChannelNameFromIndexGetter(const ChannelNameFromIndexGetter&) = delete;
    ChannelNameFromIndexGetter& operator=(const ChannelNameFromIndexGetter&) = delete;

    /// Asks for the size, then for the name. A failed size query is raised
    /// with its code, a size of 0 or 1 as -52003, any non-zero answer of the
    /// second call with its code.
    void getName(std::uint32_t index, std::string& name, qverr_Status* status) noexcept override;

private:
    GetChannelNameAdapterInterface& m_adapter;
    ViSession m_vi;
};

/// The names of the indices of text (parseIndicesString), joined by ",".
void getChannelNameFromString(const char* text, std::uint32_t channelCount,
                              ChannelNameFromIndexGetterInterface& getter, std::string& names,
                              qverr_Status* status) noexcept;

} // namespace qvslid
