#include "FakeDesiredValues.h"

#include <string.h>

#define FAKE_EXPORT __attribute__((visibility("default")))

FakeDesiredControl fakeDesired_control;

static void note(ViSession vi, ViConstString channel, ViAttr id, ViInt32 options) {
    fakeDesired_control.calls++;
    fakeDesired_control.lastVi = vi;
    fakeDesired_control.lastId = id;
    fakeDesired_control.lastOptions = options;
    strncpy(fakeDesired_control.lastChannel, channel ? channel : "(null)",
            sizeof fakeDesired_control.lastChannel - 1);
}

#define FAKE_READ(Suffix, Type)                                                                    \
    FAKE_EXPORT ViStatus FakeK47_GetAttributeWithOptions##Suffix(                                  \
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

FAKE_EXPORT ViStatus FakeK47_GetAttributeWithOptionsViString(ViSession vi, ViConstString channel,
                                                             ViAttr id, ViInt32 options,
                                                             ViInt32 bufferSize, ViChar value[]) {
    note(vi, channel, id, options);
    fakeDesired_control.lastBufferSize = bufferSize;
    if (bufferSize == 0)
        return fakeDesired_control.sizeAnswer;
    strncpy(value, fakeDesired_control.text, (size_t)bufferSize - 1);
    value[bufferSize - 1] = '\0';
    return fakeDesired_control.result;
}
