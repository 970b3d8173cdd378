// The function tables a scope session hands to the synchronisation library and
// the two blocks of (table, context) pairs they travel in. Every entry is a
// plain function with the C calling convention taking its pair's context
// first and the caller's status last. An entry given no status, or one that
// already holds an error, calls nothing and returns 0 (the driver-client
// entries 0 to 3 return their argument); a null context sets -52005.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ajelch/SynxInterfaces.h"
#include "support/status.h"

namespace ajelch {

extern "C" {

/// Context: a SynxAttributeController.
struct AttributeControllerFunctions {
    uint8_t (*hasAttribute)(void* ctx, const char* channel, int32_t id, qverr_Status* status);
    void (*setBool)(void* ctx, const char* channel, int32_t id, uint8_t value,
                    qverr_Status* status);
    void (*setDouble)(void* ctx, const char* channel, int32_t id, double value,
                      qverr_Status* status);
    void (*setInt32)(void* ctx, const char* channel, int32_t id, int32_t value,
                     qverr_Status* status);
    void (*setUInt32)(void* ctx, const char* channel, int32_t id, uint32_t value,
                      qverr_Status* status);
    void (*setUInt64)(void* ctx, const char* channel, int32_t id, uint64_t value,
                      qverr_Status* status);
    void (*setString)(void* ctx, const char* channel, int32_t id, const char* value,
                      qverr_Status* status);
    void (*setList)(void* ctx, const char* channel, int32_t id, const char* const* items,
                    size_t count, qverr_Status* status);
    uint8_t (*getBool)(void* ctx, const char* channel, int32_t id, qverr_Status* status);
    double (*getDouble)(void* ctx, const char* channel, int32_t id, qverr_Status* status);
    int32_t (*getInt32)(void* ctx, const char* channel, int32_t id, qverr_Status* status);
    uint32_t (*getUInt32)(void* ctx, const char* channel, int32_t id, qverr_Status* status);
    uint64_t (*getUInt64)(void* ctx, const char* channel, int32_t id, qverr_Status* status);
    void (*getStringWithCallback)(void* ctx, const char* channel, int32_t id, void* context,
                                  SynxStringCallback callback, qverr_Status* status);
    void (*getListWithCallback)(void* ctx, const char* channel, int32_t id, void* context,
                                SynxListCallback callback, qverr_Status* status);
};

/// Context: a SynxController.
struct ControllerFunctions {
    void (*initiate)(void* ctx, qverr_Status* status);
    void (*commit)(void* ctx, qverr_Status* status);
    uint8_t (*isDone)(void* ctx, qverr_Status* status);
};

/// Context: a SynxDriverClient. The session mutex is taken by the operations.
struct DriverClientFunctions {
    uint32_t (*enableTdc)(void* ctx, uint32_t argument, qverr_Status* status);
    uint32_t (*disableTdc)(void* ctx, uint32_t argument, qverr_Status* status);
    uint32_t (*sendTdcSyncPulse)(void* ctx, uint32_t argument, qverr_Status* status);
    uint32_t (*noOperation)(void* ctx, uint32_t argument, qverr_Status* status);
    double (*fetchTdcMeasurement)(void* ctx, uint32_t ignored, uint32_t first, uint32_t second,
                                  qverr_Status* status);
};

/// Context: the IVI session number.
struct SessionLockFunctions {
    void (*lock)(void* ctx, bool* hasLock, qverr_Status* status);
    void (*unlock)(void* ctx, qverr_Status* status);
};

/// Context: a SynxAdjustment.
struct AdjustmentFunctions {
    int32_t (*makeCoarseAdjustment)(void* ctx, uint32_t ignored, uint32_t value,
                                    qverr_Status* status);
    void (*noOperation)(void* ctx, double first, double second, qverr_Status* status);
    void (*adjustPhase)(void* ctx, double x, double ignored, qverr_Status* status);
    void (*adjustSampleClock)(void* ctx, double x, qverr_Status* status);
};

/// Context: a SynxTimestampAdjuster.
struct TimestampAdjusterFunctions {
    uint8_t (*getRecordTimestamp)(void* ctx, int32_t record, uint64_t* numerator,
                                  uint64_t* denominator, qverr_Status* status);
};

/// Context: a SynxStatusOperation.
struct StatusOperationFunctions {
    void (*run)(void* ctx, qverr_Status* status);
};

/// Context: a SynxAttributeGroup.
struct AttributeGroupFunctions {
    uint32_t (*run)(void* ctx, void* mainContext, const AttributeControllerFunctions* mainTable,
                    int32_t count, void* const* contexts,
                    const AttributeControllerFunctions* const* tables, uint32_t a, uint32_t b,
                    uint64_t c, uint32_t d, uint64_t e, qverr_Status* status);
};

/// One table with the object its entries work on.
struct FunctionPair {
    const void* table;
    void* context;
};

/// Handed to the library at registration, in this order.
struct SessionFunctionBlock {
    FunctionPair attributeController;
    FunctionPair controller;
    FunctionPair driverClient;
    FunctionPair sessionLock;
    FunctionPair adjustment;
};

struct ExtensionBlock {
    FunctionPair statusOperation;
    FunctionPair timestampAdjuster;
    FunctionPair attributeGroup;
};

} // extern "C"

static_assert(sizeof(SessionFunctionBlock) == 80);
static_assert(sizeof(ExtensionBlock) == 48);
static_assert(sizeof(AttributeControllerFunctions) == 15 * sizeof(void*));
static_assert(sizeof(ControllerFunctions) == 3 * sizeof(void*));
static_assert(sizeof(DriverClientFunctions) == 5 * sizeof(void*));
static_assert(sizeof(AdjustmentFunctions) == 4 * sizeof(void*));

/// The process's constant tables.
extern const AttributeControllerFunctions kAttributeControllerFunctions;
extern const ControllerFunctions kControllerFunctions;
extern const DriverClientFunctions kDriverClientFunctions;
extern const AdjustmentFunctions kAdjustmentFunctions;
extern const TimestampAdjusterFunctions kTimestampAdjusterFunctions;
extern const StatusOperationFunctions kStatusOperationFunctions;
extern const AttributeGroupFunctions kAttributeGroupFunctions;

} // namespace ajelch
