// Files replaced whole: what a replacement keeps of the old file, where it
// follows links, and what it refuses to replace.
#include <grp.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "helpers/FreshProcess.h"
#include "support/files.h"
#include "xlator/xlatorTestUtil.h"

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

std::size_t entriesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

/// Sets the process's umask for the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

TEST(ReplaceFile, NewFileFollowsTheUmaskAndAnOldOneKeepsItsPermissions) {
    const xlatortest::TempDir dir;
    for (const auto& [mask, expected] :
         {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {0, 0666}, {077, 0600}}) {
        const std::string path = dir / ("new" + std::to_string(mask) + ".bin");
        const ScopedUmask umask(mask);
        ASSERT_EQ(qvsupport::replaceFile(path, std::string("a\0b", 3)), 0);
        EXPECT_EQ(contents(path), std::string("a\0b", 3));
        EXPECT_EQ(modeOf(path) & 07777, expected) << std::oct << mask;
    }

    // The permission bits stay, whatever the umask; set-user-ID, set-group-ID and
    // sticky bits never reach the new content.
    const ScopedUmask umask(077);
    const std::string path = dir / "old.bin";
    for (const auto& [old, expected] : {std::pair<mode_t, mode_t>{0640, 0640},
                                        {0604, 0604},
                                        {06755, 0755},
                                        {01777, 0777},
                                        {04700, 0700}}) {
        std::ofstream(path) << "old";
        ASSERT_EQ(::chmod(path.c_str(), old), 0);
        ASSERT_EQ(qvsupport::replaceFile(path, ""), 0);
        EXPECT_EQ(contents(path), "");
        EXPECT_EQ(modeOf(path) & 07777, expected) << std::oct << old;
    }
    EXPECT_EQ(entriesIn(dir.path()), 5u);
}

// A target whose name is near the longest a folder entry takes is written and replaced
// all the same: the temporary file's name is cut to fit, and none is left behind. Two
// targets that differ only past the cut are both written.
TEST(ReplaceFile, NamesUpToTheLongestAFolderTakesAreWritten) {
    const xlatortest::TempDir dir;
    const long longest = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GE(longest, 255);
    for (const std::size_t length : {std::size_t{200}, std::size_t{247}, std::size_t{248},
                                     std::size_t{251}, std::size_t{254}, std::size_t{255}}) {
        const std::string path = dir / std::string(length, 'n');
        ASSERT_EQ(qvsupport::replaceFile(path, "first " + std::to_string(length)), 0) << length;
        EXPECT_EQ(contents(path), "first " + std::to_string(length));
        ASSERT_EQ(qvsupport::replaceFile(path, "second"), 0) << length;
        EXPECT_EQ(contents(path), "second");
        EXPECT_EQ(entriesIn(dir.path()), 1u) << length;
        std::filesystem::remove(path);
    }
    const std::string a = dir / (std::string(250, 'n') + "a");
    const std::string b = dir / (std::string(250, 'n') + "b");
    ASSERT_EQ(qvsupport::replaceFile(a, "a"), 0);
    ASSERT_EQ(qvsupport::replaceFile(b, "b"), 0);
    EXPECT_EQ(contents(a), "a");
    EXPECT_EQ(contents(b), "b");
    EXPECT_EQ(entriesIn(dir.path()), 2u);
    // A name longer than a folder entry takes is refused as the system refuses it.
    EXPECT_EQ(qvsupport::replaceFile(dir / std::string(256, 'n'), "x"), ENAMETOOLONG);
}

TEST(ReplaceFile, ALinkKeepsPointingAtTheReplacedFile) {
    const xlatortest::TempDir dir;
    const std::string target = dir.write("data/target.xml", "old");
    const std::string link = dir / "link.xml";
    ASSERT_EQ(::symlink("data/target.xml", link.c_str()), 0);
    ASSERT_EQ(qvsupport::replaceFile(link, "new"), 0);
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(entriesIn(dir / "data"), 1u);
}

