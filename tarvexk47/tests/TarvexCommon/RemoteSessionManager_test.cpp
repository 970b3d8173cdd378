// Remote-session hooks over the main driver library stand-in: binding at
// construction, the per-call privilege check and the server allocation.
#include <dlfcn.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TarvexCommon/RemoteSessionManager.h"
#include "TarvexCommon/privateAttributes.h"
#include "helpers/StatusRecord.h"
#include "helpers/TestPaths.h"
#include "ivi/IviEngineFixture.h"
#include "tarvex_standin.h"

namespace tarvextest {
namespace {

using tarvexcommon::checkRemoteSessionPrivilege;
using tarvexcommon::TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR;
using tarvexcommon::tRemoteSessionManager;
using testing_status::member;

// The copy of libtarvex.so that the code under test loads by name.
class TarvexStandIn {
public:
    // The manager under test loads the library by the same name, and dlopen gives one shared copy
    // for repeated loads. Answers set here therefore reach the manager's calls, and its calls show
    // up in this log.
    TarvexStandIn() {
        m_handle = dlopen(tRemoteSessionManager::kLibraryName, RTLD_NOW | RTLD_GLOBAL);
        if (!m_handle)
            throw std::runtime_error(dlerror());
        bind(m_reset, "tarvex_standin_reset");
        bind(m_setResult, "tarvex_standin_setResult");
        bind(m_logSize, "tarvex_standin_logSize");
        bind(m_logLine, "tarvex_standin_logLine");
        // The reset needs all four functions bound, so it comes last. Tests compare the whole log,
        // so none may start with lines or answers left by an earlier one.
        m_reset();
    }
    ~TarvexStandIn() { dlclose(m_handle); }

    void setResult(const char* function, ViStatus code) { m_setResult(function, code); }
    // The lines are copied into strings, so a log taken earlier does not change when further calls
    // are recorded.
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        for (size_t i = 0; i < m_logSize(); ++i)
            lines.emplace_back(m_logLine(i));
        return lines;
    }

private:
    // The function type is deduced from the member passed in, so the cast follows the member's
    // declaration. A name the library lacks throws here with that name as its text, rather than
    // failing later as a call through null.
    template <class Fn> void bind(Fn& fn, const char* name) {
        fn = reinterpret_cast<Fn>(dlsym(m_handle, name));
        if (!fn)
            throw std::runtime_error(name);
    }
    void* m_handle = nullptr;
    tarvex_standin_reset_fn m_reset = nullptr;
    tarvex_standin_setResult_fn m_setResult = nullptr;
    tarvex_standin_logSize_fn m_logSize = nullptr;
    tarvex_standin_logLine_fn m_logLine = nullptr;
};

class RemoteSessionManager : public ivitest::IviEngineTest {
protected:
    void SetUp() override {
        IviEngineTest::SetUp();
        vi = open();
        v = std::to_string(vi);
        // stored() can put its pointer only into an attribute that exists. A session opened
        // without this step answers IVI_ERROR_INVALID_ATTRIBUTE to the privilege check.
        ASSERT_EQ(Ivi_AddAttributeViAddr(vi, TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR,
                                         "TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR", nullptr,
                                         IVI_VAL_HIDDEN, nullptr, nullptr),
                  VI_SUCCESS);
    }

    // A bound manager stored in the session, as initialisation leaves it.
    tRemoteSessionManager& stored() {
        // The fixture keeps ownership. The session gets the bare pointer, so the manager has to
        // outlive each check made on that session.
        manager = std::make_unique<tRemoteSessionManager>(vi, "PXI1Slot2", &status);
        EXPECT_EQ(status.s.code, VI_SUCCESS) << status.text();
        EXPECT_EQ(Ivi_SetAttributeViAddr(vi, VI_NULL, TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR,
                                         IVI_VAL_DONT_MARK_AS_SET_BY_USER, manager.get()),
                  VI_SUCCESS);
        return *manager;
    }

