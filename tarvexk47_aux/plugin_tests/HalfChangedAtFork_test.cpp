// A child forked while a thread of its parent is changing a session in more
// than one call (an import or restore, through the plug-in or the auxiliary
// library, an automatic setup) finds the session half changed: the plug-in
// and the auxiliary library refuse it there, readably, and let it be closed.
// A session nobody was changing at the fork is the child's to use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "IviEngine.h"
#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "TarvexK47_aux.h"
#include "common/HeldRangeWrites.h"
#include "common/HeldRecordWrites.h"
#include "common/TextTables.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/Sanitizers.h"
#include "ivi_standin.h"

namespace {

// The vertical range the document holds (a reset gives another).
constexpr ViReal64 kHcfDocumentRange = 1.0;
// The driver's private attribute through which the auxiliary library marks
// its changes and learns of the driver's.
constexpr ViAttr kHcfDriverChange = 1100150;
// Far longer than a child takes to read and close, even under a sanitizer on
// a loaded machine.
constexpr std::chrono::seconds kHcfChildBound{60};

std::string hcfExported(ViSession vi) {
    const ViStatus size = TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL);
    EXPECT_GT(size, 0);
    if (size <= 0)
        return "";
    std::vector<ViChar> text(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(TarvexK47_ExportAttributeConfigurationBuffer(vi, size, text.data()), VI_SUCCESS);
    return text.data();
}

/// Why the plug-in refuses a session left half changed: the English text of
/// its message 3187 (the sessions here are English), read once; call it
/// before a fork.
const std::string& hcfWhy() {
    static const std::string why = texttables::englishText(texttables::kPluginMessages, "3187");
    return why;
}

/// Takes the error A's last refusal left: its code (0 when none was read),
/// and its description where asked.
ViStatus hcfTakeError(ViSession a, std::string* text = nullptr) {
    ViStatus code = 0;
    ViChar description[2048] = "";
    if (TarvexK47_GetError(a, &code, sizeof description, description) != VI_SUCCESS)
        return 0;
    if (text != nullptr)
        *text = description;
    return code;
}

/// Whether a refusal's description is what the plug-in's own refusal of the
/// session gave (PLUGINS), which says why in the plug-in's words. Where the
/// plug-in finds no texts (its shared directory is not installed), both say
/// only that; the words are then checked by the plug-in's own tests.
bool hcfSaysWhy(const std::string& description, const std::string& plugins) {
    const bool why = plugins.find(hcfWhy()) != std::string::npos ||
                     plugins.find("Error description not found") != std::string::npos;
    return !hcfWhy().empty() && why && description == plugins;
}

/// An operation of the auxiliary library on a session; DOCUMENT for an import.
struct HcfAuxOperation {
    const char* name;
    ViStatus (*run)(ViSession, const std::string& document);
};

ViStatus hcfAuxExportSize(ViSession vi, const std::string&) {
    return TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, 0, VI_NULL);
}

/// A file of this process's own in the test's temporary folder, removed
/// when it goes.
struct HcfFile {
    explicit HcfFile(const char* what)
        : path(::testing::TempDir() + "qvaux-hcf-" + what + "-" + std::to_string(::getpid())) {}
    ~HcfFile() { std::remove(path.c_str()); }
    const std::string path;
};

// Every operation of the library runs in the frame that refuses a half
// changed session.
const HcfAuxOperation kHcfAuxOperations[] = {
    {"the export's size", &hcfAuxExportSize},
    {"an export into a buffer",
     [](ViSession vi, const std::string&) {
         // The size the library asks for (or its refusal).
         const ViStatus size = hcfAuxExportSize(vi, "");
         if (size <= 0)
             return size;
         std::vector<ViChar> text(static_cast<std::size_t>(size), '\0');
         return TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, size, text.data());
     }},
    {"an import",
     [](ViSession vi, const std::string& document) {
         return TarvexK47_aux_ImportAttributeConfigurationBuffer(
             vi, static_cast<ViInt32>(document.size()), document.c_str());
     }},
    {"an export into a file",
     [](ViSession vi, const std::string&) {
         const HcfFile file("export");
         return TarvexK47_aux_ExportAttributeConfigurationFile(vi, file.path.c_str());
     }},
    {"an import from a file",
     [](ViSession vi, const std::string& document) {
         const HcfFile file("import");
         // -1: the document could not be written, neither a refusal nor a success.
         std::FILE* out = std::fopen(file.path.c_str(), "wb");
         if (out == nullptr)
             return ViStatus{-1};
         const bool written =
             std::fwrite(document.data(), 1, document.size(), out) == document.size();
         if (std::fclose(out) != 0 || !written)
             return ViStatus{-1};
         return TarvexK47_aux_ImportAttributeConfigurationFile(vi, file.path.c_str());
     }},
    {"a save", [](ViSession vi, const std::string&) { return TarvexK47_aux_SaveAttributes(vi); }},
    {"a restore",
     [](ViSession vi, const std::string&) { return TarvexK47_aux_RestoreAttributes(vi); }},
};

