/*
 * Runs the memory, enabled-channels and holdoff builders, each over a small graph, and compares
 * what they write and what they refuse. The Memory and Holdoff structs wire one builder to its
 * inputs and outputs and put marker values such as 99, -3, 7 and -1 in the outputs; a test then
 * resolves the root, which runs the builder. A marker still in place after a refusal shows that
 * the builder threw before that write, and a replaced one shows that the write came first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "RuleHarness.h"
#include "qvsdo/SimulatedDevice.h"
#include "qvsdo/builders/EnabledChannelsBuilder.h"
#include "qvsdo/builders/HoldoffBuilder.h"
#include "qvsdo/builders/MemoryVerificationBuilder.h"

namespace {

using rule_harness::coerced;
using rule_harness::Harness;
using rule_harness::refusal;
using rule_harness::value;
using Entries = std::vector<std::string>;

/// The simulated device's own memory sizing over 2000 bytes, the memory a family's
/// simulated device reports after a simulation commit; one channel.
class SimulatedMemory : public qvsdo::SimulatedDevice {
public:
    SimulatedMemory() : SimulatedDevice(1) { commitSimulation(14, 2000, 0.0); }
    uint32_t getNumberOfChannels() override { return 1; }
    uint64_t getMemorySize() override { return static_cast<uint64_t>(getSimulatedMemorySize()); }
    uint64_t reservedQuery() override { return 0; }
    void enableProbeCompensationSignal(uint8_t) override {}
    bool isSystemLevelHealthEnabled() override { return false; }
    void configureSystemLevelHealthPulse(uint32_t, uint16_t) override {}
};

// The harness comes first because the initialisers of later members call it; most of those members
// are references to objects it owns.
struct Memory {
    Harness h;
    SimulatedMemory hardware;
    rule_harness::BoundAttribute<long>& recordLength = h.attribute<long>(1250008, "", 210);
    midt::IntermediateNode<unsigned long>& pretrigger =
        h.node<unsigned long>("Number of pretrig samples", 10);
    rule_harness::BoundAttribute<bool>& exceed = h.attribute<bool>(1150068, "", false);
    midt::IntermediateNode<unsigned long>& padding =
        h.node<unsigned long>("Record Padding in Samples", 0);
    midt::IntermediateNode<unsigned int>& interleave = h.node<unsigned int>("interleave factor", 1);
    rule_harness::BoundAttribute<int>& width = h.attribute<int>(1150005, "", 16);
    rule_harness::BoundAttribute<long>& numberOfRecords = h.attribute<long>(1150001, "", 1);
    // This output and the two below start at 99, a value no case here produces, so a write shows.
    midt::IntermediateNode<unsigned long>& records = h.node<unsigned long>("Number of records", 99);
    midt::IntermediateNode<unsigned long>& synxPre =
        h.node<unsigned long>("Number of Pre-Trig Samples For Synx", 99);
    midt::IntermediateNode<unsigned long>& synxPost =
        h.node<unsigned long>("Number of Post-Trig Samples For Synx", 99);

    Memory(long desiredRecords, long length, bool mayExceed = false) {
        h.own(new qvsdo::MemoryVerificationBuilder(h.root, &hardware, recordLength, pretrigger,
                                                   exceed, padding, interleave, width,
                                                   numberOfRecords, records, synxPre, synxPost));
        numberOfRecords.wrapper().setValue(desiredRecords);
        // Must follow setValue, which replaces the coerced value with a copy of the desired one;
        // -3 then stays until the builder writes.
        numberOfRecords.wrapper().writeCoerced(-3);
        recordLength.wrapper().setValue(length);
        exceed.wrapper().setValue(mayExceed);
    }
};

TEST(MemoryVerificationBuilder, RecordsThatFitAreAcceptedAndSplitForSynx) {
    struct Case {
        long records, length;
        bool mayExceed;
    };
    // The memory holds 840 samples here: 4 x 210, 5 x 168 and 1 x 840 fill it exactly. 6 x 168 is
    // 1008 and 1000 x 840 is far more, and both are accepted with mayExceed set.
    for (const Case c : {Case{4, 210, false}, Case{5, 168, false}, Case{1, 840, false},
                         Case{6, 168, true}, Case{1000, 840, true}}) {
        Memory f(c.records, c.length, c.mayExceed);
        f.h.resolve();
        EXPECT_EQ(coerced(f.numberOfRecords), c.records);
        EXPECT_EQ(value(f.records), static_cast<unsigned long>(c.records));
        EXPECT_EQ(value(f.synxPre), 10u);
        // The 10 pretrigger samples are taken out of the record length, so 210 splits into 10 and
        // 200.
        EXPECT_EQ(value(f.synxPost), static_cast<unsigned long>(c.length - 10));
    }
}

TEST(MemoryVerificationBuilder, RecordsThatDoNotFitAreRefusedAfterTheCoercedCountIsWritten) {
    struct Case {
        long records, length;
        bool mayExceed;
        uint64_t longest, fitting;
    };
    // Each limit is a whole-number division of 840: for 4 x 211, 840 / 4 allows records of 210,
    // and 840 / 211 allows 3 of them. In the last case a single record of 841 is longer than the
    // whole memory, so mayExceed does not help and 0 records fit.
    for (const Case c :
         {Case{4, 211, false, 210, 3}, Case{6, 168, false, 140, 5}, Case{1, 841, true, 840, 0}}) {
        Memory f(c.records, c.length, c.mayExceed);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, qverr::code(0xBFFA4003));
        EXPECT_EQ(r.constant, "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 3L)");
        // The requested count appears twice in the payload, as the invalid and as the coerced
        // value, since coercion leaves it as it is.
        const std::string records = std::to_string(c.records);
        EXPECT_EQ(r.entries,
                  (Entries{"empty", "kUsageTypeAttributeIdentifier=1250008",
                           "kUsageTypeCoercedValue=" + std::to_string(c.length),
                           "kUsageTypeMaxSampsPerChanGivenNumRecs=" + std::to_string(c.longest),
                           "empty", "kUsageTypeAttributeIdentifier=1150001",
                           "kUsageTypeInvalidValue=" + records, "kUsageTypeCoercedValue=" + records,
                           "kUsageTypeMaxNumRecsGivenRecSize=" + std::to_string(c.fitting)}))
            << c.records << " x " << c.length;
        EXPECT_EQ(r.valueTypes, (Entries{"", "uint32_t", "int64_t", "uint64_t", "", "uint32_t",
                                         "int64_t", "int64_t", "uint64_t"}));
        // The count is written before the fit is judged and the split after it, so the count is
        // new while the split still reads 99.
        EXPECT_EQ(coerced(f.numberOfRecords), c.records);
        EXPECT_EQ(value(f.records), static_cast<unsigned long>(c.records));
        EXPECT_EQ(value(f.synxPre), 99u);
        EXPECT_EQ(value(f.synxPost), 99u);
    }
}

// Compares the whole text, so key order, quoting and the site's file and line all count. A change
// to any of them in the builder has to be repeated here.
TEST(MemoryVerificationBuilder, MemoryRefusalPayloadIsByteExact) {
    Memory f(4, 211);
    std::string json;
    try {
        f.h.resolve();
    } catch (const qverr::Exception& e) {
        // Copied because the exception ends with the handler. Without a throw the string stays
        // empty and the comparison below fails.
        json = e.status.json;
    }
    // Pastes the value in as given: the caller adds quotes for 64-bit values, which the payload
    // carries as strings, and none for the uint32_t ids.
    const auto usage = [](const char* name, const std::string& value, const char* type) {
        return std::string("{\"type\":\"usage\",\"usage\":\"") + name + "\",\"value\":" + value +
               ",\"value_type\":\"" + type + "\"}";
    };
    EXPECT_EQ(json, "{\"error_constant\":\"((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 3L)\","
                    "\"file\":\"qvsdo/builders/MemoryVerificationBuilder\",\"line\":62,"
                    "\"component\":\"qvk47api\",\"translator\":\"mxlator_qvK47API\","
                    "\"translator_info\":{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":["
                    "{\"type\":\"empty\"}," +
                        usage("kUsageTypeAttributeIdentifier", "1250008", "uint32_t") + "," +
                        usage("kUsageTypeCoercedValue", "\"211\"", "int64_t") + "," +
                        usage("kUsageTypeMaxSampsPerChanGivenNumRecs", "\"210\"", "uint64_t") +
                        ",{\"type\":\"empty\"}," +
                        usage("kUsageTypeAttributeIdentifier", "1150001", "uint32_t") + "," +
                        usage("kUsageTypeInvalidValue", "\"4\"", "int64_t") + "," +
                        usage("kUsageTypeCoercedValue", "\"4\"", "int64_t") + "," +
                        usage("kUsageTypeMaxNumRecsGivenRecSize", "\"3\"", "uint64_t") + "]}}");
}

TEST(MemoryVerificationBuilder, NumberOfRecordsBelowOneIsRefusedBeforeAnyWrite) {
    // Zero is the nearest refused value, as the limit is stated as greater than 0.
    for (long records : {0L, -5L}) {
        Memory f(records, 210);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, qverr::code(0xBFFA0010));
        EXPECT_EQ(r.entries, (Entries{"kUsageTypeAttributeIdentifier=1150001",
                                      "kUsageTypeInvalidValue=" + std::to_string(records),
                                      "kUsageTypeValMustBeGreaterThan=0"}));
        EXPECT_EQ(r.valueTypes[1], "int64_t");
        EXPECT_EQ(r.valueTypes[2], "int32_t");
        // Both markers survive, unlike in the refusal for lack of memory, where the count has
        // already been written.
        EXPECT_EQ(coerced(f.numberOfRecords), -3);
        EXPECT_EQ(value(f.records), 99u);
    }
}

TEST(EnabledChannelsBuilder, ListsTheSetBitsInAscendingOrder) {
    // The bit index is the channel number: 0b1011 has bits 0, 1 and 3 set and gives "0,1,3".
    const std::pair<unsigned long, const char*> cases[] = {
        {0, ""}, {1, "0"}, {0b1011, "0,1,3"}, {(1ul << 10) | (1ul << 31), "10,31"}};
    for (const auto& [mask, text] : cases) {
        Harness h;
        auto& bits =
            h.node<qvsdo::ChannelSet>("Bitmask of enabled channels", qvsdo::ChannelSet(mask));
        // Starts as "x", so the empty text expected for mask 0 can only come from a write.
        auto& channels = h.attribute<std::string>(1150140, "", "x");
        h.own(new qvsdo::EnabledChannelsBuilder(h.root, bits, channels));
        h.resolve();
        EXPECT_EQ(coerced(channels), text) << mask;
    }
}

struct Holdoff {
    Harness h;
    midt::IntermediateNode<double>& minimum =
        h.node<double>("Minimum Ref to Ref Holdoff Time in Seconds", 0.0);
    // At 1e9 samples per second one clock is 1 ns, and with the ratio of 4 below the count moves
    // in steps of 4 clocks.
    midt::IntermediateNode<double>& rate = h.node<double>("ADC Sample Rate", 1e9);
    midt::IntermediateNode<int>& ratio = h.node<int>("Sample clock to FPGA clock ratio", 4);
    rule_harness::BoundAttribute<double>& holdoff = h.attribute<double>(1250016, "", 0.0);
    // The marker 7 is no multiple of 4, so no rounded count can be mistaken for it.
    midt::IntermediateNode<unsigned long>& clocks =
        h.node<unsigned long>("Reference-to-reference Holdoff (clocks)", 7);

    Holdoff(double desired, double minimumHoldoff) {
        h.own(new qvsdo::HoldoffBuilder<unsigned long, 64u>(h.root, minimum, rate, ratio, holdoff,
                                                            clocks));
        rule_harness::set(minimum, minimumHoldoff);
        holdoff.wrapper().setValue(desired);
        // Comes after setValue for the same reason as in Memory: the set would overwrite the
        // marker.
        holdoff.wrapper().writeCoerced(-1);
    }
};

TEST(HoldoffBuilder, RoundsClocksUpToTheClockRatio) {
    struct Case {
        double desired, minimum;
        unsigned long clocks;
        double time;
    };
    // 1.001e-6 s is 1001 clocks, which rounds up to 1004 and is written back as 1.004e-6 s. A
    // desired 0 with a minimum of 2e-9 s is lifted to 2 clocks and then to 4.
    const Case cases[] = {
        {1e-6, 0, 1000, 1e-6}, {1.001e-6, 0, 1004, 1.004e-6}, {0, 2e-9, 4, 4e-9}, {0, 0, 0, 0},
        {-1e-22, 0, 0, 0}, // below 0 by less than the tolerance
    };
    for (const Case& c : cases) {
        Holdoff f(c.desired, c.minimum);
        f.h.resolve();
        EXPECT_EQ(value(f.clocks), c.clocks) << c.desired;
        EXPECT_DOUBLE_EQ(coerced(f.holdoff), c.time) << c.desired;
    }
}

TEST(HoldoffBuilder, HoldoffsOutsideTheCounterAreRefusedBeforeAnyWrite) {
    const double top = 18446744073709551616.0 / 1e9; // 2^64 clocks at 1 GS/s
    struct Case {
        double desired, minimum;
        int ratio;
        const char* invalid;
    };
    // NaN is neither below the minimum nor above the maximum, so a plain test for those two would
    // let it pass; its case keeps that covered.
    const Case cases[] = {
        {-1e-9, 0, 4, "-1.000000e-9"},
        {std::numeric_limits<double>::quiet_NaN(), 0, 4, "NaN"},
        {top * 1.001, 0, 4, "18.465191e9"},
        // Within the tolerance of the maximum, but 2^64 clocks do not fit the counter.
        {top, 0, 4, "18.446744e9"},
        // 2^64 - 2048 clocks fit, but rounding up to 4096 would wrap to 0.
        {(18446744073709551616.0 - 2048) / 1e9, 0, 4096, "18.446744e9"},
        // The minimum raises the holdoff beyond the counter.
        {0, top * 2, 4, "0.0"},
    };
    for (const Case& c : cases) {
        Holdoff f(c.desired, c.minimum);
        // The constructor leaves the ratio at 4, so the case's own ratio has to be in place before
        // the resolve.
        rule_harness::set(f.ratio, c.ratio);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, qverr::code(0xBFFA0010)) << c.desired;
        // The payload reports the desired value, not the raised one: the last case shows 0.0
        // although the minimum caused the refusal.
        EXPECT_EQ(r.entries, (Entries{"kUsageTypeAttributeIdentifier=1250016",
                                      std::string("kUsageTypeInvalidValue=") + c.invalid,
                                      "kUsageTypeMinValue=0.0", "kUsageTypeMaxValue=18.446744e9"}))
            << c.desired;
        EXPECT_EQ(value(f.clocks), 7u);
        EXPECT_EQ(coerced(f.holdoff), -1);
    }
}

TEST(HoldoffBuilder, LargestCountsThatFitAreKept) {
    // 2^64 - 2048 clocks: the largest double below 2^64, a multiple of the ratio.
    Holdoff f(18446744073709549568.0, 0);
    // At a rate of 1 the seconds equal the clocks, so the multiplication adds no rounding error to
    // a count this close to the limit.
    rule_harness::set(f.rate, 1.0);
    f.h.resolve();
    EXPECT_EQ(value(f.clocks), 18446744073709549568ul);
    EXPECT_EQ(coerced(f.holdoff), 18446744073709549568.0);
}

} // namespace
