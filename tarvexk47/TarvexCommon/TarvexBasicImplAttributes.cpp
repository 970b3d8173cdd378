// Generic attribute access over channel lists, the reads with options, the
// resets, channel names, and the error, revision and calibrate entries.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "TarvexCommon/RepCapParser.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/configureHelpers.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/messageText.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "qvslid/ChannelNameFromString.h"

namespace tarvexcommon {

namespace {

// Serves a session's attribute calls for a text that may stand for several channels or streams,
// and folds the answers into one status and one value. Typed gets, sets and checks run through
// forEachName, which expands the text and takes one step per name; the get helpers add the demand
// that the names agree, and markedSet ties each engine set to the session-change mark. Resets,
// export and import bypass that walk and work on the objects in attributeObjects. errorQuery,
// revisionQuery and calibrate take the session lock themselves; the other methods here take none.
// ofSession gets the object back from an address kept as a session attribute.
constexpr ViAttr kChannelCountAttribute = 1050203;
constexpr ViAttr kDriverRevisionAttribute = 1050551;
constexpr ViAttr kFirmwareRevisionAttribute = 1050510;
constexpr ViAttr kFetchInterleavedData = 1150072;
constexpr ViAttr kFetchInterleavedIqData = 1150311;
// Room, in characters with the terminator, that revisionQuery counts on in each of the caller's
// two buffers. It has no size parameter, so this bound is the one check made before an unlimited
// copy.
constexpr std::size_t kRevisionBufferSize = 256;
constexpr const char* kStreamCapability = "P2PStreams";

// Positions count the exported parameters from 1 with vi as the first, so the buffer of
// getAttributeViString (vi, channelName, attributeId, bufferSize, value) is 5. The position goes
// into the recorded information; the result is the bare code.
ViStatus reportNull(ViSession vi, std::int32_t position, std::int32_t message) noexcept {
    setErrorInfoWithMessage(vi, VI_FALSE, IVI_ERROR_INVALID_PARAMETER,
                            Ivi_ParamPositionError(position), message);
    return IVI_ERROR_INVALID_PARAMETER;
}

// Runs action(name) for every name the caller's text stands for: the channel
// list expanded for a per-channel attribute, the stream list for an
// attribute of "P2PStreams", else the text as it came. The first error ends
// the walk (names before it keep what the action did) and is the result,
// else the first warning of the steps.
template <class Action>
ViStatus forEachName(cTarvexBase& object, ViSession vi, ViConstString text, ViAttr id,
                     Action&& action) noexcept {
    StatusRule rule;
    IviAttrFlags flags = 0;
    if (!rule.add(Ivi_GetAttributeFlags(vi, id, &flags)))
        return rule.status();
    tRepCapParser* parser = nullptr;
    if (flags & IVI_VAL_MULTI_CHANNEL) {
        // A per-channel attribute needs no look at its capability's name.
        parser = object.getChannelParser();
    } else {
        ViConstString repCapName = VI_NULL;
        if (!rule.add(Ivi_GetAttributeRepCapName(vi, id, &repCapName)))
            return rule.status();
        // "P2PStreams" has 10 characters, so comparing 11 takes in the terminator and makes this a
        // test for equality: a longer name that begins the same way differs at the eleventh.
        if (repCapName && std::strncmp(repCapName, kStreamCapability, 11) == 0) {
            parser = object.getP2PStreamParser();
        } else {
            // No list is known for this capability, so the text is not split: the action runs once
            // and the engine judges the text, even if it holds a comma.
            rule.add(action(text));
            return rule.status();
        }
    }
    if (!parser)
        return recordError(vi, kErrorInternal);

    // setList has to come before getNames, which takes no text of its own and answers for the list
    // set here. A list the parser refuses ends the call before any action has run.
    if (!rule.add(parser->setList(text)))
        return rule.status();
    // The names are copied out before the first action runs, so an action that gives the same
    // parser another list does not disturb the walk.
    std::vector<std::string> names;
    qverr::ScopedStatus record;
    parser->getNames(names, record.get());
    if (!rule.add(record.code()))
        return rule.status();
    // With no names the action never runs and the result is whatever the earlier steps left in
    // rule.
    for (const std::string& name : names)
        if (!rule.add(action(name.c_str())))
            break;
    return rule.status();
}

// A typed get over a list: read(name, value) per name; every value after the
// first must equal the one before it.
template <class T, class Read>
ViStatus getOverList(cTarvexBase& object, ViSession vi, ViConstString text, ViAttr id, T* value,
                     Read&& read) noexcept {
    // With names 0, 1 and 2 holding 5, 5 and 7, the first read only stores 5, the second matches
    // and the third fails with kErrorValuesDiffer. The reads go straight into the caller's
    // variable, so it holds 7 by then; it counts only when the call succeeds.
    bool first = true;
    T previous{};
    return forEachName(object, vi, text, id, [&](ViConstString name) -> ViStatus {
        const ViStatus status = read(name, value);
        // Without a place for the value the read still runs for its status, but there is nothing
        // to compare.
        if (status < 0 || !value)
            return status;
        // Exact comparison: a NaN equals nothing, not even itself.
        if (!first && !(previous == *value))
            return recordError(vi, kErrorValuesDiffer);
        // Comparing with the neighbour is enough: if each value equals the one before it, they all
        // equal the first.
        previous = *value;
        first = false;
        return status;
    });
}

// The string get over a list. Values are compared whole: a value that merely
// begins with the one before it differs from it, and a value that did not fit
// the caller's buffer is read once more in full for the comparison.
ViStatus getStringOverList(cTarvexBase& object, ViSession vi, ViConstString text, ViAttr id,
                           ViInt32 options, ViInt32 bufferSize, ViChar buffer[],
                           AttributeHandlerInterface* known) noexcept {
    // These live outside the lambda because they carry the previous name's text from one step to
    // the next.
    bool first = true;
    std::string previous;
    std::string current;
    return forEachName(object, vi, text, id, [&](ViConstString name) -> ViStatus {
        // Each name is read into the same caller's buffer, so after a successful walk it holds the
        // text of the last name, equal to that of the others.
        const ViStatus status = tarvexsdi::getAttributeViStringWithOptions(
            vi, name, id, options, bufferSize, buffer, known);
        // A call with buffer size 0 asks for the needed size; no text has been written then, so
        // the answer goes back without a comparison.
        if (status < 0 || bufferSize <= 0 || !buffer)
            return status;
        try {
            // A size answer lies above the buffer size and below the codes of
            // warnings.
            if (status > bufferSize && status < IVI_WARN_BASE) {
                // With a 4-character buffer and an answer of 7, the second read gets 8 zeroed
                // characters. The spare zero keeps the text terminated for the assign below. The
                // caller's own buffer keeps the shortened text.
                std::vector<ViChar> whole(static_cast<std::size_t>(status) + 1, '\0');
                const ViStatus again = tarvexsdi::getAttributeViStringWithOptions(
                    vi, name, id, options, static_cast<ViInt32>(whole.size()), whole.data(),
                    known);
                // The second read can fail where the first did not; its error then ends the walk
                // in place of the size answer.
                if (again < 0)
                    return again;
                current.assign(whole.data());
            } else {
                // strnlen keeps the scan inside the caller's buffer, even if no terminator was
                // written within bufferSize.
                current.assign(buffer, strnlen(buffer, static_cast<std::size_t>(bufferSize)));
            }
        } catch (const std::bad_alloc&) {
            // The enclosing functions are noexcept, so an exception leaving this lambda would end
            // the process; it becomes a status here.
            return recordError(vi, kErrorOutOfMemory);
        }
        if (!first && current != previous)
            return recordError(vi, kErrorValuesDiffer);
        // The swap keeps this value for the next name without copying it; current then holds stale
        // text, which the next assign replaces.
        previous.swap(current);
        first = false;
        // The status of the first read is passed on, so a size answer still tells the caller that
        // the buffer was too small.
        return status;
    });
}

// One engine set of a name the list held: the session is being changed from
// its first such set on, after the list and the attribute were judged (a set
// refused by them changes nothing). A set the engine refuses before any
// write of this call's leaves no mark: the engine refuses before it writes,
// and a callback that wrote put back what it wrote before refusing.
template <class Set> ViStatus markedSet(ViSession vi, Set&& set) noexcept {
    // began tells whether this set opened the change. If name 0 is written and name 1 is refused,
    // began is false for name 1 and the mark stays, because the write to name 0 stands.
    const bool began = tarvexsdi::beginSessionChange(vi);
    const ViStatus status = set();
    if (status < 0 && began)
        tarvexsdi::withdrawSessionChange(vi);
    return status;
}

// Tells by address whether the engine would read the attribute through the given function. An
// attribute without a read callback matches none.
template <class Callback> bool isCallback(ViAddr address, Callback callback) noexcept {
    return address != VI_NULL && address == reinterpret_cast<ViAddr>(callback);
}

// The attribute's read callback of that type, or null; a negative answer of
// the engine is returned, a positive one held in rule.
ViStatus readCallbackOf(ViSession vi, ViAttr id, ViInt32 type, ViAddr* callback) noexcept {
    *callback = VI_NULL;
    return Ivi_GetAttrCallback(vi, id, type, IVI_VAL_READ_CALLBACK, callback);
}

} // namespace

// ---- typed gets, sets and checks over channel lists ----------------------------------------

#define TARVEX_LIST_SET_AND_CHECK(Type, ValueType)                                                 \
    ViStatus cTarvexBasicImpl::setAttribute##Type(ViSession vi, ViConstString channelName,         \
                                                  ViAttr attributeId, ValueType value) {           \
        return forEachName(*this, vi, channelName, attributeId, [&](ViConstString name) {          \
            return markedSet(vi, [&] {                                                             \
                return Ivi_SetAttribute##Type(vi, name, attributeId, IVI_VAL_DIRECT_USER_CALL,     \
                                              value);                                              \
            });                                                                                    \
        });                                                                                        \
    }                                                                                              \
    ViStatus cTarvexBasicImpl::checkAttribute##Type(ViSession vi, ViConstString channelName,       \
                                                    ViAttr attributeId, ValueType value) {         \
        return forEachName(*this, vi, channelName, attributeId, [&](ViConstString name) {          \
            return Ivi_CheckAttribute##Type(vi, name, attributeId, IVI_VAL_DIRECT_USER_CALL,       \
                                            value);                                                \
        });                                                                                        \
    }

