// Short sequences of export calls with hostile arguments: the input picks the
// model, simulated or module-backed device sessions, and up to four calls,
// each an export, one of its parameters and one hostile value of that
// parameter's kind (hostile/HostileEngine.h); each call is judged as the
// hostile calls check judges it, and a finding aborts. Findings marked known
// in hostile/exportNotes.txt are printed and pass.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
