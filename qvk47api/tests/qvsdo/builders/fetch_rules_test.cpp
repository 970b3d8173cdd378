/*
 * Tests the fetch rules by binding each to attributes and nodes in a Harness and letting resolve()
 * run it; the DMA timeout is a plain function and is called directly. Outputs that a refusal must
 * leave alone start with a marker value that the test looks for afterwards. Many cases sit on a
 * limit or just past it, or are chosen so that 64-bit arithmetic wraps to a harmless-looking
 * number. The expected texts assume a platform where long has 64 bits.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>

#include "RuleHarness.h"
#include "qvsdo/builders/FetchBuilders.h"

namespace {

using rule_harness::Harness;
using rule_harness::refusal;
using rule_harness::value;
using Entries = std::vector<std::string>;

// Ready-bound inputs and outputs for resolveFetchRecords. The harness must stay the first member:
// members are initialised in declaration order, and the references below are obtained from it.
struct FetchRecords {
    Harness h;
    rule_harness::BoundAttribute<long>& recordNumber = h.attribute<long>(1150079, "", 0);
    rule_harness::BoundAttribute<long>& numberOfRecords = h.attribute<long>(1150080, "", -1);
    // Ten records, so valid record numbers run from 0 to 9.
    midt::IntermediateNode<unsigned long>& total = h.node<unsigned long>("Number of records", 10);
    midt::IntermediateNode<unsigned long>& first = h.node<unsigned long>("First record to fetch");
    // 77 matches no expected count, so finding it after a refusal shows that the rule did not
    // write.
    midt::IntermediateNode<unsigned long>& count =
        h.node<unsigned long>("Number of records to fetch", 77);

    // r is the record number and n the number of records, where -1 asks for all from r onwards.
    // The test calls resolve() itself, after these values are set.
    FetchRecords(long r, long n) {
        h.bind(&qvsdo::resolveFetchRecords, recordNumber, numberOfRecords, total, first, count);
        recordNumber.wrapper().setValue(r);
        numberOfRecords.wrapper().setValue(n);
    }
};

// With -1 the count is what remains: from record 9 of 10 it is 1. An explicit count may reach the
// end exactly, as 3 + 7 = 10 does.
TEST(FetchRecordRules, FirstRecordAndCountOfTenRecords) {
    struct Case {
        long r, n;
        unsigned long first, count;
    };
    for (const Case c :
         {Case{0, -1, 0, 10}, Case{9, -1, 9, 1}, Case{3, 7, 3, 7}, Case{0, 10, 0, 10}}) {
        FetchRecords f(c.r, c.n);
        f.h.resolve();
        EXPECT_EQ(value(f.first), c.first) << c.r << "," << c.n;
        EXPECT_EQ(value(f.count), c.count) << c.r << "," << c.n;
    }
}

// Three separate refusals: a record number outside 0 to 9, a count that is neither positive nor
// -1, and a pair that runs past the end, such as 5 + 6 = 11 of 10. The last names both attributes,
// since either could be changed to cure it.
TEST(FetchRecordRules, RefusalsNameTheAttributesAndBounds) {
    struct Case {
        long r, n;
        int line;
        Entries entries;
    };
    const Case cases[] = {
        {10,
         -1,
         28,
         {"kUsageTypeAttributeIdentifier=1150079", "kUsageTypeInvalidValue=10",
          "kUsageTypeMinValue=0", "kUsageTypeMaxValue=9"}},
        {-1,
         -1,
         28,
         {"kUsageTypeAttributeIdentifier=1150079", "kUsageTypeInvalidValue=-1",
          "kUsageTypeMinValue=0", "kUsageTypeMaxValue=9"}},
        {0, 0, 40, {"kUsageTypeAttributeIdentifier=1150080", "kUsageTypeInvalidValue=0"}},
        {0, -2, 40, {"kUsageTypeAttributeIdentifier=1150080", "kUsageTypeInvalidValue=-2"}},
        {5,
         6,
         50,
         {"kUsageTypeAttributeIdentifier=1150079", "kUsageTypeInvalidValue=5",
          "kUsageTypeAttributeIdentifier=1150080", "kUsageTypeInvalidValue=6"}},
        {0,
         LONG_MAX,
         50,
         {"kUsageTypeAttributeIdentifier=1150079", "kUsageTypeInvalidValue=0",
          "kUsageTypeAttributeIdentifier=1150080", "kUsageTypeInvalidValue=9223372036854775807"}},
    };
    for (const Case& c : cases) {
        FetchRecords f(c.r, c.n);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, qverr::code(0xBFFA0010));
        EXPECT_EQ(r.file, "qvsdo/builders/FetchBuilders");
        EXPECT_EQ(r.line, c.line) << c.r << "," << c.n;
        EXPECT_EQ(r.entries, c.entries) << c.r << "," << c.n;
        EXPECT_EQ(value(f.count), 77u); // nothing written
    }
    // Here the entry strings carry no type suffix; the types come in a parallel list. The value is
    // signed 64-bit, while the upper bound, derived from the record total, is unsigned.
    FetchRecords f(10, -1);
    const auto r = refusal([&] { f.h.resolve(); });
    EXPECT_EQ(r.valueTypes, (Entries{"uint32_t", "int64_t", "int32_t", "uint64_t"}));
}

// -1 takes the record length, 0 is a valid request for nothing, and anything below -1 is refused.
// The refusal gives a minimum of 0 but no maximum.
TEST(FetchSampleRules, MinusOneFetchesTheWholeRecord) {
    struct Case {
        long desired, recordLength;
        std::optional<unsigned long> samples; // empty: refused
    };
    for (const Case c : {Case{-1, 1000, 1000}, Case{0, 1000, 0}, Case{25, 1000, 25},
                         Case{-2, 1000, std::nullopt}}) {
        Harness h;
        auto& desired = h.attribute<long>(1150500, "", c.desired);
        auto& length = h.attribute<long>(1250008, "", c.recordLength);
        auto& samples = h.node<unsigned long>("Fetch number of samples", 5);
        h.bind(&qvsdo::resolveFetchNumberOfSamples, desired, length, samples);
        if (c.samples) {
            h.resolve();
            EXPECT_EQ(value(samples), *c.samples) << c.desired;
            continue;
        }
        const auto r = refusal([&] { h.resolve(); });
        EXPECT_EQ(r.line, 69);
        EXPECT_EQ(r.entries, (Entries{"kUsageTypeAttributeIdentifier=1150500",
                                      "kUsageTypeInvalidValue=-2", "kUsageTypeMinValue=0"}));
        EXPECT_EQ(value(samples), 5u);
    }
    // A record length of -4 cannot become an unsigned count. Boost's checked conversion throws
    // negative_overflow, which reaches the caller as it is, without attribute entries.
    Harness h;
    auto& desired = h.attribute<long>(1150500, "", -1);
    auto& length = h.attribute<long>(1250008, "", -4);
    auto& samples = h.node<unsigned long>("Fetch number of samples");
    h.bind(&qvsdo::resolveFetchNumberOfSamples, desired, length, samples);
    EXPECT_THROW(h.resolve(), boost::numeric::negative_overflow);
}

// Integer types have a fixed width, whereas Scaled takes the width attribute, 14 here. The value 3
// ends with -1, which is also what the node starts with.
TEST(FetchDataTypeRules, BitsPerFetchedSample) {
    using T = qvsdo::FetchDataType;
    struct Case {
        T type;
        int bits;
    };
    for (const Case c : {Case{T::Int8, 8}, Case{T::Int16, 16}, Case{T::Int32, 32},
                         Case{T::Scaled, 14}, Case{static_cast<T>(3), -1}}) {
        Harness h;
        auto& type = h.attribute<T>(1150502, "", c.type);
        auto& width = h.attribute<int>(1150005, "", 14);
        auto& bits = h.node<int>("Bits In Fetch", -1);
        h.bind(&qvsdo::bitsForFetchDataType, type, width, bits);
        h.resolve();
        EXPECT_EQ(value(bits), c.bits) << static_cast<int>(c.type);
    }
}

// Records times channels goes into a signed attribute, so the largest product allowed is LONG_MAX.
// Zero records are fine.
TEST(FetchChannelRules, RecordsTimesChannelsMustFitASignedLong) {
    struct Case {
        unsigned long records;
        unsigned int channels;
        std::optional<long> product; // empty: refused, too many to count
    };
    // 0x4000000000000000 * 2 is 2^63, one more than LONG_MAX. The last two products are 2^64 + 2
    // and wrap to a small positive number, so looking at the sign of the wrapped product would not
    // catch them.
    const Case cases[] = {
        {3, 4, 12},
        {0, 4, 0},
        {0x7FFFFFFFFFFFFFFFul, 1, LONG_MAX},
        {0x4000000000000000ul, 2, std::nullopt}, // top bit set
        {0x8000000000000001ul, 2, std::nullopt}, // wraps to 2 modulo 2^64
        {0x5555555555555556ul, 3, std::nullopt}, // wraps to 2 modulo 2^64
    };
    for (const Case& c : cases) {
        Harness h;
        auto& records = h.node<unsigned long>("Number of records to fetch", c.records);
        auto& channels = h.node<unsigned int>("Number of channels to fetch", c.channels);
        auto& product = h.attribute<long>(1150503, "", -7);
        h.bind(&qvsdo::multiplyToSigned, records, channels, product);
        if (c.product) {
            h.resolve();
            EXPECT_EQ(rule_harness::coerced(product), *c.product) << c.records;
        } else {
            const auto r = refusal([&] { h.resolve(); });
            EXPECT_EQ(r.code, qverr::code(0xBFFA0010)) << c.records;
            // The entries hold the limit but no invalid value, because the true product may not
            // fit any 64-bit type.
            EXPECT_EQ(r.entries, (Entries{"kUsageTypeAttributeIdentifier=1150503",
                                          "kUsageTypeMaxValue=9223372036854775807"}))
                << c.records;
            EXPECT_EQ(rule_harness::coerced(product), -7) << c.records;
        }
    }
}

// The depth is the block size times the whole bytes per sample: 8388608 * 2 = 16777216. It must
// lie from 4096 to 4294901760 bytes, both included.
TEST(FetchFifoRules, DepthInBytesBetween4096AndFFFF0000) {
    struct Case {
        long blockSize;
        int bits;
        std::optional<unsigned int> depth;
        // Limits a refusal reports, converted from bytes to samples: at 16 bits 4096 / 2 = 2048,
        // at 32 bits 4096 / 4 = 1024. With less than one byte per sample they stay undivided.
        // Accepted cases leave both at 0, unused.
        long min = 0, max = 0;
    };
    const Case cases[] = {
        {8388608, 16, 16777216u},
        {2048, 16, 4096u},
        {2047, 16, std::nullopt, 2048, 2147450880},
        {4294901760, 8, 4294901760u},
        {4294901761, 8, std::nullopt, 4096, 4294901760},
        {-2048, 16, std::nullopt, 2048, 2147450880},
        {0x4000000000000800, 32, std::nullopt, 1024, 1073725440}, // product wraps to 8192
        {LONG_MAX, 16, std::nullopt, 2048, 2147450880},
        {8192, 4, std::nullopt, 4096, 4294901760}, // no whole byte per sample
        {8192, 0, std::nullopt, 4096, 4294901760},
    };
    for (const Case& c : cases) {
        Harness h;
        auto& block = h.attribute<long>(1150316, "", c.blockSize);
        auto& width = h.attribute<int>(1150005, "", c.bits);
        // 1 lies below the smallest valid depth, so it cannot be mistaken for a result.
        auto& depth = h.node<unsigned int>("Fetch FIFO Depth in Bytes", 1);
        h.bind(&qvsdo::computeFetchFifoDepth, block, width, depth);
        if (c.depth) {
            h.resolve();
            EXPECT_EQ(value(depth), *c.depth) << c.blockSize;
            continue;
        }
        const auto r = refusal([&] { h.resolve(); });
        EXPECT_EQ(r.line, 103);
        EXPECT_EQ(r.entries, (Entries{"kUsageTypeAttributeIdentifier=1150316",
                                      "kUsageTypeInvalidValue=" + std::to_string(c.blockSize),
                                      "kUsageTypeMinValue=" + std::to_string(c.min),
                                      "kUsageTypeMaxValue=" + std::to_string(c.max)}))
            << c.blockSize << " at " << c.bits;
        EXPECT_EQ(value(depth), 1u);
    }
}

} // namespace

namespace {

// The division drops the remainder, 16777216 / 1000 = 16777 ms. For 4096 bytes it would give 4, so
// the floor of 10000 ms applies.
TEST(FetchFifoRules, DmaTimeOutIsOneMillisecondPer1000BytesAndAtLeastTenSeconds) {
    EXPECT_EQ(qvsdo::dmaTimeoutFromFifoDepth(16777216), 16777);
    EXPECT_EQ(qvsdo::dmaTimeoutFromFifoDepth(4096), 10000);
}

} // namespace