// Each use defines a set and a check. The checks go without markedSet, since they write nothing.
// ViString needs the second macro argument because its value is passed as ViConstString. ViInt32
// is missing because its versions, written out below, must first look for attributes registered
// with 64 bits.
TARVEX_LIST_SET_AND_CHECK(ViInt64, ViInt64)
TARVEX_LIST_SET_AND_CHECK(ViReal64, ViReal64)
TARVEX_LIST_SET_AND_CHECK(ViString, ViConstString)
TARVEX_LIST_SET_AND_CHECK(ViSession, ViSession)
TARVEX_LIST_SET_AND_CHECK(ViBoolean, ViBoolean)
#undef TARVEX_LIST_SET_AND_CHECK

// Plain gets: the typed get over the list with options 0.
#define TARVEX_LIST_GET(Type)                                                                      \
    ViStatus cTarvexBasicImpl::getAttribute##Type(ViSession vi, ViConstString channelName,         \
                                                  ViAttr attributeId, Type* value) {               \
        return getOverList(*this, vi, channelName, attributeId, value,                             \
                           [&](ViConstString name, Type* out) {                                    \
                               return tarvexsdi::getAttribute##Type##WithOptions(                  \
                                   vi, name, attributeId, 0, out);                                 \
                           });                                                                     \
    }
