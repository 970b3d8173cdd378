/*
 * Turns calls made through plain function tables into virtual calls on session objects. An entry
 * hands its context, its status and a lambda to forward, which screens the status and the context,
 * casts the context back to its interface, runs the lambda and turns an exception into a status
 * code. The tables at the end hold only function addresses, so one constant set serves every
 * session and the object travels in the context. The attribute group entry also works the other
 * way round: it wraps the (table, context) pairs it receives in adaptors, so that the group
 * operation sees attribute controllers.
 */
#include "ajelch/qvAJELFunction.h"

#include <memory>
#include <new>
#include <vector>

#include "ajelch/AJELErrors.h"
#include "ajelch/AJELFunctionsToSynxAttributeControllerAdaptor.h"

namespace ajelch {

namespace {

/// The common frame of an entry: `skipped` when there is no status or it holds
/// an error, 0 with -52005 for a null context, else the operation's result.
/// Nothing thrown crosses into the library.
template <class Object, class Result, class Call>
Result forward(void* ctx, qverr_Status* status, Result skipped, Call&& call) noexcept {
    // A positive code is no error and lets the call through. `skipped` is separate from the
    // null-context result because some entries give back their argument: with argument 7, a status
    // code of -1 returns 7, while a null context returns 0.
    if (status == nullptr || status->code < 0)
        return skipped;
    if (ctx == nullptr) {
        AJELCH_SET_CODE(status, kErrorNullContext);
        return Result{};
    }
    // The cast holds only if the context was made from a pointer to Object itself: a derived
    // object's address may differ from that of its base, and void* carries nothing to correct it.
    try {
        return call(*static_cast<Object*>(ctx));
    } catch (...) {
        // Takes no exception argument, so it has to run inside the handler, where the exception is
        // current. As forward is noexcept, anything thrown from here would end the process.
        atat::translateException(status, atat::calibrationApiExceptionCodes());
        return Result{};
    }
}

/// For entries without result.
struct Nothing {};

// forward must return a value, so an operation without result gets an empty one that is dropped
// here. Capturing by reference is fine because the lambda runs before forward returns.
template <class Object, class Call> void forwardVoid(void* ctx, qverr_Status* status, Call&& call) {
    forward<Object>(ctx, status, Nothing{}, [&](Object& o) {
        call(o);
        return Nothing{};
    });
}

using AC = SynxAttributeController;

// ---- attribute controller ------------------------------------------------------------

uint8_t acHasAttribute(void* ctx, const char* channel, int32_t id, qverr_Status* status) {
    // The type of the skipped value fixes the entry's return type. The local starts as false, so
    // an operation that fails without writing it gives 0.
    return forward<AC>(ctx, status, uint8_t{0}, [&](AC& c) {
        bool result = false;
        c.hasAttribute(channel, id, &result, status);
        return static_cast<uint8_t>(result);
    });
}
// The value stays the byte it came as: a 2 reaches the operation as 2 and is not reduced to 0 or 1
// here.
void acSetBool(void* ctx, const char* channel, int32_t id, uint8_t value, qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) { c.setBool(channel, id, value, status); });
}
void acSetDouble(void* ctx, const char* channel, int32_t id, double value, qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) { c.setDouble(channel, id, value, status); });
}
void acSetInt32(void* ctx, const char* channel, int32_t id, int32_t value, qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) { c.setInt32(channel, id, value, status); });
}
void acSetUInt32(void* ctx, const char* channel, int32_t id, uint32_t value,
                 qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) { c.setUInt32(channel, id, value, status); });
}
void acSetUInt64(void* ctx, const char* channel, int32_t id, uint64_t value,
                 qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) { c.setUInt64(channel, id, value, status); });
}
void acSetString(void* ctx, const char* channel, int32_t id, const char* value,
                 qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) { c.setString(channel, id, value, status); });
}
void acSetList(void* ctx, const char* channel, int32_t id, const char* const* items, size_t count,
               qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) { c.setList(channel, id, items, count, status); });
}

