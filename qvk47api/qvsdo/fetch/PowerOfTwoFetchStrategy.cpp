/*
 * Splits the channels of a fetch into groups whose sizes are powers of two and builds one consumer
 * per group and one request per record and group. The coefficient tables, modifier tables and
 * consumers are members that the requests and consumers point into. A further call to
 * createConsumers rebuilds them, so requests of the earlier call must no longer be used by then.
 * All records share the group's consumer, so each request has to prepare it before its own samples
 * are fed.
 */
#include "qvsdo/fetch/PowerOfTwoFetchStrategy.h"

#include <bit>

#include "qvsdo/builders/RuleErrors.h"

namespace qvsdo {

namespace {

constexpr const char* kFile = "qvsdo/fetch/PowerOfTwoFetchStrategy";

// For every set bit of the channel count, highest first, that many of the
// lowest channels left.
std::vector<ChannelSet> groupChannels(const ChannelSet& channels) {
    // Channels {0, 1, 2, 3, 5, 7} count 6, binary 110, and give the groups {0, 1, 2, 3} and {5,
    // 7}. The sizes add up to the count, so `remaining` never runs out inside the loop.
    std::vector<ChannelSet> groups;
    uint32_t remaining = static_cast<uint32_t>(channels.to_ulong());
    const auto count = static_cast<uint32_t>(channels.count());
    for (int bit = 31; bit >= 0; --bit) {
        const uint32_t size = uint32_t{1} << bit;
        if (!(count & size))
            continue;
        ChannelSet group;
        for (uint32_t i = 0; i < size; ++i) {
            const int channel = std::countr_zero(remaining);
            group.set(static_cast<size_t>(channel));
            remaining &= remaining - 1;
        }
        groups.push_back(group);
    }
    return groups;
}

[[noreturn]] void refuse(const char* parameter, int32_t value, const qverr_ErrorSite* site) {
    raiseRuleError(kRuleInvalidValue, site, [&](qverr::ErrorPayload p) {
        return p.addUsageString(qverr::kUsageTypeParameterName, parameter)
            .addUsageInt32(qverr::kUsageTypeInvalidValue, value);
    });
}

template <class Out, class Modifier>
std::unique_ptr<DataConsumerInterface> makeConsumer(int32_t sourceWidth,
                                                    const std::vector<Modifier>* table) {
    return std::make_unique<DataConsumer<Out, Modifier>>(sourceWidth, table);
}

} // namespace

std::vector<FetchRequest> PowerOfTwoFetchStrategy::createConsumers(
    const FetchSettings& settings, ChannelFetchInfoList* readPositions,
    const std::vector<ChannelScaling>& coefficients, const uint64_t* bufferAddresses,
    WaveformInfo* const* waveformInfos) {
    const int32_t width = settings.binarySampleWidth;
    const FetchDataType type = settings.dataType;
    const bool integerOutput =
        type == FetchDataType::Int8 || type == FetchDataType::Int16 || type == FetchDataType::Int32;
    if (!integerOutput && type != FetchDataType::Scaled)
        refuse("Fetch Data Type", static_cast<int32_t>(type),
               QVSDO_RULE_SITE(kFile, __LINE__, kRuleInvalidValue));
    // Scaled output is not subject to this test; it concerns only the integer conversions, whose
    // shifts below are chosen for these two widths.
    if (integerOutput && width != 8 && width != 16)
        refuse("Binary sample width", width, QVSDO_RULE_SITE(kFile, __LINE__, kRuleInvalidValue));

    const std::vector<ChannelSet> groups = groupChannels(settings.channels);
    // All groups are filled before any pointer to an element is taken below, since growing the
    // outer vector can move its elements.
    groupCoefficients.clear();
    for (const ChannelSet& group : groups) {
        std::vector<ChannelScaling>& c = groupCoefficients.emplace_back();
        for (size_t channel = 0; channel < group.size(); ++channel) {
            // Coefficients are packed in ascending channel order, so entry k belongs to the k-th
            // channel of the group: for {5, 7}, entry 1 is channel 7. A channel without a
            // coefficient makes at() throw.
            if (group.test(channel))
                c.push_back(coefficients.at(channel));
        }
    }

    // The integer consumers share one table; entry k serves the k-th channel of a group.
    const size_t tableSize = settings.numberOfChannels;
    const int32_t sourceWidth = width == 8 ? 1 : 2;
    consumers.clear();
    for (size_t u = 0; u < groups.size(); ++u) {
        switch (type) {
        case FetchDataType::Int8:
            if (width == 8) {
                // Consumers keep the address of the table vector, not of its data, and every group
                // assigns the same contents, so repeating this for the next group does not disturb
                // earlier consumers.
                castEntries.assign(tableSize, {});
                consumers.push_back(makeConsumer<signed char>(sourceWidth, &castEntries));
            } else {
                rightShifts.assign(tableSize, RightShiftModifier{8});
                consumers.push_back(makeConsumer<signed char>(sourceWidth, &rightShifts));
            }
            break;
        case FetchDataType::Int16:
            if (width == 8) {
                leftShifts.assign(tableSize, LeftShiftModifier{8});
                consumers.push_back(makeConsumer<short>(sourceWidth, &leftShifts));
            } else {
                castEntries.assign(tableSize, {});
                consumers.push_back(makeConsumer<short>(sourceWidth, &castEntries));
            }
            break;
        case FetchDataType::Int32:
            // Both shifts bring the sample to the top of the 32 bits: 8 + 24 and 16 + 16.
            leftShifts.assign(tableSize, LeftShiftModifier{width == 8 ? 24 : 16});
            consumers.push_back(makeConsumer<int>(sourceWidth, &leftShifts));
            break;
        case FetchDataType::Scaled:
            // Unlike the integer tables, this one differs by group, because each channel has its
            // own gain and offset.
            consumers.push_back(makeConsumer<double>(sourceWidth, &groupCoefficients[u]));
            break;
        }
    }

    std::vector<FetchRequest> requests;
    // Runs through the caller's flat arrays without restarting per record. With groups of 4 and 2,
    // record 0 takes entries 0 to 3 and 4 to 5, and record 1 starts at 6. This matches the
    // ascending channel order because groups take the lowest channels first.
    size_t next = 0;
    for (uint64_t i = 0; i < settings.numberOfRecords; ++i) {
        for (size_t u = 0; u < groups.size(); ++u) {
            const size_t size = groups[u].count();
            const std::vector<uint64_t> buffers(bufferAddresses + next,
                                                bufferAddresses + next + size);
            const std::vector<WaveformInfo*> infos(waveformInfos + next,
                                                   waveformInfos + next + size);
            next += size;
            requests.emplace_back(settings.firstRecord + i, &settings, readPositions,
                                  static_cast<uint64_t>(groups[u].to_ulong()), buffers, infos,
                                  &groupCoefficients[u], consumers[u].get());
        }
    }
    return requests;
}

} // namespace qvsdo