/// In the child: the auxiliary library's export of A is refused as the
/// plug-in's (its code recorded as A's error, with the plug-in's text saying
/// why), or answers when USABLE.
void hcfExpectAuxExport(heldrange::ChildExpectations& expect, ViSession a, bool usable,
                        const std::string& plugins) {
    hcfTakeError(a); // what an earlier refusal left
    const ViStatus exported = hcfAuxExportSize(a, "");
    if (usable) {
        expect(exported > 0, "the auxiliary export " + std::to_string(exported));
        return;
    }
    std::string description;
    const ViStatus code = hcfTakeError(a, &description);
    expect(exported == heldrange::kRefused && code == heldrange::kRefused &&
               hcfSaysWhy(description, plugins),
           "the auxiliary export " + std::to_string(exported) + ", its error " +
               std::to_string(code) + ": " + description);
}

/// In the child: the session A is refused (its code recorded as its error, with
/// the text saying why), or read with success when USABLE (the parent's
/// value); A is closed either way. 0, or the number of failed expectations.
int hcfChild(ViSession a, bool usable) {
    heldrange::ChildExpectations expect;
    std::string plugins; // the description of the plug-in's refusal
    heldrange::expectRangeRead(expect, a, usable ? VI_SUCCESS : heldrange::kRefused,
                               kHcfDocumentRange);
    if (!usable) {
        const ViStatus code = hcfTakeError(a, &plugins);
        expect(code == heldrange::kRefused && hcfSaysWhy(plugins, plugins),
               "the error " + std::to_string(code) + ": " + plugins);
        // Every other use is refused too, a change as a fetch or an export.
        expect(TarvexK47_SetAttributeViReal64(a, "0", heldrange::kVerticalRange, 2.0) ==
                   heldrange::kRefused,
               "set");
        expect(TarvexK47_ConfigureVertical(a, "0", 2.0, 0.0, 1, 1.0, VI_TRUE) ==
                   heldrange::kRefused,
               "configure");
        ViReal64 samples[16] = {};
        ViInt32 points = 0;
        ViReal64 initialX = 0;
        ViReal64 increment = 0;
        expect(TarvexK47_FetchWaveform(a, "0", 16, samples, &points, &initialX, &increment) ==
                   heldrange::kRefused,
               "fetch");
        expect(TarvexK47_ExportAttributeConfigurationBuffer(a, 0, VI_NULL) == heldrange::kRefused,
               "export");
    }
    hcfExpectAuxExport(expect, a, usable, plugins);
    expect(TarvexK47_close(a) == VI_SUCCESS, "close");
    return expect.failed();
}

struct HcfChange {
    const char* name;
    // What the parent's thread does to the session, its status the result.
    std::function<ViStatus(ViSession, const std::string& document)> run;
    // The range write the change is held at.
    bool (*picks)(ViReal64);
};

bool hcfDocumentValue(ViReal64 value) {
    return value == kHcfDocumentRange;
}

const HcfChange kHcfChanges[] = {
    {"an import through the plug-in",
     [](ViSession vi, const std::string& document) {
         return TarvexK47_ImportAttributeConfigurationBuffer(
             vi, static_cast<ViInt32>(document.size()), document.c_str());
     },
     &hcfDocumentValue},
    {"an import through the auxiliary library",
     [](ViSession vi, const std::string& document) {
         return TarvexK47_aux_ImportAttributeConfigurationBuffer(
             vi, static_cast<ViInt32>(document.size()), document.c_str());
     },
     &hcfDocumentValue},
    {"a restore through the auxiliary library",
     [](ViSession vi, const std::string&) { return TarvexK47_aux_RestoreAttributes(vi); },
     &hcfDocumentValue},
    {"an automatic setup", [](ViSession vi, const std::string&) { return TarvexK47_AutoSetup(vi); },
     &heldrange::anyValue},
};

// Opens A with the document's range, kept for a restore and exported.
std::string hcfPrepare(ViSession a) {
    EXPECT_EQ(TarvexK47_SetAttributeViReal64(a, "0", heldrange::kVerticalRange, kHcfDocumentRange),
              VI_SUCCESS);
    EXPECT_EQ(TarvexK47_SaveAttributes(a), VI_SUCCESS);
    return hcfExported(a);
}

} // namespace

