// Channel lists and index lists as callers write them, against a fixed table of
// four channels ("0" to "3") on device "Dev1": every index found lies below the
// channel count, and no channel is selected twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "TarvexCommon/RepCapParser.h"
#include "ivi_standin.h"
#include "qvslid/ChannelNameFromString.h"
#include "qvslid/ChannelParser.h"
#include "qvslid/FullyQualifiedChannelParser.h"
#include "qvslid/RepCapInfo.h"
#include "support/status.h"

namespace {

// Longer inputs are skipped whole, not cut: 4096 bytes still run, 4097 return at once.
constexpr std::size_t kMaxInput = 4096;
// Sizes the name table and the seen flags and bounds each channel index. The literal lists
// "0,1,2,3" in getNameList and engineSession don't follow it and must be changed along with it.
constexpr std::uint32_t kChannels = 4;

// Aborts in every build, unlike assert, which NDEBUG removes, so the fuzzer records the input as a
// crash.
void check(bool condition) {
    if (!condition)
        std::abort();
}

class FourChannels final : public qvslid::iRepCapInfo {
public:
    // The match is exact: "2" gives 2, while "02" and "4" give -1.
    std::int32_t getIndex(const char* name) const noexcept override {
        for (std::uint32_t i = 0; i < kChannels; ++i)
            if (std::strcmp(name, kNames[i]) == 0)
                return static_cast<std::int32_t>(i);
        return -1;
    }
    // An index past the table gives an empty string, never null.
    const char* getName(std::uint32_t index) const noexcept override {
        return index < kChannels ? kNames[index] : "";
    }
    const char* getNameList() const noexcept override { return "0,1,2,3"; }
    std::int32_t getCount() const noexcept override { return kChannels; }

private:
    static constexpr const char* kNames[kChannels] = {"0", "1", "2", "3"};
};

// With distinct set, {1, 1} aborts at the second 1; without it, repeats pass and only the range
// counts.
void checkIndices(const std::vector<std::uint32_t>& indices, bool distinct) {
    bool seen[kChannels] = {};
    for (std::uint32_t index : indices) {
        // Has to come before seen is touched: index 4 would land past the end of the array.
        check(index < kChannels);
        if (distinct) {
            check(!seen[index]);
            seen[index] = true;
        }
    }
}

// A refused list is a normal outcome; only an accepted one has its indices checked.
void plainParser(const char* list) {
    const FourChannels info;
    qvslid::ChannelParser parser(info);
    qverr::ScopedStatus status;
    parser.parse(list, status.get());
    if (status.code() >= 0)
        checkIndices(parser.indices(), true);
}

void qualifiedParser(const char* list, bool emptyMeansAll) {
    const FourChannels info;
    qverr::ScopedStatus status;
    qvslid::FullyQualifiedChannelParser parser("Dev1", info, status.get());
    // The list has not been handed over yet, so an error here can't be blamed on the input. After
    // parse, an error just means the list was refused.
    check(status.code() >= 0);
    parser.parse(list, emptyMeansAll, status.get());
    if (status.code() < 0)
        return;
    std::vector<std::uint32_t> indices;
    parser.getChannelIndices("Dev1", indices, status.get());
    checkIndices(indices, true);
    std::vector<std::string> names;
    parser.getFullyQualifiedNames(names, status.get());
    // Names and indices describe the same selection, so their counts must agree.
    check(names.size() == indices.size());
    std::string joined;
    parser.getFullyQualifiedNameList(joined, status.get());
    parser.getDeviceNames(names, status.get());
    // The vector now serves for device names. "Dev1" is the only device, so two entries would mean
    // a duplicate or a foreign name.
    check(names.size() <= 1);
    check(status.code() >= 0);
}

void indexList(const char* list) {
    std::vector<std::uint32_t> indices;
    qverr::ScopedStatus status;
    qvslid::parseIndicesString(list, kChannels, indices, status.get());
    if (status.code() >= 0)
        checkIndices(indices, false);
}

// One engine session for the process, with the same four channels and two
// streams; the parsers only read its tables.
ViSession engineSession() {
    // The initialiser runs on the first call only; later inputs reuse the session. A failed setup
    // step aborts.
    static const ViSession vi = [] {
        ViSession session = 0;
        check(Ivi_SpecificDriverNew("Tarvex", "", &session) == VI_SUCCESS);
        check(Ivi_BuildChannelTable(session, "0,1,2,3", VI_FALSE, VI_NULL) == VI_SUCCESS);
        check(Ivi_BuildRepCapTable(session, "P2PStreams", "0,1") == VI_SUCCESS);
        return session;
    }();
    return vi;
}

void sessionParsers(const char* list) {
    // The engine's call log would grow with every input.
    ivi_standin_clearLog();
    const ViSession vi = engineSession();
    {
        // Each block has its own status, so an error from one parser can't reach the next.
        qverr::ScopedStatus status;
        tarvexcommon::tScopeChannelParser parser(vi, "Dev1", status.get());
        check(status.code() >= 0);
        if (parser.setList(list) >= 0) {
            std::vector<std::uint32_t> indices;
            parser.getIndices(indices, status.get());
            checkIndices(indices, true);
            check(parser.getCount(status.get()) == static_cast<std::int32_t>(indices.size()));
        }
    }
    {
        qverr::ScopedStatus status;
        // The 2 matches the "0,1" stream table built in engineSession.
        tarvexcommon::tP2PStreamListParser parser(vi, 2, "Dev1", status.get());
        check(status.code() >= 0);
        if (parser.setList(list) >= 0) {
            std::vector<std::uint32_t> indices;
            parser.getIndices(indices, status.get());
            // checkIndices would be too loose here: its bound of four would let streams 2 and 3
            // through. Repeated streams are accepted.
            for (std::uint32_t index : indices)
                check(index < 2);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput)
        return 0;
    // Every parser here takes a C string: the list ends at the first zero byte.
    const std::string list(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    plainParser(list.c_str());
    // Both readings of an empty list are run on every input.
    qualifiedParser(list.c_str(), true);
    qualifiedParser(list.c_str(), false);
    indexList(list.c_str());
    sessionParsers(list.c_str());
    return 0;
}
