/// Device C API of libqvk47api.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define QVK47API_EXPORT __attribute__((visibility("default")))
#else
#define QVK47API_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct qverr_Status;

/// Buffer callback of a status record: (record, requested capacity) -> success.
/// Capacity 0 frees the buffer. A request not above the capacity changes
/// nothing; a larger one moves the text into a buffer of at least that many
/// bytes laid out as text, terminator, zero bytes and 'J' in the last byte.
typedef bool (*qverr_ReallocateFn)(struct qverr_Status* status, int32_t capacity);

/// The status record every function reports through: a code and a JSON
/// payload that says what failed, where, and what the translator needs.
/// The owner initialises it (code 0, capacity 0, its reallocate callback, no
/// buffer) and frees the payload through reallocate with capacity 0.
typedef struct qverr_Status {
    int32_t code;       ///< 0 success, > 0 warning, < 0 error
    uint32_t capacity;  ///< bytes in json, 0 when there is no buffer
    qverr_ReallocateFn reallocate;
    char* json;         ///< the payload ("{}" when empty) or null
} qverr_Status;

/// Caller-supplied allocator: (previous, size, context, status) -> memory.
/// Translators pass a null previous pointer and the text length plus 1; the
/// returned text belongs to the caller.
typedef void* (*qvxlator_AllocateFn)(void* previous, size_t size, void* context,
                                     qverr_Status* status);

/// An error translator: explains status codes and renders error payloads.
typedef struct qvxlator_Translator qvxlator_Translator;

struct qvxlator_Translator {
    int32_t version; ///< always qvxlator_kVersion
    void (*destroy)(qvxlator_Translator* translator);
    /// The description of a code. Language-and-ADE: bits 0-7 language index
    /// (0 English, 1 French, 2 German, 3 Japanese, 4 Korean, 5 Simplified
    /// Chinese), bits 8-11 ADE index.
    char* (*getStaticDesc)(qvxlator_Translator* translator, int32_t code, uint32_t languageAndAde,
                           qvxlator_AllocateFn allocate, void* allocateContext,
                           qverr_Status* status);
    /// The payload rendered as JSON ("json1"): {"dynamic":[...],"debug":[...]},
    /// entries {"type","key","value"}. Null in translators that render no payloads.
    char* (*getDynamicDesc)(qvxlator_Translator* translator, const char* payload,
                            uint32_t languageAndAde, const char* format,
                            qvxlator_AllocateFn allocate, void* allocateContext,
                            qverr_Status* status);
    struct lua_State* luaState; ///< script translators only; not for callers
};

enum { qvxlator_kVersion = 32 };

/// Device sessions. Every function below that takes a status record as its
/// last argument returns the resulting code (0 success, > 0 warning, < 0
/// error) and merges a failure, or a warning of the device's status, into the
/// record; the record may be null, and then errors go to the session's
/// last-error store (else to the library's) and warnings only to the return
/// value. The record stays the caller's and must be complete: one that already
/// holds an error is returned at once and nothing runs; one without its
/// reallocate callback gives -52005 (stored as without a record) and is left
/// untouched. An unknown session handle gives 0xBFFA1190. A null pointer
/// argument that a function needs gives 0xBFFA000F naming the parameter.
/// Every buffer and text passed in stays the caller's; the library keeps none.

/// Opens the module named `resourceName` through its FPGA bitfile session on
/// `bitfilePath` (the bitfile downloaded and started first when
/// `downloadBitfile` is true), brings it up with its calibration and writes
/// the new handle to `session`; `productCode` is not used here. A null
/// `session` or `resourceName` gives 0xBFFA000F, a resource name already open,
/// compared ignoring case, or a module that calibration sessions of this process
/// hold, 0xBFFA402E; a module, bitfile or calibration that
/// fails gives its own code. After any failure nothing stays open and
/// `*session` is 0.
QVK47API_EXPORT int32_t qvK47API_OpenSession(const char* name1, const char* resourceName,
                                             const char* name3, const char* bitfilePath,
                                             bool downloadBitfile, int32_t productCode,
                                             uint64_t* session, uint32_t iviSession,
                                             qverr_Status* status);