TEST(ReplaceFile, LinksAreFollowedToTheirFinalTarget) {
    const xlatortest::TempDir dir;
    const ScopedUmask umask(022);
    // A chain of links: the last one's file is replaced, every link stays.
    const std::string target = dir.write("data/target.xml", "old");
    ASSERT_EQ(::symlink("data/target.xml", (dir / "first.xml").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "first.xml").c_str(), (dir / "second.xml").c_str()), 0);
    ASSERT_EQ(qvsupport::replaceFile(dir / "second.xml", "new"), 0);
    EXPECT_TRUE(S_ISLNK(modeOf(dir / "second.xml")));
    EXPECT_TRUE(S_ISLNK(modeOf(dir / "first.xml")));
    EXPECT_EQ(contents(target), "new");

    // A dangling link: its target is created.
    ASSERT_EQ(::symlink("data/created.xml", (dir / "dangling.xml").c_str()), 0);
    ASSERT_EQ(qvsupport::replaceFile(dir / "dangling.xml", "made"), 0);
    EXPECT_TRUE(S_ISLNK(modeOf(dir / "dangling.xml")));
    EXPECT_EQ(contents(dir / "data/created.xml"), "made");
    EXPECT_EQ(modeOf(dir / "data/created.xml") & 07777, 0644u);

    // A loop is refused, and both links stay as they are.
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    EXPECT_EQ(qvsupport::replaceFile(dir / "loop-a", "x"), ELOOP);
    EXPECT_TRUE(S_ISLNK(modeOf(dir / "loop-a")));
    EXPECT_TRUE(S_ISLNK(modeOf(dir / "loop-b")));
    // A dangling link into a missing folder creates nothing.
    ASSERT_EQ(::symlink("no/such/file", (dir / "nowhere.xml").c_str()), 0);
    EXPECT_EQ(qvsupport::replaceFile(dir / "nowhere.xml", "x"), ENOENT);
    EXPECT_TRUE(S_ISLNK(modeOf(dir / "nowhere.xml")));
    EXPECT_EQ(entriesIn(dir.path()), 7u);
    EXPECT_EQ(entriesIn(dir / "data"), 2u);
}

TEST(ReplaceFile, AHardLinkKeepsTheOldContent) {
    const xlatortest::TempDir dir;
    const std::string path = dir.write("cal.xml", "old");
    ASSERT_EQ(::link(path.c_str(), (dir / "copy.xml").c_str()), 0);
    ASSERT_EQ(qvsupport::replaceFile(path, "new"), 0);
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(contents(dir / "copy.xml"), "old");
}

/// Runs CASE in a child process as the user "nobody" (65534) when this process
/// is root, else as this user, and returns what CASE returned (-1 when the
/// child could not be made or dropped its rights).
int runUnprivileged(const std::function<int()>& caseToRun) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0 || ::geteuid() != kNobody))
            ::_exit(255);
        ::_exit(caseToRun());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST(ReplaceFile, AFileTheCallerMayNotWriteIsRefused) {
    // In /tmp, which every user can reach; owned by the user the case runs as.
    char pattern[] = "/tmp/qv-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string readOnly = dir + "/read-only.json";
    const std::string writable = dir + "/writable.json";
    std::ofstream(readOnly) << "kept";
    std::ofstream(writable) << "old";
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(writable.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    if (::geteuid() == 0) {
        for (const std::string& path : {dir, readOnly, writable})
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    }
    const int refused = runUnprivileged(
        [&] { return qvsupport::replaceFile(readOnly, "replaced") == EACCES ? 0 : 1; });
    const int replaced =
        runUnprivileged([&] { return qvsupport::replaceFile(writable, "new") == 0 ? 0 : 1; });
    if (refused < 0 || replaced < 0) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "no process without the right to override file permissions";
    }
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(contents(readOnly), "kept");
    EXPECT_EQ(modeOf(readOnly) & 07777, 0444u);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(contents(writable), "new");
    EXPECT_EQ(entriesIn(dir), 2u);
    std::filesystem::remove_all(dir);
}