TARVEX_LIST_GET(ViInt64)
TARVEX_LIST_GET(ViReal64)
TARVEX_LIST_GET(ViSession)
TARVEX_LIST_GET(ViBoolean)
#undef TARVEX_LIST_GET

// The class gives some attributes 32 bits that the driver registers with 64
// (record length, minimum number of points): the 32-bit exports serve them
// through the 64-bit access, a value beyond 32 bits failing 0xBFFA0010.

namespace {

// A failed type query counts as no: the caller then stays on its 32-bit path, whose own steps
// judge the attribute.
bool isInt64Attribute(ViSession vi, ViAttr id) noexcept {
    ViInt32 type = 0;
    return Ivi_GetAttributeType(vi, id, &type) >= 0 && type == IVI_VAL_INT64;
}

} // namespace

// Reads every name in 64 bits, compares the wide values and narrows only the agreed one. Two names
// that differ therefore fail with kErrorValuesDiffer, even where a value would not fit 32 bits.
ViStatus cTarvexBasicImpl::getInt64AsInt32(ViSession vi, ViConstString channelName,
                                           ViAttr attributeId, ViInt32 options, ViInt32* value) {
    StatusRule rule;
    // The reads go into this local, never into the caller's variable, so a failed call leaves
    // *value as it was.
    ViInt64 wide = 0;
    const ViStatus read = getOverList(*this, vi, channelName, attributeId, &wide,
                                      [&](ViConstString name, ViInt64* out) {
                                          return tarvexsdi::getAttributeViInt64WithOptions(
                                              vi, name, attributeId, options, out,
                                              attributeHandler);
                                      });
    if (read < 0 || (read > 0 && rule.status() == VI_SUCCESS))
        recordError(vi, read);
    if (!rule.add(read))
        return rule.status();
    // The limits themselves pass: 2147483647 is returned, 2147483648 is refused. The test has to
    // precede the cast, which would otherwise cut the value to its low 32 bits.
    if (wide < INT32_MIN || wide > INT32_MAX)
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    // A null value is accepted, and the read and the range test have been made all the same.
    if (value)
        *value = static_cast<ViInt32>(wide);
    return rule.status();
}

ViStatus cTarvexBasicImpl::getAttributeViInt32(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId, ViInt32* value) {
    // The registered type decides, not the export the caller chose.
    if (isInt64Attribute(vi, attributeId))
        return getInt64AsInt32(vi, channelName, attributeId, 0, value);
    return getOverList(*this, vi, channelName, attributeId, value,
                       [&](ViConstString name, ViInt32* out) {
                           return tarvexsdi::getAttributeViInt32WithOptions(vi, name, attributeId,
                                                                            0, out);
                       });
}

ViStatus cTarvexBasicImpl::setAttributeViInt32(ViSession vi, ViConstString channelName,
                                               ViAttr attributeId, ViInt32 value) {
    // Widening a 32-bit value loses nothing, so the set needs no range test of its own, unlike the
    // get. The 64-bit method also does the walk and the marking.
    if (isInt64Attribute(vi, attributeId))
        return setAttributeViInt64(vi, channelName, attributeId, value);
    return forEachName(*this, vi, channelName, attributeId, [&](ViConstString name) {
        return markedSet(vi, [&] {
            return Ivi_SetAttributeViInt32(vi, name, attributeId, IVI_VAL_DIRECT_USER_CALL, value);
        });
    });
}

