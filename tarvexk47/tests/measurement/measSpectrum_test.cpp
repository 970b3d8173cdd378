#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "measurement/dsp/dspFFT.h"
#include "measurement/measArray.h"
#include "measurement/helpers/AllocationCounter.h"
#include "helpers/Sanitizers.h"
#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

#ifdef QV_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

// Bytes the process's heap holds now, large mappings included (the measurement
// arrays' own too, less the freed ones kept for reuse). Under AddressSanitizer
// those come from its allocator.
std::size_t liveHeapBytes() {
    const dspInternal::Mappings arrays = dspInternal::mappings();
#ifdef QV_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes() - arrays.kept;
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + arrays.bytes - arrays.kept;
#endif
}

constexpr std::uint32_t kPhase = 4002, kSpectrumAmplitude = 4003, kDominantFrequency = 1008,
                        kDominantAmplitude = 1009, kDb = 4019;

class MeasSpectrum : public meastest::MeasLibFixture {};

// Records of 1000, 1024 and 1025 samples: P = 1024, 1024 and 2048 points, P / 2 lines
// 1 / (P dt) apart, against numpy's transform of the zero-padded record.
TEST_F(MeasSpectrum, AmplitudesAndPhasesMatchNumpy) {
    for (const measref::Record& r : measref::load("padded_amplitude_phase.txt", "padded")) {
        SCOPED_TRACE(r.describe());
        const double dt = r.number("dt");
        const auto points = static_cast<std::uint32_t>(r.integer("points"));
        const std::uint32_t lines = points / 2;
        load(measref::inputs(r.integer("seed"), r.integer("n")), dt, 3.0);
        EXPECT_EQ(array(kSpectrumAmplitude, 0).count, lines); // size query
        const ArrayResult amplitude = array(kSpectrumAmplitude, lines + 5);
        ASSERT_EQ(amplitude.code, 0u);
        EXPECT_EQ(amplitude.count, lines);
        EXPECT_EQ(amplitude.initialX, 0.0);
        EXPECT_DOUBLE_EQ(amplitude.xIncrement, 1.0 / (points * dt));
        const std::vector<double> ampRef(r.values.begin(), r.values.begin() + lines);
        const double largest = measref::maxAbs(ampRef);
        EXPECT_TRUE(measref::near(amplitude.values, ampRef, 1e-12 * largest));
        EXPECT_EQ(measure(kSpectrumAmplitude), points);
        EXPECT_EQ(measure(kPhase), points);

        const ArrayResult phase = array(kPhase, lines);
        ASSERT_EQ(phase.count, lines);
        EXPECT_EQ(phase.xIncrement, amplitude.xIncrement);
        for (std::uint32_t k = 0; k < lines; ++k) {
            if (ampRef[k] <= 1e-6 * largest) continue;
            const double difference =
                std::remainder(phase.values[k] - r.values[lines + k], 2.0 * std::numbers::pi);
            EXPECT_NEAR(difference, 0.0, 1e-9) << "line " << k;
        }

        const auto dominant = static_cast<std::uint32_t>(r.integer("dominant"));
        EXPECT_DOUBLE_EQ(measure(kDominantFrequency), dominant * amplitude.xIncrement);
        EXPECT_EQ(measure(kDominantAmplitude), amplitude.values[dominant]);
        const ArrayResult db = array(kDb, lines);
        ASSERT_EQ(db.count, lines);
        for (std::uint32_t k = 0; k < lines; ++k) {
            if (ampRef[k] <= 1e-6 * largest) continue;
            EXPECT_NEAR(db.values[k], 20.0 * std::log10(ampRef[k] / ampRef[dominant]), 1e-9)
                << "line " << k;
        }
    }
}

// The phases are computed only when the phase spectrum is asked for, from the transform
// the amplitude spectrum keeps: the amplitudes are the same whichever is asked first, the
// phases are the back end's unwrapped phases of the record, and a new record gets new
// phases.
TEST_F(MeasSpectrum, PhasesOnRequestFromTheKeptTransform) {
    const std::uint32_t n = 3000, points = 4096, lines = points / 2;
    const double dt = 1e-6;
    const std::vector<double> first = measref::inputs(51, n), second = measref::inputs(52, n);
    std::vector<double> amplitude(lines), phase(lines), work(points);
    double step = 0.0;
    for (const std::vector<double>* record : {&first, &second}) {
        SCOPED_TRACE(record == &first ? "first record" : "second record");
        ASSERT_EQ(dspSpectrum(record->data(), points, n, true, amplitude.data(), phase.data(), dt,
                              &step, work.data()),
                  0);
        load(*record, dt);
        const ArrayResult alone = array(kSpectrumAmplitude, lines);
        ASSERT_EQ(alone.code, 0u);
        EXPECT_EQ(alone.values, amplitude);
        const ArrayResult phases = array(kPhase, lines);
        ASSERT_EQ(phases.code, 0u);
        EXPECT_EQ(phases.values, phase);
        EXPECT_EQ(phases.xIncrement, step);
        EXPECT_EQ(array(kSpectrumAmplitude, lines).values, amplitude);
        // The phase spectrum asked for first.
        load(*record, dt);
        EXPECT_EQ(array(kPhase, lines).values, phase);
        EXPECT_EQ(array(kSpectrumAmplitude, lines).values, amplitude);
    }
}

