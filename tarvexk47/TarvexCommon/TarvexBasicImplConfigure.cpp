// Generic vertical, horizontal, clock, acquisition and trigger configuration:
// each operation turns its arguments into a fixed sequence of attribute
// writes; range checks and coercion are the attributes' business.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "TarvexCommon/APIAttribute.h"
#include "TarvexCommon/AttributeHandlerInterface.h"
#include "TarvexCommon/DriverUtilities.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/UnreadRefusals.h"
#include "TarvexCommon/configureHelpers.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/measurementAttributes.h"
#include "TarvexCommon/messageText.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexCommon/scopeAttributes.h"
#include "TarvexK47.h"
#include "TarvexSDI/AttributeCallbacks.h"
#include "TarvexSDI/ErrorConversion.h"
#include "support/utf8.h"

namespace tarvexcommon {

namespace {

// Compared as text and also written as a value. In appendExportTerminal this word stands for an
// empty list: asking for it replaces the whole list, and a list that holds just this word is
// replaced by the first real terminal instead of being extended.
constexpr const char* kNoSource = "VAL_NO_SOURCE";
// Used as a trigger source in two directions: written for the immediate trigger type, and
// recognised in a caller's source text, where configureTriggerSource refuses it for a digital
// trigger and configureEdgeTriggerSource derives the immediate type from it.
constexpr const char* kImmediate = "VAL_IMMEDIATE";
constexpr const char* kSoftwareTrigger = "VAL_SW_TRIG_FUNC";
constexpr const char* kExternal = "VAL_EXTERNAL";

// These numbers are written unchanged to TARVEX_ATTR_TRIGGER_TYPE, so they must stay equal to the
// values that attribute accepts. They are not consecutive: the first group runs from 1 to 6, the
// second from 1001 to 1004.
constexpr ViInt32 kTriggerEdge = 1;
constexpr ViInt32 kTriggerWidth = 2;
constexpr ViInt32 kTriggerRunt = 3;
constexpr ViInt32 kTriggerGlitch = 4;
constexpr ViInt32 kTriggerVideo = 5;
constexpr ViInt32 kTriggerImmediate = 6;
constexpr ViInt32 kTriggerHysteresis = 1001;
constexpr ViInt32 kTriggerDigital = 1002;
constexpr ViInt32 kTriggerWindow = 1003;
constexpr ViInt32 kTriggerSoftware = 1004;

// Default written by configureNumberOfSamples for a finite sample count, unless the user has
// already chosen what a fetch is relative to.
constexpr ViInt32 kFetchRelativeToPretrigger = 477;
// Selector of the software trigger edge that sendSWTrigger fires.
constexpr ViInt32 kSoftwareTriggerSelector = 2;

// Compares whole texts with regard to case. A null text equals no word, so callers may pass a
// caller's source or terminal here before checking it for null.
bool equals(ViConstString text, const char* word) {
    return text && std::strcmp(text, word) == 0;
}

// Reports a step's status with a message as elaboration and the argument's
// position (0: none) as secondary error.
ViStatus report(ViSession vi, ViStatus status, std::int32_t message, ViInt32 position) {
    // Position 0 gives secondary error 0, so the message stands without pointing at an argument.
    // Another position is turned into the engine's parameter error, for example 3 for the vertical
    // range of configureVertical, where the session itself counts as argument 1.
    setErrorInfoWithMessage(vi, VI_FALSE, status, position ? Ivi_ParamPositionError(position) : 0,
                            message);
    // The status comes back unchanged, so that a caller can report and return in one statement.
    return status;
}

// A sequence of steps in one of the two status styles. A step without a
// message reports nothing of its own; the session lock's status is such a
// step, so its warning counts as held.
class Steps {
public:
    // The style decides what becomes of warnings; errors are treated alike in both. It is fixed
    // for the whole sequence, because result() could not tell afterwards which warnings had been
    // passed over.
    enum Style {
        kDrop,         // warnings ignored, the result is 0 or the error
        kFirstWarning, // the first warning is reported and held
    };
    // Starts with neither an error nor a warning, so a sequence in which no step is taken results
    // in VI_SUCCESS.
    Steps(ViSession vi, Style style) noexcept : m_vi(vi), m_style(style) {}

    // Answers whether the sequence may go on, which is why callers join steps with &&. The write
    // is an argument of this call and has already run when step() is entered: it is the short
    // circuit of && (or an early return) that keeps later writes from happening, not the check
    // inside. A new step must therefore be joined to the chain, not put in a statement of its own.
    bool step(ViStatus status, std::int32_t message = 0, ViInt32 position = 0) noexcept {
        // The first error stays. The status of a step taken after it is neither reported nor
        // stored.
        if (m_error < 0)
            return false;
        if (status < 0) {
            if (message)
                report(m_vi, status, message, position);
            // Stored even when there was no message to report, since result() must return the
            // error in either case.
            m_error = status;
            return false;
        }
        // A later warning changes nothing once one is held, and under kDrop a warning is not even
        // reported, message or not. In both cases the step still counts as passed.
        if (status > 0 && m_style == kFirstWarning && m_held == 0) {
            if (message)
                report(m_vi, status, message, position);
            m_held = status;
        }
        return true;
    }
    // A step whose error or first warning goes to the error information
    // without elaboration.
    bool recordedStep(ViStatus status) noexcept {
        // Records exactly when step() would take the status over as the error or the first
        // warning. The style is not asked: under kDrop m_held stays 0, so each warning would be
        // recorded. The sequences that use this method are of style kFirstWarning.
        if (m_error >= 0 && (status < 0 || (status > 0 && m_held == 0)))
            recordError(m_vi, status);
        // Passed on without a message, so the status just recorded is not reported a second time
        // with an elaboration.
        return step(status);
    }
    // Ends the sequence with an error reported with a message.
    ViStatus fail(ViStatus status, std::int32_t message, ViInt32 position = 0) noexcept {
        // For refusals found by comparing arguments, where there is no status of a write to pass
        // to step(). It reports in either style and replaces whatever m_error held, so it belongs
        // before the first failing step.
        report(m_vi, status, message, position);
        m_error = status;
        return status;
    }
    // An error outranks a held warning. With step statuses 0, 5, 7 the result is 0 under kDrop and
    // 5 under kFirstWarning; with 5 and then -3 it is -3 in both.
    ViStatus result() const noexcept {
        if (m_error < 0)
            return m_error;
        return m_style == kFirstWarning ? m_held : VI_SUCCESS;
    }

private:
    ViSession m_vi;
    Style m_style;
    // Zero or the negative status that ended the sequence; once negative, step() answers false for
    // good.
    ViStatus m_error = VI_SUCCESS;
    // Zero or the first positive status. It is set under kFirstWarning alone, so it stays zero for
    // a kDrop sequence.
    ViStatus m_held = VI_SUCCESS;
};

// The session lock held by the operations that take it once more.
class SessionLock {
public:
    // The constructor cannot return the lock's status, so it keeps it. Each user passes status()
    // to the first step of its sequence, before any read or write of an attribute, and a failed
    // lock then ends the operation there.
    explicit SessionLock(ViSession vi) noexcept
        : m_vi(vi), m_status(Ivi_LockSession(vi, VI_NULL)) {}
    // Runs when the operation's scope ends, after its return value has been computed, so the whole
    // sequence including its error reports lies within the lock. Operations call each other while
    // holding it (configureAcquisitionRecord calls configureMultiHorizontalRate), so locks and
    // unlocks must pair up one to one.
    ~SessionLock() { Ivi_UnlockSession(m_vi, VI_NULL); }
    // A copy would unlock a second time for a single lock.
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
    ViStatus status() const noexcept { return m_status; }

private:
    ViSession m_vi;
    ViStatus m_status;
};

// The first part's error, else the second part's error, else the first
// part's warning, else the second part's status.
template <class Second> ViStatus chain(ViStatus first, Second&& second) {
    // The second part is a callable and not a status, so that it does not run at all when the
    // first part failed: no trigger setting is written after a refused source or type.
    if (first < 0)
        return first;
    const ViStatus status = second();
    if (status < 0)
        return status;
    // With first 5 and second 0 the result is 5, with 0 and 7 it is 7, with 5 and 7 it is 5, and
    // with 5 and -3 the error -3 has already been returned above.
    return first > 0 ? first : status;
}

// A text the session refuses whatever its attribute: a null one (the
// engine's refusal), one that does not convert to the device's UTF-8 (the
// bridge's refusal, recorded alike). Texts are checked so before anything is
// written.
ViStatus checkText(ViSession vi, ViAttr attribute, ViConstString text) {
    // Asks the engine to check the text for this attribute without setting it, so a refusal here
    // leaves the session as it was. Callers use it to test a text before the first write of their
    // sequence.
    const ViStatus checked = Ivi_CheckAttributeViString(vi, VI_NULL, attribute, 0, text);
    // A null text leaves with whatever the engine answered, because there is nothing to convert. A
    // warning of the check does not end the function: the conversion is still tried and the
    // warning is returned at the end.
    if (checked < 0 || !text)
        return checked;
    // The converted text is thrown away; what counts is whether the conversion succeeds. Its
    // failure arrives in a status object, which convertStatus turns into the ViStatus returned to
    // the caller.
    qverr::ScopedStatus status;
    qvhtl::String utf8;
    qvsstutf8::mbsToUtf8(text, utf8, status.get());
    if (status.code() < 0)
        return tarvexsdi::convertStatus(vi, status.get());
    return checked;
}

// Every write of this file goes through one of these, or names its attribute
// to ConfigureWrites::remember first: a refused configuration writes back
// what it wrote.
// The attribute on the channels of a list (VI_NULL: the session's attribute).
ViStatus setInt32(ViSession vi, ViConstString channelList, ViAttr attribute, ViInt32 value) {
    // Must come before the write: remember() reads the value that the write is about to replace.
    // In the other order the new value would be kept, and a refused configuration would bring back
    // the very value it was meant to undo.
    ConfigureWrites::remember(vi, channelList, attribute);
    return Ivi_SetAttributeViInt32(vi, channelList, attribute, 0, value);
}
ViStatus setInt64(ViSession vi, ViConstString channelList, ViAttr attribute, ViInt64 value) {
    ConfigureWrites::remember(vi, channelList, attribute);
    return Ivi_SetAttributeViInt64(vi, channelList, attribute, 0, value);
}
ViStatus setReal64(ViSession vi, ViConstString channelList, ViAttr attribute, ViReal64 value) {
    ConfigureWrites::remember(vi, channelList, attribute);
    return Ivi_SetAttributeViReal64(vi, channelList, attribute, 0, value);
}
ViStatus setBoolean(ViSession vi, ViConstString channelList, ViAttr attribute, ViBoolean value) {
    ConfigureWrites::remember(vi, channelList, attribute);
    return Ivi_SetAttributeViBoolean(vi, channelList, attribute, 0, value);
}
// The overloads without a channel list pass VI_NULL, which remember() turns into an empty channel
// name and the engine takes as the session's own attribute.
ViStatus setInt32(ViSession vi, ViAttr attribute, ViInt32 value) {
    return setInt32(vi, VI_NULL, attribute, value);
}
ViStatus setInt64(ViSession vi, ViAttr attribute, ViInt64 value) {
    return setInt64(vi, VI_NULL, attribute, value);
}
ViStatus setReal64(ViSession vi, ViAttr attribute, ViReal64 value) {
    return setReal64(vi, VI_NULL, attribute, value);
}
// Texts have no variant with a channel list here; a text written to the session through the
// object's own setter goes through written() instead.
ViStatus setString(ViSession vi, ViAttr attribute, ViConstString value) {
    ConfigureWrites::remember(vi, VI_NULL, attribute);
    return Ivi_SetAttributeViString(vi, VI_NULL, attribute, 0, value);
}
ViStatus setBoolean(ViSession vi, ViAttr attribute, ViBoolean value) {
    return setBoolean(vi, VI_NULL, attribute, value);
}
// The same for a write of another form (a channel list, the family's setters).
template <class Write>
ViStatus written(ViSession vi, ViConstString channelList, ViAttr attribute, Write&& write) {
    // The attribute and channel list given here must be the ones the callable writes. Nothing
    // checks this, and a mismatch would keep the wrong value for the way back.
    ConfigureWrites::remember(vi, channelList, attribute);
    return write();
}

// Whether TERMINAL is one of the items of the comma-separated LIST (blanks
// around an item do not count).
bool listsTerminal(std::string_view list, std::string_view terminal) {
    // Walks the list item by item and compares whole items, because a plain text search would find
    // "PFI1" inside "PFI10". For " A, B " and the terminal "B" the first item is trimmed to "A",
    // the second to "B", and the answer is true.
    while (true) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        const std::size_t first = item.find_first_not_of(' ');
        // An item that is empty or consists of blanks becomes the empty text, which also avoids
        // computing a length from npos. An empty terminal therefore matches an empty item, and an
        // empty list counts as one empty item.
        item = first == std::string_view::npos
                   ? std::string_view()
                   : item.substr(first, item.find_last_not_of(' ') - first + 1);
        if (item == terminal)
            return true;
        // Without a further comma the item just compared was the last one.
        if (comma == std::string_view::npos)
            return false;
        // Drops the item and its comma. After a trailing comma the list becomes empty, and the
        // loop looks at one more, empty item before it ends.
        list.remove_prefix(comma + 1);
    }
}

// Writes a value that follows from another setting without overruling the user. The write carries
// the flag that leaves the attribute unmarked, so the next configuration call sees it as not set
// by the user and may choose another default.
template <class T> ViStatus setDefault(ViSession vi, ViAttr attributeId, T value) noexcept {
    if (Ivi_AttributeWasSetByUser(vi, "", attributeId))
        return VI_SUCCESS;
    // A default is a write like any other: if a later step of the same configuration is refused,
    // the earlier value must come back too. A skipped default is not remembered, since nothing
    // changes.
    ConfigureWrites::remember(vi, VI_NULL, attributeId);
    // The engine has one setter for each width, chosen here by the size of T. The condition is
    // evaluated at compile time, so a 64-bit value is never passed to the 32-bit setter.
    if constexpr (sizeof(T) == sizeof(ViInt64))
        return Ivi_SetAttributeViInt64(vi, VI_NULL, attributeId, IVI_VAL_DONT_MARK_AS_SET_BY_USER,
                                       value);
    else
        return Ivi_SetAttributeViInt32(vi, VI_NULL, attributeId, IVI_VAL_DONT_MARK_AS_SET_BY_USER,
                                       value);
}

} // namespace