ViStatus cTarvexBasicImpl::checkAttributeViInt32(ViSession vi, ViConstString channelName,
                                                 ViAttr attributeId, ViInt32 value) {
    // Takes the same turn as the set, so a value is judged through the type it would be written
    // with.
    if (isInt64Attribute(vi, attributeId))
        return checkAttributeViInt64(vi, channelName, attributeId, value);
    return forEachName(*this, vi, channelName, attributeId, [&](ViConstString name) {
        return Ivi_CheckAttributeViInt32(vi, name, attributeId, IVI_VAL_DIRECT_USER_CALL, value);
    });
}

ViStatus cTarvexBasicImpl::getAttributeViString(ViSession vi, ViConstString channelName,
                                                ViAttr attributeId, ViInt32 bufferSize,
                                                ViChar value[]) {
    // A null buffer is allowed only together with size 0, the question for the needed size. A
    // negative size with a null buffer is refused here too.
    if (!value && bufferSize != 0)
        return reportNull(vi, 5, kMessageNullBuffer);
    return getStringOverList(*this, vi, channelName, attributeId, 0, bufferSize, value,
                             attributeHandler);
}

// ---- reads with options --------------------------------------------------------------------

ViStatus cTarvexBasicImpl::getAttributeWithOptionsViInt32(ViSession vi, ViConstString channelName,
                                                          ViAttr attributeId, ViInt32 options,
                                                          ViInt32* value) {
    StatusRule rule;
    ViAddr callback = VI_NULL;
    // Which callback reads the attribute decides the way below: the family's 32-bit callback gets
    // the options, its 64-bit one goes through the narrowing read, and any other, or none, allows
    // a plain read only.
    ViStatus asked = readCallbackOf(vi, attributeId, IVI_VAL_INT32, &callback);
    // Both codes mean that the attribute is not registered as ViInt32, so the question is put
    // again for ViInt64. The error information of the first attempt is cleared beforehand;
    // otherwise it would remain after a call that succeeds. Any other error goes straight to the
    // report below.
    if (asked == IVI_ERROR_INVALID_TYPE || asked == IVI_ERROR_TYPES_DO_NOT_MATCH) {
        // An Int64 attribute read as Int32.
        Ivi_ClearErrorInfo(vi);
        asked = readCallbackOf(vi, attributeId, IVI_VAL_INT64, &callback);
    }
    // A warning is recorded as well as an error, but only an error ends the call.
    if (asked != VI_SUCCESS)
        recordError(vi, asked);
    if (!rule.add(asked))
        return rule.status();

    ViStatus read = VI_SUCCESS;
    if (isCallback(callback, tarvexsdi::readCallbackViInt32)) {
        read = getOverList(*this, vi, channelName, attributeId, value,
                           [&](ViConstString name, ViInt32* out) {
                               return tarvexsdi::getAttributeViInt32WithOptions(
                                   vi, name, attributeId, options, out, attributeHandler);
                           });
    } else if (isCallback(callback, tarvexsdi::readCallbackViInt64)) {
        // Returns at once because getInt64AsInt32 has already recorded its outcome; running on to
        // the report below would record it a second time.
        rule.add(getInt64AsInt32(vi, channelName, attributeId, options, value));
        return rule.status();
    } else if (options > 1) {
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    } else {
        // Options 0 and 1 both end here and are not passed on, so they give the same value.
        read = getAttributeViInt32(vi, channelName, attributeId, value);
    }
    // The recorded information has to match the status returned. If the callback query left a
    // warning and the read gives another, rule keeps the first, so the second is not recorded; an
    // error of the read replaces either.
    if (read < 0 || (read > 0 && rule.status() == VI_SUCCESS))
        recordError(vi, read);
    rule.add(read);
    return rule.status();
}

// Options go on when the attribute is read through the family's callback of
// the type; otherwise options 0 and 1 read the engine's value and higher
// options fail with 0xBFFA0010.
#define TARVEX_READ_WITH_OPTIONS(Type, ValueType, typeCode, familyCallback)                        \
    ViStatus cTarvexBasicImpl::getAttributeWithOptions##Type(                                      \
        ViSession vi, ViConstString channelName, ViAttr attributeId, ViInt32 options,              \
        ValueType* value) {                                                                        \
        StatusRule rule;                                                                           \
        ViAddr callback = VI_NULL;                                                                 \
        if (!rule.add(readCallbackOf(vi, attributeId, typeCode, &callback)))                       \
            return rule.status();                                                                  \
        const bool served = isCallback(callback, familyCallback);                                  \
        if (!served && options > 1)                                                                \
            return IVI_ERROR_INVALID_VALUE;                                                        \
        const ViInt32 passed = served ? options : 0;                                               \
        rule.add(getOverList(*this, vi, channelName, attributeId, value,                           \
                             [&](ViConstString name, ValueType* out) {                             \
                                 return tarvexsdi::getAttribute##Type##WithOptions(                \
                                     vi, name, attributeId, passed, out, attributeHandler);        \
                             }));                                                                  \
        return rule.status();                                                                      \
    }

