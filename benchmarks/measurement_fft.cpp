// Real FFT and amplitude/phase spectrum of the measurement library against FFTW, timed
// side by side in thread CPU time (SideBySide.h): "vs_fftw", "vs_transform" and
// "vs_measure" are the medians of the per-round ratios reference / ours (above 1 ours is
// the faster), with their "_spread".
//
//   BM_RealFFTvsFftw/n        ours: dspRealFFTCopy, the record of n samples transformed
//                             into a work array of the next power of two P (zero padding,
//                             input kept); reference: FFTW's real-to-complex transform of
//                             the same P values (the record and its zeros, input kept).
//                             n runs over 2^10 to 2^23 and 2^k + 1 (P = 2^(k+1)).
//   BM_RealFFTLayout/n/gap/offset
//                             ours: the transform of BM_RealFFTvsFftw (n = P) with the
//                             input and the work array at a chosen distance; reference
//                             as there. The rows of one n should agree.
//   BM_AmpSpectrumVsFFT/n     ours: dspSpectrum of the record, amplitudes only (work
//                             buffer kept by the caller); reference: our transform of
//                             BM_RealFFTvsFftw alone.
//   BM_PhaseSpectrumVsFFT/n   the same with the phases and their unwrapping.
//   BM_FftwPatientVsMeasure/P only with --fftw_patient_check: FFTW's FFTW_PATIENT plan
//                             ("ours") against its FFTW_MEASURE plan of the same size.
//
// FFTW plans with FFTW_MEASURE and no time limit, so its plans are complete. Planning
// the long sizes takes minutes: the plans' wisdom is kept beside this program, in the
// build folder ("fftw-measure.wisdom", "fftw-patient.wisdom"; --fftw_wisdom_dir=<folder>
// names another), and a later run plans only what is not there yet.
#include <fftw3.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "measurement/dsp/dspFFT.h"

