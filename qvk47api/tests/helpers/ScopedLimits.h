// Process limits and privileges narrowed for the scope of a test.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <vector>

namespace testing_env {

/// Files of this process can grow to BYTES at most; a write beyond fails with EFBIG
/// instead of raising SIGXFSZ. Both are restored at scope end.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
        rlimit narrowed = old_;
        narrowed.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &narrowed), 0);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

/// Every file descriptor of the process is in use but LEAVE_FREE of them: the limit
/// is lowered to 1024 at most and the free descriptors below it are taken. Both are
/// given back at scope end.
class ScopedAllDescriptorsTaken {
public:
    explicit ScopedAllDescriptorsTaken(std::size_t leaveFree = 0) {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &old_), 0);
        rlimit narrowed = old_;
        narrowed.rlim_cur = std::min<rlim_t>(old_.rlim_cur, 1024);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &narrowed), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            taken_.push_back(fd);
        EXPECT_EQ(errno, EMFILE);
        for (; leaveFree > 0 && !taken_.empty(); --leaveFree) {
            ::close(taken_.back());
            taken_.pop_back();
        }
    }
    ~ScopedAllDescriptorsTaken() {
        for (const int fd : taken_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &old_);
    }
    ScopedAllDescriptorsTaken(const ScopedAllDescriptorsTaken&) = delete;
    ScopedAllDescriptorsTaken& operator=(const ScopedAllDescriptorsTaken&) = delete;

private:
    rlimit old_{};
    std::vector<int> taken_;
};

/// The calling thread obeys file permissions even when it runs as root: it drops the
/// override from its effective capabilities (they are per thread) and takes it back at
/// scope end. `active()` is false when that was refused.
class ScopedFilePermissions {
public:
    ScopedFilePermissions() {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct narrowed[2] = {saved_[0], saved_[1]};
        narrowed[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, narrowed) == 0;
    }
    ~ScopedFilePermissions() {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    ScopedFilePermissions(const ScopedFilePermissions&) = delete;
    ScopedFilePermissions& operator=(const ScopedFilePermissions&) = delete;
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

} // namespace testing_env
