// Opening a module the way a real one is opened, against the simulated module:
// a bitfile file, the module's resource name and a device name for the route
// controller. Reads the module's temperature, then acquires on one and on two
// channels (configure, commit, initiate, fetch, abort) and closes. Exits
// non-zero at the first failure, showing it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"
#include "readableError.h"

namespace {

constexpr int32_t kNumberOfRecords = 1150001;
constexpr int32_t kMinNumberOfPoints = 1250009;
constexpr int32_t kMinSampleRate = 1150009;
constexpr int32_t kChannelEnabled = 1250005;
constexpr int32_t kActualRecordLength = 1250008;
constexpr int32_t kActualSampleRate = 1250010;
constexpr int32_t kFetchDataType = 1150502;
constexpr int32_t kFetchChannelSelected = 1150501;
constexpr int32_t kDeviceTemperature = 1150086;
constexpr int32_t kFetchInt8 = 1;
constexpr int64_t kRecords = 2;

// Only negative codes stop the example; warnings, being positive, pass unprinted.
bool check(int32_t code, qvexample::Status& status, const char* what) {
    if (code >= 0)
        return true;
    std::printf("%s failed:\n", what);
    qvexample::printReadableError(status.record());
    return false;
}

/// One acquisition on `channels`, fetched as 8-bit codes.
bool acquire(uint64_t session, const std::vector<std::string>& channels) {
    qvexample::Status status;
    // Evaluation stops at the first failing call, so status describes exactly the setting that
    // check reports.
    if (!check(qvK47API_SetAttributeInt64(session, "", kNumberOfRecords, kRecords, status.get()),
               status, "Setting the number of records") ||
        !check(qvK47API_SetAttributeInt64(session, "", kMinNumberOfPoints, 500, status.get()),
               status, "Setting the record length") ||
        !check(qvK47API_SetAttributeDouble(session, "", kMinSampleRate, 1.0e8, status.get()),
               status, "Setting the sample rate") ||
        !check(qvK47API_SetAttributeInt32(session, "", kFetchDataType, kFetchInt8, status.get()),
               status, "Choosing the fetch type"))
        return false;
    // Both channels are written on every call, not just the wanted ones. A channel left on by an
    // earlier acquisition is thereby switched off, and the number of waveforms stays equal to
    // records times channels.size().
    for (const std::string channel : {"0", "1"}) {
        bool on = false;
        for (const std::string& wanted : channels)
            on = on || wanted == channel;
        if (!check(qvK47API_SetAttributeBoolean(session, channel.c_str(), kChannelEnabled, on,
                                                status.get()),
                   status, "Enabling a channel") ||
            !check(qvK47API_SetAttributeBoolean(session, channel.c_str(), kFetchChannelSelected,
                                                on, status.get()),
                   status, "Selecting a channel for fetching"))
            return false;
    }
    if (!check(qvK47API_Commit(session, status.get()), status, "Committing") ||
        !check(qvK47API_Initiate(session, status.get()), status, "Initiating"))
        return false;
    // Read back after the commit, and used to size the buffers in place of the 500 points
    // requested.
    int64_t samples = 0;
    double rate = 0.0;
    if (!check(qvK47API_GetAttributeInt64(session, "", kActualRecordLength, &samples, status.get()),
               status, "Reading the record length") ||
        !check(qvK47API_GetAttributeDouble(session, "", kActualSampleRate, &rate, status.get()),
               status, "Reading the sample rate"))
        return false;
    // One buffer per record and channel: 2 for one channel, 4 for two.
    const size_t waveforms = static_cast<size_t>(kRecords) * channels.size();
    // The element type has to match kFetchInt8 set above; another fetch type needs other buffers.
    std::vector<std::vector<int8_t>> data(waveforms,
                                          std::vector<int8_t>(static_cast<size_t>(samples)));
    std::vector<qvK47API_WaveformInfo> infos(waveforms);
    std::vector<uint64_t> buffers;
    std::vector<void*> records;
    // Index i ties a sample buffer to its info record. Only addresses are handed over, so data and
    // infos must keep their size until the fetch has returned.
    for (size_t i = 0; i < waveforms; ++i) {
        buffers.push_back(reinterpret_cast<uint64_t>(data[i].data()));
        records.push_back(&infos[i]);
    }
    if (!check(qvK47API_Fetch(session, buffers.data(), records.data(), 5.0, status.get()), status,
               "Fetching"))
        return false;
    std::printf("%zu channel(s), %lld samples at %g S/s:\n", channels.size(),
                static_cast<long long>(samples), rate);
    // Records are the outer order, channels the inner: w = 3 is record 1, channel "1" with two
    // channels, while w = 1 is record 1, channel "0" with one. The labels follow the order of the
    // channels argument, so callers list them in ascending order.
    for (size_t w = 0; w < waveforms; ++w) {
        // int8_t values are promoted to int when passed here, so %d prints them as numbers.
        std::printf("  record %zu channel %s: t0 %.6e s, first codes %d %d %d\n",
                    w / channels.size(), channels[w % channels.size()].c_str(),
                    infos[w].absoluteInitialX, data[w][0], data[w][1], data[w][2]);
    }
    // Ends this acquisition before main configures the next one on the same session. The failure
    // returns above skip it and leave the session to main's close.
    return check(qvK47API_Abort(session, status.get()), status, "Aborting");
}

} // namespace

