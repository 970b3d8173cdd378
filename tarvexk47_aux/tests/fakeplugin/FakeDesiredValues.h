/* A stand-in for the plug-in's typed desired-value exports and its reset of
 * every attribute the user set (prefix "FakeK47_"; no Addr function), steered
 * by the tests through one record. */
#ifndef QV_FAKE_DESIRED_VALUES_H
#define QV_FAKE_DESIRED_VALUES_H

#include "IviEngine.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FakeDesiredControl {
    ViStatus result;     /* returned by every value call */
    ViStatus sizeAnswer; /* returned by a string call with size 0 */
    double number;       /* written by the numeric calls, converted */
    const char* text;    /* copied by a string call with a buffer (null: empty);
                            one that does not fit answers the size it needs */
    int calls;
    ViSession lastVi;
    ViAttr lastId;
    ViInt32 lastOptions;
    ViInt32 lastBufferSize;
    char lastChannel[32];
    ViStatus resetResult; /* returned by the reset, which resets nothing when negative */
    int resets;
    void (*onReset)(ViSession vi); /* called by the reset first (may be null) */
} FakeDesiredControl;

__attribute__((visibility("default"))) extern FakeDesiredControl fakeDesired_control;

#ifdef __cplusplus
}
#endif

#endif
