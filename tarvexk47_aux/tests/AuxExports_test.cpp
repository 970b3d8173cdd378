// The exported functions over the stand-in engine: the import/export session
// of a vi from initialisation to close, and the frame every operation runs in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "TarvexK47_aux.h"
#include "fakeplugin/FakeDesiredValues.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/PayloadJson.h"
#include "helpers/ScopedLocale.h"
#include "helpers/TestPaths.h"
#include "impexp/importexport/ExportFrame.h"
#include "impexp/importexport/ImportExportSession.h"
#include "impexp/importexport/JSONAttributeContainer.h"
#include "impexp/importexport/SessionChanges.h"
#include "ivi_standin.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"
#include "support/installPaths.h"

namespace {

using impexp_auxTemplate::findSession;
using impexp_auxTemplate::ImportExportSession;

constexpr ViAttr kLanguageAttribute = 1199999;
constexpr ViAttr kProductCodeAttribute = 1100105;
constexpr ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190);

// The translators read the texts the build writes for the plug-in's tests.
const bool gExportsTextsDirSet = [] {
    qverr_Status status;
    qverr_Status_init(&status);
    const std::string dir = std::string(qvtest::binaryDir()) + "/tarvexk47/share";
    qvsysq_getPathRegistry(&status)->add(qvsysq::kShared32DirKey, dir.c_str(), &status);
    const bool ok = status.code >= 0;
    qverr_Status_release(&status);
    return ok;
}();

struct ErrorInformation {
    ViStatus primary = 0;
    std::string elaboration;
};

// Reads and clears the error information of a session (0: the process).
ErrorInformation takeErrorInformation(ViSession vi) {
    ErrorInformation info;
    ViChar text[256] = {};
    EXPECT_EQ(Ivi_GetErrorInfo(vi, &info.primary, VI_NULL, text), VI_SUCCESS);
    info.elaboration = text;
    return info;
}

class AuxExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gExportsTextsDirSet);
        ivi_standin_reset();
        vi = openSession("SimK47", 0);
    }
    void TearDown() override {
        TarvexK47_aux_Close(vi);
        ivi_standin_reset();
    }

    // A session as the plug-in leaves it for the auxiliary library.
    static ViSession openSession(const char* resource, ViInt32 language) {
        ViSession session = 0;
        EXPECT_EQ(Ivi_SpecificDriverNew("Tarvex", "Simulate=1,RangeCheck=1,Cache=0", &session),
                  VI_SUCCESS);
        EXPECT_EQ(Ivi_AddAttributeViInt32(session, kLanguageAttribute, "SECM_ATTR_LANGUAGE",
                                          language, IVI_VAL_HIDDEN, VI_NULL, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        EXPECT_EQ(Ivi_AddAttributeViInt32(session, kProductCodeAttribute,
                                          "TARVEX_ATTR_PRODUCT_CODE", 0x7A31, IVI_VAL_HIDDEN,
                                          VI_NULL, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        EXPECT_EQ(Ivi_SetAttributeViString(session, "", IVI_ATTR_RESOURCE_DESCRIPTOR, 0, resource),
                  VI_SUCCESS);
        return session;
    }

    static const ImportExportSession& importExportSession(ViSession session) {
        static std::shared_ptr<impexp_auxTemplate::ImportExportSessionBase> held;
        held = findSession(session);
        return dynamic_cast<const ImportExportSession&>(*held);
    }

    ViSession vi = 0;
};

TEST_F(AuxExports, InitializeRecordsTheIdentityOfTheSession) {
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    const auto& session = importExportSession(vi);
    const auto& header = session.header();
    EXPECT_EQ(header.resourceName, "SimK47");
    EXPECT_EQ(header.channels, "");
    EXPECT_EQ(header.optionString, "Simulate=1,RangeCheck=1,Cache=0,DriverSetup=");
    ASSERT_EQ(header.devices.size(), 1u);
    EXPECT_EQ(header.devices[0].alias, "SimK47");
    EXPECT_EQ(header.devices[0].modelNumber, 0x7A31);
    EXPECT_EQ(header.formatVersion, 1);
    EXPECT_EQ(header.oldestCompatibleFormatVersion, 1);
    EXPECT_EQ(session.getLanguage(), 0);
    EXPECT_EQ(session.getIviWrapper()->getSession(), vi);
    EXPECT_EQ(takeErrorInformation(0).primary, VI_SUCCESS);
}

TEST_F(AuxExports, SessionLanguageOutsideTheSixIsEnglish) {
    for (const auto& [stored, expected] : {std::pair{2, 2}, {5, 5}, {6, 0}, {-1, 0}}) {
        const ViSession session = openSession("SimK47", stored);
        ASSERT_EQ(TarvexK47_aux_Initialize(session), VI_SUCCESS);
        EXPECT_EQ(importExportSession(session).getLanguage(), expected) << stored;
        EXPECT_EQ(TarvexK47_aux_Close(session), VI_SUCCESS);
    }
}

TEST_F(AuxExports, MultibyteResourceNameBecomesUtf8) {
    // "Gerät-1" in UTF-8, the multibyte encoding of C.UTF-8.
    const char* resource = "Ger\xC3\xA4t-1";
    const ViSession session = openSession(resource, 0);
    {
        const testing_env::ScopedCharacterLocale utf8("C.UTF-8");
        ASSERT_EQ(TarvexK47_aux_Initialize(session), VI_SUCCESS);
        EXPECT_EQ(importExportSession(session).header().resourceName, resource);
        EXPECT_EQ(TarvexK47_aux_Close(session), VI_SUCCESS);
    }
    // Not multibyte text of the C locale: initialisation fails, for session 0.
    const testing_env::ScopedCharacterLocale plain("C");
    EXPECT_EQ(TarvexK47_aux_Initialize(session), -52027);
    EXPECT_EQ(takeErrorInformation(0).primary, -52027);
    EXPECT_EQ(TarvexK47_aux_SaveAttributes(session), kInvalidSession);
}

TEST_F(AuxExports, SecondInitializeKeepsTheFirstSession) {
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    const std::shared_ptr<impexp_auxTemplate::ImportExportSessionBase> first = findSession(vi);
    EXPECT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    EXPECT_EQ(findSession(vi), first);
}

TEST_F(AuxExports, CloseOfAnUnknownSessionIsRecordedForSessionZero) {
    EXPECT_EQ(TarvexK47_aux_Close(vi), kInvalidSession);
    EXPECT_EQ(takeErrorInformation(0).primary, kInvalidSession);
    EXPECT_EQ(takeErrorInformation(vi).primary, VI_SUCCESS);
}

TEST_F(AuxExports, OperationRunningDuringCloseFinishesOnItsSession) {
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    const std::weak_ptr<impexp_auxTemplate::ImportExportSessionBase> watch = findSession(vi);
    std::promise<void> entered;
    std::promise<void> closed;
    ViSession seen = 0;
    ViStatus result = -1;
    std::thread operation([&] {
        result = impexp_auxTemplate::runOnSession(
            vi, [&](impexp_auxTemplate::ImportExportSessionBase& session) -> ViStatus {
                entered.set_value();
                closed.get_future().wait();
                seen = session.getIviWrapper()->getSession();
                return VI_SUCCESS;
            });
    });
    entered.get_future().wait();
    // Close takes no engine lock: it does not wait for the operation.
    EXPECT_EQ(TarvexK47_aux_Close(vi), VI_SUCCESS);
    const auto [code, json] = testing_payload::catchStatus([&] { (void)findSession(vi); });
    EXPECT_EQ(code, kInvalidSession);
    EXPECT_FALSE(watch.expired());
    closed.set_value();
    operation.join();
    EXPECT_EQ(result, VI_SUCCESS);
    EXPECT_EQ(seen, vi);
    // The operation's end released the last reference.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(TarvexK47_aux_SaveAttributes(vi), kInvalidSession);
}

using Operation = ViStatus (*)(ViSession);
struct AuxOperation {
    const char* name;
    Operation call;
    ViStatus withSession; // the result once the session exists
};
const AuxOperation kAuxOperations[] = {
    {"ImportFile",
     [](ViSession s) {
         return TarvexK47_aux_ImportAttributeConfigurationFile(s, "/nonexistent/a");
     },
     static_cast<ViStatus>(0xBFFA0003)},
    {"ExportFile",
     [](ViSession s) {
         return TarvexK47_aux_ExportAttributeConfigurationFile(s, "/nonexistent/a");
     },
     static_cast<ViStatus>(0xBFFA0004)},
    {"ImportBuffer",
     [](ViSession s) { return TarvexK47_aux_ImportAttributeConfigurationBuffer(s, 2, "{}"); },
     static_cast<ViStatus>(0xBFFA87B7)},
    {"ExportBuffer",
     [](ViSession s) {
         ViChar buffer[8] = {};
         return TarvexK47_aux_ExportAttributeConfigurationBuffer(s, 1, buffer);
     },
     static_cast<ViStatus>(0xBFFA87B5)},
    {"Save", [](ViSession s) { return TarvexK47_aux_SaveAttributes(s); }, VI_SUCCESS},
    {"Restore", [](ViSession s) { return TarvexK47_aux_RestoreAttributes(s); }, VI_SUCCESS},
};

TEST_F(AuxExports, OperationsRunInTheFrameOfTheirSession) {
    for (const auto& operation : kAuxOperations) {
        SCOPED_TRACE(operation.name);
        // Without an import/export session: recorded for vi, not for session 0.
        EXPECT_EQ(operation.call(vi), kInvalidSession);
        EXPECT_EQ(takeErrorInformation(vi).primary, kInvalidSession);
        EXPECT_EQ(takeErrorInformation(0).primary, VI_SUCCESS);
        EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    }
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    for (const auto& operation : kAuxOperations) {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(operation.call(vi), operation.withSession);
        EXPECT_EQ(takeErrorInformation(vi).primary, operation.withSession);
        EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    }
}

// The driver's change attribute as a driver has it: what a read answers,
// and the status of the read. A true answer records the driver's refusal with
// its text saying why, as the plug-in's does, unless an error is recorded.
constexpr ViAttr kDriverChangeAttribute = 1100150;
constexpr const char* kDriverWhy = "Half changed at a fork, in the driver's words.";
std::atomic<ViBoolean> gDriverSaysHalfChanged{VI_FALSE};
std::atomic<ViStatus> gDriverReadStatus{VI_SUCCESS};
ViStatus readDriverChange(ViSession vi, ViSession, ViConstString, ViAttr, ViBoolean* value) {
    *value = gDriverSaysHalfChanged.load();
    const ViStatus status = gDriverReadStatus.load();
    if (status >= 0 && *value)
        Ivi_SetErrorInfo(vi, VI_FALSE, kInvalidSession, 0, kDriverWhy);
    return status;
}

// The code VI is refused with (0 when it is not).
ViStatus refusalCode(ViSession session) {
    try {
        impexp::refuseIfLeftHalfChanged(session);
    } catch (const qverr::Exception& e) {
        return e.code();
    }
    return 0;
}

// The reason a refusal of VI gives, as the translator renders it in English
// ("" when VI is not refused).
std::string refusalText(ViSession session) {
    try {
        impexp::refuseIfLeftHalfChanged(session);
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), kInvalidSession);
        qvhtl::String text;
        qverr::ScopedStatus failure;
        qvmxlate_translateStatus(&e.status, 0, qvmxlate_kDynamicItems, text, failure.get());
        return text.c_str();
    }
    return "";
}

// A change of the driver's own (an automatic setup, a reset) that a thread
// lost at a fork left half done is marked only in the driver, which says so
// through its change attribute: every operation is then refused, with the
// driver's text saying why left for the user, and the session is still
// closed. A driver that says no refuses nothing; a failed read refuses with
// its own status and error information, since nobody can tell what the
// session holds. A change of ours a thread
// lost at a fork left half done, which the driver was told of, is refused
// with the driver's text too: the driver is asked first.
TEST_F(AuxExports, ASessionTheDriverSaysWasLeftHalfChangedIsRefused) {
    struct Answer {
        const char* name;
        ViBoolean halfChanged;
        ViStatus readStatus;
        ViStatus refusal; // 0: none
    };
    const Answer answers[] = {
        {"half changed", VI_TRUE, VI_SUCCESS, kInvalidSession},
        {"not changed", VI_FALSE, VI_SUCCESS, 0},
        {"a failed read", VI_TRUE, IVI_ERROR_INVALID_VALUE, IVI_ERROR_INVALID_VALUE},
    };
    ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, kDriverChangeAttribute,
                                        "TARVEX_ATTR_CONFIGURATION_CHANGE", VI_FALSE,
                                        IVI_VAL_HIDDEN | IVI_VAL_NEVER_CACHE, &readDriverChange,
                                        VI_NULL),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.name);
        gDriverSaysHalfChanged = answer.halfChanged;
        gDriverReadStatus = answer.readStatus;
        for (const auto& operation : kAuxOperations) {
            SCOPED_TRACE(operation.name);
            ASSERT_EQ(Ivi_ClearErrorInfo(vi), VI_SUCCESS);
            const ViStatus wanted = answer.refusal != 0 ? answer.refusal : operation.withSession;
            EXPECT_EQ(operation.call(vi), wanted);
            const ErrorInformation error = takeErrorInformation(vi);
            EXPECT_EQ(error.primary, wanted);
            if (answer.refusal == kInvalidSession) {
                EXPECT_EQ(error.elaboration, kDriverWhy);
            }
            EXPECT_EQ(ivi_standin_lockCount(vi), 0);
        }
        EXPECT_EQ(refusalCode(vi), answer.refusal);
        if (answer.refusal == kInvalidSession) {
            const std::string why = refusalText(vi);
            for (const char* words : {"forked", "thread of its parent", "did not copy",
                                      "half changed", "can still be closed"})
                EXPECT_NE(why.find(words), std::string::npos) << why;
        }
    }
    ASSERT_EQ(Ivi_ClearErrorInfo(vi), VI_SUCCESS);
    // A thread of ours inside a change of VI at the fork.
    std::promise<void> marked;
    std::promise<void> forked;
    std::thread changer([&] {
        const impexp::SessionChange change(vi);
        marked.set_value();
        forked.get_future().wait();
    });
    marked.get_future().wait();
    gDriverReadStatus = VI_SUCCESS;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As the driver told of the change answers, then as one that says no
        // (our mark still refuses).
        int failed = 0;
        for (const ViBoolean says : {VI_TRUE, VI_FALSE}) {
            gDriverSaysHalfChanged = says;
            for (const auto& operation : kAuxOperations) {
                Ivi_ClearErrorInfo(vi);
                const ViStatus status = operation.call(vi);
                ViStatus primary = 0;
                ViChar text[256] = {};
                Ivi_GetErrorInfo(vi, &primary, VI_NULL, text);
                const bool driverText = std::string(text) == kDriverWhy;
                if (status != kInvalidSession || primary != kInvalidSession ||
                    driverText != (says == VI_TRUE)) {
                    std::fprintf(stderr, "child, driver says %d, %s: %d, its error %d: \"%s\"\n",
                                 says, operation.name, static_cast<int>(status),
                                 static_cast<int>(primary), text);
                    ++failed;
                }
            }
        }
        if (TarvexK47_aux_Close(vi) != VI_SUCCESS)
            ++failed;
        std::fflush(nullptr);
        ::_exit(failed);
    }
    forked.set_value();
    changer.join();
    ASSERT_GT(pid, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(pid, std::chrono::seconds(60), nullptr, &how), 0) << how;
    gDriverSaysHalfChanged = VI_TRUE;
    gDriverReadStatus = VI_SUCCESS;
    EXPECT_EQ(TarvexK47_aux_Close(vi), VI_SUCCESS);
    gDriverSaysHalfChanged = VI_FALSE;
}

