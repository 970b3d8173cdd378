// The device library's C functions that the device bridge calls, as one table
// of entry points. Every function takes a status record last, does nothing
// when it already holds an error and writes its own failure into it.
//
// The production table points at libqvk47api's functions themselves, so the
// signatures below are checked against qvK47API.h. Tests hand the bridge a
// table of their own.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "qvK47API.h"
#include "support/status.h"

namespace tarvexsdi {

/// The status codes the device functions return.
using DeviceStatus = std::int32_t;

/// One entry per device function, under the function's name without the
/// "qvK47API_" prefix. Device Booleans are one byte (bool), not ViBoolean.
/// The IVI session travels as the engine's ViSession (32 bits, as the device
/// function takes it).
#define TARVEX_DEVICE_API(X)                                                                       \
    X(OpenSession, DeviceStatus,                                                                   \
      (const char* resourceName, const char* deviceResourceName, const char* driverDeviceName,     \
       const char* bitfilePath, bool download, std::int32_t productCode, std::uint64_t* handle,    \
       ViSession vi, qverr_Status* status))                                                        \
    X(OpenSimulatedSession, DeviceStatus,                                                          \
      (const char* resourceName, const char* deviceResourceName, std::int32_t productCode,         \
       std::uint64_t* handle, ViSession vi, qverr_Status* status))                                 \
    X(CloseSession, DeviceStatus, (std::uint64_t handle, qverr_Status* status))                    \
    X(ReleaseAllRoutes, DeviceStatus, (std::uint64_t handle, qverr_Status* status))                \
    X(SetAttributeBoolean, DeviceStatus,                                                           \
      (std::uint64_t handle, const char* channel, std::int32_t id, bool value,                     \
       qverr_Status* status))                                                                      \
    X(SetAttributeInt32, DeviceStatus,                                                             \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int32_t value,             \
       qverr_Status* status))                                                                      \
    X(SetAttributeInt64, DeviceStatus,                                                             \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int64_t value,             \
       qverr_Status* status))                                                                      \
    X(SetAttributeDouble, DeviceStatus,                                                            \
      (std::uint64_t handle, const char* channel, std::int32_t id, double value,                   \
       qverr_Status* status))                                                                      \
    X(SetAttributeString, DeviceStatus,                                                            \
      (std::uint64_t handle, const char* channel, std::int32_t id, const char* value,              \
       qverr_Status* status))                                                                      \
    X(GetAttributeInt32, DeviceStatus,                                                             \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int32_t* value,            \
       qverr_Status* status))                                                                      \
    X(GetAttributeInt64, DeviceStatus,                                                             \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int64_t* value,            \
       qverr_Status* status))                                                                      \
    X(GetAttributeWithOptionsBoolean, DeviceStatus,                                                \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int32_t options,           \
       bool* value, qverr_Status* status))                                                         \
    X(GetAttributeWithOptionsInt32, DeviceStatus,                                                  \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int32_t options,           \
       std::int32_t* value, qverr_Status* status))                                                 \
    X(GetAttributeWithOptionsInt64, DeviceStatus,                                                  \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int32_t options,           \
       std::int64_t* value, qverr_Status* status))                                                 \
    X(GetAttributeWithOptionsDouble, DeviceStatus,                                                 \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int32_t options,           \
       double* value, qverr_Status* status))                                                       \
    /* Returns the size the UTF-8 value needs, terminator included. */                             \
    X(GetAttributeWithOptionsString, std::int32_t,                                                 \
      (std::uint64_t handle, const char* channel, std::int32_t id, std::int32_t options,           \
       char* buffer, std::uint64_t bufferSize, qverr_Status* status))                              \
    X(ResetAttribute, DeviceStatus,                                                                \
      (std::uint64_t handle, const char* channel, std::int32_t id, qverr_Status* status))          \
    X(Commit, DeviceStatus, (std::uint64_t handle, qverr_Status* status))                          \
    X(Uncommit, DeviceStatus, (std::uint64_t handle, qverr_Status* status))                        \
    X(Initiate, DeviceStatus, (std::uint64_t handle, qverr_Status* status))                        \
    X(Abort, DeviceStatus, (std::uint64_t handle, qverr_Status* status))                           \
    X(GetSessionState, DeviceStatus,                                                               \
      (std::uint64_t handle, std::int32_t * state, qverr_Status* status))                          \
    X(SendSoftwareTriggerEdge, DeviceStatus,                                                       \
      (std::uint64_t handle, std::uint32_t which, qverr_Status* status))                           \
    X(WriteCableSenseSignalEnable, DeviceStatus,                                                   \
      (std::uint64_t handle, bool enable, qverr_Status* status))                                   \
    X(GetStartTimestampInformation, DeviceStatus,                                                  \
      (std::uint64_t handle, std::uint32_t * fractionLow, std::uint32_t * fractionHigh,            \
       std::uint32_t * secondsLow, std::uint32_t * secondsHigh, double* deviceTime,                \
       qverr_Status* status))                                                                      \
    /* dataPointers: one sample-buffer address per waveform; infoPointers: one */                  \
    /* 64-byte waveform-information record per waveform. */                                        \
    X(Fetch, DeviceStatus,                                                                         \
      (std::uint64_t handle, const std::uint64_t* dataPointers, void** infoPointers,               \
       double timeoutSeconds, qverr_Status* status))

// Each member is a plain function pointer, so a caller writes m_device.Commit(handle, status) and
// reaches whichever function the table holds. The struct has no constructor and no default member
// values: an entry left out of a braced initialiser is null, and the bridge calls its entries
// without testing them, so a substitute table must fill each entry its test reaches. No session
// state lives here. The 64-bit handle that OpenSession or OpenSimulatedSession writes through its
// pointer identifies the session in the later calls, which lets several sessions share one table.
struct DeviceApi {
// Turns one row of the list into one member. The row X(Commit, DeviceStatus, (std::uint64_t
// handle, qverr_Status* status)) becomes DeviceStatus(*Commit)(std::uint64_t handle, qverr_Status*
// status). The parentheses around *name are needed: without them the row would declare a member
// function that returns a pointer. The parameter list keeps its own parentheses in the row,
// because they make its commas part of a single macro argument. Notes between the rows must be
// block comments, since a line comment would run on through the backslash and swallow the rows
// below it.
#define TARVEX_DEVICE_API_ENTRY(name, result, params) result(*name) params;
    // The members come out in the order of the rows, and deviceLibrary() expands the same list
    // into its initialiser, so the two match by position. Keep it that way: Commit, Uncommit,
    // Initiate and Abort have the same type, and a table filled by hand in another order would
    // compile and call the wrong one. A new row adds the member here and its address there at
    // once, and it needs a qvK47API_ function of that name with exactly the row's type, or
    // deviceLibrary() does not compile.
    TARVEX_DEVICE_API(TARVEX_DEVICE_API_ENTRY)
#undef TARVEX_DEVICE_API_ENTRY
};

/// The functions of libqvk47api.
const DeviceApi& deviceLibrary() noexcept;

} // namespace tarvexsdi
