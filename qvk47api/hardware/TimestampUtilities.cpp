/*
 * Sorts the tagged 64-bit words of one record into a struct by the kind in their top three bits.
 * The words may come in any order, and an empty span gives a result with all flags false. The
 * flags filled along the way double as the check for duplicates, and a bad word ends the parse
 * with an exception, so no partial result is returned.
 */
#include "hardware/TimestampUtilities.h"

#include "hardware/HardwareErrors.h"
#include "support/fxp.h"

namespace qvK47API {
namespace {

// Bits 0 to 60 set, which strips the kind from a word.
constexpr std::uint64_t kValueMask = (std::uint64_t{1} << 61) - 1;
constexpr FXP::Format kSubSampleFormat{true, 32, 5};

[[noreturn]] void refuse(const qverr_ErrorSite* site, const char* message) {
    raiseHardwareErrorWithMember(kErrorPlatformSoftwareFault.code, site, kTimestampMember,
                                 message);
}

#define QV_TIMESTAMP_SITE(line) \
    QV_HARDWARE_SITE(kTimestampSource, (line), kErrorPlatformSoftwareFault.constant)

} // namespace

RecordTimestamps parseRecordTimestamps(std::span<const std::uint64_t> words) {
    RecordTimestamps t;
    for (const std::uint64_t word : words) {
        const std::uint64_t value = word & kValueMask;
        switch (word >> 61) {
        case 1:
            if (t.hasStart) {
                refuse(QV_TIMESTAMP_SITE(45), "Start trigger timestamp must be unique!");
            }
            t.startTimestamp = value;
            t.hasStart = true;
            break;
        case 2:
            if (t.hasReference) {
                refuse(QV_TIMESTAMP_SITE(58), "Reference trigger timestamp must be unique!");
            }
            t.referenceTimestamp = value;
            t.hasReference = true;
            break;
        case 3:
            if (t.hasSubSample) {
                refuse(QV_TIMESTAMP_SITE(71),
                       "Sub-sample reference trigger timestamp must be unique!");
            }
            // Only the low 32 bits count here, not the 61-bit value. With 5 integer bits 27 are
            // left for the fraction, so 0x04000000 gives 0.5 samples.
            t.subSampleOffset = FXP::Value(word & 0xFFFFFFFFu, kSubSampleFormat).toDouble();
            t.hasSubSample = true;
            break;
        case 4:
            if (t.hasSynchronizedReference) {
                refuse(QV_TIMESTAMP_SITE(86),
                       "Synchronized reference trigger timestamp must be unique!");
            }
            t.synchronizedReferenceTimestamp = value;
            t.hasSynchronizedReference = true;
            break;
        default:
            refuse(QV_TIMESTAMP_SITE(97), "Invalid timestamp ID!");
        }
    }
    return t;
}

} // namespace qvK47API
