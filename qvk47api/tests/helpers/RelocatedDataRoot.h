// Fixture of the tests that need the data root relocated into the build tree. The
// data root is fixed when the library loads, so they are disabled in the normal run
// and run by the CTest entry qvk47api_relocated_tests, whose relocation answers
// point it there. One fixture serves every file: a test suite has one fixture class.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helpers/StatusRecord.h"
#include "helpers/TestPaths.h"
#include "support/installPaths.h"

class RelocatedDataRoot : public ::testing::Test {
protected:
    void SetUp() override {
        testing_status::Record status;
        qvhtl::String root;
        qvsysq_getDataRootDir(root, &status);
        ASSERT_EQ(status.s.code, 0);
        dataRoot = root.c_str();
        // Never write into a real installation.
        ASSERT_EQ(dataRoot.rfind(QV_TEST_BINARY_DIR, 0), 0u) << dataRoot;
        std::filesystem::remove_all(tarvexDir());
    }
    void TearDown() override {
        if (!dataRoot.empty()) {
            std::filesystem::remove_all(tarvexDir());
        }
    }

    /// The installation's "tarvex" folder under the relocated data root.
    std::filesystem::path tarvexDir() const { return std::filesystem::path(dataRoot) / "tarvex"; }

    std::string dataRoot;
};
