/*
 * Answers attribute reads and resets from one shared record, fakeDesired_control, which a test
 * fills beforehand and inspects afterwards. Reads pass through note(), which records the
 * arguments, and then return the scripted number or text with the scripted status. Resets act on
 * the real state of the Ivi engine: one attribute directly, or a walk over all of them that can be
 * made to fail first.
 */
#include "FakeDesiredValues.h"

#include <string.h>

#define FAKE_EXPORT __attribute__((visibility("default")))

/* Built twice: as "FakeK47_" with the record, and under the plug-in's own
   name and prefix over that record. */
#ifndef FAKE_PREFIX
#define FAKE_PREFIX FakeK47_
/* Only the build without a given FAKE_PREFIX defines the record; the other build refers to this
   one, so both sets of functions share their state. */
FakeDesiredControl fakeDesired_control;
#endif
/* Two steps are needed because ## does not expand its operands: FAKE_NAME(ResetAttribute) gives
   FakeK47_ResetAttribute, while pasting directly would give FAKE_PREFIXResetAttribute. */
#define FAKE_JOIN2(a, b) a##b
#define FAKE_JOIN(a, b) FAKE_JOIN2(a, b)
#define FAKE_NAME(name) FAKE_JOIN(FAKE_PREFIX, name)

/* A null channel is recorded as "(null)" to tell it from "". The copy stops one byte short of the
   array, relying on the last byte still being zero from static storage. */
static void note(ViSession vi, ViConstString channel, ViAttr id, ViInt32 options) {
    fakeDesired_control.calls++;
    fakeDesired_control.lastVi = vi;
    fakeDesired_control.lastId = id;
    fakeDesired_control.lastOptions = options;
    strncpy(fakeDesired_control.lastChannel, channel ? channel : "(null)",
            sizeof fakeDesired_control.lastChannel - 1);
}

/* The value is written whatever the scripted result is, so a failing read still changes the
   caller's variable. */
#define FAKE_READ(Suffix, Type)                                                                    \
    FAKE_EXPORT ViStatus FAKE_NAME(GetAttributeWithOptions##Suffix)(                               \
        ViSession vi, ViConstString channel, ViAttr id, ViInt32 options, Type* value) {            \
        note(vi, channel, id, options);                                                            \
        *value = (Type)fakeDesired_control.number;                                                 \
        return fakeDesired_control.result;                                                         \
    }
FAKE_READ(ViInt32, ViInt32)
FAKE_READ(ViInt64, ViInt64)
FAKE_READ(ViReal64, ViReal64)
FAKE_READ(ViSession, ViSession)
FAKE_READ(ViBoolean, ViBoolean)

FAKE_EXPORT ViStatus FAKE_NAME(GetAttributeWithOptionsViString)(ViSession vi,
                                                                ViConstString channel, ViAttr id,
                                                                ViInt32 options,
                                                                ViInt32 bufferSize,
                                                                ViChar value[]) {
    note(vi, channel, id, options);
    fakeDesired_control.lastBufferSize = bufferSize;
    /* Size 0 is the question for the needed size: it is answered before value is touched, which
       also keeps bufferSize - 1 below from going negative. */
    if (bufferSize == 0)
        return fakeDesired_control.sizeAnswer;
    const char* text = fakeDesired_control.text ? fakeDesired_control.text : "";
    /* With "abcdef" and a size of 4, value becomes "abc" plus the terminator and the call returns
       7. A scripted result other than VI_SUCCESS takes precedence over that size. */
    strncpy(value, text, (size_t)bufferSize - 1);
    value[bufferSize - 1] = '\0';
    /* A buffer too small is answered as a driver does: with the size needed. */
    if (fakeDesired_control.result == VI_SUCCESS && strlen(text) >= (size_t)bufferSize)
        return (ViStatus)(strlen(text) + 1);
    return fakeDesired_control.result;
}

static void resetIfSet(ViSession vi, ViConstString channel, ViAttr id) {
    if (Ivi_AttributeWasSetByUser(vi, channel, id))
        Ivi_ResetAttribute(vi, channel, id);
}

/* One attribute of the engine back to its default, not set by the user. */
FAKE_EXPORT ViStatus FAKE_NAME(ResetAttribute)(ViSession vi, ViConstString channel, ViAttr id) {
    return Ivi_ResetAttribute(vi, channel, id);
}

/* Every attribute the user set in the engine, on every channel, back to its default. */
FAKE_EXPORT ViStatus FAKE_NAME(ResetAllAttributes)(ViSession vi) {
    /* The count and the callback come before the failure check, so both happen even when the reset
       is scripted to fail. A negative result then leaves the engine's attributes alone; a positive
       one is returned after the full walk. */
    fakeDesired_control.resets++;
    if (fakeDesired_control.onReset)
        fakeDesired_control.onReset(vi);
    if (fakeDesired_control.resetResult < 0)
        return fakeDesired_control.resetResult;
    ViInt32 count = 0;
    Ivi_GetNumAttributes(vi, &count);
    /* Attributes are numbered from 1, so the loop includes count itself. */
    for (ViInt32 index = 1; index <= count; ++index) {
        ViAttr id = 0;
        ViConstString repCap = VI_NULL;
        Ivi_GetNthAttribute(vi, index, &id);
        Ivi_GetAttributeRepCapName(vi, id, &repCap);
        /* An attribute without a repeated capability has a single value, addressed by the empty
           channel. */
        if (!repCap || !*repCap) {
            resetIfSet(vi, "", id);
            continue;
        }
        /* No count is asked for: names are fetched from 1 upwards until the engine gives a null or
           empty one. */
        for (ViInt32 n = 1;; ++n) {
            ViConstString name = VI_NULL;
            Ivi_GetNthRepCapName(vi, repCap, n, &name);
            if (!name || !*name)
                break;
            resetIfSet(vi, name, id);
        }
    }
    return fakeDesired_control.resetResult;
}