TEST_F(AuxExports, LockFailureIsRecordedForSessionZero) {
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    const std::shared_ptr<impexp_auxTemplate::ImportExportSessionBase> before = findSession(vi);
    constexpr ViStatus kLockFailure = static_cast<ViStatus>(0xBFFA0012);
    ivi_standin_inject("Ivi_LockSession", kLockFailure, 0, 1);
    EXPECT_EQ(TarvexK47_aux_RestoreAttributes(vi), kLockFailure);
    EXPECT_EQ(takeErrorInformation(0).primary, kLockFailure);
    EXPECT_EQ(findSession(vi), before);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

// An error that the translator renders with a term of the session's language.
ViStatus readAbsentAttribute(impexp_auxTemplate::ImportExportSessionBase&) {
    impexp::JSONAttributeContainer::EntryList none;
    const impexp::JSONAttributeContainer container(&none);
    ViInt32 value = 0;
    container.getValue({1250001, ""}, value);
    return VI_SUCCESS;
}

TEST_F(AuxExports, ErrorTextsFollowTheSessionLanguage) {
    const ViSession german = openSession("SimK47", 2);
    ASSERT_EQ(TarvexK47_aux_Initialize(german), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    miivi::IviWrapper germanWrapper(german);
    miivi::IviWrapper noSession(0);
    auto& languages = impexp_auxTemplate::getLanguageAccessor();
    EXPECT_EQ(languages.getLanguage(germanWrapper), 2);
    // Session 0 keeps the host's language (English without a host).
    EXPECT_EQ(languages.getLanguage(noSession), 0);

    const ViStatus kNotFound = static_cast<ViStatus>(0xBFFA000C);
    EXPECT_EQ(impexp_auxTemplate::runOnSession(german, readAbsentAttribute), kNotFound);
    EXPECT_EQ(impexp_auxTemplate::runOnSession(vi, readAbsentAttribute), kNotFound);
    // The usage term of the attribute identifier in the German and English term tables.
    const std::string germanText = takeErrorInformation(german).elaboration;
    const std::string englishText = takeErrorInformation(vi).elaboration;
    EXPECT_NE(germanText.find("Attribut-ID"), std::string::npos) << germanText;
    EXPECT_NE(englishText.find("Attribute Id"), std::string::npos) << englishText;
    EXPECT_EQ(TarvexK47_aux_Close(german), VI_SUCCESS);
}

TEST_F(AuxExports, NoExceptionLeavesTheFrame) {
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    // Reading a double from an Int32 entry is a std::bad_cast.
    const auto wrongType = [](impexp_auxTemplate::ImportExportSessionBase&) -> ViStatus {
        impexp::JSONAttributeContainer::EntryList entries;
        impexp::JSONAttributeContainer container(&entries);
        container.add({1250001, ""}, IVI_VAL_INT32, "Int32");
        ViReal64 value = 0;
        try {
            container.getValue({1250001, ""}, value);
        } catch (...) {
            delete entries.front();
            throw;
        }
        return VI_SUCCESS;
    };
    const auto noMemory = [](impexp_auxTemplate::ImportExportSessionBase&) -> ViStatus {
        throw std::bad_alloc();
    };
    EXPECT_EQ(static_cast<std::uint32_t>(impexp_auxTemplate::runOnSession(vi, wrongType)),
              0xBFFA0000u);
    EXPECT_EQ(static_cast<std::uint32_t>(takeErrorInformation(vi).primary), 0xBFFA0000u);
    EXPECT_EQ(static_cast<std::uint32_t>(impexp_auxTemplate::runOnSession(vi, noMemory)),
              0xBFFA0056u);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

// The library's own codes, through its own translator, in the six languages.
TEST(AuxErrorTexts, OwnCodesHaveATextInEveryLanguage) {
    ASSERT_TRUE(gExportsTextsDirSet);
    for (const std::uint32_t code :
         {0xBFFA0003u, 0xBFFA0004u, 0xBFFA87B2u, 0xBFFA87B3u, 0xBFFA87B4u, 0xBFFA87B5u, 0xBFFA87B6u,
          0xBFFA87B7u, 0xBFFA9053u, 0xBFFA916Eu}) {
        std::set<std::string> texts;
        for (std::uint32_t language = 0; language < 6; ++language) {
            qverr::ScopedStatus record;
            qverr::ScopedStatus failure;
            ASSERT_TRUE(qverr_Status_setCodeWithConstant(
                record.get(), static_cast<std::int32_t>(code), QVERR_SITE(code), nullptr));
            (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, record.get());
            qvhtl::String text;
            qvmxlate_translateStatus(record.get(), language, qvmxlate_kStaticText, text,
                                     failure.get());
            EXPECT_EQ(failure.code(), 0);
            EXPECT_EQ(std::string(text.c_str()).find("Error description not found"),
                      std::string::npos)
                << std::hex << code << " " << language;
            texts.insert(text.c_str());
        }
        EXPECT_EQ(texts.size(), 6u) << std::hex << code;
    }
    // A code outside every catalogue has none.
    qverr::ScopedStatus record;
    qverr::ScopedStatus failure;
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(
        record.get(), static_cast<std::int32_t>(0xBFFA87AFu), QVERR_SITE(0xBFFA87AF), nullptr));
    (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, record.get());
    qvhtl::String text;
    qvmxlate_translateStatus(record.get(), 0, qvmxlate_kStaticText, text, failure.get());
    EXPECT_NE(std::string(text.c_str()).find("Error description not found"), std::string::npos)
        << text.c_str();
}

} // namespace

namespace {

// A document written on device OTHERALIAS, of the stand-in session's model.
std::string documentFrom(const char* otherAlias, const std::string& attributes) {
    return std::string(R"({"formatVersion": 1, "oldestCompatibleFormatVersion": 1,
        "timeStamp": "2024-01-15T08:30:00",
        "session": {"resourceName": "x", "channels": "", "optionString": ""},
        "generatedBy": {"name": "libtarvexk47_aux.so.23.8.0", "version": "23.8.0f150"},
        "devices": [{"alias": ")") +
           otherAlias + R"(", "modelNumber": 31281}], "attributes": [)" + attributes + "]}";
}