// The type of the value picks the overload and with it the engine's setter, so it must fit the
// attribute. That is why callers write out ViInt64{1} or ViInt32{1} instead of a bare 1.
ViStatus setDefaultIfNotSetByUser(ViSession vi, ViAttr attributeId, ViInt32 value) noexcept {
    return setDefault(vi, attributeId, value);
}

ViStatus setDefaultIfNotSetByUser(ViSession vi, ViAttr attributeId, ViInt64 value) noexcept {
    return setDefault(vi, attributeId, value);
}

// Adds one terminal to an attribute that holds a comma-separated list: it reads the list, leaves
// it alone if the terminal is already there, and otherwise writes it back with the terminal at the
// end. Exporting "B" to the list "A" writes "A,B"; exporting "B" again writes nothing.
ViStatus appendExportTerminal(ViSession vi, ViAttr attributeId, ViConstString terminal) noexcept {
    // Asking for no source empties the export: the word replaces the list and is not appended to
    // it, so the earlier list need not be read.
    if (equals(terminal, kNoSource))
        return setString(vi, attributeId, kNoSource);
    qvhtl::String current;
    const ViStatus read = getAttributeString(vi, VI_NULL, attributeId, 1, current,
                                             TarvexK47_GetAttributeWithOptionsViString);
    if (read < 0)
        return read;
    const std::string_view text(current.c_str(), current.size());
    const std::string_view added(terminal ? terminal : "");
    // Writing the same list again is avoided, and a repeated export does not let the list grow. A
    // warning from the read is still returned.
    if (listsTerminal(text, added))
        return read;
    ViStatus write;
    // An empty list is treated like "VAL_NO_SOURCE": a leading comma would
    // name an empty terminal.
    if (text == kNoSource || text.empty()) {
        write = setString(vi, attributeId, terminal);
    } else {
        // The function is noexcept, so running out of memory while the list is joined must be
        // turned into a status here. The 1 in the reserved size is the comma.
        std::string list;
        try {
            list.reserve(text.size() + 1 + added.size());
            list.append(text).append(",").append(added);
        } catch (const std::bad_alloc&) {
            return recordError(vi, kErrorOutOfMemory);
        }
        write = setString(vi, attributeId, list.c_str());
    }
    if (write < 0)
        return write;
    // Both calls have succeeded at this point; a warning of the read takes precedence over one of
    // the write.
    return read > 0 ? read : write;
}

// The attribute writes of a configuration function.

namespace {

// The active ConfigureWrites of this thread (its session's calls hold the
// session lock).
thread_local ConfigureWrites* gActiveWrites = nullptr;

// Reads a text of unknown length in two steps: a call with size 0 and no buffer answers the needed
// size, the second call fills a buffer of that size. Both statuses and sizes arrive in the same
// return value, so the sign has to be checked first. Allocation may throw; the caller catches.
ViStatus readText(ViSession vi, ViConstString channel, ViAttr id, std::string& text) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ViStatus size = Ivi_GetAttributeViString(vi, channel, id, 0, 0, VI_NULL);
        // A size of 0 is treated as an internal error, since even an empty text needs room for its
        // terminator.
        if (size <= 0)
            return size < 0 ? size : kErrorInternal;
        std::vector<ViChar> buffer(static_cast<std::size_t>(size));
        const ViStatus read = Ivi_GetAttributeViString(vi, channel, id, 0, size, buffer.data());
        if (read < 0)
            return read;
        // A positive answer is a size: the value grew between the two reads.
        if (read == VI_SUCCESS) {
            text.assign(buffer.data());
            return VI_SUCCESS;
        }
    }
    // The text outgrew its buffer three times in a row; the bound keeps a constantly changing
    // value from holding the loop forever.
    return kErrorInternal;
}

} // namespace

// Takes a copy of the session's error information, so that calls which may record errors of their
// own can be made in between and restore() can put the earlier state back. The copy must be made
// before the first such call.
KeptErrorInfo::KeptErrorInfo(ViSession vi) noexcept : m_vi(vi) {
    // If even the primary error cannot be read, the session is taken to have none, and restore()
    // without a note will clear whatever is recorded by then.
    if (Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &m_primary) < 0)
        m_primary = VI_SUCCESS;
    if (m_primary == VI_SUCCESS)
        return;
    // The results of this read and the next are not checked: a part that cannot be read stays
    // empty, and the primary error is restored all the same.
    Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_SECONDARY_ERROR, 0, &m_secondary);
    try {
        readText(vi, VI_NULL, IVI_ATTR_ERROR_ELABORATION, m_elaboration);
    } catch (...) {
        // Without memory for the text the two codes are still kept.
        m_elaboration.clear();
    }
}

void KeptErrorInfo::restore(const std::string& note) const noexcept {
    // No error was recorded when the copy was made, so restoring means removing whatever has been
    // recorded since. With a note there is something to say, and the information is set even
    // though the primary code is success.
    if (m_primary == VI_SUCCESS && note.empty()) {
        Ivi_ClearErrorInfo(m_vi);
        return;
    }
    // Only the joined text needs memory. If that fails, the error goes back with its original
    // elaboration and the note is lost, which matters less than losing the error.
    try {
        std::string text = m_elaboration;
        // A blank separates the note from an existing elaboration: "A" and the note "B" give "A
        // B", while an empty elaboration gives just "B".
        if (!note.empty())
            text += (text.empty() ? "" : " ") + note;
        // VI_TRUE overwrites whatever the calls in between have recorded. The reports of this
        // file's steps pass VI_FALSE instead.
        Ivi_SetErrorInfo(m_vi, VI_TRUE, m_primary, m_secondary, text.c_str());
    } catch (...) {
        Ivi_SetErrorInfo(m_vi, VI_TRUE, m_primary, m_secondary, m_elaboration.c_str());
    }
}

// Adds a sentence to the error already recorded for the session. Without one, or if it cannot be
// read, nothing happens: a note alone would make a successful session look as if something had
// been reported.
void appendToErrorElaboration(ViSession vi, const std::string& note) noexcept {
    ViStatus primary = VI_SUCCESS;
    if (Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &primary) < 0 ||
        primary == VI_SUCCESS)
        return;
    // The temporary object copies the error information and writes the same information back at
    // once, lengthened by the note.
    KeptErrorInfo(vi).restore(note);
}

