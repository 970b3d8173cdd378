// Fixture for tests against the IVI engine stand-in: a clean engine per test,
// a session opened from an option string, and the call log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IviEngine.h"
#include "ivi_standin.h"

namespace ivitest {

class IviEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ivi_standin_reset(); }
    void TearDown() override { ivi_standin_reset(); }

    static ViSession open(const char* options = "") {
        ViSession vi = 0;
        EXPECT_EQ(Ivi_SpecificDriverNew("Tarvex", options, &vi), VI_SUCCESS);
        return vi;
    }

    static std::vector<std::string> log() {
        std::vector<std::string> lines;
        for (size_t i = 0; i < ivi_standin_logSize(); ++i)
            lines.emplace_back(ivi_standin_logLine(i));
        return lines;
    }

    struct Error {
        ViStatus primary;
        ViStatus secondary;
        std::string elaboration;
    };
    // The error information, read and cleared.
    static Error takeError(ViSession vi) {
        Error e{};
        char text[256] = "";
        EXPECT_EQ(Ivi_GetErrorInfo(vi, &e.primary, &e.secondary, text), VI_SUCCESS);
        e.elaboration = text;
        return e;
    }
};

} // namespace ivitest
