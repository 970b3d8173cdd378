/*
 * Turns the desired fetch attributes into the record range, sample counts, sample width and FIFO
 * depth of a fetch. The accessor-based rules read their inputs first and check them before
 * writing, so a refused value leaves the outputs unwritten. Much of the care goes into integer
 * limits: comparisons and products are arranged so that a huge request is refused instead of
 * wrapping into a plausible small number. The DMA time-out is a plain function of a depth in
 * bytes, the unit in which the FIFO rule writes its result.
 */
#include "qvsdo/builders/FetchBuilders.h"

#include <climits>
#include <cstdint>
#include <limits>

#include <boost/numeric/conversion/cast.hpp>

#include "atat/Strategies.h"
#include "qvsdo/builders/RuleErrors.h"

namespace qvsdo {

namespace {
constexpr const char* kFile = "qvsdo/builders/FetchBuilders";
constexpr int64_t kMinFifoBytes = 4096;
// Both FIFO limits are inclusive, and this one fits a 32-bit unsigned integer, which is what makes
// the narrowing cast in computeFetchFifoDepth lossless.
constexpr int64_t kMaxFifoBytes = 4294901760; // 0xFFFF0000
// The attribute the records x channels product is written to.
constexpr int32_t kFetchNumberOfWaveforms = 1150503;
} // namespace

void resolveFetchRecords(midt::AttributeDesiredReaderAccessor<long>& recordNumber,
                         midt::AttributeDesiredReaderAccessor<long>& numberOfRecords,
                         midt::CoercedReaderAccessor<unsigned long>& totalRecords,
                         midt::CoercedWriterAccessor<unsigned long>& firstRecord,
                         midt::CoercedWriterAccessor<unsigned long>& recordCount) {
    const long r = recordNumber.readDesired();
    const long n = numberOfRecords.readDesired();
    const unsigned long total = totalRecords.read();
    // The sign is tested first, so the cast in the second test sees only non-negative numbers.
    // With 10 records, 0 to 9 pass.
    if (r < 0 || static_cast<unsigned long>(r) > total - 1) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 28, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(recordNumber)
                               .addUsageInt64(qverr::kUsageTypeInvalidValue, r)
                               .addUsageInt32(qverr::kUsageTypeMinValue, 0)
                               .addUsageUint64(qverr::kUsageTypeMaxValue, total - 1);
                       });
    }
    const unsigned long first = static_cast<unsigned long>(r);
    unsigned long count;
    // With 10 records and a first record of 3, -1 yields 7. Zero and the other negative numbers
    // fall to the next branch and are refused.
    if (n == -1) {
        count = total - first;
    } else if (n < 1) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 40, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(numberOfRecords)
                               .addUsageInt64(qverr::kUsageTypeInvalidValue, n);
                       });
    } else {
        count = static_cast<unsigned long>(n);
    }
    // first <= total here, so the subtraction cannot wrap where count + first could.
    if (count > total - first) {
        // Both attributes are reported because they conflict only in combination: of 10 records,
        // first record 3 and number 8 are each acceptable alone, yet just 7 records remain from
        // there.
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 50, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(recordNumber)
                               .addUsageInt64(qverr::kUsageTypeInvalidValue, r)
                               .addUsageAttribute(numberOfRecords)
                               .addUsageInt64(qverr::kUsageTypeInvalidValue, n);
                       });
    }
    firstRecord.write(first);
    recordCount.write(count);
}

void resolveFetchNumberOfSamples(midt::AttributeDesiredReaderAccessor<long>& numberOfSamples,
                                 midt::CoercedReaderAccessor<long>& recordLength,
                                 midt::CoercedWriterAccessor<unsigned long>& samples) {
    const long e = numberOfSamples.readDesired();
    const long length = recordLength.read();
    // Zero is a valid request, and there is no upper check: a number beyond the record length
    // passes through unchanged.
    if (e < -1) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 69, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(numberOfSamples)
                               .addUsageInt64(qverr::kUsageTypeInvalidValue, e)
                               .addUsageInt32(qverr::kUsageTypeMinValue, 0);
                       });
    }
    // The checked cast throws on a negative record length. The plain cast is enough for the other
    // branch, where e is at least 0 because -1 and everything below it are already dealt with.
    samples.write(e == -1 ? boost::numeric_cast<unsigned long>(length)
                          : static_cast<unsigned long>(e));
}

