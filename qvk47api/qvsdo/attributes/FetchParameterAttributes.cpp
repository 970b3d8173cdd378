#include "qvsdo/attributes/FetchParameterAttributes.h"

namespace qvsdo {

FetchParameterAttributes::FetchParameterAttributes(atat::AttributeRegistry* registry,
                                                   AccessStrategySet* strategies)
    : context{registry, strategies, nullptr},
      fetchRelativeTo(context, 1150077, FetchRelativeTo::Pretrigger),
      fetchOffset(context, 1150078, 0L),
      fetchRecordNumber(context, 1150079, 0L),
      fetchNumRecords(context, 1150080, -1L),
      fetchNumSamples(context, 1150500, -1L),
      fetchDataType(context, 1150502, FetchDataType::Int16),
      fetchNumWaveforms(context, 1150503, 0L),
      fetchRecordMode(context, 1150272, FetchRecordMode::Default),
      fetchInterleavedData(context, 1150072, false),
      fetchInterleavedIqData(context, 1150311, false),
      actualNumComponents(context, 1100122, 1) {}

} // namespace qvsdo