// With the family's callback in place, options 2 is handed to each read. With another callback or
// none, options 1 is read as 0 and options 2 is refused before any name is read. Reading by the
// wrong type fails at the callback query; the second attempt with another type exists for ViInt32
// only.
TARVEX_READ_WITH_OPTIONS(ViInt64, ViInt64, IVI_VAL_INT64, tarvexsdi::readCallbackViInt64)
TARVEX_READ_WITH_OPTIONS(ViReal64, ViReal64, IVI_VAL_REAL64, tarvexsdi::readCallbackViReal64)
TARVEX_READ_WITH_OPTIONS(ViBoolean, ViBoolean, IVI_VAL_BOOLEAN, tarvexsdi::readCallbackViBoolean)
#undef TARVEX_READ_WITH_OPTIONS

ViStatus cTarvexBasicImpl::getAttributeWithOptionsViSession(ViSession vi,
                                                            ViConstString channelName,
                                                            ViAttr attributeId, ViInt32 options,
                                                            ViSession* value) {
    // Session reads have no other view of the value.
    if (options > 1)
        return IVI_ERROR_INVALID_VALUE;
    // Options 0 and 1 are treated alike: the plain get reads with options 0.
    return getAttributeViSession(vi, channelName, attributeId, value);
}

ViStatus cTarvexBasicImpl::getAttributeWithOptionsViString(ViSession vi,
                                                           ViConstString channelName,
                                                           ViAttr attributeId, ViInt32 options,
                                                           ViInt32 bufferSize, ViChar value[]) {
    StatusRule rule;
    ViAddr callback = VI_NULL;
    if (!rule.add(readCallbackOf(vi, attributeId, IVI_VAL_STRING, &callback)))
        return rule.status();
    // Here any read callback is enough for the options to be passed on, whereas the numeric reads
    // ask for the family's own. Without a callback, options 1 is read as 0.
    if (callback == VI_NULL && options > 1)
        return IVI_ERROR_INVALID_VALUE;
    rule.add(getStringOverList(*this, vi, channelName, attributeId,
                               callback != VI_NULL ? options : 0, bufferSize, value,
                               attributeHandler));
    return rule.status();
}

// ---- resets, export and import -------------------------------------------------------------

ViStatus cTarvexBasicImpl::resetAttribute(ViSession vi, ViConstString channelName,
                                          ViAttr attributeId) {
    iAPIAttributeTypeless* object = nullptr;
    // An id without an object fails here, before the session is marked as changed.
    if (attributeObjects.lookup(attributeId, &object) < 0)
        return recordError(vi, IVI_ERROR_INVALID_ATTRIBUTE);
    if (!object)
        return recordError(vi, kErrorInternal);
    // A change from here on (every way below writes, or remembers first).
    tarvexsdi::markSessionChange(vi);
    // A null or empty name stands for every instance of the attribute. Returning from this branch
    // also means that channelName is not null in all that follows.
    if (!channelName || *channelName == '\0') {
        // Kept for the call this reset is a step of: its refusal part way
        // puts back the attribute on each instance, and what its callback
        // wrote (kept as it writes it).
        object->rememberAllInstances();
        return object->resetValueOnAllInstances(IVI_VAL_DIRECT_USER_CALL);
    }
    ViStatus status = VI_SUCCESS;
    // Asks the attribute whether its reset refuses a bad name before writing. That decides whether
    // a refusal can leave something to undo, and so whether this call needs a ConfigureWrites
    // scope of its own.
    if (object->judgesNameFirst(channelName)) {
        // The name is judged before anything changes: a refusal has nothing
        // to put back, and writes nothing (a write would drop the
        // acquisition the device holds). Kept for the call this reset is a
        // step of.
        ConfigureWrites::remember(vi, channelName, attributeId);
        status = object->resetValue(channelName, IVI_VAL_DIRECT_USER_CALL);
    } else {
        // The engine resets a session-wide attribute whatever channel name it
        // is given, and the attribute's own reset may then refuse the name: a
        // refused reset puts value and set-by-user mark back.
        ConfigureWrites writes(vi, this);
        // Has to come before the reset, which overwrites the value and the mark that a refusal
        // must bring back.
        ConfigureWrites::remember(vi, channelName, attributeId);
        // finish receives the status of the reset, so that a refusal leads to the restore; its
        // result is the status of the call.
        status = writes.finish(object->resetValue(channelName, IVI_VAL_DIRECT_USER_CALL));
    }
    // Adds the offending name to the error text when a channel name was given for an attribute
    // that belongs to the whole session. The status is already settled, so a failure to build the
    // text is swallowed and costs only the extra words.
    if (status == IVI_ERROR_INVALID_ATTRIBUTE && object->isSessionWide()) {
        try {
            qvhtl::String text;
            getMessageTextStatus(vi, kMessageNameOfSessionWide, text);
            appendToErrorElaboration(vi, std::string(text.c_str(), text.size()) + " \"" +
                                             channelName + "\"");
        } catch (...) {
        }
    }
    return status;
}

