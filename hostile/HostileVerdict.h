// What the verdict looks at: each session as seen from outside (its exported
// configuration, options with their set-by-user marks, channel enables,
// processing steps and statistics, a fetch of the acquisition it holds), the
// next acquisition against a fresh session's, and the error information a
// refusal leaves. The checker (HostileCalls.h) compares them around each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "qvK47API.h"
#include "qvK47RouteAdapter.h"

namespace hostile::detail {

// Device attributes that the world sets up and the snapshot compares.
inline constexpr std::int32_t kNumberOfRecords = 1150001;
inline constexpr std::int32_t kMinNumberOfPoints = 1250009;
inline constexpr std::int32_t kMinSampleRate = 1150009;
inline constexpr std::int32_t kChannelEnabled = 1250005;
inline constexpr std::int32_t kVerticalRange = 1250001;

std::string hex(std::int64_t code);
std::string number(double v);

// ---- session options ----------------------------------------------------------

/// The session options, which no exported document holds.
struct SessionOption {
    ViAttr id;
    const char* name;
};
inline constexpr SessionOption kSessionOptions[] = {
    {IVI_ATTR_RANGE_CHECK, "range check"},
    {IVI_ATTR_QUERY_INSTRUMENT_STATUS, "query instrument status"},
    {IVI_ATTR_CACHE, "cache"},
    {IVI_ATTR_RECORD_COERCIONS, "record coercions"},
    {IVI_ATTR_INTERCHANGE_CHECK, "interchange check"}};
inline constexpr std::size_t kOptionCount = std::size(kSessionOptions);

struct SessionOptions {
    ViBoolean value[kOptionCount] = {};
    ViBoolean setByUser[kOptionCount] = {};
    ViStatus read[kOptionCount] = {};
    std::string text() const;
};
SessionOptions readOptions(ViSession s);

// ---- the next acquisition -------------------------------------------------------

/// What a caller sees of the next acquisition: a read of channel "0", then the
/// sample rate and record length the session reads.
struct Acquisition {
    ViStatus imported = 0; ///< a fresh session's import of the configuration
    std::string refusal;   ///< the fresh session's text of a refused import
    ViStatus read = 0, rateRead = 0, lengthRead = 0;
    ViInt32 points = 0, length = 0;
    ViReal64 rate = 0.0, xIncrement = 0.0, initialX = 0.0;
    std::vector<ViReal64> samples;
};
Acquisition acquireAnew(ViSession s);
/// Where the next acquisition parts from a fresh session's ("" when nowhere).
std::string differences(const Acquisition& a, const Acquisition& fresh);

// ---- what a session looks like from outside ---------------------------------------

/// The session's exported configuration, without its time of writing (which is
/// no attribute); `whole` receives the document as exported.
std::string iviConfiguration(ViSession s, std::string* whole = nullptr);
std::string iviFetch(ViSession s);
/// Whether channels "0" and "1" are enabled, as the session reads them.
std::string channelEnables(ViSession s);
/// Each channel's measurement after its processing steps (`results`) and its
/// statistics. Measuring is no change only where the session has measured
/// before: data measured once is not added to the statistics again.
void measurementState(ViSession s, std::string& results, std::string& statistics);
std::string deviceFetch(std::uint64_t h);
std::string deviceState(std::uint64_t h);
/// What a calibration session reads back: its three sections as written to
/// XML files (at `file`), the flash records beside them and the front end's settings.
std::string calState(std::uint64_t h, const std::string& file);
/// What a route adapter session shows: where its iterator stands, and every
/// terminal of the module with its ownership and mask.
std::string raState(qvroco_ra_Session* ra, qvroco_ra_TerminalIterator* iterator);

struct Snapshot {
    std::string ivi, iviFetch, options, enables, measurements, statistics, bystander, device,
        deviceFetch, cal, ra;
    std::string document; ///< the exported configuration as a fresh session is given it
    bool otherDriverAlive = true;
};

// ---- error information ------------------------------------------------------------

/// The error information a session (or the process, handle 0) holds, read
/// through TarvexK47_GetError, which clears it.
struct ErrorInfo {
    ViStatus code = 0;
    std::string description;
};
ErrorInfo takeIviError(ViSession vi);
/// The device API's last error of a handle, cleared ("" for none).
std::string deviceErrorText(std::uint64_t h);

} // namespace hostile::detail
