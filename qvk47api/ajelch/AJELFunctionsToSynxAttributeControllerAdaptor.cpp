/*
 * Turns a context pointer and a table of function pointers into ordinary methods. Each method
 * names its table entry and passes its arguments to one shared helper, which checks the status and
 * the table, puts the context first and the status last, and makes the call. Setters have nothing
 * to hand back; getters copy the entry's result to the caller's output; strings and lists travel
 * through a callback. Failures are told by the status alone.
 */
#include "ajelch/AJELFunctionsToSynxAttributeControllerAdaptor.h"

#include <optional>
#include <type_traits>

#include "ajelch/AJELErrors.h"

namespace ajelch {

AJELFunctionsToSynxAttributeControllerAdaptor::AJELFunctionsToSynxAttributeControllerAdaptor(
    void* context_, const AttributeControllerFunctions* table_)
    : context(context_), table(table_) {}

AJELFunctionsToSynxAttributeControllerAdaptor::~AJELFunctionsToSynxAttributeControllerAdaptor() =
    default;

// The entry's result, or nothing when the call was skipped.
template <class Entry, class... Args>
auto AJELFunctionsToSynxAttributeControllerAdaptor::call(Entry entry, qverr_Status* status,
                                                         Args... args) {
    using Function = std::remove_pointer_t<std::remove_cvref_t<decltype(table->*entry)>>;
    using Result = std::invoke_result_t<Function*, void*, Args..., qverr_Status*>;
    // Setters and callback entries return void, which std::optional cannot hold, so a bool takes
    // its place and tells only that the call was made.
    constexpr bool kVoid = std::is_void_v<Result>;
    using Value = std::conditional_t<kVoid, bool, Result>;
    // Empty until the entry has run, which keeps a skipped call apart from an entry that returned
    // 0 or false.
    std::optional<Value> result;
    // Without a status a failure could not be reported, so nothing is called. An earlier error is
    // left untouched; a positive code, a warning, lets the call through.
    if (status == nullptr || status->code < 0)
        return result;
    // A missing table and an empty entry in a table that is there end the same way, in the error
    // below. The context is not checked; the entry receives it as it is.
    Function* function = table ? table->*entry : nullptr;
    if (function == nullptr) {
        AJELCH_SET_CODE(status, kErrorNullContext);
        // The empty optional itself, not std::nullopt: the return type is deduced, and all the
        // returns must agree on it.
        return result;
    }
    // Decided at compile time, since a void call cannot be assigned to the result in the other
    // branch.
    if constexpr (kVoid) {
        function(context, args..., status);
        result = true;
    } else {
        result = function(context, args..., status);
    }
    return result;
}

void AJELFunctionsToSynxAttributeControllerAdaptor::hasAttribute(const char* channel, int32_t id,
                                                                 bool* result,
                                                                 qverr_Status* status) {
    // `r` asks whether the entry ran, not what it answered: an answer of 0 is still written, as
    // false, and any other value, 2 for instance, as true. When the call was skipped the output
    // keeps its old value. A null output drops the answer, but the entry runs all the same.
    if (auto r = call(&AttributeControllerFunctions::hasAttribute, status, channel, id); r && result)
        *result = *r != 0;
}

void AJELFunctionsToSynxAttributeControllerAdaptor::setBool(const char* channel, int32_t id,
                                                            uint8_t value, qverr_Status* status) {
    // The returned optional is ignored here and in the other setters; the caller learns from the
    // status whether the value was taken. The byte goes on unchanged, not reduced to 0 or 1.
    call(&AttributeControllerFunctions::setBool, status, channel, id, value);
}

void AJELFunctionsToSynxAttributeControllerAdaptor::setDouble(const char* channel, int32_t id,
                                                              double value, qverr_Status* status) {
    call(&AttributeControllerFunctions::setDouble, status, channel, id, value);
}

void AJELFunctionsToSynxAttributeControllerAdaptor::setInt32(const char* channel, int32_t id,
                                                             int32_t value, qverr_Status* status) {
    call(&AttributeControllerFunctions::setInt32, status, channel, id, value);
}

void AJELFunctionsToSynxAttributeControllerAdaptor::setUInt32(const char* channel, int32_t id,
                                                              uint32_t value,
                                                              qverr_Status* status) {
    call(&AttributeControllerFunctions::setUInt32, status, channel, id, value);
}

void AJELFunctionsToSynxAttributeControllerAdaptor::setUInt64(const char* channel, int32_t id,
                                                              uint64_t value,
                                                              qverr_Status* status) {
    call(&AttributeControllerFunctions::setUInt64, status, channel, id, value);
}

void AJELFunctionsToSynxAttributeControllerAdaptor::setString(const char* channel, int32_t id,
                                                              const char* value,
                                                              qverr_Status* status) {
    call(&AttributeControllerFunctions::setString, status, channel, id, value);
}

void AJELFunctionsToSynxAttributeControllerAdaptor::setList(const char* channel, int32_t id,
                                                            const char* const* items, size_t count,
                                                            qverr_Status* status) {
    // The array is passed on without a copy, and `count` alone gives its length, so both must
    // describe the same list.
    call(&AttributeControllerFunctions::setList, status, channel, id, items, count);
}

void AJELFunctionsToSynxAttributeControllerAdaptor::getBool(const char* channel, int32_t id,
                                                            bool* out, qverr_Status* status) {
    // The output is written whenever the entry ran, even if it set an error, so a changed output
    // is no proof of success.
    if (auto r = call(&AttributeControllerFunctions::getBool, status, channel, id); r && out)
        *out = *r != 0;
}

void AJELFunctionsToSynxAttributeControllerAdaptor::getDouble(const char* channel, int32_t id,
                                                              double* out, qverr_Status* status) {
    // Copied as it is, so 0.0 is delivered like any other value. Callers that need a default after
    // a skipped call set the output beforehand.
    if (auto r = call(&AttributeControllerFunctions::getDouble, status, channel, id); r && out)
        *out = *r;
}

void AJELFunctionsToSynxAttributeControllerAdaptor::getInt32(const char* channel, int32_t id,
                                                             int32_t* out, qverr_Status* status) {
    if (auto r = call(&AttributeControllerFunctions::getInt32, status, channel, id); r && out)
        *out = *r;
}

void AJELFunctionsToSynxAttributeControllerAdaptor::getUInt32(const char* channel, int32_t id,
                                                              uint32_t* out,
                                                              qverr_Status* status) {
    if (auto r = call(&AttributeControllerFunctions::getUInt32, status, channel, id); r && out)
        *out = *r;
}

void AJELFunctionsToSynxAttributeControllerAdaptor::getUInt64(const char* channel, int32_t id,
                                                              uint64_t* out,
                                                              qverr_Status* status) {
    if (auto r = call(&AttributeControllerFunctions::getUInt64, status, channel, id); r && out)
        *out = *r;
}

void AJELFunctionsToSynxAttributeControllerAdaptor::getStringWithCallback(
    const char* channel, int32_t id, void* callbackContext, SynxStringCallback callback,
    qverr_Status* status) {
    // Two contexts are in play: the helper puts the table's own first, while `callbackContext`
    // belongs to the caller and goes along with the callback. When the call is skipped the
    // callback does not run, so the caller must be ready to receive no string.
    call(&AttributeControllerFunctions::getStringWithCallback, status, channel, id,
         callbackContext, callback);
}

void AJELFunctionsToSynxAttributeControllerAdaptor::getListWithCallback(
    const char* channel, int32_t id, void* callbackContext, SynxListCallback callback,
    qverr_Status* status) {
    // Follows the string getter, with a callback that takes a list; there is no output to fill
    // here, so a skipped call shows only in the status or in the callback not having run.
    call(&AttributeControllerFunctions::getListWithCallback, status, channel, id, callbackContext,
         callback);
}

} // namespace ajelch