// The amplitudes are scaled by the record's length, not by the padded one.
TEST_F(MeasSpectrum, PaddingDoesNotLowerTheAmplitude) {
    load(std::vector<double>(1000, 0.75), 1e-3);
    const ArrayResult amplitude = array(kSpectrumAmplitude, 512);
    ASSERT_EQ(amplitude.count, 512u);
    EXPECT_NEAR(amplitude.values[0], 0.75, 1e-15);
    EXPECT_DOUBLE_EQ(amplitude.xIncrement, 1.0 / 1.024);
}

// The DC line never counts; among equal lines the lowest wins.
TEST_F(MeasSpectrum, DominantLineSkipsDcAndTakesTheLowestOfEquals) {
    load({1, 0, 0, 0, 0, 0, 0, 0}, 0.5); // every line of the impulse is equal
    EXPECT_EQ(measure(kDominantFrequency), 1.0 / 4);
    EXPECT_EQ(measure(kDominantAmplitude), std::numbers::sqrt2 / 8);
    load({1, 1, 1, 1, 1, 1, 1, 0}, 0.5); // line 0 is the largest by far
    EXPECT_GT(measure(kDominantFrequency), 0.0);
    EXPECT_NEAR(measure(kDominantAmplitude), std::numbers::sqrt2 / 8, 1e-15);
}

// A record of 2^22 + 1 samples transforms 2^23 points: the second spectrum in a row
// works in the buffers of the first and allocates or maps nothing, with the same lines.
TEST_F(MeasSpectrum, SecondSpectrumOfALongRecordAllocatesNothing) {
    {
        meastest::AllocationCounter probe; // the counter sees the library's allocations
        measArray buffer;
        ASSERT_EQ(buffer.allocate(16), 0u);
        EXPECT_EQ(probe.count(), 1u);
    }
    const std::uint32_t n = (1u << 22) + 1, lines = 1u << 22;
    load(measref::inputs(11, n), 1e-6);
    std::vector<double> first(lines), second(lines);
    std::uint32_t count = 0;
    double x0 = 0.0, dx = 0.0;
    ASSERT_EQ(lib_.measureArray(kSpectrumAmplitude, lines, first.data(), &count, &x0, &dx), 0u);
    ASSERT_EQ(count, lines);
    lib_.markNewData();
    std::uint64_t allocations = 0;
    const std::uint64_t mappings = dspInternal::mappings().made;
    {
        meastest::AllocationCounter counter;
        ASSERT_EQ(lib_.measureArray(kSpectrumAmplitude, lines, second.data(), &count, &x0, &dx), 0u);
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(dspInternal::mappings().made, mappings);
    EXPECT_EQ(second, first);
    EXPECT_DOUBLE_EQ(dx, 1.0 / ((1u << 23) * 1e-6));
}

TEST_F(MeasSpectrum, TooShortRecordsAndSilence) {
    load({1.0}, 1.0);
    EXPECT_EQ(measure(kSpectrumAmplitude, 49), 0.0);
    EXPECT_EQ(array(kSpectrumAmplitude, 0).count, 0u);
    load({1.0, 2.0, 3.0, 4.0}, 1.0); // two lines
    EXPECT_EQ(measure(kSpectrumAmplitude), 4.0);
    EXPECT_EQ(measure(kDominantFrequency, 49), 0.0);
    load(std::vector<double>(16, 0.0), 1.0);
    EXPECT_EQ(array(kDb, 8).code, 26u);
    // As a scalar the conversion has no destination to convert.
    load({1.0, 2.0, 3.0, 4.0, 5.0}, 1.0);
    EXPECT_EQ(measure(kDb, 7), 0.0);
}

} // namespace

namespace {

// After a spectrum of 2^23 points (a 64 MiB transform, 32 MiB each of amplitudes and
// phases), a spectrum of a short record leaves the measurement holding about what the
// short one needs: only the transform's factors of 2^23 points, kept for the process
// once made (four arrays of 8 MiB), may stay.
TEST_F(MeasSpectrum, ASpectrumAfterALargeOneReleasesTheLargeBuffers) {
    const std::uint32_t shortLines = 512;
    load(measref::inputs(12, 1000), 1e-6);
    ASSERT_EQ(array(kPhase, shortLines).code, 0u);
    const std::size_t before = liveHeapBytes();
    {
        const std::uint32_t n = 1u << 23, lines = 1u << 22;
        load(measref::inputs(13, n), 1e-6);
        std::vector<double> values(lines);
        std::uint32_t count = 0;
        double x0 = 0.0, dx = 0.0;
        ASSERT_EQ(lib_.measureArray(kSpectrumAmplitude, lines, values.data(), &count, &x0, &dx),
                  0u);
        ASSERT_EQ(lib_.measureArray(kPhase, lines, values.data(), &count, &x0, &dx), 0u);
        ASSERT_EQ(count, lines);
    }
    load(measref::inputs(14, 1000), 1e-6);
    ASSERT_EQ(array(kPhase, shortLines).code, 0u);
    ASSERT_EQ(array(kSpectrumAmplitude, shortLines).count, shortLines);
    const std::size_t after = liveHeapBytes();
    const std::size_t kept = after > before ? after - before : 0;
    EXPECT_LE(kept, std::size_t{40} << 20) << kept / (1 << 20) << " MiB kept";
}

} // namespace