namespace {

// The value the user asked for, by the attribute's type: as a configuration
// export reads it, before any coercion and without verifying the settings.
using KeptValue = std::variant<ViInt32, ViInt64, ViReal64, ViBoolean, std::string>;

// Finds the attribute's type and stores the value in the matching alternative of the variant. The
// value is assigned even when the read fails, so callers must look at the status before using it.
// The string case may throw for lack of memory.
ViStatus readValue(cTarvexBasicImpl& object, ViSession vi, ViConstString name, ViAttr id,
                   KeptValue& value) {
    constexpr ViInt32 kDesired = 1;
    ViInt32 type = 0;
    // The type comes from the engine and is not passed in, because remember() is given nothing but
    // an attribute number.
    if (const ViStatus typed = Ivi_GetAttributeType(vi, id, &type); typed < 0)
        return typed;
    switch (type) {
    case IVI_VAL_INT32: {
        ViInt32 v = 0;
        const ViStatus read = object.getAttributeWithOptionsViInt32(vi, name, id, kDesired, &v);
        value = v;
        return read;
    }
    case IVI_VAL_INT64: {
        ViInt64 v = 0;
        const ViStatus read = object.getAttributeWithOptionsViInt64(vi, name, id, kDesired, &v);
        value = v;
        return read;
    }
    case IVI_VAL_REAL64: {
        ViReal64 v = 0.0;
        const ViStatus read = object.getAttributeWithOptionsViReal64(vi, name, id, kDesired, &v);
        value = v;
        return read;
    }
    case IVI_VAL_BOOLEAN: {
        ViBoolean v = VI_FALSE;
        const ViStatus read = object.getAttributeWithOptionsViBoolean(vi, name, id, kDesired, &v);
        value = v;
        return read;
    }
    case IVI_VAL_STRING: {
        // Starts with a buffer that suits short texts and enlarges it when the read answers with a
        // size. With 256 characters and the answer 300, the buffer becomes 300 long and the text
        // is read again.
        std::vector<ViChar> buffer(256, '\0');
        for (int attempt = 0; attempt < 3; ++attempt) {
            const ViStatus read = object.getAttributeWithOptionsViString(
                vi, name, id, kDesired, static_cast<ViInt32>(buffer.size()), buffer.data());
            if (read < 0)
                return read;
            // A size answer lies above the buffer size and below the warnings.
            if (read > static_cast<ViStatus>(buffer.size()) && read < IVI_WARN_BASE) {
                buffer.assign(static_cast<std::size_t>(read), '\0');
                continue;
            }
            // The length is searched within the buffer alone, so a text that fills it without a
            // terminator does not lead to a read past its end. A positive status that is not a
            // size is a warning and is returned with the value.
            value = std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
            return read;
        }
        return kErrorInternal;
    }
    default:
        return IVI_ERROR_INVALID_TYPE;
    }
}

// The same for an attribute the user cannot read either (one only ever
// written, such as the sample clock's relative delay): its flag is lifted
// for the read.
ViStatus readDesired(cTarvexBasicImpl& object, ViSession vi, ViConstString name, ViAttr id,
                     KeptValue& value) {
    // The flags are needed twice: to see whether the read is forbidden, and to put back exactly
    // the same set afterwards.
    IviAttrFlags flags = 0;
    if (const ViStatus got = Ivi_GetAttributeFlags(vi, id, &flags); got < 0)
        return got;
    if (!(flags & IVI_VAL_NOT_READABLE))
        return readValue(object, vi, name, id, value);
    // Clears this one flag and keeps the others. From here on each way out must pass the line that
    // sets the flags back, which is why the read below sits in a try block.
    if (const ViStatus lifted = Ivi_SetAttributeFlags(vi, id, flags & ~IVI_VAL_NOT_READABLE);
        lifted < 0)
        return lifted;
    // Remains the answer if the read throws, so an exception counts as a failed read.
    ViStatus read = kErrorInternal;
    try {
        read = readValue(object, vi, name, id, value);
    } catch (...) {
    }
    const ViStatus restored = Ivi_SetAttributeFlags(vi, id, flags);
    // Flags that could not be put back are the more serious result, since the attribute would stay
    // readable, so that error outranks the status of the read.
    return restored < 0 ? restored : read;
}

// readDesired in one read that records nothing, where the session knows how:
// the device's desired value through the family's handler, or the engine's
// value of an attribute without read callback (whose type, flags and NAME, a
// name of the engine's table or null, were checked, so the engine has no
// cause to refuse). The long way for the others, which leaves the session's
// error information as it was.
template <class T>
ViStatus readKeptAs(ViSession vi, ViConstString name, const KeptAttributeRead& how,
                    AttributeHandlerInterface& handler, KeptValue& value) {
    // T must be one of the four numeric types, because the last branch takes whatever is left as a
    // boolean. Branches for other types are dropped at compile time, so the address of v always
    // has the type its getter expects.
    T v{};
    ViStatus read = VI_SUCCESS;
    if (how.from == KeptAttributeRead::From::handler) {
        read = handler.peekDesired(name, how.id, &v);
    } else if constexpr (std::is_same_v<T, ViInt32>) {
        read = Ivi_GetAttributeViInt32(vi, name, how.id, IVI_VAL_DIRECT_USER_CALL, &v);
    } else if constexpr (std::is_same_v<T, ViInt64>) {
        read = Ivi_GetAttributeViInt64(vi, name, how.id, IVI_VAL_DIRECT_USER_CALL, &v);
    } else if constexpr (std::is_same_v<T, ViReal64>) {
        read = Ivi_GetAttributeViReal64(vi, name, how.id, IVI_VAL_DIRECT_USER_CALL, &v);
    } else {
        read = Ivi_GetAttributeViBoolean(vi, name, how.id, IVI_VAL_DIRECT_USER_CALL, &v);
    }
    value = v;
    return read;
}

// Chooses between the short read and the long one and is used for both moments, when a value is
// kept and when it is compared later. Both must go the same way, or two readings of an unchanged
// attribute could differ and cause a needless write.
ViStatus readKept(cTarvexBasicImpl& object, ViSession vi, ViConstString name,
                  const KeptAttributeRead& how, KeptValue& value) {
    // May be null; the long way does without the handler.
    AttributeHandlerInterface* handler = object.knownAttributeHandler();
    if (how.from != KeptAttributeRead::From::other && handler) {
        switch (how.type) {
        case IVI_VAL_INT32: return readKeptAs<ViInt32>(vi, name, how, *handler, value);
        case IVI_VAL_INT64: return readKeptAs<ViInt64>(vi, name, how, *handler, value);
        case IVI_VAL_REAL64: return readKeptAs<ViReal64>(vi, name, how, *handler, value);
        case IVI_VAL_BOOLEAN: return readKeptAs<ViBoolean>(vi, name, how, *handler, value);
        // A type without a short read, such as a string, leaves the switch and takes the long way
        // below.
        default: break;
        }
    }
    const KeptErrorInfo errors(vi);
    // A refused name's or read's error information is put back: its texts go
    // unmade.
    const UnreadRefusals unread;
    // Stays the result if the read throws, so that the error information is put back then as well.
    ViStatus read = kErrorInternal;
    try {
        read = readDesired(object, vi, name, how.id, value);
    } catch (...) {
    }
    if (read < 0)
        errors.restore();
    return read;
}

// The family's read callback of an attribute type, as the engine holds it.
ViAddr familyReadCallback(ViInt32 type) noexcept {
    // Compared by keptAttributeRead with the callback the engine has installed. Strings answer
    // null, and a null answer there rules the short way out, so texts take the long read.
    switch (type) {
    case IVI_VAL_INT32: return reinterpret_cast<ViAddr>(tarvexsdi::readCallbackViInt32);
    case IVI_VAL_INT64: return reinterpret_cast<ViAddr>(tarvexsdi::readCallbackViInt64);
    case IVI_VAL_REAL64: return reinterpret_cast<ViAddr>(tarvexsdi::readCallbackViReal64);
    case IVI_VAL_BOOLEAN: return reinterpret_cast<ViAddr>(tarvexsdi::readCallbackViBoolean);
    default: return VI_NULL;
    }
}

// Order of keptAttributeReads for the binary searches. Insertion has to use the same comparison,
// or look-ups would miss entries that are present.
bool byId(const KeptAttributeRead& read, ViAttr id) noexcept {
    return read.id < id;
}

} // namespace

// Looks in the object's own table and makes no session call, so it cannot record an error. That is
// why remember() tries it first and copies the error information just when this answers false.
bool cTarvexBasicImpl::knownKeptAttributeRead(ViAttr id, KeptAttributeRead& read) const noexcept {
    const auto at = std::lower_bound(keptAttributeReads.begin(), keptAttributeReads.end(), id, byId);
    // The search gives the first entry that is not smaller, which need not be the one asked for:
    // with entries 10 and 20, a search for 15 ends at 20 and must answer false.
    if (at == keptAttributeReads.end() || at->id != id)
        return false;
    read = *at;
    return true;
}

// Finds out once for each attribute how its value can be read and stores the answer, sorted by
// number. It answers false if the engine refuses a question about the attribute; nothing is stored
// then, and the next use asks again. Refused questions may record errors, so the caller protects
// the error information around it.
bool cTarvexBasicImpl::keptAttributeRead(ViSession vi, ViAttr id,
                                         KeptAttributeRead& read) noexcept {
    if (knownKeptAttributeRead(id, read))
        return true;
    ViInt32 type = 0;
    IviAttrFlags flags = 0;
    ViConstString repCap = VI_NULL;
    if (Ivi_GetAttributeType(vi, id, &type) < 0 || Ivi_GetAttributeFlags(vi, id, &flags) < 0 ||
        Ivi_GetAttributeRepCapName(vi, id, &repCap) < 0)
        return false;
    // A null or empty capability name means that the attribute exists once for the session.
    const bool repeated = repCap && *repCap;
    // Starts with the long way and improves on it below. An attribute is session-wide, repeated by
    // channel, or repeated by some other capability; in the third case both of the last two
    // members are false and the long way stays.
    read = {id, type, KeptAttributeRead::From::other, !repeated,
            repeated && (flags & IVI_VAL_MULTI_CHANNEL) != 0};
    ViAddr callback = VI_NULL;
    const ViAddr family = familyReadCallback(type);
    // Another capability's names go through its parser, and a read callback
    // of another kind may refuse: the long way for those.
    if ((read.sessionWide || read.perChannel) && family &&
        Ivi_GetAttrCallback(vi, id, type, IVI_VAL_READ_CALLBACK, &callback) >= 0) {
        // The family's own callback means that the handler can answer. No callback at all means
        // that the engine holds the value, and the flags must then allow the user to read it,
        // since the engine would refuse otherwise. A callback of another kind leaves the long way.
        if (callback == family)
            read.from = KeptAttributeRead::From::handler;
        else if (!callback && !(flags & (IVI_VAL_NOT_READABLE | IVI_VAL_NOT_USER_READABLE)))
            read.from = KeptAttributeRead::From::engine;
    }
    // Inserted at its sorted place. Without memory the table stays as it was, and the answer is
    // still true because the result has already been filled in.
    try {
        keptAttributeReads.insert(
            std::lower_bound(keptAttributeReads.begin(), keptAttributeReads.end(), id, byId),
            read);
    } catch (...) {
        // Found again next time.
    }
    return true;
}