ViStatus cTarvexBasicImpl::resetAllAttributes(ViSession, ViBoolean force) {
    StatusRule rule;
    // Each object decides by its own set-by-user state and force whether it resets. The first
    // error ends the walk, and attributes visited earlier stay reset.
    for (const APIAttributeMap::Entry& entry : attributeObjects)
        if (!rule.add(entry.object->resetIfSetByUser(force)))
            break;
    return rule.status();
}

ViStatus cTarvexBasicImpl::exportAttributes(ViSession) {
    StatusRule rule;
    // An error stops the export at that attribute; what the earlier ones exported is not taken
    // back.
    for (const APIAttributeMap::Entry& entry : attributeObjects)
        if (!rule.add(entry.object->exportValue(IVI_VAL_DIRECT_USER_CALL)))
            break;
    return rule.status();
}

ViStatus cTarvexBasicImpl::importAttributes(ViSession) {
    StatusRule rule;
    // Walks the same map as the export. An error stops it part way, with the attributes already
    // visited left as imported.
    for (const APIAttributeMap::Entry& entry : attributeObjects)
        if (!rule.add(entry.object->importValue(IVI_VAL_DIRECT_USER_CALL, VI_TRUE)))
            break;
    return rule.status();
}

// ---- channel names -------------------------------------------------------------------------

ViStatus cTarvexBasicImpl::getChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize,
                                          ViChar name[]) {
    if (bufferSize != 0 && !name)
        return reportNull(vi, 4, kMessageNullChannelName);
    // The buffer is emptied first, so a caller that ignores an error finds an empty string and not
    // old contents.
    if (bufferSize != 0)
        name[0] = '\0';

    StatusRule rule;
    ViConstString channel = VI_NULL;
    const ViStatus nth = Ivi_GetNthChannelString(vi, index, &channel);
    if (nth != VI_SUCCESS)
        recordError(vi, nth);
    if (!rule.add(nth))
        return rule.status();
    ViInt32 count = 0;
    // The count is read through this object's own get with an empty name, which also serves an
    // attribute registered with 64 bits.
    if (!rule.add(getAttributeViInt32(vi, "", kChannelCountAttribute, &count)))
        return rule.status();
    // The index counts from 1, so with a count of 2, index 2 passes and 3 fails. This limits the
    // answer to the channel count even where the engine knows a further name.
    if (index > count || !channel)
        return recordError(vi, kErrorChannelIndex);

    const std::size_t length = std::strlen(channel);
    const auto needed = static_cast<ViStatus>(length + 1);
    // Size 0 asks for the room needed, terminator included: 10 for "channel12". The buffer may be
    // null in this case.
    if (bufferSize == 0)
        return needed;
    // With "channel12" and a size of 4, three characters and a terminator are written, giving
    // "cha", and the result is 10, so the caller can tell that the name was cut and how much room
    // to provide.
    if (bufferSize > 0 && bufferSize < needed) {
        std::memcpy(name, channel, static_cast<std::size_t>(bufferSize - 1));
        name[bufferSize - 1] = '\0';
        return needed;
    }
    // Reached when the name fits, or when the size is negative, which sets no limit: the caller
    // then has to provide room for the whole name and its terminator.
    std::memcpy(name, channel, length + 1);
    return rule.status();
}

namespace {

// GetChannelName of the session's own object, for the index-list conversion
// (the lock of the calling entry point is held already).
class OwnChannelNames final : public qvslid::GetChannelNameAdapterInterface {
public:
    explicit OwnChannelNames(cTarvexBase& object) noexcept : m_object(object) {}
    ViStatus getChannelName(ViSession vi, ViInt32 index, ViInt32 bufferSize,
                            ViChar buffer[]) noexcept override {
        return m_object.getChannelName(vi, index, bufferSize, buffer);
    }

private:
    // Held by reference, so the adapter must not outlive the object; its one use is as a local of
    // the method below.
    cTarvexBase& m_object;
};

} // namespace

