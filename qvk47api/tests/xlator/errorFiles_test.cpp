// Explanation files, the directory scan and the default translator's search.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "helpers/ScopedLimits.h"

#include "support/htl.h"
#include "support/xlator/errorFiles.h"
#include "xlatorTestUtil.h"

namespace {

using xlatortest::entry;
using xlatortest::explanationFile;
using xlatortest::Status;
using xlatortest::TempDir;

// An empty result can mean that no entry has the code or that the reading failed; only the status
// tells the two apart, so callers check both.
std::string readFile(const std::string& path, int32_t code, Status& status) {
    qvhtl::BasicString<char> out;
    qvxlator_readExplanationFile(path.c_str(), code, out, status.get());
    return out.c_str();
}

// Gives one member of an object in the status's JSON payload as text, so that numbers and strings
// compare alike: a count of 0 becomes "0". An absent object or member gives "<missing>" instead of
// failing inside the JSON access. A member that is not a string has to be an integer.
std::string debugText(const Status& status, const char* object = "qvxlator_debug",
                      const char* member = "debug") {
    auto payload = status.payload();
    if (!payload.IsObject() || !payload.HasMember(object) || !payload[object].HasMember(member)) {
        return "<missing>";
    }
    const auto& v = payload[object][member];
    return v.IsString() ? v.GetString() : std::to_string(v.GetInt());
}

TEST(ExplanationFile, ReadsTheWantedEntry) {
    TempDir dir;
    // A code that is not found gives empty text with status 0, so absence is no error at this
    // level. The hexadecimal code 0xBFFA000C is the 32-bit value -1074135028. A line may have 1023
    // characters: one of 1024 spoils its entry, and the search goes on to the next entry of the
    // same code. The 1023 spaces before a tag would put that tag at the start of a new piece if
    // the reader took long lines in pieces of that length.
    const struct {
        const char* name;
        std::string text;
        int32_t code;
        std::string expected;
    } cases[] = {
        {"two lines",
         explanationFile(entry(-100, "other") + entry(-200, "first line\nsecond line")), -200,
         "first line\nsecond line"},
        {"absent code", explanationFile(entry(-100, "other")), -200, ""},
        {"hexadecimal code",
         explanationFile("<qverror code=\"0xBFFA000C\">\nattribute not found\n</qverror>\n"),
         static_cast<int32_t>(0xBFFA000C), "attribute not found"},
        {"tags in any case, CRLF line ends",
         "<?XML VERSION=\"1.0\"?>\r\n<QVDocument>\r\n<QVError "
         "code=\"-5\">\r\ntext\r\n</QVERROR>\r\n",
         -5, "text"},
        {"comments are skipped",
         explanationFile(
             "<qvcomment>\n<qverror code=\"-7\">\nin a comment\n</qverror>\n</qvcomment>\n" +
             entry(-7, "real")),
         -7, "real"},
        {"nothing after the document end",
         explanationFile(entry(-1, "inside")) + entry(-2, "outside"), -2, ""},
        {"not an explanation file", "<?xml version=\"1.1\"?>\n<qvdocument>\n" + entry(-3, "x"), -3,
         ""},
        {"second line is not the document", "<?xml version=\"1.0\"?>\n<other>\n" + entry(-3, "x"),
         -3, ""},
        // Codes beyond 64 bits would saturate to all ones (-1) or to 0.
        {"code above 64 bits is skipped",
         explanationFile("<qverror code=\"18446744073709551616\">\nsaturated\n</qverror>\n" +
                         entry(-1, "real")),
         -1, "real"},
        {"code below 64 bits is skipped",
         explanationFile("<qverror code=\"-0x10000000000000000\">\nsaturated\n</qverror>\n"), 0,
         ""},
        {"longest line is read whole", explanationFile(entry(-8, std::string(1023, 'b'))), -8,
         std::string(1023, 'b')},
        // The tail of an overlong line is no line of its own.
        {"overlong line hides no entry",
         explanationFile(std::string(1023, ' ') + "<qverror code=\"-6\">\nsmuggled\n</qverror>\n"),
         -6, ""},
        {"entry with an overlong line is skipped",
         explanationFile(entry(-7, "a\n" + std::string(1024, 'a')) + entry(-7, "second")), -7,
         "second"},
        {"overlong line does not end a comment",
         explanationFile("<qvcomment>\n" + std::string(1023, ' ') + "</qvcomment>\n" +
                         entry(-9, "in a comment") + "</qvcomment>\n"),
         -9, ""},
    };
    for (const auto& c : cases) {
        const std::string file = dir.write("case.txt", c.text);
        Status status;
        EXPECT_EQ(readFile(file, c.code, status), c.expected) << c.name;
        EXPECT_EQ(status.code(), 0) << c.name << ": " << status.json();
    }
}

TEST(ExplanationFile, CodeTextsOutsideThirtyTwoBitsAreSkipped) {
    TempDir dir;
    // Each code text is followed by an entry of `code` itself: a text in range names
    // `code` and is found first; one out of range is skipped and the second is found.
    const struct {
        const char* text;
        int32_t code; // the text's value reduced modulo 2^32
        bool inRange;
    } cases[] = {
        {"0x1BFFA000C", static_cast<int32_t>(0xBFFA000C), false},
        {"8589934392", -200, false}, // 2 * 2^32 - 200
        {"-2147483649", 2147483647, false},
        {"4294967296", 0, false},
        {"0xBFFA000C", static_cast<int32_t>(0xBFFA000C), true},
        {"-200", -200, true},
        {"4294967295", -1, true},
        {"-2147483648", INT32_MIN, true},
    };
    for (const auto& c : cases) {
        const std::string file =
            dir.write("case.txt", explanationFile("<qverror code=\"" + std::string(c.text) +
                                                  "\">\nfrom the text\n</qverror>\n" +
                                                  entry(c.code, "from the code")));
        Status status;
        EXPECT_EQ(readFile(file, c.code, status), c.inRange ? "from the text" : "from the code")
            << c.text;
        EXPECT_EQ(status.code(), 0) << c.text << ": " << status.json();
    }
}

TEST(ExplanationFile, ReportsMalformedAndMissingFiles) {
    TempDir dir;
    // The code looked for is -9 in each case. A fault in an entry of another code, here -8, is
    // reported as well, since the reader has to get past that entry. In the last case a good entry
    // for -9 follows the bad line and still gives no text, so a malformed line ends the reading.
    // The member sscanf holds the number of fields that were read.
    const struct {
        const char* name;
        std::string text;
        const char* member;
        const char* expected;
    } cases[] = {
        {"unterminated entry",
         "<?xml version=\"1.0\"?>\n<qvdocument>\n<qverror code=\"-9\">\nno end\n", "debug",
         "Bad explanation file. Could not find the end of the status code definition !"},
        {"unterminated entry of another code",
         "<?xml version=\"1.0\"?>\n<qvdocument>\n<qverror code=\"-8\">\nno end\n", "debug",
         "Bad explanation file. Could not find the end of the status code definition !"},
        {"unreadable code", explanationFile("<qverror code=\"abc\">\nx\n</qverror>\n"), "debug",
         "Could not successfully read the status data!"},
        {"unreadable code count", explanationFile("<qverror code=\"abc\">\nx\n</qverror>\n"),
         "sscanf", "0"},
        {"line starting with a zero byte",
         explanationFile(std::string("\0x\n", 3) + entry(-9, "x")), "debug",
         "Bad explanation file. Unidentified section heading !"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.write("bad.txt", c.text);
        Status status;
        EXPECT_EQ(readFile(file, -9, status), "") << c.name;
        EXPECT_EQ(status.code(), -52006) << c.name;
        EXPECT_EQ(debugText(status, "qvxlator_debug", c.member), c.expected) << c.name;
    }

    Status status;
    EXPECT_EQ(readFile(dir / "missing.txt", -1, status), "");
    EXPECT_EQ(status.code(), -52006);
    EXPECT_EQ(debugText(status), "Could not open status explanations file");
    // The path in the report lets a reader of the status see which file was meant.
    EXPECT_EQ(debugText(status, "qvxlator_debug", "path"), dir / "missing.txt");
}

TEST(ExplanationFile, DoesNothingWhenTheStatusHoldsAnError) {
    TempDir dir;
    const std::string file = dir.write("a.txt", explanationFile(entry(-1, "one")));
    Status status;
    // The file does explain -1, so the empty result shows that the error already in the status
    // stopped the look-up. That error must also stay as it was.
    qverr_Status_setCode(status.get(), -1);
    EXPECT_EQ(readFile(file, -1, status), "");
    EXPECT_EQ(status.code(), -1);
}

// Like readFile, but searches the files of one folder; again only the status tells a failure from
// a code that no file explains.
std::string findInPath(const std::string& dir, int32_t code, Status& status) {
    qvhtl::BasicString<char> out;
    qvxlator_findDescriptionInPath(dir.c_str(), code, out, status.get());
    return out.c_str();
}

TEST(ErrorsDirectory, ReadsOnlyTxtAndErrFiles) {
    TempDir dir;
    dir.write("a.txt", explanationFile(entry(-1, "from a")));
    dir.write("b.err", explanationFile(entry(-2, "from b")));
    dir.write("c.TXT", explanationFile(entry(-3, "from c")));
    dir.write("d.xml", explanationFile(entry(-4, "from d")));
    dir.write("e.txt.bak", explanationFile(entry(-5, "from e")));
    dir.write("sub.txt/f.txt", explanationFile(entry(-6, "from f")));
    // The ending is compared with its case and must be the last one, which rules out c.TXT and
    // e.txt.bak. The folder sub.txt is neither searched nor reported as a broken file, although
    // its name ends as a wanted file's does.
    const struct {
        int32_t code;
        const char* expected;
    } cases[] = {{-1, "from a"}, {-2, "from b"}, {-3, ""}, {-4, ""}, {-5, ""}, {-6, ""}};
    for (const auto& c : cases) {
        Status status;
        EXPECT_EQ(findInPath(dir.path(), c.code, status), c.expected) << c.code;
        EXPECT_EQ(status.code(), 0) << status.json();
    }
}

TEST(ErrorsDirectory, StopsAtTheFirstBrokenFile) {
    TempDir dir;
    dir.write("broken.txt", "<?xml version=\"1.0\"?>\n<qvdocument>\n<qverror code=\"-1\">\n");
    Status status;
    // The code -99 is not in the file, whose open entry is for -1: a broken file makes the search
    // fail whatever code is wanted.
    EXPECT_EQ(findInPath(dir.path(), -99, status), "");
    EXPECT_EQ(status.code(), -52006);
}

TEST(ErrorsDirectory, ReportsADirectoryThatCannotBeOpened) {
    TempDir dir;
    Status status;
    EXPECT_EQ(findInPath(dir / "none", -1, status), "");
    EXPECT_EQ(status.code(), -52006);
    EXPECT_EQ(debugText(status), "open dir failed");
    EXPECT_EQ(debugText(status, "qvxlator_debug", "path"), dir / "none");
    EXPECT_EQ(debugText(status, "internal_error", "api"), "errno");
}

// The failure's text is the C library's own, as strerror gives it in the C
// locale, and is written while another thread loads a locale: a child forked
// while a thread translated it would wait for ever at its own setlocale. The
// fresh process's locale is a FIFO, which holds the locale's lock as long as
// nothing is written.
TEST(ErrorsDirectory, WritesTheFailuresTextWhileAnotherThreadLoadsALocale) {
    // The body runs in a process of its own because it changes the environment and blocks a thread
    // inside setlocale, which would disturb the other tests. The DISABLED_ prefix keeps it out of
    // an ordinary run.
    EXPECT_EQ(testing_process::runDisabledTest("ErrorsDirectory",
                                               "WritesTheFailuresTextWhileALocaleLoads"),
              0);
}

/// Whether the thread TID of this process is inside an openat call.
bool openingAFile(pid_t tid) {
    // The first field of this file is the number of the system call in which the thread is
    // blocked. For a running thread it is the word "running", which does not parse as a number, so
    // the answer is then false.
    std::ifstream call("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return (call >> number) && number == SYS_openat;
}

TEST(ErrorsDirectory, DISABLED_WritesTheFailuresTextWhileALocaleLoads) {
    // Taken before the loader starts, while nothing holds the locale's lock. ENOENT is the error
    // that opening the absent folder "none" gives.
    const std::string expected = std::strerror(ENOENT);
    TempDir dir;
    const std::string messages = dir / "locales/QvFifo/LC_MESSAGES";
    std::filesystem::create_directories(messages);
    const std::string fifo = messages + "/SYS_LC_MESSAGES";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // LOCPATH makes the C library look for QvFifo in this folder. It has to be set before the
    // loader calls setlocale, and before a second thread could read the environment.
    ASSERT_EQ(::setenv("LOCPATH", (dir / "locales").c_str(), 1), 0);
    std::atomic<pid_t> loading{0};
    std::thread loader([&] {
        // Stored before the call that blocks, since the waiting thread needs the id to look up the
        // loader's state. Until then the value is 0, which is no thread.
        loading = ::gettid();
        std::setlocale(LC_MESSAGES, "QvFifo");
    });
    // Its files are opened under the lock, the FIFO's until a writer comes.
    qvtest::waitForThreads("a loading thread to open a file",
                           [&] { return loading.load() != 0 && openingAFile(loading.load()); });
    // The look-up runs on a thread of its own so that this one can give up waiting and go on to
    // free the loader.
    auto text = std::async(std::launch::async, [&] {
        Status status;
        findInPath(dir / "none", -1, status);
        return debugText(status, "internal_error", "string");
    });
    // Far longer than the look-up takes; one that takes the lock never ends
    // while the FIFO has no writer.
    EXPECT_EQ(text.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // A writer ends the loader's wait in open. With O_NONBLOCK this call fails at once if nobody
    // has the FIFO open for reading, where it would otherwise wait in its turn.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // EXPECT rather than ASSERT here: an early return would destroy the loader thread while it is
    // still joinable, and that ends the process.
    EXPECT_GE(writer, 0);
    loader.join();
    ::close(writer);
    // Fetched only after the FIFO has its writer, so get() returns even if the look-up was held up
    // by the lock.
    EXPECT_EQ(text.get(), expected);
}

// A folder's texts are kept between look-ups; what changed on disk is read again.
TEST(ErrorsDirectory, ReadsAgainWhatChanged) {
    TempDir dir;
    dir.write("a.txt", explanationFile(entry(-1, "first")));
    Status first;
    // This first look-up fills the kept texts that the steps below must see replaced.
    EXPECT_EQ(findInPath(dir.path(), -1, first), "first");
    // The steps build on each other and must stay in this order: b.err has to be added before it
    // can be removed, and the folder is removed before it is made again. A removed file merely
    // leaves its code unexplained, with status 0, while a broken file or a missing folder is an
    // error and must not be covered up by the text kept from before.
    const struct {
        const char* change;
        std::function<void()> apply;
        int32_t code;
        const char* expected;
        int32_t status;
    } steps[] = {
        {"file rewritten", [&] { dir.write("a.txt", explanationFile(entry(-1, "second text"))); },
         -1, "second text", 0},
        {"file added", [&] { dir.write("b.err", explanationFile(entry(-2, "added"))); }, -2,
         "added", 0},
        {"file removed", [&] { std::filesystem::remove(dir / "b.err"); }, -2, "", 0},
        {"file broken",
         [&] { dir.write("a.txt", "<?xml version=\"1.0\"?>\n<qvdocument>\n<qverror code=\"-1\">\n"); },
         -1, "", -52006},
        {"folder removed", [&] { std::filesystem::remove_all(dir.path()); }, -1, "", -52006},
        {"folder made again", [&] { dir.write("c.txt", explanationFile(entry(-1, "third"))); }, -1,
         "third", 0},
    };
    for (const auto& step : steps) {
        step.apply();
        // A new status for each step, because an error left by one step would stop the look-up of
        // the next.
        Status status;
        EXPECT_EQ(findInPath(dir.path(), step.code, status), step.expected) << step.change;
        EXPECT_EQ(status.code(), step.status) << step.change << ": " << status.json();
    }
}

// A look-up checks the files it reads, those up to the one that answers (in
// directory order): a file before it that now explains the code answers.
TEST(ErrorsDirectory, ReadsAgainAnEarlierFileThatChanged) {
    TempDir dir;
    dir.write("x1.txt", explanationFile(entry(-1, "x1 first")));
    dir.write("x2.txt", explanationFile(entry(-1, "x2 first")));
    // Directory order is neither the order of names nor that of writing, so it is read from the
    // folder itself. The two files are then rewritten according to their place in it.
    std::vector<std::string> order;
    for (const auto& file : std::filesystem::directory_iterator(dir.path()))
        order.push_back(file.path().filename().string());
    // Guards the two indexes used below.
    ASSERT_EQ(order.size(), 2u);
    dir.write(order[0], explanationFile(entry(-9, "earlier")));
    dir.write(order[1], explanationFile(entry(-2, "later")));
    Status status;
    // The first file explains only -9, so this look-up passes it and is answered by the second.
    // Both files have now been read.
    EXPECT_EQ(findInPath(dir.path(), -2, status), "later");
    // Rewritten in place: the folder itself is unchanged.
    dir.write(order[0], explanationFile(entry(-2, "earlier now")));
    EXPECT_EQ(findInPath(dir.path(), -2, status), "earlier now");
    dir.write(order[1], explanationFile(entry(-3, "later again")));
    // The change to the second file does not matter for -2, which the first one answers. The
    // look-up of -3 goes on to the second file and has to find its new text.
    EXPECT_EQ(findInPath(dir.path(), -2, status), "earlier now");
    EXPECT_EQ(findInPath(dir.path(), -3, status), "later again");
    EXPECT_EQ(status.code(), 0) << status.json();
}

// Once read, a folder's texts answer without a file descriptor, even when the
// folder changed meanwhile and cannot be read again; a folder never read is
// reported as before.
TEST(ErrorsDirectory, KeptTextsAnswerWithoutADescriptor) {
    // Run in its own process, as using up all descriptors would hit whatever else the test program
    // does.
    EXPECT_EQ(testing_process::runDisabledTest("ErrorsDirectory", "KeptTextsAnswerWithoutADescriptor"),
              0);
}

TEST(ErrorsDirectory, DISABLED_KeptTextsAnswerWithoutADescriptor) {
    TempDir read;
    TempDir unread;
    read.write("a.txt", explanationFile(entry(-1, "kept") + entry(-2, "also kept")));
    unread.write("a.txt", explanationFile(entry(-1, "never read")));
    Status status;
    // This look-up for -1 keeps the whole file, so -2 can be answered later although it was never
    // asked for.
    EXPECT_EQ(findInPath(read.path(), -1, status), "kept");
    // Changes the folder after it was read, so the kept texts are out of date by the time the
    // descriptors are gone.
    read.write("b.txt", explanationFile(entry(-3, "written meanwhile")));
    {
        // The descriptors are held for this block only; the look-ups after it can open files
        // again.
        const testing_env::ScopedAllDescriptorsTaken taken;
        for (const auto& [code, expected] :
             {std::pair<int32_t, const char*>{-1, "kept"}, {-2, "also kept"}, {-3, ""}}) {
            // For -3 the answer is empty with status 0: the entry is on disk, but the kept texts,
            // which do not have it, are all there is to go by.
            Status s;
            EXPECT_EQ(findInPath(read.path(), code, s), expected) << code;
            EXPECT_EQ(s.code(), 0) << s.json();
        }
        Status s;
        // Nothing was kept for this folder, so failing to open it has to be reported.
        EXPECT_EQ(findInPath(unread.path(), -1, s), "");
        EXPECT_EQ(s.code(), -52006);
        EXPECT_EQ(debugText(s), "open dir failed");
    }
    // With descriptors at hand both folders are read: neither the outdated texts nor the earlier
    // failure may stick.
    EXPECT_EQ(findInPath(read.path(), -3, status), "written meanwhile");
    EXPECT_EQ(findInPath(unread.path(), -1, status), "never read");
    EXPECT_EQ(status.code(), 0) << status.json();
}

TEST(ErrorsDirectory, SearchesTheLanguageFolderFirst) {
    TempDir dir;
    dir.write("French/fr.txt", explanationFile(entry(-1, "en français")));
    dir.write("root.txt", explanationFile(entry(-1, "in the root") + entry(-2, "root only")));
    // Language 1 is answered from the French folder when that explains the code, and from the root
    // otherwise, as for -2. A code found in neither gives empty text and status 0.
    const struct {
        uint32_t language;
        int32_t code;
        const char* expected;
    } cases[] = {
        {1, -1, "en français"},
        {1, -2, "root only"},
        {0, -1, "in the root"}, // no English folder: the root is searched
        {2, -3, ""},
    };
    for (const auto& c : cases) {
        Status status;
        qvhtl::BasicString<char> out;
        qvxlator_findDescriptionInErrorsDir(dir.path().c_str(), c.code, c.language, out,
                                            status.get());
        EXPECT_STREQ(out.c_str(), c.expected) << c.language << " " << c.code;
        EXPECT_EQ(status.code(), 0) << status.json();
    }

    Status status;
    qvhtl::BasicString<char> out;
    // Language 6 is outside the known ones and is refused, even though the root does explain -1.
    qvxlator_findDescriptionInErrorsDir(dir.path().c_str(), -1, 6, out, status.get());
    EXPECT_EQ(status.code(), -52005);
    EXPECT_EQ(debugText(status, "qvxlator_debug", "gxerrorsparser"), "invalid language");
    EXPECT_EQ(debugText(status, "qvxlator_debug", "lang"), "6");
}

TEST(DefaultTranslator, FallsBackToEnglish) {
    TempDir dir;
    dir.write("English/en.txt", explanationFile(entry(-10, "english text")));
    dir.write("German/de.txt", explanationFile(entry(-11, "deutscher Text")));
    // The value packs two numbers: the low byte is the language and the bits above it the ADE, so
    // 0x209 is language 9 with ADE 2. The search takes the given language first and then English,
    // which is why -10 is found for language 2 although only the English folder has it.
    const struct {
        uint32_t languageAndAde;
        int32_t code;
        const char* expected;
    } cases[] = {
        {1, -10, "english text"}, // French: no folder, English has it
        {2, -11, "deutscher Text"},
        {2, -10, "english text"},
        {0x209, -10, "english text"}, // invalid language 9 (ADE 2)
    };
    for (const auto& c : cases) {
        Status status;
        EXPECT_EQ(xlatortest::take(
                      qvxlator::describeFromErrorsDir(dir.path().c_str(), c.code, c.languageAndAde,
                                                      xlatortest::allocate, nullptr, status.get())),
                  c.expected);
        // The invalid language 9 must leave no error behind once English has answered, unlike in
        // qvxlator_findDescriptionInErrorsDir, which reports such a language.
        EXPECT_EQ(status.code(), 0) << status.json();
    }
}

TEST(DefaultTranslator, ReportsACodeNoFileExplains) {
    TempDir dir;
    dir.write("English/en.txt", explanationFile(entry(-10, "english text")));
    Status status;
    // 0x301 is language 1 with ADE 3. The report below names language 0, English, since that was
    // the last one searched. Unlike the functions beneath it, this one treats an unexplained code
    // as an error and returns null.
    EXPECT_EQ(qvxlator::describeFromErrorsDir(dir.path().c_str(), -12, 0x301, xlatortest::allocate,
                                              nullptr, status.get()),
              nullptr);
    EXPECT_EQ(status.code(), -52006);
    EXPECT_EQ(debugText(status, "qvxlator_debug", "qvxlator_defaultTranslator"),
              "couldn't find description for code");
    EXPECT_EQ(debugText(status, "qvxlator_debug", "code"), "-12");
    EXPECT_EQ(debugText(status, "qvxlator_debug", "lang"), "0");
    EXPECT_EQ(debugText(status, "qvxlator_debug", "ade"), "3");
}

TEST(DefaultTranslator, IsOneStaticObjectWithoutDynamicDescription) {
    Status status;
    qvxlator_Translator* a =
        qvxlator_createDefaultTranslator("qvxlator_default", "{}", status.get());
    qvxlator_Translator* b =
        qvxlator_createDefaultTranslator("qvxlator_default", "{}", status.get());
    ASSERT_NE(a, nullptr);
    // Both calls give the same object, so a caller must not expect a translator of its own.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->version, 32);
    EXPECT_EQ(a->getDynamicDesc, nullptr);
    a->destroy(a);
    // Reading the object after destroy is valid only because it is static: destroy must neither
    // free nor change it, as other callers hold the same pointer.
    EXPECT_EQ(a->version, 32);

    // With an error already in the status no translator is handed out, not even the static one.
    qverr_Status_setCode(status.get(), -3);
    EXPECT_EQ(qvxlator_createDefaultTranslator("qvxlator_default", "{}", status.get()), nullptr);
}

} // namespace