// Answers whether a name is literally one of the session's channel names. A false answer is never
// an error: the caller just sends the name through the longer read, so failures here cost time and
// not correctness.
bool cTarvexBasicImpl::isChannelName(ViSession vi, std::string_view name) noexcept {
    // The number of stored names also serves as the mark that the table has been filled. They are
    // gathered in a local list and moved over when complete, so a failure halfway leaves no
    // partial table behind.
    if (channelNames.size() != channelCount) {
        try {
            std::vector<std::string> names;
            // Channels are numbered from 1 in the engine's look-up.
            for (std::uint32_t i = 1; i <= channelCount; ++i) {
                ViConstString text = VI_NULL;
                if (Ivi_GetNthChannelString(vi, static_cast<ViInt32>(i), &text) < 0 || !text)
                    return false;
                names.emplace_back(text);
            }
            channelNames = std::move(names);
        } catch (...) {
            return false;
        }
    }
    // Exact comparison: a range or another spelling of a channel does not match and is left to the
    // channel parser.
    return std::find(channelNames.begin(), channelNames.end(), name) != channelNames.end();
}

// Opens a scope in which remember() keeps old values. It becomes the thread's active scope unless
// one for the same session is already open; in that case it joins, keeps nothing itself, and the
// outer scope gathers the writes and decides about them.
ConfigureWrites::ConfigureWrites(ViSession vi, cTarvexBasicImpl* object) noexcept
    : m_vi(vi), m_object(object) {
    m_joined = gActiveWrites && gActiveWrites->m_vi == vi;
    if (!m_joined) {
        // An active scope of another session is set aside and put back by the destructor. Scopes
        // must therefore end in the reverse order of their creation, as local variables do.
        m_previous = gActiveWrites;
        gActiveWrites = this;
        if (object) {
            // Borrows the object's spare list for its memory, so that repeated configuration calls
            // need not allocate each time. The lender is noted separately from m_object, because
            // remember() may fill in m_object later, when nothing has been borrowed.
            m_lender = object;
            m_kept.swap(object->spareConfigureWrites().m_kept);
        }
    }
}

ConfigureWrites::~ConfigureWrites() {
    // A joined scope never replaced the active one and must not touch it.
    if (!m_joined)
        gActiveWrites = m_previous;
    if (m_lender) {
        // Clearing destroys the entries but keeps the vector's capacity, which goes back to the
        // object for the next scope. Kept values are thus dropped at the end of the scope whether
        // or not finish() was called.
        m_kept.clear();
        m_kept.swap(m_lender->spareConfigureWrites().m_kept);
    }
}

// Called before each write. It keeps the present value and user mark of the attribute for each
// channel in the list, if a scope is open for this session. It returns no status: an attribute
// that cannot be kept does not stop the write, it is merely not brought back.
void ConfigureWrites::remember(ViSession vi, ViConstString channelList,
                               ViAttr attributeId) noexcept {
    // Every write of ours comes here first: the session is being changed.
    tarvexsdi::markSessionChange(vi);
    // Without a scope, or with one for another session, there is nobody to restore the value.
    // While finish() runs, writes made by callbacks must not be kept: finish() walks m_kept and
    // holds pointers into it, which a new entry could invalidate.
    ConfigureWrites* active = gActiveWrites;
    if (!active || active->m_vi != vi || active->m_finishing)
        return;
    // The look-ups of a session's first use of the attribute record their
    // refusals: the session's error information is put back after them. A
    // session without its object keeps nothing.
    KeptAttributeRead read{};
    if (!active->m_object || !active->m_object->knownKeptAttributeRead(attributeId, read)) {
        const KeptErrorInfo errors(vi);
        // A scope opened without an object looks it up here by the session and stores it, so later
        // calls find it at once.
        const bool found =
            (active->m_object ||
             (cTarvexBasicImpl::ofSession(vi, active->m_object) >= 0 && active->m_object)) &&
            active->m_object->keptAttributeRead(vi, attributeId, read);
        errors.restore();
        // The attribute could not be described, so there is no way to read it back; the write goes
        // ahead without protection.
        if (!found)
            return;
    }
    // A session-wide attribute takes any channel name: it is kept once.
    const std::string_view list =
        read.sessionWide ? std::string_view() : std::string_view(channelList ? channelList : "");
    // The names of a list one by one, as the family's setters write them.
    std::size_t at = 0;
    // Runs at least once, so an empty list gives one pass with the empty name, which stands for
    // the session. For "0, 1" (size 4) the passes take "0" up to the comma at 1, then " 1" trimmed
    // to "1" up to 4; the next start is 5 and the loop ends.
    do {
        // When no comma follows, the end of the list takes its place, so the length of the last
        // item is computed from a real position.
        const std::size_t comma = std::min(list.find(',', at), list.size());
        std::string_view name = list.substr(at, comma - at);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        active->keep(name, read);
        at = comma + 1;
    } while (at <= list.size());
}

// Adds one entry of attribute, channel, value and user mark, or none at all. Each failure on the
// way removes the new entry again, because finish() writes back whatever it finds and must not
// meet a half-filled one.
void ConfigureWrites::keep(std::string_view channel, const KeptAttributeRead& read) noexcept {
    const ViAttr attributeId = read.id;
    // The first entry for an attribute and channel wins. If a configuration writes the same
    // attribute twice, the value before the first write is the one to return to; keeping the
    // second would restore an intermediate state.
    for (const Kept& kept : m_kept)
        if (kept.read.id == attributeId && kept.channel == channel)
            return;
    // Without memory the attribute is not kept, as one that cannot be read.
    try {
        // Makes room for several entries at the first use, so a typical sequence of writes does
        // not enlarge the list step by step.
        if (m_kept.capacity() == 0)
            m_kept.reserve(8);
        m_kept.emplace_back();
    } catch (...) {
        return;
    }
    // The entry is filled in place. The reference holds as long as nothing is added to the list,
    // and remember() adds entries one after another.
    Kept& kept = m_kept.back();
    try {
        kept.channel.assign(channel);
    } catch (...) {
        m_kept.pop_back();
        return;
    }
    kept.read = read;
    // A name outside the channel table goes through the channel parser.
    if (kept.read.perChannel && !m_object->isChannelName(m_vi, kept.channel))
        kept.read.from = KeptAttributeRead::From::other;
    // An empty name is passed as null to the reads and setters, while the question for the user
    // mark gets the empty text, as setDefault passes it.
    const ViConstString name = kept.channel.empty() ? VI_NULL : kept.channel.c_str();
    ViStatus status = kErrorInternal;
    try {
        status = readKept(*m_object, m_vi, name, kept.read, kept.value);
    } catch (...) {
    }
    if (status < 0) {
        // Not kept: as one whose write would be refused alike.
        m_kept.pop_back();
        return;
    }
    // The mark is kept along with the value: defaults are written just to unmarked attributes, so
    // an attribute left marked after a refused call would no longer follow later configurations.
    kept.setByUser = Ivi_AttributeWasSetByUser(m_vi, kept.channel.c_str(), attributeId) != VI_FALSE;
}

// Sets the kept value with the setter for its type. The user mark is passed on through the flags,
// but a write can only add the mark; taking one away needs resetKept first.
ViStatus ConfigureWrites::writeBack(const Kept& kept) noexcept {
    const ViConstString name = kept.channel.empty() ? VI_NULL : kept.channel.c_str();
    const ViInt32 flags = kept.setByUser ? 0 : IVI_VAL_DONT_MARK_AS_SET_BY_USER;
    return std::visit(
        [&](const auto& value) -> ViStatus {
            using T = std::decay_t<decltype(value)>;
            // The choice has to be made at compile time: the lambda is instantiated for each
            // alternative of the variant, and a string would not compile as the argument of a
            // numeric setter.
            if constexpr (std::is_same_v<T, ViInt32>)
                return Ivi_SetAttributeViInt32(m_vi, name, kept.read.id, flags, value);
            else if constexpr (std::is_same_v<T, ViInt64>)
                return Ivi_SetAttributeViInt64(m_vi, name, kept.read.id, flags, value);
            else if constexpr (std::is_same_v<T, ViReal64>)
                return Ivi_SetAttributeViReal64(m_vi, name, kept.read.id, flags, value);
            else if constexpr (std::is_same_v<T, ViBoolean>)
                return Ivi_SetAttributeViBoolean(m_vi, name, kept.read.id, flags, value);
            else
                return Ivi_SetAttributeViString(m_vi, name, kept.read.id, flags, value.c_str());
        },
        kept.value);
}

// Takes the user mark off an attribute that had none before the refused call. The value afterwards
// is the default and not necessarily the kept one, so finish() compares it and writes the kept
// value if they differ.
ViStatus ConfigureWrites::resetKept(const Kept& kept) noexcept {
    const ViConstString name = kept.channel.empty() ? VI_NULL : kept.channel.c_str();
    // The attribute's own reset also reaches the device (its default written,
    // or the device's reset of it): the engine's reset alone would leave the
    // device at the refused call's value, and as set by the user.
    iAPIAttributeTypeless* attribute = nullptr;
    if (m_object && m_object->attributeObjectMap().lookup(kept.read.id, &attribute) >= 0 &&
        attribute && attribute->resetValue(name, 0) >= 0)
        return VI_SUCCESS;
    // Reached when the attribute has no object or its own reset fails; the status of this last
    // attempt is what finish() sees.
    return Ivi_ResetAttribute(m_vi, name, kept.read.id);
}