ViStatus cTarvexBasicImpl::getChannelNameFromString(ViSession vi, ViConstString indices,
                                                    ViInt32 bufferSize, ViChar names[]) {
    if (!indices)
        return reportNull(vi, 2, kMessageNullIndexList);
    // The negative size is reported under its own position and message; reportNull serves for
    // other parameter errors than null pointers. Sizes from here on are 0 or more, which the cast
    // at the cut below relies on.
    if (bufferSize < 0)
        return reportNull(vi, 3, kMessageNegativeBufferSize);
    if (bufferSize > 0 && !names)
        return reportNull(vi, 4, kMessageNullBuffer);

    // The list is checked against the channels before any range is expanded.
    ViInt32 count = 0;
    const ViStatus counted =
        Ivi_GetAttributeViInt32(vi, VI_NULL, kChannelCountAttribute, 0, &count);
    if (counted < 0)
        return counted;

    // For an index the conversion asks the getter, the getter asks this adapter, and the adapter
    // calls getChannelName above. The names gather in result, so the caller's buffer stays
    // untouched until the whole list has been converted.
    OwnChannelNames adapter(*this);
    qvslid::ChannelNameFromIndexGetter getter(adapter, vi);
    std::string result;
    qverr::ScopedStatus status;
    // The count is raised to at least 0 before the cast, since -1 would become 4294967295 as an
    // unsigned number and let almost any index through.
    qvslid::getChannelNameFromString(indices, static_cast<std::uint32_t>(std::max(count, 0)),
                                     getter, result, status.get());
    if (status.code() != 0)
        recordError(vi, status.code());
    if (status.code() < 0)
        return status.code();

    // A warning of the conversion is the result only if the text fits; otherwise the needed size
    // takes its place.
    ViStatus answer = status.code();
    const auto needed = static_cast<ViStatus>(result.size() + 1);
    // For a result of 5 characters, 6 are needed. A size of 6 takes it whole; a size of 4 gets 3
    // characters and a terminator, and the answer is 6. Size 0 never fits, since at least the
    // terminator is needed, so a null buffer is not written to.
    if (needed <= bufferSize) {
        std::memcpy(names, result.c_str(), result.size() + 1);
    } else {
        answer = needed;
        if (bufferSize > 0) {
            std::memcpy(names, result.data(), static_cast<std::size_t>(bufferSize - 1));
            names[bufferSize - 1] = '\0';
        }
    }
    return answer;
}

ViStatus cTarvexBasicImpl::parseNumberOfChannels(ViSession vi, ViConstString channelList,
                                                 ViInt32* numberOfChannels) {
    tRepCapParser* parser = getChannelParser();
    if (!parser)
        return recordError(vi, kErrorInternal);
    StatusRule rule;
    // Without a place for the count the call still judges the list and returns that verdict.
    if (!rule.add(parser->setList(channelList)) || !numberOfChannels)
        return rule.status();
    qverr::ScopedStatus record;
    *numberOfChannels = parser->getCount(record.get());
    rule.add(record.code());
    return rule.status();
}

ViStatus cTarvexBasicImpl::getInterleaveFactor(ViSession vi, FetchDataType dataType,
                                               ViInt32* factor) {
    *factor = 1;
    StatusRule rule;
    ViBoolean interleaved = VI_FALSE;
    ViBoolean interleavedIq = VI_FALSE;
    // Both settings are read for the whole session. If either read fails, the factor stays at the
    // 1 set on entry.
    if (!rule.add(Ivi_GetAttributeViBoolean(vi, VI_NULL, kFetchInterleavedData, 0, &interleaved)) ||
        !rule.add(
            Ivi_GetAttributeViBoolean(vi, VI_NULL, kFetchInterleavedIqData, 0, &interleavedIq)))
        return rule.status();
    // Plain interleaving counts for every data type, the IQ kind only for types 1 to 8: with only
    // the latter on, type 8 gives 2 and type 9 gives 1. Both together still give 2, not 4.
    if (interleaved || (interleavedIq && dataType >= 1 && dataType <= 8))
        *factor = 2;
    return rule.status();
}

// ---- error, revision and calibrate ---------------------------------------------------------

namespace {

// The session lock for one operation; its status is the first step's.
class SessionLock {
public:
    explicit SessionLock(ViSession vi) noexcept : m_vi(vi), m_status(Ivi_LockSession(vi, VI_NULL)) {}
    ~SessionLock() {
        // A lock taken with a warning is held and must be given back. After an error nothing is
        // held, and an unlock would upset the balance of locks and unlocks.
        if (m_status >= 0)
            Ivi_UnlockSession(m_vi, VI_NULL);
    }
    // A copy would unlock the session a second time when it is destroyed.
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    ViStatus status() const noexcept { return m_status; }

private:
    ViSession m_vi;
    ViStatus m_status;
};

} // namespace

// Does not ask the device: after the lock and the null checks it answers code 0 with a fixed
// message and a warning that the queue was not read. A caller must not take the 0 as proof that
// the device has no errors.
ViStatus cTarvexBasicImpl::errorQuery(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]) {
    SessionLock lock(vi);
    if (lock.status() < 0)
        return lock.status();
    if (!errorCode)
        return reportNull(vi, 2, kMessageNullErrorCode);
    if (!errorMessage)
        return reportNull(vi, 3, kMessageNullErrorMessage);

    *errorCode = 0;
    qvhtl::String text;
    if (getMessageTextStatus(vi, kMessageErrorQueueNotRead, text) >= 0) {
        // At most 255 characters and a terminator are written, so the caller's buffer needs room
        // for 256.
        const std::size_t length = std::min<std::size_t>(text.size(), 255);
        std::memcpy(errorMessage, text.c_str(), length);
        errorMessage[length] = '\0';
    }
    Ivi_SetErrorInfo(vi, VI_FALSE, kWarningErrorQueueNotRead, 0, VI_NULL);
    // The lock came first, so its warning wins over the one recorded above.
    return lock.status() > 0 ? lock.status() : kWarningErrorQueueNotRead;
}

