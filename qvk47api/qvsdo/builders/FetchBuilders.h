// Rules of the fetch settings.
#pragma once

#include "midt/Accessors.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

/// First record and record count of a fetch: a desired number of -1 fetches every
/// record from the first on. Refuses a record number outside [0, total - 1], a
/// number below 1 (other than -1) and a range past the last record.
void resolveFetchRecords(midt::AttributeDesiredReaderAccessor<long>& recordNumber,
                         midt::AttributeDesiredReaderAccessor<long>& numberOfRecords,
                         midt::CoercedReaderAccessor<unsigned long>& totalRecords,
                         midt::CoercedWriterAccessor<unsigned long>& firstRecord,
                         midt::CoercedWriterAccessor<unsigned long>& recordCount);

/// Samples per record to fetch: -1 is the whole record.
void resolveFetchNumberOfSamples(midt::AttributeDesiredReaderAccessor<long>& numberOfSamples,
                                 midt::CoercedReaderAccessor<long>& recordLength,
                                 midt::CoercedWriterAccessor<unsigned long>& samples);

/// Bits per fetched sample: 8, 16, 32, or the binary sample width for scaled data.
void bitsForFetchDataType(midt::CoercedReaderAccessor<FetchDataType>& dataType,
                          midt::CoercedReaderAccessor<int>& binarySampleWidth,
                          midt::CoercedWriterAccessor<int>& bits);

/// Records times channels; a product above the largest signed 64-bit value raises
/// boost::numeric::positive_overflow.
void multiplyToSigned(midt::CoercedReaderAccessor<unsigned long>& records,
                      midt::CoercedReaderAccessor<unsigned int>& channels,
                      midt::CoercedWriterAccessor<long>& product);

/// Fetch FIFO depth in bytes from the block size in samples; refuses a depth outside
/// [4096, 0xFFFF0000].
void computeFetchFifoDepth(midt::AttributeDesiredReaderAccessor<long>& blockSize,
                           midt::CoercedReaderAccessor<int>& binarySampleWidth,
                           midt::CoercedWriterAccessor<unsigned int>& depthBytes);

/// DMA time-out in milliseconds for a fetch FIFO of the given depth in bytes: one
/// millisecond per 1000 bytes, never less than ten seconds, at most the largest int.
int dmaTimeoutFromFifoDepth(unsigned int fifoDepthBytes);

} // namespace qvsdo
