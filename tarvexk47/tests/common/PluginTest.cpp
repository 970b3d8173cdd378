#include "common/PluginTest.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "helpers/TestPaths.h"
#include "support/installPaths.h"

namespace plugintest {

const std::string& sharedDir() {
    static const std::string dir = std::string(qvtest::binaryDir()) + "/tarvexk47/share";
    return dir;
}

std::string notFoundText() { return "Error description not found"; }

namespace {

// Points "$_qvShared32Dir" at the build tree before any test runs.
const bool gSharedDirSet = [] {
    qverr_Status status;
    qverr_Status_init(&status);
    qvsysq_getPathRegistry(&status)->add(qvsysq::kShared32DirKey, sharedDir().c_str(), &status);
    const bool ok = status.code >= 0;
    qverr_Status_release(&status);
    return ok;
}();

std::mutex gHostMutex;
std::string gHostAnswer;

} // namespace

void setHostLanguage(const std::string& answer) {
    std::lock_guard<std::mutex> lock(gHostMutex);
    gHostAnswer = answer;
}

} // namespace plugintest

// The graphical host's language query, found by the plug-in in the running
// program: the answer as a length-prefixed text; texts compare by length and
// bytes.
extern "C" __attribute__((visibility("default"))) void GetLangStr(unsigned char* buffer) {
    std::lock_guard<std::mutex> lock(plugintest::gHostMutex);
    const size_t n = std::min<size_t>(plugintest::gHostAnswer.size(), 255);
    buffer[0] = static_cast<unsigned char>(n);
    std::memcpy(buffer + 1, plugintest::gHostAnswer.data(), n);
}

extern "C" __attribute__((visibility("default"))) int32_t PStrCmp(const unsigned char* a,
                                                                  const unsigned char* b) {
    if (a[0] != b[0]) {
        return a[0] < b[0] ? -1 : 1;
    }
    return std::memcmp(a + 1, b + 1, a[0]);
}