ViStatus cTarvexBasicImpl::revisionQuery(ViSession vi, ViChar driverRevision[],
                                         ViChar instrumentRevision[]) {
    SessionLock lock(vi);
    StatusRule rule;
    if (!rule.add(lock.status()))
        return rule.status();
    if (!driverRevision)
        return reportNull(vi, 2, kMessageNullDriverRevision);
    if (!instrumentRevision)
        return reportNull(vi, 3, kMessageNullInstrumentRevision);

    // Reads one revision in two steps: size 0 with a null buffer asks for the length, then -1
    // copies without a limit. The length test between them is what keeps that copy inside the
    // caller's buffer, and the session lock is held across both. The result tells whether the
    // caller may go on.
    const auto readRevision = [&](ViAttr id, ViChar buffer[]) {
        const ViStatus size = Ivi_GetAttributeViString(vi, VI_NULL, id, 0, 0, VI_NULL);
        if (size < 0)
            return rule.add(size);
        // An answer of 256 still passes, 257 is refused before anything is written to the buffer.
        if (static_cast<std::size_t>(size) > kRevisionBufferSize)
            return rule.add(recordError(vi, kErrorRevisionTooLong));
        return rule.add(Ivi_GetAttributeViString(vi, VI_NULL, id, 0, -1, buffer));
    };
    // The second revision is read only if the first one succeeded; after an error
    // instrumentRevision is left as it came.
    if (readRevision(kDriverRevisionAttribute, driverRevision))
        readRevision(kFirmwareRevisionAttribute, instrumentRevision);
    return rule.status();
}

ViStatus cTarvexBasicImpl::calibrate(ViSession vi, ViConstString channelList, ViInt32 option) {
    SessionLock lock(vi);
    StatusRule rule;
    if (!rule.add(lock.status()))
        return rule.status();
    // Option 1 is refused before the calibration starts, so neither the calibration nor the reset
    // runs.
    if (option == 1)
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    // The generic calSelfCalibrate answers 0xBFFA0011 with error information.
    const ViStatus calibrated = calSelfCalibrate(vi, channelList, option);
    // An error is recorded in any case, a warning only if the lock gave none, because rule returns
    // the first warning and the recorded information should belong to it.
    if (calibrated != VI_SUCCESS && (calibrated < 0 || rule.status() == VI_SUCCESS))
        recordError(vi, calibrated);
    if (!rule.add(calibrated))
        return rule.status();
    // A reset follows only a calibration that did not fail, still under the lock. The "this->" is
    // needed: the local variable has the method's name and hides it already in its own
    // initializer.
    const ViStatus reset = this->reset(vi);
    if (reset != VI_SUCCESS && (reset < 0 || rule.status() == VI_SUCCESS))
        recordError(vi, reset);
    rule.add(reset);
    return rule.status();
}

// Accepts a value only if it agrees with the state the session is in: on while simulating, off
// while not. Both are taken as true or false, so any nonzero value counts as on. Channel and
// attribute play no part in the verdict.
ViStatus checkSimulateUnchanged(ViSession vi, ViConstString, ViAttr, ViBoolean value) {
    const bool simulating = Ivi_Simulating(vi) != VI_FALSE;
    if (simulating && !value) {
        setErrorInfoWithMessage(vi, VI_FALSE, kErrorSimulationChange, 0, kMessageSimulationOff);
        return kErrorSimulationChange;
    }
    if (!simulating && value) {
        setErrorInfoWithMessage(vi, VI_FALSE, kErrorSimulationChange, 0, kMessageSimulationOn);
        return kErrorSimulationChange;
    }
    return VI_SUCCESS;
}

ViStatus cTarvexBasicImpl::ofSession(ViSession vi, cTarvexBasicImpl*& object) noexcept {
    // Cleared first, so the caller holds null, not an old pointer, whenever an error is returned.
    object = nullptr;
    ViAddr address = VI_NULL;
    const ViStatus status =
        Ivi_GetAttributeViAddr(vi, VI_NULL, TARVEX_ATTR_CPP_CLASS_PTR, 0, &address);
    if (status < 0)
        return status;
    // A static_cast from an untyped address adjusts nothing, so the attribute must hold an address
    // that was stored from a cTarvexBasicImpl pointer.
    object = static_cast<cTarvexBasicImpl*>(address);
    // A read that succeeds with a null address is turned into an error, so a result that is not
    // negative means that object can be used.
    return object != nullptr ? status : recordError(vi, kErrorInternal);
}

} // namespace tarvexcommon
