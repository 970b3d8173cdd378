// A program whose thread is inside a call of the driver while the process
// ends, and goes on once every library of the driver and what they brought
// were finalised (a library the program loads last holds the end there, at
// most 30 s, until the thread is done; see LastFinalised.cpp). Inside the
// device library (a translator's description, whose caller's allocator runs
// within its call) the thread makes a nested call:
// - case DirectoryLookUp: an initialisation of a device looked up in the
//   system configuration library, whose own statics went at its unload;
// - case FirstLoad: the process's first automatic setup, for which the
//   plug-in loads the main driver by name.
// Usage: host CASE ROUNDS PLUGIN (only CASE is read). Exit 0 when the nested
// call returned and did what the case expects (DirectoryLookUp: refused, the
// device not being there; FirstLoad: nothing loaded, since the loader would
// run the initialisers of the libraries it needs, already finalised, again),
// 1 when it returned otherwise, 2 when it did not return within the bound,
// other codes for what could not be set up; a death by signal is the fault.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "TarvexK47.h"
#include "include/qvK47API.h"

namespace {

constexpr auto kBound = std::chrono::seconds(30);

std::string gCase;
ViSession gSession = 0;
// 0 waiting, 1 the libraries are finalised (go on), 2 the nested call returned.
std::atomic<int> gStage{0};
std::atomic<int> gOutcome{-1};

bool reallocate(qverr_Status* status, int32_t capacity) {
    if (capacity == 0) {
        std::free(status->json);
        status->json = nullptr;
        status->capacity = 0;
        return true;
    }
    if (static_cast<uint32_t>(capacity) <= status->capacity)
        return true;
    char* grown = static_cast<char*>(std::calloc(1, static_cast<size_t>(capacity)));
    if (grown == nullptr)
        return false;
    if (status->json != nullptr)
        std::strcpy(grown, status->json);
    grown[capacity - 1] = 'J';
    std::free(status->json);
    status->json = grown;
    status->capacity = static_cast<uint32_t>(capacity);
    return true;
}

// The nested call, on the thread inside the device library's call.
int nestedCall() {
    if (gCase == "DirectoryLookUp") {
        ViSession vi = 0;
        const ViStatus opened = TarvexK47_InitWithOptions(
            const_cast<ViRsrc>("NoSuchDevice"), VI_FALSE, VI_FALSE, "", &vi);
        std::printf("initialisation %ld\n", static_cast<long>(opened));
        return opened < 0 ? 0 : 1;
    }
    const ViStatus setUp = TarvexK47_AutoSetup(gSession);
    bool loaded = false;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const std::string wanted = "/libtarvex.so";
            if (name.size() >= wanted.size() &&
                name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0)
                *static_cast<bool*>(data) = true;
            return 0;
        },
        &loaded);
    std::printf("automatic setup %ld, main driver %s\n", static_cast<long>(setUp),
                loaded ? "loaded" : "not loaded");
    return loaded ? 1 : 0;
}

std::atomic<bool> gInside{false};

void* allocate(void* previous, size_t size, void*, qverr_Status*) {
    if (gInside.exchange(true))
        return std::realloc(previous, size);
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (gStage.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (gStage.load() == 1) {
        gOutcome = nestedCall();
        std::fflush(stdout);
    }
    gStage = 2;
    return std::realloc(previous, size);
}

// The last library's destructor function: every library of the driver is
// finalised by now.
void atLastFini() {
    gStage = 1;
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (gStage.load() != 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int outcome = gStage.load() != 2 ? 2 : gOutcome.load();
    ::_exit(outcome);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 10;
    gCase = argv[1];
    if (gCase != "DirectoryLookUp" && gCase != "FirstLoad")
        return 11;
    if (TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimEndOfProcess"), VI_FALSE, VI_FALSE,
                                  "Simulate=1,DriverSetup=Model:K47", &gSession) != VI_SUCCESS)
        return 12;
    // Loaded after the driver: finalised after it.
    std::string last = argv[0];
    last = last.substr(0, last.rfind('/') + 1) + "libqvaux_lastfinalised.so";
    void* library = ::dlopen(last.c_str(), RTLD_NOW);
    if (library == nullptr) {
        std::printf("%s\n", ::dlerror());
        return 13;
    }
    auto arm = reinterpret_cast<void (*)(void (*)())>(::dlsym(library, "qvaux_lastFinalised_arm"));
    if (arm == nullptr)
        return 14;
    arm(&atLastFini);
    qverr_Status created{0, 0, &reallocate, nullptr};
    qvxlator_Translator* translator = qvxlator_exported_create("mxlator_qvK47API", "", &created);
    reallocate(&created, 0);
    if (translator == nullptr)
        return 15;
    std::thread([translator] {
        qverr_Status status{0, 0, &reallocate, nullptr};
        std::free(translator->getStaticDesc(translator, -52032, 0, &allocate, nullptr, &status));
    }).detach();
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!gInside.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!gInside.load())
        return 16;
    std::exit(0);
}