// Makes a returning entry out of an operation that writes through a pointer. `get` points to a
// virtual member, so the call still reaches the implementing class's override. T{} is both the
// skipped result and the starting value, so a read that fails without writing gives 0.
template <class T, class Get>
T acGet(void* ctx, const char* channel, int32_t id, qverr_Status* status, Get get) {
    return forward<AC>(ctx, status, T{}, [&](AC& c) {
        T local{};
        (c.*get)(channel, id, &local, status);
        return local;
    });
}
// Written out because acGet needs one type for both sides, while here the operation writes a bool
// and the table returns a uint8_t.
uint8_t acGetBool(void* ctx, const char* channel, int32_t id, qverr_Status* status) {
    return forward<AC>(ctx, status, uint8_t{0}, [&](AC& c) {
        bool local = false;
        c.getBool(channel, id, &local, status);
        return static_cast<uint8_t>(local);
    });
}
double acGetDouble(void* ctx, const char* channel, int32_t id, qverr_Status* status) {
    return acGet<double>(ctx, channel, id, status, &AC::getDouble);
}
int32_t acGetInt32(void* ctx, const char* channel, int32_t id, qverr_Status* status) {
    return acGet<int32_t>(ctx, channel, id, status, &AC::getInt32);
}
uint32_t acGetUInt32(void* ctx, const char* channel, int32_t id, qverr_Status* status) {
    return acGet<uint32_t>(ctx, channel, id, status, &AC::getUInt32);
}
uint64_t acGetUInt64(void* ctx, const char* channel, int32_t id, qverr_Status* status) {
    return acGet<uint64_t>(ctx, channel, id, status, &AC::getUInt64);
}
// Two contexts meet here: ctx selects the controller, while context belongs to the callback and is
// only passed along. When forward skips the call, the callback does not run.
void acGetString(void* ctx, const char* channel, int32_t id, void* context,
                 SynxStringCallback callback, qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) {
        c.getStringWithCallback(channel, id, context, callback, status);
    });
}
void acGetList(void* ctx, const char* channel, int32_t id, void* context,
               SynxListCallback callback, qverr_Status* status) {
    forwardVoid<AC>(ctx, status, [&](AC& c) {
        c.getListWithCallback(channel, id, context, callback, status);
    });
}

// ---- controller ----------------------------------------------------------------------

void ctInitiate(void* ctx, qverr_Status* status) {
    forwardVoid<SynxController>(ctx, status, [&](SynxController& c) { c.initiate(status); });
}
void ctCommit(void* ctx, qverr_Status* status) {
    forwardVoid<SynxController>(ctx, status, [&](SynxController& c) { c.commit(status); });
}
// 0 also comes back for a held error, a null context or an exception, so a polling caller has to
// look at the status as well or it may wait for an acquisition that has failed.
uint8_t ctIsDone(void* ctx, qverr_Status* status) {
    return forward<SynxController>(ctx, status, uint8_t{0}, [&](SynxController& c) {
        return static_cast<uint8_t>(c.isDone(status));
    });
}

// ---- driver client -------------------------------------------------------------------

using DC = SynxDriverClient;
// The operation is a template argument, so each instantiation is a separate plain function whose
// type fits a table slot.
template <uint32_t (DC::*Operation)(uint32_t, qverr_Status*)>
uint32_t dcEntry(void* ctx, uint32_t argument, qverr_Status* status) {
    return forward<DC>(ctx, status, argument,
                       [&](DC& c) { return (c.*Operation)(argument, status); });
}
double dcFetchTdcMeasurement(void* ctx, uint32_t ignored, uint32_t first, uint32_t second,
                             qverr_Status* status) {
    return forward<DC>(ctx, status, 0.0, [&](DC& c) {
        return c.fetchTdcMeasurement(ignored, first, second, status);
    });
}

// ---- adjustment ----------------------------------------------------------------------

using AD = SynxAdjustment;
// A held error gives 0, not the incoming code: forward returns before the operation's own rule for
// that case can apply.
int32_t adCoarse(void* ctx, uint32_t ignored, uint32_t value, qverr_Status* status) {
    return forward<AD>(ctx, status, int32_t{0},
                       [&](AD& a) { return a.makeCoarseAdjustment(ignored, value, status); });
}
void adNoOperation(void* ctx, double first, double second, qverr_Status* status) {
    forwardVoid<AD>(ctx, status, [&](AD& a) { a.noOperation(first, second, status); });
}
// The unnamed double only keeps the signature the table asks for; its value is dropped.
void adPhase(void* ctx, double x, double, qverr_Status* status) {
    forwardVoid<AD>(ctx, status, [&](AD& a) { a.adjustPhase(status, x); });
}
void adSampleClock(void* ctx, double x, qverr_Status* status) {
    forwardVoid<AD>(ctx, status, [&](AD& a) { a.adjustSampleClock(status, x); });
}

// ---- timestamp adjuster, status operation, attribute group ---------------------------