TEST(HalfChangedAtFork, AChildRefusesASessionAThreadWasChangingAndClosesIt) {
    ASSERT_FALSE(hcfWhy().empty()) << "no English text of message 3187";
    for (const HcfChange& change : kHcfChanges) {
        SCOPED_TRACE(change.name);
        const ViSession a = heldrange::openSimulated("SimHalfChanged");
        const std::string document = hcfPrepare(a);
        ASSERT_FALSE(document.empty());
        heldrange::forkInsideChange(
            a, change.picks, [&] { return change.run(a, document); },
            [&] { return hcfChild(a, false); }, kHcfChildBound);
    }
}

// The same changes, ended on threads that are gone at the fork: nothing of
// them is left to refuse.
TEST(HalfChangedAtFork, AChildUsesASessionNobodyWasChanging) {
    const ViSession a = heldrange::openSimulated("SimNotChanged");
    const std::string document = hcfPrepare(a);
    ASSERT_FALSE(document.empty());
    for (const HcfChange& change : kHcfChanges) {
        ViStatus changed = -1;
        std::thread([&] { changed = change.run(a, document); }).join();
        EXPECT_EQ(changed, VI_SUCCESS) << change.name;
    }
    // The automatic setup came last: the document's range back.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(a, "0", heldrange::kVerticalRange, kHcfDocumentRange),
              VI_SUCCESS);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(hcfChild(a, true));
    ASSERT_GT(pid, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(pid, kHcfChildBound, nullptr, &how), 0) << how;
    EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
}

// A child forked while a thread of its parent is inside one of the driver's
// own changes (an automatic setup, held at a range write): the auxiliary
// library, which reaches the engine directly, refuses the session there as
// the driver does, because the driver says so through its change attribute;
// the session is still closed. The parent's session is its own.
TEST(HalfChangedAtFork, TheAuxiliaryLibraryRefusesInAChildASessionTheDriverWasChanging) {
    ASSERT_FALSE(hcfWhy().empty()) << "no English text of message 3187";
    const ViSession a = heldrange::openSimulated("SimDriverHalfChanged");
    const std::string document = hcfPrepare(a);
    ASSERT_FALSE(document.empty());
    ASSERT_TRUE(heldrange::hold(a));
    heldrange::arm(&heldrange::anyValue);
    ViStatus changed = -1;
    std::thread changer([&] { changed = TarvexK47_AutoSetup(a); });
    if (!heldrange::waitUntilInside()) {
        heldrange::release();
        changer.join();
        TarvexK47_close(a);
        FAIL() << "the automatic setup wrote no range";
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        heldrange::release();
        heldrange::ChildExpectations expect;
        // The engine's read reaches the driver: a value never written.
        ViBoolean halfChanged = VI_FALSE;
        expect(Ivi_GetAttributeViBoolean(a, VI_NULL, kHcfDriverChange, 0, &halfChanged) ==
                       VI_SUCCESS &&
                   halfChanged == VI_TRUE,
               "the driver's change attribute reads " + std::to_string(halfChanged));
        // The plug-in's own refusal, whose description the library's match.
        hcfTakeError(a);
        heldrange::expectRangeRead(expect, a, heldrange::kRefused);
        std::string plugins;
        expect(hcfTakeError(a, &plugins) == heldrange::kRefused && hcfSaysWhy(plugins, plugins),
               "the plug-in's refusal: " + plugins);
        for (const HcfAuxOperation& operation : kHcfAuxOperations) {
            hcfTakeError(a);
            const ViStatus status = operation.run(a, document);
            std::string description;
            const ViStatus code = hcfTakeError(a, &description);
            expect(status == heldrange::kRefused && code == heldrange::kRefused &&
                       hcfSaysWhy(description, plugins),
                   std::string(operation.name) + ": " + std::to_string(status) + ", its error " +
                       std::to_string(code) + ": " + description);
        }
        expect(TarvexK47_close(a) == VI_SUCCESS, "close");
        ::_exit(expect.failed());
    }
    heldrange::release();
    changer.join();
    ASSERT_GT(pid, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(pid, kHcfChildBound, nullptr, &how), 0) << how;
    EXPECT_EQ(changed, VI_SUCCESS);
    // Here nothing was left half done: the same read says so, and every
    // operation goes on.
    ViBoolean halfChanged = VI_TRUE;
    EXPECT_EQ(Ivi_GetAttributeViBoolean(a, VI_NULL, kHcfDriverChange, 0, &halfChanged),
              VI_SUCCESS);
    EXPECT_EQ(halfChanged, VI_FALSE);
    for (const HcfAuxOperation& operation : kHcfAuxOperations) {
        const ViStatus status = operation.run(a, document);
        EXPECT_GE(status, VI_SUCCESS) << operation.name;
    }
    EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
}

