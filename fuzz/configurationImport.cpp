// Attribute configuration documents through the plug-in's buffer import into
// a simulated K47 (opened once per process on the engine stand-in), handed
// with their exact size and no terminator. A document that imports exports
// one that imports again and exports the same attribute values (doubles to
// the last bit: both exports must agree byte for byte from "attributes" on).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "TarvexK47.h"

namespace {

// Documents beyond this are not worth a fuzzer's time; the importer's own cap
// is far larger.
constexpr std::size_t kMaxInput = 256 * 1024;

void check(bool condition) {
    if (!condition)
        std::abort();
}

ViSession g_session = 0;

// Closed at exit, before the leak check looks at what is left.
void closeSession() { TarvexK47_close(g_session); }

ViSession openSession() {
    check(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                    "Simulate=1,DriverSetup=Model:K47", &g_session) == VI_SUCCESS);
    std::atexit(&closeSession);
    return g_session;
}

// A buffer that holds any document the inputs can lead to: one export (each
// renders the whole document); a larger one asks for its size first.
constexpr ViInt32 kExportBuffer = 1 << 20;

std::string exportDocument(ViSession vi) {
    std::string text(static_cast<std::size_t>(kExportBuffer), '\0');
    const ViStatus exported =
        TarvexK47_ExportAttributeConfigurationBuffer(vi, kExportBuffer, text.data());
    if (exported == VI_SUCCESS) {
        text.resize(std::strlen(text.c_str()));
        return text;
    }
    check(exported == static_cast<ViStatus>(0xBFFA87B5));
    const ViStatus need = TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, nullptr);
    check(need > 0);
    text.assign(static_cast<std::size_t>(need), '\0');
    check(TarvexK47_ExportAttributeConfigurationBuffer(vi, need, text.data()) == VI_SUCCESS);
    check(text.back() == '\0');
    text.pop_back();
    return text;
}

// Everything after the header (which holds the time of the export).
std::string attributesOf(const std::string& document) {
    const std::size_t at = document.find("\"attributes\"");
    check(at != std::string::npos);
    return document.substr(at);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ViSession vi = openSession();
    if (size > kMaxInput)
        return 0;
    // Exactly the input's bytes: a read past them is a sanitizer report.
    std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
    if (size != 0)
        std::memcpy(text.get(), data, size);
    const ViStatus imported =
        TarvexK47_ImportAttributeConfigurationBuffer(vi, static_cast<ViInt32>(size), text.get());
    if (imported < VI_SUCCESS)
        return 0;

    const std::string first = exportDocument(vi);
    check(TarvexK47_ImportAttributeConfigurationBuffer(vi, static_cast<ViInt32>(first.size()),
                                                       first.data()) >= VI_SUCCESS);
    const std::string second = exportDocument(vi);
    check(attributesOf(first) == attributesOf(second));
    return 0;
}
