// Tests that kill processes run in a /dev/shm of their own where the system
// gives one (a tmpfs in a mount namespace of their own, within a user
// namespace for an ordinary user): what a process killed at any moment
// leaves there never reaches the machine's, and what they count there is
// theirs alone.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace privateshm {

/// Set in the process that runs a test in a private /dev/shm.
inline constexpr const char* kPrivateVariable = "QV_TEST_PRIVATE_SHM";
/// What the child tells when the system gives no private /dev/shm.
inline constexpr int kNoPrivateMount = 77;

/// True in a process whose /dev/shm is its own (made by runsHere).
inline bool isPrivate() { return std::getenv(kPrivateVariable) != nullptr; }

namespace detail {

inline bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

/// In a forked child: a mount namespace of its own (in a user namespace of
/// its own, mapping only this user, when the system refuses it otherwise)
/// whose /dev/shm is a fresh tmpfs.
inline bool makePrivateSharedMemory() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

} // namespace detail

/// Runs the calling test (a disabled one: its entry names it) again in a
/// fresh process of this binary whose /dev/shm is its own, unless this is
/// that process: true where the test is to run, false in the caller once the
/// fresh process ran it (its failures are the caller's). Where the system
/// gives no private /dev/shm, true after saying so: the test runs here.
inline bool runsHere() {
    if (isPrivate())
        return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return true;
    self[n] = '\0';
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (!detail::makePrivateSharedMemory())
            ::_exit(kNoPrivateMount);
        ::setenv(kPrivateVariable, "1", 1);
        char* argv[] = {self, const_cast<char*>("--gtest_also_run_disabled_tests"),
                        const_cast<char*>(filter.c_str()), const_cast<char*>("--gtest_brief=1"),
                        nullptr};
        ::execv(self, argv);
        ::_exit(127);
    }
    if (child < 0)
        return true;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoPrivateMount) {
        std::printf("no private /dev/shm here (no mount namespace): %s runs in the machine's\n",
                    test->name());
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed in its private /dev/shm (status " << status << ")";
    return false;
}

} // namespace privateshm