// Sets up folder, bitfile and simulated module, uses them through one session, and takes them down
// in reverse order. After the folder exists nothing returns early: ok carries the first failure
// along, so the cleanup at the end runs on every path.
int main() {
    // The simulated module and a bitfile file of its own, in a temporary folder.
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place with a unique suffix,
    // which is why the string is not const; every later path is built from the changed name.
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                         "/qvk47-example-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string bitfile = folder + "/module.gxbitx";
    if (std::FILE* f = std::fopen(bitfile.c_str(), "wb")) {
        std::fputs("bitfile", f);
        std::fclose(f);
    }
    // The process id keeps runs at the same time apart: process 4321 uses PXI1Slot4321.
    const std::string resource = "PXI1Slot" + std::to_string(::getpid());
    // The module has to exist under this name before the session is opened by it; if creation
    // fails, the ok && below skips the opening.
    bool ok = qvsim_createModule(resource.c_str(), QVK47_PRODUCT_ID_K47, nullptr) == 0;
    if (!ok)
        std::printf("The simulated module could not be created\n");

    uint64_t session = 0;
    qvexample::Status status;
    ok = ok && check(qvK47API_OpenSession("", resource.c_str(), "Dev1", bitfile.c_str(), true, 0,
                                          &session, 0, status.get()),
                     status, "Opening the module");
    // Entered only with an open session, so the close inside always has one to act on.
    if (ok) {
        double celsius = 0.0;
        ok = check(qvK47API_GetAttributeDouble(session, "", kDeviceTemperature, &celsius,
                                               status.get()),
                   status, "Reading the temperature");
        if (ok)
            std::printf("module %s open, temperature %.1f C\n", resource.c_str(), celsius);
        // The second acquisition runs on the same session and only if the first succeeded, so it
        // also shows reconfiguring from one channel to two.
        ok = ok && acquire(session, {"0"}) && acquire(session, {"0", "1"});
        // The close stands left of && so that it runs even when ok is already false; the other way
        // round, a failed acquisition would leave the session open.
        ok = check(qvK47API_CloseSession(session, status.get()), status, "Closing") && ok;
    }
    // Comes after the session is closed, since the session works on this module.
    qvsim_destroyModule(resource.c_str());
    // The file goes first because rmdir removes only an empty folder.
    std::remove(bitfile.c_str());
    ::rmdir(folder.c_str());
    std::printf(ok ? "done\n" : "stopped at the first failure\n");
    return ok ? 0 : 1;
}