TEST(ReplaceFile, AFolderOrMissingFolderIsNotReplaced) {
    const xlatortest::TempDir dir;
    EXPECT_EQ(qvsupport::replaceFile(dir.path(), "x"), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
    EXPECT_EQ(qvsupport::replaceFile(dir / "no/such.xml", "x"), ENOENT);
    EXPECT_EQ(entriesIn(dir.path()), 0u);
}

// ---- writers killed or running side by side -------------------------------------

using Replace = int (*)(const std::string&, std::string_view);

/// The two ways a file is replaced: through an unnamed temporary file, and through a named
/// one (file systems without unnamed files).
const struct {
    const char* name;
    Replace replace;
} kReplacements[] = {{"unnamed", &qvsupport::replaceFile},
                     {"named", &qvsupport::replaceFileThroughNamedTemporary}};

/// A document of about 256 KB that tells which of several it is.
std::string document(char which) { return std::string(1, which) + std::string(256 * 1024, which); }

/// The names in FOLDER other than NAME.
std::vector<std::string> othersIn(const std::string& folder, const std::string& name) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != name)
            others.push_back(entry.path().filename());
    return others;
}

/// What a writer run in a fresh process replaces (QV_REPLACE_TARGET) and in which way
/// (QV_REPLACE_WAY); no way when either is missing.
std::pair<std::string, Replace> writerTask() {
    const char* target = std::getenv("QV_REPLACE_TARGET");
    const char* way = std::getenv("QV_REPLACE_WAY");
    if (target == nullptr || way == nullptr)
        return {"", nullptr};
    return {target, way == std::string("named") ? kReplacements[1].replace
                                                : kReplacements[0].replace};
}

/// The variables that give a writer run in a fresh process its task.
std::vector<std::string> writerVariables(const std::string& target, const char* way) {
    return {"QV_REPLACE_TARGET=" + target, std::string("QV_REPLACE_WAY=") + way};
}

