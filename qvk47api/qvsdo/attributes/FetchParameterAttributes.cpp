/*
 * Builds the session-wide fetch settings with starting values that select whole records, from the
 * first one on.
 */
#include "qvsdo/attributes/FetchParameterAttributes.h"

namespace qvsdo {

// fetchNumWaveforms and actualNumComponents are results, not inputs: they have the fetch-verified
// type and isFetchSetting returns false for their identifiers, 1150503 and 1100122.
FetchParameterAttributes::FetchParameterAttributes(atat::AttributeRegistry* registry,
                                                   AccessStrategySet* strategies)
    : context{registry, strategies, nullptr},
      fetchRelativeTo(context, kFetchRelativeToId, FetchRelativeTo::Pretrigger),
      fetchOffset(context, kFetchOffsetId, 0L),
      fetchRecordNumber(context, kFetchRecordNumberId, 0L),
      fetchNumRecords(context, kFetchNumRecordsId, -1L),
      fetchNumSamples(context, kFetchNumSamplesId, -1L),
      fetchDataType(context, kFetchDataTypeId, FetchDataType::Int16),
      fetchNumWaveforms(context, 1150503, 0L),
      fetchRecordMode(context, kFetchRecordModeId, FetchRecordMode::Default),
      fetchInterleavedData(context, kFetchInterleavedDataId, false),
      fetchInterleavedIqData(context, kFetchInterleavedIqDataId, false),
      actualNumComponents(context, 1100122, 1) {}

} // namespace qvsdo