std::string stringAttribute(ViSession vi, ViAttr id) {
    ViChar text[256] = {};
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", id, 0, sizeof text, text), VI_SUCCESS);
    return text;
}

TEST_F(AuxExports, ImportedTerminalNamesFollowTheSessionsDevice) {
    constexpr ViAttr kStartTriggerSource = 1150053;
    constexpr ViAttr kTriggerSource = 1250013;
    constexpr ViAttr kUnregistered = 1150054;
    for (const ViAttr id : {kStartTriggerSource, kTriggerSource, kUnregistered}) {
        ASSERT_EQ(Ivi_AddAttributeViString(vi, id, "Source", "", 0, VI_NULL, VI_NULL), VI_SUCCESS);
    }
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    const std::string values = R"({"id": 1150053, "channel": "", "value": "/OtherK47/PXI_Trig0"},
        {"id": 1250013, "channel": "", "value": "OtherK47/0, otherk47/1"},
        {"id": 1150054, "channel": "", "value": "/OtherK47/PXI_Trig1"})";
    std::string text = documentFrom("OtherK47", values);
    ASSERT_EQ(TarvexK47_aux_ImportAttributeConfigurationBuffer(
                  vi, static_cast<ViInt32>(text.size()), text.c_str()),
              VI_SUCCESS);
    EXPECT_EQ(stringAttribute(vi, kStartTriggerSource), "/SimK47/PXI_Trig0");
    EXPECT_EQ(stringAttribute(vi, kTriggerSource), "SimK47/0,SimK47/1");
    EXPECT_EQ(stringAttribute(vi, kUnregistered), "/OtherK47/PXI_Trig1");

    // A document without device alias is imported as written.
    text = documentFrom("", values);
    text.replace(text.find(R"("alias": "", )"), 13, "");
    ASSERT_EQ(TarvexK47_aux_ImportAttributeConfigurationBuffer(
                  vi, static_cast<ViInt32>(text.size()), text.c_str()),
              VI_SUCCESS);
    EXPECT_EQ(stringAttribute(vi, kStartTriggerSource), "/OtherK47/PXI_Trig0");
    EXPECT_EQ(stringAttribute(vi, kTriggerSource), "OtherK47/0, otherk47/1");
}

