// Every main-driver function of the name table, as a weak definition: the
// functions the automatic setup calls run in the plug-in, the others log
// their call and answer "not supported". The hooks and the scripted answers
// in tarvex.cpp are strong and replace these.
#include "Forward.h"

#define TARVEX_STANDIN_STUB(result, name, params, args)                                            \
    extern "C" __attribute__((weak, visibility("default"))) result name params {                   \
        return tarvexstandin::forwardOrRefuse(#name, &name, TARVEX_STANDIN_EXPAND args);           \
    }
TARVEX_FUNCTIONS(TARVEX_STANDIN_STUB)
#undef TARVEX_STANDIN_STUB