namespace {

constexpr const char* kHcfRecordsLostResource = "SimRecordsLost";
// What heldrange::openSimulated opens with.
constexpr const char* kHcfSimulated = "Simulate=1,DriverSetup=Model:K47";

/// Whether a refusal's description says why: the plug-in's words, or the
/// auxiliary library's own (where the driver could not be asked).
bool hcfSaysWhyInEitherWords(const std::string& description) {
    static const std::string aux = texttables::englishTerm("kAuxTermSessionLeftHalfChangedAtFork");
    return (!hcfWhy().empty() && description.find(hcfWhy()) != std::string::npos) ||
           (!aux.empty() && description.find(aux) != std::string::npos);
}

/// In a child whose engine refuses A's records: every call on A is refused
/// saying why, and A closes once, its engine session disposed and its
/// RESOURCE free to be opened again.
int hcfChildOfLostRecords(ViSession a, const char* resource, const std::string& document) {
    heldrange::ChildExpectations expect;
    hcfTakeError(a);
    heldrange::expectRangeRead(expect, a, heldrange::kRefused);
    std::string plugins;
    ViStatus code = hcfTakeError(a, &plugins);
    expect(code == heldrange::kRefused && hcfSaysWhy(plugins, plugins),
           "the read's error " + std::to_string(code) + ": " + plugins);
    const ViStatus set = TarvexK47_SetAttributeViReal64(a, "", TARVEXK47_ATTR_MEAS_HIGH_REF, 70.0);
    std::string description;
    code = hcfTakeError(a, &description);
    expect(set == heldrange::kRefused && code == heldrange::kRefused &&
               hcfSaysWhy(description, description),
           "set " + std::to_string(set) + ", its error " + std::to_string(code) + ": " +
               description);
    for (const HcfAuxOperation& operation : kHcfAuxOperations) {
        hcfTakeError(a);
        const ViStatus status = operation.run(a, document);
        code = hcfTakeError(a, &description);
        expect(status == heldrange::kRefused && code == heldrange::kRefused &&
                   hcfSaysWhyInEitherWords(description),
               std::string(operation.name) + ": " + std::to_string(status) + ", its error " +
                   std::to_string(code) + ": " + description);
    }
    const std::int32_t sessions = ivi_standin_sessionCount();
    const ViStatus closed = TarvexK47_close(a);
    code = hcfTakeError(0, &description);
    expect(closed == VI_SUCCESS, "close " + std::to_string(closed) + ": " + description);
    expect(ivi_standin_sessionCount() == sessions - 1 && Ivi_ValidateSession(a) != VI_SUCCESS,
           "the engine's session is still there after the close");
    // Closed once: a second close finds nothing of ours.
    expect(TarvexK47_close(a) == heldrange::kRefused, "a second close");
    // Its name opens a session of the child's own.
    ViSession again = 0;
    const ViStatus opened = TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE,
                                                      VI_FALSE, kHcfSimulated, &again);
    code = hcfTakeError(0, &description);
    expect(opened == VI_SUCCESS, "the name opened again: " + std::to_string(opened) + ", " +
                                     std::to_string(code) + ": " + description);
    if (opened == VI_SUCCESS) {
        ViReal64 range = -1.0;
        const ViStatus read =
            TarvexK47_GetAttributeViReal64(again, "0", heldrange::kVerticalRange, &range);
        expect(read == VI_SUCCESS && range > 0.0, "the session opened again reads " +
                                                      std::to_string(read) + ", range " +
                                                      std::to_string(range));
        expect(TarvexK47_close(again) == VI_SUCCESS, "the close of the session opened again");
    }
    return expect.failed();
}

} // namespace

