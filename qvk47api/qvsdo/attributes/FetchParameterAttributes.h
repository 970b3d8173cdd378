// What the next fetch reads: position, records, samples and element type.
#pragma once

#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

inline constexpr int32_t kFetchRelativeToId = 1150077;
inline constexpr int32_t kFetchOffsetId = 1150078;
inline constexpr int32_t kFetchRecordNumberId = 1150079;
inline constexpr int32_t kFetchNumRecordsId = 1150080;
inline constexpr int32_t kFetchNumSamplesId = 1150500;
inline constexpr int32_t kFetchSelectedId = 1150501; ///< per channel (ChannelAttributes)
inline constexpr int32_t kFetchDataTypeId = 1150502;
inline constexpr int32_t kFetchRecordModeId = 1150272;
inline constexpr int32_t kFetchInterleavedDataId = 1150072;
inline constexpr int32_t kFetchInterleavedIqDataId = 1150311;

/// The settings that only a fetch reads (FetchAttribute, a channel's fetch
/// selection): no strategy runs on their writes.
inline bool isFetchSetting(int32_t id) {
    switch (id) {
    case kFetchRelativeToId:
    case kFetchOffsetId:
    case kFetchRecordNumberId:
    case kFetchNumRecordsId:
    case kFetchNumSamplesId:
    case kFetchSelectedId:
    case kFetchDataTypeId:
    case kFetchRecordModeId:
    case kFetchInterleavedDataId:
    case kFetchInterleavedIqDataId:
        return true;
    default:
        return false;
    }
}

/// Session-wide and not tied to the session state: the values can be read and
/// written while an acquisition runs. The two fetch-verified members resolve
/// the fetch settings on every read.
class FetchParameterAttributes {
public:
    FetchParameterAttributes(atat::AttributeRegistry* registry, AccessStrategySet* strategies);

    AttributeContext context;
    FetchAttribute<FetchRelativeTo> fetchRelativeTo;      ///< 1150077
    FetchAttribute<long> fetchOffset;                     ///< 1150078
    FetchAttribute<long> fetchRecordNumber;               ///< 1150079
    FetchAttribute<long> fetchNumRecords;                 ///< 1150080, -1: all from the first
    FetchAttribute<long> fetchNumSamples;                 ///< 1150500, -1: the whole record
    FetchAttribute<FetchDataType> fetchDataType;          ///< 1150502
    FetchVerifyAttribute<long> fetchNumWaveforms;         ///< 1150503, written by the fetch rules
    FetchAttribute<FetchRecordMode> fetchRecordMode;      ///< 1150272
    FetchAttribute<bool> fetchInterleavedData;            ///< 1150072
    FetchAttribute<bool> fetchInterleavedIqData;          ///< 1150311
    FetchVerifyAttribute<int> actualNumComponents;        ///< 1100122
};

} // namespace qvsdo