    TarvexStandIn standIn;
    ViSession vi = 0;
    std::string v;
    testing_status::Record status;
    std::unique_ptr<tRemoteSessionManager> manager;
};

TEST_F(RemoteSessionManager, AMissingLibraryFailsConstructionNamingThePath) {
    const std::string path = std::string(qvtest::platformLibDir()) + "/tarvex-absent/libtarvex.so";
    tRemoteSessionManager absent(vi, "PXI1Slot2", &status, path.c_str());
    EXPECT_EQ(status.s.code, -52005);
    EXPECT_EQ(member(status.s, "qvdynlib_debug", "path"), path);
    EXPECT_NE(member(status.s, "internal_error", "string").find("libtarvex.so"), std::string::npos)
        << status.text();
}

TEST_F(RemoteSessionManager, AMissingHookFailsConstructionNamingTheSymbol) {
    const std::string path =
        std::string(qvtest::platformLibDir()) + "/tarvex-missing-revokecontrol/libtarvex.so";
    tRemoteSessionManager partial(vi, "PXI1Slot2", &status, path.c_str());
    // A missing symbol gives the same code as a missing library, so the symbol member of the
    // status is what tells the two apart.
    EXPECT_EQ(status.s.code, -52005);
    EXPECT_EQ(member(status.s, "qvdynlib_debug", "qvdynlib_symbol"), "Tarvex_RevokeControl");
    EXPECT_NE(member(status.s, "internal_error", "string").find("Tarvex_RevokeControl"),
              std::string::npos)
        << status.text();
}

TEST_F(RemoteSessionManager, AnEarlierErrorSkipsTheBinding) {
    // The path leads to no library, so an attempted binding would answer -52005. The code staying
    // -52000 shows that none was attempted, and the unbound object still answers an allocation
    // with success.
    qverr_Status_setCode(&status.s, -52000);
    const std::string path = std::string(qvtest::platformLibDir()) + "/tarvex-absent/libtarvex.so";
    tRemoteSessionManager skipped(vi, "PXI1Slot2", &status, path.c_str());
    EXPECT_EQ(status.s.code, -52000);
    EXPECT_EQ(skipped.allocateServer(nullptr), VI_SUCCESS);
    EXPECT_TRUE(standIn.log().empty());
}

TEST_F(RemoteSessionManager, TheCheckOnANormalSessionCallsNothingInTheLibrary) {
    // Nothing allocates a server after this, so the check has no control to revoke and the release
    // has nothing to free.
    stored();
    EXPECT_EQ(checkRemoteSessionPrivilege(vi), VI_SUCCESS);
    EXPECT_EQ(manager->allocateServerIfEnabled(nullptr), VI_SUCCESS);
    EXPECT_EQ(manager->freeServerIfAllocated(), VI_SUCCESS);
    EXPECT_TRUE(standIn.log().empty());
}

TEST_F(RemoteSessionManager, TheCheckReturnsTheAttributeReadsStatus) {
    stored();
    // The value is positive as a signed 32-bit status, hence a warning. The check hands it on
    // unchanged, just as it does the negative error below.
    const ViStatus warning = 0x3FFA0042;
    ivi_standin_inject("Ivi_GetAttributeViAddr", warning, 0, 1);
    EXPECT_EQ(checkRemoteSessionPrivilege(vi), warning);
    ivi_standin_inject("Ivi_GetAttributeViAddr", IVI_ERROR_INVALID_SESSION_HANDLE, 0, 1);
    EXPECT_EQ(checkRemoteSessionPrivilege(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
    // A session without the hook object (never initialised through the plug-in).
    EXPECT_EQ(checkRemoteSessionPrivilege(open()), IVI_ERROR_INVALID_ATTRIBUTE);
    EXPECT_TRUE(standIn.log().empty());
}

TEST_F(RemoteSessionManager, WhileTheServerIsHeldTheCheckRevokesControl) {
    tRemoteSessionManager& hooks = stored();
    // The allocation is logged too, so the expected log starts with it and the check adds one
    // line, the revocation.
    ASSERT_EQ(hooks.allocateServer(nullptr), VI_SUCCESS);
    ASSERT_TRUE(hooks.holdsServer());
    EXPECT_EQ(checkRemoteSessionPrivilege(vi), VI_SUCCESS);
    EXPECT_EQ(standIn.log(),
              (std::vector<std::string>{"Tarvex_AllocateServer(\"PXI1Slot2\", " + v + ", null)",
                                        "Tarvex_RevokeControl(" + v + ", &0, 0)"}));

    // A warning of the read comes before the revocation's; its error wins.
    const ViStatus readWarning = 0x3FFA0042, revokeWarning = 0x3FFA0043;
    standIn.setResult("Tarvex_RevokeControl", revokeWarning);
    // The read succeeds here, so the revocation's 0x3FFA0043 comes through. This shows that the
    // warning does arrive when nothing precedes it, which the next case relies on.
    EXPECT_EQ(checkRemoteSessionPrivilege(vi), revokeWarning);
    ivi_standin_inject("Ivi_GetAttributeViAddr", readWarning, 0, 1);
    EXPECT_EQ(checkRemoteSessionPrivilege(vi), readWarning);
    standIn.setResult("Tarvex_RevokeControl", IVI_ERROR_INVALID_VALUE);
    ivi_standin_inject("Ivi_GetAttributeViAddr", readWarning, 0, 1);
    // Both steps report something: the read a warning, the revocation an error. The later error
    // outranks the earlier warning.
    EXPECT_EQ(checkRemoteSessionPrivilege(vi), IVI_ERROR_INVALID_VALUE);
}

TEST_F(RemoteSessionManager, TheServerIsHeldAfterAnAllocationThatDidNotFail) {
    struct Case {
        ViStatus answer;
        bool held;
    };
    // The two answers cover both sides of the sign: a negative one leaves the server unheld, while
    // a warning counts as an allocation.
    for (const Case c : {Case{IVI_ERROR_INVALID_VALUE, false}, Case{0x3FFA0042, true}}) {
        SCOPED_TRACE(c.answer);
        // A new manager for each case keeps the held state of one from showing in the next.
        tRemoteSessionManager hooks(vi, "PXI1Slot2", &status);
        standIn.setResult("Tarvex_AllocateServer", c.answer);
        EXPECT_EQ(hooks.allocateServer(nullptr), c.answer);
        EXPECT_EQ(hooks.holdsServer(), c.held);
        // The hook's answer also becomes the session's primary error code, even when it is a
        // warning.
        EXPECT_EQ(takeError(vi).primary, c.answer);
    }
}

TEST_F(RemoteSessionManager, FreeingReleasesTheServerOnlyWhenTheHookDidNotFail) {
    tRemoteSessionManager& hooks = stored();
    ASSERT_EQ(hooks.allocateServer(nullptr), VI_SUCCESS);
    standIn.setResult("Tarvex_FreeServer", IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(hooks.freeServerIfAllocated(), IVI_ERROR_INVALID_VALUE);
    // A failed release keeps the server marked as held, so the next call tries the hook again.
    EXPECT_TRUE(hooks.holdsServer());
    EXPECT_EQ(takeError(vi).primary, IVI_ERROR_INVALID_VALUE);

    standIn.setResult("Tarvex_FreeServer", VI_SUCCESS);
    EXPECT_EQ(hooks.freeServerIfAllocated(), VI_SUCCESS);
    EXPECT_FALSE(hooks.holdsServer());
    EXPECT_EQ(hooks.freeServerIfAllocated(), VI_SUCCESS);
    EXPECT_EQ(standIn.log().back(), "Tarvex_FreeServer(" + v + ")");
    // The three lines are the allocation, the failed release and the successful one. The last call
    // found nothing held and added no line.
    EXPECT_EQ(standIn.log().size(), 3u);
}

} // namespace
} // namespace tarvextest