void bitsForFetchDataType(midt::CoercedReaderAccessor<FetchDataType>& dataType,
                          midt::CoercedReaderAccessor<int>& binarySampleWidth,
                          midt::CoercedWriterAccessor<int>& bits) {
    const FetchDataType type = dataType.read();
    // Read for every data type, although only scaled data uses it; a fixed-size type ignores the
    // width.
    const int width = binarySampleWidth.read();
    switch (type) {
    case FetchDataType::Int8:
        bits.write(8);
        break;
    case FetchDataType::Int16:
        bits.write(16);
        break;
    case FetchDataType::Int32:
        bits.write(32);
        break;
    case FetchDataType::Scaled:
        bits.write(width);
        break;
    default:
        break; // the choice rule on the data type refuses every other value
    }
}

void multiplyToSigned(midt::CoercedReaderAccessor<unsigned long>& records,
                      midt::CoercedReaderAccessor<unsigned int>& channels,
                      midt::CoercedWriterAccessor<long>& product) {
    const unsigned long a = records.read();
    const unsigned int b = channels.read();
    // The exact product decides: a product that wraps modulo 2^64 can land below 2^63.
    // Too many waveforms to count is the caller's choice of records, not a fault.
    unsigned long p;
    // Two tests are needed. With 2^62 records, 4 channels give 2^64, which the builtin reports as
    // overflow; 2 channels give 2^63, which fits the unsigned type but exceeds the signed maximum
    // by one.
    if (__builtin_mul_overflow(a, static_cast<unsigned long>(b), &p) ||
        p > static_cast<unsigned long>(std::numeric_limits<long>::max())) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, __LINE__, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& e) {
                           // The attribute is given by its number because neither input accessor
                           // is tied to an attribute that could be named.
                           return atat::addAttributeUsage(e, kFetchNumberOfWaveforms, "")
                               .addUsageInt64(qverr::kUsageTypeMaxValue,
                                              std::numeric_limits<long>::max());
                       });
    }
    product.write(static_cast<long>(p));
}

void computeFetchFifoDepth(midt::AttributeDesiredReaderAccessor<long>& blockSize,
                           midt::CoercedReaderAccessor<int>& binarySampleWidth,
                           midt::CoercedWriterAccessor<unsigned int>& depthBytes) {
    const long n = blockSize.readDesired();
    // The shift drops bits that do not fill a byte: a width of 16 gives 2 bytes, 12 gives 1, and
    // anything from 0 to 7 gives 0, whose zero product is then refused.
    const int32_t bytesPerSample = binarySampleWidth.read() >> 3;
    // Exact product: a block size near the limits of long must not wrap into the range.
    const __int128 p = static_cast<__int128>(n) * bytesPerSample;
    // At 2 bytes per sample a block of 2048 gives 4096 bytes and just passes, while 2047 gives
    // 4094 and is refused. A negative block size gives a product of zero or less and fails the
    // lower bound.
    if (p >= kMinFifoBytes && p <= kMaxFifoBytes) {
        depthBytes.write(static_cast<unsigned int>(p));
        return;
    }
    // A width below 8 bits has no whole bytes per sample; the bounds are then given
    // in bytes rather than divided by zero.
    const int64_t divisor = bytesPerSample != 0 ? bytesPerSample : 1;
    // The user set the block size in samples, so the byte limits are divided back: at 2 bytes per
    // sample the error reports 2048 to 2147450880.
    raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 103, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       return p.addUsageAttribute(blockSize)
                           .addUsageInt64(qverr::kUsageTypeInvalidValue, n)
                           .addUsageInt64(qverr::kUsageTypeMinValue, kMinFifoBytes / divisor)
                           .addUsageInt64(qverr::kUsageTypeMaxValue, kMaxFifoBytes / divisor);
                   });
}

int dmaTimeoutFromFifoDepth(unsigned int fifoDepthBytes) {
    const double t = fifoDepthBytes / 1000.0;
    if (t > INT_MAX)
        return INT_MAX;
    const int ms = static_cast<int>(t);
    // The ten-second floor holds for depths up to 10,000,000 bytes. Above that the depth counts:
    // 25,000,000 bytes give 25000 ms.
    return ms < 10000 ? 10000 : ms;
}

} // namespace qvsdo