namespace {

// Whether the attribute holds the kept value still, bit for bit (-0.0 is no
// 0.0 here, a NaN is itself), read as it was kept; a read that fails answers
// no and leaves the error information as it was.
bool holds(cTarvexBasicImpl& object, ViSession vi, ViConstString name,
           const KeptAttributeRead& how, const KeptValue& kept) noexcept {
    try {
        KeptValue now;
        // A different alternative means a different type, which counts as not held. The check also
        // guarantees that std::get below finds its type and does not throw.
        if (readKept(object, vi, name, how, now) < 0 || now.index() != kept.index())
            return false;
        return std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                const T& other = std::get<T>(now);
                // Texts are compared by content and numbers by their bytes. A false answer costs
                // one more write at worst, whereas a wrong true would leave an attribute
                // unrestored.
                if constexpr (std::is_same_v<T, std::string>)
                    return value == other;
                else
                    return std::memcmp(&value, &other, sizeof(T)) == 0;
            },
            kept);
    } catch (...) {
        // An exception answers like a failed read: the caller then writes the value again.
        return false;
    }
}

} // namespace

// Ends a configuration. Success and warnings pass through and the writes stay. On an error the
// kept values and user marks are put back in up to three passes, and the original status is
// returned with its error information. A return path that skips this call leaves earlier writes in
// place.
ViStatus ConfigureWrites::finish(ViStatus result) noexcept {
    // A joined scope leaves the work to the outer one, which holds the entries and sees the error
    // when it is passed up.
    if (result >= 0 || m_joined || m_kept.empty())
        return result;
    m_finishing = true;
    // The refused call's error must survive the reads and writes that follow, each of which may
    // record one of its own.
    const KeptErrorInfo errors(m_vi);
    // Values go back one at a time, so a kept value could meet another that still belongs to the
    // refused call and be refused for it. Range checking is switched off meanwhile, without
    // marking that attribute as set by the user. If its state cannot be read it counts as off and
    // is left alone.
    ViBoolean rangeCheck = VI_FALSE;
    if (Ivi_GetAttributeViBoolean(m_vi, VI_NULL, IVI_ATTR_RANGE_CHECK, 0, &rangeCheck) < 0)
        rangeCheck = VI_FALSE;
    if (rangeCheck)
        Ivi_SetAttributeViBoolean(m_vi, VI_NULL, IVI_ATTR_RANGE_CHECK,
                                  IVI_VAL_DONT_MARK_AS_SET_BY_USER, VI_FALSE);
    // The last kept first. A value written back may write others through its
    // callback again (a level of all channels writes each channel's): a
    // further pass brings those back, until all hold.
    constexpr int kPasses = 3;
    // Holds pointers into m_kept, which stay valid because m_finishing keeps remember() from
    // adding entries.
    std::vector<std::pair<const Kept*, ViStatus>> failed;
    for (int pass = 0; pass < kPasses; ++pass) {
        // Just the failures of the last pass count. An attribute refused in the first pass and
        // accepted in the second, after others have been brought back, does not appear in the
        // note.
        failed.clear();
        bool wrote = false;
        for (auto kept = m_kept.rbegin(); kept != m_kept.rend(); ++kept) {
            const ViConstString name = kept->channel.empty() ? VI_NULL : kept->channel.c_str();
            const auto holdsKept = [&] {
                return holds(*m_object, m_vi, name, kept->read, kept->value);
            };
            // The mark is compared before the value, so the value is read just when the marks
            // agree. An attribute with the right value but the wrong mark still has to be treated.
            const bool marked =
                Ivi_AttributeWasSetByUser(m_vi, kept->channel.c_str(), kept->read.id) != VI_FALSE;
            // An attribute that holds what it held (the refused write itself,
            // mostly) is not written again: a write has effects of its own.
            if (marked == kept->setByUser && holdsKept())
                continue;
            // Set before the attempt and regardless of its outcome: a reset or write may have
            // changed other attributes, so another pass has to look at all of them again.
            wrote = true;
            ViStatus status = VI_SUCCESS;
            if (marked && !kept->setByUser) {
                // Only a reset takes the mark away.
                status = resetKept(*kept);
                // The mark is gone, and if the default happens to be the kept value the work is
                // done. Otherwise the value is written below with the flag that leaves it
                // unmarked.
                if (status >= 0 && holdsKept())
                    continue;
            }
            // After a failed reset the value is not written; the reset's error is noted for this
            // attribute instead.
            if (status >= 0)
                status = writeBack(*kept);
            if (status < 0)
                failed.emplace_back(&*kept, status);
        }
        // A pass that found each mark and value in place proves that the state is restored. Two
        // attributes that keep changing each other end after the third pass.
        if (!wrote)
            break;
    }
    // Done just when checking was on before, and again without a user mark, so the switch leaves
    // no trace.
    if (rangeCheck)
        Ivi_SetAttributeViBoolean(m_vi, VI_NULL, IVI_ATTR_RANGE_CHECK,
                                  IVI_VAL_DONT_MARK_AS_SET_BY_USER, VI_TRUE);
    std::string note;
    try {
        for (const auto& [kept, status] : failed) {
            // The introducing sentence is fetched with the first failure and serves for all of
            // them. Each failure then adds its attribute number, channel and status: number 1001
            // on channel 0 with status -1 adds 1001 of "0" (0xFFFFFFFF).
            if (note.empty()) {
                qvhtl::String text;
                getMessageTextStatus(m_vi, kMessageNotBroughtBack, text);
                note.assign(text.c_str(), text.size());
            }
            // Room for "0x", eight digits and the terminator, 11 characters in all.
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
            note.append(" ").append(std::to_string(kept->read.id));
            if (!kept->channel.empty())
                note.append(" of \"").append(kept->channel).append("\"");
            note.append(" (").append(code).append(")");
        }
    } catch (...) {
    }
    // Puts the refused call's error back, followed by the list of attributes that could not be
    // restored, if there are any.
    errors.restore(note);
    m_finishing = false;
    // The caller gets the reason of the refusal. A failed restoration shows in the elaboration
    // alone and does not change the status.
    return result;
}

// Vertical and channel.

ViStatus cTarvexBasicImpl::configureVertical(ViSession vi, ViConstString channelList,
                                             ViReal64 range, ViReal64 offset, ViInt32 coupling,
                                             ViReal64 probeAttenuation, ViBoolean enabled) {
    // Writes in the order enabled, probe attenuation, range, offset, coupling, which is not the
    // order of the arguments. The last number of each step is the argument's position in the call
    // (session 1, channel list 2, range 3), so the positions must follow the signature and not the
    // order of writing.
    Steps steps(vi, Steps::kDrop);
    // Goes through the object's own setter, which takes the whole channel list, and not through
    // setReal64. written() keeps the old values for each channel in the list first.
    const auto real = [&](ViAttr id, ViReal64 value) {
        return written(vi, channelList, id,
                       [&] { return setAttributeViReal64(vi, channelList, id, value); });
    };
    steps.step(written(vi, channelList, TARVEX_ATTR_CHANNEL_ENABLED,
                       [&] {
                           return setAttributeViBoolean(vi, channelList,
                                                        TARVEX_ATTR_CHANNEL_ENABLED, enabled);
                       }),
               kMessageChannelEnabled, 7) &&
        steps.step(real(TARVEX_ATTR_PROBE_ATTENUATION, probeAttenuation), kMessageProbeAttenuation,
                   6) &&
        steps.step(real(TARVEX_ATTR_VERTICAL_RANGE, range), kMessageVerticalRange, 3) &&
        steps.step(real(TARVEX_ATTR_VERTICAL_OFFSET, offset), kMessageVerticalOffset, 4) &&
        steps.step(written(vi, channelList, TARVEX_ATTR_VERTICAL_COUPLING,
                           [&] {
                               return setAttributeViInt32(vi, channelList,
                                                          TARVEX_ATTR_VERTICAL_COUPLING, coupling);
                           }),
                   kMessageVerticalCoupling, 5);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureChannel(ViSession vi, ViConstString channelList, ViReal64 range,
                                            ViReal64 offset, ViInt32 coupling,
                                            ViReal64 probeAttenuation, ViBoolean enabled) {
    return configureVertical(vi, channelList, range, offset, coupling, probeAttenuation, enabled);
}

ViStatus cTarvexBasicImpl::configureChanCharacteristics(ViSession vi, ViConstString channelList,
                                                        ViReal64 inputImpedance,
                                                        ViReal64 maxInputFrequency) {
    // Resolves the channel list to single names first and then writes both attributes for one
    // channel before going on to the next. For channels "0" and "1" that is impedance and
    // frequency of 0, then impedance and frequency of 1.
    tRepCapParser* parser = getChannelParser();
    if (!parser)
        return recordError(vi, kErrorInternal);
    const ViStatus parsed = parser->setList(channelList);
    if (parsed < 0)
        return parsed;
    std::vector<std::string> names;
    qverr::ScopedStatus record;
    parser->getNames(names, record.get());
    if (record.code() < 0)
        return record.code();
    // A list that names no channel writes nothing; the parser's status, possibly a warning, is the
    // answer.
    if (names.empty())
        return parsed;
    Steps steps(vi, Steps::kDrop);
    for (const std::string& name : names) {
        const auto real = [&](ViAttr id, ViReal64 value) {
            return setReal64(vi, name.c_str(), id, value);
        };
        // The first refusal ends the loop over the channels as well. Channels already written keep
        // their new values unless an open ConfigureWrites brings them back.
        if (!steps.step(real(TARVEX_ATTR_INPUT_IMPEDANCE, inputImpedance), kMessageInputImpedance,
                        3) ||
            !steps.step(real(TARVEX_ATTR_MAX_INPUT_FREQUENCY, maxInputFrequency),
                        kMessageMaxInputFrequency, 4))
            break;
    }
    return steps.result();
}

// Mode 1 asks for a finite number of samples, mode 0 for an endless acquisition. Besides the
// attributes named by the call, each mode proposes a trigger type and a fetch origin that suit it,
// and these give way to what the user has set.
ViStatus cTarvexBasicImpl::configureNumberOfSamples(ViSession vi, ViConstString channelList,
                                                    ViInt32 mode, ViInt32 count) {
    Steps steps(vi, Steps::kFirstWarning);
    if (mode == 1) {
        steps.step(setInt32(vi, channelList, TARVEX_ATTR_NUMBER_OF_SAMPLES, count)) &&
            steps.step(setBoolean(vi, channelList, TARVEX_ATTR_NUMBER_OF_SAMPLES_IS_FINITE,
                                  VI_TRUE)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_TRIGGER_TYPE, kTriggerImmediate)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_RELATIVE_TO,
                                                kFetchRelativeToPretrigger));
    } else if (mode == 0) {
        // The count is not used in this mode; the attribute keeps its former number and just the
        // finite flag is cleared.
        steps.step(setBoolean(vi, channelList, TARVEX_ATTR_NUMBER_OF_SAMPLES_IS_FINITE,
                              VI_FALSE)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_TRIGGER_TYPE, kTriggerSoftware)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_RELATIVE_TO,
                                                kFetchRelativeToReadPointer));
    } else {
        // An unknown mode is refused before anything is written.
        return steps.fail(kErrorInternal, kMessageBadMode);
    }
    return steps.result();
}