uint8_t taGetRecordTimestamp(void* ctx, int32_t record, uint64_t* numerator,
                             uint64_t* denominator, qverr_Status* status) {
    // 0 can mean "not available yet" or that forward skipped the call, although the operation
    // itself answers 1 for a held error. The status tells the two apart.
    return forward<SynxTimestampAdjuster>(ctx, status, uint8_t{0}, [&](SynxTimestampAdjuster& t) {
        return t.getRecordTimestamp(record, numerator, denominator, status);
    });
}

void soRun(void* ctx, qverr_Status* status) {
    forwardVoid<SynxStatusOperation>(ctx, status,
                                     [&](SynxStatusOperation& o) { o.run(status); });
}

using Adaptor = AJELFunctionsToSynxAttributeControllerAdaptor;

// The arrays run in parallel: contexts[i] and tables[i] form one pair and others[i] is its
// adaptor. The adaptors end with this call, so the group operation must not keep pointers to them.
uint32_t agRun(void* ctx, void* mainContext, const AttributeControllerFunctions* mainTable,
               int32_t count, void* const* contexts,
               const AttributeControllerFunctions* const* tables, uint32_t a, uint32_t b,
               uint64_t c, uint32_t d, uint64_t e, qverr_Status* status) {
    // forward tests this too, but the check below may write to the status before forward is
    // reached.
    if (status == nullptr)
        return 0;
    if (count > 0 && (contexts == nullptr || tables == nullptr)) {
        AJELCH_SET_CODE(status, kErrorMissingTables);
        return 0;
    }
    return forward<SynxAttributeGroup>(ctx, status, uint32_t{0}, [&](SynxAttributeGroup& group) {
        // A negative count becomes 0, as the cast would turn it into a huge size. The operation
        // still receives count as it came.
        const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
        std::vector<std::shared_ptr<Adaptor>> owned;
        std::vector<SynxAttributeController*> others;
        // With the room reserved, the push_back calls below do not reallocate. Running out of
        // memory here gets its own code; a failure in make_shared goes to forward's handler
        // instead.
        try {
            owned.reserve(n);
            others.reserve(n);
        } catch (const std::bad_alloc&) {
            AJELCH_SET_CODE(status, kErrorOutOfMemory);
            return uint32_t{0};
        }
        // Setting the code is enough: once it is negative the loop does not start and the check
        // after it returns, so the adaptor built on the null table is not used.
        if (mainTable == nullptr)
            AJELCH_SET_CODE(status, kErrorMissingTables);
        Adaptor main(mainContext, mainTable);
        for (size_t i = 0; i < n && status->code >= 0; ++i) {
            if (tables[i] == nullptr) {
                AJELCH_SET_CODE(status, kErrorMissingTables);
                break;
            }
            // owned keeps the adaptor alive, others holds the plain pointer the operation's
            // signature asks for.
            owned.push_back(std::make_shared<Adaptor>(contexts[i], tables[i]));
            others.push_back(owned.back().get());
        }
        // Keeps a partly filled list from going out with the full count: with count 3 and
        // tables[1] null, one adaptor exists when the loop ends.
        if (status->code < 0)
            return uint32_t{0};
        return group.run(main, count, others.data(), a, b, c, d, e, status);
    });
}

} // namespace

// Filled by position, so the order must follow the struct. The compiler does not notice a swap of
// entries with the same signature, such as acHasAttribute and acGetBool.
const AttributeControllerFunctions kAttributeControllerFunctions = {
    acHasAttribute, acSetBool,   acSetDouble, acSetInt32,  acSetUInt32,
    acSetUInt64,    acSetString, acSetList,   acGetBool,   acGetDouble,
    acGetInt32,     acGetUInt32, acGetUInt64, acGetString, acGetList,
};

const ControllerFunctions kControllerFunctions = {ctInitiate, ctCommit, ctIsDone};

// The first four entries share one signature, so only their order ties each to its operation.
const DriverClientFunctions kDriverClientFunctions = {
    dcEntry<&DC::enableTdc>, dcEntry<&DC::disableTdc>, dcEntry<&DC::sendTdcSyncPulse>,
    dcEntry<&DC::noOperation>, dcFetchTdcMeasurement};

const AdjustmentFunctions kAdjustmentFunctions = {adCoarse, adNoOperation, adPhase, adSampleClock};

const TimestampAdjusterFunctions kTimestampAdjusterFunctions = {taGetRecordTimestamp};

const StatusOperationFunctions kStatusOperationFunctions = {soRun};

const AttributeGroupFunctions kAttributeGroupFunctions = {agRun};

} // namespace ajelch
