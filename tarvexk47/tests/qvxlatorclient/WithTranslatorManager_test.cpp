// Translators from the translator manager (the stand-in libqvxlator.so.1).
// These tests need the stand-in on the library path: the CTest entry
// tarvexk47_manager_tests runs them; the plain run leaves them disabled.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TarvexSDI/ErrorConversion.h"
#include "common/PluginTest.h"
#include "qvxlator_standin.h"
#include "qvxlatorclient/KeptTranslators.h"
#include "qvxlatorclient/Session.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"

namespace {

using plugintest::Status;

class WithTranslatorManager : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // The plug-in's process has the device library loaded (the plug-in
        // links it); the stand-in serves its translator from that copy.
        device_ = dlopen("libqvk47api.so", RTLD_NOW | RTLD_LOCAL);
        // A failed ASSERT returns from SetUp; gtest then leaves out the test body but still runs
        // TearDown, so the handles may be null there.
        ASSERT_NE(device_, nullptr) << dlerror();
        // Held for the test, so the stand-in keeps its state while the
        // client loads and unloads it.
        manager_ = dlopen("libqvxlator.so.1", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(manager_, nullptr) << dlerror();
        // These pointers lead into the library behind manager_, so they are bound after it is
        // opened and may be called only until TearDown closes it.
        reset_ = bind<qvxlator_standin_reset_fn>("qvxlator_standin_reset");
        inject_ = bind<qvxlator_standin_inject_fn>("qvxlator_standin_inject");
        logSize_ = bind<qvxlator_standin_logSize_fn>("qvxlator_standin_logSize");
        logLine_ = bind<qvxlator_standin_logLine_fn>("qvxlator_standin_logLine");
        liveSessions_ = bind<qvxlator_standin_liveSessions_fn>("qvxlator_standin_liveSessions");
        liveTranslators_ =
            bind<qvxlator_standin_liveTranslators_fn>("qvxlator_standin_liveTranslators");
        // The stand-in's reset forgets the sessions the client keeps: they go first.
        qvxlator::releaseKeptTranslators();
        reset_();
    }
    void TearDown() override {
        if (manager_ != nullptr) {
            // Kept translators go back while the manager still knows their sessions; the reset
            // comes next, and the handle is closed last because reset_ is code inside that
            // library.
            qvxlator::releaseKeptTranslators();
            reset_();
            dlclose(manager_);
        }
        if (device_ != nullptr) {
            dlclose(device_);
        }
        PluginTest::TearDown();
    }

    // Fn must be a function pointer type. The check is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    template <class Fn> Fn bind(const char* name) {
        auto fn = reinterpret_cast<Fn>(dlsym(manager_, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    // Copies each line into a string, so a result taken earlier stays comparable after further
    // calls are logged.
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        for (size_t i = 0; i < logSize_(); ++i) {
            lines.emplace_back(logLine_(i));
        }
        return lines;
    }

    void* device_ = nullptr;
    void* manager_ = nullptr;
    qvxlator_standin_reset_fn reset_ = nullptr;
    qvxlator_standin_inject_fn inject_ = nullptr;
    qvxlator_standin_logSize_fn logSize_ = nullptr;
    qvxlator_standin_logLine_fn logLine_ = nullptr;
    qvxlator_standin_liveSessions_fn liveSessions_ = nullptr;
    qvxlator_standin_liveTranslators_fn liveTranslators_ = nullptr;
};

// A device error naming the device library's translator.
void managerRaiseDeviceError(Status& record, int32_t code) {
    // ASSERT needs a void function, hence the record passed by reference; a failure ends this
    // helper, not the test that called it.
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), code, QVERR_SITE(code), nullptr));
    ASSERT_TRUE(qvxlator_attachTranslatorName("mxlator_qvK47API", record.get())
                    .addUsageString("kUsageTypeChannelName", "0")
                    .isActive());
}

} // namespace

