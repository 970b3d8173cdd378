#include <dlfcn.h>
#include <cstdio>
#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "tarvex_standin.h"
namespace tarvextest {
namespace {
class AutoSetupProbe : public DriverSessionTest {};
TEST_F(AutoSetupProbe, Explore) {
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Auto"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi), VI_SUCCESS);
    ViInt32 count = 0, pc = 0, poll = 0, mode = 0;
    TarvexK47_GetAttributeViInt32(vi, "", 1050203, &count);
    TarvexK47_GetAttributeViInt32(vi, "", 1100105, &pc);
    TarvexK47_GetAttributeViInt32(vi, "", 1150100, &poll);
    TarvexK47_GetAttributeViInt32(vi, "", 1250106, &mode);
    ViReal64 maxrt = 0, minrate = 0, imp = 0, defimp = 0, probe = 0;
    TarvexK47_GetAttributeViReal64(vi, "", 1150073, &maxrt);
    TarvexK47_GetAttributeViReal64(vi, "", 1150009, &minrate);
    TarvexK47_GetAttributeViReal64(vi, "0", 1250103, &imp);
    ViStatus s = TarvexK47_GetAttributeWithOptionsViReal64(vi, VI_NULL, 1250103, 2, &defimp);
    TarvexK47_GetAttributeViReal64(vi, "0", 1250004, &probe);
    char name[64] = {};
    ViStatus n = TarvexK47_GetChannelName(vi, 1, 0, name);
    TarvexK47_GetChannelName(vi, 2, 64, name);
    ViBoolean ris = 0;
    ViStatus rs = TarvexK47_GetAttributeViBoolean(vi, VI_NULL, 1150106, &ris);
    std::printf("count %d pc %x poll %d mode %d maxrt %g minrate %g imp %g defimp %g (%x) probe %g namesize %d name2 %s ris %d (%x)\n",
                count, pc, poll, mode, maxrt, minrate, imp, defimp, s, probe, n, name, ris, rs);
    std::printf("clock: %x\n", TarvexK47_ConfigureClock(vi, "VAL_NO_SOURCE", "VAL_NO_SOURCE", "VAL_NO_SOURCE"));
    void* h = dlopen("libtarvex.so", RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(h, nullptr);
    ViStatus r = TarvexK47_AutoSetup(vi);
    auto size = reinterpret_cast<tarvex_standin_logSize_fn>(dlsym(h, "tarvex_standin_logSize"));
    auto line = reinterpret_cast<tarvex_standin_logLine_fn>(dlsym(h, "tarvex_standin_logLine"));
    std::printf("autosetup %x lock %d log %zu\n", r, ivi_standin_lockCount(vi), size());
    for (size_t i = 0; i < size() && i < 400; ++i) std::printf("  %s\n", line(i));
    TarvexK47_close(vi);
}
}
}