// A child forked while a thread of its parent is inside the engine's write of
// a session's attribute records finds the engine refusing every attribute
// call on the session. The session is still the plug-in's: every call on it
// is refused saying why, by the plug-in and by the auxiliary library, and its
// close releases it. The parent's session is its own.
TEST(HalfChangedAtFork, AChildClosesASessionWhoseRecordsTheEngineRefuses) {
    ASSERT_FALSE(hcfWhy().empty()) << "no English text of message 3187";
    const ViSession a = heldrange::openSimulated(kHcfRecordsLostResource);
    ASSERT_NE(a, 0);
    const std::string document = hcfPrepare(a);
    ASSERT_FALSE(document.empty());
    heldrecords::forkInsideRecordWrite(
        a,
        [&] { return TarvexK47_SetAttributeViReal64(a, "", TARVEXK47_ATTR_MEAS_HIGH_REF, 85.0); },
        [&] { return hcfChildOfLostRecords(a, kHcfRecordsLostResource, document); },
        kHcfChildBound);
    ViReal64 high = 0;
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(a, "", TARVEXK47_ATTR_MEAS_HIGH_REF, &high),
              VI_SUCCESS);
    EXPECT_EQ(high, 85.0);
    EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
}

namespace {

// A measuring run: this many children (the default is small, for CI).
constexpr const char* kHcfSetLoopChildrenVariable = "QV_TEST_SET_LOOP_CHILDREN";
// What a child that ended well says of the session it found.
constexpr int kHcfChildUsed = 0;
constexpr int kHcfChildRefused = 100;

/// In a child forked at any moment of the parent's loop of sets of A: A is
/// either read with one of the two values and exported, or refused saying why
/// by the plug-in and the auxiliary library; either way it closes.
/// kHcfChildUsed or kHcfChildRefused, else the number of failed expectations.
int hcfChildOfSetLoop(ViSession a) {
    heldrange::ChildExpectations expect;
    hcfTakeError(a);
    ViReal64 high = 0;
    const ViStatus read =
        TarvexK47_GetAttributeViReal64(a, "", TARVEXK47_ATTR_MEAS_HIGH_REF, &high);
    const bool refused = read == heldrange::kRefused;
    if (refused) {
        std::string description;
        const ViStatus code = hcfTakeError(a, &description);
        expect(code == heldrange::kRefused && hcfSaysWhy(description, description),
               "the read's error " + std::to_string(code) + ": " + description);
        const ViStatus exported = hcfAuxExportSize(a, "");
        expect(exported == heldrange::kRefused, "the auxiliary export " + std::to_string(exported));
    } else {
        expect(read == VI_SUCCESS && (high == 70.0 || high == 85.0),
               "read " + std::to_string(read) + ", " + std::to_string(high));
        const ViStatus exported = hcfAuxExportSize(a, "");
        expect(exported > 0, "the auxiliary export " + std::to_string(exported));
    }
    const ViStatus closed = TarvexK47_close(a);
    expect(closed == VI_SUCCESS, "close " + std::to_string(closed));
    if (expect.failed() != 0)
        return expect.failed();
    return refused ? kHcfChildRefused : kHcfChildUsed;
}

} // namespace

// Children forked at any moment of a parent's thread that sets a level again
// and again: some land inside the plug-in's change or the engine's write of
// the records. Whatever they find, each says so readably and closes.
TEST(HalfChangedAtFork, ChildrenOfAParentThatSetsAgainAndAgainUseOrRefuseAndClose) {
    const char* asked = std::getenv(kHcfSetLoopChildrenVariable);
    const int children = asked != nullptr ? std::atoi(asked) : qvtest::rounds(4, 2);
    const ViSession a = heldrange::openSimulated("SimSetLoop");
    ASSERT_NE(a, 0);
    std::atomic<bool> stop{false};
    std::atomic<long> sets{0};
    std::thread setter([&] {
        for (long i = 0; !stop.load(); ++i) {
            TarvexK47_SetAttributeViReal64(a, "", TARVEXK47_ATTR_MEAS_HIGH_REF,
                                           i % 2 == 0 ? 70.0 : 85.0);
            sets.fetch_add(1);
        }
    });
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    int used = 0, refused = 0;
    std::vector<std::string> failures;
    for (int i = 0; i < children; ++i) {
        const long before = sets.load();
        qvtest::waitForThreads("the parent's thread to count another set",
                               [&] { return sets.load() != before; });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(hcfChildOfSetLoop(a));
        if (pid < 0) {
            failures.push_back("fork failed");
            break;
        }
        std::string how;
        const int code = testing_fork::waitForChild(pid, kHcfChildBound, nullptr, &how);
        if (code == kHcfChildUsed)
            ++used;
        else if (code == kHcfChildRefused)
            ++refused;
        else
            failures.push_back("child " + std::to_string(i) + ": " + how);
    }
    stop = true;
    setter.join();
    std::printf("%d children: %d used the session, %d were refused, %zu failed\n", children, used,
                refused, failures.size());
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    EXPECT_EQ(TarvexK47_close(a), VI_SUCCESS);
}