namespace {

// The folder of this program, found at run time: no build path is compiled in (the
// compiler cache is shared between checkouts).
std::string programFolder() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return ".";
    const std::string path(self, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string wisdomDir = programFolder();

std::vector<double> samples(std::int64_t n) {
    std::vector<double> x(n);
    std::uint64_t state = 12345;
    for (double& v : x) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        v = static_cast<double>(state >> 11) * 0x1.0p-52 - 1.0;
    }
    return x;
}

std::int64_t padded(std::int64_t n) {
    std::int64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// FFTW's real-to-complex transform of the record padded to `points` values, planned with
// `flags` from (and into) the wisdom file of that planner.
class FftwTransform {
public:
    FftwTransform(const std::vector<double>& record, std::int64_t points, unsigned flags)
        : in_(fftw_alloc_real(points)), out_(fftw_alloc_complex(points / 2 + 1)) {
        const std::string file =
            wisdomDir + (flags & FFTW_PATIENT ? "/fftw-patient.wisdom" : "/fftw-measure.wisdom");
        // Only this planner's wisdom: FFTW would answer a MEASURE request from PATIENT
        // wisdom.
        fftw_forget_wisdom();
        fftw_import_wisdom_from_filename(file.c_str());
        plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(points), in_, out_, flags);
        const std::string part = file + ".part";
        if (fftw_export_wisdom_to_filename(part.c_str()) != 0)
            std::rename(part.c_str(), file.c_str());
        // Planning overwrites the arrays.
        std::memcpy(in_, record.data(), record.size() * sizeof(double));
        std::memset(in_ + record.size(), 0, (points - record.size()) * sizeof(double));
    }
    ~FftwTransform() {
        fftw_destroy_plan(plan_);
        fftw_free(in_);
        fftw_free(out_);
    }
    FftwTransform(const FftwTransform&) = delete;
    FftwTransform& operator=(const FftwTransform&) = delete;
    void operator()() {
        fftw_execute(plan_);
        benchmark::ClobberMemory();
    }

private:
    double* in_;
    fftw_complex* out_;
    fftw_plan plan_ = nullptr;
};

// The record transformed into a padded work array (dspRealFFTCopy, input kept).
struct OurTransform {
    const std::vector<double>& x;
    std::int64_t points;
    // On a cache line, as the library allocates its own work arrays.
    std::unique_ptr<double, decltype(&dspFreeAligned)> work;
    std::int64_t bits;
    explicit OurTransform(const std::vector<double>& record)
        : x(record), points(padded(static_cast<std::int64_t>(record.size()))),
          work(dspAllocateAligned(static_cast<std::size_t>(points)), &dspFreeAligned),
          bits(dspLog2(points)) {}
    void operator()() {
        benchmark::DoNotOptimize(dspRealFFTCopy(x.data(), static_cast<std::int64_t>(x.size()),
                                                work.get(), points, bits));
        benchmark::ClobberMemory();
    }
};

void BM_RealFFTvsFftw(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> x = samples(n);
    OurTransform ours(x);
    FftwTransform fftw(x, padded(n), FFTW_MEASURE);
    qvbench::sideBySide(state, "vs_fftw", ours, fftw);
    state.counters["P"] = static_cast<double>(padded(n));
}

// The input and the work array at a chosen distance in one block, so that the layout is
// not left to the allocator: the input `offset` bytes past a page boundary, the work
// array `gap` bytes after the input (before it when negative).
struct PlacedTransform {
    std::vector<double> block;
    double* input;
    double* work;
    std::int64_t n;
    PlacedTransform(const std::vector<double>& record, std::int64_t gap, std::int64_t offset)
        : n(static_cast<std::int64_t>(record.size())) {
        constexpr std::int64_t page = 4096;
        const std::int64_t reach = (gap < 0 ? -gap : gap) + n * 8 + 2 * page;
        block.resize(static_cast<std::size_t>(2 * reach / 8));
        const auto middle = reinterpret_cast<std::uintptr_t>(block.data()) + reach;
        char* const origin = reinterpret_cast<char*>(middle - middle % page) + offset;
        input = reinterpret_cast<double*>(origin);
        work = reinterpret_cast<double*>(origin + gap);
        std::memcpy(input, record.data(), record.size() * sizeof(double));
    }
    void operator()() {
        benchmark::DoNotOptimize(dspRealFFTCopy(input, n, work, n, dspLog2(n)));
        benchmark::ClobberMemory();
    }
};

// BM_RealFFTLayout/n/gap/offset: BM_RealFFTvsFftw's transform with the arrays placed by
// PlacedTransform. Two consecutive allocations of n doubles lie n x 8 + 64 bytes apart;
// the other rows are other layouts of a work array on a cache line, and the last of
// each size one off a line (16 bytes past), as a caller's unaligned array would be.
void BM_RealFFTLayout(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> x = samples(n);
    PlacedTransform ours(x, state.range(1), state.range(2));
    FftwTransform fftw(x, n, FFTW_MEASURE);
    qvbench::sideBySide(state, "vs_fftw", ours, fftw);
}

void layouts(benchmark::internal::Benchmark* b) {
    for (int k : {13, 14}) {
        const std::int64_t n = std::int64_t{1} << k;
        const std::int64_t bytes = n * 8;
        for (std::int64_t gap : {bytes + 64, bytes, bytes + 4096, bytes + 2048 + 64, bytes + 1216,
                                 2 * bytes + 64, -bytes - 64})
            b->Args({n, gap, 0});
        // The input off a line, the work array on one.
        b->Args({n, bytes + 48, 16});
        b->Args({n, bytes + 64 + 16, 0});
    }
}

void spectrumVsTransform(benchmark::State& state, bool withPhases) {
    const std::int64_t n = state.range(0);
    const std::int64_t p = padded(n);
    const std::vector<double> x = samples(n);
    OurTransform transform(x);
    std::vector<double> amplitude(p / 2), phase(p / 2);
    std::unique_ptr<double, decltype(&dspFreeAligned)> work(
        dspAllocateAligned(static_cast<std::size_t>(p)), &dspFreeAligned);
    double* const phases = withPhases ? phase.data() : nullptr;
    double step = 0.0;
    qvbench::sideBySide(
        state, "vs_transform",
        [&] {
            benchmark::DoNotOptimize(dspSpectrum(x.data(), p, n, withPhases, amplitude.data(),
                                                 phases, 1e-6, &step, work.get()));
            benchmark::ClobberMemory();
        },
        transform);
    state.counters["P"] = static_cast<double>(p);
}

void BM_AmpSpectrumVsFFT(benchmark::State& state) { spectrumVsTransform(state, false); }
void BM_PhaseSpectrumVsFFT(benchmark::State& state) { spectrumVsTransform(state, true); }

void BM_FftwPatientVsMeasure(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> x = samples(n);
    FftwTransform measure(x, n, FFTW_MEASURE);
    FftwTransform patient(x, n, FFTW_PATIENT);
    qvbench::sideBySide(state, "vs_measure", patient, measure);
}

void lengths(benchmark::internal::Benchmark* b) {
    for (int k = 10; k <= 23; ++k) b->Arg(std::int64_t{1} << k);
    for (int k = 10; k <= 22; ++k) b->Arg((std::int64_t{1} << k) + 1);
}

void powersOfTwo(benchmark::internal::Benchmark* b) {
    for (int k = 10; k <= 23; ++k) b->Arg(std::int64_t{1} << k);
}

template <class Sizes> void rounds(benchmark::internal::Benchmark* b, Sizes sizes) {
    b->Apply(sizes)->Iterations(21)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// Takes this program's own options out of the command line; true when the planner
// check was asked for.
bool ownOptions(int& argc, char** argv) {
    bool patientCheck = false;
    int kept = 1;
    const std::string dirOption = "--fftw_wisdom_dir=";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fftw_patient_check")
            patientCheck = true;
        else if (a.rfind(dirOption, 0) == 0)
            wisdomDir = a.substr(dirOption.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return patientCheck;
}

} // namespace

int main(int argc, char** argv) {
    const bool patientCheck = ownOptions(argc, argv);
    rounds(benchmark::RegisterBenchmark("BM_RealFFTvsFftw", BM_RealFFTvsFftw), lengths);
    benchmark::RegisterBenchmark("BM_RealFFTLayout", BM_RealFFTLayout)
        ->Apply(layouts)
        ->Iterations(21)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    rounds(benchmark::RegisterBenchmark("BM_AmpSpectrumVsFFT", BM_AmpSpectrumVsFFT), lengths);
    rounds(benchmark::RegisterBenchmark("BM_PhaseSpectrumVsFFT", BM_PhaseSpectrumVsFFT), lengths);
    if (patientCheck)
        rounds(benchmark::RegisterBenchmark("BM_FftwPatientVsMeasure", BM_FftwPatientVsMeasure),
               powersOfTwo);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
