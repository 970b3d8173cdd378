// Channel lists whose items may carry a device prefix ("Dev1/0-1,Dev1/3"):
// the result is kept as ordered (device, channel) pairs, none twice, and read
// back as names, fully qualified names or indices per device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qvslid/ChannelParser.h"
#include "qvslid/RepCapInfo.h"
#include "support/status.h"

namespace qvslid {

class FullyQualifiedChannelParserInterface {
public:
    virtual ~FullyQualifiedChannelParserInterface() = default;

    /// A null or empty list gives every channel of every device when
    /// emptyMeansAll is true, else none; a list of blanks gives none.
    virtual void parse(const char* list, bool emptyMeansAll, qverr_Status* status) noexcept = 0;
    /// Device names used by the pairs, each once, in order of first use.
    virtual void getDeviceNames(std::vector<std::string>& names,
                                qverr_Status* status) noexcept = 0;
    /// Channel names of the device's pairs in pair order (nothing for a null
    /// device name).
    virtual void getChannelNames(const char* deviceName, std::vector<std::string>& names,
                                 qverr_Status* status) noexcept = 0;
    /// getChannelNames joined by ",".
    virtual void getChannelNameList(const char* deviceName, std::string& list,
                                    qverr_Status* status) noexcept = 0;
    /// "device/channel" for every pair in order.
    virtual void getFullyQualifiedNames(std::vector<std::string>& names,
                                        qverr_Status* status) noexcept = 0;
    /// getFullyQualifiedNames joined by ",".
    virtual void getFullyQualifiedNameList(std::string& list, qverr_Status* status) noexcept = 0;
    /// Channel indices of the device's pairs in pair order.
    virtual void getChannelIndices(const char* deviceName, std::vector<std::uint32_t>& indices,
                                   qverr_Status* status) noexcept = 0;
};

class FullyQualifiedChannelParser final : public FullyQualifiedChannelParserInterface {
public:
    /// One device: its name and the names of its repeated capability (info is
    /// not owned and must outlive the parser). -52000 when memory runs out.
    FullyQualifiedChannelParser(const char* deviceName, const iRepCapInfo& info,
                                qverr_Status* status) noexcept;

    /// Raises 0xBFFA0054, 0xBFFA0020, 0xBFFA003E or 0xBFFA0056 with the
    /// offending "device/name" (or item) as the channel-name usage,
    /// 0xBFFA917F with the device text as the device usage, -52000 when
    /// memory runs out. The pairs before a failure stay.
    void parse(const char* list, bool emptyMeansAll, qverr_Status* status) noexcept override;
    void getDeviceNames(std::vector<std::string>& names, qverr_Status* status) noexcept override;
    void getChannelNames(const char* deviceName, std::vector<std::string>& names,
                         qverr_Status* status) noexcept override;
    void getChannelNameList(const char* deviceName, std::string& list,
                            qverr_Status* status) noexcept override;
    void getFullyQualifiedNames(std::vector<std::string>& names,
                                qverr_Status* status) noexcept override;
    void getFullyQualifiedNameList(std::string& list, qverr_Status* status) noexcept override;
    void getChannelIndices(const char* deviceName, std::vector<std::uint32_t>& indices,
                           qverr_Status* status) noexcept override;

private:
    struct Device {
        std::string name;
        const iRepCapInfo* info;
        std::unique_ptr<ChannelParser> parser;
    };
    struct Pair {
        std::uint64_t device;
        std::uint32_t channel;
    };

    void parseItem(const char* item, const char* end, qverr_Status* status);
    /// Index of the device of that name (without regard to case), or -1.
    std::int64_t findDevice(std::string_view name) const noexcept;
    /// Runs fill over the pairs; -52000 when an output cannot grow.
    template <class Fill> void collect(Fill&& fill, qverr_Status* status) noexcept;

    std::vector<Device> m_devices;
    std::vector<Pair> m_pairs;
    std::vector<std::vector<bool>> m_seen;
};

} // namespace qvslid
