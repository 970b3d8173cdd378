// While a test binary that writes an XML report (--gtest_output=xml:PATH)
// runs a test, PATH.running names that test; the file goes when the program
// ends. A program killed at its time limit, or that crashed, leaves it behind,
// and scripts/run-tests names the test the entry was in.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class RunningTestFile : public ::testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        const std::string output = ::testing::GTEST_FLAG(output);
        if (output.rfind("xml:", 0) == 0 && output.size() > 4)
            path_ = output.substr(4) + ".running";
    }
    void OnTestStart(const ::testing::TestInfo& test) override {
        if (path_.empty())
            return;
        const std::string line =
            std::string(test.test_suite_name()) + "." + test.name() + "\n";
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }

private:
    std::string path_;
};

// Before main: GoogleTest's own main appends no listener of ours.
const bool gListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTestFile);
    return true;
}();

} // namespace