// Built like configureNumberOfSamples, with mode 1 for a finite and mode 0 for an endless number
// of records. The count is a 32-bit argument widened for a 64-bit attribute, and the typed
// literals pick the matching overload of the default setter.
ViStatus cTarvexBasicImpl::configureNumberOfRecords(ViSession vi, ViConstString channelList,
                                                    ViInt32 mode, ViInt32 count) {
    Steps steps(vi, Steps::kFirstWarning);
    if (mode == 1) {
        steps.step(setInt64(vi, channelList, TARVEX_ATTR_HORZ_NUM_RECORDS, count)) &&
            steps.step(setBoolean(vi, channelList, TARVEX_ATTR_NUMBER_OF_RECORDS_IS_FINITE,
                                  VI_TRUE)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_NUM_RECORDS, ViInt64{-1})) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_RECORD_MODE, ViInt32{0}));
    } else if (mode == 0) {
        // An endless acquisition must also be allowed more records than fit in memory, so both
        // flags are set before the fetch defaults are proposed.
        steps.step(setBoolean(vi, channelList, TARVEX_ATTR_NUMBER_OF_RECORDS_IS_FINITE,
                              VI_FALSE)) &&
            steps.step(setBoolean(vi, channelList, TARVEX_ATTR_ALLOW_MORE_RECORDS_THAN_MEMORY,
                                  VI_TRUE)) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_NUM_RECORDS, ViInt64{1})) &&
            steps.step(setDefaultIfNotSetByUser(vi, TARVEX_ATTR_FETCH_RECORD_MODE, ViInt32{1}));
    } else {
        return steps.fail(kErrorInternal, kMessageBadMode);
    }
    return steps.result();
}

// Horizontal timing, all session-wide.

ViStatus cTarvexBasicImpl::configureMultiHorizontalRate(ViSession vi, ViReal64 minSampleRate,
                                                        ViInt32 minNumPts, ViReal64 refPosition,
                                                        ViInt32 numRecords) {
    // The other horizontal operations end here: those with a time per record convert it to a rate,
    // and those without a record count pass 1. The lock's status is the first step, so nothing is
    // written if the lock fails. The minimum sample rate has no message, so its refusal adds no
    // elaboration of its own.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kDrop);
    steps.step(lock.status()) &&
        steps.step(setBoolean(vi, TARVEX_ATTR_USE_SPEC_INITIAL_X, VI_FALSE)) &&
        steps.step(setInt64(vi, TARVEX_ATTR_HORZ_MIN_NUM_PTS, minNumPts), kMessageMinNumPts, 3) &&
        steps.step(setReal64(vi, TARVEX_ATTR_MIN_SAMPLE_RATE, minSampleRate)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_HORZ_RECORD_REF_POSITION, refPosition),
                   kMessageRefPosition, 4) &&
        steps.step(setInt64(vi, TARVEX_ATTR_HORZ_NUM_RECORDS, numRecords), kMessageNumRecords, 5);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureHorizontalRate(ViSession vi, ViReal64 minSampleRate,
                                                   ViInt32 minNumPts, ViReal64 refPosition) {
    // A single-record call still writes the record count, so a count left by an earlier
    // multi-record call does not stay in force.
    return configureMultiHorizontalRate(vi, minSampleRate, minNumPts, refPosition, 1);
}

ViStatus cTarvexBasicImpl::configureMultiHorizontal(ViSession vi, ViReal64 timePerRecord,
                                                    ViInt32 minNumPts, ViReal64 refPosition,
                                                    ViInt32 numRecords) {
    // The rate is the number of points divided by the time: 1000 points in 0.001 s give 1,000,000
    // samples per second. The division is done in floating point, because the time is a ViReal64.
    // The other arguments keep their positions, so the positions reported by the called operation
    // are right for this call too.
    return configureMultiHorizontalRate(vi, minNumPts / timePerRecord, minNumPts, refPosition,
                                        numRecords);
}

ViStatus cTarvexBasicImpl::configureHorizontal(ViSession vi, ViReal64 timePerRecord,
                                               ViInt32 minNumPts, ViReal64 refPosition) {
    return configureMultiHorizontal(vi, timePerRecord, minNumPts, refPosition, 1);
}

ViStatus cTarvexBasicImpl::configureAcquisitionRecord(ViSession vi, ViReal64 timePerRecord,
                                                      ViInt32 minNumPts,
                                                      ViReal64 acquisitionStartTime) {
    // The reference position is set to 0.0 and the record count to 1 before the start time is
    // written. The called operation takes the lock once more and has already reported its own
    // refusals, so its step carries no message.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kDrop);
    steps.step(lock.status()) &&
        steps.step(
            configureMultiHorizontalRate(vi, minNumPts / timePerRecord, minNumPts, 0.0, 1)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_ACQUISITION_START_TIME, acquisitionStartTime),
                   kMessageAcquisitionStartTime, 4);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureHorizontalTiming(ViSession vi, ViReal64 minSampleRate,
                                                     ViInt32 minNumPts, ViReal64 refPosition,
                                                     ViInt32 numRecords,
                                                     ViBoolean enforceRealtime) {
    // The real-time setting is written before the timing values. A warning that comes back is from
    // the lock or from that setting, because the inner operation drops its own.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(written(vi, VI_NULL, TARVEX_ATTR_HORZ_ENFORCE_REALTIME,
                           [&] {
                               return setAttributeViBoolean(
                                   vi, VI_NULL, TARVEX_ATTR_HORZ_ENFORCE_REALTIME, enforceRealtime);
                           })) &&
        steps.step(
            configureMultiHorizontalRate(vi, minSampleRate, minNumPts, refPosition, numRecords));
    return steps.result();
}

ViStatus cTarvexBasicImpl::actualRecordLength(ViSession vi, ViInt32* recordLength) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()))
        return steps.result();
    // The missing output is refused before the attribute is read, with the argument's position.
    if (!recordLength)
        return steps.fail(IVI_ERROR_INVALID_PARAMETER, kMessageRecordLengthOutput, 2);
    // The record length is a 64-bit attribute; the export answers 32 bits.
    ViInt64 length = 0;
    if (!steps.recordedStep(
            Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEX_ATTR_HORZ_RECORD_LENGTH, 0, &length)))
        return steps.result();
    // The value is not cut down to 32 bits: 3,000,000,000 exceeds 2,147,483,647, so the call is
    // refused with an error and the caller's variable is left unwritten.
    if (length < std::numeric_limits<ViInt32>::min() ||
        length > std::numeric_limits<ViInt32>::max())
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    *recordLength = static_cast<ViInt32>(length);
    return steps.result();
}

ViStatus cTarvexBasicImpl::sampleRate(ViSession vi, ViReal64* sampleRate) {
    // Same pattern as actualRecordLength, but no conversion is needed, so the value is read
    // straight into the caller's variable.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()))
        return steps.result();
    if (!sampleRate)
        return steps.fail(IVI_ERROR_INVALID_PARAMETER, kMessageSampleRateOutput, 2);
    steps.recordedStep(
        Ivi_GetAttributeViReal64(vi, VI_NULL, TARVEX_ATTR_HORZ_SAMPLE_RATE, 0, sampleRate));
    return steps.result();
}

// Clocks and acquisition.

ViStatus cTarvexBasicImpl::configureClock(ViSession vi, ViConstString inputClockSource,
                                          ViConstString outputClockSource,
                                          ViConstString clockSyncPulseSource) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kDrop);
    // One table drives both loops below, which keeps the attribute, message and argument position
    // of each source together. Its order is the order of checking and of writing.
    const struct {
        ViAttr id;
        ViConstString value;
        std::int32_t message;
        ViInt32 position;
    } sources[] = {
        {TARVEX_ATTR_INPUT_CLOCK_SOURCE, inputClockSource, kMessageInputClockSource, 2},
        {TARVEX_ATTR_OUTPUT_CLOCK_SOURCE, outputClockSource, kMessageOutputClockSource, 3},
        {TARVEX_ATTR_CLOCK_SYNC_PULSE_SOURCE, clockSyncPulseSource, kMessageClockSyncPulseSource,
         4},
    };
    if (!steps.step(lock.status()))
        return steps.result();
    // A source the session refuses whatever its attribute is refused before
    // anything is written.
    for (const auto& source : sources)
        if (!steps.step(checkText(vi, source.id, source.value), source.message, source.position))
            return steps.result();
    // Second pass over the same table. A source may still be refused here for reasons of its own
    // attribute, and the sources before it have then been written.
    for (const auto& source : sources)
        if (!steps.step(setString(vi, source.id, source.value), source.message, source.position))
            break;
    return steps.result();
}

ViStatus cTarvexBasicImpl::adjustSampleClockRelativeDelay(ViSession vi, ViReal64 delay) {
    // Outside a Steps sequence, so a warning is both reported and returned. The message names no
    // argument position.
    const ViStatus status = setReal64(vi, TARVEX_ATTR_SAMP_CLK_RELATIVE_DELAY, delay);
    if (status != VI_SUCCESS)
        report(vi, status, kMessageSampClkRelativeDelay, 0);
    return status;
}

ViStatus cTarvexBasicImpl::configureAcquisition(ViSession vi, ViInt32 acquisitionType) {
    return configureAcquisitionType(vi, acquisitionType);
}

ViStatus cTarvexBasicImpl::configureAcquisitionType(ViSession vi, ViInt32 acquisitionType) {
    // A sequence of one step: the style turns a warning into success, and a refusal is reported
    // with position 2.
    Steps steps(vi, Steps::kDrop);
    steps.step(setInt32(vi, TARVEX_ATTR_ACQUISITION_TYPE, acquisitionType), kMessageAcquisitionType,
               2);
    return steps.result();
}

ViStatus cTarvexBasicImpl::sampleMode(ViSession vi, ViInt32* sampleMode) {
    // Takes no lock of its own and returns the status of the read as it is, warnings included.
    if (!sampleMode)
        return report(vi, IVI_ERROR_INVALID_PARAMETER, kMessageSampleModeOutput, 2);
    return Ivi_GetAttributeViInt32(vi, VI_NULL, TARVEX_ATTR_SAMPLE_MODE, 0, sampleMode);
}

