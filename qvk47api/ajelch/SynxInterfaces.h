// The operations the outside synchronisation library reaches a session through.
// Each object is handed to the library as a (function table, context) pair
// (ajelch/qvAJELFunction.h); the table entries forward to these virtual
// operations. Every operation takes the caller's status record last, does
// nothing when it already holds an error and never throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/status.h"

namespace ajelch {

/// Receives a text: NUL-terminated, `length` without the NUL.
using SynxStringCallback = void (*)(void* context, const char* text, size_t length,
                                    qverr_Status* status);
/// Receives all items of a list at once; with no items both arrays may be null.
using SynxListCallback = void (*)(void* context, const char* const* items, size_t count,
                                  const size_t* lengths, qverr_Status* status);

/// Starts, commits and polls a session's acquisition.
class SynxController {
public:
    virtual ~SynxController();
    virtual void initiate(qverr_Status* status) = 0;
    virtual void commit(qverr_Status* status) = 0;
    /// False on an entry error or a failure.
    virtual bool isDone(qverr_Status* status) = 0;
};

/// Reads and writes a session's attributes by identifier and value type. A null
/// channel name is the session-wide one.
class SynxAttributeController {
public:
    virtual ~SynxAttributeController();
    /// Writes false on an entry error.
    virtual void hasAttribute(const char* channel, int32_t id, bool* result,
                              qverr_Status* status) = 0;
    virtual void setBool(const char* channel, int32_t id, uint8_t value, qverr_Status* status) = 0;
    virtual void setDouble(const char* channel, int32_t id, double value,
                           qverr_Status* status) = 0;
    virtual void setInt32(const char* channel, int32_t id, int32_t value,
                          qverr_Status* status) = 0;
    virtual void setUInt32(const char* channel, int32_t id, uint32_t value,
                           qverr_Status* status) = 0;
    virtual void setUInt64(const char* channel, int32_t id, uint64_t value,
                           qverr_Status* status) = 0;
    virtual void setString(const char* channel, int32_t id, const char* value,
                           qverr_Status* status) = 0;
    virtual void setList(const char* channel, int32_t id, const char* const* items, size_t count,
                         qverr_Status* status) = 0;
    virtual void getBool(const char* channel, int32_t id, bool* out, qverr_Status* status) = 0;
    virtual void getDouble(const char* channel, int32_t id, double* out,
                           qverr_Status* status) = 0;
    virtual void getInt32(const char* channel, int32_t id, int32_t* out,
                          qverr_Status* status) = 0;
    virtual void getUInt32(const char* channel, int32_t id, uint32_t* out,
                           qverr_Status* status) = 0;
    virtual void getUInt64(const char* channel, int32_t id, uint64_t* out,
                           qverr_Status* status) = 0;
    virtual void getStringWithCallback(const char* channel, int32_t id, void* context,
                                       SynxStringCallback callback, qverr_Status* status) = 0;
    virtual void getListWithCallback(const char* channel, int32_t id, void* context,
                                     SynxListCallback callback, qverr_Status* status) = 0;
};

/// The session's time-to-digital converter. The 32-bit operations return the
/// incoming code on an entry error and 0 otherwise.
class SynxDriverClient {
public:
    virtual ~SynxDriverClient();
    virtual uint32_t enableTdc(uint32_t ignored, qverr_Status* status) = 0;
    virtual uint32_t disableTdc(uint32_t ignored, qverr_Status* status) = 0;
    virtual uint32_t sendTdcSyncPulse(uint32_t ignored, qverr_Status* status) = 0;
    /// Present in the library's table; a scope session has nothing to do here.
    virtual uint32_t noOperation(uint32_t ignored, qverr_Status* status) = 0;
    /// 0.0 on an entry error or a failure.
    virtual double fetchTdcMeasurement(uint32_t ignored, uint32_t ignored2, uint32_t ignored3,
                                       qverr_Status* status) = 0;
};

/// Record timestamps of a session.
class SynxTimestampAdjuster {
public:
    virtual ~SynxTimestampAdjuster();
    /// 1 when the timestamp was delivered or the status holds an error, 0 when
    /// it is not available yet.
    virtual uint8_t getRecordTimestamp(int32_t record, uint64_t* numerator, uint64_t* denominator,
                                       qverr_Status* status) = 0;
};

/// Clock adjustments of a session's hardware.
class SynxAdjustment {
public:
    virtual ~SynxAdjustment();
    /// The incoming code on an entry error, 0 on success or failure.
    virtual int32_t makeCoarseAdjustment(uint32_t ignored, uint32_t value,
                                         qverr_Status* status) = 0;
    /// Present in the library's table; a scope session has nothing to do here.
    virtual void noOperation(double first, double second, qverr_Status* status) = 0;
    virtual void adjustPhase(qverr_Status* status, double x) = 0;
    virtual void adjustSampleClock(qverr_Status* status, double x) = 0;
};

/// An operation on a session's status (none in a scope session).
class SynxStatusOperation {
public:
    virtual ~SynxStatusOperation();
    virtual void run(qverr_Status* status) = 0;
};

/// An operation over a group of attribute controllers (none in a scope session).
class SynxAttributeGroup {
public:
    virtual ~SynxAttributeGroup();
    virtual uint32_t run(SynxAttributeController& main, int32_t count,
                         SynxAttributeController* const* others, uint32_t a, uint32_t b,
                         uint64_t c, uint32_t d, uint64_t e, qverr_Status* status) = 0;
};

} // namespace ajelch
