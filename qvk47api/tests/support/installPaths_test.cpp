#include "helpers/TestPaths.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/exception.h"
#include "support/installPaths.h"
#include "support/json.h"

#include "helpers/FreshProcess.h"
#include "helpers/ScopedEnv.h"
#include "helpers/ScopedLimits.h"
#include "helpers/StatusRecord.h"

namespace {

// This library takes its answers from QVRELOCATIONS_ANSWERS, where "key=path" supplies a directory
// and "key:number" a bare result code, and lists the keys it was asked for in the file named by
// QVRELOCATIONS_LOG.
const std::string kInstallStandIn = std::string(QV_TEST_PLATFORM_LIB_DIR) + "/libqvrelocations.so.0";

using InstallStatus = testing_status::Record;
using testing_env::ScopedEnv;
using testing_status::member;

// Uses a status of its own, so an earlier error in the test cannot suppress the look-up. The check
// is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::string lookup(const qvsysq::PathRegistry& registry, const char* key) {
    InstallStatus status;
    qvhtl::String out;
    registry.lookup(key, out, &status);
    EXPECT_EQ(status.s.code, 0) << key;
    return out.c_str();
}

class TempFile {
public:
    explicit TempFile(const std::string& content) {
        // Has to be a writable array, as mkstemp replaces the X characters with the name it
        // picked.
        char name[] = "/tmp/qvpathsXXXXXX";
        int fd = mkstemp(name);
        EXPECT_EQ(::write(fd, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::close(fd);
        path_ = name;
    }
    // A test may have removed the file already; the failed second removal is ignored.
    ~TempFile() { std::remove(path_.c_str()); }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
};

} // namespace

// Only a missing variable leads to /tmp. One that is set but empty is taken as it is and gives an
// empty path.
TEST(PathVariables, TempDirFollowsTmpdir) {
    qvhtl::String out;
    InstallStatus status;
    {
        ScopedEnv env("TMPDIR", nullptr);
        qvsysq_getTempDir(out, &status);
        EXPECT_STREQ(out.c_str(), "/tmp");
    }
    {
        ScopedEnv env("TMPDIR", "");
        qvsysq_getTempDir(out, &status);
        EXPECT_STREQ(out.c_str(), "");
    }
    {
        ScopedEnv env("TMPDIR", "/scratch/t");
        qvsysq_getTempDir(out, &status);
        EXPECT_STREQ(out.c_str(), "/scratch/t");
    }
    EXPECT_EQ(status.s.code, 0);
}

TEST(PathVariables, FixedAndRegistryValues) {
    qvhtl::String out;
    InstallStatus status;
    qvsysq_getCommonAppDataDir(out, &status);
    EXPECT_STREQ(out.c_str(), "/var/local/quorv");
    qvsysq_getDataRootDir(out, &status);
    EXPECT_STREQ(out.c_str(), "/usr/share");
    qvsysq_getMultiarchLibDir(out, &status);
    EXPECT_STREQ(out.c_str(), "/usr/lib/x86_64-linux-gnu");
    EXPECT_EQ(status.s.code, 0);

    InstallStatus failed;
    qverr_Status_setCode(&failed, -52000);
    // Filled through the healthy status, so the text can only stay "kept" if both calls with the
    // failed status leave their output alone, whether the value is fixed or comes from the
    // environment.
    out.assign("kept", &status);
    qvsysq_getCommonAppDataDir(out, &failed);
    qvsysq_getTempDir(out, &failed);
    EXPECT_STREQ(out.c_str(), "kept");
}

TEST(PathVariables, SharedDirFallsBackWithoutTheShareFile) {
    // With a share file present the fallback would not be reached, and the result would depend on
    // the machine.
    if (access("/etc/quorv/share/share.dir", F_OK) == 0) {
        GTEST_SKIP() << "this machine has a share file";
    }
    qvhtl::String shared, shared32;
    InstallStatus status;
    qvsysq_getSharedDir(shared, &status);
    qvsysq_getShared32Dir(shared32, &status);
    EXPECT_STREQ(shared.c_str(), "/usr/local/quorv/share");
    EXPECT_STREQ(shared32.c_str(), "/usr/local/quorv/share");
    EXPECT_EQ(status.s.code, 0) << "the missing file is not reported";
}

// The share file names the shared directory of every error look-up: it is read
// again when it changed, and not opened while it stays the same, so a process
// whose file descriptors are all in use still finds its texts.
TEST(PathVariables, ShareFileIsReadAgainOnlyWhenItChanged) {
    // The steps run in a child because they use up the process's file descriptors and depend on
    // what the process remembers of the file. The name is passed without its DISABLED_ prefix, and
    // 0 means that the child's test passed.
    EXPECT_EQ(testing_process::runDisabledTest("PathVariables", "ShareFileIsReadAgainOnlyWhenItChanged"),
              0);
}

TEST(PathVariables, DISABLED_ShareFileIsReadAgainOnlyWhenItChanged) {
    const TempFile file("/opt/first/share\n");
    // Every call brings a new status and output, so each answer stands for itself.
    const auto named = [&] {
        qvhtl::String out;
        InstallStatus status;
        qvsysq::sharedDirNamedBy(file.path(), out, &status);
        EXPECT_EQ(status.s.code, 0);
        return std::string(out.c_str());
    };
    EXPECT_EQ(named(), "/opt/first/share");
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // next look-up. The new content differs in size too, 20 bytes after 17.
    std::ofstream(file.path()) << " /opt/second/share/\n";
    EXPECT_EQ(named(), "/opt/second/share");
    {
        // Opening the file would fail here, so the right answer can only come from what the
        // previous call remembered.
        const testing_env::ScopedAllDescriptorsTaken taken;
        EXPECT_EQ(named(), "/opt/second/share");
    }
    // Once the file is gone the remembered name is dropped as well, and the built-in default
    // returns.
    std::remove(file.path());
    EXPECT_EQ(named(), "/usr/local/quorv/share");
}

// Blanks, line ends and slashes are stripped from the end in any mixture, so " \t/ //\n\n" leaves
// nothing, and neither does a lone "/". At the front only blanks go. Whatever lies between stays,
// including spaces and line breaks.
TEST(PathVariables, ShareFileTextIsTrimmed) {
    struct Case {
        std::string content;
        std::string expected;
    };
    const Case cases[] = {
        {"  /opt/x/share//\n", "/opt/x/share"},
        {"/", ""},
        {" \t/ //\n\n", ""},
        {"", ""},
        {"\t/srv/a b/share \r\n", "/srv/a b/share"},
        {"/one\n/two\n", "/one\n/two"},
    };
    for (const Case& c : cases) {
        TempFile file(c.content);
        qvhtl::Vector<char> content;
        InstallStatus status;
        qvsysq_readWholeFile(file.path(), content, &status);
        ASSERT_EQ(status.s.code, 0);
        // The size passed here counts the zero byte that reading a file adds, so trimming has to
        // cope with that byte at the end.
        EXPECT_EQ(qvsysq::trimSharedDir(content.data(), content.size()), c.expected)
            << "content '" << c.content << "'";
    }
}

TEST(MakeDirectory, CreatesOneLevelAndAcceptsAnExistingDirectory) {
    char base[] = "/tmp/qvmkdirXXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string dir = std::string(base) + "/state";
    InstallStatus status;
    // Starts as true, so the check for false shows that the call really wrote it.
    bool existed = true;
    qvsysq::makeDirectory(dir.c_str(), &status, &existed);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_FALSE(existed);
    struct stat info {};
    ASSERT_EQ(::stat(dir.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the owner gets access. The usual umasks do not alter this, since they clear group and
    // other bits, which are not set here.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    qvsysq::makeDirectory(dir.c_str(), &status, &existed);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_TRUE(existed);
    ::rmdir(dir.c_str());
    ::rmdir(base);
}

TEST(MakeDirectory, FailuresNameTheCauseAndTheErrno) {
    TempFile file("not a directory");
    // Uses a regular file as a parent directory, which makes mkdir fail with ENOTDIR rather than
    // ENOENT.
    const std::string below = std::string(file.path()) + "/sub";
    struct Case {
        std::string path;
        int32_t code;
        const char* constant;
        int error;
        const char* desc;
        // Whether the payload carries the path; member yields "<missing>" for an entry that is not
        // there.
        bool namesPath;
    };
    // An existing path is an error only if it is not a directory. A missing parent is reported and
    // not created, with a code of its own, while other mkdir failures share the general -52008.
    const Case cases[] = {
        {file.path(), -52013, "qvapalerr_objectNameCollision", EEXIST, "path exist but not a dir",
         true},
        {"/nonexistent-parent-qv/sub", -52006, "qvapalerr_resourceNotFound", ENOENT,
         "parent not found", false},
        {below, -52008, "qvapalerr_osFault", ENOTDIR, "mkdir failed", true},
    };
    for (const Case& c : cases) {
        InstallStatus status;
        bool existed = false;
        qvsysq::makeDirectory(c.path.c_str(), &status, &existed);
        EXPECT_EQ(status.s.code, c.code) << c.path;
        const char* payload = status.s.json;
        size_t length = 0;
        const char* constant =
            qvjson_getString(qvjson_findMember(payload, "error_constant"), "", &length, nullptr);
        // Built from pointer and length, since the string is a piece of the payload text.
        EXPECT_EQ(std::string(constant, length), c.constant) << c.path;
        const char* internal = qvjson_findMember(payload, "internal_error");
        EXPECT_EQ(qvjson_getInt32(qvjson_findMember(internal, "code"), 0, nullptr), c.error);
        EXPECT_EQ(member(status.s, "internal_error", "api"), "errno");
        EXPECT_EQ(member(status.s, "qvsysq_debug", "desc"), c.desc);
        EXPECT_EQ(member(status.s, "qvsysq_debug", "path"), c.namesPath ? c.path : "<missing>");
        EXPECT_FALSE(existed);
    }
}

TEST(MakeDirectory, DoesNothingAfterAnError) {
    InstallStatus status;
    // The path below has no parent, so an attempt would give -52006 and a payload. A code still at
    // -1 and an empty text show that nothing was tried.
    qverr_Status_setCode(&status.s, -1);
    qvsysq::makeDirectory("/nonexistent-parent-qv/sub", &status);
    EXPECT_EQ(status.s.code, -1);
    EXPECT_EQ(status.text(), "");
}

TEST(ReadWholeFile, ReadsTheContentFollowedByAZeroByte) {
    // The explicit length keeps the zero byte and the "c" after it, which a plain literal would
    // lose. The 4 bytes come back as 5, because size() includes the added terminator.
    TempFile file(std::string("ab\0c", 4));
    qvhtl::Vector<char> content;
    InstallStatus status;
    qvsysq_readWholeFile(file.path(), content, &status);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_EQ(std::string(content.data(), content.size()), std::string("ab\0c\0", 5));
}

TEST(ReadWholeFile, MissingFileFailsResourceNotFoundWithDetails) {
    qvhtl::Vector<char> content;
    InstallStatus status;
    qvsysq_readWholeFile("/nonexistent/share.dir", content, &status);
    EXPECT_EQ(status.s.code, -52006);
    EXPECT_EQ(member(status.s, "qvsysq_debug", "desc"), "error opening file");
    EXPECT_EQ(member(status.s, "qvsysq_debug", "filename"), "/nonexistent/share.dir");
    EXPECT_EQ(member(status.s, "internal_error", "api"), "errno");
    const char* code = qvjson_findMember(qvjson_findMember(status.s.json, "internal_error"), "code");
    EXPECT_EQ(qvjson_getInt32(code, 0, nullptr), ENOENT);
    // Only required to be non-empty, as the wording of system error texts can vary.
    EXPECT_NE(member(status.s, "internal_error", "string"), "");
}

// A pipe has no size to find: that is a read failure, not an empty file.
TEST(ReadWholeFile, FileWithoutASizeIsAReadFailure) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Reopens the read end of the pipe by name. The write end must stay open until after the call,
    // because opening a pipe for reading waits for a writer.
    std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    qvhtl::Vector<char> content;
    InstallStatus status;
    qvsysq_readWholeFile(path.c_str(), content, &status);
    EXPECT_EQ(status.s.code, -52008);
    EXPECT_EQ(member(status.s, "qvsysq_debug", "filename"), path);
    close(fds[0]);
    close(fds[1]);
}

// Linux lets a directory be opened for reading, so the failure comes later than for a missing file
// and has the read failure's code, not -52006.
TEST(ReadWholeFile, DirectoryIsAReadFailure) {
    qvhtl::Vector<char> content;
    InstallStatus status;
    qvsysq_readWholeFile("/tmp", content, &status);
    EXPECT_EQ(status.s.code, -52008);
}

TEST(PathRegistry, WithoutTheRelocationLibraryEveryKeyHasItsDefault) {
    InstallStatus status;
    qvsysq::PathRegistry registry("/nonexistent/libqvrelocations.so.0", &status);
    EXPECT_EQ(status.s.code, 0) << "a missing library is not reported";
    EXPECT_EQ(registry.size(), 19u);
    for (const auto& d : qvsysq::kDirectoryDefaults) {
        EXPECT_EQ(lookup(registry, d.key), d.value);
    }
}

TEST(PathRegistry, EveryKeyIsAskedInTableOrderAndZeroKeepsTheDefaults) {
    char logName[] = "/tmp/qvrelocXXXXXX";
    close(mkstemp(logName));
    ScopedEnv log("QVRELOCATIONS_LOG", logName);
    // A result of 0 means that the library has nothing to say about the key, so these two keep
    // their defaults just like the keys not listed.
    ScopedEnv answers("QVRELOCATIONS_ANSWERS", "prefixdir:0;docdir:0");
    InstallStatus status;
    qvsysq::PathRegistry registry(kInstallStandIn.c_str(), &status);
    EXPECT_EQ(status.s.code, 0);
    std::ifstream in(logName);
    std::vector<std::string> asked;
    for (std::string line; std::getline(in, line);) {
        asked.push_back(line);
    }
    std::remove(logName);
    // Must stop the test on a mismatch, since the loop below indexes asked up to 18.
    ASSERT_EQ(asked.size(), 19u);
    for (size_t i = 0; i < 19; ++i) {
        EXPECT_EQ(asked[i], qvsysq::kDirectoryDefaults[i].key);
        EXPECT_EQ(lookup(registry, qvsysq::kDirectoryDefaults[i].key),
                  qvsysq::kDirectoryDefaults[i].value);
    }
}

// Defaults are complete paths and are not derived from one another: moving prefixdir to /opt/usr
// leaves datarootdir at /usr/share.
TEST(PathRegistry, PositiveAnswerChangesOnlyTheAskedKey) {
    ScopedEnv answers("QVRELOCATIONS_ANSWERS", "prefixdir=/opt/usr");
    InstallStatus status;
    qvsysq::PathRegistry registry(kInstallStandIn.c_str(), &status);
    EXPECT_EQ(status.s.code, 0);
    for (const auto& d : qvsysq::kDirectoryDefaults) {
        EXPECT_EQ(lookup(registry, d.key),
                  std::string(d.key) == "prefixdir" ? "/opt/usr" : d.value);
    }
}

// Keys are handled in table order and the first negative result ends the round. prefixdir was
// already replaced and keeps its new value; datarootdir comes after libdir, so its answer is never
// fetched.
TEST(PathRegistry, NegativeAnswerFailsAndLeavesTheRemainingKeysAlone) {
    ScopedEnv answers("QVRELOCATIONS_ANSWERS", "prefixdir=/opt/usr;libdir:-3;datarootdir=/opt/share");
    InstallStatus status;
    qvsysq::PathRegistry registry(kInstallStandIn.c_str(), &status);
    EXPECT_EQ(status.s.code, -52006);
    // The constructor's status holds an error by now and would turn the look-ups into no-ops. The
    // registry itself still answers.
    InstallStatus fresh;
    qvhtl::String out;
    registry.lookup("prefixdir", out, &fresh);
    EXPECT_STREQ(out.c_str(), "/opt/usr");
    registry.lookup("datarootdir", out, &fresh);
    EXPECT_STREQ(out.c_str(), "/usr/share");
}

// The answer has 300 characters, of which 255 are kept, the slash and 254 times 'd', leaving room
// for the terminator in 256 bytes. The next check shows that the long answer did not spill into
// another key.
TEST(PathRegistry, AnswerFillingTheWholeBufferIsTerminated) {
    const std::string longDir = "/" + std::string(299, 'd');
    const std::string setting = "datadir=" + longDir;
    ScopedEnv answers("QVRELOCATIONS_ANSWERS", setting.c_str());
    InstallStatus status;
    qvsysq::PathRegistry registry(kInstallStandIn.c_str(), &status);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_EQ(lookup(registry, "datadir"), longDir.substr(0, 255));
    EXPECT_EQ(lookup(registry, "docdir"), "/usr/share/doc");
}

// An unknown key is an error, not an empty result. The second look-up uses a valid key but the
// same failed status, so the output stays empty.
TEST(PathRegistry, LookupComparesKeysByteForByte) {
    InstallStatus built;
    qvsysq::PathRegistry registry("/nonexistent/lib.so", &built);
    InstallStatus status;
    qvhtl::String out;
    registry.lookup("PrefixDir", out, &status);
    EXPECT_EQ(status.s.code, -52008);
    registry.lookup("prefixdir", out, &status);
    EXPECT_STREQ(out.c_str(), "") << "nothing happens after an error";
}

// Added entries join the 19 defaults, giving 39, and both kinds must still be found afterwards.
TEST(PathRegistry, AddedKeysAreFound) {
    InstallStatus status;
    qvsysq::PathRegistry registry("/nonexistent/lib.so", &status);
    for (int i = 0; i < 20; ++i) {
        std::string key = "extra" + std::to_string(i);
        registry.add(key.c_str(), ("/x/" + key).c_str(), &status);
    }
    EXPECT_EQ(status.s.code, 0);
    EXPECT_EQ(registry.size(), 39u);
    EXPECT_EQ(lookup(registry, "extra17"), "/x/extra17");
    EXPECT_EQ(lookup(registry, "initddir"), "/etc/init.d");
}

TEST(SysqWrapper, GettersReturnTheProcessRegistryValues) {
    qvsysq::SysqWrapper_Linux paths;
    EXPECT_EQ(paths.getDataRootDir(), "/usr/share");
    EXPECT_EQ(paths.getPrefixDir(), "/usr");
    EXPECT_EQ(paths.getInitdDir(), "/etc/init.d");
    EXPECT_EQ(paths.getLib64Dir(), "/usr/lib64");
}

// The process-wide registry is built when the library loads, so these run in a
// fresh process of this binary with the relocation answers in its environment.
namespace {

int runChild(const char* test, const char* answers) {
    return testing_process::runDisabledTest(
        "InstallPathsAtLoad", test,
        {std::string("LD_LIBRARY_PATH=") + QV_TEST_PLATFORM_LIB_DIR,
         std::string("QVRELOCATIONS_ANSWERS=") + answers, "QVRELOCATIONS_LOG="});
}

} // namespace

TEST(InstallPathsAtLoad, RelocationHappensAtLoad) {
    EXPECT_EQ(runChild("Relocated", "prefixdir=/opt/usr"), 0);
}

TEST(InstallPathsAtLoad, NegativeAnswerMakesEveryLaterLookupFail) {
    EXPECT_EQ(runChild("Failed", "datarootdir:-1"), 0);
}

// Skipped in a normal run, where the answers are absent; runChild starts it by name.
TEST(InstallPathsAtLoad, DISABLED_Relocated) {
    qvsysq::SysqWrapper_Linux paths;
    EXPECT_EQ(paths.getPrefixDir(), "/opt/usr");
    EXPECT_EQ(paths.getDataRootDir(), "/usr/share");
}

TEST(InstallPathsAtLoad, DISABLED_Failed) {
    // The second round shows that the load-time error is kept and handed to each new status, not
    // just to the first caller.
    for (int i = 0; i < 2; ++i) {
        InstallStatus status;
        qvsysq_getPathRegistry(&status);
        EXPECT_EQ(status.s.code, -52006);
    }
    qvsysq::SysqWrapper_Linux paths;
    try {
        paths.getPrefixDir();
        // Reached only if the getter returns. It has to throw even though the failing answer was
        // for datarootdir and not for the prefix.
        ADD_FAILURE() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), -52006);
    }
    InstallStatus status;
    qvhtl::String out;
    qvsysq_getMultiarchLibDir(out, &status);
    // The plain function reports the same error through its status where the wrapper throws, and
    // it leaves the output empty.
    EXPECT_EQ(status.s.code, -52006);
    EXPECT_STREQ(out.c_str(), "");
}