ViStatus cTarvexBasicImpl::sendSWTrigger(ViSession vi) {
    // Errors and warnings alike are recorded, without an elaboration; VI_FALSE leaves error
    // information that is already there in place.
    const ViStatus status = sendSoftwareTriggerEdge(vi, kSoftwareTriggerSelector);
    if (status != VI_SUCCESS)
        Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

// Trigger source and type.

ViStatus cTarvexBasicImpl::configureTriggerSource(ViSession vi, ViConstString source,
                                                  ViInt32 triggerType, ViReal64 delay,
                                                  ViReal64 holdoff) {
    // Common first part of the composite trigger operations. Contradictory arguments are refused
    // first, then the source text is checked, and after that type, source, delay and holdoff are
    // written in this order. Holdoff 0.001 with delay 0.002 is refused, while 0.001 with 0 passes.
    Steps steps(vi, Steps::kDrop);
    if (triggerType == kTriggerDigital && equals(source, kImmediate))
        return steps.fail(kErrorDigitalTriggerImmediate, kMessageDigitalTriggerImmediate);
    // Holdoff and delay exclusive; either may be set alone. This, and a source
    // the session refuses whatever its attribute, is refused before anything
    // is written.
    if (holdoff > 0.0 && delay > 0.0)
        return recordError(vi, kErrorHoldoffAndDelay);
    // The text is checked ahead of the type, because otherwise a null source would be noticed
    // after the new type had been written. The check and the later write share a message and
    // position, so the caller sees the same report for either.
    if (!steps.step(checkText(vi, TARVEX_ATTR_TRIGGER_SOURCE, source), kMessageTriggerSource, 2) ||
        !steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_TYPE, triggerType), kMessageTriggerType, 3) ||
        !steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source), kMessageTriggerSource, 2))
        return steps.result();
    // Both are written even when they are 0, which removes a delay or holdoff left by an earlier
    // call.
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_DELAY_TIME, delay), kMessageTriggerDelay, 4) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_HOLDOFF, holdoff), kMessageTriggerHoldoff, 5);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureTrigger(ViSession vi, ViInt32 triggerType, ViReal64 holdoff) {
    // Sets a type without being given a source. For the immediate and the software type the source
    // follows from the type and is written too; for other types the source stays as it was.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()) ||
        !steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_TYPE, triggerType), kMessageTriggerType))
        return steps.result();
    const char* source = triggerType == kTriggerImmediate  ? kImmediate
                         : triggerType == kTriggerSoftware ? kSoftwareTrigger
                                                           : nullptr;
    // The source is no argument of this call, so a refusal is recorded without a message that
    // would blame one.
    if (source && !steps.recordedStep(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)))
        return steps.result();
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_HOLDOFF, holdoff), kMessageTriggerHoldoff);
    return steps.result();
}

// Trigger settings under the session lock.

ViStatus cTarvexBasicImpl::configureTriggerCoupling(ViSession vi, ViInt32 coupling) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureEdgeTrigger(ViSession vi, ViInt32 coupling, ViInt32 slope,
                                                ViReal64 level) {
    // Writes level, coupling and slope, but neither type nor source: configureTriggerEdge sets
    // those beforehand through configureTriggerSource.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling),
                   kMessageTriggerCouplingOfType) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_SLOPE, slope), kMessageTriggerSlope);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureHysteresisTrigger(ViSession vi, ViInt32 coupling, ViInt32 slope,
                                                      ViReal64 level, ViReal64 hysteresis) {
    // Order of writing: level, slope, hysteresis, coupling. As with the edge settings, the trigger
    // type is left to the caller.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_SLOPE, slope), kMessageTriggerSlope) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_HYSTERESIS, hysteresis),
                   kMessageTriggerHysteresis) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling),
                   kMessageTriggerCouplingOfType);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureDigitalTrigger(ViSession vi, ViInt32 slope) {
    // A digital trigger has a slope but no level or coupling, so this one attribute is the whole
    // sequence.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(lock.status()) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_SLOPE, slope), kMessageTriggerSlope);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureWindowTrigger(ViSession vi, ViInt32 coupling,
                                                  ViInt32 windowMode, ViReal64 lowLevel,
                                                  ViReal64 highLevel) {
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()))
        return steps.result();
    // Levels in the wrong order are refused before anything is written.
    if (lowLevel >= highLevel)
        return steps.fail(IVI_ERROR_INVALID_VALUE, kMessageWindowLevels);
    // Equal levels have been refused above as well, so low lies below high when the writes begin.
    // The low level is written first, and the attributes' own checks see it before the new high
    // level arrives.
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_WINDOW_LOW_LEVEL, lowLevel),
               kMessageWindowLowLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_WINDOW_HIGH_LEVEL, highLevel),
                   kMessageWindowHighLevel) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling),
                   kMessageTriggerCouplingOfType) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_WINDOW_MODE, windowMode), kMessageWindowMode);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureEdgeTriggerSource(ViSession vi, ViConstString source,
                                                      ViReal64 level, ViInt32 slope) {
    // Writes source, level and slope and then derives the trigger type from the source, by asking
    // the engine whether the text is one of the session's channels. With a channel the type is
    // edge, with VAL_IMMEDIATE immediate, with VAL_EXTERNAL it is left alone, and with another
    // terminal it is digital.
    SessionLock lock(vi);
    Steps steps(vi, Steps::kFirstWarning);
    if (!steps.step(lock.status()) ||
        !steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source), kMessageTriggerSource) ||
        !steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) ||
        !steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_SLOPE, slope), kMessageTriggerSlope))
        return steps.result();

    // The type follows from the source: a channel of the session is an edge
    // source, a terminal a digital one.
    const ViStatus coerced = Ivi_CoerceChannelName(vi, source, VI_NULL);
    // Each case below writes one or both of these; a status that is not written stays a success
    // and plays no part in the final choice.
    ViStatus type = VI_SUCCESS;
    ViStatus hysteresis = VI_SUCCESS;
    if (coerced >= 0) {
        type = setInt32(vi, TARVEX_ATTR_TRIGGER_TYPE, kTriggerEdge);
        // A refused type ends the call before the hysteresis is touched.
        if (type < 0)
            return type;
        hysteresis = setReal64(vi, TARVEX_ATTR_TRIGGER_HYSTERESIS, 0.0);
    } else if (coerced == IVI_ERROR_UNKNOWN_CHANNEL_NAME) {
        // An unknown channel name is an expected answer here and not a failure of the call, so the
        // error the look-up recorded is removed, both for the session and for the calls without a
        // session.
        Ivi_ClearErrorInfo(vi);
        Ivi_ClearErrorInfo(VI_NULL);
        // The external source sets the hysteresis to 0 as a channel does, but writes no type, so
        // the type set earlier stays in force.
        if (equals(source, kExternal))
            hysteresis = setReal64(vi, TARVEX_ATTR_TRIGGER_HYSTERESIS, 0.0);
        else
            type = setInt32(vi, TARVEX_ATTR_TRIGGER_TYPE,
                            equals(source, kImmediate) ? kTriggerImmediate : kTriggerDigital);
    } else {
        // Another refusal of the look-up says nothing about the kind of source, so it is an error
        // of the call. Source, level and slope have been written by then.
        return recordError(vi, coerced);
    }
    if (type < 0)
        return type;
    if (hysteresis < 0)
        return hysteresis;
    // With the errors dealt with above, the first warning counts in the order look-up, type,
    // hysteresis.
    if (coerced > 0)
        return coerced;
    return type != VI_SUCCESS ? type : hysteresis;
}

// Trigger settings without the lock: the composite operations' second parts
// and the source variants.

ViStatus cTarvexBasicImpl::configureVideoTriggerSettings(ViSession vi, ViBoolean enableDCRestore,
                                                         ViInt32 signalFormat, ViInt32 event,
                                                         ViInt32 lineNumber, ViInt32 polarity,
                                                         ViInt32 coupling) {
    // Takes no lock and writes neither source nor type; configureTriggerVideo runs it after
    // configureTriggerSource. The first refusal keeps the remaining video settings unwritten.
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setBoolean(vi, TARVEX_ATTR_ENABLE_DC_RESTORE, enableDCRestore), kMessageDcRestore) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_SIGNAL_FORMAT, signalFormat),
                   kMessageTvSignalFormat) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_EVENT, event), kMessageTvEvent) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_LINE_NUMBER, lineNumber),
                   kMessageTvLineNumber) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_POLARITY, polarity), kMessageTvPolarity) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureGlitchTriggerSettings(ViSession vi, ViInt32 polarity,
                                                          ViInt32 condition, ViInt32 coupling,
                                                          ViReal64 level, ViReal64 width) {
    // The level and the coupling carry messages, the three glitch attributes do not: a refusal of
    // those returns its status without an added elaboration.
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_GLITCH_WIDTH, width)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_GLITCH_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_GLITCH_CONDITION, condition)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureWidthTriggerSettings(ViSession vi, ViInt32 polarity,
                                                         ViInt32 condition, ViInt32 coupling,
                                                         ViReal64 level, ViReal64 lowThreshold,
                                                         ViReal64 highThreshold) {
    // The low threshold is written before the high one, and their order is not compared here,
    // unlike the levels of a window trigger.
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_WIDTH_LOW_THRESHOLD, lowThreshold)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_WIDTH_HIGH_THRESHOLD, highThreshold)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_WIDTH_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_WIDTH_CONDITION, condition)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureRuntTriggerSettings(ViSession vi, ViInt32 polarity,
                                                        ViInt32 coupling, ViReal64 lowThreshold,
                                                        ViReal64 highThreshold) {
    // A runt trigger works with two thresholds, so no trigger level is written.
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setReal64(vi, TARVEX_ATTR_RUNT_LOW_THRESHOLD, lowThreshold)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_RUNT_HIGH_THRESHOLD, highThreshold)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_RUNT_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TRIGGER_COUPLING, coupling), kMessageTriggerCoupling);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureTVTriggerSource(ViSession vi, ViConstString source,
                                                    ViInt32 signalFormat, ViInt32 event,
                                                    ViInt32 polarity) {
    // Source variant of the video settings. It leaves line number, coupling and DC restore
    // unchanged; the line number has an operation of its own.
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_SIGNAL_FORMAT, signalFormat),
                   kMessageTvSignalFormat) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_EVENT, event), kMessageTvEvent) &&
        steps.step(setInt32(vi, TARVEX_ATTR_TV_TRIGGER_POLARITY, polarity), kMessageTvPolarity);
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureTVTriggerLineNumber(ViSession vi, ViInt32 lineNumber) {
    // A single write without Steps, so a warning is reported and returned as it is.
    const ViStatus status = setInt32(vi, TARVEX_ATTR_TV_TRIGGER_LINE_NUMBER, lineNumber);
    if (status != VI_SUCCESS)
        report(vi, status, kMessageTvLineNumber, 0);
    return status;
}