// Run in a fresh process by the test below: replaces QV_REPLACE_TARGET by two documents in
// turn (the way QV_REPLACE_WAY names), and says "ready" on its output after the first,
// until it is killed (or its parent has gone).
TEST(ReplaceFile, DISABLED_WritesUntilKilled) {
    const auto [target, replace] = writerTask();
    ASSERT_NE(replace, nullptr);
    const std::string documents[] = {document('a'), document('b')};
    const pid_t parent = ::getppid();
    for (int i = 0; i < 100000 && ::getppid() == parent; ++i) {
        ASSERT_EQ(replace(target, documents[i % 2]), 0);
        if (i == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

// A writer killed at any moment of a replacement leaves the whole old or new document, and
// at most its temporary file, which the next replacement removes: nothing stays behind.
TEST(ReplaceFile, AWriterKilledAtAnyMomentLeavesNothingTheNextReplacementKeeps) {
    std::mt19937 random(std::random_device{}());
    for (const auto& way : kReplacements) {
        SCOPED_TRACE(way.name);
        const xlatortest::TempDir dir;
        const std::string name = "cal.xml";
        const std::string target = dir / name;
        int leftovers = 0;
        for (int kill = 0; kill < 12; ++kill) {
            SCOPED_TRACE(kill);
            int ready[2];
            ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
            const pid_t child = testing_process::startDisabledTest(
                "ReplaceFile", "WritesUntilKilled", writerVariables(target, way.name), ready[1]);
            ::close(ready[1]);
            ASSERT_GT(child, 0);
            // Its output up to "ready": then it is between two writes or inside one.
            std::string output;
            char buffer[256];
            ssize_t n;
            while (output.find("ready\n") == std::string::npos &&
                   (n = ::read(ready[0], buffer, sizeof buffer)) > 0)
                output.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ::close(ready[0]);
            ASSERT_NE(output.find("ready\n"), std::string::npos) << output;
            ASSERT_TRUE(WIFSIGNALED(status)) << output;

            const std::string kept = contents(target);
            EXPECT_TRUE(kept == document('a') || kept == document('b')) << kept.size();
            for (const std::string& other : othersIn(dir.path(), name)) {
                EXPECT_EQ(other.rfind("." + name + ".part-", 0), 0u) << other;
                ++leftovers;
            }
            ASSERT_EQ(way.replace(target, "next"), 0);
            EXPECT_EQ(contents(target), "next");
            EXPECT_EQ(othersIn(dir.path(), name), std::vector<std::string>{});
        }
        std::printf("%s: %d temporary files left by 12 writers killed\n", way.name, leftovers);
    }
}

// Run in a fresh process by the test below: replaces QV_REPLACE_TARGET (the way
// QV_REPLACE_WAY names) by a document longer than the process may write to a file, and ends
// at once, as a killed writer does, when its write meets the limit.
TEST(ReplaceFile, DISABLED_WritesPastTheFileSizeLimit) {
    const auto [target, replace] = writerTask();
    ASSERT_NE(replace, nullptr);
    const std::string replacement = document('b');
    struct sigaction stop {};
    stop.sa_handler = [](int) { ::_exit(0); };
    ASSERT_EQ(::sigaction(SIGXFSZ, &stop, nullptr), 0);
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    replace(target, replacement);
    ADD_FAILURE() << "the replacement ended without meeting the limit";
}

// A writer that ends inside its write of the temporary file leaves the old document whole.
// The temporary has no name until it is whole, so none stays behind; a named one (file
// systems without unnamed files) stays until the next replacement removes it.
TEST(ReplaceFile, AWriterEndedInsideItsWriteLeavesNoTemporaryName) {
    const xlatortest::TempDir probe;
    if (const int fd = ::open(probe.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        fd >= 0)
        ::close(fd);
    else
        GTEST_SKIP() << "no unnamed files in " << probe.path();
    for (const auto& way : kReplacements) {
        SCOPED_TRACE(way.name);
        const xlatortest::TempDir dir;
        const std::string name = "cal.xml";
        const std::string target = dir / name;
        ASSERT_EQ(way.replace(target, document('a')), 0);
        ASSERT_EQ(testing_process::runDisabledTest("ReplaceFile", "WritesPastTheFileSizeLimit",
                                                   writerVariables(target, way.name)),
                  0);
        EXPECT_EQ(contents(target), document('a'));
        const std::vector<std::string> others = othersIn(dir.path(), name);
        if (way.replace == &qvsupport::replaceFile) {
            EXPECT_EQ(others, std::vector<std::string>{});
        } else {
            ASSERT_EQ(others.size(), 1u);
            EXPECT_EQ(others[0].rfind("." + name + ".part-", 0), 0u) << others[0];
        }
        ASSERT_EQ(way.replace(target, "next"), 0);
        EXPECT_EQ(othersIn(dir.path(), name), std::vector<std::string>{});
    }
}

// Writers of one file side by side, in both ways, each take only their own temporary files
// for their own: every replacement succeeds, and nothing but the file remains.
TEST(ReplaceFile, WritersSideBySideKeepEachOthersTemporaryFiles) {
    const xlatortest::TempDir dir;
    const std::string target = dir / "config.json";
    std::vector<int> failures(2 * std::size(kReplacements));
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < failures.size(); ++w)
        writers.emplace_back([&, w] {
            const Replace replace = kReplacements[w % std::size(kReplacements)].replace;
            for (int i = 0; i < 40; ++i)
                failures[w] += replace(target, std::to_string(w)) != 0;
        });
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

} // namespace
