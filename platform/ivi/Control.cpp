// Control interface of the IVI engine stand-in (include/ivi_standin.h).
#include "ivi_standin.h"

#include "CallLog.h"
#include "Engine.h"

using namespace ivistandin;

// Threads waiting for a session's lock fail with IVI_ERROR_INVALID_SESSION_HANDLE. Handle numbers
// run on, so an old handle never meets a later session.
extern "C" void ivi_standin_reset(void) {
    Engine::get().reset();
    resetLog();
}

// A negative code makes Call::run skip the body; a positive one replaces only a status that is not
// a failure. Injecting again for the same function replaces the earlier entry.
extern "C" void ivi_standin_inject(const char* function, ViStatus code, int32_t skip,
                                   int32_t times) {
    inject(function, code, skip, times);
}

extern "C" size_t ivi_standin_logSize(void) {
    return logSize();
}

extern "C" const char* ivi_standin_logLine(size_t index) {
    return logLine(index);
}

extern "C" void ivi_standin_clearLog(void) {
    clearLog();
}

// Injections still apply with the log off.
extern "C" void ivi_standin_setLogging(int on) {
    setLogging(on != 0);
}

extern "C" void ivi_standin_addLogicalName(const char* logicalName, const char* resourceName,
                                           const char* optionString) {
    Engine::get().addLogicalName(logicalName ? logicalName : "", resourceName ? resourceName : "",
                                 optionString ? optionString : "");
}

extern "C" int32_t ivi_standin_sessionCount(void) {
    return Engine::get().sessionCount();
}

// Gives -1 for an unknown handle and 0 for a free lock, after dropping a hold whose thread a fork
// left behind.
extern "C" int32_t ivi_standin_lockCount(ViSession vi) {
    auto session = Engine::get().find(vi);
    return session ? session->lock.count() : -1;
}

// A null hook ends the calls.
extern "C" void ivi_standin_setRecordWriteHook(void (*hook)(ViSession vi, void* context),
                                               void* context) {
    setRecordWriteHook(hook, context);
}