/// Opens a simulated module of the model `productCode` (qvK47ProductIds.h;
/// another code gives 0xBFFA917F). Errors as for qvK47API_OpenSession.
QVK47API_EXPORT int32_t qvK47API_OpenSimulatedSession(const char* name1, const char* resourceName,
                                                      int32_t productCode, uint64_t* session,
                                                      uint32_t iviSession, qverr_Status* status);
/// Closes the session once every call running on it has returned.
QVK47API_EXPORT int32_t qvK47API_CloseSession(uint64_t session, qverr_Status* status);

/// Typed attribute access. `channel` null or "" addresses session-wide
/// attributes. Options: 0 the coerced value, 1 the desired value, 2 the
/// default (another: 0xBFFA000F). A missing attribute gives 0xBFFA000C, one of
/// another type 0xBFFA0014. Output pointers must be valid.
QVK47API_EXPORT int32_t qvK47API_GetAttributeInt32(uint64_t session, const char* channel,
                                                   int32_t attributeId, int32_t* value,
                                                   qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_SetAttributeInt32(uint64_t session, const char* channel,
                                                   int32_t attributeId, int32_t value,
                                                   qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeWithOptionsInt32(uint64_t session,
                                                              const char* channel,
                                                              int32_t attributeId, int32_t option,
                                                              int32_t* value, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeInt64(uint64_t session, const char* channel,
                                                   int32_t attributeId, int64_t* value,
                                                   qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_SetAttributeInt64(uint64_t session, const char* channel,
                                                   int32_t attributeId, int64_t value,
                                                   qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeWithOptionsInt64(uint64_t session,
                                                              const char* channel,
                                                              int32_t attributeId, int32_t option,
                                                              int64_t* value, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeDouble(uint64_t session, const char* channel,
                                                    int32_t attributeId, double* value,
                                                    qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_SetAttributeDouble(uint64_t session, const char* channel,
                                                    int32_t attributeId, double value,
                                                    qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeWithOptionsDouble(uint64_t session,
                                                               const char* channel,
                                                               int32_t attributeId, int32_t option,
                                                               double* value,
                                                               qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeBoolean(uint64_t session, const char* channel,
                                                     int32_t attributeId, bool* value,
                                                     qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_SetAttributeBoolean(uint64_t session, const char* channel,
                                                     int32_t attributeId, bool value,
                                                     qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeWithOptionsBoolean(uint64_t session,
                                                                const char* channel,
                                                                int32_t attributeId,
                                                                int32_t option, bool* value,
                                                                qverr_Status* status);
/// String getters: a null buffer or size 0 returns the size needed (text plus
/// NUL); a buffer too small receives the text cut and terminated and the call
/// returns the size needed; otherwise the incoming code (normally 0).
QVK47API_EXPORT int32_t qvK47API_GetAttributeString(uint64_t session, const char* channel,
                                                    int32_t attributeId, char* buffer,
                                                    uint64_t bufferSize, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeWithOptionsString(uint64_t session,
                                                               const char* channel,
                                                               int32_t attributeId, int32_t option,
                                                               char* buffer, uint64_t bufferSize,
                                                               qverr_Status* status);
/// A null value gives 0xBFFA4001 and changes nothing.
QVK47API_EXPORT int32_t qvK47API_SetAttributeString(uint64_t session, const char* channel,
                                                    int32_t attributeId, const char* value,
                                                    qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_GetAttributeUIntPtr(uint64_t session, const char* channel,
                                                     int32_t attributeId, uint64_t* value,
                                                     qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_SetAttributeUIntPtr(uint64_t session, const char* channel,
                                                     int32_t attributeId, uint64_t value,
                                                     qverr_Status* status);
/// Back to the attribute's default value.
QVK47API_EXPORT int32_t qvK47API_ResetAttribute(uint64_t session, const char* channel,
                                                int32_t attributeId, qverr_Status* status);

/// Session operations. A module's session holds the module from its commit until its
/// uncommit or close: calibration sessions of this process cannot open on it meanwhile,
/// and while one is open the commit (so the initiate from below committed) gives
/// 0xBFFA402E and programs nothing; the first commit after it programs everything again.
QVK47API_EXPORT int32_t qvK47API_Commit(uint64_t session, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_Uncommit(uint64_t session, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_Initiate(uint64_t session, qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_Abort(uint64_t session, qverr_Status* status);
/// 1 not verified, 2 verified, 4 committed, 8 running.
QVK47API_EXPORT int32_t qvK47API_GetSessionState(uint64_t session, int32_t* state,
                                                 qverr_Status* status);
/// Trigger edges 0 to 3; another gives 0xBFFA0010.
QVK47API_EXPORT int32_t qvK47API_SendSoftwareTriggerEdge(uint64_t session, uint32_t whichTrigger,
                                                         qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_WriteCableSenseSignalEnable(uint64_t session, bool enable,
                                                             qverr_Status* status);
/// The system time of the last initiate (fraction and seconds since 1904,
/// each split into 32-bit halves) and the device time recorded with it; before
/// the first initiate 0xBFFA9178.
QVK47API_EXPORT int32_t qvK47API_GetStartTimestampInformation(
    uint64_t session, uint32_t* fractionLow, uint32_t* fractionHigh, uint32_t* secondsLow,
    uint32_t* secondsHigh, double* deviceTime, qverr_Status* status);
/// One waveform's record, filled by qvK47API_Fetch.
typedef struct qvK47API_WaveformInfo {
    double absoluteInitialX; ///< absolute time of the first sample, seconds
    double relativeInitialX; ///< time of the first sample from the trigger, seconds
    double xIncrement;       ///< time between samples, seconds
    int64_t actualSamples;   ///< samples written into the buffer
    double offset;           ///< volts = code x gain + offset (integer data)
    double gain;
    double reserved1;
    double reserved2;
} qvK47API_WaveformInfo;

/// `sampleBuffers` holds the addresses of the sample buffers and
/// `waveformInfo` pointers to the waveform records (64 bytes each), one entry
/// per waveform, records in order and channels ascending within a record; all
/// stay the caller's. The sample buffers must not overlap one another: each
/// waveform's samples are written as if no other buffer shared its memory, so
/// overlapping buffers receive undefined contents.
QVK47API_EXPORT int32_t qvK47API_Fetch(uint64_t session, const uint64_t* sampleBuffers,
                                       void** waveformInfo, double timeout_s,
                                       qverr_Status* status);
QVK47API_EXPORT int32_t qvK47API_ReleaseAllRoutes(uint64_t session, qverr_Status* status);

/// Last-error stores (handle 0: the library's; an unknown handle reads the
/// library's and clears nothing). Returns the length of the stored payload
/// text including its NUL (0 when none) and copies what fits into `buffer`,
/// always terminated. Once the library's state is gone (at unload) it returns
/// -52032 and leaves an empty text in `buffer` (when `bufferSize` is not 0).
QVK47API_EXPORT int64_t qvK47API_getLastErrorJSON(uint64_t session, char* buffer,
                                                  uint64_t bufferSize);
/// Afterwards the store reads "{}".
QVK47API_EXPORT void qvK47API_clearLastError(uint64_t session);

/// Creates the library's translator of that exact name ("mxlator_qvK47API");
/// release it through its destroy. The library chooses the translator's
/// settings; registrationInfo is only quoted in the error. Null with -52005
/// when no translator has that name; null at once when the status holds an
/// error or is null.
QVK47API_EXPORT qvxlator_Translator* qvxlator_exported_create(const char* name,
                                                              const char* registrationInfo,
                                                              qverr_Status* status);

#ifdef __cplusplus
} // extern "C"
#endif