// The thread keeps the manager's session and translator for its next texts;
// another thread makes its own, released when it ends.
TEST_F(WithTranslatorManager, DISABLED_DevicePayloadIsRenderedByTheDeviceLibrarysTranslator) {
    Status record;
    managerRaiseDeviceError(record, -1);
    // Each call has its own status and output string, so what the calls can share is just the
    // record and whatever the client keeps for the thread.
    const auto translate = [&record] {
        Status status;
        qvhtl::String out;
        // Korean: the device library has a Korean term table, the plug-in none.
        qvmxlate_translateStatus(record.get(), 4, qvmxlate_kDynamicItems, out, status.get());
        EXPECT_EQ(status.code(), 0) << status.json();
        return plugintest::text(out);
    };
    EXPECT_EQ(translate(), "채널 이름: 0");
    // The second translation must add nothing to the log: one session and one translator serve
    // both.
    EXPECT_EQ(translate(), "채널 이름: 0");
    const std::vector<std::string> kept = {
        "qvxlatormgr_createSession()",
        "qvxlatormgr_createXlator(m1, \"mxlator_qvK47API\", 0)",
    };
    EXPECT_EQ(log(), kept);
    EXPECT_EQ(liveSessions_(), 1);
    EXPECT_EQ(liveTranslators_(), 1);

    // The join puts the thread's exit, and with it the release of what it kept, before the log is
    // read. It also means the two threads never use the record at the same time.
    std::thread([&] { EXPECT_EQ(translate(), "채널 이름: 0"); }).join();
    std::vector<std::string> expected = kept;
    for (const char* line : {"qvxlatormgr_createSession()",
                             "qvxlatormgr_createXlator(m2, \"mxlator_qvK47API\", 0)",
                             "qvxlatormgr_destroyXlator(m2, t2)", "qvxlatormgr_destroySession(m2)"})
        expected.emplace_back(line);
    EXPECT_EQ(log(), expected);
    // The thread's m2 and t2 are gone, so the one session and one translator still counted are
    // those this thread made first.
    EXPECT_EQ(liveSessions_(), 1);
    EXPECT_EQ(liveTranslators_(), 1);

    qvxlator::releaseKeptTranslators();
    EXPECT_EQ(liveSessions_(), 0);
    EXPECT_EQ(liveTranslators_(), 0);
}

TEST_F(WithTranslatorManager, DISABLED_ConvertedDeviceErrorExplainsTheNestedDeviceError) {
    const ViSession vi = openSession(0, "PXI1Slot2");
    Status record;
    managerRaiseDeviceError(record, -1);
    // The session gets the plug-in's own code in place of -1, while the device error's text must
    // survive as a nested part of the elaboration.
    EXPECT_EQ(tarvexsdi::convertStatus(vi, record.get()), static_cast<ViStatus>(0xBFFA4001));
    const std::string elaboration = errorInfo(vi).elaboration;
    const std::string devicePart = "Device: PXI1Slot2\n";
    EXPECT_EQ(elaboration.substr(0, devicePart.size()), devicePart) << elaboration;
    // The line feed and three spaces show that the channel line stands indented below another
    // line, not at the outer level.
    EXPECT_NE(elaboration.find("\n   Channel Name: 0"), std::string::npos) << elaboration;
}

TEST_F(WithTranslatorManager, DISABLED_FailedManagerSessionIsRememberedForTheTranslation) {
    // Makes the first session creation fail with -52003; the later creation for the second client
    // session is to succeed.
    inject_("qvxlatormgr_createSession", -52003, 0, 1);
    Status first;
    Status second;
    qvxlator::Session session;
    EXPECT_EQ(session.findTranslator("mxlator_qvK47API", first.get()), nullptr);
    // Two lookups but one logged creation: the second -52003 comes from what the client session
    // remembers, not from a new attempt.
    EXPECT_EQ(session.findTranslator("mxlator_qvK47API", second.get()), nullptr);
    EXPECT_EQ(first.code(), -52003);
    EXPECT_EQ(second.code(), -52003) << "the failure of the first load is reported again";
    EXPECT_EQ(log(), (std::vector<std::string>{"qvxlatormgr_createSession()"}));

    Status fresh;
    // The remembered failure belongs to one client session, so a new one asks the manager again
    // and gets its translator.
    qvxlator::Session next;
    EXPECT_NE(next.findTranslator("mxlator_qvK47API", fresh.get()), nullptr) << fresh.json();
}

TEST_F(WithTranslatorManager, DISABLED_UnknownNameAndFailedCreationAreReported) {
    Status unknown;
    qvxlator::Session session;
    EXPECT_EQ(session.findTranslator("mxlator_Nobody", unknown.get()), nullptr);
    EXPECT_EQ(unknown.code(), -52006);

    // Unlike a failed manager session, a failed translator creation is not remembered: the same
    // client session gets -52000 once and a translator on its next try.
    inject_("qvxlatormgr_createXlator", -52000, 0, 1);
    Status failed;
    EXPECT_EQ(session.findTranslator("mxlator_qvK47API", failed.get()), nullptr);
    EXPECT_EQ(failed.code(), -52000);
    Status again;
    EXPECT_NE(session.findTranslator("mxlator_qvK47API", again.get()), nullptr) << again.json();
    EXPECT_EQ(liveSessions_(), 1) << "one manager session for the whole client session";
}