ViStatus cTarvexBasicImpl::configureGlitchTriggerSource(ViSession vi, ViConstString source,
                                                        ViReal64 level, ViReal64 width,
                                                        ViInt32 polarity, ViInt32 condition) {
    // Writes the source together with the glitch settings, but neither the trigger type nor the
    // coupling, delay or holdoff; those keep their earlier values.
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_GLITCH_WIDTH, width)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_GLITCH_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_GLITCH_CONDITION, condition));
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureWidthTriggerSource(ViSession vi, ViConstString source,
                                                       ViReal64 level, ViReal64 lowThreshold,
                                                       ViReal64 highThreshold, ViInt32 polarity,
                                                       ViInt32 condition) {
    // Same shape as the glitch variant, with two thresholds in place of one width. The source
    // carries no message, so its refusal gets no elaboration here.
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_TRIGGER_LEVEL, level), kMessageTriggerLevel) &&
        steps.step(setReal64(vi, TARVEX_ATTR_WIDTH_LOW_THRESHOLD, lowThreshold)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_WIDTH_HIGH_THRESHOLD, highThreshold)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_WIDTH_POLARITY, polarity)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_WIDTH_CONDITION, condition));
    return steps.result();
}

ViStatus cTarvexBasicImpl::configureRuntTriggerSource(ViSession vi, ViConstString source,
                                                      ViReal64 lowThreshold, ViReal64 highThreshold,
                                                      ViInt32 polarity) {
    // Again without a trigger level, since the two thresholds define the runt.
    Steps steps(vi, Steps::kFirstWarning);
    steps.step(setString(vi, TARVEX_ATTR_TRIGGER_SOURCE, source)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_RUNT_LOW_THRESHOLD, lowThreshold)) &&
        steps.step(setReal64(vi, TARVEX_ATTR_RUNT_HIGH_THRESHOLD, highThreshold)) &&
        steps.step(setInt32(vi, TARVEX_ATTR_RUNT_POLARITY, polarity));
    return steps.result();
}

// Composite trigger operations: the source and type first (holdoff and delay
// change places), then the type's settings.

ViStatus cTarvexBasicImpl::configureTriggerEdge(ViSession vi, ViConstString source, ViReal64 level,
                                                ViInt32 slope, ViInt32 coupling, ViReal64 holdoff,
                                                ViReal64 delay) {
    // Holdoff and delay are both ViReal64, so the compiler would not notice if they were
    // exchanged: configureTriggerSource takes the delay first. The same holds for coupling, slope
    // and the other ViInt32 arguments of the second part, whose order differs from this signature.
    return chain(configureTriggerSource(vi, source, kTriggerEdge, delay, holdoff),
                 [&] { return configureEdgeTrigger(vi, coupling, slope, level); });
}

ViStatus cTarvexBasicImpl::configureTriggerHysteresis(ViSession vi, ViConstString source,
                                                      ViReal64 level, ViReal64 hysteresis,
                                                      ViInt32 slope, ViInt32 coupling,
                                                      ViReal64 holdoff, ViReal64 delay) {
    // The lambda captures the arguments by reference, which is sufficient because chain() calls it
    // before this function returns.
    return chain(configureTriggerSource(vi, source, kTriggerHysteresis, delay, holdoff), [&] {
        return configureHysteresisTrigger(vi, coupling, slope, level, hysteresis);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerWindow(ViSession vi, ViConstString source,
                                                  ViReal64 lowLevel, ViReal64 highLevel,
                                                  ViInt32 windowMode, ViInt32 coupling,
                                                  ViReal64 holdoff, ViReal64 delay) {
    // Levels in the wrong order are refused before the source is written.
    if (lowLevel >= highLevel)
        return report(vi, IVI_ERROR_INVALID_VALUE, kMessageWindowLevels, 0);
    // configureWindowTrigger compares the levels again, since it can also be called alone; by then
    // source and type would already have been written, which is why the comparison cannot be left
    // to it.
    return chain(configureTriggerSource(vi, source, kTriggerWindow, delay, holdoff), [&] {
        return configureWindowTrigger(vi, coupling, windowMode, lowLevel, highLevel);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerVideo(ViSession vi, ViConstString source,
                                                 ViBoolean enableDCRestore, ViInt32 signalFormat,
                                                 ViInt32 event, ViInt32 lineNumber,
                                                 ViInt32 polarity, ViInt32 coupling,
                                                 ViReal64 holdoff, ViReal64 delay) {
    // The settings part takes no lock itself, so the two parts are not held together by one taken
    // here.
    return chain(configureTriggerSource(vi, source, kTriggerVideo, delay, holdoff), [&] {
        return configureVideoTriggerSettings(vi, enableDCRestore, signalFormat, event, lineNumber,
                                             polarity, coupling);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerGlitch(ViSession vi, ViConstString source,
                                                  ViReal64 level, ViReal64 width, ViInt32 polarity,
                                                  ViInt32 condition, ViInt32 coupling,
                                                  ViReal64 holdoff, ViReal64 delay) {
    // The settings function expects polarity, condition and coupling before the level and width,
    // unlike this signature, so arguments have to be matched by name when either changes.
    return chain(configureTriggerSource(vi, source, kTriggerGlitch, delay, holdoff), [&] {
        return configureGlitchTriggerSettings(vi, polarity, condition, coupling, level, width);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerWidth(ViSession vi, ViConstString source, ViReal64 level,
                                                 ViReal64 lowThreshold, ViReal64 highThreshold,
                                                 ViInt32 polarity, ViInt32 condition,
                                                 ViInt32 coupling, ViReal64 holdoff,
                                                 ViReal64 delay) {
    // If the settings are refused, the source and type of the first part have already been
    // written; an open ConfigureWrites is what brings them back.
    return chain(configureTriggerSource(vi, source, kTriggerWidth, delay, holdoff), [&] {
        return configureWidthTriggerSettings(vi, polarity, condition, coupling, level, lowThreshold,
                                             highThreshold);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerRunt(ViSession vi, ViConstString source,
                                                ViReal64 lowThreshold, ViReal64 highThreshold,
                                                ViInt32 polarity, ViInt32 coupling,
                                                ViReal64 holdoff, ViReal64 delay) {
    // The thresholds move behind polarity and coupling in the settings function.
    return chain(configureTriggerSource(vi, source, kTriggerRunt, delay, holdoff), [&] {
        return configureRuntTriggerSettings(vi, polarity, coupling, lowThreshold, highThreshold);
    });
}

ViStatus cTarvexBasicImpl::configureTriggerSoftware(ViSession vi, ViReal64 holdoff,
                                                    ViReal64 delay) {
    // The type needs no settings of its own, so the first part is the whole operation. It still
    // refuses a holdoff and a delay that are both above 0.
    return configureTriggerSource(vi, kSoftwareTrigger, kTriggerSoftware, delay, holdoff);
}

ViStatus cTarvexBasicImpl::configureTriggerImmediate(ViSession vi) {
    // The zeros are written, so a delay or holdoff from an earlier trigger does not carry over.
    return configureTriggerSource(vi, kImmediate, kTriggerImmediate, 0.0, 0.0);
}

ViStatus cTarvexBasicImpl::configureTriggerDigital(ViSession vi, ViConstString source,
                                                   ViInt32 slope, ViReal64 holdoff,
                                                   ViReal64 delay) {
    // VAL_IMMEDIATE as the source is refused by the first part for this type, before anything is
    // written and before the slope is reached.
    return chain(configureTriggerSource(vi, source, kTriggerDigital, delay, holdoff),
                 [&] { return configureDigitalTrigger(vi, slope); });
}

// Signal export.

ViStatus cTarvexBasicImpl::exportSignal(ViSession vi, ViInt32 signal, ViConstString,
                                        ViConstString outputTerminal) {
    // Signals 1 to 15 export to terminal lists (14 is no signal).
    static constexpr ViAttr kTerminalLists[] = {
        TARVEX_ATTR_EXPORTED_REF_TRIGGER_OUTPUT_TERMINAL,
        TARVEX_ATTR_EXPORTED_START_TRIGGER_OUTPUT_TERMINAL,
        TARVEX_ATTR_END_OF_ACQUISITION_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_END_OF_RECORD_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_EXPORTED_ADVANCE_TRIGGER_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_ADVANCE_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_START_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_START_OR_ADVANCE_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_REF_ARM_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_READY_FOR_REF_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_ASYNC_REF_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_STARTED_EVENT_OUTPUT_TERMINAL,
        TARVEX_ATTR_5V_OUT_OUTPUT_TERMINAL,
        0,
        TARVEX_ATTR_TIMER_EVENT_OUTPUT_TERMINAL,
    };
    // Signal 0 asks for no export and succeeds without looking at the terminal.
    if (signal == 0)
        return VI_SUCCESS;
    // The table starts with signal 1, so signal 3 uses entry 2. Entry 13, for signal 14, is 0 and
    // fails the last test, so that signal falls through to the refusal at the end. The range is
    // tested first, which keeps the index within the table.
    if (signal >= 1 && signal <= 15 && kTerminalLists[signal - 1] != 0)
        return appendExportTerminal(vi, kTerminalLists[signal - 1], outputTerminal);
    // The two clock signals hold one terminal and not a list: the new text replaces the old one,
    // where the signals above append to theirs.
    const auto text = [&](ViAttr id) {
        return written(vi, VI_NULL, id,
                       [&] { return setAttributeViString(vi, VI_NULL, id, outputTerminal); });
    };
    if (signal == 100)
        return text(TARVEX_ATTR_OUTPUT_CLOCK_SOURCE);
    if (signal == 101)
        return text(TARVEX_ATTR_EXPORT_SAMP_CLK_OUTPUT_TERM);
    // Reached by negative numbers, by 14, by 16 to 99 and by numbers above 101. Nothing has been
    // written by then.
    return report(vi, IVI_ERROR_INVALID_VALUE, kMessageBadSignal, 0);
}

} // namespace tarvexcommon
