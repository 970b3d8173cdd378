// What the next fetch reads: position, records, samples and element type.
#pragma once

#include "qvsdo/attributes/ScopeAttributes.h"

namespace qvsdo {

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
