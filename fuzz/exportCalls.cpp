// Short sequences of export calls with hostile arguments: the input picks the
// model, simulated or module-backed device sessions, and up to four calls,
// each an export, one of its parameters and one hostile value of that
// parameter's kind (hostile/HostileEngine.h); each call is judged as the
// hostile calls check judges it, and a finding aborts. Findings marked known
// in hostile/exportNotes.txt are printed and pass.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "HostileEngine.h"

namespace {

long g_calls = 0;

// At exit: the count of calls, also appended to the file EXPORTCALLS_COUNT_FILE
// names (a fuzzing run in fork mode has many processes).
void printCalls() {
    std::fprintf(stderr, "exportCalls: %ld hostile calls\n", g_calls);
    if (const char* path = std::getenv("EXPORTCALLS_COUNT_FILE")) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%ld\n", g_calls);
            std::fclose(f);
        }
    }
}

} // namespace

// Defaults of this target's runs where the command line sets none: a run
// keeps its sessions, a heap of hundreds of megabytes that each per-input leak
// check scans, and reaches some 100,000 features, which the entropic schedule
// counts after every input; both cost several times the calls (leaks still
// show when the process ends).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char entropic[] = "-entropic=0";
    static char leaks[] = "-detect_leaks=0";
    args.assign(*argv, *argv + *argc);
    const auto given = [&](const char* flag) {
        for (int i = 1; i < *argc; ++i)
            if (std::strncmp((*argv)[i], flag, std::strlen(flag)) == 0)
                return true;
        return false;
    };
    if (!given("-entropic="))
        args.push_back(entropic);
    if (!given("-detect_leaks="))
        args.push_back(leaks);
    *argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (std::atexit(&printCalls), true);
    (void)registered;
    if (size > 32)
        return 0;
    const auto findings = hostile::checkSequence(
        data, size, [](int, const std::string&, const std::string&, const std::string&) { ++g_calls; });
    bool open = false;
    // A fuzzing run in fork mode keeps no child's output: the file
    // EXPORTCALLS_FINDINGS_FILE names collects the findings too.
    std::FILE* collected = nullptr;
    if (const char* path = std::getenv("EXPORTCALLS_FINDINGS_FILE"); path != nullptr && !findings.empty())
        collected = std::fopen(path, "a");
    for (const hostile::Finding& f : findings) {
        std::fprintf(stderr, "%s: %s\n", f.known ? "known" : "finding", f.line().c_str());
        if (collected != nullptr)
            std::fprintf(collected, "%s: %s\n", f.known ? "known" : "finding", f.line().c_str());
        open = open || !f.known;
    }
    if (collected != nullptr)
        std::fclose(collected);
    if (open)
        std::abort();
    return 0;
}