// Holds an import inside its reset (the session's values reset, the
// document's not yet set) until let go.
std::atomic<bool> gInsideReset{false};
std::atomic<bool> gHoldReset{false};
void holdReset(ViSession) {
    gInsideReset = true;
    qvtest::waitForThreads("the test to let a held reset go", [&] { return !gHoldReset.load(); });
}

// A child forked while another thread's import is half applied refuses the
// session (the refusal's comment says why) and may close it; another session
// is its own.
TEST_F(AuxExports, AChildForkedWhileAnImportIsHalfAppliedRefusesTheSession) {
    const ViSession other = openSession("SimK47", 0);
    ASSERT_EQ(TarvexK47_aux_Initialize(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_aux_Initialize(other), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_aux_SaveAttributes(vi), VI_SUCCESS);
    const std::string text = documentFrom("SimK47", "");
    gHoldReset = true;
    gInsideReset = false;
    fakeDesired_control.onReset = &holdReset;
    ViStatus imported = -1;
    std::thread importer([&] {
        imported = TarvexK47_aux_ImportAttributeConfigurationBuffer(
            vi, static_cast<ViInt32>(text.size()), text.c_str());
    });
    qvtest::waitForThreads("a reset to be held", [&] { return gInsideReset.load(); });
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        fakeDesired_control.onReset = nullptr;
        int failed = 0;
        const auto expect = [&failed](bool ok, const std::string& what) {
            if (!ok) {
                std::fprintf(stderr, "%s\n", what.c_str());
                ++failed;
            }
        };
        ViChar buffer[16] = {};
        const ViStatus exported = TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, 0, buffer);
        expect(exported == kInvalidSession, "export: " + std::to_string(exported));
        expect(takeErrorInformation(vi).primary == kInvalidSession, "the recorded error");
        const ViStatus restored = TarvexK47_aux_RestoreAttributes(vi);
        expect(restored == kInvalidSession, "restore: " + std::to_string(restored));
        const ViStatus again = TarvexK47_aux_ImportAttributeConfigurationBuffer(
            vi, static_cast<ViInt32>(text.size()), text.c_str());
        expect(again == kInvalidSession, "import: " + std::to_string(again));
        const ViStatus otherExport =
            TarvexK47_aux_ExportAttributeConfigurationBuffer(other, 0, buffer);
        expect(otherExport > 0, "the other session's export: " + std::to_string(otherExport));
        expect(TarvexK47_aux_Close(vi) == VI_SUCCESS, "close");
        ::_exit(failed);
    }
    gHoldReset = false;
    importer.join();
    fakeDesired_control.onReset = nullptr;
    ASSERT_GT(pid, 0);
    const qvtest::Ended ended = qvtest::waitForProcess(pid, std::chrono::seconds(60));
    EXPECT_EQ(ended.code, 0) << qvtest::howItEnded(ended, std::chrono::seconds(60));
    EXPECT_EQ(imported, VI_SUCCESS);
    // The parent's session is its own: its export goes on.
    ViChar buffer[16] = {};
    EXPECT_GT(TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, 0, buffer), 0);
    EXPECT_EQ(TarvexK47_aux_Close(other), VI_SUCCESS);
}

} // namespace
