// One module of the simulated module (libQvFpga stand-in) for a test: a
// resource of its own, a folder for its window images and a bitfile file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hardware/QvFpgaDll.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"

namespace qvtest {

// Owns a simulated module together with the files behind it: the constructor makes a folder and a
// bitfile and then creates the module, and the destructor undoes this in reverse. It cannot be
// copied, since two owners would destroy the same resource and folder.
class SimulatedModule {
public:
    explicit SimulatedModule(std::uint32_t productId = QVK47_PRODUCT_ID_K47)
        : productId_(productId) {
        // The counter separates modules within one process and the process id separates test
        // programs running at the same time, as in PXI1Slot4711-2.
        static int serial = 0;
        resource_ = "PXI1Slot" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvsim-test-XXXXXX";
        // mkdtemp() writes the final name over the X characters in place. If it fails, directory_
        // stays empty and create() reports it.
        if (::mkdtemp(pattern.data()) != nullptr) {
            directory_ = pattern;
        }
        bitfile_ = directory_ + "/default.gxbitx";
        // The content does not matter to the tests here, but the file has to exist or opening a
        // session fails.
        if (std::FILE* f = std::fopen(bitfile_.c_str(), "wb")) {
            std::fputs("bitfile", f);
            std::fclose(f);
        }
        create();
    }
    ~SimulatedModule() {
        qvsim_destroyModule(resource_.c_str());
        // rmdir() removes only an empty folder, so a new image file must be added to this list.
        for (const char* file : {"/eepromWindow.img", "/calFlash.img", "/default.gxbitx"}) {
            std::remove((directory_ + file).c_str());
        }
        ::rmdir(directory_.c_str());
    }
    SimulatedModule(const SimulatedModule&) = delete;
    SimulatedModule& operator=(const SimulatedModule&) = delete;

    const char* resource() const { return resource_.c_str(); }
    std::string devicePath() const { return QVSIM_DEVICE_PREFIX + resource_; }
    const std::string& bitfile() const { return bitfile_; }
    const std::string& imageDirectory() const { return directory_; }

    /// Forgets the module and builds it again over the same image files.
    void recreate() {
        ASSERT_EQ(qvsim_destroyModule(resource()), 0);
        create();
    }

    std::uint32_t openSession() {
        std::uint32_t session = 0;
        EXPECT_EQ(QvFpgaDll_Open(bitfile_.c_str(), nullptr, resource(), QVFPGADLL_OPEN_ATTRIBUTE,
                                 &session),
                  0);
        return session;
    }

    std::vector<std::string> log() const {
        std::vector<std::string> lines(qvsim_logSize(resource()));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The first call, without a buffer, answers the line's length; one more byte is for
            // the terminating zero.
            std::vector<char> buffer(qvsim_logLine(resource(), i, nullptr, 0) + 1);
            qvsim_logLine(resource(), i, buffer.data(), buffer.size());
            lines[i] = buffer.data();
        }
        return lines;
    }
    std::string lastLogLine() const {
        std::vector<std::string> lines = log();
        return lines.empty() ? std::string() : lines.back();
    }
    std::int64_t count(const char* name) const { return qvsim_count(resource(), name); }

private:
    // A separate void function because ASSERT macros return from the function they are in, which a
    // constructor does not allow.
    void create() {
        ASSERT_FALSE(directory_.empty());
        ASSERT_EQ(qvsim_createModule(resource(), productId_, directory_.c_str()), 0);
    }

    // Kept so that recreate() builds the same model again.
    std::uint32_t productId_;
    std::string resource_;
    std::string directory_;
    std::string bitfile_;
};

} // namespace qvtest
